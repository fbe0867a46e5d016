/*
 * Checks the JSON bodies built for calendar, task-list and task writes by comparing bodyText's
 * rendering of them character for character. Calendar cases go through newCalendarBodyJson for a
 * new calendar, or through calendarChangeBodyJson with the cached entry for an existing one. They
 * show which texts are trimmed, dropped when empty, given a default, or left out because the cache
 * already holds them. Task cases run taskEditBodyJson with a fixed today, an optional done flag
 * and an optional cached task, and show how status, due and completed follow from these.
 */
#include "sync/list_body.h"

#include <gtest/gtest.h>

#include "base/datetime.h"

namespace {

using gsync::CalendarDraft;
using gsync::Json;
using gsync::TaskDraft;

// The bodies are compared as the text the request layer sends: one member per
// line, the writer's escapes.
TEST(ListBody, CalendarBodiesAreExactly) {
  // existing picks the builder: false goes to newCalendarBodyJson and ignores cached; true goes to
  // calendarChangeBodyJson, where cached is the entry's JSON text, or null for no entry.
  struct Case {
    const char* name;
    CalendarDraft draft;
    bool existing;
    const char* cached;
    const char* body;
  };
  // Each case's lambda fills a default CalendarDraft, so a case sets only the fields it is about
  // and the rest keep their defaults.
  const auto draft = [](auto&& fill) {
    CalendarDraft d;
    fill(d);
    return d;
  };
  const Case cases[] = {
      {"a new calendar without a zone is in Seoul; line breaks and quotes escaped",
       draft([](CalendarDraft& d) {
         // The expected body shows the edge spaces trimmed and the inner quotes written as
         // backslash-quote.
         d.name = "  우리 \"집\" ";
         // Each CRLF becomes a single \n escape, and the trailing break is trimmed away.
         d.description = " 첫째 줄\r\n둘째 줄\r\n";
         d.location = " 서울 ";
         // A zone of only spaces counts as none, and the new body gets Asia/Seoul in its place.
         d.timeZone = " ";
         // A colour id is set, yet the expected new-calendar body has no colorId member.
         d.colorId = 6;
       }),
       false, nullptr,
       "{\n \"summary\": \"우리 \\\"집\\\"\",\n \"description\": \"첫째 줄\\n둘째 줄\",\n"
       " \"location\": \"서울\",\n \"timeZone\": \"Asia/Seoul\"\n}"},
      {"a new calendar leaves out empty texts and has no colour",
       draft([](CalendarDraft& d) {
         d.name = "운동";
         // A description of only spaces and an empty location are both left out of a new body.
         d.description = "  ";
         d.location = "";
         d.timeZone = "Europe/Paris";
       }),
       false, nullptr, "{\n \"summary\": \"운동\",\n \"timeZone\": \"Europe/Paris\"\n}"},
      {"only the colour of the primary calendar changed: no summary",
       draft([](CalendarDraft& d) {
         // No name is set, so no summary is sent. colorId goes as the string "14", and selected
         // true goes with it; the zone is sent because the cached entry has none.
         d.description = "";
         d.location = "";
         d.timeZone = "Asia/Seoul";
         d.colorId = 14;
       }),
       true, R"({"id": "me@gmail.com", "summary": "me@gmail.com"})",
       "{\n \"colorId\": \"14\",\n \"selected\": true,\n \"timeZone\": \"Asia/Seoul\"\n}"},
      {"a renamed calendar with an emptied description",
       draft([](CalendarDraft& d) {
         d.name = "회사";
         // The cache holds a description, so clearing it is sent as an explicit empty string
         // instead of being left out.
         d.description = "";
         d.location = "판교";
         d.timeZone = "Asia/Seoul";
         d.colorId = 3;
       }),
       true, R"({"id": "c1", "summary": "업무", "description": "예전 설명"})",
       "{\n \"summary\": \"회사\",\n \"description\": \"\",\n \"location\": \"판교\",\n"
       " \"colorId\": \"3\",\n \"selected\": true,\n \"timeZone\": \"Asia/Seoul\"\n}"},
      {"a command line change of the name alone", draft([](CalendarDraft& d) { d.name = "새 이름"; }), true,
       R"({"id": "c1", "summary": "업무", "description": "설명"})", "{\n \"summary\": \"새 이름\"\n}"},
      {"what the calendar has already is not sent again",
       draft([](CalendarDraft& d) {
         // Every field equals the cached entry, including the colour as the string "3" with
         // selected already true, so the change body is the empty object.
         d.name = "업무";
         d.description = "설명";
         d.location = "";
         d.timeZone = "Asia/Seoul";
         d.colorId = 3;
       }),
       true, R"({"id": "c1", "summary": "업무", "description": "설명", "timeZone": "Asia/Seoul", "colorId": "3", "selected": true})",
       "{}"},
      {"only the colour changed", draft([](CalendarDraft& d) { d.name = "업무"; d.colorId = 4; }), true,
       R"({"id": "c1", "summary": "업무", "colorId": "3", "selected": false})",
       "{\n \"colorId\": \"4\",\n \"selected\": true\n}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json cached = c.cached ? Json::parse(c.cached) : Json();
    // An existing calendar is compared with its cache, or with nothing when the case has none; a
    // new one is built from the draft alone. The last case sends selected true with the new colour
    // because the cache has it false.
    const Json body = c.existing ? gsync::calendarChangeBodyJson(c.draft, c.cached ? &cached : nullptr)
                                 : gsync::newCalendarBodyJson(c.draft);
    // bodyText writes one member per line with a one-space indent, in the builder's member order;
    // an empty object is written as {}.
    EXPECT_EQ(gsync::bodyText(body), c.body);
  }
}

// The title is trimmed and escaped like the calendar texts, and a given id is written before the
// title.
TEST(ListBody, TaskListBodies) {
  EXPECT_EQ(gsync::bodyText(gsync::taskListBodyJson(" 장보기 \"주말\" ")), "{\n \"title\": \"장보기 \\\"주말\\\"\"\n}");
  EXPECT_EQ(gsync::bodyText(gsync::taskListBodyJson("집안일", "L1")), "{\n \"id\": \"L1\",\n \"title\": \"집안일\"\n}");
}

TEST(ListBody, TaskBodiesSendDueOnlyWhenThereOrChangedAndFollowTheDoneBox) {
  // A newly checked task is stamped with this day at midnight UTC, written with .000Z.
  const base::DateTime today = base::encodeDate(2025, 3, 12);
  const Json open = Json::parse(
      R"({"kind": "tasks#task", "id": "t1", "etag": "\"1\"", "title": "운동화 수선", "status": "needsAction"})");
  // Its completion time is not midnight, so a kept completion time can be told apart from a fresh
  // stamp.
  const Json done = Json::parse(R"({"id": "t2", "title": "서류", "due": "2025-03-01T00:00:00.000Z",)"
                                R"( "status": "completed", "completed": "2025-03-02T08:15:00.000Z"})");
  struct Case {
    const char* name;
    TaskDraft draft;
    // nullopt leaves the done state as cached, while true and false set it. A null cached pointer
    // means a new task.
    std::optional<bool> done;
    const Json* cached;
    const char* body;
  };
  const auto draft = [](auto&& fill) {
    TaskDraft d;
    fill(d);
    return d;
  };
  const Case cases[] = {
      {"a new task with its due date and two lines of notes",
       draft([](TaskDraft& d) {
         d.title = "보고서";
         d.due = base::encodeDate(2025, 3, 14);
         // bodyTextOf turns the CRLF into LF, which the body then escapes as \n.
         d.notes = gsync::bodyTextOf("첫째\r\n둘째");
       }),
       false, nullptr,
       "{\n \"title\": \"보고서\",\n \"due\": \"2025-03-14T00:00:00.000Z\",\n \"notes\": \"첫째\\n둘째\",\n"
       " \"status\": \"needsAction\"\n}"},
      {"an edited task without a due date gets none",
       draft([](TaskDraft& d) {
         d.title = "운동화 수선 맡기기";
         // An edited body starts from the cached task and keeps kind, id and etag in their order.
         // No due date gives no due member, and empty notes give no notes member.
         d.notes = "";
       }),
       false, &open,
       "{\n \"kind\": \"tasks#task\",\n \"id\": \"t1\",\n \"etag\": \"\\\"1\\\"\",\n"
       " \"title\": \"운동화 수선 맡기기\",\n \"status\": \"needsAction\"\n}"},
      {"checking done fills today's completion date",
       draft([](TaskDraft& d) { d.due = base::encodeDate(2025, 3, 20); }), true, &open,
       "{\n \"kind\": \"tasks#task\",\n \"id\": \"t1\",\n \"etag\": \"\\\"1\\\"\",\n"
       " \"title\": \"운동화 수선\",\n \"status\": \"completed\",\n \"due\": \"2025-03-20T00:00:00.000Z\",\n"
       " \"completed\": \"2025-03-12T00:00:00.000Z\"\n}"},
      {"a task done before keeps its completion time", draft([](TaskDraft& d) { d.title = "서류 제출"; }), true,
       &done,
       "{\n \"id\": \"t2\",\n \"title\": \"서류 제출\",\n \"due\": \"2025-03-01T00:00:00.000Z\",\n"
       " \"status\": \"completed\",\n \"completed\": \"2025-03-02T08:15:00.000Z\"\n}"},
      {"opened again: needsAction without completed", TaskDraft{}, false, &done,
       "{\n \"id\": \"t2\",\n \"title\": \"서류\",\n \"due\": \"2025-03-01T00:00:00.000Z\",\n"
       " \"status\": \"needsAction\"\n}"},
      {"a due date removed, the done state untouched", draft([](TaskDraft& d) { d.due = 0; }), std::nullopt, &done,
       "{\n \"id\": \"t2\",\n \"title\": \"서류\",\n \"status\": \"completed\",\n"
       " \"completed\": \"2025-03-02T08:15:00.000Z\"\n}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Across the cases, fields the draft leaves unset keep their cached values, and a due of 0
    // drops the cached due. A task already completed keeps its completed time, while unchecking
    // drops completed and sets needsAction.
    EXPECT_EQ(gsync::bodyText(gsync::taskEditBodyJson(c.draft, c.done, today, c.cached)), c.body);
  }
}

}  // namespace
