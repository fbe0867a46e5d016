// daybook-cli writes against the Google stand-in over real sockets.  Every
// round trip ends with the item in the cache file equal (as JSON) to the
// item the stand-in stores.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

#include "app/event_extra.h"
#include "app/settings.h"
#include "base/datetime.h"
#include "base/files.h"
#include "base/http.h"
#include "base/ini.h"
#include "base/text.h"
#include "calendar/lunar.h"
#include "cli/command.h"
#include "cli/standin_cli_fixture.h"
#include "standin.h"
#include "support/time_zone.h"
#include "sync/accounts.h"
#include "sync/cache_store.h"
#include "sync/event_body.h"
#include "sync/request_layer.h"
#include "sync/write_handlers.h"

namespace fs = std::filesystem;

namespace {

// Primary calendar id; storeSession stores the session for this account, and the delete, lunar,
// upkeep and refusal tests write here.
constexpr const char* kPrimary = "minji.kim@gmail.com";
// A second calendar, the target of most inserts, so each printed line's calendar field (field 1)
// shows the event did not land on the primary calendar.
constexpr const char* kFamily = "c_1f8d4e6a9b2c3d5e7f0a1b2c3d4e5f6a@group.calendar.google.com";
// Task list id, used by the task test and as a wrong --calendar value that add-event must refuse
// with exit 1.
constexpr const char* kTaskList = "MDk4NzY1NDMyMTA5ODc2NTQzMjE6MDow";

using PlainJson = nlohmann::json;  // compares objects whatever their member order

// Fixture over StandinCliTest that signs the CLI in with a token the server really issued. It
// reads every item back twice, from the server over plain HTTP and from the cache file, so a test
// can require the two to be equal after each write.
class WriteCli : public clitest::StandinCliTest {
 protected:
  void SetUp() override {
    StandinCliTest::SetUp();
    // One token serves both paths: storeSession puts it in the CLI's session and direct() sends
    // it, so both authorize as the same account.
    token_ = server_->issueAccessToken();
  }

  void storeSession() {
    gsync::TokenState tokens;
    tokens.authorizationCode = "stored";
    tokens.accessToken = token_;
    tokens.refreshToken = "stored-refresh";
    // One twenty-fourth of a day, that is one hour of validity, so the token is still current for
    // the whole test.
    tokens.expiry = base::now() + 1.0 / 24;
    tokens.myName = "김민지";
    // Until this runs the CLI has no session, which the refusal test uses to get the exit-2
    // sign-in message.
    StandinCliTest::storeSession(tokens, kPrimary);
  }


  // A direct request to the stand-in with the account's token.
  base::HttpResponse direct(const std::string& method, const std::string& path, const std::string& body = {}) {
    // Goes around the CLI and its request layer with a fresh CurlHttpClient. Tests use it to see
    // the server's own state and to change that state behind the cache's back.
    base::HttpRequest request;
    request.method = method;
    request.url = server_->baseUrl() + path;
    request.headers = {{"Authorization", "Bearer " + token_}, {"Content-Type", "application/json"}};
    request.body = body;
    return base::CurlHttpClient().send(request);
  }
  // Ids go through gsync::encodeId because calendar ids such as kFamily contain '@' and cannot be
  // put into a path segment raw.
  static std::string eventPath(const std::string& calendarId, const std::string& id) {
    return "/calendar/v3/calendars/" + gsync::encodeId(calendarId) + "/events/" + gsync::encodeId(id);
  }
  PlainJson serverEvent(const std::string& calendarId, const std::string& id) {
    // allow_exceptions=false makes a non-JSON body yield a discarded value instead of throwing. A
    // failed GET then makes the comparison fail rather than aborting the test.
    return PlainJson::parse(direct("GET", eventPath(calendarId, id)).body, nullptr, false);
  }
  PlainJson serverTask(const std::string& listId, const std::string& id) {
    return PlainJson::parse(
        direct("GET", "/tasks/v1/lists/" + gsync::encodeId(listId) + "/tasks/" + gsync::encodeId(id)).body, nullptr,
        false);
  }
  // Round-trips the cache's gsync::Json through dump/parse into PlainJson so it compares with
  // server JSON. A missing item becomes null, which the delete tests check for.
  PlainJson cachedItem(const std::string& listId, const std::string& id) {
    const std::optional<gsync::Json> item = gsync::cachedItem(cache(), listId, id);
    return item ? PlainJson::parse(item->dump()) : PlainJson();
  }
  // The cache holds exactly what Google holds.
  void expectCachedAsOnServer(const std::string& calendarId, const std::string& id) {
    // The ASSERT stops early if the server has no such event, so a missing event is not reported
    // as a mere mismatch with the cache.
    const PlainJson server = serverEvent(calendarId, id);
    ASSERT_TRUE(server.is_object());
    // Equality with the whole server object means the cache stores the server's answer, not only
    // the members the CLI sent.
    EXPECT_EQ(cachedItem(calendarId, id), server);
  }

