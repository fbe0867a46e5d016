// daybook-cli's calendar, task-list and task writes against the Google
// stand-in over real sockets: what Google stores, and the cache patched
// from its answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "base/datetime.h"
#include "base/files.h"
#include "base/http.h"
#include "base/text.h"
#include "cli/command.h"
#include "cli/standin_cli_fixture.h"
#include "standin.h"
#include "sync/cache_patch.h"
#include "sync/cache_store.h"
#include "sync/event_body.h"
#include "sync/request_layer.h"

namespace {

constexpr const char* kPrimary = "minji.kim@gmail.com";
constexpr const char* kTaskList = "MDk4NzY1NDMyMTA5ODc2NTQzMjE6MDow";
constexpr const char* kBirthdays = "addressbook#contacts@group.v.calendar.google.com";

using PlainJson = nlohmann::json;

class ListsCli : public clitest::StandinCliTest {
 protected:
  void SetUp() override {
    StandinCliTest::SetUp();
    token_ = server_->issueAccessToken();
    gsync::TokenState tokens;
    tokens.authorizationCode = "stored";
    tokens.accessToken = token_;
    tokens.refreshToken = "stored-refresh";
    tokens.expiry = base::now() + 1.0 / 24;
    tokens.myName = "김민지";
    storeSession(tokens, kPrimary);
  }


  int status(const std::string& path) { return send("GET", path).status; }
  PlainJson json(const std::string& path) { return PlainJson::parse(send("GET", path).body, nullptr, false); }
  base::HttpResponse send(const std::string& method, const std::string& path) {
    base::HttpRequest request;
    request.method = method;
    request.url = server_->baseUrl() + path;
    request.headers = {{"Authorization", "Bearer " + token_}};
    return base::CurlHttpClient().send(request);
  }
  PlainJson cached(const std::string& listName, const std::string& id) {
    const std::optional<gsync::Json> item = gsync::cachedItem(cache(), listName, id);
    return item ? PlainJson::parse(item->dump()) : PlainJson();
  }
  std::string only(std::size_t field) {
    EXPECT_EQ(lines_.size(), 1u) << err_;
    return lines_.size() == 1 && lines_[0].size() > field ? lines_[0][field] : std::string();
  }

