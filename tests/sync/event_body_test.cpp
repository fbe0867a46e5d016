/*
 * Checks how event and task drafts become the JSON bodies sent to the calendar and tasks APIs. New
 * event bodies are compared as whole text, so member order, escapes and derived values such as
 * default end times are all fixed. Updates are built over a cached item and must keep whatever the
 * draft leaves unset. Offsets in written times come from the event's zone on that date, and
 * wallTimeIn reads stored times back into that zone's wall clock. Each test pins the process zone
 * with ScopedTimeZone, because at() and encodeDateTime give local times read in it.
 */
#include "sync/event_body.h"

#include <gtest/gtest.h>

#include "base/datetime.h"
#include "support/time_zone.h"

namespace {

using gsync::EventDraft;
using gsync::Json;

// Hour and minute default to zero, so at(y, mo, d) is midnight of that day in the pinned zone.
base::DateTime at(int y, int mo, int d, int h = 0, int mi = 0) { return base::encodeDateTime(y, mo, d, h, mi); }

// Every body is compared whole with the JSON it must be: members, values and
// the escapes of the writer.
TEST(EventBody, NewEventBodiesAreExactly) {
  // Seoul keeps no daylight saving time, so every timed body in this test carries +09:00.
  testsupport::ScopedTimeZone zone{"Asia/Seoul"};
  struct Case {
    const char* name;
    EventDraft draft;
    const char* body;
  };
  // The generic lambda accepts each case's own filler lambda, so a draft can be built field by
  // field inside the aggregate initializer of a const array.
  const auto draft = [](auto&& fill) {
    EventDraft d;
    fill(d);
    return d;
  };
  const Case cases[] = {
      {"an end at the start becomes half an hour later",
       draft([](EventDraft& d) {
         d.title = "회의";
         d.start = at(2025, 3, 20, 10, 0);
         // An end equal to the start is replaced by the start plus 30 minutes, so 10:00 gets an
         // end of 10:30.
         d.end = at(2025, 3, 20, 10, 0);
         // Setting timeZone adds a timeZone member beside each dateTime. The next case leaves it
         // empty and gets none.
         d.timeZone = "Asia/Seoul";
       }),
       R"({"summary":"회의","start":{"dateTime":"2025-03-20T10:00:00+09:00","timeZone":"Asia/Seoul"},)"
       R"("end":{"dateTime":"2025-03-20T10:30:00+09:00","timeZone":"Asia/Seoul"}})"},
      {"an end before the start too",
       draft([](EventDraft& d) {
         d.title = "x";
         d.start = at(2025, 3, 20, 23, 50);
         // An end before the start is handled the same way: 23:50 plus 30 minutes gives 00:20 on
         // the next day.
         d.end = at(2025, 3, 20, 9, 0);
       }),
       R"({"summary":"x","start":{"dateTime":"2025-03-20T23:50:00+09:00"},)"
       R"("end":{"dateTime":"2025-03-21T00:20:00+09:00"}})"},
      {"one all-day day ends the next day",
       draft([](EventDraft& d) {
         d.title = "휴가";
         d.allDay = true;
         // With allDay set and no end, the end date is the day after the start, as an exclusive
         // bound: 2025-12-31 ends on 2026-01-01.
         d.start = at(2025, 12, 31);
       }),
       R"({"summary":"휴가","start":{"date":"2025-12-31"},"end":{"date":"2026-01-01"}})"},
      {"three all-day days over a month end, the time of day ignored",
       draft([](EventDraft& d) {
         d.title = "여행";
         d.allDay = true;
         d.start = at(2025, 2, 27, 15, 0);
         // The 15:00 start time is dropped. The inclusive end of 1 March becomes an exclusive 2
         // March, and since 2025 has no 29 February the event covers 27 February, 28 February and
         // 1 March.
         d.end = at(2025, 3, 1);
       }),
       R"({"summary":"여행","start":{"date":"2025-02-27"},"end":{"date":"2025-03-02"}})"},
      {"quotes, backslashes and line breaks are escaped",
       draft([](EventDraft& d) {
         d.title = "\"인용\" C:\\경로";
         // Carriage return, line feed and tab are written as \r, \n and \t escapes. The expected
         // text puts location before description, although the draft sets description first.
         d.description = "첫 줄\r\n둘째 줄\t탭";
         d.location = "A > B";
       }),
       R"({"summary":"\"인용\" C:\\경로","location":"A > B","description":"첫 줄\r\n둘째 줄\t탭"})"},
      {"rules get their prefix; attendees skip empty entries",
       draft([](EventDraft& d) {
         // A rule without a prefix gets "RRULE:", a rule that already has one is left alone, and a
         // blank rule is dropped. Attendee addresses are trimmed and empty ones skipped.
         d.rules = std::vector<std::string>{"FREQ=WEEKLY;BYDAY=MO", " ", "RRULE:FREQ=YEARLY"};
         d.attendees = std::vector<std::string>{" a@b.com ", "", "c@d.com"};
       }),
       R"({"recurrence":["RRULE:FREQ=WEEKLY;BYDAY=MO","RRULE:FREQ=YEARLY"],)"
       R"("attendees":[{"email":"a@b.com"},{"email":"c@d.com"}]})"},
      {"colour and reminders",
       draft([](EventDraft& d) {
         // colorId is an integer in the draft but a string in the body, and it is written after
         // reminders.
         d.colorId = 11;
         // Any given reminders turn off useDefault and are listed as overrides in their given
         // order.
         d.reminders = std::vector<gsync::EventReminder>{{"popup", 10}, {"email", 1440}};
       }),
       R"({"reminders":{"useDefault":false,"overrides":[{"method":"popup","minutes":10},)"
       R"({"method":"email","minutes":1440}]},"colorId":"11"})"},
      {"no reminders given: the calendar's own",
       draft([](EventDraft& d) { d.reminders = std::vector<gsync::EventReminder>{}; }),
       R"({"reminders":{"useDefault":true}})"},
  };
  // dump is compared as a string, and the expected member order is not alphabetical. These cases
  // therefore also fix the order in which eventBodyJson adds members.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty reminders vector is written as useDefault true. An unset one, as in the other
    // cases, writes no reminders member at all.
    EXPECT_EQ(gsync::eventBodyJson(c.draft).dump(), c.body);
    // The text sent is the same JSON.
    EXPECT_EQ(Json::parse(gsync::eventBody(c.draft)).dump(), c.body);
  }
}

