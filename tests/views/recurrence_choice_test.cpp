/*
 * Tests the recurrence dialog's model. selectTab fills a RecurrenceChoice with a tab's defaults
 * from the event start, and the test cases then tick boxes on top of that. buildRule writes the
 * ticked boxes as RRULE text, and untilValue formats the end date, which depends on the local time
 * zone, so ZoneGuard pins the zone. choiceFromRule reads a rule back into the boxes, or refuses
 * one the boxes cannot show, and recurrenceStatus gives the one-line status text.
 */
#include "views/recurrence_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "base/datetime.h"
#include "calendar/recurrence.h"
#include "support/time_zone.h"

namespace {

using views::RecurrenceChoice;
using views::RecurrenceEnd;
using views::RecurrenceTab;

// The window's defaults for a tab, for an event on Thursday 2 January 2014 at 09:00.
// (A function, not a constant: the date encoder sets up its own epoch during
// static initialisation, which may not have run yet for this file.)
base::DateTime startOfEvent() { return base::encodeDateTime(2014, 1, 2, 9, 0); }

// Each case starts from the tab's fresh defaults; on the weekly tab that already ticks the start's
// weekday, Thursday.
RecurrenceChoice fresh(RecurrenceTab tab) {
  RecurrenceChoice c;
  views::selectTab(c, tab, startOfEvent());
  return c;
}

using ZoneGuard = testsupport::ScopedTimeZone;

// click edits the fresh choice the way a user ticking boxes would, before the rule is built.
struct BuildCase {
  const char* what;
  RecurrenceTab tab;
  std::function<void(RecurrenceChoice&)> click;
  const char* rule;
};

TEST(RecurrenceChoice, BuildsTheRuleOfTheBoxes) {
  // Parts come in the order FREQ, BYMONTH, BYDAY, BYMONTHDAY or BYSETPOS, then INTERVAL, then
  // COUNT or UNTIL. An interval of 1, or one that is not a number, is left out.
  const BuildCase cases[] = {
      {"weekly untouched: the start's weekday", RecurrenceTab::Weekly, [](RecurrenceChoice&) {},
       "RRULE:FREQ=WEEKLY;BYDAY=TH"},
      {"daily alone is kept", RecurrenceTab::Daily, [](RecurrenceChoice&) {}, "RRULE:FREQ=DAILY"},
      {"monthly alone", RecurrenceTab::Monthly, [](RecurrenceChoice&) {}, "RRULE:FREQ=MONTHLY"},
      {"daily in some months, every third day", RecurrenceTab::Daily,
       [](RecurrenceChoice& c) {
         c.dailyMonths[0] = c.dailyMonths[11] = true;
         c.interval = "3";
       },
       "RRULE:FREQ=DAILY;BYMONTH=1,12;INTERVAL=3"},
      {"weekly, unchecked start day, other days", RecurrenceTab::Weekly,
       [](RecurrenceChoice& c) {
         // weeklyDays index 0 is Monday, so indices 0 and 2 give MO,WE; clearing the array also
         // drops the default Thursday.
         c.weeklyDays = {};
         c.weeklyDays[0] = c.weeklyDays[2] = true;
         c.interval = "2";
       },
       "RRULE:FREQ=WEEKLY;BYDAY=MO,WE;INTERVAL=2"},
      {"weekly with nothing checked has no BYDAY", RecurrenceTab::Weekly,
       [](RecurrenceChoice& c) { c.weeklyDays = {}; }, "RRULE:FREQ=WEEKLY"},
      {"monthly weekdays, the last of them", RecurrenceTab::Monthly,
       [](RecurrenceChoice& c) {
         for (int d = 0; d < 5; ++d) c.monthWeekdays[d] = true;
         c.monthLast = true;
       },
       "RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1"},
      {"monthly weekdays, the third of them", RecurrenceTab::Monthly,
       [](RecurrenceChoice& c) {
         // monthWeekdays index 5 and 6 are Saturday and Sunday; monthNth adds the typed position
         // as BYSETPOS.
         c.monthWeekdays[5] = c.monthWeekdays[6] = true;
         c.monthNth = true;
         c.monthNumber = "3";
       },
       "RRULE:FREQ=MONTHLY;BYDAY=SA,SU;BYSETPOS=3"},
      {"position 0 adds no BYSETPOS", RecurrenceTab::Monthly,
       [](RecurrenceChoice& c) {
         c.monthWeekdays[0] = true;
         c.monthNth = true;
         c.monthNumber = "0";
       },
       "RRULE:FREQ=MONTHLY;BYDAY=MO"},
      {"second Tuesday", RecurrenceTab::Monthly, [](RecurrenceChoice& c) { c.monthLeft[7 + 1] = true; },
       "RRULE:FREQ=MONTHLY;BYDAY=2TU"},
      {"last Friday", RecurrenceTab::Monthly, [](RecurrenceChoice& c) { c.monthRight[28 + 4] = true; },
       "RRULE:FREQ=MONTHLY;BYDAY=-1FR"},
      {"first Monday and fifth-from-last Sunday", RecurrenceTab::Monthly,
       [](RecurrenceChoice& c) { c.monthLeft[0] = c.monthRight[6] = true; },
       "RRULE:FREQ=MONTHLY;BYDAY=1MO,-5SU"},
      {"the 15th and the last day", RecurrenceTab::Monthly,
       [](RecurrenceChoice& c) { c.monthDays[14] = c.monthDaysLast[30] = true; },
       "RRULE:FREQ=MONTHLY;BYMONTHDAY=15,-1"},
      {"the 1st and the 31st from the end", RecurrenceTab::Monthly,
       [](RecurrenceChoice& c) { c.monthDays[0] = c.monthDaysLast[0] = true; },
       "RRULE:FREQ=MONTHLY;BYMONTHDAY=1,-31"},
      {"yearly: March, tenth week's Monday", RecurrenceTab::Yearly,
       [](RecurrenceChoice& c) {
         // weekNumber with yearWeek prefixes each ticked weekday with that number: 10 and Monday
         // give 10MO.
         c.yearMonths[2] = true;
         c.yearWeekdays[0] = true;
         c.yearWeek = true;
         c.weekNumber = "10";
       },
       "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=10MO"},
      {"yearly: last Friday of the year", RecurrenceTab::Yearly,
       [](RecurrenceChoice& c) {
         c.yearWeekdays[4] = true;
         c.yearLast = true;
       },
       "RRULE:FREQ=YEARLY;BYDAY=-1FR"},
      {"yearly: every Sunday of May, and the 5th", RecurrenceTab::Yearly,
       [](RecurrenceChoice& c) {
         c.yearMonths[4] = true;
         c.yearWeekdays[6] = true;
         c.monthDays[4] = true;
       },
       "RRULE:FREQ=YEARLY;BYMONTH=5;BYDAY=SU;BYMONTHDAY=5"},
      {"count", RecurrenceTab::Monthly,
       [](RecurrenceChoice& c) {
         c.end = RecurrenceEnd::Count;
         c.count = "12";
       },
       "RRULE:FREQ=MONTHLY;COUNT=12"},
      {"count 0 adds nothing", RecurrenceTab::Monthly,
       [](RecurrenceChoice& c) {
         c.end = RecurrenceEnd::Count;
         c.count = "0";
       },
       "RRULE:FREQ=MONTHLY"},
      {"an interval that is not a number counts as 1", RecurrenceTab::Daily,
       [](RecurrenceChoice& c) { c.interval = "x"; }, "RRULE:FREQ=DAILY"},
      {"all-day end date", RecurrenceTab::Weekly,
       [](RecurrenceChoice& c) {
         c.timed = false;
         c.end = RecurrenceEnd::Until;
         c.until = base::encodeDate(2014, 12, 31);
       },
       "RRULE:FREQ=WEEKLY;BYDAY=TH;UNTIL=20141231"},
  };
  // Each case gets a fresh choice, so clicks from one case never reach the next.
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.what);
    RecurrenceChoice choice = fresh(c.tab);
    c.click(choice);
    EXPECT_EQ(views::buildRule(choice), c.rule);
  }
}

