/*
 * Exercises ui::MonthCalendar over an in-memory source under a fixed clock of 20 March 2025 09:30.
 * It covers the cell layout, cell background colours, and clicks and arrow keys that cross into a
 * neighbouring month. It also covers the new-event request for empty future days, typed year and
 * month edits, the navigation buttons and the hover strip. The fixture attaches and shows the
 * widget in SetUp, and each test fills the source before calling showMonth. A final MainWindow
 * test opens a copy of the sample cache and checks the embedded calendar and its link to the
 * schedule list.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <map>
#include <memory>

#include "base/datetime.h"
#include "sync/cache_store.h"
#include "support/cache_fixtures.h"
#include "support/ui_test_support.h"
#include "ui/main/main_views.h"
#include "ui/main/main_window.h"
#include "ui/main/tree_controller.h"
#include "ui/month/month_calendar.h"
#include "ui/month/month_grid_widget.h"
#include "ui/month/month_source.h"
#include "ui/main/schedule_list.h"
#include "support/memory_month_source.h"
#include "support/process_state.h"

namespace {

using base::DateTime;

using uitest::application;
using uitest::screenshotFolder;

// Returns a day value, so subtracting two of them counts days.
DateTime date(int y, int m, int d) { return base::encodeDate(y, m, d); }

// Year indexes, items and holidays held in memory.
class MemorySource : public uitest::MemoryMonthSource {
 public:
  // Seeds the source with two holiday records whose tokens, ho00001 and ho00003, the tests place
  // on days with put().
  MemorySource() : MemoryMonthSource({{"ho00001", false, 1, 1, 1, 0, "신정"}, {"ho00003", false, 1, 3, 1, 0, "삼일절"}}) {}
};

class MonthCalendarTest : public testing::Test {
 protected:
  // Members are built in declaration order, so the clock is fixed before the source and the widget
  // exist, and today is 20 March 2025.
  testsupport::FixedClock clock_{base::encodeDateTime(2025, 3, 20, 9, 30)};
  void SetUp() override {
    calendarWidget.setSource(&source);
    calendarWidget.show();
  }

  int cellOf(DateTime day) const {
    // Cell numbers are day offsets from the first cell. In March 2025, 1 March is a Saturday, so
    // six February days lead and cell 0 is 23 February; 20 March is then cell 25.
    return static_cast<int>(day - calendarWidget.cellDate(0));
  }
  void clickCell(int cell) {
    ui::MonthGrid* grid = calendarWidget.grid();
    // Clicks the centre of the cell so the hit always lands inside it.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(cell).center());
  }
  // A pixel of the cell away from its edges, its mark and its number.
  QColor backgroundPixel(int cell) {
    ui::MonthGrid* grid = calendarWidget.grid();
    const QImage image = grid->grab().toImage();
    const QRect r = grid->cellRect(cell);
    return image.pixelColor(r.left() + 2, r.bottom() - 1);
  }

  QApplication& app = application();  // before any widget
  MemorySource source;
  ui::MonthCalendar calendarWidget;
};

TEST_F(MonthCalendarTest, MonthBeginningOnSundayStartsWithAWholeRowOfThePreviousMonth) {
  // June 2025 begins on a Sunday, which gives a full leading row of seven May days. The end is 7 +
  // 30 = 37, and cell 41 is 5 July.
  calendarWidget.showMonth(date(2025, 6, 10));
  const views::MonthLayout& layout = calendarWidget.monthLayout();
  EXPECT_EQ(layout.leading, 7);
  EXPECT_EQ(layout.end, 37);
  EXPECT_EQ(base::formatDate(calendarWidget.cellDate(0)), "2025-05-25");
  EXPECT_EQ(base::formatDate(calendarWidget.cellDate(6)), "2025-05-31");
  EXPECT_EQ(base::formatDate(calendarWidget.cellDate(7)), "2025-06-01");
  EXPECT_EQ(base::formatDate(calendarWidget.cellDate(41)), "2025-07-05");
  EXPECT_EQ(calendarWidget.grid()->currentCell(), 16);  // 10 + 7 - 1
  EXPECT_EQ(calendarWidget.shownDate(), date(2025, 6, 10));
}

TEST_F(MonthCalendarTest, DecemberViewShowsNextYearsEntries) {
  source.addItem("trip", 1, "스키 여행");
  source.put(date(2026, 1, 1), {"ho00001"});
  source.put(date(2026, 1, 3), {"trip"});
  calendarWidget.showMonth(date(2025, 12, 5));
  // A December view reaches into January, so the source is asked for both years.
  EXPECT_EQ(source.askedYears, (std::vector<int>{2025, 2026}));
  const int newYear = cellOf(date(2026, 1, 1));
  EXPECT_EQ(newYear, 32);  // December 2025 begins on a Monday
  EXPECT_EQ(calendarWidget.entries().tokens[newYear], (std::vector<std::string>{"ho00001"}));
  // cellItems lists "cell=id" pairs for items only: the holiday on cell 32 is absent, and the trip
  // on 3 January is cell 32 + 2 = 34.
  EXPECT_EQ(calendarWidget.cellItems(), (std::vector<std::string>{"34=trip"}));
  // A holiday cell and an item cell get different backgrounds.
  EXPECT_EQ(backgroundPixel(newYear), QColor(255, 242, 240));
  EXPECT_EQ(backgroundPixel(34), QColor(255, 255, 193));
}

TEST_F(MonthCalendarTest, CellBackgroundsShowWhatFallsOnTheDay) {
  source.addItem("weekly", 1, "주간 회의");
  source.addItem("lunch", -1, "점심 약속");
  source.put(date(2025, 3, 5), {"weekly"});
  source.put(date(2025, 3, 1), {"ho00003"});
  source.put(date(2025, 3, 3), {"ho00003", "lunch"});
  calendarWidget.showMonth(date(2025, 3, 20));

  struct Case {
    DateTime day;
    QColor background;
  } cases[] = {
      {date(2025, 3, 5), {255, 255, 193}},   // one weekly item
      {date(2025, 3, 1), {255, 242, 240}},   // one holiday
      {date(2025, 3, 3), {248, 238, 255}},   // a holiday and an item
      {date(2025, 3, 12), {255, 255, 255}},  // nothing
      {date(2025, 3, 20), {255, 209, 134}},  // today, selected
  };
  // The date is streamed so a failing colour names its day.
  for (const Case& c : cases)
    EXPECT_EQ(backgroundPixel(cellOf(c.day)), c.background) << base::formatDate(c.day);

  // Both marks show through on the shared cell: its mark differs from either alone.
  ui::MonthGrid* grid = calendarWidget.grid();
  const QColor several(248, 238, 255);
  // markOf draws the cell's mark over the given background colour. Pixels in the 16x16 corner that
  // differ from that colour are counted, and more than 20 of them means a mark was painted.
  const QImage both = grid->markOf(cellOf(date(2025, 3, 3)), several);
  ASSERT_FALSE(both.isNull());
  int marked = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) marked += both.pixelColor(x, y) != several;
  EXPECT_GT(marked, 20);

  // Creates the screenshot folder in case it does not exist yet, then saves the screenshot.
  QDir().mkpath(screenshotFolder());
  calendarWidget.grab().save(screenshotFolder() + "/month_calendar.png");
}

TEST_F(MonthCalendarTest, PreviousMonthClickShowsThatMonthAndClicksTheDayAgain) {
  source.addItem("dinner", -1, "저녁 모임");
  // 27 February sits in the leading cells of the March view; its day holds an item, a holiday and
  // a token with no item.
  source.put(date(2025, 2, 27), {"dinner", "ho00003", "deleted"});  // "deleted" has no item
  calendarWidget.showMonth(date(2025, 3, 20));
  QSignalSpy selected(&calendarWidget, &ui::MonthCalendar::daySelected);

  // Clicking a leading cell switches to February and then selects the same day in the new layout.
  clickCell(cellOf(date(2025, 2, 27)));
  EXPECT_EQ(calendarWidget.shownDate(), date(2025, 2, 27));
  EXPECT_EQ(calendarWidget.monthLayout().month, 2);
  EXPECT_EQ(calendarWidget.pickedDate(), date(2025, 2, 27));
  ASSERT_EQ(selected.count(), 1);
  EXPECT_EQ(selected[0][0].toDouble(), date(2025, 2, 27));
  // Only the item's id is reported: the holiday token and the token with no record are dropped.
  EXPECT_EQ(selected[0][1].toStringList(), QStringList{QStringLiteral("dinner")});
  // The current cell is recomputed in the February layout, not kept from the March one.
  EXPECT_EQ(calendarWidget.grid()->currentCell(), cellOf(date(2025, 2, 27)));

  // The same for a next-month day, which here is empty and past.
  clickCell(cellOf(date(2025, 3, 2)));
  EXPECT_EQ(calendarWidget.shownDate(), date(2025, 3, 2));
  EXPECT_EQ(selected.count(), 1);

  // A keyboard move acts as a click: Left from 1 March goes back to 28 February.
  calendarWidget.showMonth(date(2025, 3, 1));
  // Left from 1 March steps into February. A second Left reaches 27 February, whose item raises
  // the selection count to 2.
  QTest::keyClick(calendarWidget.grid(), Qt::Key_Left);
  EXPECT_EQ(calendarWidget.shownDate(), date(2025, 2, 28));
  QTest::keyClick(calendarWidget.grid(), Qt::Key_Left);
  EXPECT_EQ(calendarWidget.shownDate(), date(2025, 2, 27));
  EXPECT_EQ(selected.count(), 2);
}

TEST_F(MonthCalendarTest, EmptyDayAfterTodayAsksForANewEvent) {
  calendarWidget.showMonth(date(2025, 3, 20));
  QSignalSpy newEvent(&calendarWidget, &ui::MonthCalendar::newEventRequested);
  QSignalSpy selected(&calendarWidget, &ui::MonthCalendar::daySelected);

  // Neither a past day nor today asks for a new event, though today becomes the picked date.
  clickCell(cellOf(date(2025, 3, 10)));  // past
  clickCell(cellOf(date(2025, 3, 20)));  // today
  EXPECT_EQ(newEvent.count(), 0);
  EXPECT_EQ(calendarWidget.pickedDate(), date(2025, 3, 20));

  // 25 March is after the fixed today and has no entries, so it requests a new event for that day
  // instead of a selection.
  clickCell(cellOf(date(2025, 3, 25)));
  ASSERT_EQ(newEvent.count(), 1);
  EXPECT_EQ(newEvent[0][0].toDouble(), date(2025, 3, 25));
  EXPECT_EQ(selected.count(), 0);
}

TEST_F(MonthCalendarTest, TypedYearOrMonthThatGivesNoDateKeepsTheShownMonth) {
  calendarWidget.showMonth(date(2024, 2, 29));
  const QRect year = ui::MonthCalendar::kYearArea;
  // Clicking the year area opens the year box filled with the shown year.
  QTest::mouseClick(&calendarWidget, Qt::LeftButton, {}, year.center());
  ASSERT_TRUE(calendarWidget.EdYear->isVisible());
  EXPECT_EQ(calendarWidget.EdYear->text(), QStringLiteral("2024"));

  struct Case {
    QLineEdit* box;
    const char* typed;
    const char* shown;
  } cases[] = {
      {calendarWidget.EdYear, "20a4", "2024-02-29"},  // not a number
      {calendarWidget.EdYear, "2025", "2024-02-29"},  // no 29 February in 2025
      {calendarWidget.EdYear, "2028", "2028-02-29"},
      {calendarWidget.EdMonth, "13", "2028-02-29"},
      {calendarWidget.EdMonth, "4", "2028-04-29"},
      {calendarWidget.EdYear, "0", "2028-04-29"},
  };
  for (const Case& c : cases) {
    c.box->show();
    c.box->setText(QString::fromUtf8(c.typed));
    // Return always hides the box, but the shown date changes only when the typed year and month
    // with the kept day form a real date. 2025 has no 29 February, so the date stays; 2028 does,
    // so it moves there. Month 13 and year 0 are refused.
    QTest::keyClick(c.box, Qt::Key_Return);
    EXPECT_FALSE(c.box->isVisible()) << c.typed;
    EXPECT_EQ(base::formatDate(calendarWidget.shownDate()), c.shown) << c.typed;
  }

  // The month area shows the month box and hides the year box; elsewhere hides both.
  QTest::mouseClick(&calendarWidget, Qt::LeftButton, {}, year.center());
  QTest::mouseClick(&calendarWidget, Qt::LeftButton, {}, ui::MonthCalendar::kMonthArea.center());
  EXPECT_FALSE(calendarWidget.EdYear->isVisible());
  EXPECT_TRUE(calendarWidget.EdMonth->isVisible());
  EXPECT_EQ(calendarWidget.EdMonth->text(), QStringLiteral("4"));
  // A click outside both areas hides the open box.
  QTest::mouseClick(&calendarWidget, Qt::LeftButton, {}, QPoint(120, 190));
  EXPECT_FALSE(calendarWidget.EdMonth->isVisible());
}

TEST_F(MonthCalendarTest, ButtonsMoveTheShownDate) {
  source.addItem("meeting", 0, "아침 회의");
  source.put(date(2025, 3, 20), {"meeting"});
  calendarWidget.showMonth(date(2025, 1, 31));
  QTest::mouseClick(calendarWidget.BtnNextMonth, Qt::LeftButton);
  // Starting from 31 January, the next month clamps the day to 28 February.
  EXPECT_EQ(base::formatDate(calendarWidget.shownDate()), "2025-02-28");
  QTest::mouseClick(calendarWidget.BtnPrevYear, Qt::LeftButton);
  // The previous year keeps day 28, although 2024 has a 29 February.
  EXPECT_EQ(base::formatDate(calendarWidget.shownDate()), "2024-02-28");
  QTest::mouseClick(calendarWidget.BtnNextYear, Qt::LeftButton);
  QTest::mouseClick(calendarWidget.BtnPrevMonth, Qt::LeftButton);
  // After the clamp the day stays 28, so returning to January gives the 28th, not the 31st.
  EXPECT_EQ(base::formatDate(calendarWidget.shownDate()), "2025-01-28");

  QSignalSpy selected(&calendarWidget, &ui::MonthCalendar::daySelected);
  // Today jumps to the fixed clock's date and selects it, reporting the item placed on 20 March.
  QTest::mouseClick(calendarWidget.BtnToday, Qt::LeftButton);
  EXPECT_EQ(base::formatDate(calendarWidget.shownDate()), "2025-03-20");
  ASSERT_EQ(selected.count(), 1);
  EXPECT_EQ(selected[0][1].toStringList(), QStringList{QStringLiteral("meeting")});
}

TEST_F(MonthCalendarTest, HoverStripDescribesTheDayAndShortensLongText) {
  source.addItem("weekly", 1, "주간 회의");
  source.addItem("long", -1, std::string("아주 긴 제목의 일정이 여기에 있습니다 그리고 계속 이어집니다"));
  source.put(date(2025, 3, 3), {"ho00003", "weekly"});
  source.put(date(2025, 3, 4), {"long", "weekly"});
  calendarWidget.showMonth(date(2025, 3, 20));
  ui::MonthGrid* grid = calendarWidget.grid();

  QTest::mouseMove(grid, grid->cellRect(cellOf(date(2025, 3, 3))).center());
  // The holiday name comes first, followed by the item text, separated by a comma.
  EXPECT_EQ(calendarWidget.stripText(), QStringLiteral("삼일절, 반복(주): 주간 회의"));
  EXPECT_EQ(grid->hoverCell(), cellOf(date(2025, 3, 3)));

  QTest::mouseMove(grid, grid->cellRect(cellOf(date(2025, 3, 4))).center());
  // A text too long for the strip keeps its start and ends in "..".
  EXPECT_TRUE(calendarWidget.stripText().endsWith(QStringLiteral(".."))) << calendarWidget.stripText().toStdString();
  EXPECT_TRUE(calendarWidget.stripText().startsWith(QStringLiteral("아주 긴")));
  calendarWidget.grab().save(screenshotFolder() + "/month_calendar_hover.png");

  QTest::mouseMove(grid, grid->cellRect(cellOf(date(2025, 3, 12))).center());
  // Hovering a day with nothing on it clears the strip.
  EXPECT_TRUE(calendarWidget.stripText().isEmpty());
}

// The main window over the sample cache: once the items are loaded the month
// shows their marks and the holidays, and a day's items are the marked rows.
TEST(MainWindowMonth, SampleCacheMonthWithMarksAndHolidays) {
  application();
  // Fixes today at 9 March 2025, 10:00, for the month the window shows.
  const testsupport::FixedClock clock(base::encodeDateTime(2025, 3, 9, 10, 0));
  testsupport::TempFolder folder;
  testsupport::copySampleCache(folder.path());
  ui::MainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* month = window.findChild<ui::MonthCalendar*>("ImgSchedule");
  ASSERT_NE(month, nullptr);
  EXPECT_EQ(month->parentWidget(), window.findChild<QWidget*>("PnlMain"));
  EXPECT_EQ(month->geometry(), QRect(10, 10, 225, 243));
  // Before a cache is opened the calendar has no items.
  EXPECT_TRUE(month->cellItems().empty());  // no cache yet

  QSignalSpy done(&window.views()->tree(), &ui::TreeController::itemsLoadingFinished);
  window.views()->openCache(folder.path(), testsupport::kSampleGoogleId, testsupport::kSampleMyName);
  // The spy is connected before openCache, in case loading finishes before openCache returns. So
  // an already-counted signal is accepted, and otherwise the test waits up to 5 s.
  ASSERT_TRUE(done.count() == 1 || done.wait(5000));
  // March 2025 begins on a Saturday: 1 March (삼일절) is cell 6, 3 March (대체공휴일) cell 8.
  ASSERT_EQ(month->monthLayout().month, 3);
  // Cell 8 is 3 March. Its first token is the holiday; the following token is an item.
  const std::vector<std::string>& substitute = month->entries().tokens[8];
  ASSERT_GE(substitute.size(), 2u);
  EXPECT_EQ(substitute.front(), "ho00134");
  const std::vector<std::string>& items = month->cellItems();
  // The holiday token is not listed as an item of the cell, and the item is listed exactly once.
  EXPECT_EQ(std::count(items.begin(), items.end(), "8=ho00134"), 0);
  EXPECT_EQ(std::count(items.begin(), items.end(), "8=" + substitute[1]), 1);
  ui::MonthGrid* grid = month->grid();
  const QImage pixels = grid->grab().toImage();
  auto background = [&](int cell) {
    const QRect r = grid->cellRect(cell);
    return pixels.pixelColor(r.left() + 2, r.bottom() - 1);
  };
  EXPECT_EQ(background(8), QColor(248, 238, 255));
  EXPECT_EQ(background(7), QColor(255, 227, 227));  // the daily item alone
  EXPECT_EQ(background(1), QColor(255, 255, 255));

  // A day's items become the marked rows of the schedule list.
  QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(10).center());
  const std::vector<std::string> ids = views::itemsOfCell(month->entries(), 10);
  auto* list = window.findChild<ui::ScheduleGrid*>("HygPlan");
  int marked = 0;
  // Each row must be marked exactly when its id belongs to the clicked cell's items.
  for (int row = 0; row < list->rowCount(); ++row) {
    const bool expected = std::find(ids.begin(), ids.end(), list->itemAt(row)->id) != ids.end();
    EXPECT_EQ(list->mark(row), expected) << list->itemAt(row)->title;
    marked += list->mark(row);
  }
  EXPECT_GE(marked, 1);
  EXPECT_EQ(month->pickedDate(), date(2025, 3, 5));

  QTest::mouseMove(grid, grid->cellRect(8).center());
  EXPECT_TRUE(month->stripText().startsWith(QStringLiteral("대체공휴일, "))) << month->stripText().toStdString();
  // A short wait lets pending paints finish before the screenshot.
  QTest::qWait(50);
  window.grab().save(screenshotFolder() + "/main_window_month.png");
}

}  // namespace