// The cached event has members the draft has no field for, such as kind, etag, sequence and
// conferenceData, and these must pass through into the body.
TEST(EventBody, AnUpdateStartsFromTheCachedItem) {
  testsupport::ScopedTimeZone zone{"Asia/Seoul"};
  const Json cached = Json::parse(R"({
    "kind": "calendar#event", "etag": "\"7\"", "id": "ev1", "sequence": 2, "summary": "수영",
    "location": "수영장",
    "start": {"dateTime": "2025-03-04T07:00:00+09:00", "timeZone": "Asia/Seoul"},
    "end": {"dateTime": "2025-03-04T08:00:00+09:00", "timeZone": "Asia/Seoul"},
    "recurrence": ["RRULE:FREQ=WEEKLY;BYDAY=TU", "EXDATE;TZID=Asia/Seoul:20250318T070000", "RDATE;VALUE=DATE:20250401"],
    "attendees": [{"email": "a@b.com", "responseStatus": "accepted"}, {"email": "old@b.com"}],
    "colorId": "3",
    "conferenceData": {"entryPoints": [{"uri": "https://meet.example/abc"}]}})");

  EventDraft title;
  title.title = "수영 (고급)";
  // A draft that sets only the title changes only summary: the body equals the cached item with
  // that one member replaced.
  Json body = gsync::eventBodyJson(title, &cached);
  Json expected = cached;
  expected["summary"] = "수영 (고급)";
  EXPECT_EQ(body, expected);

  EventDraft change;
  change.start = base::encodeDateTime(2025, 3, 6, 7, 30);
  change.end = base::encodeDateTime(2025, 3, 6, 8, 30);
  // The new rule replaces only the RRULE line; the EXDATE and RDATE lines are kept after it.
  change.rules = std::vector<std::string>{"FREQ=WEEKLY;BYDAY=TH"};
  // An attendee already in the cache keeps its cached member, including responseStatus. An address
  // missing from the draft is dropped, and a new one is added with only its email.
  change.attendees = std::vector<std::string>{"a@b.com", "new@b.com"};
  // An empty location and a colorId of 0 remove those members instead of keeping the cached
  // values.
  change.location = "";
  change.colorId = 0;
  body = gsync::eventBodyJson(change, &cached);
  // The zone stays; the series' other lines stay; a known attendee keeps her answer.
  EXPECT_EQ(body["start"].dump(), R"({"dateTime":"2025-03-06T07:30:00+09:00","timeZone":"Asia/Seoul"})");
  EXPECT_EQ(body["recurrence"].dump(),
            R"(["RRULE:FREQ=WEEKLY;BYDAY=TH","EXDATE;TZID=Asia/Seoul:20250318T070000","RDATE;VALUE=DATE:20250401"])");
  EXPECT_EQ(body["attendees"].dump(), R"([{"email":"a@b.com","responseStatus":"accepted"},{"email":"new@b.com"}])");
  EXPECT_FALSE(body.contains("location"));
  EXPECT_FALSE(body.contains("colorId"));
  // Members the draft cannot express, such as conferenceData, are copied unchanged.
  EXPECT_EQ(body["conferenceData"], cached["conferenceData"]);
  EXPECT_EQ(body["etag"], "\"7\"");

  // Timed to all-day: the zone goes with the times; no rule left but RDATE keeps the series.
  EventDraft allDay;
  // Moving to all-day drops the timeZone members along with the dateTimes. With no end given, the
  // end is again the next day.
  allDay.allDay = true;
  allDay.start = base::encodeDate(2025, 3, 6);
  // An empty rules vector removes the RRULE line, while the EXDATE and RDATE lines stay in the
  // series.
  allDay.rules = std::vector<std::string>{};
  body = gsync::eventBodyJson(allDay, &cached);
  EXPECT_EQ(body["start"].dump(), R"({"date":"2025-03-06"})");
  EXPECT_EQ(body["end"].dump(), R"({"date":"2025-03-07"})");
  EXPECT_EQ(body["recurrence"].dump(), R"(["EXDATE;TZID=Asia/Seoul:20250318T070000","RDATE;VALUE=DATE:20250401"])");

  // makeOverwrite edits the body in place, removing etag and sequence.
  gsync::makeOverwrite(body);
  EXPECT_FALSE(body.contains("etag"));
  EXPECT_FALSE(body.contains("sequence"));
}