  // The only printed line, as "items" prints it.
  std::vector<std::string> printed() {
    // Every successful add, edit or toggle prints exactly one line; err_ is shown when the count
    // is wrong.
    EXPECT_EQ(lines_.size(), 1u) << err_;
    // On a wrong line count or a line not split into nine fields, nine empty fields come back.
    // Callers can then index fields 0 to 8 without going out of range, and their comparisons fail
    // instead.
    if (lines_.size() != 1u || lines_[0].size() != 9u) return std::vector<std::string>(9);
    return lines_[0];
  }

  std::string token_;
};

TEST_F(WriteCli, NewEventsReachGoogleAndTheCacheHoldsGooglesAnswer) {
  // The machine zone is Seoul, so printed local times and the +09:00 offsets in the expected JSON
  // agree.
  testsupport::ScopedTimeZone zone{"Asia/Seoul"};
  storeSession();
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* printedStart;
    const char* printedEnd;
    const char* startMember;  // the stand-in's start and end as dumped JSON
    const char* endMember;
  };
  // Worked cases. An end equal to the start, 10:00, becomes 10:30. All-day 04-01 to 04-03 is
  // stored with the exclusive end date 04-04 and printed as 04-04 00:00. The third case carries
  // quotes, a backslash, a newline and '>' through JSON escaping.
  const Case cases[] = {
      {"an end at the start lasts half an hour",
       {"--title", "치과", "--start", "2025-03-20 10:00", "--end", "2025-03-20 10:00"},
       "2025-03-20 10:00", "2025-03-20 10:30",
       R"({"dateTime":"2025-03-20T10:00:00+09:00","timeZone":"Asia/Seoul"})",
       R"({"dateTime":"2025-03-20T10:30:00+09:00","timeZone":"Asia/Seoul"})"},
      {"three all-day days end the day after the last",
       {"--title", "제주 여행", "--start", "2025-04-01", "--end", "2025-04-03"},
       "2025-04-01 00:00", "2025-04-04 00:00", R"({"date":"2025-04-01"})", R"({"date":"2025-04-04"})"},
      {"a weekly event with the texts the writer must escape",
       {"--title", "\"따옴표\" \\ 백슬래시", "--start", "2025-03-19 19:30", "--end", "2025-03-19 21:00", "--rule",
        "FREQ=WEEKLY;BYDAY=WE", "--description", "첫 줄\n둘째 줄 \"인용\"", "--location", "체육관 > 2층",
        "--attendees", "a@example.com;;b@example.com", "--reminder", "popup:10", "--reminder", "email:60",
        "--color", "5"},
       "2025-03-19 19:30", "2025-03-19 21:00",
       R"({"dateTime":"2025-03-19T19:30:00+09:00","timeZone":"Asia/Seoul"})",
       R"({"dateTime":"2025-03-19T21:00:00+09:00","timeZone":"Asia/Seoul"})"},
  };
  // Events accumulate across cases in one cache, and lines_ keeps only the last run's output.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"add-event", "--calendar", kFamily};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(cli(args), 0) << err_;
    const std::vector<std::string> line = printed();
    EXPECT_EQ(line[1], kFamily);
    EXPECT_EQ(line[7], c.printedStart);
    EXPECT_EQ(line[8], c.printedEnd);
    // Field 3 of the printed line is the event id the server assigned.
    const PlainJson stored = serverEvent(kFamily, line[3]);
    // nlohmann::json dumps object members in sorted key order, so comparing dumped text is exact
    // but does not depend on the order the server wrote them in.
    EXPECT_EQ(stored["start"].dump(), c.startMember);
    EXPECT_EQ(stored["end"].dump(), c.endMember);
    expectCachedAsOnServer(kFamily, line[3]);
  }
  // The escaped texts arrived whole; empty attendees were skipped.
  const std::vector<std::string> weekly = printed();
  const PlainJson stored = serverEvent(kFamily, weekly[3]);
  EXPECT_EQ(stored["summary"], "\"따옴표\" \\ 백슬래시");
  EXPECT_EQ(stored["description"], "첫 줄\n둘째 줄 \"인용\"");
  EXPECT_EQ(stored["location"], "체육관 > 2층");
  // The --rule value gets the RRULE: prefix and becomes a one-element recurrence array.
  EXPECT_EQ(stored["recurrence"], PlainJson::parse(R"(["RRULE:FREQ=WEEKLY;BYDAY=WE"])"));
  EXPECT_EQ(stored["attendees"].size(), 2u);
  EXPECT_EQ(stored["colorId"], "5");
  // Any --reminder turns useDefault off, and the overrides keep the order the options were given
  // in.
  EXPECT_EQ(stored["reminders"], PlainJson::parse(R"({"useDefault":false,"overrides":[
      {"method":"popup","minutes":10},{"method":"email","minutes":60}]})"));
  // Field 2 is the item kind: this test expects 1 for the recurring event, the upkeep test expects
  // -1 for a single event and the task test expects -2 for a task.
  EXPECT_EQ(weekly[2], "1");  // weekly kind

  // The next run reads the patched cache: the new events are there without
  // a download.
  server_->clearLog();
  std::istringstream in;
  std::ostringstream out, err;
  cli::Io io{in, out, err};
  // Called directly with its own streams and an explicit --cache rather than through cli(), so the
  // raw output is searched for a title and an id written in earlier runs.
  ASSERT_EQ(cli::runCli({"items", "--cache", cache()}, io), 0) << err.str();
  EXPECT_NE(out.str().find("제주 여행"), std::string::npos);
  EXPECT_NE(out.str().find(weekly[3]), std::string::npos);
}

