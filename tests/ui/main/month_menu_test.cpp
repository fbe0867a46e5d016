// The month calendar's day menu against the Google stand-in: a right click
// on a day offers the add entries with that day as the new item's date, and
// edit and delete for the day's items, one entry per item when there are
// several.
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

#include "base/datetime.h"
#include "calendar/lunar.h"
#include "support/signed_in_main_window.h"
#include "support/ui_test_support.h"
#include "ui/calendar/event_window.h"
#include "ui/month/month_calendar.h"
#include "ui/month/month_grid_widget.h"
#include "views/month_grid.h"

namespace {

using uitest::child;

class MonthMenuTest : public uitest::SignedInMainWindowTest {
 protected:
  void SetUp() override {
    SignedInMainWindowTest::SetUp();
    month_ = child<ui::MonthCalendar>(*main_, "ImgSchedule");
    month_->showMonth(base::encodeDate(2025, 3, 12));  // the stand-in's today
  }

  // A cell of the shown month whose day holds `count` items (exactly, or at
  // least with `orMore`), all of them events.
  int cellWithItems(std::size_t count, bool orMore = false) {
    for (int cell = 0; cell < views::kGridCells; ++cell) {
      if (!views::inShownMonth(month_->monthLayout(), cell)) continue;
      const std::vector<const gsync::ItemRecord*> items = itemsOf(cell);
      const bool events = std::none_of(items.begin(), items.end(),
                                       [](const gsync::ItemRecord* item) { return item->list->isTaskList; });
      if (events && (items.size() == count || (orMore && items.size() > count))) return cell;
    }
    return -1;
  }
  std::vector<const gsync::ItemRecord*> itemsOf(int cell) {
    std::vector<const gsync::ItemRecord*> items;
    for (const std::string& id : views::itemsOfCell(month_->entries(), cell))
      if (const gsync::ItemRecord* item = main_->views()->store()->findItem(id)) items.push_back(item);
    return items;
  }

  // Right-clicks the cell; `choose` gets the menu and returns the entry to
  // trigger (null: the menu just closes).  The event window it opens is
  // handed to `inspect`.
  void useMenu(int cell, const std::function<QAction*(QMenu*)>& choose,
               const std::function<void(ui::EventWindow*)>& inspect = {}) {
    bool opened = false;
    if (inspect)
      uitest::whenModal<ui::EventWindow>([&](ui::EventWindow* w) {
        opened = true;
        inspect(w);
        w->close();
      });
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu || !menu->isVisible()) return;
      poll.stop();
      // The entry acts while its menu still exists, as a click on it would.
      QAction* chosen = choose(menu);
      menu->close();
      if (chosen) chosen->trigger();
    });
    poll.start();
    ui::MonthGrid* grid = month_->grid();
    const QPoint at = grid->cellRect(cell).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->mapToGlobal(at));
    QApplication::sendEvent(grid, &event);
    if (inspect) EXPECT_TRUE(opened);
  }

  static QAction* entry(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
      if (action->text() == text) return action;
    return nullptr;
  }

  ui::MonthCalendar* month_ = nullptr;
};

TEST_F(MonthMenuTest, AddEntriesOpenTheEventWindowOnTheMenusDay) {
  const int cell = cellWithItems(0);
  ASSERT_GE(cell, 0);
  const base::Date day = base::decodeDate(month_->cellDate(cell));
  const QDate expected(day.year, day.month, day.day);

  useMenu(
      cell,
      [&](QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions())
          if (!action->isSeparator()) texts << action->text();
        EXPECT_EQ(texts, (QStringList{"이벤트 추가(&E)", "음력 이벤트 추가(&L)", "할일 추가(&T)", "이벤트 수정(&U)",
                                      "이벤트 삭제(&R)"}));
        // An empty day has nothing to change or delete.
        EXPECT_FALSE(entry(menu, QStringLiteral("이벤트 수정(&U)"))->isEnabled());
        EXPECT_FALSE(entry(menu, QStringLiteral("이벤트 삭제(&R)"))->isEnabled());
        return entry(menu, QStringLiteral("이벤트 추가(&E)"));
      },
      [&](ui::EventWindow* w) {
        EXPECT_EQ(child<QDateEdit>(*w, "DateStart")->date(), expected);
        EXPECT_EQ(child<QComboBox>(*w, "CbDayType")->currentIndex(), 0);
      });

  useMenu(
      cell, [&](QMenu* menu) { return entry(menu, QStringLiteral("음력 이벤트 추가(&L)")); },
      [&](ui::EventWindow* w) {
        EXPECT_EQ(child<QComboBox>(*w, "CbDayType")->currentIndex(), 1);
        EXPECT_TRUE(child<QDateEdit>(*w, "DateLunar")->isVisible());
        // The lunar date is that of the menu's day.
        const calendar::LunarResult lunar = calendar::solarToLunar(base::encodeDate(day.year, day.month, day.day));
        ASSERT_TRUE(lunar.ok);
        EXPECT_EQ(child<QDateEdit>(*w, "DateLunar")->date(), QDate(lunar.year, lunar.month, lunar.day));
      });
}

TEST_F(MonthMenuTest, EditOpensTheDaysItemOrTheOneChosenAmongSeveral) {
  const int single = cellWithItems(1);
  ASSERT_GE(single, 0);
  const gsync::ItemRecord* only = itemsOf(single).front();
  useMenu(
      single,
      [&](QMenu* menu) {
        QAction* edit = entry(menu, QStringLiteral("이벤트 수정(&U)"));
        EXPECT_TRUE(edit->isEnabled());
        EXPECT_EQ(edit->menu(), nullptr);
        EXPECT_EQ(edit->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
        return edit;
      },
      [&](ui::EventWindow* w) {
        EXPECT_EQ(child<QLineEdit>(*w, "EdName")->text().toStdString(), only->title);
      });

  const int several = cellWithItems(2, /*orMore=*/true);
  ASSERT_GE(several, 0);
  const std::vector<const gsync::ItemRecord*> items = itemsOf(several);
  // The last item of the day, chosen by its title.
  const gsync::ItemRecord* chosen = items.back();
  useMenu(
      several,
      [&](QMenu* menu) -> QAction* {
        QAction* edit = entry(menu, QStringLiteral("이벤트 수정(&U)"));
        if (!edit || !edit->menu()) {
          ADD_FAILURE() << "no entry per item";
          return nullptr;
        }
        QStringList titles;
        for (QAction* each : edit->menu()->actions()) titles << each->text();
        EXPECT_EQ(titles.size(), static_cast<int>(items.size()));
        return entry(edit->menu(), QString::fromStdString(chosen->title));
      },
      [&](ui::EventWindow* w) {
        EXPECT_EQ(child<QLineEdit>(*w, "EdName")->text().toStdString(), chosen->title);
      });
}

}  // namespace