// A timed end date becomes 23:59:59 of that local day, in UTC. Seoul at +9 gives 14:59:59 on the
// same date. New York at -5 in December and -4 in July gives 04:59:59 and 03:59:59 on the next
// day.
TEST(RecurrenceChoice, TimedEndDateIsTheEndOfThatLocalDayInUtc) {
  {
    ZoneGuard seoul("Asia/Seoul");
    EXPECT_EQ(views::untilValue(base::encodeDate(2014, 12, 31), true), "20141231T145959Z");
    RecurrenceChoice c = fresh(RecurrenceTab::Weekly);
    c.end = RecurrenceEnd::Until;
    c.until = base::encodeDate(2014, 12, 31);
    EXPECT_EQ(views::buildRule(c), "RRULE:FREQ=WEEKLY;BYDAY=TH;UNTIL=20141231T145959Z");
  }
  {
    ZoneGuard newYork("America/New_York");
    EXPECT_EQ(views::untilValue(base::encodeDate(2014, 12, 31), true), "20150101T045959Z");
    EXPECT_EQ(views::untilValue(base::encodeDate(2014, 7, 1), true), "20140702T035959Z");
  }
  // An all-day end stays a plain date, whatever the zone.
  EXPECT_EQ(views::untilValue(base::encodeDate(2014, 3, 9), false), "20140309");
}