// Here the process zone itself is New York: 9:00 in January is written with -05:00, and 9:00 in
// July with -04:00.
TEST(EventBody, OffsetsFollowTheZoneOnThatDate) {
  testsupport::ScopedTimeZone zone{"America/New_York"};
  EXPECT_EQ(gsync::localDateTimeText(base::encodeDateTime(2025, 1, 15, 9, 0)), "2025-01-15T09:00:00-05:00");
  EXPECT_EQ(gsync::localDateTimeText(base::encodeDateTime(2025, 7, 15, 9, 0)), "2025-07-15T09:00:00-04:00");
}

// A time the clock skips on the spring change day stands for the hour after
// it; the text must name that moment, not one an hour earlier.
TEST(EventBody, SkippedTimesAreWrittenAsTheTimeTheyStandFor) {
  // The autumn case compares only the first 19 characters, the wall time. This test does not fix
  // which of the two offsets is chosen for the repeated hour.
  testsupport::ScopedTimeZone zone{"America/New_York"};
  // 02:30 on 9 March 2025 does not exist in New York, so it is written as 03:30 with the daylight
  // offset -04:00.
  EXPECT_EQ(gsync::localDateTimeText(base::encodeDateTime(2025, 3, 9, 2, 30)),
            "2025-03-09T03:30:00-04:00");
  // zonedDateTimeText uses the zone it is given, not the process zone. London skips 01:00 to 02:00
  // on 30 March 2025, so 01:30 is written as 02:30+01:00.
  EXPECT_EQ(gsync::zonedDateTimeText(base::encodeDateTime(2025, 3, 30, 1, 30), "Europe/London"),
            "2025-03-30T02:30:00+01:00");
  EXPECT_EQ(gsync::zonedDateTimeText(base::encodeDateTime(2025, 3, 9, 2, 30), "America/New_York"),
            "2025-03-09T03:30:00-04:00");
  // The autumn hour that comes twice keeps its wall time.
  EXPECT_EQ(gsync::zonedDateTimeText(base::encodeDateTime(2025, 11, 2, 1, 30), "America/New_York")
                .substr(0, 19),
            "2025-11-02T01:30:00");
}

