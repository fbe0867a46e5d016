// Joins the main window's views to the Google session and its connection
// window: the load chain's downloads run as operations of the session into
// the main window's store, the sign-in message (5280) runs the token tick
// and loads the calendars, the log-in button starts a sign-in with another
// account, and the exit sends the queued deletions and stores the session.
// Deleting items and lists and the task completion toggle are sent to
// Google through the session; new and changed events go through the event
// window (EventWindow), tasks through the task window (TaskWindow), calendars and
// task lists through their dialogs (CalendarWindow, TaskListWindow).  The
// upload's follow-ups refresh the window (ChangeRefresher).
#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "ui/calendar/event_window.h"
#include "ui/lists/list_window.h"
#include "ui/main/change_refresher.h"
#include "ui/main/sync_timer.h"

#include "ui/main/item_commands.h"

namespace gsync {
class GoogleSession;
}

namespace ui {

class MainWindow;
class ConnectionWindow;

class GoogleConnection : public QObject, public ItemCommandSink {
  Q_OBJECT
 public:
  GoogleConnection(MainWindow& main, ConnectionWindow& navigate, gsync::GoogleSession& session);
  ~GoogleConnection() override;

  // The first-show decision: a recent session loads by itself; otherwise
  // the connection window comes up and signs in.
  void start();

  bool offers(ItemCommand command) const override;
  void deleteItems(const std::vector<ItemRef>& items) override;
  void deleteList(const gsync::ListRecord& list, const std::vector<std::string>& itemIds) override;
  void toggleTask(const std::string& listId, const std::string& taskId, const gsync::Json& body) override;
  bool downloadLink(gsync::ChainLink link) override;
  bool downloadItems(const gsync::ListSlot& slot) override;
  void addEvent(const std::string& calendarId, bool lunar, QPoint at) override;
  void addTask(const std::string& taskListId, QPoint at) override;
  void editItem(const gsync::ItemRecord& item, QPoint at) override;
  void editCalendar(const gsync::ListRecord* list, QPoint at) override;
  void editTaskList(const gsync::ListRecord* list, QPoint at) override;

  // The compose window the "문자" button and command open; without one the
  // button stays off.
  void setSmsOpener(std::function<void(const views::SmsDraft&)> opener);
  void sendSms(const views::SmsDraft& draft) override;

  // The periodic reading of changes made elsewhere.
  SyncTimer& syncTimer() { return sync_; }

  // The recurrence editor the event window opens (tests put in their own).
  void setRuleEditor(RuleEditor editor) { ruleEditor_ = std::move(editor); }

 private:
  void signedIn();
  void loginClicked();
  void exiting();
  void itemsLoaded();
  // "지금 동기화": a refresh now, with its outcome told to the user.
  void syncOnDemand();
  void settingsChanged();
  EventWindowContext eventContext();
  void runEventWindow(const std::string& calendarId, const gsync::ItemRecord* item, QPoint at, bool lunar = false);
  ListWindowContext listContext();
  void runTaskWindow(const std::string& listId, const gsync::ItemRecord* task, QPoint at);
  // The day picked in the month calendar, or in the compact view for its own
  // commands (today when none), at this time of day.
  base::DateTime pickedDay() const;

  MainWindow& main_;
  std::function<void(const views::SmsDraft&)> smsOpener_;
  ConnectionWindow& navigate_;
  gsync::GoogleSession& session_;
  ChangeRefresher refresher_;
  SyncTimer sync_;
  RuleEditor ruleEditor_;
};

}  // namespace ui
