// The request layer and the typed calls against a scripted HTTP client:
// addresses, headers and bodies of every operation, the held operation and
// its repeat after sign-in and refresh, the two error texts, token answers,
// paging and deletions.
#include "keyring/secret_store.h"
#include "sync/google_session.h"
#include "sync/request_layer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "base/datetime.h"
#include "base/files.h"
#include "base/text.h"
#include "support/fake_http.h"
#include "sync/accounts.h"
#include "sync/cache_store.h"
#include "sync/cache_text.h"
#include "sync/download.h"
#include "sync/google_api.h"
#include "sync/oauth.h"
#include "sync/write_handlers.h"
#include "base/ini.h"

namespace gsync {
namespace {

using testing_support::FakeHttp;

// Fixed clock for the fixture. Expiries count in days, so 1.0/24 is an hour and 1.0/86400 a
// second; an expires_in of 3599 ends at kNow + 3599.0/86400.
const base::DateTime kNow = base::encodeDateTime(2025, 3, 10, 9, 0);

// Records what the layer asks of its host: each sign-in request, each closing of the connection
// window, and every pause length in milliseconds.
struct Host : RequestHost {
  int signIns = 0;
  int closes = 0;
  std::vector<int> pauses;
  void signInNeeded() override { ++signIns; }
  void closeConnectionWindow() override { ++closes; }
  void pause(int ms) override { pauses.push_back(ms); }
};

class RequestLayerTest : public ::testing::Test {
 protected:
  // Fixes the clock, then makes a fresh cache folder named with the random seed and the test name,
  // so tests do not see one another's files.
  void SetUp() override {
    base::setClock([] { return kNow; });
    folder_ = std::filesystem::temp_directory_path() /
              ("request_layer_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    config_.apiBase = "https://api.test";
    config_.tokenUrl = "https://auth.test/o/oauth2/token";
    config_.clientId = "client";
    config_.clientSecret = "secret";
    // The tokens start valid for one hour past kNow, so no refresh happens unless a test moves the
    // expiry.
    tokens_.authorizationCode = "code";
    tokens_.accessToken = "access-1";
    tokens_.refreshToken = "refresh-1";
    tokens_.expiry = kNow + 1.0 / 24;
    // The layer works on config_, tokens_, http_ and host_ themselves: a test that changes tokens_
    // changes what the layer sees, as the sign-in test shows by clearing them. The api, download
    // and handlers are all built on this one layer.
    layer_ = std::make_unique<RequestLayer>(config_, tokens_, http_, host_);
    api_ = std::make_unique<GoogleApi>(*layer_);
    download_ = std::make_unique<Download>(*layer_, folder_.string() + "/");
    // The handlers write their cache files into the same folder as the downloads.
    handlers_.cacheFolder = folder_.string() + "/";
    events_ = std::make_unique<EventHandler>(*api_, handlers_);
    tasks_ = std::make_unique<TaskHandler>(*api_, handlers_);
    lists_ = std::make_unique<ListHandler>(*api_, handlers_);
  }
  void TearDown() override {
    // Gives the clock back to real time before the folder is removed.
    base::setClock({});
    std::filesystem::remove_all(folder_);
  }
  std::string file(const std::string& name) const { return (folder_ / name).string(); }
  // One operation of the layer, as a window runs a typed call.
  void operate(const std::function<void()>& call) { layer_->operate(call); }

  std::filesystem::path folder_;
  GoogleConfig config_;
  TokenState tokens_;
  FakeHttp http_;
  Host host_;
  std::unique_ptr<RequestLayer> layer_;
  std::unique_ptr<GoogleApi> api_;
  std::unique_ptr<Download> download_;
  HandlerContext handlers_;
  std::unique_ptr<EventHandler> events_;
  std::unique_ptr<TaskHandler> tasks_;
  std::unique_ptr<ListHandler> lists_;
  // Answers false to any question a handler asks.
  FixedAnswer never_{false};
};

std::string header(const base::HttpRequest& request, const std::string& name) {
  for (const auto& [key, value] : request.headers)
    if (key == name) return value;
  return "<none>";
}

// Emoji and CJK characters show whether a body keeps every character through the layer.
const Json kBody = Json::parse("{\"summary\": \"회의 🎉 漢字\"}");

TEST_F(RequestLayerTest, EachOperationSendsItsRequestsAndGivesBackTheAnswer) {
  struct Case {
    const char* name;
    std::function<Json(GoogleApi&)> run;
    std::vector<std::string> requests;  // "METHOD url"
  };
  // Plain ids need no encoding here. The notification flag adds sendUpdates=all only when it is
  // true.
  const std::vector<Case> cases = {
      {"calendar patch", [](GoogleApi& a) { return a.patchCalendar("c1", kBody); },
       {"PATCH https://api.test/calendar/v3/calendars/c1"}},
      {"calendar-list entry", [](GoogleApi& a) { return a.getCalendarListEntry("c1"); },
       {"GET https://api.test/calendar/v3/users/me/calendarList/c1"}},
      {"task list insert", [](GoogleApi& a) { return a.insertTaskList(kBody); },
       {"POST https://api.test/tasks/v1/users/@me/lists"}},
      {"task list update", [](GoogleApi& a) { return a.updateTaskList("L1", kBody); },
       {"PUT https://api.test/tasks/v1/users/@me/lists/L1"}},
      {"event insert with notifications", [](GoogleApi& a) { return a.insertEvent("c1", kBody, true); },
       {"POST https://api.test/calendar/v3/calendars/c1/events?sendUpdates=all"}},
      {"event update without", [](GoogleApi& a) { return a.updateEvent("c1", "e1", kBody, false); },
       {"PUT https://api.test/calendar/v3/calendars/c1/events/e1"}},
      {"task insert", [](GoogleApi& a) { return a.insertTask("L1", kBody); },
       {"POST https://api.test/tasks/v1/lists/L1/tasks"}},
      {"task update", [](GoogleApi& a) { return a.updateTask("L1", "t1", kBody); },
       {"PUT https://api.test/tasks/v1/lists/L1/tasks/t1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http_.sent.clear();
    // Each case gets one scripted answer, whose summary must come back in the returned JSON.
    http_.answer("{\"id\": \"new\", \"summary\": \"회의 ☃\"}");
    Json answer;
    operate([&] { answer = c.run(*api_); });
    ASSERT_EQ(http_.sent.size(), c.requests.size());
    // Every case expects exactly one request, so only the first is checked.
    const base::HttpRequest& r = http_.sent[0];
    EXPECT_EQ(r.method + " " + r.url, c.requests[0]);
    // Each request carries the current access token as a bearer, and GData-Version 3.0.
    EXPECT_EQ(header(r, "Authorization"), "Bearer access-1");
    EXPECT_EQ(header(r, "GData-Version"), "3.0");
    // Only a request with a body names its content type. Parsing the body back and comparing it
    // with kBody shows that no character was lost.
    if (r.method != "GET") {
      EXPECT_EQ(header(r, "Content-Type"), "application/json; charset=utf-8");
      EXPECT_EQ(Json::parse(r.body), kBody);  // every character kept
    }
    // No etag was given, so no If-Match goes out.
    EXPECT_EQ(header(r, "If-Match"), "<none>");
    EXPECT_EQ(answer["summary"], "회의 ☃");
    EXPECT_FALSE(layer_->holding());  // released when it ended
  }
  // Each operation closes the connection window once when it ends: eight cases, eight closes.
  EXPECT_EQ(host_.closes, static_cast<int>(cases.size()));
  // No request body or answer passes through a file.
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

TEST_F(RequestLayerTest, EachDownloadStoresTheAnswerInItsFile) {
  struct Case {
    const char* name;
    std::function<void(Download&)> run;
    const char* request;
    const char* file;
  };
  ListRecord holidays;
  // The '#' in this id must go out as %23, as the expected URL shows.
  holidays.id = "ko.south_korea#holiday@group.v.calendar.google.com";
  ListRecord tasks;
  tasks.id = "MDE";
  tasks.isTaskList = true;
  // Each link has its own page size and file: 250 for calendars, 100 for task lists and tasks,
  // 2500 for events. Item files are named detail followed by the slot number.
  const std::vector<Case> cases = {
      {"calendar list", [](Download& d) { d.downloadLink(ChainLink::CalendarList); },
       "GET https://api.test/calendar/v3/users/me/calendarList?maxResults=250", "calendar.txt"},
      {"task lists", [](Download& d) { d.downloadLink(ChainLink::TaskLists); },
       "GET https://api.test/tasks/v1/users/@me/lists?maxResults=100", "tasklist.txt"},
      {"events of a calendar with an awkward id", [&](Download& d) { d.downloadItems(ListSlot{3, &holidays}); },
       "GET https://api.test/calendar/v3/calendars/ko.south_korea%23holiday@group.v.calendar.google.com/events?maxResults=2500",
       "detail3.txt"},
      {"tasks of a list", [&](Download& d) { d.downloadItems(ListSlot{5, &tasks}); },
       "GET https://api.test/tasks/v1/lists/MDE/tasks?maxResults=100", "detail5.txt"},
      {"calendar colours", [](Download& d) { d.downloadLink(ChainLink::CalendarColours); },
       "GET https://api.test/calendar/v3/colors?fields=calendar", "clr_calendar.txt"},
      {"event colours", [](Download& d) { d.downloadLink(ChainLink::EventColours); },
       "GET https://api.test/calendar/v3/colors?fields=event", "clr_event.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http_.sent.clear();
    http_.answer("{\"id\": \"new\", \"summary\": \"회의 ☃\"}");
    // Downloads are called directly, not through operate, and they still release the layer when
    // they end.
    c.run(*download_);
    ASSERT_EQ(http_.sent.size(), 1u);
    // The file holds the answer text unchanged, followed by a CRLF.
    EXPECT_EQ(http_.sent[0].method + " " + http_.sent[0].url, c.request);
    EXPECT_FALSE(layer_->holding());
    // The answer in the cache text form, every character kept.
    EXPECT_EQ(*base::readBytes(file(c.file)), "{\"id\": \"new\", \"summary\": \"회의 ☃\"}\r\n");
  }
}

TEST_F(RequestLayerTest, CalendarEditsPatchOnlyTheListEntryMembersWritten) {
  // A new calendar: its list entry gets the colour and the selection only.
  http_.answer("{\"id\": \"new@group.calendar.google.com\"}");
  // Two answers: one for the calendar's insert, one for the patch of its list entry.
  http_.answer("{\"id\": \"new@group.calendar.google.com\", \"colorId\": \"7\"}");
  // insertCalendar posts the calendar, then patches the new id's list entry with the colour as the
  // string "7" and selected true.
  EXPECT_EQ(lists_->insertCalendar(Json::parse("{\"summary\": \"새 달력\"}"), 7), WriteResult::Done);
  ASSERT_EQ(http_.sent.size(), 2u);
  EXPECT_EQ(http_.sent[0].method + " " + http_.sent[0].url, "POST https://api.test/calendar/v3/calendars");
  EXPECT_EQ(http_.sent[1].method + " " + http_.sent[1].url,
            "PATCH https://api.test/calendar/v3/users/me/calendarList/new@group.calendar.google.com");
  EXPECT_EQ(Json::parse(http_.sent[1].body), Json::parse(R"({"colorId": "7", "selected": true})"));

  // A changed calendar: the calendar gets its own members, the entry only
  // its own (the reminders and notifications are not sent, so they stay).
  http_.sent.clear();
  http_.answer("{\"id\": \"c1\"}");
  http_.answer("{\"id\": \"c1\"}");
  // The members are split: summary and description go to the calendar's PATCH, colorId and
  // selected to the entry's PATCH.
  lists_->updateCalendar("c1", Json::parse(R"({"summary": "회사", "description": "업무", "colorId": "3", "selected": true})"),
                         false);
  ASSERT_EQ(http_.sent.size(), 2u);
  EXPECT_EQ(http_.sent[0].method + " " + http_.sent[0].url, "PATCH https://api.test/calendar/v3/calendars/c1");
  EXPECT_EQ(Json::parse(http_.sent[0].body), Json::parse(R"({"summary": "회사", "description": "업무"})"));
  EXPECT_EQ(http_.sent[1].method + " " + http_.sent[1].url,
            "PATCH https://api.test/calendar/v3/users/me/calendarList/c1");
  EXPECT_EQ(Json::parse(http_.sent[1].body), Json::parse(R"({"colorId": "3", "selected": true})"));

  // Only the calendar: the entry is read back, with no "?" of an empty query.
  http_.sent.clear();
  http_.answer("{\"id\": \"c1\"}");
  http_.answer("{\"id\": \"c1\"}");
  // With no entry members to write, the entry is still read back by a GET, and its URL ends
  // without a "?".
  lists_->updateCalendar("c1", Json::parse(R"({"summary": "회사"})"), false);
  ASSERT_EQ(http_.sent.size(), 2u);
  EXPECT_EQ(http_.sent[1].method + " " + http_.sent[1].url, "GET https://api.test/calendar/v3/users/me/calendarList/c1");

  // Only the colour, or a calendar the user does not own: the calendar
  // itself is not written.
  for (const bool entryOnly : {false, true}) {
    http_.sent.clear();
    http_.answer("{\"id\": \"c1\"}");
    // With entryOnly false, the summary still goes to the calendar first, so two requests are
    // sent; with true, only the entry PATCH goes. Either way, the entry PATCH is the last request.
    lists_->updateCalendar("c1", Json::parse(R"({"summary": "남의 것", "colorId": "4", "selected": true})"), entryOnly);
    ASSERT_EQ(http_.sent.size(), entryOnly ? 1u : 2u);
    EXPECT_EQ(http_.sent.back().method + " " + http_.sent.back().url,
              "PATCH https://api.test/calendar/v3/users/me/calendarList/c1");
  }

  // Nothing changed: nothing is sent.
  http_.sent.clear();
  // An empty change is Done without any request, and nothing is left held.
  EXPECT_EQ(lists_->updateCalendar("c1", Json::object(), false), WriteResult::Done);
  EXPECT_TRUE(http_.sent.empty());
  EXPECT_FALSE(layer_->holding());
}

TEST_F(RequestLayerTest, RequestBeforeSignInWaitsAndRepeatsWithTheSameArguments) {
  // Clearing the tokens leaves no access token, refresh token or code to use.
  tokens_ = TokenState{};
  EventHandler::Change change{"c1", "e1", kBody, true, {}, false};
  // With no session, the write is held and returns Waiting: nothing is sent, and the host is asked
  // once to sign in.
  EXPECT_EQ(events_->update(change, never_), WriteResult::Waiting);
  EXPECT_TRUE(http_.sent.empty());
  EXPECT_EQ(host_.signIns, 1);
  EXPECT_TRUE(layer_->holding());

  // The sign-in brings a code; its exchange repeats the held operation.
  tokens_.authorizationCode = "fresh";
  // These fields are what a finished sign-in leaves in the token state before the exchange.
  tokens_.codeVerifier = "verifier";
  tokens_.redirectUri = "http://127.0.0.1:5000/";
  http_.answer(R"({"access_token": "a2", "expires_in": 3599, "refresh_token": "r2", "token_type": "Bearer"})");
  // exchangeCode posts the code as a form, then repeats the held PUT with the same body and query
  // and the new token.
  layer_->exchangeCode();
  ASSERT_EQ(http_.sent.size(), 2u);
  EXPECT_EQ(http_.sent[0].url, config_.tokenUrl);
  // The form fields go in this order, with the redirect address percent-encoded in lowercase hex.
  EXPECT_EQ(http_.sent[0].body,
            "code=fresh&client_id=client&client_secret=secret&redirect_uri=http%3a%2f%2f127.0.0.1%3a5000%2f"
            "&grant_type=authorization_code&code_verifier=verifier");
  EXPECT_EQ(header(http_.sent[0], "Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(http_.sent[1].method + " " + http_.sent[1].url,
            "PUT https://api.test/calendar/v3/calendars/c1/events/e1?sendUpdates=all");
  EXPECT_EQ(Json::parse(http_.sent[1].body), kBody);
  EXPECT_EQ(header(http_.sent[1], "Authorization"), "Bearer a2");
  // The refresh token in the exchange answer replaces the old one; the expiry is kNow plus 3599
  // seconds counted in days.
  EXPECT_EQ(tokens_.refreshToken, "r2");
  EXPECT_NEAR(tokens_.expiry, kNow + 3599.0 / 86400, 1e-9);
  EXPECT_FALSE(layer_->holding());
}

TEST_F(RequestLayerTest, RequestAfterExpiryRefreshesFirstThenRuns) {
  // One second past expiry, so the layer refreshes before sending the request.
  tokens_.expiry = kNow - 1.0 / 86400;
  http_.answer(R"({"access_token": "a2", "expires_in": 3600})");
  ListRecord list;
  list.id = "c1";
  download_->downloadItems(ListSlot{0, &list});
  ASSERT_EQ(http_.sent.size(), 2u);
  // A refresh form sends the client pair, the stored refresh token and the grant type, in this
  // order.
  EXPECT_EQ(http_.sent[0].body, "client_id=client&client_secret=secret&refresh_token=refresh-1&grant_type=refresh_token");
  EXPECT_EQ(header(http_.sent[1], "Authorization"), "Bearer a2");
  EXPECT_EQ(tokens_.refreshToken, "refresh-1");  // a refresh keeps the refresh token
  EXPECT_TRUE(base::fileExists(file("detail0.txt")));

  // The insert ran during the refresh: its id comes back all the same.
  tokens_.expiry = kNow - 1.0 / 86400;
  // Two answers in order: the refresh first, then the insert's own.
  http_.answer(R"({"access_token": "a3", "expires_in": 3600})");
  http_.answer(R"({"id": "t9"})");
  const ItemHandler::Inserted inserted = tasks_->insert("L1", kBody);
  EXPECT_EQ(inserted.result, WriteResult::Done);
  EXPECT_EQ(inserted.id, "t9");
}

TEST_F(RequestLayerTest, RefreshedTokenThatIsAlreadyStaleDoesNotLoop) {
  tokens_.expiry = kNow - 1;
  // An expires_in of -10 gives an expiry before kNow, so the new token is stale the moment it
  // arrives.
  http_.answer(R"({"access_token": "a2", "expires_in": -10})");
  download_->downloadLink(ChainLink::CalendarList);
  EXPECT_EQ(http_.sent.size(), 2u);  // one refresh, one request, no more
}

TEST_F(RequestLayerTest, FailuresCarryTheTwoTextsAndWriteNothing) {
  const std::string error = R"({"error": {"code": 404, "message": "Not Found"}})";
  // A failure text joins the fixed prefix, the status and the answer body; status() gives the
  // number.
  http_.answer(error, 404);
  ListRecord list;
  list.id = "missing";
  try {
    download_->downloadItems(ListSlot{2, &list});
    FAIL() << "no error";
  } catch (const RequestError& e) {
    EXPECT_EQ(std::string(e.what()), "서버 요청 실패: 404 - " + error);
    EXPECT_EQ(e.status(), 404);
  }
  // A connection cut in the middle of the answer has status 0 and a fixed two-line text.
  http_.script.push_back(FakeHttp::cut());
  try {
    download_->downloadLink(ChainLink::CalendarColours);
    FAIL() << "no error";
  } catch (const RequestError& e) {
    EXPECT_EQ(std::string(e.what()), "알 수 없는 오류가 발생하였습니다.\n서버와의 연결이 응답 도중에 끊어졌습니다.");
    EXPECT_EQ(e.status(), 0);
  }
  // Neither failed download leaves its file behind.
  EXPECT_FALSE(base::fileExists(file("detail2.txt")));
  EXPECT_FALSE(base::fileExists(file(kCalendarColourFile)));
}

TEST_F(RequestLayerTest, AnswerWithoutContentIsAnEmptyObject) {
  // A 204 with no body reads as an empty object, not as unreadable JSON.
  http_.answer("", 204);
  Json answer;
  operate([&] { answer = api_->updateTask("L1", "t1", kBody); });
  EXPECT_EQ(answer, Json::object());
}

TEST_F(RequestLayerTest, TokenAnswersMissingAFieldAreRefused) {
  // The answers lack access_token, lack expires_in, have a non-numeric expires_in, bring no
  // refresh_token on an exchange, or are not JSON at all.
  const std::vector<std::string> answers = {
      R"({"expires_in": 3599, "refresh_token": "r"})",
      R"({"access_token": "a", "refresh_token": "r"})",
      R"({"access_token": "a", "expires_in": "soon", "refresh_token": "r"})",
      R"({"access_token": "a", "expires_in": 3599})",
      "not json",
  };
  for (const std::string& answer : answers) {
    SCOPED_TRACE(answer);
    tokens_.accessToken = "old";
    // Cleared so that the exchange answer must bring a refresh token of its own.
    tokens_.refreshToken.clear();
    http_.answer(answer);
    EXPECT_THROW(layer_->exchangeCode(false), RequestError);
    // A refused answer changes no token.
    EXPECT_EQ(tokens_.accessToken, "old");
  }
  // A refresh answer needs no refresh token, but the other two fields.
  tokens_.refreshToken = "r";
  http_.answer(R"({"expires_in": 3599})");
  EXPECT_THROW(layer_->refreshToken(false), RequestError);
  http_.answer(R"({"access_token": "a3", "expires_in": 3599})");
  layer_->refreshToken(false);
  EXPECT_EQ(tokens_.accessToken, "a3");
}

TEST_F(RequestLayerTest, RefusedRefreshTokenEndsTheSession) {
  tokens_.expiry = kNow - 1;
  // A refresh answered with invalid_grant signs the user out: the code is cleared, the host is
  // asked to sign in, and the operation is held for after it.
  http_.answer(R"({"error": "invalid_grant"})", 400);
  EXPECT_THROW(download_->downloadLink(ChainLink::CalendarList), RequestError);
  EXPECT_TRUE(tokens_.authorizationCode.empty());
  EXPECT_EQ(host_.signIns, 1);
  EXPECT_TRUE(layer_->holding());  // runs again after the sign-in
  // With no code left, the next download asks for a sign-in again instead of throwing.
  download_->downloadLink(ChainLink::CalendarList);  // the next request asks for a sign-in too
  EXPECT_EQ(host_.signIns, 2);
}

TEST_F(RequestLayerTest, PagesAreJoinedIntoOneFile) {
  // Five pages whose items number 2 + 1 + 0 + 0 + 1 end up as 4 items in one file.
  http_.answer(R"({"kind": "calendar#events", "summary": "큰 달력", "nextPageToken": "p 2", "items": [{"id": "a"}, {"id": "b"}]})");
  http_.answer(R"({"nextPageToken": "p3", "items": [{"id": "c"}]})");
  http_.answer(R"({"nextPageToken": "p4", "items": []})");  // short and empty pages go on
  http_.answer(R"({"nextPageToken": "p5"})");
  http_.answer(R"({"nextSyncToken": "s", "items": [{"id": "d", "summary": "끝"}]})");
  ListRecord list;
  list.id = "c1";
  download_->downloadItems(ListSlot{1, &list});
  ASSERT_EQ(http_.sent.size(), 5u);
  // The page token is encoded in the query, its space written as '+'.
  EXPECT_EQ(http_.sent[1].url, "https://api.test/calendar/v3/calendars/c1/events?maxResults=2500&pageToken=p+2");
  EXPECT_EQ(http_.sent[2].url, "https://api.test/calendar/v3/calendars/c1/events?maxResults=2500&pageToken=p3");
  std::string error;
  const std::optional<Json> json = readCacheJson(file("detail1.txt"), error);
  ASSERT_TRUE(json) << error;
  // The joined file keeps the first page's other members and drops the page token.
  EXPECT_EQ((*json)["summary"], "큰 달력");
  EXPECT_FALSE(json->contains("nextPageToken"));
  ASSERT_EQ((*json)["items"].size(), 4u);
  EXPECT_EQ((*json)["items"][3]["summary"], "끝");
}

TEST_F(RequestLayerTest, EndlessPagingIsCutShort) {
  // Every page names the same next token.
  for (int i = 0; i < 5; ++i) http_.answer(R"({"nextPageToken": "same", "items": [{"id": "x"}]})");
  EXPECT_THROW(download_->downloadLink(ChainLink::CalendarList), RequestError);
  EXPECT_EQ(http_.sent.size(), 2u);  // the repeated token is noticed at once
  // A paging failure writes no file.
  EXPECT_FALSE(base::fileExists(file(kCalendarFile)));
}

TEST_F(RequestLayerTest, DeletionsPauseBetweenRequestsAndCountItemsAlreadyGone) {
  http_.answer("", 204);
  // The 410 counts as done, just like the 404 above.
  http_.answer(R"({"error": {"code": 404}})", 404);  // deleted elsewhere: done all the same
  http_.answer(R"({"error": {"code": 410}})", 410);
  http_.answer("", 204);
  // true makes it a task list: three task deletions, then the list itself.
  EXPECT_EQ(lists_->removeList("L1", true, {"t1", "t2", "t3"}), WriteResult::Done);
  ASSERT_EQ(http_.sent.size(), 4u);
  EXPECT_EQ(http_.sent[0].method + " " + http_.sent[0].url, "DELETE https://api.test/tasks/v1/lists/L1/tasks/t1");
  EXPECT_EQ(http_.sent[3].method + " " + http_.sent[3].url, "DELETE https://api.test/tasks/v1/users/@me/lists/L1");
  EXPECT_EQ(header(http_.sent[0], "If-Match"), "<none>");  // "*" would turn a 404 into a 412
  EXPECT_EQ(header(http_.sent[0], "Authorization"), "Bearer access-1");
  // A 100 ms pause goes between each pair of the four requests, three pauses in all.
  EXPECT_EQ(host_.pauses, (std::vector<int>{100, 100, 100}));
}

TEST_F(RequestLayerTest, DeletionFailingPartWayStopsThereAndIsNotRepeated) {
  struct Case {
    const char* name;
    std::vector<base::HttpResponse> answers;
    std::size_t sent;
  };
  // Each case stops at its first failure. In the third case the 410 still counts as done before
  // the list deletion is cut.
  const std::vector<Case> cases = {
      {"the second item refused", {FakeHttp::ok("", 204), FakeHttp::ok("{}", 400)}, 2},
      {"the first refused", {FakeHttp::ok("{}", 403)}, 1},
      {"items gone, the list refused",
       {FakeHttp::ok("", 204), FakeHttp::ok("", 410), FakeHttp::ok("", 204), FakeHttp::cut()}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http_.sent.clear();
    for (const auto& answer : c.answers) http_.script.push_back(answer);
    EXPECT_THROW(lists_->removeList("c1", false, {"e1", "e2", "e3"}), RequestError);
    EXPECT_EQ(http_.sent.size(), c.sent);  // nothing after the failure is sent
    // Ended: a token tick repeats nothing.
    EXPECT_FALSE(layer_->holding());
    http_.sent.clear();
    layer_->tokenTick();
    EXPECT_TRUE(http_.sent.empty());
  }
}

// A session that ends in the middle of a deletion keeps only the rest for
// the sign-in: nothing deleted is sent twice.
TEST_F(RequestLayerTest, DeletionCutByTheSessionsEndSendsOnlyTheRestAfterTheSignIn) {
  // e1 is deleted, e2 gets a 401, and the refresh that follows is refused, which ends the session.
  http_.answer("", 204);
  http_.answer(R"({"error": {"code": 401}})", 401);
  http_.answer(R"({"error": "invalid_grant"})", 400);
  EXPECT_THROW(lists_->removeList("c1", false, {"e1", "e2", "e3"}), RequestError);
  EXPECT_EQ(host_.signIns, 1);
  ASSERT_TRUE(layer_->holding());
  http_.sent.clear();
  tokens_.authorizationCode = "fresh";
  http_.answer(R"({"access_token": "a2", "expires_in": 3599, "refresh_token": "r2"})");
  layer_->exchangeCode();
  std::vector<std::string> sent;
  for (const base::HttpRequest& r : http_.sent) sent.push_back(r.method + " " + r.url);
  // After the exchange, the deletion resumes with e2, the item whose request was refused; e1 is
  // not sent a second time.
  EXPECT_EQ(sent, (std::vector<std::string>{"POST " + config_.tokenUrl,
                                            "DELETE https://api.test/calendar/v3/calendars/c1/events/e2",
                                            "DELETE https://api.test/calendar/v3/calendars/c1/events/e3",
                                            "DELETE https://api.test/calendar/v3/calendars/c1"}));
  EXPECT_FALSE(layer_->holding());
}

TEST_F(RequestLayerTest, CompletedOperationIsNotRepeatedByALaterTokenTick) {
  http_.answer(R"({"id": "e1"})");
  // The insert is Done and released, so neither a tick nor repeatHeld has anything to send again.
  events_->insert({"c1", kBody, false, {}});
  ASSERT_EQ(http_.sent.size(), 1u);
  EXPECT_FALSE(layer_->holding());
  layer_->tokenTick();
  layer_->repeatHeld();
  EXPECT_EQ(http_.sent.size(), 1u);  // the insert went once

  // A failed operation is released too (the user saw its error).
  http_.answer("{}", 400);
  EXPECT_THROW(tasks_->insert("L1", kBody), RequestError);
  layer_->tokenTick();
  EXPECT_EQ(http_.sent.size(), 2u);
}

TEST_F(RequestLayerTest, AnOperationKeepsItsOwnWorkWhenAnotherOneIsHeldMeanwhile) {
  // A client that starts another operation while the first one's request
  // is out, as a window's waiting loop can.
  struct Reentering : base::HttpClient {
    FakeHttp inner;
    std::function<void()> during;
    // std::exchange clears during before calling it, so the nested operation runs once and cannot
    // start itself again.
    base::HttpResponse send(const base::HttpRequest& request) override {
      if (auto call = std::exchange(during, nullptr)) call();
      return inner.send(request);
    }
  } client;
  RequestLayer layer(config_, tokens_, client, host_);
  Download download(layer, folder_.string() + "/");
  // The nested download sends before the outer one's request reaches the inner client, so it takes
  // the first scripted answer.
  client.during = [&] { download.downloadLink(ChainLink::CalendarColours); };
  client.inner.answer(R"({"calendar": {}})");     // the colours, answered first
  client.inner.answer(R"({"items": ["slot 2"]})");  // the list items
  ListRecord list;
  list.id = "c1";
  download.downloadItems(ListSlot{2, &list});
  // Each download wrote its own answer into its own file, and nothing stays held.
  EXPECT_TRUE(base::contains(base::readTextFile(file("detail2.txt")), "slot 2"));
  EXPECT_TRUE(base::contains(base::readTextFile(file(kCalendarColourFile)), "calendar"));
  EXPECT_FALSE(layer.holding());
}

TEST_F(RequestLayerTest, UnauthorizedAnswerRefreshesOnceAndSendsAgain) {
  struct Case {
    const char* name;
    std::vector<base::HttpResponse> answers;  // the request, the refresh, the request again
    bool ok;
    bool signedOut;
    int signIns;
  };
  const auto unauthorized = FakeHttp::ok(R"({"error": {"code": 401}})", 401);
  const auto token = FakeHttp::ok(R"({"access_token": "access-2", "expires_in": 3599})");
  // After a good refresh, a second 401 fails without another refresh and keeps the session; a
  // refused refresh signs out after two requests.
  const std::vector<Case> cases = {
      {"refreshed", {unauthorized, token, FakeHttp::ok(R"({"event": {}})")}, true, false, 0},
      {"still refused after the refresh", {unauthorized, token, unauthorized}, false, false, 0},
      {"refresh refused", {unauthorized, FakeHttp::ok(R"({"error": "invalid_grant"})", 400)}, false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http_.sent.clear();
    // The state is reset for each case and the colour file removed, so the file's presence shows
    // that the download succeeded.
    host_ = Host{};
    tokens_.authorizationCode = "code";
    tokens_.accessToken = "access-1";
    tokens_.refreshToken = "refresh-1";
    tokens_.expiry = kNow + 1.0 / 24;
    base::removeFile(file(kEventColourFile));
    for (const auto& answer : c.answers) http_.script.push_back(answer);
    if (c.ok) {
      download_->downloadLink(ChainLink::EventColours);
    } else {
      EXPECT_THROW(download_->downloadLink(ChainLink::EventColours), RequestError);
    }
    ASSERT_EQ(http_.sent.size(), c.answers.size());
    // The second request is always the refresh, sent to the token URL.
    EXPECT_EQ(http_.sent[1].url, config_.tokenUrl);
    // A third request means the refresh worked, and it carries the new token.
    if (c.answers.size() > 2) {
      EXPECT_EQ(header(http_.sent[2], "Authorization"), "Bearer access-2");
    }
    EXPECT_EQ(base::fileExists(file(kEventColourFile)), c.ok);
    EXPECT_EQ(tokens_.authorizationCode.empty(), c.signedOut);
    EXPECT_EQ(host_.signIns, c.signIns);
  }
}

TEST_F(RequestLayerTest, EtagGoesAsIfMatchAndAConflictIsTold) {
  http_.answer(R"({"error": {"code": 412, "message": "Precondition Failed"}})", 412);
  try {
    // The etag goes into If-Match verbatim, quotes included. The 412 it draws is a conflict, with
    // conflictText as its message.
    operate([&] { api_->updateEvent("c1", "e1", kBody, false, "\"3181161784712000\""); });
    FAIL() << "no error";
  } catch (const RequestError& e) {
    EXPECT_TRUE(e.conflict());
    EXPECT_EQ(e.status(), 412);
    EXPECT_EQ(e.what(), conflictText());
  }
  EXPECT_EQ(header(http_.sent[0], "If-Match"), "\"3181161784712000\"");
  // No etag given, so no If-Match is sent.
  operate([&] { api_->updateTask("L1", "t1", kBody); });
  EXPECT_EQ(header(http_.sent[1], "If-Match"), "<none>");

  // The upkeep's PATCH is conditional too.
  operate([&] { api_->patchEvent("c1", "e1", Json::parse(R"({"start": {"date": "2026-02-17"}})"), false, "\"7\""); });
  EXPECT_EQ(http_.sent[2].method, "PATCH");
  EXPECT_EQ(http_.sent[2].url, "https://api.test/calendar/v3/calendars/c1/events/e1");
  EXPECT_EQ(header(http_.sent[2], "If-Match"), "\"7\"");
  EXPECT_EQ(Json::parse(http_.sent[2].body), Json::parse(R"({"start": {"date": "2026-02-17"}})"));

  // A conditional deletion's 412 is a conflict.
  http_.answer(R"({"error": {"code": 412}})", 412);
  try {
    operate([&] { api_->deleteEvent("c1", "e2", "\"9\""); });
    FAIL() << "no error";
  } catch (const RequestError& e) {
    EXPECT_TRUE(e.conflict());
    EXPECT_EQ(e.what(), conflictText());
  }
  EXPECT_EQ(http_.sent[3].method, "DELETE");
  EXPECT_EQ(header(http_.sent[3], "If-Match"), "\"9\"");
}

// Without an etag nothing was asked about the item's state: a 412 is a
// plain refusal, never the question about a change made elsewhere.
TEST_F(RequestLayerTest, A412WithoutAnEtagIsAPlainRefusal) {
  const std::string refusal = R"({"error": {"code": 412, "message": "Precondition Failed"}})";
  const std::vector<std::pair<const char*, std::function<void()>>> writes = {
      {"unconditional deletion", [&] { api_->deleteEvent("c1", "e1"); }},
      {"task update without an etag", [&] { api_->updateTask("L1", "t1", kBody); }},
      {"event update without an etag", [&] { api_->updateEvent("c1", "e1", kBody, false); }},
  };
  // None of these writes sends an etag, so each 412 keeps the plain failure text with the status
  // and the body.
  for (const auto& [name, write] : writes) {
    SCOPED_TRACE(name);
    http_.answer(refusal, 412);
    try {
      operate(write);
      FAIL() << "no error";
    } catch (const RequestError& e) {
      EXPECT_FALSE(e.conflict());
      EXPECT_EQ(e.status(), 412);
      EXPECT_EQ(std::string(e.what()), serverFailureText(412, refusal));
    }
  }
}

// A 200 whose body is not Google's JSON (a sign-in portal's page, a cut
// text) is a failed request: the cached file keeps what it held; a deletion
// answered so is not counted as done.
TEST_F(RequestLayerTest, AnAnswerThatIsNotJsonFailsAndLeavesTheFilesAlone) {
  // An HTML page, JSON cut short, and a JSON array where an object is expected.
  const std::vector<std::string> bodies = {"<html><body>Wi-Fi</body></html>", R"({"items": [{"id": )", "[1, 2]"};
  base::writeBytesAtomic(file(kCalendarFile), "cached list");
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    http_.answer(body);
    EXPECT_THROW(events_->insert({"c1", kBody, false, {}}), RequestError);
    http_.answer(body);
    EXPECT_THROW(download_->downloadLink(ChainLink::CalendarList), RequestError);
    // The cached list file written beforehand keeps its bytes after each failed download.
    EXPECT_EQ(base::readBytes(file(kCalendarFile)).value_or(""), "cached list");
  }
  http_.answer("<html>login</html>");
  EXPECT_THROW(lists_->removeList("c1", false, {"e1"}), RequestError);
  // The HTML answer to the item deletion fails it, so the calendar deletion after it is never
  // sent.
  EXPECT_EQ(http_.sent.back().url, "https://api.test/calendar/v3/calendars/c1/events/e1");
}

TEST_F(RequestLayerTest, QueuedDeletionsGoOnPastARefusedLineAndKeepIt) {
  // Each queue line is a calendar id, a bar and an item id.
  base::writeLines(file(kDeletionQueueFile), {"c1|e1", "c1|e2", "c2|e3", "c2|e4"});
  FakeHttp second;
  second.answer("", 204);
  second.answer(R"({"error": {"code": 403}})", 403);
  second.answer(R"({"error": {"code": 410}})", 410);  // already gone: done
  second.answer("", 204);
  // deleteQueued sends through the given client instead of the layer's, and goes on past the 403
  // to the last line. It returns 1, and the queue keeps only the refused line.
  EXPECT_EQ(events_->deleteQueued(&second), 1);
  EXPECT_TRUE(http_.sent.empty());
  ASSERT_EQ(second.sent.size(), 4u);
  EXPECT_EQ(second.sent[3].url, "https://api.test/calendar/v3/calendars/c2/events/e4");
  EXPECT_EQ(base::readLines(file(kDeletionQueueFile)).value(), std::vector<std::string>{"c1|e2"});
}

TEST_F(RequestLayerTest, TokenTickExchangesRefreshesOrRepeats) {
  // With no refresh token, the tick exchanges the stored code.
  tokens_.refreshToken.clear();
  http_.answer(R"({"access_token": "a2", "expires_in": 3599, "refresh_token": "r2"})");
  layer_->tokenTick();
  ASSERT_EQ(http_.sent.size(), 1u);
  EXPECT_TRUE(base::contains(http_.sent[0].body, "grant_type=authorization_code"));

  tokens_.expiry = kNow - 6;  // six days past: the stored session is still used
  EXPECT_TRUE(tokens_.reusable(kNow));
  http_.answer(R"({"access_token": "a3", "expires_in": 3599})");
  layer_->tokenTick();
  ASSERT_EQ(http_.sent.size(), 2u);
  EXPECT_TRUE(base::contains(http_.sent[1].body, "grant_type=refresh_token"));
  // Eight days past, the stored session is no longer reusable.
  tokens_.expiry = kNow - 8;
  EXPECT_FALSE(tokens_.reusable(kNow));
}

TEST(GoogleConfigFromEnvironment, PeopleApiFollowsTheOneStandInUnlessNamed) {
  // Unsets both variables, so the defaults are what gets checked and later tests see them too.
  const auto reset = [] {
    for (const char* name : {"DAYBOOK_GOOGLE_API", "DAYBOOK_PEOPLE_API"}) unsetenv(name);
  };
  reset();
  GoogleConfig config = googleConfigFromEnvironment();
  EXPECT_EQ(config.peopleApiBase, "https://people.googleapis.com");
  // The scopes begin with the contacts scope and do not carry the feeds scope.
  EXPECT_TRUE(base::startsWith(config.scopes, "https://www.googleapis.com/auth/contacts "));
  EXPECT_FALSE(base::contains(config.scopes, "m8/feeds"));
  setenv("DAYBOOK_GOOGLE_API", "https://127.0.0.1:5000/", 1);
  // The one API base also moves the People API base, with its trailing slash dropped.
  EXPECT_EQ(googleConfigFromEnvironment().peopleApiBase, "https://127.0.0.1:5000");
  setenv("DAYBOOK_PEOPLE_API", "https://127.0.0.1:6000", 1);
  config = googleConfigFromEnvironment();
  EXPECT_EQ(config.apiBase, "https://127.0.0.1:5000");
  // When named separately, the People API base wins over the API base.
  EXPECT_EQ(config.peopleApiBase, "https://127.0.0.1:6000");
  reset();
}

TEST(EncodeId, KeepsTheSafeCharactersAndEncodesTheRest) {
  EXPECT_EQ(encodeId("a.b-c_d@e!$'()*"), "a.b-c_d@e!$'()*");
  // A space becomes '+'; '#', '/' and a non-ASCII letter's UTF-8 bytes are percent-escaped in
  // lowercase hex.
  EXPECT_EQ(encodeId("x y#z/ä"), "x+y%23z%2f%c3%a4");
}

TEST(OAuthPieces, PkceChallengeAndAnswers) {
  // The verifier and challenge of RFC 7636, appendix B.
  EXPECT_EQ(pkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  // A new request carries a 43-character verifier and a state that differs from one request to the
  // next.
  const AuthorizationRequest request = newAuthorizationRequest(5555, "minji.kim@gmail.com");
  EXPECT_EQ(request.codeVerifier.size(), 43u);
  EXPECT_NE(request.state, newAuthorizationRequest(5555, "").state);

  struct Case {
    std::string query;
    std::string code, error;
  };
  // The code comes back percent-decoded. A different state is refused even with a code, a given
  // error is passed on, and a matching state without a code gives no_code.
  const std::vector<Case> cases = {
      {"code=4%2FabC&state=" + request.state, "4/abC", ""},
      {"code=x&state=other", "", "state_mismatch"},
      {"error=access_denied&state=" + request.state, "", "access_denied"},
      {"state=" + request.state, "", "no_code"},
  };
  for (const Case& c : cases) {
    const AuthorizationAnswer answer = readAuthorizationAnswer(parseQuery(c.query), request.state);
    EXPECT_EQ(answer.code, c.code) << c.query;
    EXPECT_EQ(answer.error, c.error) << c.query;
  }
  const std::string payload = base64Url(R"({"email": "minji.kim@gmail.com", "name": "김민지"})");
  // The identity is read from the token's middle, base64url part. Text without the dot-separated
  // parts, or a part that is not base64url, gives nothing.
  const std::optional<Identity> who = identityFromIdToken("eyJhbGciOiJub25lIn0." + payload + ".");
  ASSERT_TRUE(who);
  EXPECT_EQ(who->email, "minji.kim@gmail.com");
  EXPECT_EQ(who->name, "김민지");
  EXPECT_FALSE(identityFromIdToken("garbage"));
  EXPECT_FALSE(identityFromIdToken("a.!!!.b"));
}

TEST(Accounts, SavedAndLoadedWithTheLoginKeys) {
  const std::string path = (std::filesystem::temp_directory_path() / ("accounts_test_" + std::to_string(::getpid()) + ".ini")).string();
  std::filesystem::remove(path);
  AccountList accounts;
  accounts.ensure("a@gmail.com");
  accounts.ensure("b@gmail.com");
  accounts.ensure("c@gmail.com");
  keyring::MemorySecretStore store;
  TokenState tokens;
  tokens.authorizationCode = "code";
  tokens.accessToken = "access";
  tokens.refreshToken = "refresh";
  tokens.expiry = kNow;
  tokens.myName = "김민지";
  {
    base::IniFile ini(path);
    ASSERT_TRUE(saveAccounts(ini, store, accounts, tokens, "b"));
    ASSERT_TRUE(ini.save(0600));
  }
  // Removing an account and saving again must drop that account's keys from the file.
  accounts.remove("c@gmail.com");
  {
    base::IniFile ini(path);
    ASSERT_TRUE(saveAccounts(ini, store, accounts, tokens, "b@gmail.com"));
    ASSERT_TRUE(ini.save(0600));
    EXPECT_FALSE(ini.hasKey("Login", "Id2"));  // the deleted account leaves nothing behind
    EXPECT_FALSE(ini.hasKey("Login", "AccessToken"));  // tokens live in the secret store
  }
  const base::IniFile ini(path);
  AccountList loaded;
  TokenState back;
  loadAccounts(ini, store, loaded, back);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded.lines()[1].address, "b@gmail.com");
  // The refresh token, the name and the expiry all come back after loading.
  EXPECT_EQ(back.refreshToken, "refresh");
  EXPECT_EQ(back.myName, "김민지");
  EXPECT_DOUBLE_EQ(back.expiry, kNow);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace gsync

namespace {

// Every request of a session goes over https (plain http only to this
// machine), never follows a redirect, and takes no answer beyond 16 MB.
TEST(SessionTransport, OnlyHttpsOrLoopbackNoRedirectAndACappedAnswer) {
  struct Case {
    const char* apiBase;
    bool sent;
  };
  // Plain http is accepted only toward loopback, and a name that merely begins with 127 is not
  // loopback. Refused bases throw before anything is sent.
  for (const Case& c : {Case{"http://api.example.com", false}, Case{"http://127.evil.example", false},
                        Case{"ftp://api.test", false}, Case{"https://api.test", true},
                        Case{"http://127.0.0.1:9", true}, Case{"http://[::1]:9", true}}) {
    SCOPED_TRACE(c.apiBase);
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("session_transport_" + std::to_string(::getpid()))).string();
    testing_support::FakeHttp http;
    // The only answer is a 302, which the download treats as a failure.
    http.answer("", 302);  // a redirect is an answer, not a way on
    gsync::GoogleSessionOptions options;
    options.cacheFolder = folder;
    options.config.apiBase = c.apiBase;
    options.config.tokenUrl = std::string(c.apiBase) + "/token";
    options.http = &http;
    options.removeCacheFolderAtEnd = true;
    gsync::GoogleSession session(options);
    session.tokens().authorizationCode = "code";
    session.tokens().accessToken = "access";
    session.tokens().refreshToken = "refresh";
    session.tokens().expiry = base::now() + 1;
    EXPECT_THROW(session.run([&] { session.download().downloadLink(gsync::ChainLink::CalendarColours); }), gsync::RequestError);
    ASSERT_EQ(http.sent.size(), c.sent ? 1u : 0u);
    if (!c.sent) continue;
    EXPECT_FALSE(http.sent[0].followRedirects);
    // A colours answer is one object, capped at 1 << 20 bytes.
    EXPECT_EQ(http.sent[0].maxBodyBytes, 1u << 20);  // one answer, not a list page
  }
  // Host and origin are lowercased, without the user part or brackets, and the origin keeps the
  // port. A 127 name followed by a domain is not loopback.
  EXPECT_EQ(base::urlHost("https://user@[::1]:8443/x"), "::1");
  EXPECT_EQ(base::urlHost("HTTPS://WWW.GoogleAPIs.com/calendar"), "www.googleapis.com");
  EXPECT_FALSE(base::isLoopbackHost("127.0.0.1.example.com"));
  EXPECT_TRUE(base::isLoopbackHost("127.1.2.3"));
  EXPECT_EQ(base::urlOrigin("HTTPS://user@OAuth2.GoogleAPIs.com:8443/token?x=1"), "https://oauth2.googleapis.com:8443");
  EXPECT_EQ(base::urlOrigin("http://[::1]:9/o"), "http://[::1]:9");
  EXPECT_EQ(base::urlOrigin("no-scheme/path"), "");
}

}  // namespace

namespace {

// A refreshed access token is kept at once (keyring and expiry), not only
// when the run ends: a run killed after it does not lose it.
TEST(SessionTokens, ARefreshedTokenIsKeptAtOnce) {
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("session_tokens_" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(folder);
  const std::string settings = folder + "/daybook.ini";
  keyring::MemorySecretStore store;
  {
    base::IniFile ini(settings);
    gsync::AccountList accounts;
    gsync::TokenState tokens;
    tokens.authorizationCode = "code";
    tokens.accessToken = "old-access";
    tokens.refreshToken = "refresh";
    // Saved with an old access token, which the session loads when it is built.
    ASSERT_TRUE(gsync::saveAccounts(ini, store, accounts, tokens, "minji.kim@gmail.com"));
    ASSERT_TRUE(ini.save(0600));
  }
  testing_support::FakeHttp http;
  http.answer(R"({"access_token": "new-access", "expires_in": 3600})");
  gsync::GoogleSessionOptions options;
  options.settingsFile = settings;
  options.cacheFolder = folder + "/cache";
  options.config.tokenUrl = "https://oauth2.test/token";
  options.http = &http;
  options.secrets = &store;
  gsync::GoogleSession session(options);
  ASSERT_EQ(session.tokens().accessToken, "old-access");
  // Refreshing inside a run writes the new access token to the store, and the expiry to the
  // settings file, before the run ends.
  session.run([&] { session.requests().refreshToken(false); });
  EXPECT_EQ(store.lookup({keyring::SecretKind::GoogleAccessToken, "minji.kim@gmail.com", {}}), "new-access");
  EXPECT_EQ(store.lookup({keyring::SecretKind::GoogleRefreshToken, "minji.kim@gmail.com", {}}), "refresh");
  EXPECT_GT(base::IniFile(settings).readFloat("Login", "ExpireTime", 0), base::now());
  std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

// A temporary folder per process, removed when the object goes out of scope.
struct SessionFolder {
  std::string path =
      (std::filesystem::temp_directory_path() / ("session_issuer_" + std::to_string(::getpid()))).string();
  SessionFolder() { std::filesystem::create_directories(path); }
  ~SessionFolder() { std::filesystem::remove_all(path); }
  std::string settings() const { return path + "/daybook.ini"; }
};

// Options for a session with no settings file; the People API shares the API base.
gsync::GoogleSessionOptions optionsWith(testing_support::FakeHttp& http, const std::string& apiBase,
                                        const std::string& tokenUrl, const std::string& folder) {
  gsync::GoogleSessionOptions options;
  options.cacheFolder = folder + "/cache";
  options.config.apiBase = apiBase;
  options.config.peopleApiBase = apiBase;
  options.config.tokenUrl = tokenUrl;
  options.http = &http;
  return options;
}

void signedIn(gsync::GoogleSession& session) {
  session.tokens().authorizationCode = "code";
  session.tokens().accessToken = "access";
  session.tokens().refreshToken = "refresh";
  session.tokens().expiry = base::now() + 3600;
}

// An access token goes only to the servers of the issuer that handed it
// out; a grant (refresh token, client secret) only to its token endpoint.
TEST(SessionTransport, TokensGoOnlyToTheirIssuersServers) {
  struct Case {
    const char* apiBase;
    const char* tokenUrl;
    bool sent;
  };
  // In these cases, an access token goes to a googleapis.com host when the token endpoint is
  // Google's, to loopback when the endpoint is loopback (whatever the port), and otherwise only to
  // the endpoint's own host. A googleapis.com name followed by another domain is refused.
  for (const Case& c : {Case{"https://www.googleapis.com", "https://oauth2.googleapis.com/token", true},
                        Case{"https://tasks.googleapis.com", "https://oauth2.googleapis.com/token", true},
                        Case{"https://api.evil.example", "https://oauth2.googleapis.com/token", false},
                        Case{"https://www.googleapis.com.evil.example", "https://oauth2.googleapis.com/token", false},
                        Case{"http://127.0.0.1:7001", "http://127.0.0.1:7002/o/oauth2/token", true},
                        Case{"https://www.googleapis.com", "http://127.0.0.1:7002/o/oauth2/token", false},
                        Case{"https://calendar.example.org", "https://calendar.example.org/token", true},
                        Case{"https://api.example.org", "https://auth.example.org/token", false}}) {
    SCOPED_TRACE(std::string(c.apiBase) + " / " + c.tokenUrl);
    SessionFolder folder;
    testing_support::FakeHttp http;
    gsync::GoogleSession session(optionsWith(http, c.apiBase, c.tokenUrl, folder.path));
    signedIn(session);
    try {
      session.run([&] { session.download().downloadLink(gsync::ChainLink::CalendarColours); });
      EXPECT_TRUE(c.sent);
    } catch (const gsync::RequestError& error) {
      EXPECT_FALSE(c.sent);
      // The refusal names the API host it would not send to.
      EXPECT_TRUE(base::contains(error.what(), base::urlHost(c.apiBase))) << error.what();
    }
    ASSERT_EQ(http.sent.size(), c.sent ? 1u : 0u);
  }
  SessionFolder folder;
  testing_support::FakeHttp http;
  gsync::GoogleSession session(
      optionsWith(http, "https://www.googleapis.com", "https://oauth2.googleapis.com/token", folder.path));
  // A grant posted anywhere but the configured token URL is refused before any request goes out.
  EXPECT_THROW(session.run([&] {
    session.requests().sendForm("https://www.googleapis.com/token", {{"grant_type", "refresh_token"},
                                                                     {"refresh_token", "refresh"}});
  }),
               gsync::RequestError);
  EXPECT_TRUE(http.sent.empty());
}

// List pages may be large, any other answer is small; JSON nested deeper
// than any API answer is refused like a broken one.
TEST(SessionTransport, AnswerSizeAndNestingLimits) {
  SessionFolder folder;
  testing_support::FakeHttp http;
  gsync::GoogleSession session(optionsWith(http, "https://www.googleapis.com", "https://oauth2.googleapis.com/token",
                                           folder.path));
  signedIn(session);
  http.answer(R"({"items": []})");
  session.run([&] { session.download().downloadLink(gsync::ChainLink::CalendarList); });
  ASSERT_EQ(http.sent.size(), 1u);
  // A list page may be up to 16 << 20 bytes.
  EXPECT_EQ(http.sent[0].maxBodyBytes, 16u << 20);

  // Builds a colours answer whose depth counts the outer object: depth 64 is the object plus 63
  // brackets.
  const auto nested = [](int depth) {
    return "{\"kind\": \"calendar#colors\", \"calendar\": " + std::string(depth - 1, '[') + std::string(depth - 1, ']') +
           "}";
  };
  http.answer(nested(64));
  EXPECT_NO_THROW(session.run([&] { session.download().downloadLink(gsync::ChainLink::CalendarColours); }));
  // One level more is refused as unreadable.
  http.answer(nested(65));
  try {
    session.run([&] { session.download().downloadLink(gsync::ChainLink::CalendarColours); });
    FAIL();
  } catch (const gsync::RequestError& error) {
    EXPECT_EQ(std::string(error.what()), gsync::unreadableAnswerText());
  }
  // Brackets inside strings, even after an escaped quote, do not count; "[[]]" is two levels.
  EXPECT_TRUE(base::jsonNestingWithin(R"({"a": "[[[[[[", "b": "\"{{{{"})", 1));
  EXPECT_FALSE(base::jsonNestingWithin("[[]]", 1));
}

// Stored tokens belong to the token endpoint that issued them: pointed at
// another, the program signs in anew; tokens of an older version are bound
// to the endpoint of the start that finds them.
TEST(SessionTokens, StoredTokensServeOnlyTheirIssuer) {
  struct Case {
    const char* storedIssuer;  // "" for an older file
    const char* tokenUrl;
    bool reused;
  };
  // Stored tokens serve a session only when their issuer is the origin of its token URL. A file
  // with no issuer binds its tokens to the token URL of this start.
  for (const Case& c : {Case{"https://oauth2.googleapis.com", "https://oauth2.googleapis.com/token", true},
                        Case{"https://oauth2.googleapis.com", "http://127.0.0.1:7002/o/oauth2/token", false},
                        Case{"http://127.0.0.1:7002", "http://127.0.0.1:7003/o/oauth2/token", false},
                        Case{"", "https://oauth2.googleapis.com/token", true}}) {
    SCOPED_TRACE(std::string(c.storedIssuer) + " -> " + c.tokenUrl);
    SessionFolder folder;
    keyring::MemorySecretStore store;
    {
      base::IniFile ini(folder.settings());
      gsync::TokenState tokens;
      tokens.authorizationCode = "code";
      tokens.accessToken = "access";
      tokens.refreshToken = "refresh";
      ASSERT_TRUE(gsync::saveAccounts(ini, store, {}, tokens, "minji.kim@gmail.com", c.storedIssuer));
      ASSERT_TRUE(ini.save(0600));
    }
    testing_support::FakeHttp http;
    gsync::GoogleSessionOptions options = optionsWith(http, "https://www.googleapis.com", c.tokenUrl, folder.path);
    options.settingsFile = folder.settings();
    options.secrets = &store;
    gsync::GoogleSession session(options);
    EXPECT_EQ(session.hasStoredSession(), c.reused);
    // Tokens that are not reused are dropped, so the refresh token is empty.
    EXPECT_EQ(session.tokens().refreshToken.empty(), !c.reused);
    if (c.reused) {
      // The reused tokens are now bound to the origin of the current token URL.
      EXPECT_EQ(gsync::storedIssuer(base::IniFile(folder.settings())), base::urlOrigin(c.tokenUrl));
      EXPECT_EQ(session.whyNoStoredSession(), "");
    } else {
      EXPECT_EQ(session.whyNoStoredSession(), gsync::issuerChangedText(c.tokenUrl));
      EXPECT_TRUE(base::contains(session.whyNoStoredSession(), "127.0.0.1"));
    }
  }
}

// A store that keeps nothing: the refreshed token cannot be written.
class RefusingStore final : public keyring::SecretStore {
 public:
  std::optional<std::string> lookup(const keyring::SecretKey& key) override { return memory_.lookup(key); }
  // While refusing is set, every write fails; reads and removals still go to memory.
  bool store(const keyring::SecretKey& key, const std::string& value) override {
    if (refusing) return false;
    return memory_.store(key, value);
  }
  bool remove(const keyring::SecretKey& key) override { return memory_.remove(key); }
  bool persistent() const override { return true; }
  std::string whereText() const override { return "test"; }
  bool refusing = false;

 private:
  keyring::MemorySecretStore memory_;
};

class NoticeHost final : public gsync::RequestHost {
 public:
  void tokensNotKept(const std::string& text) override { told.push_back(text); }
  std::vector<std::string> told;
};

TEST(SessionTokens, ARefreshedTokenTheStoreRefusedIsTold) {
  SessionFolder folder;
  RefusingStore store;
  {
    base::IniFile ini(folder.settings());
    gsync::TokenState tokens;
    tokens.authorizationCode = "code";
    tokens.accessToken = "old-access";
    tokens.refreshToken = "refresh";
    ASSERT_TRUE(gsync::saveAccounts(ini, store, {}, tokens, "minji.kim@gmail.com"));
    ASSERT_TRUE(ini.save(0600));
  }
  // Refusing starts only after the first save, so the session loads the tokens but cannot store
  // the refreshed one.
  store.refusing = true;
  testing_support::FakeHttp http;
  http.answer(R"({"access_token": "new-access", "expires_in": 3600})");
  gsync::GoogleSessionOptions options =
      optionsWith(http, "https://www.googleapis.com", "https://oauth2.googleapis.com/token", folder.path);
  options.settingsFile = folder.settings();
  options.secrets = &store;
  NoticeHost host;
  gsync::GoogleSession session(options, &host);
  (void)gsync::takeTokensNotKeptNotice();
  // The leftover notice was taken just before, so the checks below see only this refresh's notice.
  session.run([&] { session.requests().refreshToken(false); });
  EXPECT_EQ(session.tokens().accessToken, "new-access");  // the run goes on with it
  // The host hears the notice exactly once.
  EXPECT_EQ(host.told, std::vector<std::string>{gsync::tokensNotKeptText()});
  // The notice is also held for takeTokensNotKeptNotice, which hands it out and clears it.
  EXPECT_EQ(gsync::takeTokensNotKeptNotice(), gsync::tokensNotKeptText());
  EXPECT_EQ(gsync::takeTokensNotKeptNotice(), "");  // told once
}

}  // namespace
