/*
 * Tests the translation between People API JSON and the local address book. Groups and connections
 * are parsed into `GoogleGroup`/`GoogleContact`, keeping only user groups and well-formed resource
 * names. `AddressEditor::mergeGoogle` matches contacts to persons by normalised numbers and fills
 * a `SyncState`. That state is saved and reloaded, and `planWrite` then diffs the later local
 * edits against it. Smaller tests check `batches`, `personBody` and the creation mark stored in a
 * contact's `clientData`.
 */
#include "addressbook/google_contacts.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "addressbook/address_editor.h"
#include "base/datetime.h"
#include "base/files.h"
#include "support/temp_folder.h"
#include "support/process_state.h"

namespace {

namespace ab = addressbook;
using ab::Json;

// Builds one connection: the resource name is "people/" plus `id`, the etag is "%E" plus `id`,
// plus a display name and the given numbers. Keys in `more` are added or replace these.
Json person(const std::string& id, const std::string& name, Json numbers, Json more = Json::object()) {
  Json p = {{"resourceName", "people/" + id}, {"etag", "%E" + id}, {"names", {{{"displayName", name}}}},
            {"phoneNumbers", numbers}};
  for (const auto& [k, v] : more.items()) p[k] = v;
  return p;
}

class GoogleContactsTest : public ::testing::Test {
 protected:
  testsupport::FixedClock clock_{base::encodeDateTime(2025, 3, 9, 14, 30)};
  testsupport::TempFolder temp_;
  void SetUp() override {
    root_ = temp_.folder();
    std::filesystem::create_directories(root_ + "bees");
    std::filesystem::create_directories(root_ + "cache");
    book_.groups = {{"gr00001", "가족"}};
    // Pipe-separated person lines: id, name, mobile, phone1, phone2, fax, and so on. In this seed
    // `me00002` has only a phone2 and `me00003` only a fax, which the merge cases match against.
    book_.persons = {
        ab::parsePersonLine("me00000|나|01011112222||||||45725.5||0|0|||"),
        ab::parsePersonLine("me00001|김민지|01012345678|021234567|||서울|minji@example.com|45725.5|동기|0|0|과장|데이북|"),
        ab::parsePersonLine("me00002|박서준|||0315551234|||seo@example.com|45725.5||0|0|||"),
        ab::parsePersonLine("me00003|최팩스||||0312223333|||45725.5||0|0|||"),
    };
  }
  // An editor over the fixture book with no geocoding callback.
  ab::AddressEditor editor() { return ab::AddressEditor(ab::AddressFolder(root_ + "bees/"), book_, nullptr); }
  static const ab::AddressPerson& byName(const ab::AddressEditor& e, const std::string& name) {
    for (const ab::AddressPerson& p : e.persons())
      if (p.name == name) return p;
    // On a miss, the test is failed but continues with an empty person, so the caller never holds
    // a dangling reference.
    static ab::AddressPerson none;
    ADD_FAILURE() << "no " << name;
    return none;
  }
  std::string root_;
  ab::AddressBook book_;
};

TEST_F(GoogleContactsTest, ParsesUserGroupsAndContactsWithSafeIdsOnly) {
  // Only the user group with a clean resource name survives: the system group is dropped, and so
  // is the resource name containing "../".
  const Json groups = {{"contactGroups",
                        {{{"resourceName", "contactGroups/myContacts"}, {"name", "myContacts"}, {"groupType", "SYSTEM_CONTACT_GROUP"}},
                         {{"resourceName", "contactGroups/abc"}, {"name", " 회사 "}, {"groupType", "USER_CONTACT_GROUP"}},
                         {{"resourceName", "contactGroups/../x"}, {"name", "bad"}, {"groupType", "USER_CONTACT_GROUP"}}}}};
  const std::vector<ab::GoogleGroup> g = ab::parseContactGroups(groups);
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].name, "회사");

  // The second connection's id contains ";" and a blank, so the whole contact is dropped.
  const Json answer = {{"connections",
                        {person("c1", "박서준",
                                {{{"value", "+82 10-9876-5432"}, {"type", "mobile"}},
                                 {{"value", "02-555-1234"}, {"type", "work"}},
                                 {{"value", "02-555-1235"}, {"type", "work"}},
                                 {{"value", "031-777-8888"}, {"type", "workFax"}}},
                                {{"biographies", {{{"value", "첫 줄\n둘째 줄"}}}},
                                 {"urls", {{{"value", "nodot"}}, {{"value", "blog.example.com"}}}},
                                 {"memberships",
                                  {{{"contactGroupMembership", {{"contactGroupResourceName", "contactGroups/myContacts"}}}},
                                   {{"contactGroupMembership", {{"contactGroupResourceName", "contactGroups/abc"}}}}}}}),
                         person("c2;rm -rf", "나쁜", Json::array())}}};
  const std::vector<ab::GoogleContact> c = ab::parseConnections(answer);
  ASSERT_EQ(c.size(), 1u);
  // Numbers become digits only, with +82 turned into a leading 0. Work numbers are typed "phone"
  // and work faxes "fax", in the order given.
  EXPECT_EQ(c[0].numbers, (std::vector<std::pair<std::string, std::string>>{
                              {"mobile", "01098765432"}, {"phone", "025551234"}, {"phone", "025551235"}, {"fax", "0317778888"}}));
  // "nodot" is skipped as a homepage; the first value containing a dot is taken.
  EXPECT_EQ(c[0].homepage, "blog.example.com");
  // Membership in `myContacts` is left out; only user groups are kept.
  EXPECT_EQ(c[0].groups, (std::vector<std::string>{"contactGroups/abc"}));
  EXPECT_EQ(c[0].notes, "첫 줄\n둘째 줄");
}