// The end date chosen in the window is the last day the year index shows.
TEST(RecurrenceChoice, TheEndDateIsTheLastOccurrence) {
  // Weekly from Thursday 4 December gives 4, 11, 18 and 25 December. Even the 23:30 timed start
  // keeps the 25th, because the end is 23:59:59 in Seoul.
  ZoneGuard seoul("Asia/Seoul");
  for (bool timed : {true, false}) {
    SCOPED_TRACE(timed ? "timed" : "all day");
    const base::DateTime start = timed ? base::encodeDateTime(2014, 12, 4, 23, 30) : base::encodeDate(2014, 12, 4);
    RecurrenceChoice c;
    views::selectTab(c, RecurrenceTab::Weekly, start);
    c.timed = timed;
    c.end = RecurrenceEnd::Until;
    c.until = base::encodeDate(2014, 12, 25);
    const auto dates = calendar::expandRule(views::buildRule(c), 2014, start);
    ASSERT_EQ(dates.size(), 4u);
    EXPECT_EQ(base::formatDate(dates.back()), "2014-12-25");
    EXPECT_EQ(calendar::describeRuleLong(views::buildRule(c)), "매주, 목요일, 2014년 12월 25일까지");
  }
}

// Thursday 2 January 2014 gives a daily end on the next Monday, 6 January, a weekly end 35 days
// on, on 6 February, a monthly end of 2 December 2016 and a yearly end five years on.
TEST(RecurrenceChoice, TabDefaults) {
  // Thursday 2 January 2014.
  EXPECT_EQ(base::formatDate(views::defaultEndDate(RecurrenceTab::Daily, startOfEvent())), "2014-01-06");
  EXPECT_EQ(base::formatDate(views::defaultEndDate(RecurrenceTab::Weekly, startOfEvent())), "2014-02-06");
  EXPECT_EQ(base::formatDate(views::defaultEndDate(RecurrenceTab::Monthly, startOfEvent())), "2016-12-02");
  EXPECT_EQ(base::formatDate(views::defaultEndDate(RecurrenceTab::Yearly, startOfEvent())), "2019-01-02");
  // A Monday start: the next Monday, not the same day.
  EXPECT_EQ(base::formatDate(views::defaultEndDate(RecurrenceTab::Daily, base::encodeDate(2014, 1, 6))),
            "2014-01-13");

  // Selecting Monthly again clears the monthly ticks and resets position, interval and end, but
  // also gives monthNumber "1" and count "10". The yearly month ticked earlier remains and shows
  // up once Yearly is selected.
  RecurrenceChoice c = fresh(RecurrenceTab::Monthly);
  c.monthDays[3] = c.monthLeft[2] = c.monthWeekdays[1] = c.monthLast = true;
  c.monthNumber = "4";
  c.interval = "5";
  c.end = RecurrenceEnd::Count;
  c.yearMonths[1] = true;
  views::selectTab(c, RecurrenceTab::Monthly, startOfEvent());
  EXPECT_EQ(views::buildRule(c), "RRULE:FREQ=MONTHLY");
  EXPECT_EQ(c.monthNumber, "1");
  EXPECT_EQ(c.count, "10");
  views::selectTab(c, RecurrenceTab::Yearly, startOfEvent());
  EXPECT_EQ(views::buildRule(c), "RRULE:FREQ=YEARLY;BYMONTH=2");
}