TEST_F(WriteCli, AnEditChangesOnlyWhatIsGivenAndKeepsWhatTheProgramDoesNotModel) {
  testsupport::ScopedTimeZone zone{"Asia/Seoul"};
  storeSession();
  // Seeded with members the CLI has no options for: an EXDATE recurrence line and a private
  // extended property.
  const gsync::Json weekly = gsync::Json::parse(R"({
    "id": "weeklyexdate0001", "summary": "수영 강습",
    "start": {"dateTime": "2025-03-04T07:00:00+09:00", "timeZone": "Asia/Seoul"},
    "end": {"dateTime": "2025-03-04T08:00:00+09:00", "timeZone": "Asia/Seoul"},
    "recurrence": ["RRULE:FREQ=WEEKLY;BYDAY=TU", "EXDATE;TZID=Asia/Seoul:20250318T070000"],
    "extendedProperties": {"private": {"origin": "다른 프로그램"}}})");
  // Put straight on the server, so the CLI knows this event only from what it reads there.
  ASSERT_TRUE(server_->addEvents(kPrimary, {weekly}));

  // Only --title is given, so the summary must change and nothing else.
  ASSERT_EQ(cli({"edit-event", "weeklyexdate0001", "--title", "수영 강습 (고급반)"}), 0) << err_;
  EXPECT_EQ(printed()[4], "수영 강습 (고급반)");
  PlainJson stored = serverEvent(kPrimary, "weeklyexdate0001");
  EXPECT_EQ(stored["recurrence"], PlainJson::parse(R"(["RRULE:FREQ=WEEKLY;BYDAY=TU",
                                                      "EXDATE;TZID=Asia/Seoul:20250318T070000"])"));
  EXPECT_EQ(stored["extendedProperties"]["private"]["origin"], "다른 프로그램");
  EXPECT_EQ(stored["start"]["dateTime"], "2025-03-04T07:00:00+09:00");
  expectCachedAsOnServer(kPrimary, "weeklyexdate0001");

  // A new rule replaces the rule line only; a moved start keeps the length.
  ASSERT_EQ(cli({"edit-event", "weeklyexdate0001", "--rule", "FREQ=WEEKLY;BYDAY=TH", "--start", "2025-03-06 07:30"}),
            0)
      << err_;
  EXPECT_EQ(printed()[8], "2025-03-06 08:30");
  stored = serverEvent(kPrimary, "weeklyexdate0001");
  EXPECT_EQ(stored["recurrence"], PlainJson::parse(R"(["RRULE:FREQ=WEEKLY;BYDAY=TH",
                                                      "EXDATE;TZID=Asia/Seoul:20250318T070000"])"));
  EXPECT_EQ(stored["summary"], "수영 강습 (고급반)");
  expectCachedAsOnServer(kPrimary, "weeklyexdate0001");
}