TEST_F(GoogleContactsTest, MergeMatchesByNormalisedNumbersAndAddsTheRest) {
  ab::AddressEditor e = editor();
  // Each group is a resource name, an etag and a name. "가족" matches the local `gr00001` by name,
  // and "회사" has no local match.
  const std::vector<ab::GoogleGroup> groups = {{"contactGroups/g1", "e1", "가족"}, {"contactGroups/g2", "e2", "회사"}};
  struct Case {
    const char* what;
    Json contact;
  } cases[] = {
      {"+82 mobile matches a local 010 mobile and overwrites",
       person("c1", "김민지(새)", {{{"value", "+82 10-1234-5678"}, {"type", "mobile"}}},
              {{"organizations", {{{"name", "새회사"}, {"title", "부장"}}}},
               {"emailAddresses", {{{"value", "other@example.com"}}}},
               {"memberships", {{{"contactGroupMembership", {{"contactGroupResourceName", "contactGroups/g2"}}}}}}})},
      {"a work number matches phone2",
       person("c2", "박서준", {{{"value", "031-555-1234"}, {"type", "work"}}, {{"value", "010 4444 5555"}, {"type", "home"}}})},
      {"a fax matches the fax",
       person("c3", "최팩스", {{{"value", "(031) 222-3333"}, {"type", "homeFax"}}})},
      {"no match: a new person with two work numbers",
       person("c4", "이하늘", {{{"value", "02-111-2222"}, {"type", "work"}}, {{"value", "02-111-3333"}, {"type", "work"}}},
              {{"biographies", {{{"value", "메모 한 줄\n두 줄"}}}},
               {"memberships", {{{"contactGroupMembership", {{"contactGroupResourceName", "contactGroups/g1"}}}}}}})},
  };
  std::vector<ab::GoogleContact> contacts;
  for (const Case& c : cases) contacts.push_back(ab::parseConnections({{"connections", {c.contact}}}).at(0));
  ab::SyncState state;
  const ab::MergeCounts counts = e.mergeGoogle(groups, contacts, state);
  EXPECT_EQ(counts.added, 1);
  // Two persons changed, one was added, and the fax-only match counts as neither.
  EXPECT_EQ(counts.changed, 2);  // 최팩스 matched but nothing of his changed
  ASSERT_EQ(e.persons().size(), 5u);
  ASSERT_EQ(e.groups().size(), 2u);  // "가족" matched by name, "회사" new
  EXPECT_EQ(e.groups()[1].name, "회사");

  const ab::AddressPerson& minji = e.persons()[1];
  EXPECT_EQ(minji.name, "김민지(새)");
  EXPECT_EQ(minji.company, "새회사");
  EXPECT_EQ(minji.position, "부장");
  // The contact's other e-mail does not replace a stored one. `phone1` stays too, since the
  // contact brings no work number.
  EXPECT_EQ(minji.email, "minji@example.com");  // a stored e-mail stays
  EXPECT_EQ(minji.phone1, "021234567");
  // The contact's only membership, g2, maps to the newly created local group.
  EXPECT_EQ(e.groupsOf("me00001"), (std::vector<std::string>{e.groups()[1].id}));
  // The matched person's phones are refilled from the contact's numbers in order: the work number
  // moves from phone2 to phone1, and the home number takes phone2.
  EXPECT_EQ(e.persons()[2].phone1, "0315551234");
  EXPECT_EQ(e.persons()[2].phone2, "01044445555");
  EXPECT_EQ(e.persons()[3].fax, "0312223333");
  const ab::AddressPerson added = byName(e, "이하늘");
  // A new id is the next number after the highest existing one, `me00003`.
  EXPECT_EQ(added.id, "me00004");
  EXPECT_EQ(added.phone1, "021112222");
  EXPECT_EQ(added.phone2, "021113333");
  // The newline of the biography becomes a blank in the one-line comment.
  EXPECT_EQ(added.comment, "메모 한 줄 두 줄");
  EXPECT_EQ(added.registered, base::encodeDateTime(2025, 3, 9, 14, 30));
  EXPECT_EQ(e.groupsOf(added.id), (std::vector<std::string>{"gr00001"}));

  // The state of the read survives a round trip through the cache folder,
  // one record per line.
  ASSERT_TRUE(state.save(root_ + "cache/"));
  const std::optional<ab::SyncState> back = ab::SyncState::load(root_ + "cache/");
  ASSERT_TRUE(back);
  ASSERT_EQ(back->snapshot.size(), state.snapshot.size());
  for (std::size_t i = 0; i < state.snapshot.size(); ++i)
    EXPECT_EQ(ab::formatPersonLine(back->snapshot[i]), ab::formatPersonLine(state.snapshot[i]));
  EXPECT_EQ(back->persons.at(added.id).resourceName, "people/c4");
  EXPECT_EQ(back->persons.at(added.id).etag, "%Ec4");
  EXPECT_EQ(back->memberships.at(added.id), (std::vector<std::string>{"gr00001"}));
  EXPECT_EQ(back->groups.at(e.groups()[1].id).resourceName, "contactGroups/g2");
  // The four lines are one per person matched or added by the merge.
  EXPECT_EQ(base::readLines(root_ + "cache/person.dat")->size(), 4u);

  // Nothing changed since the read: nothing to send.  Then local changes.
  EXPECT_TRUE(ab::planWrite(e, *back).empty());
  // Four local edits, one of each kind the plan distinguishes: a changed field, a removed
  // membership, a deleted person (row 1 is `me00001`) and a renamed group.
  e.applyCell(e.rowOfPerson("me00003"), ab::kColComment, "새 메모");
  e.removeFromGroup("gr00001", added.id);
  e.deletePersons({1});
  e.renameGroup("gr00001", "우리 가족");
  const ab::WritePlan plan = ab::planWrite(e, *back);
  // Updates are listed in person order; the membership change makes the added person an update.
  EXPECT_EQ(plan.updatePersons, (std::vector<std::string>{"me00003", added.id}));
  ASSERT_EQ(plan.deletePersons.size(), 1u);
  // A delete carries the resource name recorded at the read, because the local row is gone.
  EXPECT_EQ(plan.deletePersons[0].resourceName, "people/c1");
  ASSERT_EQ(plan.renameGroups.size(), 1u);
  EXPECT_EQ(plan.renameGroups[0].name, "우리 가족");
  EXPECT_TRUE(plan.createPersons.empty());
}