// The times typed are the wall clock of the event's zone, whatever the
// machine's: New York's offset is taken for each date, daylight saving time
// included, so the stored moment is the one typed.
TEST(EventBody, TimesInAnotherZoneCarryThatZonesOffset) {
  // None of the cases uses Seoul as the event zone, so a pass shows that the offsets come from the
  // event's zone rather than the machine's.
  testsupport::ScopedTimeZone zone{"Asia/Seoul"};
  struct Case {
    base::DateTime start, end;
    const char* zone;
    const char* body;
  };
  // An equal start and end again gives a 30-minute event. A zone name the system cannot resolve
  // gets dateTimes with no offset at all, and the timeZone member alone says how to read them.
  const Case cases[] = {
      {at(2025, 7, 15, 10, 0), at(2025, 7, 15, 11, 30), "America/New_York",
       R"({"start":{"dateTime":"2025-07-15T10:00:00-04:00","timeZone":"America/New_York"},)"
       R"("end":{"dateTime":"2025-07-15T11:30:00-04:00","timeZone":"America/New_York"}})"},
      {at(2025, 1, 15, 10, 0), at(2025, 1, 15, 10, 0), "America/New_York",
       R"({"start":{"dateTime":"2025-01-15T10:00:00-05:00","timeZone":"America/New_York"},)"
       R"("end":{"dateTime":"2025-01-15T10:30:00-05:00","timeZone":"America/New_York"}})"},
      // Over the spring change: each end takes the offset of its own date.
      {at(2025, 3, 8, 22, 0), at(2025, 3, 9, 9, 0), "America/New_York",
       R"({"start":{"dateTime":"2025-03-08T22:00:00-05:00","timeZone":"America/New_York"},)"
       R"("end":{"dateTime":"2025-03-09T09:00:00-04:00","timeZone":"America/New_York"}})"},
      {at(2025, 7, 15, 10, 0), at(2025, 7, 15, 11, 0), "Europe/London",
       R"({"start":{"dateTime":"2025-07-15T10:00:00+01:00","timeZone":"Europe/London"},)"
       R"("end":{"dateTime":"2025-07-15T11:00:00+01:00","timeZone":"Europe/London"}})"},
      {at(2025, 7, 15, 10, 0), at(2025, 7, 15, 11, 0), "UTC",
       R"({"start":{"dateTime":"2025-07-15T10:00:00+00:00","timeZone":"UTC"},)"
       R"("end":{"dateTime":"2025-07-15T11:00:00+00:00","timeZone":"UTC"}})"},
      // A name the system does not know: Google reads the time in it.
      {at(2025, 7, 15, 10, 0), at(2025, 7, 15, 11, 0), "Mars/Olympus",
       R"({"start":{"dateTime":"2025-07-15T10:00:00","timeZone":"Mars/Olympus"},)"
       R"("end":{"dateTime":"2025-07-15T11:00:00","timeZone":"Mars/Olympus"}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EventDraft draft;
    draft.start = c.start;
    draft.end = c.end;
    draft.timeZone = c.zone;
    // With no title or other fields set, the body holds only start and end.
    EXPECT_EQ(gsync::eventBodyJson(draft).dump(), c.body);
  }
}

// Read back, a stored moment shows the wall clock of the event's zone.
TEST(EventBody, StoredTimesReadBackInTheEventsZone) {
  testsupport::ScopedTimeZone zone{"Asia/Seoul"};
  struct Case {
    const char* dateTime;
    const char* zone;
    const char* wall;
  };
  // The cases cover a "Z" suffix, fractional seconds and an empty zone, which reads in the process
  // zone. For example, 10:00-05:00 is 15:00 UTC, which is 00:00 the next day in Seoul. The unknown
  // zone reads the same way as the empty one.
  const Case cases[] = {
      {"2025-07-15T10:00:00-04:00", "America/New_York", "2025-07-15 10:00"},
      {"2025-01-15T15:00:00Z", "America/New_York", "2025-01-15 10:00"},
      {"2025-01-15T10:00:00-05:00", "Asia/Seoul", "2025-01-16 00:00"},
      {"2025-01-15T10:00:00.000-05:00", "", "2025-01-16 00:00"},  // no zone: the machine's
      {"2025-01-15T10:00:00-05:00", "Mars/Olympus", "2025-01-16 00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dateTime);
    const std::optional<base::DateTime> wall = gsync::wallTimeIn(c.dateTime, c.zone);
    ASSERT_TRUE(wall.has_value());
    EXPECT_EQ(base::formatDateMinute(*wall), c.wall);
  }
  // Text that is not a time gives no value rather than some default date.
  EXPECT_FALSE(gsync::wallTimeIn("not a time", "America/New_York").has_value());
}

TEST(TaskBody, TitleDueAndNotesOverTheCachedTask) {
  const Json cached = Json::parse(R"({"kind":"tasks#task","id":"t1","etag":"\"1\"","title":"우유",
                                      "notes":"옛 메모","status":"needsAction","links":[{"link":"x"}]})");
  gsync::TaskDraft draft;
  // A due date is written as midnight UTC with milliseconds, and because it is new it is appended
  // after the cached members.
  draft.due = base::encodeDate(2025, 3, 14);
  // An empty notes removes the cached notes member. Members the draft leaves unset, such as title,
  // status and links, keep their cached values and order.
  draft.notes = "";
  const Json body = gsync::taskBodyJson(draft, &cached);
  EXPECT_EQ(body.dump(), R"({"kind":"tasks#task","id":"t1","etag":"\"1\"","title":"우유","status":"needsAction",)"
                         R"("links":[{"link":"x"}],"due":"2025-03-14T00:00:00.000Z"})");
  gsync::TaskDraft fresh;
  fresh.title = "새 \"할일\"";
  // Without a cached task only the fields set on the draft appear, and the quotes in the title are
  // escaped.
  EXPECT_EQ(gsync::taskBodyJson(fresh).dump(), R"({"title":"새 \"할일\""})");
}

}  // namespace
