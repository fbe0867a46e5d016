/*
 * Drives views::Reminders with clock times given as fractional days, together with a callback that
 * lists the agenda's timed occurrences in a range, and checks which ticks return lines and which
 * report a new day. occurrencesOf binds views::timedOccurrences to an Agenda fixture, and
 * tickThrough ticks a Reminders object second by second, keeping only the ticks that announced
 * something. The tests expect each timed occurrence to be announced once, ten minutes ahead,
 * including across midnight and for every week of a weekly series, and a multi-day occurrence to
 * be found only on its start day. A last test covers how NoticeSlots places, raises, replaces and
 * frees texts.
 */
#include "views/reminders.h"

#include <gtest/gtest.h>

#include "agenda_fixture.h"

namespace {

using viewstest::Agenda;
using viewstest::at;
using viewstest::date;
using Lines = std::vector<std::string>;

// The lambda captures the agenda by reference, so the agenda must outlive the returned callback;
// each call reads the agenda's index, holidays and lookup as they are at that moment.
views::Reminders::Occurrences occurrencesOf(Agenda& agenda) {
  return [&agenda](base::DateTime from, base::DateTime to) {
    return views::timedOccurrences(from, to, agenda.indexOf(), agenda.holidays(), agenda.lookup());
  };
}

// Ticks every second from `from` to `to`; the ticks that announced something.
std::vector<std::pair<base::DateTime, Lines>> tickThrough(views::Reminders& reminders,
                                                          Agenda& agenda, base::DateTime from,
                                                          base::DateTime to) {
  std::vector<std::pair<base::DateTime, Lines>> announced;
  const auto occurrences = occurrencesOf(agenda);
  // Times are in days, so 1.0 / 86400 is one second.
  for (base::DateTime t = from; t <= to; t += 1.0 / 86400) {
    views::Reminders::Tick tick = reminders.tick(t, occurrences);
    if (!tick.lines.empty()) announced.emplace_back(t, std::move(tick.lines));
  }
  return announced;
}

// Only the timed event may be announced; the all-day event and the task on the same date must
// produce no lines.
TEST(Reminders, AnnouncesATimedEventOnceFromTenMinutesBefore) {
  Agenda agenda;
  agenda.timed("call", "거래처 통화", at(2025, 3, 18, 14, 5));
  agenda.allDay("day", "종일 일정", date(2025, 3, 18));
  agenda.task("task", "할 일", date(2025, 3, 18));
  views::Reminders reminders(at(2025, 3, 18, 13, 50));
  const auto announced = tickThrough(reminders, agenda, at(2025, 3, 18, 13, 50), at(2025, 3, 18, 14, 6));
  ASSERT_EQ(announced.size(), 1u);
  // 14:05 minus ten minutes is 13:55; a tolerance of one and a half seconds covers the one-second
  // tick grid and the rounding of the summed steps.
  EXPECT_NEAR(announced[0].first, at(2025, 3, 18, 13, 55), 1.5 / 86400);
  // The first line is the 14:05 start in twelve-hour form with its day-half marker, and the second
  // is the title.
  EXPECT_EQ(announced[0].second, (Lines{"[ 오후 02:05 ]", "거래처 통화"}));
}

TEST(Reminders, AnnouncesEachOccurrenceOfAWeeklyEvent) {
  Agenda agenda;
  agenda.timed("weekly", "주간 회의", at(2025, 3, 4, 9, 0), {"RRULE:FREQ=WEEKLY;BYDAY=TU"});
  views::Reminders reminders(at(2025, 3, 4, 8, 0));
  const auto occurrences = occurrencesOf(agenda);
  int announcedDays = 0;
  for (int week = 0; week < 3; ++week) {
    const base::DateTime day = date(2025, 3, 4) + 7 * week;
    // The 08:00 tick's lines are ignored; it only moves the object on to that week's date.
    reminders.tick(day + 8.0 / 24, occurrences);  // takes the new day
    // 8/24 + 55/1440 of a day is 08:55, five minutes before the 09:00 start and so inside the
    // ten-minute window.
    const Lines lines = reminders.tick(day + 8.0 / 24 + 55.0 / 1440, occurrences).lines;
    EXPECT_EQ(lines, (Lines{"[ 오전 09:00 ]", "주간 회의"})) << week;
    // 08:58 is still inside the window, so an empty result shows the occurrence is announced only
    // once.
    EXPECT_TRUE(reminders.tick(day + 8.0 / 24 + 58.0 / 1440, occurrences).lines.empty());
    announcedDays += lines.empty() ? 0 : 1;
    // No day between the occurrences announces it.
    EXPECT_TRUE(reminders.tick(day + 1 + 8.0 / 24 + 55.0 / 1440, occurrences).lines.empty());
  }
  EXPECT_EQ(announcedDays, 3);
}

TEST(Reminders, AnnouncesAcrossMidnightAndMarksTheNewDayOnce) {
  Agenda agenda;
  // Adding 1 to a DateTime adds one day, so this is 00:03 on the next date.
  agenda.timed("late", "자정 직후", at(2025, 12, 31, 0, 3) + 1);  // 1 January 2026, 00:03
  views::Reminders reminders(at(2025, 12, 31, 23, 50));
  const auto occurrences = occurrencesOf(agenda);
  EXPECT_EQ(reminders.tick(at(2025, 12, 31, 23, 55), occurrences).lines,
            (Lines{"[ 오전 12:03 ]", "자정 직후"}));
  int newDays = 0;
  // The ticks run from two seconds before midnight to ten seconds after, so the day change falls
  // among them exactly once.
  for (base::DateTime t = at(2025, 12, 31, 23, 59, 58); t < at(2026, 1, 1, 0, 0, 10); t += 1.0 / 86400) {
    const views::Reminders::Tick tick = reminders.tick(t, occurrences);
    newDays += tick.newDay ? 1 : 0;
    EXPECT_TRUE(tick.lines.empty());  // announced before midnight already
  }
  EXPECT_EQ(newDays, 1);
  EXPECT_EQ(reminders.today(), date(2026, 1, 1));
}

// The second monthly occurrence runs from 2 July 10:00 to 4 July 18:00, and a ten-minute window
// around 10:00 on each of those days must find it only on 2 July, the day it starts.
TEST(Reminders, AnEventLastingSeveralDaysStartsOnce) {
  // A monthly series whose occurrences last three days each.
  calendar::YearIndexRecords records;
  views::AgendaItem longTrip{"trip3", "긴 출장", 2, true, at(2025, 6, 2, 10, 0), at(2025, 6, 4, 18, 0)};
  records.add({"trip3", "primary", 2, true, longTrip.start, longTrip.end, {"RRULE:FREQ=MONTHLY;COUNT=2"}, {}});
  // The year index is rebuilt from the records for whichever year a query asks about.
  const views::YearIndexOf indexOf = [&records](int year) {
    return calendar::makeYearIndex(year, {}, records);
  };
  const views::AgendaLookup lookup = [&longTrip](const std::string& id) -> std::optional<views::AgendaItem> {
    if (id == longTrip.id) return longTrip;
    return std::nullopt;
  };
  for (int day = 2; day <= 4; ++day) {
    const auto found = views::timedOccurrences(at(2025, 7, day, 9, 55), at(2025, 7, day, 10, 5),
                                               indexOf, {}, lookup);
    EXPECT_EQ(found.size(), day == 2 ? 1u : 0u) << day;
  }
}

// Placing a text already shown reports existing and reuses its slot; new texts fill the slots in
// order, and once all kCount are taken a new text goes to slot 0, the oldest, with replaces set.
TEST(NoticeSlots, SameTextRaisesAndTheTwentyFirstReplacesTheOldest) {
  views::NoticeSlots slots;
  const views::NoticeSlots::Placement first = slots.place("알림 0");
  EXPECT_TRUE(first.first);
  EXPECT_EQ(first.slot, 0);
  const views::NoticeSlots::Placement again = slots.place("알림 0");
  EXPECT_TRUE(again.existing);
  EXPECT_EQ(again.slot, 0);
  for (int i = 1; i < views::NoticeSlots::kCount; ++i) {
    const auto p = slots.place("알림 " + std::to_string(i));
    // Apart from the very first placement, new texts in free slots set none of the three flags.
    EXPECT_FALSE(p.existing || p.replaces || p.first);
    EXPECT_EQ(p.slot, i);
  }
  const views::NoticeSlots::Placement twentyFirst = slots.place("알림 20");
  EXPECT_EQ(twentyFirst.slot, 0);
  EXPECT_TRUE(twentyFirst.replaces);
  EXPECT_EQ(slots.text(0), "알림 20");
  // A closed slot is free again, and its text opens a new notice.
  slots.release(1);
  EXPECT_FALSE(slots.occupied(1));
  // Slot 1's text went with the release, so placing it again opens a new notice rather than
  // raising one.
  const views::NoticeSlots::Placement reopened = slots.place("알림 1");
  EXPECT_FALSE(reopened.existing);
  EXPECT_EQ(reopened.slot, 1);
  EXPECT_FALSE(reopened.replaces);
}

}  // namespace
