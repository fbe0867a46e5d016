// The compact view on the offscreen platform: its opacity and place, the
// switch from and back to the main window, and its commands against the
// main window signed in to the local Google stand-in.
#include "ui/simple/simple_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QWindow>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <memory>

#include "app/settings.h"
#include "calendar/year_index.h"
#include "support/memory_month_source.h"
#include "support/signed_in_main_window.h"
#include "support/ui_test_support.h"
#include "ui/calendar/event_window.h"
#include "ui/month/month_calendar.h"
#include "ui/month/month_grid_widget.h"
#include "ui/main/reminder_controller.h"
#include "ui/main/tray_controller.h"
#include "support/process_state.h"

namespace {

using uitest::application;

bool onAScreen(const QWidget& w) {
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen->availableGeometry().contains(w.frameGeometry())) return true;
  return false;
}

TEST(CompactView, OpacityAndPlaceAreStoredAndRestored) {
  application();
  const testsupport::FreshSharedRecords records;
  app::settings().simpleGrade = 180;
  app::settings().simpleLeft = 50'000;  // a screen that is no longer there
  app::settings().simpleTop = 40'000;
  uitest::MemoryMonthSource source({});
  const base::DateTime day = base::encodeDate(2025, 3, 12);
  source.put(day, {"meet"});
  source.addItem("meet", -1, "주간 회의");
  ui::MainWindow main;
  {
    ui::CompactWindow simple(main, &source, {});
    EXPECT_EQ(simple.size(), QSize(233, 407));
    EXPECT_EQ(simple.grade(), 180);
    EXPECT_NEAR(simple.windowOpacity(), 180 / 255.0, 0.01);
    simple.setGrade(120);
    EXPECT_EQ(app::settings().simpleGrade, 120);
    simple.setGrade(20);  // below the slider's range
    EXPECT_EQ(simple.grade(), 100);
    simple.setGrade(120);

    simple.showInstead(day);
    EXPECT_TRUE(simple.isVisible());
    EXPECT_TRUE(onAScreen(simple));
    simple.move(40, 60);
    EXPECT_EQ(app::settings().simpleLeft, 40);
    EXPECT_EQ(app::settings().simpleTop, 60);
    uitest::saveScreenshot(&simple, "compact_view");
  }
  ui::CompactWindow again(main, &source, {});
  EXPECT_EQ(again.grade(), 120);
  EXPECT_NEAR(again.windowOpacity(), 120 / 255.0, 0.01);
  again.showInstead(day);
  EXPECT_EQ(again.pos(), QPoint(40, 60));
}

TEST(CompactView, TakesTheMainWindowsPlaceAndGivesItBack) {
  application();
  const testsupport::FreshSharedRecords records;
  uitest::MemoryMonthSource source({});
  ui::MainWindow main;
  auto* button = uitest::child<QPushButton>(main, "BtnSimple");
  EXPECT_FALSE(button->isEnabled());  // no compact view yet
  ui::CompactWindow simple(main, &source, {});
  EXPECT_TRUE(button->isEnabled());
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  button->click();
  EXPECT_FALSE(main.isVisible());
  EXPECT_TRUE(simple.isVisible());
  EXPECT_EQ(simple.calendar()->shownDate(), main.shownDate());
  main.restoreFromTray();
  EXPECT_TRUE(main.isVisible());
  EXPECT_FALSE(simple.isVisible());
}

