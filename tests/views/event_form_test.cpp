#include "views/event_form.h"

#include <gtest/gtest.h>

#include "base/datetime.h"

namespace {

using views::ReminderGrid;
using views::ReminderRow;

// Stored minutes come back as the row the grid shows, and the row's minutes
// are the stored ones again.
TEST(ReminderRows, StoredMinutesShowInTheLargestFittingUnit) {
  struct Case {
    int minutes;
    const char* value;
    const char* unit;
  };
  const Case cases[] = {
      {0, "0", "분"},        {30, "30", "분"},      {60, "60", "분"},     {90, "90", "분"},
      {120, "2", "시간"},    {1440, "1", "일"},     {2000, "1.38888888888889", "일"},
      {2880, "2", "일"},     {10080, "1", "주"},    {40320, "4", "주"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minutes);
    const ReminderRow row = views::reminderRowOf(views::kEmail, c.minutes);
    EXPECT_EQ(views::reminderValueText(row.value), c.value);
    EXPECT_EQ(row.unit, c.unit);
    EXPECT_EQ(ReminderGrid::minutesOf(row), c.minutes);
  }
}

TEST(ReminderRows, TypedCellsMakeAndChangeRows) {
  ReminderGrid grid;
  // The entry row: a value typed alone makes a popup row in minutes.
  EXPECT_EQ(grid.edit(0, ReminderGrid::kValue, " 15 ", false), "");
  EXPECT_EQ(grid.rows(), (std::vector<ReminderRow>{{"팝업", 15, "분"}}));
  // A method typed on an all-day event: one day before.
  EXPECT_EQ(grid.edit(1, ReminderGrid::kMethod, "이메일", true), "");
  EXPECT_EQ(grid.rows()[1], (ReminderRow{"이메일", 1, "일"}));
  EXPECT_FALSE(grid.canAdd());
  EXPECT_EQ(grid.edit(2, ReminderGrid::kValue, "5", false), "알림은 두 개까지 설정할 수 있습니다.");
  EXPECT_EQ(grid.rows().size(), 2u);

  // A changed unit starts from its usual amount; a typed value keeps its digits.
  EXPECT_EQ(grid.edit(0, ReminderGrid::kUnit, "시간", false), "");
  EXPECT_EQ(grid.rows()[0], (ReminderRow{"팝업", 1, "시간"}));
  EXPECT_EQ(grid.edit(0, ReminderGrid::kValue, "2.5시간", false), "");
  EXPECT_EQ(ReminderGrid::minutesOf(grid.rows()[0]), 150);
  EXPECT_EQ(grid.edit(0, ReminderGrid::kUnit, "분", false), "");
  EXPECT_EQ(grid.rows()[0].value, 30);
  EXPECT_EQ(grid.edit(1, ReminderGrid::kUnit, "주", false), "");
  EXPECT_EQ(grid.edit(1, ReminderGrid::kValue, "4", false), "");
  EXPECT_EQ(ReminderGrid::minutesOf(grid.rows()[1]), 40320);

  // Refusals leave the rows as they were; empty text and the delete column do nothing.
  const std::vector<ReminderRow> before = grid.rows();
  struct Refusal {
    int column;
    const char* text;
    const char* message;
  };
  const Refusal refusals[] = {
      {ReminderGrid::kValue, "5", "알림은 최대 40320분(4주) 전까지 설정할 수 있습니다."},
      {ReminderGrid::kValue, "abc", "알림 시간은 숫자로 입력하세요."},
      {ReminderGrid::kValue, "99999999999999999999", "알림 시간은 숫자로 입력하세요."},
      {ReminderGrid::kMethod, "문자", "알림 방법은 '팝업' 또는 '이메일'입니다."},
      {ReminderGrid::kUnit, "달", "알림 단위는 '분', '시간', '일', '주' 가운데 하나입니다."},
      {ReminderGrid::kValue, "   ", ""},
      {ReminderGrid::kDelete, "x", ""},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(grid.edit(1, r.column, r.text, false), r.message);
    EXPECT_EQ(grid.rows(), before);
  }
  grid.remove(0);
  EXPECT_EQ(grid.rows(), (std::vector<ReminderRow>{before[1]}));
  EXPECT_TRUE(grid.canAdd());
  grid.remove(5);  // no such row
  EXPECT_EQ(grid.rows().size(), 1u);
}

TEST(DayCounter, CountsFromTheBaseDayAsTheFirst) {
  const base::DateTime base = base::encodeDate(2025, 3, 1);
  struct Case {
    const char* count;
    const char* day;  // empty: refused
  };
  const Case cases[] = {{"1", "2025-03-01"}, {"100", "2025-06-08"}, {" 366 ", "2026-03-01"},
                        {"0", ""},           {"-3", ""},          {"열흘", ""},
                        {"", ""},            {"1.5", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    const views::CountedDay result = views::countedDay(base, c.count);
    if (*c.day) {
      ASSERT_TRUE(result.day.has_value());
      EXPECT_EQ(base::formatDate(*result.day), c.day);
    } else {
      EXPECT_FALSE(result.day.has_value());
      EXPECT_EQ(result.message, "날짜 수는 1 이상의 숫자로 입력하세요.");
    }
  }
  EXPECT_FALSE(views::countedDay(base::encodeDate(9999, 12, 1), "100").day.has_value());
}

// Squares of 16 pixels every 23 from x = 9 on the row from y = 6.
TEST(ColourRow, AClickPicksTheSquareUnderIt) {
  struct Case {
    int x, y;
    std::optional<int> colour;
  };
  const Case cases[] = {
      {9, 6, 1},    {24, 21, 1},  {25, 10, std::nullopt}, {31, 10, std::nullopt}, {32, 10, 2},
      {8, 10, std::nullopt},      {10, 5, std::nullopt},  {10, 22, std::nullopt},  {9 + 23 * 10, 6, 11},
      {9 + 23 * 11, 6, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(views::colourAt(c.x, c.y, 11), c.colour);
  }
  // Drawing and hit-testing agree for every square.
  for (int n = 1; n <= 11; ++n) {
    const views::SquarePlace square = views::colourSquare(n);
    EXPECT_EQ(views::colourAt(square.x, square.y, 11), n);
    EXPECT_EQ(views::colourAt(square.x + square.size - 1, square.y + square.size - 1, 11), n);
    EXPECT_LE(square.x + square.size, views::colourRowWidth(11));
  }
}

// 음력 1월 1일 is Seollal: 2025-01-29, 2026-02-17.
TEST(LunarEvent, StartsOnThisYearsSolarDayOrNextYearsOnceItPassed) {
  views::LunarEventDays days = views::lunarEventDays(2025, 1, 1, base::encodeDate(2025, 1, 10));
  ASSERT_TRUE(days.ok) << days.message;
  EXPECT_EQ(base::formatDate(days.start), "2025-01-29");
  EXPECT_EQ(base::formatDate(days.ownYear), "2025-01-29");

  days = views::lunarEventDays(2025, 1, 1, base::encodeDate(2025, 3, 1));
  ASSERT_TRUE(days.ok);
  EXPECT_EQ(base::formatDate(days.start), "2026-02-17");
  EXPECT_EQ(base::formatDate(days.ownYear), "2025-01-29");

  // The day itself still counts as this year's.
  days = views::lunarEventDays(1990, 1, 1, base::encodeDate(2025, 1, 29));
  ASSERT_TRUE(days.ok);
  EXPECT_EQ(base::formatDate(days.start), "2025-01-29");
  EXPECT_EQ(base::formatDate(days.ownYear), "1990-01-27");

  // A lunar day the lunar calendar lacks.
  days = views::lunarEventDays(2025, 13, 1, base::encodeDate(2025, 3, 1));
  EXPECT_FALSE(days.ok);
  EXPECT_FALSE(days.message.empty());
}

}  // namespace