// Times are the wall clock of the event's zone, whatever the machine's: a
// New York event keeps its start when only its end is moved.
TEST_F(WriteCli, TimesInAnotherZoneStayOnThatZonesClock) {
  testsupport::ScopedTimeZone zone{"Asia/Seoul"};
  storeSession();
  // In July, 10:00 New York time is -04:00 (daylight time), while the machine runs in Seoul at
  // +09:00.
  ASSERT_EQ(cli({"add-event", "--calendar", kFamily, "--title", "뉴욕 통화", "--start", "2025-07-10 10:00", "--end",
                 "2025-07-10 11:00", "--time-zone", "America/New_York"}),
            0)
      << err_;
  const std::string id = printed()[3];
  EXPECT_EQ(serverEvent(kFamily, id)["start"],
            PlainJson::parse(R"({"dateTime":"2025-07-10T10:00:00-04:00","timeZone":"America/New_York"})"));
  // Only --end changes. The start must stay as stored rather than be re-rendered on the machine's
  // Seoul clock, and the new end 12:00 is read on New York's clock as well.
  ASSERT_EQ(cli({"edit-event", id, "--end", "2025-07-10 12:00"}), 0) << err_;
  const PlainJson stored = serverEvent(kFamily, id);
  EXPECT_EQ(stored["start"],
            PlainJson::parse(R"({"dateTime":"2025-07-10T10:00:00-04:00","timeZone":"America/New_York"})"));
  EXPECT_EQ(stored["end"],
            PlainJson::parse(R"({"dateTime":"2025-07-10T12:00:00-04:00","timeZone":"America/New_York"})"));
  EXPECT_EQ(cachedItem(kFamily, id), stored);
}

TEST_F(WriteCli, DeletesOneEventAndSeveral) {
  storeSession();
  std::vector<std::string> ids;
  for (const char* title : {"하나", "둘", "셋"}) {
    // --start with a bare date and no --end makes a one-day all-day event.
    ASSERT_EQ(cli({"add-event", "--calendar", kPrimary, "--title", title, "--start", "2025-05-05"}), 0) << err_;
    ids.push_back(printed()[3]);
  }
  ASSERT_EQ(cli({"delete-event", ids[0]}), 0) << err_;
  // delete-event prints one line per deleted id, with the id in field 0; two ids give two lines.
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0][0], ids[0]);
  ASSERT_EQ(cli({"delete-event", ids[1], ids[2]}), 0) << err_;
  ASSERT_EQ(lines_.size(), 2u);
  for (const std::string& id : ids) {
    // Deleted events stay on the server with status "cancelled", but the cache drops them
    // entirely, so cachedItem returns null.
    EXPECT_EQ(serverEvent(kPrimary, id)["status"], "cancelled") << id;
    EXPECT_TRUE(cachedItem(kPrimary, id).is_null()) << id;
  }
  // An id the cache does not know is refused before anything is sent.
  server_->clearLog();
  // ids[0] is no longer in the cache, so the command fails with exit 1 and the log must show no
  // DELETE request.
  EXPECT_EQ(cli({"delete-event", ids[0]}), 1);
  EXPECT_NE(err_.find("찾을 수 없습니다"), std::string::npos) << err_;
  for (const standin::LogEntry& entry : server_->log()) EXPECT_NE(entry.method, "DELETE");
}

TEST_F(WriteCli, ATaskIsAddedAndToggledBothWays) {
  storeSession();
  ASSERT_EQ(cli({"add-task", "--list", kTaskList, "--title", "🛒 장보기 \"우유\"", "--due", "2025-03-14", "--notes",
                 "두 줄\n메모"}),
            0)
      << err_;
  const std::vector<std::string> added = printed();
  // Field 2 is -2 for a task, field 5 is its status text and field 7 is its due date printed as
  // midnight.
  EXPECT_EQ(added[2], "-2");
  EXPECT_EQ(added[5], "진행중");
  EXPECT_EQ(added[7], "2025-03-14 00:00");
  const std::string id = added[3];
  // Compared whole, as for events: the cache must hold the task exactly as the server returns it.
  EXPECT_EQ(cachedItem(kTaskList, id), serverTask(kTaskList, id));

  ASSERT_EQ(cli({"toggle-task", id}), 0) << err_;
  EXPECT_EQ(printed()[5], "완료");
  PlainJson stored = serverTask(kTaskList, id);
  EXPECT_EQ(stored["status"], "completed");
  // Completing sets status "completed" and adds a completed timestamp. Reopening sets
  // "needsAction" and removes the timestamp again.
  EXPECT_TRUE(stored.contains("completed"));
  // The title with an emoji and quotes survives both toggles unchanged, and so do the two-line
  // notes.
  EXPECT_EQ(stored["title"], "🛒 장보기 \"우유\"");
  EXPECT_EQ(cachedItem(kTaskList, id), stored);

  ASSERT_EQ(cli({"toggle-task", id}), 0) << err_;
  EXPECT_EQ(printed()[5], "진행중");
  stored = serverTask(kTaskList, id);
  EXPECT_EQ(stored["status"], "needsAction");
  EXPECT_FALSE(stored.contains("completed"));
  EXPECT_EQ(stored["notes"], "두 줄\n메모");
  EXPECT_EQ(cachedItem(kTaskList, id), stored);
}

