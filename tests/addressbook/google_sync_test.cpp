// Reading and writing Google contacts against the stand-in's People API over
// a real socket.
#include "addressbook/google_sync.h"

#include <gtest/gtest.h>

#include <future>

#include "addressbook/address_editor.h"
#include "app/settings.h"
#include "base/files.h"
#include "base/text.h"
#include "sync/sign_in.h"
#include "sync/standin_session.h"

namespace {

namespace ab = addressbook;

// Each test starts from the base fixture's session and server. `bees/` is seeded with one group
// and three persons and loaded into `shared_`, which every editor here shares.
class GoogleSyncTest : public synctest::StandinSessionTest {
 protected:
  void SetUp() override {
    StandinSessionTest::SetUp();
    bees_ = folder_ + "bees/";
    std::filesystem::create_directories(bees_);
    ASSERT_TRUE(base::writeLines(bees_ + "group.dat", {"gr00001|가족"}));
    ASSERT_TRUE(base::writeLines(bees_ + "person.dat",
                                 {"me00000|나|01011112222||||||45725.5||0|0|||",
                                  // the seed's 박서준 by his +82 mobile
                                  "me00001|박서준(옛)|010-9876-5432||||||45725.5|옛 메모|0|0|||",
                                  "me00002|혼자|01077778888||||||45725.5||0|0|||"}));
    settings_.settingsFile.clear();
    ab::AddressFolder(bees_).load(shared_, settings_);
  }
  // A fresh editor over `shared_`, without a geocoding callback.
  std::unique_ptr<ab::AddressEditor> editor() {
    return std::make_unique<ab::AddressEditor>(ab::AddressFolder(bees_), shared_, nullptr);
  }
  // Counts only POSTs to exactly this path, so batch calls can be told from other requests.
  int posts(const std::string& path) const {
    int n = 0;
    for (const standin::LogEntry& e : server_->log())
      if (e.method == "POST" && e.path == path) ++n;
    return n;
  }
  // Returns the first contact with that display name, or null. The pointer refers to one static
  // copy, so it is valid only until the next call.
  static const synctest::PlainJson* serverPerson(const standin::Json& contacts, const std::string& name) {
    static synctest::PlainJson found;
    for (const auto& p : contacts["people"])
      if (p["names"][0]["displayName"] == name) {
        found = synctest::PlainJson::parse(p.dump());
        return &found;
      }
    return nullptr;
  }
  // Membership resource names are translated to group names, `myContacts` included. The list is
  // sorted so comparisons ignore the server's order.
  static std::vector<std::string> serverGroupsOf(const standin::Json& contacts, const std::string& name) {
    std::map<std::string, std::string> titles;
    for (const auto& g : contacts["groups"]) titles[g["resourceName"]] = g["name"];
    std::vector<std::string> out;
    for (const auto& p : contacts["people"])
      if (p["names"][0]["displayName"] == name)
        for (const auto& m : p["memberships"]) out.push_back(titles[m["contactGroupMembership"]["contactGroupResourceName"]]);
    std::sort(out.begin(), out.end());
    return out;
  }

