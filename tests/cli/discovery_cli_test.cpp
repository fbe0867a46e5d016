// Every request the program sends, checked against Google's published API
// descriptions: a whole run against the stand-in over real sockets (sign-in,
// a refreshed token, a full download and an incremental one, every write of
// daybook-cli, contacts read and written), then each request of the
// stand-in's log through the discovery checker.  And what Google would
// refuse for its limits is refused here before anything is sent.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <future>
#include <set>
#include <sstream>

#include "base/datetime.h"
#include "base/files.h"
#include "base/http.h"
#include "base/text.h"
#include "cli/command.h"
#include "cli/standin_cli_fixture.h"
#include "keyring/secrets.h"
#include "standin.h"
#include "support/discovery_check.h"
#include "support/time_zone.h"
#include "sync/google_config.h"
#include "sync/google_session.h"
#include "sync/sign_in.h"

namespace {

constexpr const char* kPrimary = "minji.kim@gmail.com";
constexpr const char* kTaskList = "MDk4NzY1NDMyMTA5ODc2NTQzMjE6MDow";

template <class Texts>
std::string joined(const Texts& texts, const std::string& separator) {
  std::string out;
  for (const std::string& text : texts) out += (out.empty() ? "" : separator) + text;
  return out;
}

using clitest::approvedCode;

class DiscoveryCli : public clitest::StandinCliTest {
 protected:
  void SetUp() override {
    StandinCliTest::SetUp();
    setenv("DAYBOOK_OAUTH_CLIENT_ID", "daybook-test", 1);
    setenv("DAYBOOK_OAUTH_CLIENT_SECRET", "client-secret-value", 1);
  }

  // The program's own sign-in: the code exchange and the identity check.
  void signIn() {
    const std::string home = root_ + "/home";
    keyring::chooseSecretStore(home, false);
    gsync::GoogleSessionOptions options;
    options.settingsFile = home + "/daybook.ini";
    options.cacheFolder = root_ + "/sign-in-cache";
    options.config = gsync::googleConfigFromEnvironment();
    gsync::GoogleSession session(options);
    gsync::SignInAttempt attempt(options.config, kPrimary);
    const std::string code = approvedCode(attempt);
    ASSERT_FALSE(code.empty());
    // The browser's pages are not the program's requests.
    server_->clearLog();
    session.completeSignIn(attempt.request(), code);
    ASSERT_FALSE(session.tokens().refreshToken.empty());
    ASSERT_TRUE(session.saveAccounts(session.tokens().signedInAddress));
  }

  // A field of the only printed line ("items" form: the id is field 3).
  std::string printed(std::size_t field) {
    EXPECT_EQ(lines_.size(), 1u) << err_;
    return lines_.size() == 1 && lines_[0].size() > field ? lines_[0][field] : std::string();
  }