// The event changed on the server after the cache read it: without --force
// the edit or deletion is refused (exit 3) and the calendar is read again,
// so the next try works on Google's version; with --force it overwrites.
TEST_F(WriteCli, AChangeMadeElsewhereIsAConflictAnsweredEitherWay) {
  storeSession();
  ASSERT_EQ(cli({"add-event", "--calendar", kFamily, "--title", "가족 모임", "--start", "2025-06-01 12:00"}), 0)
      << err_;
  const std::string id = printed()[3];
  // Changes only the summary on the server through a direct PATCH, which leaves the cached copy
  // stale.
  const auto changeElsewhere = [&](const std::string& title) {
    ASSERT_EQ(direct("PATCH", eventPath(kFamily, id), PlainJson{{"summary", title}}.dump()).status, 200);
  };

  changeElsewhere("가족 모임 (휴대폰에서 수정)");
  // A stale edit is refused with exit 3 and the conflict text. Nothing is sent, so the server
  // still has no location.
  EXPECT_EQ(cli({"edit-event", id, "--location", "할머니 댁"}), 3);
  EXPECT_NE(err_.find(gsync::conflictText()), std::string::npos) << err_;
  EXPECT_FALSE(serverEvent(kFamily, id).contains("location"));
  // The refused run read the calendar again, so the cache now equals the server's version.
  expectCachedAsOnServer(kFamily, id);  // read again: "no, take Google's"
  // The retry starts from the reloaded copy, so it adds the location and keeps the title changed
  // elsewhere.
  ASSERT_EQ(cli({"edit-event", id, "--location", "할머니 댁"}), 0) << err_;
  EXPECT_EQ(serverEvent(kFamily, id)["summary"], "가족 모임 (휴대폰에서 수정)");
  EXPECT_EQ(serverEvent(kFamily, id)["location"], "할머니 댁");
  expectCachedAsOnServer(kFamily, id);

  changeElsewhere("다른 곳의 제목");
  // --force overwrites the title changed elsewhere instead of refusing.
  ASSERT_EQ(cli({"edit-event", id, "--title", "내 제목", "--force"}), 0) << err_;
  EXPECT_EQ(serverEvent(kFamily, id)["summary"], "내 제목");
  expectCachedAsOnServer(kFamily, id);

  changeElsewhere("또 바뀜");
  // Deletion follows the same rule: exit 3 and no cancellation while the copy is stale, then
  // success with --force.
  EXPECT_EQ(cli({"delete-event", id}), 3);
  EXPECT_NE(serverEvent(kFamily, id)["status"], "cancelled");
  ASSERT_EQ(cli({"delete-event", id, "--force"}), 0) << err_;
  EXPECT_EQ(serverEvent(kFamily, id)["status"], "cancelled");
  EXPECT_TRUE(cachedItem(kFamily, id).is_null());
}

TEST_F(WriteCli, ALunarEventGoesOnItsSolarDayAndKeepsItsLunarDate) {
  storeSession();
  // 음력 2025-08-15 (추석) is 6 October 2025.
  ASSERT_EQ(cli({"add-event", "--calendar", kPrimary, "--title", "추석", "--start", "2025-08-15", "--lunar",
                 "--category", "3"}),
            0)
      << err_;
  // Field 7 is the solar day the event was placed on, while the lunar date itself is kept only in
  // the local extras file.
  const std::vector<std::string> line = printed();
  EXPECT_EQ(line[7], "2025-10-06 00:00");
  app::EventExtraList extras;
  // Local attributes (category, lunar flag, entered date) live in plan.dat under the test root,
  // not on the server.
  extras.load(root_ + "/home/plan.dat");
  const app::EventExtra* extra = extras.find(line[3]);
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(extra->category, 3);
  EXPECT_TRUE(extra->lunar);
  // The record keeps the date as typed, the lunar 2025-08-15, not the solar day it was placed on.
  EXPECT_EQ(extra->date, base::encodeDate(2025, 8, 15));

  // The next insert, without local attributes, gets none.
  ASSERT_EQ(cli({"add-event", "--calendar", kPrimary, "--title", "보통 일정", "--start", "2025-10-07"}), 0) << err_;
  extras.clear();
  extras.load(root_ + "/home/plan.dat");
  const app::EventExtra* plain = extras.find(printed()[3]);
  // Counts as no attributes either when there is no record or when the record has a zero category
  // and no lunar flag.
  EXPECT_TRUE(plain == nullptr || (plain->category == 0 && !plain->lunar));
}