  // The session again, with the OAuth client the sign-in and refresh need,
  // and a host that counts the sign-ins asked for.
  void useOAuthClient() {
    // Replaces `session_` with one that knows the OAuth endpoints and client on the local server,
    // and reports to `host_` when a sign-in is needed.
    gsync::GoogleSessionOptions options;
    options.cacheFolder = folder_;
    options.config.apiBase = server_->baseUrl();
    options.config.authorizeUrl = server_->baseUrl() + "/o/oauth2/auth";
    options.config.tokenUrl = server_->baseUrl() + "/o/oauth2/token";
    options.config.clientId = "daybook-test";
    options.config.clientSecret = "secret";
    options.config.scopes = gsync::kProgramScopes;
    session_ = std::make_unique<gsync::GoogleSession>(options, &host_);
  }
  // A sign-in the stand-in approves at once, taken into the session as the
  // connection window does; then the token tick of message 5280.
  void signIn() {
    gsync::SignInAttempt attempt(session_->config(), synctest::kPrimary);
    // The wait runs on its own thread, because the approving request below must be sent while it
    // waits.
    auto answer = std::async(std::launch::async, [&] { return attempt.wait(20'000); });
    base::HttpRequest open;
    // The extra query parameter makes the server approve at once and redirect with a code, which
    // `wait` picks up.
    open.url = attempt.url() + "&standin_auto_approve=1";
    base::CurlHttpClient().send(open);
    const auto got = answer.get();
    ASSERT_TRUE(got && !got->code.empty());
    // The tick runs inside the session, so steps held for the sign-in are carried out before
    // `signIn` returns.
    session_->completeSignIn(attempt.request(), got->code);
    session_->run([&] { session_->requests().tokenTick(); });
  }
  // Counts requests of any method to this path.
  int requests(const std::string& path) const {
    int n = 0;
    for (const standin::LogEntry& e : server_->log()) n += e.path == path;
    return n;
  }

  struct SignInHost final : gsync::RequestHost {
    int signIns = 0;
    void signInNeeded() override { ++signIns; }
    // Pauses are ignored, so a held step never waits here.
    void pause(int) override {}
  } host_;
  std::string bees_;
  app::AppSettings settings_;
  ab::AddressBook shared_;
};

TEST_F(GoogleSyncTest, ReadMergesTheSeededBookAcrossPages) {
  // A page size of 2 forces the connections read to follow page tokens across several requests.
  server_->setContactsPageSize(2);
  auto e = editor();
  ab::ContactsSyncRun sync(*session_);
  const ab::MergeCounts counts = sync.read(*e).value();
  // Two server contacts are new. The seeded person is matched by his mobile, and the server's
  // name, phones and comment replace the local ones.
  EXPECT_EQ(counts.added, 2);
  EXPECT_EQ(counts.changed, 1);
  const ab::AddressPerson& seojun = e->persons()[1];
  EXPECT_EQ(seojun.name, "박서준");
  EXPECT_EQ(seojun.phone1, "025551234");
  EXPECT_EQ(seojun.phone2, "025551235");
  EXPECT_EQ(seojun.comment, "대학 동기 매주 화요일 풋살");
  EXPECT_EQ(seojun.company, "데이북");
  ASSERT_EQ(e->groups().size(), 2u);
  EXPECT_EQ(e->groupName(e->groupsOf(seojun.id).at(0)), "회사 동료");
  EXPECT_TRUE(sync.sync().hasState());
  int connectionPages = 0;
  for (const standin::LogEntry& entry : server_->log())
    if (entry.path == "/v1/people/me/connections") {
      ++connectionPages;
      // The query is lower-cased before the check, so the case of the escaped comma does not
      // matter.
      EXPECT_NE(base::toLowerAscii(entry.query).find("personfields=names%2caddresses%2corganizations"), std::string::npos)
          << entry.query;
    }
  EXPECT_GE(connectionPages, 2);
}

TEST_F(GoogleSyncTest, WriteSendsTheDifferenceInBatchesAndAReadBackAgrees) {
  auto e = editor();
  ab::ContactsSyncRun sync(*session_);
  ASSERT_TRUE(sync.read(*e));
  // The log is cleared after the read, so the counts below cover only the write.
  server_->clearLog();

  // 120 new persons; ten of them in a group made now.
  const std::string club = e->addGroup();
  e->renameGroup(club, "동호회");
  for (int i = 0; i < 120; ++i) {
    const int row = e->viewSize();
    e->applyCell(row, ab::kColName, "회원" + std::to_string(i));
    e->applyCell(row, ab::kColMobile, "0109000" + std::to_string(1000 + i));
    if (i < 10) e->addToGroup(club, e->persons().back().id);
  }
  // 김영희 deleted, 이하늘 out of every group, 박서준 changed.
  for (std::size_t i = 0; i < e->persons().size(); ++i)
    if (e->persons()[i].name == "김영희") e->deletePersons({int(i)});
  for (const ab::AddressPerson& p : e->persons())
    if (p.name == "이하늘")
      for (const std::string& g : e->groupsOf(p.id)) e->removeFromGroup(g, p.id);
  // A changed field of a person linked at the read makes an update, not a create.
  e->applyCell(e->rowOfPerson(e->persons()[1].id), ab::kColPosition, "과장");

  const ab::WriteOutcome outcome = sync.write(*e).value();
  EXPECT_TRUE(outcome.failures.empty()) << outcome.failures.front();
  // One delete batch for the deleted person and one POST for the new group, which must exist
  // before its ten members are created.
  EXPECT_EQ(posts("/v1/people:batchCreateContacts"), 3);  // 50, 50 and 20
  EXPECT_EQ(posts("/v1/people:batchDeleteContacts"), 1);
  EXPECT_EQ(posts("/v1/contactGroups"), 1);

  const standin::Json contacts = server_->contacts();
  EXPECT_EQ(serverPerson(contacts, "김영희"), nullptr);
  // Leaving every local group still leaves `myContacts` on the server.
  EXPECT_EQ(serverGroupsOf(contacts, "이하늘"), (std::vector<std::string>{"myContacts"}));
  EXPECT_EQ(serverGroupsOf(contacts, "회원3"), (std::vector<std::string>{"myContacts", "동호회"}));
  EXPECT_EQ(serverGroupsOf(contacts, "회원30"), (std::vector<std::string>{"myContacts"}));
  const auto* seojun = serverPerson(contacts, "박서준");
  ASSERT_NE(seojun, nullptr);
  EXPECT_EQ((*seojun)["organizations"][0]["title"], "과장");
  EXPECT_EQ((*seojun)["biographies"][0]["value"], "대학 동기 매주 화요일 풋살");

  // Saved, then read back into a fresh window: Google and bees/ agree.
  ASSERT_TRUE(e->save(shared_, settings_));
  ab::AddressBook reloaded;
  ab::AddressFolder(bees_).load(reloaded, settings_);
  auto again = std::make_unique<ab::AddressEditor>(ab::AddressFolder(bees_), reloaded, nullptr);
  const ab::MergeCounts counts = sync.read(*again).value();
  EXPECT_EQ(counts.added, 0);
  EXPECT_EQ(counts.changed, 0);
  ASSERT_EQ(again->persons().size(), e->persons().size());
  for (std::size_t i = 0; i < e->persons().size(); ++i)
    EXPECT_EQ(ab::formatPersonLine(again->persons()[i]), ab::formatPersonLine(e->persons()[i]));
  EXPECT_EQ(again->memberships(), e->memberships());
  EXPECT_TRUE(ab::planWrite(*again, *ab::SyncState::load(session_->cacheFolder())).empty());
}

TEST_F(GoogleSyncTest, ARefusedEntryIsReportedByNameAndTheRestAreSent) {
  auto e = editor();
  ab::ContactsSyncRun sync(*session_);
  ASSERT_TRUE(sync.read(*e));
  for (const char* name : {"김영희", "이하늘"})
    for (const ab::AddressPerson& p : e->persons())
      if (p.name == name) e->applyCell(e->rowOfPerson(p.id), ab::kColCompany, "새 회사");
  // 김영희 changed on the server since the read: her etag is stale.
  std::vector<std::string> lines = *base::readLines(session_->cacheFolder() + "member.dat");
  // The line for that contact keeps its first field, and the rest becomes "stale", so the next
  // update is refused with 400.
  for (std::string& line : lines)
    if (line.find("people/c1002") != std::string::npos) line = line.substr(0, line.find('|')) + "|stale";
  ASSERT_TRUE(base::writeLines(session_->cacheFolder() + "member.dat", lines));

  const ab::WriteOutcome outcome = sync.write(*e).value();
  ASSERT_EQ(outcome.failures.size(), 1u);
  EXPECT_NE(outcome.failures[0].find("'김영희' 님을 구글 주소록에 저장하지 못했습니다 (400"), std::string::npos)
      << outcome.failures[0];
  // The refusal fails only that entry: the other update is sent, and the person who existed only
  // locally is created.
  EXPECT_EQ(outcome.sent, 2);  // 이하늘, and 혼자 who was only local
  const standin::Json contacts = server_->contacts();
  EXPECT_EQ(serverPerson(contacts, "이하늘")->at("organizations")[0]["name"], "새 회사");
  // The refused person keeps the server's version, with no organizations.
  EXPECT_FALSE(serverPerson(contacts, "김영희")->contains("organizations"));
}

TEST_F(GoogleSyncTest, StepsWaitingForTheSignInRunAfterIt) {
  useOAuthClient();
  // With no tokens, the read is held and the host is asked once to sign in.
  session_->tokens().clear();
  auto e = editor();
  ab::ContactsSyncRun sync(*session_);
  server_->clearLog();
  EXPECT_FALSE(sync.read(*e));  // held: nothing is sent before the sign-in
  EXPECT_EQ(host_.signIns, 1);
  EXPECT_EQ(requests("/v1/contactGroups"), 0);

  signIn();
  // After the sign-in the held read runs once, so the groups are fetched once.
  EXPECT_EQ(requests("/v1/contactGroups"), 1);
  EXPECT_EQ(e->persons()[1].name, "박서준");  // merged by the read that ran again
  EXPECT_TRUE(sync.sync().hasState());

  // A write whose session ended: its batch goes once the user is back.
  e->applyCell(e->rowOfPerson("me00002"), ab::kColCompany, "새 회사");
  session_->tokens().clear();
  // The write is held in the same way. The person who existed only locally goes out in one create
  // call after the second sign-in.
  EXPECT_FALSE(sync.write(*e));
  EXPECT_EQ(host_.signIns, 2);
  server_->clearLog();
  signIn();
  EXPECT_EQ(requests("/v1/people:batchCreateContacts"), 1);
  EXPECT_TRUE(sync.sync().outcome().failures.empty());
  EXPECT_EQ(serverPerson(server_->contacts(), "혼자")->at("organizations")[0]["name"], "새 회사");
}

TEST_F(GoogleSyncTest, AnExpiredOrRefusedTokenIsRefreshedAndTheReadCompletes) {
  useOAuthClient();
  signIn();
  const struct {
    const char* what;
    std::function<void()> spoil;
  } cases[] = {
      {"expired", [&] { session_->tokens().expiry = base::now() - 1.0 / 86400; }},
      {"refused by the server", [&] { server_->expireAccessTokens(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil();
    server_->clearLog();
    auto e = editor();
    ab::ContactsSyncRun sync(*session_);
    const std::optional<ab::MergeCounts> counts = sync.read(*e);
    ASSERT_TRUE(counts);
    // Each case reads into a fresh editor over the unsaved `shared_`, so the same two contacts are
    // added each time.
    EXPECT_EQ(counts->added, 2);
    // One token refresh, no sign-in, and one connections request show that the token was renewed
    // without the user.
    EXPECT_EQ(requests("/o/oauth2/token"), 1);
    EXPECT_EQ(requests("/v1/people/me/connections"), 1);  // the read ran once, after the refresh
    EXPECT_EQ(host_.signIns, 0);
  }
}

}  // namespace