  discovery::Documents documents() const {
    const std::string tokenUrl = gsync::googleConfigFromEnvironment().tokenUrl;
    return discovery::Documents(std::string(DAYBOOK_SOURCE_DIR) + "/tests/data/google-discovery",
                                tokenUrl.substr(server_->baseUrl().size()));
  }
};

TEST_F(DiscoveryCli, EveryRequestOfAWholeRunConformsToGooglesDocuments) {
  testsupport::ScopedTimeZone zone{"Asia/Seoul"};
  ASSERT_NO_FATAL_FAILURE(signIn());
  // The access token is revoked before its time: the first command refreshes it.
  server_->expireAccessTokens();

  ASSERT_EQ(cli({"sync"}), 0) << err_;
  ASSERT_EQ(cli({"sync", "--incremental"}), 0) << err_;

  // Events: every option of add-event, five reminders (Google's most), an
  // edit, a series and its removal with a single event.
  ASSERT_EQ(cli({"add-event", "--calendar", kPrimary, "--title", "주간 회의", "--start", "2025-03-19 10:00", "--end",
                 "2025-03-19 11:00", "--rule", "FREQ=WEEKLY;BYDAY=WE", "--location", "3층 회의실", "--description",
                 "안건", "--attendees", "a@example.com;\"b c\"@example.org", "--reminder", "popup:10", "--reminder",
                 "email:60", "--reminder", "popup:0", "--reminder", "email:1440", "--reminder", "popup:40320",
                 "--color", "5", "--category", "2"}),
            0)
      << err_;
  const std::string series = printed(3);
  ASSERT_EQ(cli({"edit-event", series, "--title", "주간 회의 (변경)", "--start", "2025-03-19 14:00", "--reminder",
                 "default", "--attendees", "a@example.com"}),
            0)
      << err_;
  ASSERT_EQ(cli({"add-event", "--calendar", kPrimary, "--title", "치과", "--start", "2025-03-21", "--time-zone",
                 "America/New_York"}),
            0)
      << err_;
  const std::string single = printed(3);
  ASSERT_EQ(cli({"edit-event", single, "--color", "0", "--force"}), 0) << err_;
  ASSERT_EQ(cli({"delete-event", series, single}), 0) << err_;

  // Upkeep: a lunar event whose day passed moves to next year's (a patch).
  ASSERT_EQ(cli({"add-event", "--calendar", kPrimary, "--title", "설날", "--start", "2025-01-01", "--lunar"}), 0)
      << err_;
  ASSERT_EQ(cli({"upkeep", "--today", "2025-05-12"}), 0) << err_;

  // Tasks.
  ASSERT_EQ(cli({"add-task", "--list", kTaskList, "--title", "장보기", "--due", "2025-03-20", "--notes", "우유"}), 0)
      << err_;
  const std::string task = printed(3);
  ASSERT_EQ(cli({"toggle-task", task}), 0) << err_;
  ASSERT_EQ(cli({"edit-task", task, "--title", "장보기 (마트)", "--due", "none", "--notes", "", "--open"}), 0) << err_;

  // Calendars: the colour alone, the name alone, both, and nothing changed.
  ASSERT_EQ(cli({"add-calendar", "--name", "독서 모임", "--description", "월 1회", "--color", "14"}), 0) << err_;
  const std::string calendar = printed(1);
  ASSERT_EQ(cli({"edit-calendar", calendar, "--color", "3"}), 0) << err_;
  ASSERT_EQ(cli({"edit-calendar", calendar, "--name", "독서회"}), 0) << err_;
  ASSERT_EQ(cli({"edit-calendar", calendar, "--location", "도서관", "--time-zone", "Asia/Tokyo", "--color", "4"}), 0)
      << err_;
  const std::size_t sent = server_->log().size();
  ASSERT_EQ(cli({"edit-calendar", calendar, "--description", "월 1회"}), 0) << err_;
  EXPECT_EQ(server_->log().size(), sent) << "nothing changed, nothing sent";
  ASSERT_EQ(cli({"delete-list", calendar}), 0) << err_;

  // Task lists.
  ASSERT_EQ(cli({"add-task-list", "--name", "주말 계획"}), 0) << err_;
  const std::string list = printed(1);
  ASSERT_EQ(cli({"rename-task-list", list, "--name", "주말"}), 0) << err_;
  ASSERT_EQ(cli({"delete-list", list}), 0) << err_;

  // Contacts: read, then a local change written back.
  std::filesystem::create_directories(root_ + "/home/bees");
  ASSERT_TRUE(base::writeLines(root_ + "/home/bees/person.dat", {"me00000|나|||||||45725.5||0|0|||"}));
  ASSERT_EQ(cli({"contacts", "google-read"}), 0) << err_;
  std::vector<std::string> people = *base::readLines(root_ + "/home/bees/person.dat");
  for (std::string& line : people)
    if (base::contains(line, "박서준")) {
      std::vector<std::string> fields = base::split(line, '|');
      if (fields.size() > 9) fields[9] = "새 메모";
      line = joined(fields, "|");
    }
  people.push_back("me00099|새 친구|01055556666||||||45725.5||0|0|||");
  ASSERT_TRUE(base::writeLines(root_ + "/home/bees/person.dat", people));
  ASSERT_EQ(cli({"contacts", "google-write"}), 0) << err_;

  const discovery::Documents google = documents();
  std::vector<std::string> violations;
  std::set<std::string> called;
  for (const standin::LogEntry& entry : server_->log()) {
    const std::string method = google.methodId(entry.method, entry.path);
    called.insert(method.empty() ? entry.method + " " + entry.path : method);
    for (const std::string& violation : google.check({entry.method, entry.path, entry.query, entry.body}))
      violations.push_back(violation + "\n    " + entry.method + " " + entry.path + "?" + entry.query + "\n    " +
                           entry.body);
  }
  EXPECT_TRUE(violations.empty()) << violations.size() << " violations:\n" << joined(violations, "\n");

  // The run reached every kind of request it is meant to check.
  for (const char* id : {"calendar.calendarList.list", "calendar.colors.get", "calendar.events.list",
                         "tasks.tasklists.list", "tasks.tasks.list", "calendar.events.insert", "calendar.events.update",
                         "calendar.events.patch", "calendar.events.delete", "tasks.tasks.insert", "tasks.tasks.update",
                         "calendar.calendars.insert", "calendar.calendars.patch", "calendar.calendarList.patch",
                         "calendar.calendars.delete", "tasks.tasklists.insert", "tasks.tasklists.update",
                         "tasks.tasklists.delete", "people.people.connections.list", "people.contactGroups.list"})
    EXPECT_TRUE(called.contains(id)) << id << " never called; called: " << joined(called, ", ");
  int grants = 0;
  for (const standin::LogEntry& entry : server_->log())
    if (entry.method == "POST" && base::contains(entry.body, "grant_type=")) ++grants;
  EXPECT_GE(grants, 2) << "the code exchange and a refresh";
}

// What Google refuses for its limits is refused before anything is sent,
// with the Korean reason.
TEST_F(DiscoveryCli, WritesOverGooglesLimitsAreRefusedAndNothingIsSent) {
  ASSERT_NO_FATAL_FAILURE(signIn());
  ASSERT_EQ(cli({"sync"}), 0) << err_;
  ASSERT_EQ(cli({"add-event", "--calendar", kPrimary, "--title", "회의", "--start", "2025-03-19 10:00"}), 0) << err_;
  const std::string event = printed(3);
  ASSERT_EQ(cli({"add-task", "--list", kTaskList, "--title", "장보기"}), 0) << err_;
  const std::string task = printed(3);

  const std::string over1024(1025, 'x');
  // 4,096 emoji are 8,192 UTF-16 code units; one more letter is over.
  std::string notes;
  for (int i = 0; i < 4096; ++i) notes += "\xF0\x9F\x93\x9D";
  const std::vector<std::string> sixReminders = {"--reminder", "popup:1", "--reminder", "popup:2", "--reminder",
                                                 "popup:3",    "--reminder", "popup:4", "--reminder", "popup:5",
                                                 "--reminder", "popup:6"};
  const auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {"six reminders on a new event",
       with({"add-event", "--calendar", kPrimary, "--title", "x", "--start", "2025-03-20"}, sixReminders),
       "알림은 5개까지만 정할 수 있습니다."},
      {"six reminders on an edit", with({"edit-event", event}, sixReminders), "알림은 5개까지만 정할 수 있습니다."},
      {"an attendee with a display name",
       {"add-event", "--calendar", kPrimary, "--title", "x", "--start", "2025-03-20", "--attendees",
        "a@example.com;김민지 <minji@example.com>"},
       "참석자의 메일 주소가 올바르지 않습니다: 김민지 <minji@example.com>"},
      {"an attendee without a domain", {"edit-event", event, "--attendees", "minji@"},
       "참석자의 메일 주소가 올바르지 않습니다: minji@"},
      {"a task title over 1,024", {"add-task", "--list", kTaskList, "--title", over1024},
       "할일 제목은 1,024자를 넘을 수 없습니다."},
      {"a changed task title over 1,024", {"edit-task", task, "--title", over1024},
       "할일 제목은 1,024자를 넘을 수 없습니다."},
      {"task notes over 8,192 in UTF-16", {"add-task", "--list", kTaskList, "--title", "x", "--notes", notes + "x"},
       "할일 메모는 8,192자를 넘을 수 없습니다."},
      {"changed task notes over 8,192", {"edit-task", task, "--notes", notes + "x"},
       "할일 메모는 8,192자를 넘을 수 없습니다."},
      {"a task list title over 1,024", {"add-task-list", "--name", over1024},
       "할일 목록 이름은 1,024자를 넘을 수 없습니다."},
      {"a task list renamed over 1,024", {"rename-task-list", kTaskList, "--name", over1024},
       "할일 목록 이름은 1,024자를 넘을 수 없습니다."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->clearLog();
    EXPECT_EQ(cli(c.args), 1);
    EXPECT_EQ(err_, c.message + "\n");
    EXPECT_TRUE(lines_.empty());
    EXPECT_TRUE(server_->log().empty()) << server_->log().front().method << " " << server_->log().front().path;
  }
  // At the limit it goes through.
  server_->clearLog();
  ASSERT_EQ(cli({"edit-task", task, "--notes", notes}), 0) << err_;
  EXPECT_FALSE(server_->log().empty());
}

}  // namespace
