// The contacts write killed or cut off at any moment, then run again: every
// person of the address book is on Google exactly once, against the
// stand-in's People API over a real socket and writers killed in child
// processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "addressbook/address_editor.h"
#include "addressbook/google_sync.h"
#include "app/settings.h"
#include "base/files.h"
#include "sync/request_layer.h"
#include "sync/standin_session.h"

namespace {

namespace ab = addressbook;
using Clock = std::chrono::steady_clock;

constexpr int kNewPersons = 120;  // three create batches: 50, 50 and 20

// Kills its own process when the write reaches the given end of a step.
class KilledAt final : public ab::ContactsSyncListener {
 public:
  enum Point { Never, GroupsSent, FirstPersonBatch, SecondPersonBatch };
  KilledAt(gsync::GoogleSession& session, Point point) : sync_(session, *this), point_(point) {}
  void write(ab::AddressEditor& editor) { sync_.write(editor); }

 private:
  void contactsRead() override {}
  void groupsBatchSent() override { sync_.sendGroups(); }
  void groupsSent() override {
    if (point_ == GroupsSent) raise(SIGKILL);
    sync_.sendContacts();
  }
  void contactsBatchSent() override {
    ++batches_;
    if ((point_ == FirstPersonBatch && batches_ == 1) || (point_ == SecondPersonBatch && batches_ == 2)) raise(SIGKILL);
    sync_.sendContacts();
  }
  void contactsSent() override {}

  ab::GoogleContactsSync sync_;
  Point point_;
  int batches_ = 0;
};

class GoogleSyncOnceTest : public synctest::StandinSessionTest {
 protected:
  void SetUp() override {
    StandinSessionTest::SetUp();
    bees_ = folder_ + "bees/";
    std::filesystem::create_directories(bees_);
    ASSERT_TRUE(base::writeLines(bees_ + "group.dat", {"gr00001|가족"}));
    ASSERT_TRUE(base::writeLines(bees_ + "person.dat", {"me00000|나|01011112222||||||45725.5||0|0|||",
                                                        "me00001|혼자|01077778888||||||45725.5||0|0|||"}));
    settings_.settingsFile.clear();
  }

  // The seeded account read into a fresh window, then new persons (ten of
  // them in a group made now) and one seeded person deleted: a write of
  // every kind of change.
  std::unique_ptr<ab::AddressEditor> readAndChange() {
    server_->reset();
    for (const char* file : {"member.dat", "group.org", "group.inf", "person.dat", "inflight.dat"})
      std::filesystem::remove(folder_ + file);
    shared_ = {};
    ab::AddressFolder(bees_).load(shared_, settings_);
    auto e = std::make_unique<ab::AddressEditor>(ab::AddressFolder(bees_), shared_, nullptr);
    EXPECT_TRUE(ab::ContactsSyncRun(*session_).read(*e));
    const std::string club = e->addGroup();
    e->renameGroup(club, "동호회");
    for (int i = 0; i < kNewPersons; ++i) {
      const int row = e->viewSize();
      e->applyCell(row, ab::kColName, "회원" + std::to_string(i));
      e->applyCell(row, ab::kColMobile, "0109000" + std::to_string(1000 + i));
      if (i < 10) e->addToGroup(club, e->persons().back().id);
    }
    for (std::size_t i = 0; i < e->persons().size(); ++i)
      if (e->persons()[i].name == "김영희") e->deletePersons({int(i)});
    return e;
  }

  // A session of its own for a child: no connection shared with the parent's.
  std::unique_ptr<gsync::GoogleSession> childSession() const {
    gsync::GoogleSessionOptions options;
    options.cacheFolder = folder_;
    options.config.apiBase = server_->baseUrl();
    options.config.tokenUrl = server_->baseUrl() + "/o/oauth2/token";
    auto session = std::make_unique<gsync::GoogleSession>(options);
    session->tokens() = session_->tokens();
    return session;
  }
  // The write in a child process, to be killed at `point` or by the parent.
  pid_t writeInChild(ab::AddressEditor& e, KilledAt::Point point) {
    const pid_t pid = fork();
    if (pid == 0) {
      int status = 0;
      try {
        auto session = childSession();
        KilledAt run(*session, point);
        run.write(e);
      } catch (...) {
        status = 3;
      }
      _exit(status);
    }
    return pid;
  }
  static int exitOf(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
  }

  // The write run again to its end, as the next start of the program does.
  void writeAgain(ab::AddressEditor& e) {
    const std::optional<ab::WriteOutcome> outcome = ab::ContactsSyncRun(*session_).write(e);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->failures.empty()) << outcome->failures.front();
  }