// The picture sits at (4, 28) with the grid at (18, 87), the pane below the
// caption; the window's shape is the controls, the picture without its
// transparent corners and the caption's letters (the desktop shows between them).
TEST(CompactView, ThePictureTheCaptionAndThePaneShapeTheWindow) {
  application();
  const testsupport::FreshSharedRecords records;
  uitest::MemoryMonthSource source({});
  ui::MainWindow main;
  ui::CompactWindow simple(main, &source, {});
  simple.showInstead(base::encodeDate(2025, 3, 12));
  EXPECT_EQ(simple.calendar()->geometry(), QRect(4, 28, 225, 216));
  EXPECT_EQ(simple.calendar()->grid()->mapTo(&simple, QPoint(0, 0)), QPoint(18, 87));
  EXPECT_EQ(uitest::child<QWidget>(simple, "MemDetail")->geometry(), QRect(4, 268, 225, 135));

  const QRegion shape = simple.mask();
  EXPECT_TRUE(shape.contains(QPoint(116, 128)));  // inside the picture
  EXPECT_FALSE(shape.contains(QPoint(4, 28)));    // its rounded corner
  const QRect caption = simple.captionRect();
  EXPECT_EQ(caption.topLeft(), QPoint(2, 245));  // the anchor (5, 248) less the outline
  const QRegion letters = shape.intersected(caption);
  EXPECT_FALSE(letters.isEmpty());
  EXPECT_NE(letters, QRegion(caption));  // only the letters, not their box

  // White letters inside a dark outline.
  const QImage shot = simple.grab().toImage();
  bool white = false, dark = false;
  for (const QRect& r : letters)
    for (int x = r.left(); x <= r.right(); ++x)
      for (int y = r.top(); y <= r.bottom(); ++y) {
        const QColor c = shot.pixelColor(x, y);
        white |= c == Qt::white;
        dark |= c == QColor(80, 75, 75);
      }
  EXPECT_TRUE(white);
  EXPECT_TRUE(dark);
}

// A single click on the tray icon: the compact view in front, and a shown
// main window above the others until the next reminder tick.
TEST(CompactView, ATrayClickBringsItForwardAndTheMainWindowAboveUntilTheTick) {
  application();
  const testsupport::FreshSharedRecords records;
  uitest::MemoryMonthSource source({});
  ui::MainWindow main;
  ui::CompactWindow simple(main, &source, {});
  simple.showInstead(base::encodeDate(2025, 3, 12));
  simple.hide();
  emit main.tray()->singleClicked();
  EXPECT_FALSE(simple.isVisible());  // a hidden compact view stays hidden
  EXPECT_FALSE(main.topmostAfterActivation());  // and so does the main window

  simple.showInstead(base::encodeDate(2025, 3, 12));
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  emit main.tray()->singleClicked();
  EXPECT_TRUE(simple.isVisible());
  EXPECT_TRUE(main.topmostAfterActivation());
  EXPECT_TRUE(main.windowHandle()->flags() & Qt::WindowStaysOnTopHint);
  main.reminders()->TmrAlarmTimer();
  EXPECT_FALSE(main.topmostAfterActivation());
  EXPECT_FALSE(main.windowHandle()->flags() & Qt::WindowStaysOnTopHint);
}