  std::string token_;
};

TEST_F(ListsCli, CalendarIsCreatedGetsAnEventIsRecolouredAndDeleted) {
  ASSERT_EQ(cli({"add-calendar", "--name", "독서 \"모임\"", "--description", "첫 줄\r\n둘째 줄", "--color", "14"}), 0)
      << err_;
  EXPECT_EQ(only(0), "calendar");
  const std::string id = only(1);
  EXPECT_EQ(only(2), "독서 \"모임\"");
  const std::string entryPath = "/calendar/v3/users/me/calendarList/" + gsync::encodeId(id);
  PlainJson entry = json(entryPath);
  EXPECT_EQ(entry["summary"], "독서 \"모임\"");
  EXPECT_EQ(entry["description"], "첫 줄\n둘째 줄");
  EXPECT_EQ(entry["timeZone"], "Asia/Seoul");
  EXPECT_EQ(entry["colorId"], "14");
  EXPECT_EQ(cached(gsync::kCalendarListName, id), entry);
  // The item file holds the calendar's entry until its first event.
  std::string error;
  std::optional<gsync::Json> file = gsync::readCacheJson(cache() + gsync::itemFileName(id), error);
  ASSERT_TRUE(file.has_value());
  EXPECT_FALSE(file->contains("items"));

  ASSERT_EQ(cli({"add-event", "--calendar", id, "--title", "3월 모임", "--start", "2025-03-22 10:00"}), 0) << err_;
  const std::string eventId = only(3);
  file = gsync::readCacheJson(cache() + gsync::itemFileName(id), error);
  ASSERT_TRUE(file.has_value() && file->contains("items"));
  ASSERT_EQ((*file)["items"].size(), 1u);
  EXPECT_EQ((*file)["items"][0]["id"], eventId);

  ASSERT_EQ(cli({"edit-calendar", id, "--color", "3"}), 0) << err_;
  EXPECT_EQ(only(2), "독서 \"모임\"");
  entry = json(entryPath);
  EXPECT_EQ(entry["summary"], "독서 \"모임\"");
  EXPECT_EQ(entry["description"], "첫 줄\n둘째 줄");
  EXPECT_EQ(entry["colorId"], "3");
  EXPECT_EQ(cached(gsync::kCalendarListName, id), entry);

  ASSERT_EQ(cli({"delete-list", id}), 0) << err_;
  EXPECT_EQ(only(0), id);
  EXPECT_EQ(status("/calendar/v3/calendars/" + gsync::encodeId(id)), 404);
  EXPECT_TRUE(cached(gsync::kCalendarListName, id).is_null());
  EXPECT_FALSE(std::filesystem::exists(cache() + gsync::itemFileName(id)));
}

// The primary calendar's colour alone: its title stays the address.
TEST_F(ListsCli, EditingOnlyTheColourOfThePrimaryCalendarKeepsItsTitle) {
  ASSERT_EQ(cli({"edit-calendar", kPrimary, "--color", "9"}), 0) << err_;
  const PlainJson entry = json(std::string("/calendar/v3/users/me/calendarList/") + kPrimary);
  EXPECT_EQ(entry["summary"], kPrimary);
  EXPECT_EQ(entry["colorId"], "9");
  EXPECT_EQ(only(2), "김민지");
}

TEST_F(ListsCli, TaskListIsCreatedRenamedAndDeletedWithItsTasks) {
  ASSERT_EQ(cli({"add-task-list", "--name", " 주말 계획 "}), 0) << err_;
  EXPECT_EQ(only(0), "tasklist");
  const std::string id = only(1);
  EXPECT_EQ(json("/tasks/v1/users/@me/lists/" + id)["title"], "주말 계획");
  ASSERT_EQ(cli({"add-task", "--list", id, "--title", "캠핑 준비"}), 0) << err_;
  const std::string taskId = only(3);

  ASSERT_EQ(cli({"rename-task-list", id, "--name", "주말 일정"}), 0) << err_;
  EXPECT_EQ(only(2), "주말 일정");
  EXPECT_EQ(json("/tasks/v1/users/@me/lists/" + id)["title"], "주말 일정");
  EXPECT_EQ(cached(gsync::kTaskListName, id)["title"], "주말 일정");

  ASSERT_EQ(cli({"delete-list", id}), 0) << err_;
  EXPECT_EQ(status("/tasks/v1/users/@me/lists/" + id), 404);
  EXPECT_TRUE(cached(gsync::kTaskListName, id).is_null());
  EXPECT_EQ(cached(id, taskId), PlainJson());
}

TEST_F(ListsCli, TaskIsChangedMarkedDoneAndOpenedAgain) {
  ASSERT_EQ(cli({"add-task", "--list", kTaskList, "--title", "세금 신고", "--notes", "홈택스"}), 0) << err_;
  const std::string id = only(3);
  const std::string path = std::string("/tasks/v1/lists/") + kTaskList + "/tasks/" + id;
  EXPECT_FALSE(json(path).contains("due"));

  ASSERT_EQ(cli({"edit-task", id, "--title", "세금 신고 마감", "--due", "2025-05-31"}), 0) << err_;
  EXPECT_EQ(only(4), "세금 신고 마감");
  PlainJson task = json(path);
  EXPECT_EQ(task["due"].get<std::string>().substr(0, 10), "2025-05-31");
  EXPECT_EQ(task["notes"], "홈택스");
  EXPECT_EQ(cached(kTaskList, id), task);

  ASSERT_EQ(cli({"edit-task", id, "--done"}), 0) << err_;
  EXPECT_EQ(only(5), "완료");
  task = json(path);
  EXPECT_EQ(task["status"], "completed");
  EXPECT_TRUE(task.contains("completed"));
  EXPECT_EQ(task["title"], "세금 신고 마감");

  ASSERT_EQ(cli({"edit-task", id, "--open", "--due", "none"}), 0) << err_;
  EXPECT_EQ(only(5), "진행중");
  task = json(path);
  EXPECT_EQ(task["status"], "needsAction");
  EXPECT_FALSE(task.contains("completed"));
  EXPECT_FALSE(task.contains("due"));
  EXPECT_EQ(cached(kTaskList, id), task);
}

// Someone else's calendar leaves the list; it and its events stay on Google.
TEST_F(ListsCli, ReadOnlyCalendarLeavesTheListOnly) {
  ASSERT_EQ(cli({"delete-list", kBirthdays}), 0) << err_;
  EXPECT_EQ(only(0), kBirthdays);
  EXPECT_EQ(status(std::string("/calendar/v3/users/me/calendarList/") + gsync::encodeId(kBirthdays)), 404);
  EXPECT_EQ(status(std::string("/calendar/v3/calendars/") + gsync::encodeId(kBirthdays)), 200);
  const PlainJson events = json(std::string("/calendar/v3/calendars/") + gsync::encodeId(kBirthdays) + "/events");
  EXPECT_FALSE(events["items"].empty());
  EXPECT_TRUE(cached(gsync::kCalendarListName, kBirthdays).is_null());
}

// Of someone else's calendar only the colour can change.
TEST_F(ListsCli, ReadOnlyCalendarTakesAColourOnly) {
  const std::string entryPath = std::string("/calendar/v3/users/me/calendarList/") + gsync::encodeId(kBirthdays);
  EXPECT_EQ(cli({"edit-calendar", kBirthdays, "--name", "생일"}), 1);
  EXPECT_NE(err_.find("색만 바꿀 수 있습니다"), std::string::npos) << err_;
  ASSERT_EQ(cli({"edit-calendar", kBirthdays, "--color", "10"}), 0) << err_;
  const PlainJson entry = json(entryPath);
  EXPECT_EQ(entry["colorId"], "10");
  EXPECT_EQ(entry["summary"], "주소록 친구의 생일 및 일정");
  EXPECT_EQ(cached(gsync::kCalendarListName, kBirthdays), entry);
}

TEST_F(ListsCli, RefusalsAndBadInputEndWithAKoreanMessage) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"the primary calendar", {"delete-list", kPrimary}, 1, "목록은 삭제할 수 없습니다!"},
      {"an unknown calendar", {"edit-calendar", "nobody@example.com", "--name", "x"}, 1, "캘린더를 찾을 수 없습니다"},
      {"a task list is no calendar", {"edit-calendar", kTaskList, "--color", "2"}, 1, "캘린더를 찾을 수 없습니다"},
      {"a colour outside the palette", {"add-calendar", "--name", "x", "--color", "25"}, 1, "1에서 24 사이"},
      {"an empty name", {"add-task-list", "--name", "  "}, 1, "이름이 비어 있습니다"},
      {"nothing to change", {"edit-calendar", kPrimary}, 2, "usage"},
      {"done and open at once", {"edit-task", "x", "--done", "--open"}, 2, "usage"},
      {"a bad due date", {"edit-task", "x", "--due", "2025-02-30"}, 1, "--due"},
      {"an unknown task", {"edit-task", "nope", "--title", "x"}, 1, "할일을 찾을 수 없습니다"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cli(c.args), c.status);
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
  }
  EXPECT_EQ(status(std::string("/calendar/v3/calendars/") + kPrimary), 200);

  // No stored session.
  std::filesystem::remove(root_ + "/home/daybook.ini");
  EXPECT_EQ(cli({"add-task-list", "--name", "x"}), 2);
  EXPECT_NE(err_.find("로그인"), std::string::npos);
}

}  // namespace