  // Google holds the address book: each person once, in its groups, and
  // the state links each to its own contact with nothing left in flight.
  void expectEachPersonOnce(const ab::AddressEditor& e) {
    const standin::Json contacts = server_->contacts();
    std::map<std::string, std::string> groupNames;
    for (const auto& g : contacts["groups"]) groupNames[g["resourceName"]] = g["name"];
    std::multiset<std::string> onGoogle, local;
    std::map<std::string, std::string> resourceOf;  // name -> resource name
    std::map<std::string, std::set<std::string>> googleGroupsOf;
    for (const auto& p : contacts["people"]) {
      const std::string name = p["names"][0]["displayName"];
      onGoogle.insert(name);
      resourceOf[name] = p["resourceName"];
      for (const auto& m : p["memberships"]) {
        const std::string group = groupNames[m["contactGroupMembership"]["contactGroupResourceName"]];
        if (group != "myContacts") googleGroupsOf[name].insert(group);
      }
    }
    std::multiset<std::string> groupsOnGoogle;
    for (const auto& g : contacts["groups"])
      if (g["groupType"] == "USER_CONTACT_GROUP") groupsOnGoogle.insert(g["name"].get<std::string>());
    std::multiset<std::string> localGroups;
    for (const ab::AddressGroup& g : e.groups()) localGroups.insert(g.name);
    EXPECT_EQ(groupsOnGoogle, localGroups);

    const std::optional<ab::SyncState> state = ab::SyncState::load(session_->cacheFolder());
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->inFlight.empty());
    for (const ab::AddressPerson& p : e.persons()) {
      if (p.id == ab::kOwnId) continue;
      local.insert(p.name);
      ASSERT_TRUE(state->persons.contains(p.id)) << p.name;
      EXPECT_EQ(state->persons.at(p.id).resourceName, resourceOf[p.name]) << p.name;
      std::set<std::string> groups;
      for (const std::string& g : e.groupsOf(p.id)) groups.insert(e.groupName(g));
      EXPECT_EQ(googleGroupsOf[p.name], groups) << p.name;
    }
    EXPECT_EQ(onGoogle, local);
    EXPECT_TRUE(ab::planWrite(e, *state).empty());
  }

  // A request the killed child sent whole is still carried out by the
  // server: wait until its log stands still before the next write looks.
  void awaitQuietServer() const {
    std::size_t entries = server_->log().size();
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const std::size_t now = server_->log().size();
      if (now == entries) return;
      entries = now;
    }
  }

  int posts(const std::string& path) const {
    int n = 0;
    for (const standin::LogEntry& entry : server_->log()) n += entry.method == "POST" && entry.path == path;
    return n;
  }
  std::size_t peopleOnGoogle() const { return server_->contacts()["people"].size(); }

  std::string bees_;
  app::AppSettings settings_;
  ab::AddressBook shared_;
};