TEST(GoogleBatches, HoldAtMostFiftyEntries) {
  std::vector<int> sizes;
  for (const auto& batch : ab::batches(std::vector<int>(120))) sizes.push_back(int(batch.size()));
  // 120 entries are cut into 50, 50 and 20; an empty input yields no batch at all.
  EXPECT_EQ(sizes, (std::vector<int>{50, 50, 20}));
  EXPECT_TRUE(ab::batches(std::vector<int>{}).empty());
}

TEST_F(GoogleContactsTest, PersonBodyCarriesTheModelledFieldsAndMemberships) {
  const ab::AddressPerson p = ab::parsePersonLine("me00001|김민지|01012345678|021234567|||서울|minji@example.com|45725.5|동기|0|0|과장|데이북|minji.kr");
  const Json body = ab::personBody(p, {"contactGroups/g1"});
  EXPECT_EQ(body["names"][0]["unstructuredName"], "김민지");
  // Only the mobile and phone1 are set, so two numbers are sent, written with dashes.
  EXPECT_EQ(body["phoneNumbers"].size(), 2u);
  EXPECT_EQ(body["phoneNumbers"][0]["value"], "010-1234-5678");
  EXPECT_EQ(body["organizations"][0]["title"], "과장");
  // Entry 0 is `myContacts`, followed by the given groups.
  EXPECT_EQ(body["memberships"].size(), 2u);
  EXPECT_EQ(body["memberships"][1]["contactGroupMembership"]["contactGroupResourceName"], "contactGroups/g1");
  // No user group: only myContacts, which clears the others on the server.
  EXPECT_EQ(ab::personBody(p, {})["memberships"].size(), 1u);
}

TEST(GoogleCreationMark, IsReadBackOnlyWhenWhole) {
  const ab::CreationMark mark{"me00007", ab::newCreateToken()};
  // The token is 16 characters long, and two calls give different tokens.
  EXPECT_EQ(mark.token.size(), 16u);
  EXPECT_NE(mark.token, ab::newCreateToken());
  const auto back = ab::creationMarkOf({{"clientData", ab::creationMarkData(mark)}});
  ASSERT_TRUE(back);
  EXPECT_EQ(back->localId, "me00007");
  EXPECT_EQ(back->token, mark.token);

  // Rejected forms: no `clientData`, a non-array, an id without a token, a non-string id, and junk
  // entries with no values.
  const Json broken[] = {
      Json::object(),
      {{"clientData", "me00007"}},
      {{"clientData", {{{"key", ab::kLocalIdKey}, {"value", "me00007"}}}}},  // no token
      {{"clientData", {{{"key", ab::kLocalIdKey}, {"value", 7}}, {{"key", ab::kCreateTokenKey}, {"value", "ab"}}}}},
      {{"clientData", {"x", 1, nullptr, {{"key", ab::kCreateTokenKey}}}}},
  };
  for (const Json& person : broken) EXPECT_FALSE(ab::creationMarkOf(person)) << person.dump();
}

}  // namespace
