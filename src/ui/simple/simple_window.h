// The compact view "간편 보기" (CompactWindow): a small frameless window with the
// month calendar, a menu button, an opacity slider and a read-only pane that
// describes the chosen day.  It takes the main window's place on the desktop
// and runs the main window's item commands from its own context menu.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "ui/main/main_window.h"

class QMenu;
class QSlider;
class QTextBrowser;
class QToolButton;

namespace gsync {
class CacheStore;
struct ItemRecord;
}

namespace ui {

class MonthCalendar;
class MonthSource;

class CompactWindow : public QWidget, public CompactView {
  Q_OBJECT
 public:
  static constexpr int kWidth = 233;
  static constexpr int kHeight = 407;
  static constexpr int kMinGrade = 100;
  static constexpr int kMaxGrade = 255;

  using StoreGetter = std::function<gsync::CacheStore*()>;
  // Registers itself with the main window; `source` gives the month entries
  // (the main window's), `store` the cached items for the day pane.
  CompactWindow(MainWindow& main, MonthSource* source, StoreGetter store);
  ~CompactWindow() override;

  // CompactView
  void showInstead(double date) override;
  void hideView() override { hide(); }
  bool viewShown() const override { return isVisible(); }
  void bringToFront() override;
  void refreshMonth() override;
  bool actionRunning() const override { return actionRunning_; }
  double pickedDate() const override;

  // Opacity 100 (see-through) ... 255 (opaque); stored in the settings.
  int grade() const;
  void setGrade(int grade);
  // The day pane's text.
  QString dayText() const;
  MonthCalendar* calendar() const { return ImgSchedule; }
  // The context menu of a cell as it would open there (tests run its entries).
  QMenu* cellMenu(int cell);
  // Where a saved position is shown: itself when the window lies on a
  // screen, else the primary screen's top right corner.
  static QPoint visiblePosition(QPoint saved, QSize size);
  // Where the outlined caption "이벤트/할일" is drawn, in window coordinates.
  QRect captionRect() const { return QRect(captionOrigin_, caption_.size()); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void describeDay();
  void openCellMenu(const QPoint& at);
  void runCommand(const std::function<void()>& command);
  void addItemEntries(QMenu* menu, const std::vector<std::string>& ids, bool edit);
  void editFirstItem(int cell);
  std::vector<std::string> existingItems(int cell) const;
  void updateMask();
  void buildCaption();

  MainWindow& main_;
  MonthSource* source_;
  StoreGetter store_;
  QToolButton* BtnMenu = nullptr;
  QSlider* SldGrade = nullptr;
  MonthCalendar* ImgSchedule = nullptr;
  QTextBrowser* MemDetail = nullptr;
  QMenu* menu_ = nullptr;
  QImage caption_;  // transparent around the letters
  QPoint captionOrigin_;
  bool actionRunning_ = false;
  bool placed_ = false;
};

}  // namespace ui