// Upkeep: a lunar event whose day passed this year goes to next year's
// solar day; a monthly payment day on a Sunday gets a copy on Monday; a
// second run finds nothing to send.
TEST_F(WriteCli, UpkeepMovesLunarEventsAndCopiesPaymentDaysToWorkingDays) {
  testsupport::ScopedTimeZone zone{"Asia/Seoul"};
  storeSession();
  // 음력 1월 1일: 29 January 2025, then 17 February 2026.
  ASSERT_EQ(cli({"add-event", "--calendar", kPrimary, "--title", "설날", "--start", "2025-01-01", "--lunar"}), 0)
      << err_;
  const std::string seollal = printed()[3];
  // The lunar new-year event is placed on this year's solar day first, so that upkeep has a passed
  // day to move.
  EXPECT_EQ(printed()[7], "2025-01-29 00:00");
  // The seed's card payment day repeats on the 25th; 25 May 2025 is a Sunday.
  const std::string payment = "7c2e4g6i8k0m1o3q5s7u9a0b2d";
  app::EventExtraList extras;
  extras.load(root_ + "/home/plan.dat");
  // Marks an event from the fixture's seed data as a payment day, only in plan.dat, before upkeep
  // runs.
  extras.findOrAdd(payment).category = app::kPaymentDay;
  ASSERT_TRUE(extras.save(root_ + "/home/plan.dat"));

  // --today fixes the current date. 2025-05-12 is after 29 January, so the lunar event moves to
  // 2026-02-17, and the payment on Sunday 25 May is still ahead.
  ASSERT_EQ(cli({"upkeep", "--today", "2025-05-12"}), 0) << err_;
  // Exactly two printed lines: the moved lunar event and the new copy for the payment day.
  ASSERT_EQ(lines_.size(), 2u) << err_;
  std::string copy;
  for (const auto& line : lines_) {
    if (line[3] == seollal) {
      EXPECT_EQ(line[7], "2026-02-17 00:00");
    } else {
      copy = line[3];
      EXPECT_EQ(line[4], "카드 결제일");
      EXPECT_EQ(line[2], "-1");  // a single event
      EXPECT_EQ(line[7], "2025-05-26 00:00");
    }
  }
  const PlainJson moved = serverEvent(kPrimary, seollal);
  EXPECT_EQ(moved["start"]["date"], "2026-02-17");
  // All-day end dates are exclusive, so a one-day event on 2026-02-17 ends on 2026-02-18.
  EXPECT_EQ(moved["end"]["date"], "2026-02-18");
  EXPECT_EQ(moved["summary"], "설날");
  expectCachedAsOnServer(kPrimary, seollal);
  ASSERT_FALSE(copy.empty());
  // The copy is a single event, not a second series.
  EXPECT_FALSE(serverEvent(kPrimary, copy).contains("recurrence"));
  expectCachedAsOnServer(kPrimary, copy);
  extras.clear();
  extras.load(root_ + "/home/plan.dat");
  ASSERT_NE(extras.find(copy), nullptr);
  EXPECT_EQ(extras.find(copy)->category, app::kPaymentDay);
  // The copy gets its own record with the payment-day category, and the original's record now
  // carries the copy's date, 2025-05-26.
  EXPECT_EQ(extras.find(payment)->date, base::encodeDate(2025, 5, 26));

  server_->clearLog();
  // The same --today run again must print nothing and send only GET requests.
  ASSERT_EQ(cli({"upkeep", "--today", "2025-05-12"}), 0) << err_;
  EXPECT_TRUE(lines_.empty());
  for (const standin::LogEntry& entry : server_->log()) EXPECT_EQ(entry.method, "GET") << entry.path;
}

