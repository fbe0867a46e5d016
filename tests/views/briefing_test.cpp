/*
 * Checks buildBriefing, which takes a moment, a per-year index builder, the holidays and an item
 * lookup, and returns headed lines for the days ahead plus the id of the first item shown. The
 * expected lines show which days get a heading, that timed items carry their time, and that days
 * with nothing to list are left out. noticeLines then compacts those lines for a notice, and
 * joinLines joins lines with newlines.
 */
#include "views/briefing.h"

#include <gtest/gtest.h>

#include "agenda_fixture.h"

namespace {

using viewstest::Agenda;
using viewstest::at;
using viewstest::date;
using Lines = std::vector<std::string>;

// 31 March 2025 is a Monday: its month grid ends on 5 April, the week on 6 April.
TEST(Briefing, WalksTheSevenDatesPastTheEndOfTheMonth) {
  Agenda agenda;
  agenda.timed("meet", "주간 회의", at(2025, 3, 31, 9, 30));
  agenda.allDay("close", "월말 정산", date(2025, 3, 31));
  agenda.task("report", "보고서 제출", date(2025, 4, 2));
  agenda.allDay("hike", "등산", date(2025, 4, 5));
  agenda.timed("family", "가족 모임", at(2025, 4, 6, 18, 0));
  agenda.allDay("later", "다음 달 일", date(2025, 4, 7));
  agenda.holiday("ho00009", 4, 5, "식목일");

  // The briefing covers 31 March to 6 April: 1, 3 and 4 April have nothing and get no heading, the
  // holiday on 5 April adds no line, and 7 April lies past the seventh date.
  const views::Briefing b =
      views::buildBriefing(at(2025, 3, 31, 8, 0), agenda.indexOf(), agenda.holidays(), agenda.lookup());
  EXPECT_EQ(b.lines, (Lines{"[ 오늘 ]", "", "09:30 주간 회의", "월말 정산", "", "[ 모레 ]", "보고서 제출", "",
                            "[ 이번주 토요일 ]", "등산", "", "[ 이번주 일요일 ]", "", "18:00 가족 모임"}));
  EXPECT_EQ(b.firstItemId, "meet");
  EXPECT_EQ(views::noticeLines(b.lines),
            (Lines{"[ 오늘 ]", "09:30 주간 회의", "월말 정산", "", "[ 모레 ]", "보고서 제출", "",
                   "[ 이번주 토요일 ]", "등산", "", "[ 이번주 일요일 ]", "18:00 가족 모임"}));
}

// 31 December 2025 is a Wednesday: the week reads the next year's index, and
// the Monday after it is next week's.
TEST(Briefing, CrossesTheYearAndNamesNextWeek) {
  Agenda agenda;
  // The embedded newline makes this title two lines in the briefing.
  agenda.allDay("new", "새해 첫날\n떡국", date(2026, 1, 1));
  agenda.allDay("sat", "대청소", date(2026, 1, 3));
  // The weekly rule places this item on Monday 5 January 2026, which the briefing reads from the
  // next year's index.
  agenda.timed("mon", "월요 점검", at(2025, 12, 1, 9, 0), {"RRULE:FREQ=WEEKLY;BYDAY=MO"});

  const views::Briefing b =
      views::buildBriefing(date(2025, 12, 31), agenda.indexOf(), agenda.holidays(), agenda.lookup());
  EXPECT_EQ(b.lines, (Lines{"[ 내일 ]", "새해 첫날", "떡국", "", "[ 이번주 토요일 ]", "대청소", "",
                            "[ 다음주 월요일 ]", "", "09:00 월요 점검"}));
  EXPECT_EQ(b.firstItemId, "new");
}

TEST(Briefing, IsEmptyWithOnlyHolidaysDeletedItemsAndLaterDays) {
  Agenda agenda;
  agenda.holiday("ho00005", 5, 5, "어린이날");
  agenda.allDay("gone", "지워진 일", date(2025, 5, 6));
  agenda.forget("gone");  // still in the index, no longer an item
  // 12 May falls past the seven dates from 5 May, so it adds nothing either.
  agenda.allDay("late", "다음 주 일", date(2025, 5, 12));
  const views::Briefing b =
      views::buildBriefing(date(2025, 5, 5), agenda.indexOf(), agenda.holidays(), agenda.lookup());
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(b.firstItemId, "");
}

TEST(NoticeLines, KeepOneEmptyLineBeforeEachLaterHeading) {
  // Leading empty lines and those right after a heading are dropped, while a single empty line
  // stays before the second heading.
  EXPECT_EQ(views::noticeLines({"", "[ 오후 02:05 ]", "", "", "회의", "", "[ 오후 02:10 ]", "통화"}),
            (Lines{"[ 오후 02:05 ]", "회의", "", "[ 오후 02:10 ]", "통화"}));
  EXPECT_EQ(views::joinLines({"a", "", "b"}), "a\n\nb");
}

}  // namespace
