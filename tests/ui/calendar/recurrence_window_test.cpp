/*
 * Drives the recurrence editor through simulated clicks and typing, checking the rule string it
 * builds, its status-bar summary and which boxes are shown, enabled or ticked. Each test starts
 * from the same Thursday event and moves between tabs with chooseTab. The asserts show index 0 is
 * daily, 1 weekly, 2 monthly and 3 yearly. Boxes are reached by object name through the small
 * helpers. Dialog tests go through ui::editRecurrence, with the uitest::whenModal handler
 * registered before the modal call. That call returns the rule on OK and std::nullopt otherwise.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "base/datetime.h"
#include "support/ui_test_support.h"
#include "ui/calendar/recurrence_window.h"
#include "support/time_zone.h"

namespace {

using ui::RecurrenceWindow;
using uitest::child;

// Thursday 2 January 2014, 09:00.
// (A function, not a constant: the date encoder sets up its own epoch during
// static initialisation, which may not have run yet for this file.)
base::DateTime startOfEvent() { return base::encodeDateTime(2014, 1, 2, 9, 0); }

using ZoneGuard = testsupport::ScopedTimeZone;

// Clicks a check box on its indicator, the way the user ticks it.
void tick(const QWidget& window, const char* name) {
  // The ASSERTs return only from this helper, not from the calling test, so a missing or hidden
  // box is reported and the test carries on.
  auto* box = child<QCheckBox>(window, name);
  ASSERT_NE(box, nullptr);
  // A hidden box would not take the click, so this fails early and streams the box name to say
  // which one.
  ASSERT_TRUE(box->isVisible()) << name;
  // The point is 7 pixels in from the left edge at half the height, so a 20-pixel-high box is
  // clicked at (7, 10).
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(7, box->height() / 2));
}

void chooseTab(const QWidget& window, int index) {
  auto* tabs = child<QTabBar>(window, "MDTabSet");
  // Clicking the centre of the tab's rectangle lets the tab bar's own mouse handling switch tabs,
  // as a user's click would. The ASSERT then confirms the switch took effect.
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
  ASSERT_EQ(tabs->currentIndex(), index);
}

void typeInto(const QWidget& window, const char* name, const QString& text) {
  auto* edit = child<QLineEdit>(window, name);
  // Clearing with a Delete key press and typing with key clicks makes the edit's change handlers
  // fire as they would for a user.
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

// The result of child is dereferenced directly, so an unknown name here crashes rather than
// failing the test.
bool checked(const QWidget& window, const char* name) { return child<QCheckBox>(window, name)->isChecked(); }

// Converting to std::string lets EXPECT_EQ compare the label with the narrow string literals used
// below.
std::string status(const RecurrenceWindow& window) { return child<QLabel>(window, "StatusBar")->text().toStdString(); }

TEST(RecurrenceWindow, OpensOnTheMonthlyDefaultsAndWeeklyTakesTheStartDay) {
  uitest::application();
  // The arguments are the start, true and an empty rule. An empty rule opens the window on the
  // monthly tab with the default rule and no end date.
  RecurrenceWindow window(startOfEvent(), true, "");
  window.show();
  EXPECT_EQ(window.captionTitle(), QStringLiteral("반복 설정"));
  EXPECT_EQ(child<QTabBar>(window, "MDTabSet")->currentIndex(), 2);
  EXPECT_EQ(window.rule(), "RRULE:FREQ=MONTHLY");
  EXPECT_EQ(status(window), "매월");
  EXPECT_EQ(child<QDateEdit>(window, "DateStart")->date(), QDate(2014, 1, 2));
  EXPECT_EQ(child<QLineEdit>(window, "EdInterval")->text(), QStringLiteral("1"));
  EXPECT_EQ(child<QLabel>(window, "LbIntervalUnit")->text(), QStringLiteral("개월"));
  EXPECT_FALSE(child<QLineEdit>(window, "EdCount")->isVisible());
  EXPECT_FALSE(child<QDateEdit>(window, "DateFinal")->isVisible());

  // The height is taken before switching so the weekly tab's smaller window can be compared
  // against it.
  const int monthlyHeight = window.height();
  chooseTab(window, 1);
  EXPECT_LT(window.height(), monthlyHeight);  // the window fits the tab's boxes
  // The weekly tab ticks the start's weekday. 2 January 2014 is a Thursday, so the rule gets
  // BYDAY=TH and ChkWeeky4 is ticked.
  EXPECT_EQ(window.rule(), "RRULE:FREQ=WEEKLY;BYDAY=TH");
  EXPECT_EQ(status(window), "[매주] 목요일");
  EXPECT_TRUE(checked(window, "ChkWeeky4"));
  EXPECT_EQ(child<QLabel>(window, "LbIntervalUnit")->text(), QStringLiteral("주"));
  // The proposed end date is 35 days after the start: 2 January plus 35 days is 6 February.
  EXPECT_EQ(child<QDateEdit>(window, "DateFinal")->date(), QDate(2014, 2, 6));
  EXPECT_FALSE(child<QWidget>(window, "PnMonthly")->isVisible());

  chooseTab(window, 0);
  EXPECT_EQ(window.rule(), "RRULE:FREQ=DAILY");
  EXPECT_EQ(status(window), "매일");
  tick(window, "ChkDailyMonth3");
  typeInto(window, "EdInterval", "2");
  // The month part comes before INTERVAL in the rule, and the interval is described last in the
  // status.
  EXPECT_EQ(window.rule(), "RRULE:FREQ=DAILY;BYMONTH=3;INTERVAL=2");
  EXPECT_EQ(status(window), "[매일] 3월, 2일마다");
}

TEST(RecurrenceWindow, MonthlyBoxesAreLinked) {
  uitest::application();
  RecurrenceWindow window(startOfEvent(), true, "");
  window.show();
  // The position boxes wait for a weekday.
  EXPECT_FALSE(child<QCheckBox>(window, "ChkMonthLast")->isEnabled());
  // The asserted rule shows these five boxes stand for Monday to Friday, in order.
  for (const char* day : {"ChkMonthWeek1", "ChkMonthWeek2", "ChkMonthWeek3", "ChkMonthWeek4", "ChkMonthWeek5"})
    tick(window, day);
  ASSERT_TRUE(child<QCheckBox>(window, "ChkMonthLast")->isEnabled());
  tick(window, "ChkMonthLast");
  // Ticking the last-position box adds BYSETPOS=-1 after the weekday list.
  EXPECT_EQ(window.rule(), "RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1");
  EXPECT_EQ(status(window), "[매월] 월요일, 화요일, 수요일, 목요일, 금요일중에서 그달의 마지막날");
  // The two position boxes exclude each other.
  tick(window, "ChkMonthADay");
  EXPECT_FALSE(checked(window, "ChkMonthLast"));
  typeInto(window, "EdMonth", "2");
  EXPECT_EQ(window.rule(), "RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=2");
  uitest::saveScreenshot(&window, QStringLiteral("recurrence_window"));

  // An ordinal weekday clears the weekdays and the position.
  tick(window, "ChkMonthLeft9");  // second row, Tuesday
  EXPECT_FALSE(checked(window, "ChkMonthWeek1"));
  EXPECT_FALSE(checked(window, "ChkMonthADay"));
  EXPECT_FALSE(child<QCheckBox>(window, "ChkMonthADay")->isEnabled());
  EXPECT_EQ(window.rule(), "RRULE:FREQ=MONTHLY;BYDAY=2TU");
  tick(window, "ChkMonthRight33");  // last row, Friday
  // A second ordinal is appended, with -1 for the last row.
  EXPECT_EQ(window.rule(), "RRULE:FREQ=MONTHLY;BYDAY=2TU,-1FR");
  EXPECT_EQ(status(window), "[매월] 두번째화요일, 마지막금요일");

  // A day clears the ordinal weekdays.
  tick(window, "ChkMonthDay15");
  EXPECT_FALSE(checked(window, "ChkMonthLeft9"));
  tick(window, "ChkMonthDayLast31");  // "1일" from the end
  // Counted days are listed before days counted from the end, so 15 comes before -1.
  EXPECT_EQ(window.rule(), "RRULE:FREQ=MONTHLY;BYMONTHDAY=15,-1");
  EXPECT_EQ(status(window), "[매월] 15일, 마지막날");

  // Choosing the tab again starts it afresh.
  chooseTab(window, 3);
  chooseTab(window, 2);
  EXPECT_FALSE(checked(window, "ChkMonthDay15"));
  EXPECT_EQ(window.rule(), "RRULE:FREQ=MONTHLY");
}

TEST(RecurrenceWindow, YearlyBoxesAreLinked) {
  uitest::application();
  RecurrenceWindow window(startOfEvent(), true, "");
  window.show();
  chooseTab(window, 3);
  // On the yearly tab the interval unit changes and the month-day grids stay visible.
  EXPECT_EQ(child<QLabel>(window, "LbIntervalUnit")->text(), QStringLiteral("년"));
  EXPECT_TRUE(child<QWidget>(window, "ChkMonthDay")->isVisible());  // the day grids serve this tab too
  // ChkYear stays disabled until a weekday is ticked. Here ChkWeek5 is Friday, as BYDAY=-1FR
  // shows.
  EXPECT_FALSE(child<QCheckBox>(window, "ChkYear")->isEnabled());
  tick(window, "ChkWeek5");
  ASSERT_TRUE(child<QCheckBox>(window, "ChkYearLast")->isEnabled());
  tick(window, "ChkYearLast");
  EXPECT_EQ(window.rule(), "RRULE:FREQ=YEARLY;BYDAY=-1FR");
  // ChkYear unticks ChkYearLast and takes the ordinal from EdWeekTh. Typing 3 gives 3FR, and
  // ticking month box 12 adds BYMONTH=12 ahead of BYDAY.
  tick(window, "ChkYear");
  EXPECT_FALSE(checked(window, "ChkYearLast"));
  typeInto(window, "EdWeekTh", "3");
  tick(window, "ChkYearMonth12");
  EXPECT_EQ(window.rule(), "RRULE:FREQ=YEARLY;BYMONTH=12;BYDAY=3FR");
  EXPECT_EQ(status(window), "[매년] 12월, 세번째금요일");
  // Without a weekday the week number has nothing to count.
  tick(window, "ChkWeek5");
  EXPECT_FALSE(child<QCheckBox>(window, "ChkYear")->isEnabled());
  tick(window, "ChkMonthDayLast31");
  EXPECT_EQ(window.rule(), "RRULE:FREQ=YEARLY;BYMONTH=12;BYMONTHDAY=-1");
}

TEST(RecurrenceWindow, EndOptions) {
  uitest::application();
  // Seoul is UTC+9 with no daylight saving, so a timed end on 31 December at 23:59:59 local time
  // becomes 14:59:59Z. An untimed end is written as a bare date.
  ZoneGuard seoul("Asia/Seoul");
  struct Case {
    bool timed;
    int option;
    const char* count;
    const char* rule;
    const char* status;
  } cases[] = {
      {true, 2, nullptr, "RRULE:FREQ=WEEKLY;BYDAY=TH;UNTIL=20141231T145959Z", "[매주] 목요일, 2014년 12월 31일까지"},
      {false, 2, nullptr, "RRULE:FREQ=WEEKLY;BYDAY=TH;UNTIL=20141231", "[매주] 목요일, 2014년 12월 31일까지"},
      {true, 1, "0", "RRULE:FREQ=WEEKLY;BYDAY=TH", "[매주] 목요일"},
      {true, 1, "7", "RRULE:FREQ=WEEKLY;BYDAY=TH;COUNT=7", "[매주] 목요일, 7회만"},
  };
  for (const Case& c : cases) {
    // Labels any failure with the expected rule, so it is clear which case failed.
    SCOPED_TRACE(c.rule);
    RecurrenceWindow window(startOfEvent(), c.timed, "");
    window.show();
    chooseTab(window, 1);
    auto* options = child<QComboBox>(window, "CbOptions");
    // Index 1 shows the count box and index 2 shows the end-date box. A count of 0 leaves COUNT
    // out of the rule and the status.
    options->setCurrentIndex(c.option);
    EXPECT_EQ(child<QLineEdit>(window, "EdCount")->isVisible(), c.option == 1);
    EXPECT_EQ(child<QDateEdit>(window, "DateFinal")->isVisible(), c.option == 2);
    // Count cases type into EdCount. Date cases set the end date directly on the date edit.
    if (c.count) typeInto(window, "EdCount", QString::fromLatin1(c.count));
    else child<QDateEdit>(window, "DateFinal")->setDate(QDate(2014, 12, 31));
    EXPECT_EQ(window.rule(), c.rule);
    EXPECT_EQ(status(window), c.status);
  }
}

TEST(RecurrenceWindow, OkReturnsTheRuleOfTheClickedBoxes) {
  uitest::application();
  // whenModal is registered before editRecurrence so that the handler runs once the modal window
  // is up. Without it the call would block.
  uitest::whenModal<RecurrenceWindow>([](RecurrenceWindow* window) {
    chooseTab(*window, 3);
    tick(*window, "ChkYearMonth3");
    tick(*window, "ChkWeek1");
    tick(*window, "ChkYear");
    // The window's starting rule is DAILY, and the clicks replace it. Month 3, Monday (ChkWeek1)
    // and ordinal 10 give BYMONTH=3;BYDAY=10MO.
    typeInto(*window, "EdWeekTh", "10");
    QTest::mouseClick(child<QPushButton>(*window, "BtnOk"), Qt::LeftButton);
  });
  EXPECT_EQ(ui::editRecurrence(nullptr, QPoint(50, 50), startOfEvent(), true, "RRULE:FREQ=DAILY"),
            std::optional<std::string>("RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=10MO"));

  // "매일" alone is a rule too.
  uitest::whenModal<RecurrenceWindow>([](RecurrenceWindow* window) {
    // The daily tab with no boxes ticked still yields a complete rule, even though the window
    // opened with an empty rule.
    chooseTab(*window, 0);
    QTest::mouseClick(child<QPushButton>(*window, "BtnOk"), Qt::LeftButton);
  });
  EXPECT_EQ(ui::editRecurrence(nullptr, QPoint(50, 50), startOfEvent(), true, ""),
            std::optional<std::string>("RRULE:FREQ=DAILY"));
}

TEST(RecurrenceWindow, TheEventsRuleIsShownAndKeptWhenClosedWithoutOk) {
  uitest::application();
  enum class Way { Cancel, Escape, CloseButton };
  for (Way way : {Way::Cancel, Way::Escape, Way::CloseButton}) {
    SCOPED_TRACE(static_cast<int>(way));
    bool seen = false;
    // `seen` proves the handler ran. Otherwise std::nullopt could also come from a window that
    // never opened.
    uitest::whenModal<RecurrenceWindow>([&seen, way](RecurrenceWindow* window) {
      seen = true;
      // The passed rule picks the weekly tab and ticks its days and interval. The start's Thursday
      // box stays unticked because the rule decides.
      EXPECT_EQ(child<QTabBar>(*window, "MDTabSet")->currentIndex(), 1);
      EXPECT_TRUE(checked(*window, "ChkWeeky1"));
      EXPECT_TRUE(checked(*window, "ChkWeeky3"));
      EXPECT_FALSE(checked(*window, "ChkWeeky4"));
      EXPECT_EQ(child<QLineEdit>(*window, "EdInterval")->text(), QStringLiteral("2"));
      EXPECT_EQ(status(*window), "[매주] 월요일, 수요일, 2주마다");
      // The extra tick changes the rule, and each of the three ways of closing still has to return
      // std::nullopt.
      tick(*window, "ChkWeeky5");  // changed, then abandoned
      switch (way) {
        case Way::Cancel:
          QTest::mouseClick(child<QPushButton>(*window, "BtnCancel"), Qt::LeftButton);
          break;
        case Way::Escape:
          QTest::keyClick(window, Qt::Key_Escape);
          break;
        case Way::CloseButton:
          QTest::mouseClick(window->closeButton(), Qt::LeftButton);
          break;
      }
    });
    EXPECT_EQ(ui::editRecurrence(nullptr, QPoint(50, 50), startOfEvent(), true, "RRULE:FREQ=WEEKLY;BYDAY=MO,WE;INTERVAL=2"),
              std::nullopt);
    EXPECT_TRUE(seen);
  }
}

TEST(RecurrenceWindow, RulesTheBoxesCannotHoldOpenOnTheMonthlyDefaults) {
  uitest::application();
  // These rules hold two positions, an hourly frequency and an ordinal weekday in a weekly rule.
  // The window falls back to the monthly default for them.
  for (const char* rule : {"RRULE:FREQ=MONTHLY;BYDAY=MO;BYSETPOS=1,2", "RRULE:FREQ=HOURLY", "RRULE:FREQ=WEEKLY;BYDAY=2MO"}) {
    SCOPED_TRACE(rule);
    RecurrenceWindow window(startOfEvent(), true, rule);
    EXPECT_EQ(child<QTabBar>(window, "MDTabSet")->currentIndex(), 2);
    EXPECT_EQ(window.rule(), "RRULE:FREQ=MONTHLY");
  }
  // A single negative position is kept: -2 shows as the last-position box ticked with 2 in
  // EdMonth, and the rule comes back unchanged.
  RecurrenceWindow held(startOfEvent(), true, "RRULE:FREQ=MONTHLY;BYDAY=SA,SU;BYSETPOS=-2");
  EXPECT_TRUE(checked(held, "ChkMonthLast"));
  EXPECT_EQ(child<QLineEdit>(held, "EdMonth")->text(), QStringLiteral("2"));
  EXPECT_EQ(held.rule(), "RRULE:FREQ=MONTHLY;BYDAY=SA,SU;BYSETPOS=-2");
}

}  // namespace