TEST(RecurrenceChoice, RulesGoIntoTheControlsAndBack) {
  ZoneGuard seoul("Asia/Seoul");
  const char* held[] = {
      "RRULE:FREQ=DAILY",
      "RRULE:FREQ=DAILY;BYMONTH=1,12;INTERVAL=3",
      "RRULE:FREQ=WEEKLY",
      "RRULE:FREQ=WEEKLY;BYDAY=MO,WE;INTERVAL=2;UNTIL=20141231T145959Z",
      "RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1",
      "RRULE:FREQ=MONTHLY;BYDAY=SA;BYSETPOS=2;COUNT=4",
      "RRULE:FREQ=MONTHLY;BYDAY=2TU,-1FR",
      "RRULE:FREQ=MONTHLY;BYMONTHDAY=15,-1",
      "RRULE:FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13",
      "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=10MO",
      "RRULE:FREQ=YEARLY;BYDAY=-2SA,-2SU",
      "RRULE:FREQ=YEARLY;BYMONTH=5;BYMONTHDAY=5;UNTIL=20201231",
  };
  // Timed is taken from a trailing Z, so UNTIL values with a time round-trip in Seoul, and
  // date-only ones as plain dates.
  for (const char* rule : held) {
    SCOPED_TRACE(rule);
    const auto choice = views::choiceFromRule(rule, startOfEvent(), std::string(rule).back() == 'Z');
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(views::buildRule(*choice), rule);
  }
  // Written in another order, or with the default interval, still held.
  const auto reordered = views::choiceFromRule("RRULE:FREQ=WEEKLY;INTERVAL=1;BYDAY=WE,MO", startOfEvent(), true);
  ASSERT_TRUE(reordered.has_value());
  EXPECT_EQ(views::buildRule(*reordered), "RRULE:FREQ=WEEKLY;BYDAY=MO,WE");
  EXPECT_EQ(reordered->tab, RecurrenceTab::Weekly);
  // An old end at 00:00 UTC names the same day in Seoul and is shown as that day.
  const auto old = views::choiceFromRule("RRULE:FREQ=DAILY;UNTIL=20141231T000000Z", startOfEvent(), true);
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(old->end, RecurrenceEnd::Until);
  EXPECT_EQ(base::formatDate(old->until), "2014-12-31");
  EXPECT_EQ(views::buildRule(*old), "RRULE:FREQ=DAILY;UNTIL=20141231T145959Z");
}

TEST(RecurrenceChoice, RulesTheControlsCannotHold) {
  // Refused include other frequencies, non-RRULE lines, the empty string, WKST and numbered days
  // on the weekly tab. So are position 6, BYSETPOS without BYDAY or with two values, BYMONTH on
  // the monthly tab and day 32. Also refused are two numbered yearly days, BYWEEKNO, a zero-padded
  // month, COUNT with UNTIL and a malformed UNTIL.
  const char* notHeld[] = {
      "RRULE:FREQ=HOURLY",
      "EXDATE;TZID=Asia/Seoul:20140107T090000",
      "",
      "RRULE:FREQ=WEEKLY;WKST=SU;BYDAY=MO",
      "RRULE:FREQ=WEEKLY;BYDAY=2MO",
      "RRULE:FREQ=MONTHLY;BYDAY=6MO",
      "RRULE:FREQ=MONTHLY;BYSETPOS=1",
      "RRULE:FREQ=MONTHLY;BYDAY=MO;BYSETPOS=1,2",
      "RRULE:FREQ=MONTHLY;BYMONTH=3",
      "RRULE:FREQ=MONTHLY;BYMONTHDAY=32",
      "RRULE:FREQ=YEARLY;BYDAY=1MO,2TU",
      "RRULE:FREQ=YEARLY;BYWEEKNO=20",
      "RRULE:FREQ=DAILY;BYMONTH=03",
      "RRULE:FREQ=DAILY;COUNT=3;UNTIL=20141231",
      "RRULE:FREQ=DAILY;UNTIL=2014XXXX",
  };
  for (const char* rule : notHeld) {
    SCOPED_TRACE(rule);
    EXPECT_FALSE(views::choiceFromRule(rule, startOfEvent(), true).has_value());
  }
}

// Daily shows just "매일"; other frequencies get a bracketed prefix, and COUNT adds a "회만" suffix.
TEST(RecurrenceChoice, StatusText) {
  const struct {
    const char* rule;
    const char* status;
  } cases[] = {
      {"RRULE:FREQ=DAILY", "매일"},
      {"RRULE:FREQ=WEEKLY;BYDAY=TH", "[매주] 목요일"},
      {"RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1",
       "[매월] 월요일, 화요일, 수요일, 목요일, 금요일중에서 그달의 마지막날"},
      {"RRULE:FREQ=MONTHLY;BYMONTHDAY=-1;COUNT=12", "[매월] 마지막날, 12회만"},
  };
  for (const auto& c : cases) EXPECT_EQ(views::recurrenceStatus(c.rule), c.status) << c.rule;
}

}  // namespace
