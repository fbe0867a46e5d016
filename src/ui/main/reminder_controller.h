// The main window's life over time: the week briefing, the one-second
// reminder tick, the twenty notice windows with their sound, the closing
// step after a notice closes, and the ten-second switch to the compact view.
// Items are named by id throughout; a reload or a deletion never leaves a
// dangling reference here.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QStringList>
#include <array>
#include <map>

#include "base/datetime.h"
#include "views/reminders.h"

class QTimer;
class QWidget;

namespace ui {

class MonthSource;
class NoticeSound;
class NoticeWindow;

class ReminderController : public QObject {
  Q_OBJECT
 public:
  static constexpr int kTickMs = 1000;
  static constexpr int kClosingStepMs = 100;
  static constexpr int kCompactSwitchMs = 10'000;
  static constexpr int kBalloonMs = 10'000;

  // `source` gives the year indexes and items (not owned).
  explicit ReminderController(MonthSource* source, QObject* parent = nullptr);
  ~ReminderController() override;

  // A notice with these lines; a notice with the same text still open only
  // comes to the front (no second window, no second sound).
  void showNotice(const QStringList& lines, bool withSound);
  // The week briefing from today; shown in a notice when `show` is set.
  // Returns whether the week holds anything.  Restarts the tick.
  bool buildBriefing(bool show);
  // Items were deleted: the briefing is built again without a notice and
  // without moving any month (the current item and the tick follow).
  void rebuildAfterDeletion();
  // The first load of the run is done: reminders start with a shown briefing.
  void firstLoadFinished();
  // Another account: back to not started, nothing announced.
  void reset();
  // Lock mode: no reminders while paused.
  void setPaused(bool paused);
  bool paused() const { return paused_; }
  // The items or holidays changed: the year indexes are read again.
  void dropIndexes() { indexes_.clear(); }

  views::ReminderStage stage() const { return reminders_.stage(); }
  base::DateTime today() const { return reminders_.today(); }
  // The current item (the first the briefing listed), by id; empty for none.
  const std::string& currentItemId() const { return currentItemId_; }
  void setCurrentItemId(std::string id) { currentItemId_ = std::move(id); }

  // The open notice of a slot, or null.
  NoticeWindow* notice(int slot) const;
  int openNotices() const;
  int noticesShown() const { return slots_.shown(); }
  NoticeSound& sound() const { return *sound_; }
  bool tickRunning() const;
  bool compactSwitchPending() const { return compactSwitchPending_; }
  // The notices' screen area (tests and multi-screen desktops): by default the
  // available area of the screen under the owner, else the primary screen.
  void setOwner(QWidget* owner) { owner_ = owner; }

 public slots:
  // One reminder tick (TmrAlarm).
  void TmrAlarmTimer();
  // A notice window reports its slot as it closes; the slot is freed 100 ms
  // later, in the order the notices closed.
  void noticeClosed(int slot);

 signals:
  // A notice shows this text: the tray's hint and balloon follow.
  void noticeShown(const QString& text);
  // The briefing is about to be built: the month of today is shown.
  void briefingStarting();
  // Each tick starts (the main window drops its topmost state).
  void ticked();
  // The first notice of the run was closed: the reminders are running.
  void remindersRunning();
  // The notice that announced what is new was closed.
  void whatsNewClosed();
  // Ten seconds after the first briefing without notice or the first
  // closed notice: the compact view takes the main window's place.
  void compactSwitchDue();

 private:
  bool runBriefing(bool show);
  views::YearIndexOf indexOf();
  views::AgendaLookup lookup() const;
  void closingStep();
  void armCompactSwitch();
  void startTick();
  void placeNotice(NoticeWindow* window, bool first);

  MonthSource* source_;
  QWidget* owner_ = nullptr;
  views::Reminders reminders_;
  views::NoticeSlots slots_;
  std::array<QPointer<NoticeWindow>, views::NoticeSlots::kCount> windows_{};
  QQueue<std::pair<int, QPointer<NoticeWindow>>> closing_;
  std::map<int, calendar::YearIndex> indexes_;
  std::string currentItemId_;
  QTimer* TmrAlarm = nullptr;
  QTimer* TmrCompact = nullptr;
  NoticeSound* sound_ = nullptr;
  bool paused_ = false;
  bool resumeTick_ = false;
  bool compactSwitchPending_ = true;
};

}  // namespace ui
