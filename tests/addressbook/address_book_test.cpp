/*
 * Checks the address book's text format and disk folder. Pure functions for record lines, numbers
 * and lookups are called directly with literal inputs. The TempFolder fixture gives each folder
 * test a new bees/ directory under a temporary root, plus a clock fixed at one time so that
 * records stamped "now" can be compared exactly. Folder tests write files with the base helpers,
 * run AddressFolder, then read the disk back to see what was written, removed or left alone.
 */
#include "addressbook/address_book.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "app/settings.h"
#include "base/datetime.h"
#include "base/files.h"
#include "base/text.h"
#include "support/temp_folder.h"
#include "support/process_state.h"

namespace addressbook {
namespace {

namespace fs = std::filesystem;

// bees_ keeps its trailing slash, so tests build paths as bees_ + "person.dat". root_ is the
// folder that holds bees/; tests list it to prove that a save leaves nothing beside bees/.
class TempFolder : public ::testing::Test {
 protected:
  // Registered stamps are compared against this same encoded value; OwnRecord moves it later with
  // set() to show that a new time alone changes nothing.
  testsupport::FixedClock clock_{base::encodeDateTime(2025, 3, 9, 14, 30)};
  testsupport::TempFolder temp_;
  void SetUp() override {
    root_ = temp_.path();
    bees_ = root_ + "/bees/";
    fs::create_directories(bees_);
  }
  std::string root_, bees_;
};

// Both cases must read back equal to what was written, so every field, the numeric ones included,
// survives a format and parse round trip.
TEST(PersonLine, RoundTripsAndCutsWithoutSplittingCharacters) {
  struct Case {
    const char* name;
    AddressPerson person;
  };
  AddressPerson blank;
  blank.id = "me00004";
  AddressPerson full;
  full.id = "me00012";
  full.name = "김민지";
  full.mobile = "01012345678";
  full.phone1 = "0212345678";
  full.phone2 = "0317654321";
  full.fax = "0212340000";
  full.address = "서울특별시 강남구 청담동 12-3";
  full.position = "과장";
  full.company = "데이북 주식회사";
  full.email = "minji@example.com";
  full.registered = 45725.604166666664;
  full.comment = "대학 동기";
  full.mapX = 513068;
  full.mapY = 1108038;
  full.homepage = "https://example.com/~minji";
  for (const Case& c : {Case{"blank fields", blank}, Case{"every field", full}}) {
    const std::string line = formatPersonLine(c.person);
    EXPECT_EQ(parsePersonLine(line), c.person) << c.name << ": " << line;
  }
  // A blank person is 15 fields joined by 14 separators, and the ninth, eleventh and twelfth
  // fields (registered, mapX, mapY) are written as 0 rather than left empty.
  EXPECT_EQ(formatPersonLine(blank), "me00004||||||||0||0|0|||");

  // 25 bytes in CP949: one Latin letter and twelve syllables.  The cut keeps
  // 19 bytes rather than half a syllable.
  AddressPerson longName = blank;
  // Width is 1 byte for "A" plus 2 for each of the 12 syllables, so 25. The kept name "A가나다라마바사아자"
  // is 1 + 9 × 2 = 19 bytes.
  longName.name = "A가나다라마바사아자차카타";
  ASSERT_EQ(base::cp949Width(longName.name), 25u);
  const AddressPerson back = parsePersonLine(formatPersonLine(longName));
  EXPECT_EQ(back.name, "A가나다라마바사아자");
  // The cut also happens on parsing, so an overlong name already in a file is shortened when it is
  // read.
  EXPECT_EQ(parsePersonLine("me00001|A가나다라마바사아자차카타").name, "A가나다라마바사아자");
}

TEST(PersonLine, OddLinesStillRead) {
  // Fewer fields: the rest stay empty.  More: the remainder, "|" included, is the homepage.
  const AddressPerson few = parsePersonLine("me00002|박서준|01099998888");
  EXPECT_EQ(few.name, "박서준");
  EXPECT_EQ(few.mobile, "01099998888");
  EXPECT_EQ(few.registered, 0);
  EXPECT_TRUE(few.homepage.empty());
  const AddressPerson many = parsePersonLine("me00003|a|||||||1||0|0|||http://x|y|z");
  EXPECT_EQ(many.homepage, "http://x|y|z");
  // Registered and map fields that are not numbers read as 0.
  const AddressPerson bad = parsePersonLine("meXY|이름||||||||어제||abc|1e999|||");
  EXPECT_EQ(bad.id, "meXY");
  EXPECT_EQ(bad.registered, 0);
  EXPECT_EQ(bad.mapX, 0);
  EXPECT_EQ(bad.mapY, 0);
}

// Any "|" or line break inside a value is written as a space, so one person always stays one line
// of exactly 15 fields.
TEST(PersonLine, SeparatorsAndLineBreaksNeverSplitARecord) {
  AddressPerson p;
  p.id = "me00005";
  p.name = "이|름";
  p.comment = "첫 줄\r\n둘째 줄|셋째";
  p.homepage = "http://a|b";
  const std::string line = formatPersonLine(p);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  // Exactly 14 separators means the "|" characters in name, comment and homepage did not add
  // fields.
  EXPECT_EQ(std::count(line.begin(), line.end(), '|'), 14);
  const AddressPerson back = parsePersonLine(line);
  EXPECT_EQ(back.name, "이 름");
  // "\r\n" becomes two spaces, one for each character, not one.
  EXPECT_EQ(back.comment, "첫 줄  둘째 줄 셋째");
  EXPECT_EQ(back.homepage, "http://a b");
}

// Parsing trims spaces around the group name; formatting writes a "|" in the name as a space so
// the id and name stay two fields.
TEST(GroupLine, TrimsTheName) {
  const AddressGroup g = parseGroupLine("gr00002|  친구들  ");
  EXPECT_EQ(g.id, "gr00002");
  EXPECT_EQ(g.name, "친구들");
  EXPECT_EQ(formatGroupLine({"gr00003", "회사|동료"}), "gr00003|회사 동료");
}

TEST(Numbers, Normalise) {
  // Edge cases: empty and "-" give "0", but text with no digits ("전화") gives "". The decimal point
  // is kept, while commas and letters go. A leading "+82" turns into a leading 0, and a "(0)"
  // after it is dropped.
  const std::pair<const char*, const char*> cases[] = {
      {"", "0"},
      {"-", "0"},
      {"010-1234-5678", "01012345678"},
      {"02-123-4567", "021234567"},
      {"(02) 123 4567", "021234567"},
      {"(02) 123-4567)", "021234567"},  // a closing parenthesis at the end is dropped too
      {"1,000원", "1000"},
      {"3.5", "3.5"},
      {"+82 10-1234-5678", "01012345678"},
      {"+82 (0)2 123 4567", "021234567"},
      {"82-10-1234", "82101234"},  // without "+" it is not a country code
      {"전화", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normaliseNumber(in), out) << in;
  // normalisePhone differs from normaliseNumber on empty input: it gives "" instead of "0".
  EXPECT_EQ(normalisePhone(""), "");
  EXPECT_EQ(normalisePhone("010-1234-5678"), "01012345678");
}

TEST(Numbers, Format) {
  // Dash positions depend on the prefix and the length. "02" takes a two-digit area code; 11
  // digits split 3-4-4 and 10 digits split 3-3-4. Eight digits split 4-4 and seven split 3-4. Five
  // digits, and text that already has a dash, come back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},           {"01012345678", "010-1234-5678"}, {"0101234567", "010-123-4567"},
      {"021234567", "02-123-4567"}, {"0212345678", "02-1234-5678"}, {"0317654321", "031-765-4321"},
      {"03176543210", "031-7654-3210"}, {"15881234", "1588-1234"}, {"1234567", "123-4567"},
      {"12345", "12345"}, {"010-12", "010-12"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(formatPhone(in), out) << in;
}

// 01012345678 is both person 1's mobile and person 2's fax, so a lookup can be repeated from a
// start index to find the second owner.
std::vector<AddressPerson> samplePersons() {
  std::vector<AddressPerson> persons(3);
  persons[0] = {.id = "me00000", .name = "나", .mobile = "01011112222"};
  persons[1] = {.id = "me00001", .name = "김민지", .mobile = "01012345678", .phone2 = "021234567",
                .email = "minji@example.com"};
  persons[2] = {.id = "me00002", .name = "박서준", .phone1 = "0317654321", .fax = "01012345678"};
  return persons;
}

// From these cases the result pair is the position of the matching given number and then the index
// of the person, with (-1, -1) when nothing matches. A start of 1 passes over person 1 and finds
// the same number as person 2's fax. Empty inputs never match, and the email lookup is exact, case
// included.
TEST(Lookups, CompareNormalisedNumbers) {
  const std::vector<AddressPerson> persons = samplePersons();
  // Only phone1 given; it is the person's phone2.
  EXPECT_EQ(findPersonByNumbers({"", "02-123-4567", "", ""}, persons), std::make_pair(1, 1));
  EXPECT_EQ(findPersonByNumbers({"+82 10-1234-5678", "", "", ""}, persons), std::make_pair(0, 1));
  EXPECT_EQ(findPersonByNumbers({"+82 10-1234-5678", "", "", ""}, persons, 1), std::make_pair(0, 2));
  EXPECT_EQ(findPersonByNumbers({"", "", "", ""}, persons), std::make_pair(-1, -1));
  EXPECT_EQ(findPersonByNumbers({"01000000000", "", "", ""}, persons), std::make_pair(-1, -1));
  EXPECT_EQ(findNameByNumber(persons, "031-765-4321"), "박서준");
  EXPECT_EQ(findPersonByNumber(persons, ""), nullptr);
  EXPECT_EQ(findMobileByEmail(persons, "minji@example.com"), "01012345678");
  EXPECT_EQ(findMobileByEmail(persons, ""), "");
  EXPECT_EQ(findMobileByEmail(persons, "MINJI@example.com"), "");
}

using Memberships_ = TempFolder;

// A membership file lists person ids for one group. The last argument selects a second file ending
// ".~dat" rather than ".dat". Ids compare without regard to case, so "ME00001" counts as already
// present.
TEST_F(Memberships_, FilesGrowAndShrink) {
  const AddressFolder folder(bees_);
  EXPECT_FALSE(folder.isGroupMember("gr00001", "me00001"));
  EXPECT_TRUE(folder.addGroupMember("gr00001", "me00001"));
  EXPECT_TRUE(folder.addGroupMember("gr00001", "ME00001"));  // already there
  EXPECT_TRUE(folder.addGroupMember("gr00001", "me00002"));
  EXPECT_EQ(folder.members("gr00001", true), (std::vector<std::string>{"me00001", "me00002"}));
  EXPECT_TRUE(folder.isGroupMember("gr00001", "me00002", true));
  EXPECT_FALSE(folder.isGroupMember("gr00001", "me00002", false));

  folder.removeGroupMember("gr00001", "me00001", true);
  EXPECT_TRUE(base::fileExists(bees_ + "gr00001.~dat"));
  folder.removeGroupMember("gr00001", "me00002", true);  // the last member
  // Removing the last member deletes the file instead of leaving it empty.
  EXPECT_FALSE(base::fileExists(bees_ + "gr00001.~dat"));

  const std::vector<AddressGroup> groups = {{"gr00001", "가족"}, {"gr00002", "친구"}};
  folder.setPersonGroups(groups, "me00003", {"gr00002"});
  EXPECT_EQ(folder.members("gr00002"), std::vector<std::string>{"me00003"});
  // setPersonGroups replaces the person's groups: moving me00003 from gr00002 to gr00001 empties
  // gr00002, and its file goes.
  folder.setPersonGroups(groups, "me00003", {"gr00001"});
  EXPECT_FALSE(base::fileExists(bees_ + "gr00002.dat"));
  EXPECT_TRUE(folder.isGroupMember("gr00001", "me00003"));
}

using OwnRecord = TempFolder;

// The person file starts without the user's own record, so the first sync appends one line with
// kOwnId. That line takes the mobile from the settings (normalised), the default address, fixed
// map values and the clock's time.
TEST_F(OwnRecord, AppendedOnceAndRewrittenOnlyWhenItChanges) {
  app::AppSettings settings;
  settings.cellPhone = "010-2222-3333";
  const std::string file = bees_ + "person.dat";
  ASSERT_TRUE(base::writeLines(file, {"me00001|김민지|01012345678||||||45000||0|0|||"}));

  EXPECT_TRUE(syncOwnRecord(file, settings));
  auto lines = base::readLines(file);
  ASSERT_EQ(lines->size(), 2u);
  const AddressPerson own = parsePersonLine((*lines)[1]);
  EXPECT_EQ(own.id, kOwnId);
  EXPECT_EQ(own.mobile, "01022223333");
  EXPECT_EQ(own.address, app::kDefaultAddress);
  EXPECT_EQ(own.mapX, 513068);
  EXPECT_EQ(own.registered, base::encodeDateTime(2025, 3, 9, 14, 30));

  const std::string before = *base::readBytes(file);
  clock_.set(base::encodeDateTime(2026, 1, 1, 9, 0));
  // Only the clock moved, so the sync reports no change and the file stays byte for byte the same:
  // the registered stamp alone never causes a rewrite.
  EXPECT_FALSE(syncOwnRecord(file, settings));
  EXPECT_EQ(*base::readBytes(file), before);

  // A changed setting rewrites the own record in place, still the second line, and keeps its first
  // registered time.
  settings.myPhone = "02-555-6666";
  EXPECT_TRUE(syncOwnRecord(file, settings));
  lines = base::readLines(file);
  ASSERT_EQ(lines->size(), 2u);
  EXPECT_EQ(parsePersonLine((*lines)[1]).phone1, "025556666");
  EXPECT_EQ(parsePersonLine((*lines)[1]).registered, own.registered);
}

using Folder = TempFolder;

// Only empty lines are dropped. A malformed line ("엉망|박서준") still becomes a person, and a
// non-numeric registered field does not reject its line. The own record is then appended last.
TEST_F(Folder, LoadSkipsNothingButEmptyLines) {
  ASSERT_TRUE(base::writeLines(bees_ + "group.dat", {"gr00001|가족", "", "gr00002|  친구  "}));
  ASSERT_TRUE(base::writeLines(bees_ + "person.dat",
                               {"me00001|김민지|01012345678||||||어제||0|0|||", "", "엉망|박서준"}));
  AddressBook book;
  AddressFolder(bees_).load(book, app::AppSettings{});
  ASSERT_EQ(book.groups.size(), 2u);
  EXPECT_EQ(book.groups[1].name, "친구");
  ASSERT_EQ(book.persons.size(), 3u);  // the own record was appended
  EXPECT_EQ(book.persons[1].name, "박서준");
  EXPECT_EQ(book.persons[2].id, kOwnId);
  // CP949 on disk.
  EXPECT_NE(base::readBytes(bees_ + "person.dat")->find(base::utf8ToCp949("김민지")), std::string::npos);
}

// Save writes the whole book from book.groups. gr00009 has members but is not a group of the book,
// so its old file goes and none is written. gr00002 has no members and gets no file. Duplicate ids
// are dropped, as is me00077, which names no person. Files with other names, like notes.txt, are
// kept.
TEST_F(Folder, SaveReplacesTheWholeBookAtOnce) {
  const AddressFolder folder(bees_);
  ASSERT_TRUE(base::writeLines(bees_ + "gr00009.dat", {"me00001"}));  // a group that goes
  ASSERT_TRUE(base::writeBytesAtomic(bees_ + "notes.txt", "keep"));
  AddressBook book;
  book.groups = {{"gr00001", "가족"}, {"gr00002", "빈 그룹"}};
  book.persons = samplePersons();
  Memberships memberships{{"gr00001", {"me00001", "me00002", "me00001", "me00077"}}, {"gr00009", {"me00001"}}};
  ASSERT_TRUE(folder.save(book, memberships));

  EXPECT_FALSE(base::fileExists(bees_ + "gr00009.dat"));
  EXPECT_FALSE(base::fileExists(bees_ + "gr00002.dat"));
  EXPECT_EQ(folder.members("gr00001"), (std::vector<std::string>{"me00001", "me00002"}));
  EXPECT_EQ(*base::readBytes(bees_ + "notes.txt"), "keep");
  // Whatever the save stages beside bees/ is gone once it returns, so root_ holds only bees/.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);  // bees/ alone
  AddressBook back;
  folder.load(back, app::AppSettings{});
  EXPECT_EQ(back.groups, book.groups);
  EXPECT_EQ(back.persons.size(), 3u);
  EXPECT_EQ(back.persons[1], book.persons[1]);
  EXPECT_EQ(folder.loadMemberships(back.groups).at("gr00001").size(), 2u);
}

// What a save killed half-way leaves (its whole-book folder beside bees/, a
// temporary file inside) goes at the next load and is never carried along.
TEST_F(Folder, LoadRemovesWhatAKilledSaveLeft) {
  // The child exits at once and is reaped, so the tag carries the id of a process that has ended.
  // Leftovers tagged with it look like those of a save that was killed.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const std::string tag = ".tmp-" + std::to_string(gone) + "-1";
  ASSERT_TRUE(base::writeLines(bees_ + "person.dat", {"me00001|김민지"}));
  ASSERT_TRUE(base::writeBytesAtomic(bees_ + "person.dat" + tag, "me00001|반쯤"));
  fs::create_directories(root_ + "/bees" + tag);
  ASSERT_TRUE(base::writeBytesAtomic(root_ + "/bees" + tag + "/person.dat", "me00009|옛 책"));
  const AddressFolder folder(bees_);
  // The stale temporary person file inside bees/ must not survive a save.
  ASSERT_TRUE(folder.save(AddressBook{{}, samplePersons()}, {}));
  EXPECT_FALSE(base::fileExists(bees_ + "person.dat" + tag));  // not carried along

  // A fresh leftover placed after the save shows that a load alone also clears temporary files
  // inside bees/ and the whole-book folder beside it.
  ASSERT_TRUE(base::writeBytesAtomic(bees_ + "group.dat" + tag, "gr00001|반쯤"));
  AddressBook book;
  folder.load(book, app::AppSettings{});
  EXPECT_EQ(book.persons.size(), 3u);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"bees"});
  EXPECT_FALSE(base::fileExists(bees_ + "group.dat" + tag));
}

// Ids with "/" or ".." would point outside bees/ as file names. Such groups keep their place in
// the group list but get no membership file. Reading one gives no members, adding fails, and
// removing reports success without touching outside.dat.
TEST_F(Folder, AGroupIdThatIsNoFileNameGetsNoMembershipFile) {
  const AddressFolder folder(bees_);
  ASSERT_TRUE(base::writeLines(root_ + "/outside.dat", {"me00001"}));
  AddressBook book;
  book.groups = {{"../outside", "밖"}, {"gr/00001", "하위"}, {"gr00002", "친구"}};
  book.persons = samplePersons();
  const Memberships memberships{{"../outside", {"me00001"}}, {"gr/00001", {"me00001"}}, {"gr00002", {"me00002"}}};
  ASSERT_TRUE(folder.save(book, memberships));

  // The file beside the book is neither read nor written; the plain group is.
  EXPECT_EQ(*base::readLines(root_ + "/outside.dat"), std::vector<std::string>{"me00001"});
  EXPECT_TRUE(folder.members("../outside").empty());
  EXPECT_FALSE(folder.addGroupMember("../outside", "me00002"));
  EXPECT_TRUE(folder.removeGroupMember("../outside", "me00001"));
  EXPECT_TRUE(base::fileExists(root_ + "/outside.dat"));
  EXPECT_EQ(folder.loadMemberships(book.groups), (Memberships{{"gr00002", {"me00002"}}}));
  AddressBook back;
  folder.load(back, app::AppSettings{});
  EXPECT_EQ(back.groups, book.groups);
}

// Each missing character is listed once, in order of first appearance: "😀" occurs twice but
// appears once.
TEST(Cp949, LackingCharactersAreNamed) {
  EXPECT_EQ(charactersCp949Lacks("김민지 😀 똠방각하 😀 ☃"), (std::vector<std::string>{"😀", "☃"}));
  EXPECT_TRUE(charactersCp949Lacks("홍길동 ?").empty());
}

}  // namespace
}  // namespace addressbook