// A timed lunar event in New York moves on New York's clock: 10:00 in
// winter stays 10:00 on next year's day, now in daylight saving time.
TEST_F(WriteCli, UpkeepKeepsATimedLunarEventOnItsZonesClock) {
  testsupport::ScopedTimeZone zone{"Asia/Seoul"};
  storeSession();
  // Expected dates come from calendar::lunarDateToSolar rather than being written out, and both
  // conversions must succeed.
  const calendar::SolarResult thisYear = calendar::lunarDateToSolar(2025, 2, 1);
  const calendar::SolarResult nextYear = calendar::lunarDateToSolar(2026, 2, 1);
  ASSERT_TRUE(thisYear.ok && nextYear.ok);
  ASSERT_EQ(cli({"add-event", "--calendar", kPrimary, "--title", "뉴욕 제사", "--start", "2025-02-01 10:00", "--lunar",
                 "--time-zone", "America/New_York"}),
            0)
      << err_;
  const std::string id = printed()[3];
  // The date is in winter, so 10:00 in New York carries -05:00.
  EXPECT_EQ(serverEvent(kPrimary, id)["start"]["dateTime"],
            base::format("%04d-%02d-%02dT10:00:00-05:00", thisYear.solar.year, thisYear.solar.month, thisYear.solar.day));

  // 2025-03-20 is after this year's solar day, so upkeep moves the event to next year.
  ASSERT_EQ(cli({"upkeep", "--today", "2025-03-20"}), 0) << err_;
  const PlainJson moved = serverEvent(kPrimary, id);
  // Same wall-clock 10:00 on next year's day, now -04:00, so the move kept New York's clock rather
  // than a fixed offset.
  EXPECT_EQ(moved["start"]["dateTime"],
            base::format("%04d-%02d-%02dT10:00:00-04:00", nextYear.solar.year, nextYear.solar.month, nextYear.solar.day));
  EXPECT_EQ(moved["start"]["timeZone"], "America/New_York");
  expectCachedAsOnServer(kPrimary, id);
}

TEST_F(WriteCli, RefusalsAndBadInputEndWithAKoreanMessage) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* text;
  };
  // Without a session.
  EXPECT_EQ(cli({"add-event", "--calendar", kPrimary, "--title", "x", "--start", "2025-03-20"}), 2);
  EXPECT_NE(err_.find("로그인"), std::string::npos);
  storeSession();
  // Bad values (an impossible date, an unknown reminder method, unknown or wrong ids) end with
  // exit 1. A missing required option or an unknown one such as --colour ends with exit 2.
  const Case cases[] = {
      {{"add-event", "--calendar", kPrimary, "--title", "x", "--start", "2025-02-30"}, 1, "형식"},
      {{"add-event", "--calendar", kPrimary, "--title", "x", "--start", "2025-03-20", "--reminder", "sms:5"}, 1,
       "--reminder"},
      {{"add-event", "--calendar", "없는-캘린더", "--title", "x", "--start", "2025-03-20"}, 1, "찾을 수 없습니다"},
      {{"add-event", "--calendar", kTaskList, "--title", "x", "--start", "2025-03-20"}, 1, "찾을 수 없습니다"},
      {{"edit-event", "no-such-event", "--title", "x"}, 1, "찾을 수 없습니다"},
      {{"toggle-task", "no-such-task"}, 1, "찾을 수 없습니다"},
      {{"add-task", "--list", kTaskList}, 2, "usage"},
      {{"add-event", "--calendar", kPrimary, "--title", "x", "--start", "2025-03-20", "--colour", "3"}, 2, "옵션"},
  };
  for (const Case& c : cases) {
    // The trace shows the command and its last argument, which is enough to tell the cases apart.
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    EXPECT_EQ(cli(c.args), c.status);
    EXPECT_NE(err_.find(c.text), std::string::npos) << err_;
  }
  // A refusal by Google comes with the request layer's text.
  server_->addFault({"/calendar/v3/calendars/*/events", "POST", 403});
  EXPECT_EQ(cli({"add-event", "--calendar", kPrimary, "--title", "x", "--start", "2025-03-20"}), 1);
  EXPECT_NE(err_.find("서버 요청 실패: 403"), std::string::npos) << err_;
}

}  // namespace