TEST(CompactView, APositionOffEveryScreenMovesOntoThePrimaryOne) {
  application();
  const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
  const QSize size(233, 407);
  EXPECT_EQ(ui::CompactWindow::visiblePosition(QPoint(30, 40), size), QPoint(30, 40));
  for (const QPoint off : {QPoint(-500, 10), QPoint(primary.right() - 100, 10), QPoint(10, 90'000)})
    EXPECT_TRUE(primary.contains(QRect(ui::CompactWindow::visiblePosition(off, size), size)))
        << off.x() << "," << off.y();
}

// The commands of its menu run the main window's, signed in to the stand-in.
class CompactViewCommands : public uitest::SignedInMainWindowTest {
 protected:
  void SetUp() override {
    SignedInMainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    simple_ = std::make_unique<ui::CompactWindow>(*main_, main_->monthSource(),
                                               [this] { return main_->views()->store(); });
    simple_->showInstead(base::encodeDate(2025, 3, 12));
  }
  void TearDown() override {
    simple_.reset();
    SignedInMainWindowTest::TearDown();
  }

  // A cell of the shown month with exactly one item, a single event.
  int cellWithOneEvent(std::string& id) const {
    ui::MonthCalendar* calendar = simple_->calendar();
    for (int cell = 0; cell < views::kGridCells; ++cell) {
      if (!views::inShownMonth(calendar->monthLayout(), cell)) continue;
      const std::vector<std::string> ids = views::itemsOfCell(calendar->entries(), cell);
      if (ids.size() != 1) continue;
      const gsync::ItemRecord* item = main_->monthSource()->findItem(ids.front());
      if (item && item->kind == gsync::kSingleEvent) {
        id = ids.front();
        return cell;
      }
    }
    return -1;
  }

  static QAction* entry(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
      if (action->text() == text) return action;
    return nullptr;
  }

  std::unique_ptr<ui::CompactWindow> simple_;
};

TEST_F(CompactViewCommands, ADeleteRefreshesItsMonthAndNotTheMainGrid) {
  auto* mainCalendar = uitest::child<ui::MonthCalendar>(*main_, "ImgSchedule");
  mainCalendar->showMonth(base::encodeDate(2025, 3, 12));
  std::string id;
  const int cell = cellWithOneEvent(id);
  ASSERT_GE(cell, 0);
  ASSERT_TRUE(views::cellItemListed(mainCalendar->cellItems(), cell, id));

  QMenu* menu = simple_->cellMenu(cell);
  ASSERT_NE(entry(menu, "이벤트 수정(&E)"), nullptr);
  EXPECT_TRUE(entry(menu, "이벤트 수정(&E)")->isEnabled());
  QAction* remove = entry(menu, "이벤트 삭제(&D)");
  ASSERT_NE(remove, nullptr);
  remove->trigger();

  EXPECT_EQ(main_->monthSource()->findItem(id), nullptr);  // gone from Google and the store
  EXPECT_FALSE(views::cellItemListed(simple_->calendar()->cellItems(), cell, id));
  EXPECT_TRUE(views::cellItemListed(mainCalendar->cellItems(), cell, id));
  EXPECT_FALSE(simple_->actionRunning());
}

// The new event starts on the menu's day, not on the day chosen in the main
// window; cancelling the editor clears the flag.
TEST_F(CompactViewCommands, ANewEventStartsOnTheMenusDayAndACancelClearsTheFlag) {
  auto* mainCalendar = uitest::child<ui::MonthCalendar>(*main_, "ImgSchedule");
  mainCalendar->showMonth(base::encodeDate(2025, 3, 12));
  mainCalendar->dayClick(views::cellOfDay(mainCalendar->monthLayout(), 12));
  ASSERT_EQ(mainCalendar->pickedDate(), base::encodeDate(2025, 3, 12));
  const base::DateTime menuDay = simple_->calendar()->cellDate(20);
  ASSERT_NE(menuDay, base::encodeDate(2025, 3, 12));

  bool runningWhileOpen = false;
  bool opened = false;
  QDate startShown;
  uitest::whenModal<ui::EventWindow>([&](ui::EventWindow* editor) {
    opened = true;
    runningWhileOpen = simple_->actionRunning();
    startShown = uitest::child<QDateEdit>(*editor, "DateStart")->date();
    QTest::keyClick(editor, Qt::Key_Escape);
  });
  QAction* add = entry(simple_->cellMenu(20), "이벤트 추가(&A)");
  ASSERT_NE(add, nullptr);
  add->trigger();
  EXPECT_TRUE(opened);
  EXPECT_TRUE(runningWhileOpen);
  EXPECT_FALSE(simple_->actionRunning());
  EXPECT_EQ(startShown, QDate(base::yearOf(menuDay), base::monthOf(menuDay), base::dayOf(menuDay)));
  EXPECT_EQ(main_->pickedDate(), base::encodeDate(2025, 3, 12));  // the main window's is unchanged
  // A cell without items offers no edit or delete.
  std::string id;
  for (int cell = 0; cell < views::kGridCells; ++cell) {
    if (!views::itemsOfCell(simple_->calendar()->entries(), cell).empty()) continue;
    QMenu* menu = simple_->cellMenu(cell);
    EXPECT_FALSE(entry(menu, "이벤트 수정(&E)")->isEnabled());
    EXPECT_FALSE(entry(menu, "이벤트 삭제(&D)")->isEnabled());
    break;
  }
}

}  // namespace