TEST_F(GoogleSyncOnceTest, AWriteKilledAtAnyMomentLeavesEachPersonOnceAfterTheNextWrite) {
  const struct {
    const char* when;
    KilledAt::Point point;
  } points[] = {
      {"after the groups", KilledAt::GroupsSent},
      {"between the first and the second batch of persons", KilledAt::FirstPersonBatch},
      {"between the second and the third batch of persons", KilledAt::SecondPersonBatch},
  };
  for (const auto& p : points) {
    SCOPED_TRACE(p.when);
    auto e = readAndChange();
    EXPECT_EQ(exitOf(writeInChild(*e, p.point)), -SIGKILL);
    writeAgain(*e);
    expectEachPersonOnce(*e);
  }

  // Killed at random moments of a whole write: before, during or after any
  // request, and while the state is being kept.
  auto e = readAndChange();
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(exitOf(writeInChild(*e, KilledAt::Never)), 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  std::mt19937 random(20251213);
  std::uniform_int_distribution<long long> moment(0, whole.count());
  for (int round = 0; round < 12; ++round) {
    const long long after = moment(random);
    SCOPED_TRACE("killed after " + std::to_string(after) + " µs of " + std::to_string(whole.count()));
    e = readAndChange();
    const pid_t child = writeInChild(*e, KilledAt::Never);
    std::this_thread::sleep_for(std::chrono::microseconds(after));
    kill(child, SIGKILL);
    exitOf(child);
    awaitQuietServer();
    writeAgain(*e);
    expectEachPersonOnce(*e);
  }
}

TEST_F(GoogleSyncOnceTest, PersonsGoogleTookWithoutTheAnswerArriving_AreAdoptedNotCreatedAgain) {
  const struct {
    const char* what;
    bool killed;  // the program killed while the answer waits; else the answer is cut off
  } cases[] = {{"the answer cut off, the next step", false}, {"killed while the answer was on its way", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = readAndChange();
    const std::size_t before = peopleOnGoogle();
    // The second create batch takes effect on Google; its answer is lost.
    standin::Fault lost{.path = "/v1/people:batchCreateContacts", .after = 1, .apply = true};
    if (c.killed)
      lost.delayMs = 3000;
    else
      lost.cut = true;
    server_->addFault(lost);
    if (c.killed) {
      const pid_t child = writeInChild(*e, KilledAt::Never);
      const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
      while (peopleOnGoogle() < before + 100 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      kill(child, SIGKILL);
      EXPECT_EQ(exitOf(child), -SIGKILL);
      ASSERT_EQ(peopleOnGoogle(), before + 100);
      server_->clearLog();
      writeAgain(*e);
    } else {
      ab::ContactsSyncRun run(*session_);
      EXPECT_THROW(run.write(*e), gsync::RequestError);
      ASSERT_EQ(peopleOnGoogle(), before + 100);
      server_->clearLog();
      run.sync().sendContacts();  // the step again, as the window's next click or the request layer does
      EXPECT_FALSE(run.sync().writing());
      EXPECT_TRUE(run.sync().outcome().failures.empty());
    }
    // Only the third batch was still to create; the second one's persons
    // were found on Google by their mark and linked.
    EXPECT_EQ(posts("/v1/people:batchCreateContacts"), 1);
    expectEachPersonOnce(*e);
  }
}

TEST_F(GoogleSyncOnceTest, ChangesGoogleTookWithoutTheAnswerArriving_AreNotRefusedTheNextTime) {
  const struct {
    const char* what;
    const char* path;
    const char* method;
    std::function<void(ab::AddressEditor&)> change;
  } cases[] = {
      {"a person deleted", "/v1/people:batchDeleteContacts", "POST",
       [](ab::AddressEditor& e) {
         for (std::size_t i = 0; i < e.persons().size(); ++i)
           if (e.persons()[i].name == "이하늘") e.deletePersons({int(i)});
       }},
      {"a group made", "/v1/contactGroups", "POST",
       [](ab::AddressEditor& e) { e.renameGroup(e.addGroup(), "동창"); }},
      {"a group renamed", "/v1/contactGroups/*", "PUT",
       [](ab::AddressEditor& e) { e.renameGroup(e.groups().at(0).id, "우리 가족"); }},
      {"a group deleted", "/v1/contactGroups/*", "DELETE",
       [](ab::AddressEditor& e) { e.deleteGroups({e.groups().at(0).id}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server_->reset();
    shared_ = {};
    ab::AddressFolder(bees_).load(shared_, settings_);
    auto e = std::make_unique<ab::AddressEditor>(ab::AddressFolder(bees_), shared_, nullptr);
    ASSERT_TRUE(ab::ContactsSyncRun(*session_).read(*e));
    c.change(*e);
    server_->addFault({.path = c.path, .method = c.method, .cut = true, .apply = true});
    EXPECT_THROW(ab::ContactsSyncRun(*session_).write(*e), gsync::RequestError);
    writeAgain(*e);
    expectEachPersonOnce(*e);
  }
}

TEST_F(GoogleSyncOnceTest, AStateWithoutReadablePersonsInFlightLoadsAndWrites) {
  const struct {
    const char* what;
    bool present;  // inflight.dat; an older version leaves none
    std::vector<std::string> lines;
  } cases[] = {
      {"written by an older version", false, {}},
      {"unreadable lines", true, {"=", "me00001", "../x=abc", "me00002=토큰", "me00003=a|b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = readAndChange();
    std::filesystem::remove(folder_ + "inflight.dat");
    if (c.present) {
      ASSERT_TRUE(base::writeLines(folder_ + "inflight.dat", c.lines));
    }
    const std::optional<ab::SyncState> state = ab::SyncState::load(session_->cacheFolder());
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->inFlight.empty());
    EXPECT_FALSE(state->persons.empty());
    server_->clearLog();
    writeAgain(*e);
    EXPECT_EQ(posts("/v1/people:batchCreateContacts"), 3);
    expectEachPersonOnce(*e);
  }
}

}  // namespace