namespace {

// Several copies of the tool write to one folder at once: each one waits for
// the folder or gives up with exit 4, and Google receives every accepted
// event exactly once, with its own body.
TEST_F(WriteCli, CopiesWritingAtOnceNeitherRepeatNorMixTheirEvents) {
  storeSession();
  // The cache is downloaded before the race.
  ASSERT_EQ(cli({"add-event", "--calendar", kPrimary, "--title", "준비", "--start", "2025-03-19"}), 0) << err_;
  server_->clearLog();
  constexpr int kCopies = 4;
  // Runs the built binary as separate processes, because an in-process cli() call cannot race with
  // itself.
  const std::string tool = std::string(DAYBOOK_BINARY_DIR) + "/src/cli/daybook-cli";
  std::string script;
  // Each copy runs in a background subshell, adds a distinct title with a start on 20 to 23 March,
  // and echoes its index and exit status.
  for (int i = 0; i < kCopies; ++i)
    script += "( " + tool + " add-event --calendar " + kFamily + " --title 동시-" + std::to_string(i) +
              " --start 2025-03-2" + std::to_string(i) + " --cache " + cache() + " >/dev/null 2>&1; echo \"" +
              std::to_string(i) + " $?\" ) & ";
  // wait holds the output until all copies have finished, so every status line is present.
  const std::string statuses = clitest::commandOutput("{ " + script + "wait; }");
  std::set<std::string> accepted;
  for (const std::string& line : base::split(statuses, '\n')) {
    const std::vector<std::string> parts = base::split(line, ' ');
    if (parts.size() != 2) continue;
    // A copy either succeeded (0) or gave up waiting for the folder (4); any other status fails
    // the test.
    EXPECT_TRUE(parts[1] == "0" || parts[1] == "4") << line;
    if (parts[1] == "0") accepted.insert("동시-" + parts[0]);
  }
  EXPECT_FALSE(accepted.empty()) << statuses;
  int inserts = 0;
  // Counts event inserts in the server log; each accepted copy must have sent exactly one.
  for (const standin::LogEntry& e : server_->log())
    inserts += e.method == "POST" && base::endsWith(e.path, "/events");
  EXPECT_EQ(inserts, static_cast<int>(accepted.size()));
  // maxResults=2500 fetches the calendar in one page so the count below sees every event.
  const PlainJson listed = PlainJson::parse(
      direct("GET", "/calendar/v3/calendars/" + gsync::encodeId(kFamily) + "/events?maxResults=2500").body);
  std::multiset<std::string> onServer;
  for (const PlainJson& event : listed["items"])
    if (base::startsWith(event.value("summary", ""), "동시-")) onServer.insert(event.value("summary", ""));
  // A multiset catches duplicates: a title sent twice, or a body another copy sent, makes the sets
  // differ.
  EXPECT_EQ(onServer, std::multiset<std::string>(accepted.begin(), accepted.end()));
}

// Tokens serve only the server that issued them: the tool pointed at another
// sign-in server asks for a new sign-in, and an API host that is not the
// issuer's is never sent the token.
TEST_F(WriteCli, TokensGoOnlyToTheServerThatIssuedThem) {
  storeSession();
  // The first run binds the stored tokens to the stand-in.
  ASSERT_EQ(cli({"add-event", "--calendar", kPrimary, "--title", "준비", "--start", "2025-03-19"}), 0) << err_;
  // The first successful run stores the issuing server's URL in daybook.ini, binding the tokens to
  // it.
  EXPECT_EQ(gsync::storedIssuer(base::IniFile(root_ + "/home/daybook.ini")), server_->baseUrl());
  server_->clearLog();
  // Points sign-in at another server; the stored tokens must be refused with exit 2 and a message
  // naming its host.
  setenv("DAYBOOK_GOOGLE_AUTH", "http://127.0.0.2:9", 1);
  EXPECT_EQ(cli({"add-event", "--calendar", kPrimary, "--title", "x", "--start", "2025-03-20"}), 2);
  EXPECT_NE(err_.find("로그인 서버가 바뀌었습니다 (127.0.0.2)"), std::string::npos) << err_;
  // Restores the issuer for sign-in but sends API calls to a foreign host, which must be refused
  // with exit 1 naming that host.
  setenv("DAYBOOK_GOOGLE_AUTH", server_->baseUrl().c_str(), 1);
  setenv("DAYBOOK_GOOGLE_API", "https://calendar.example.net", 1);
  EXPECT_EQ(cli({"add-event", "--calendar", kPrimary, "--title", "x", "--start", "2025-03-20"}), 1);
  EXPECT_NE(err_.find("calendar.example.net"), std::string::npos) << err_;
  // The log stays empty: no request reached the test server in either run.
  EXPECT_TRUE(server_->log().empty());
}

}  // namespace
