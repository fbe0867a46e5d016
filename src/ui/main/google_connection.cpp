/*
 * Connects the main window's views and the connection window to one Google session. The
 * constructor wires the signals of both windows to the slots here and makes this object the views'
 * command sink, so the tree, the schedule list and the buttons send their commands through it.
 * Each command first points the session at the views' current store, runs its request through the
 * connection window's runRequest, whose result tells whether it went through, and then reports
 * back to the tree or schedule controller. The editors run modally with contexts of callbacks into
 * the session and the views, and the sync timer starts when the first item loading finishes.
 */
#include "ui/main/google_connection.h"

#include "app/settings.h"
#include "base/datetime.h"
#include "sync/google_session.h"
#include "ui/addressbook/address_services.h"
#include "ui/common/message.h"
#include "ui/google/navigate_window.h"
#include "ui/lists/calendar_window.h"
#include "ui/lists/task_list_window.h"
#include "ui/lists/task_window.h"
#include "ui/main/main_views.h"
#include "ui/main/main_window.h"
#include "ui/month/month_calendar.h"
#include "ui/main/tree_controller.h"

#include <QString>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace ui {

// The sync timer gets a function rather than a store, so each refresh uses whatever store the
// views hold at that moment, including one opened later for another account.
GoogleConnection::GoogleConnection(MainWindow& main, ConnectionWindow& navigate, gsync::GoogleSession& session)
    : main_(main), navigate_(navigate), session_(session), refresher_(*main.views()),
      sync_(session, main, [this] { return main_.views()->store(); }) {
  // The refresher hears the follow-ups of every accepted upload; it is set before this object
  // becomes the sink, so no command can send a change without it.
  session_.setChangeListener(&refresher_);
  main_.views()->setCommandSink(this);
  connect(&navigate_, &ConnectionWindow::signedIn, this, &GoogleConnection::signedIn);
  connect(&navigate_, &ConnectionWindow::treeResetRequested, &main_, &MainWindow::resetForAccount);
  connect(&navigate_, &ConnectionWindow::mainWindowRequested, &main_, &MainWindow::restoreFromTray);
  connect(&navigate_, &ConnectionWindow::loginControlsEnabled, this, [this] { main_.setLoginEnabled(true); });
  connect(&navigate_, &ConnectionWindow::applicationEndRequested, &main_, &MainWindow::exitAction);
  connect(&navigate_, &ConnectionWindow::accountProven, &main_, &MainWindow::unlockAfterSignIn);
  connect(&main_, &MainWindow::signInToUnlockRequested, &navigate_, &ConnectionWindow::startSignIn);
  connect(&main_, &MainWindow::loginRequested, this, &GoogleConnection::loginClicked);
  connect(&main_, &MainWindow::exitRequested, this, &GoogleConnection::exiting);
  connect(&main_.views()->tree(), &TreeController::itemsLoadingFinished, this, &GoogleConnection::itemsLoaded);
  connect(&main_, &MainWindow::syncRequested, this, &GoogleConnection::syncOnDemand);
  connect(&main_, &MainWindow::settingsChanged, this, &GoogleConnection::settingsChanged);
  // The address book's requests go through the same runRequest as the commands here.
  setAddressBookSession(&session_, [this](const std::function<void()>& call) { return navigate_.runRequest(call); });
}

// Clearing the address book's session and callback keeps it from reaching this connection or its
// session after this object is gone.
GoogleConnection::~GoogleConnection() { setAddressBookSession(nullptr, {}); }

// The calendars are shown: changes made elsewhere are read from now on, at
// once when they came from a cache kept from an earlier run.
void GoogleConnection::itemsLoaded() {
  // itemsLoadingFinished comes after every load, reloads and account switches included; only the
  // first one starts the timer.
  if (sync_.started()) return;
  main_.setSyncAvailable(true);
  const app::AppSettings& s = app::settings();
  sync_.setMinutes(s.syncMinutes);
  sync_.start();
  // The zero-delay timer runs the refresh from the event loop, once the handling of the current
  // signal has returned.
  if (s.keepCache) QTimer::singleShot(0, &sync_, [this] { sync_.refreshNow(); });
}

void GoogleConnection::start() {
  // Stored tokens still usable now: nothing is shown here.
  if (!session_.tokens().reusable(base::now())) navigate_.show();
}

// Message 5280: the token step, then the calendars from the cache or Google.
void GoogleConnection::signedIn() {
  navigate_.tokenTick();
  const app::AppSettings& s = app::settings();
  main_.views()->openCache(session_.cacheFolder(), s.googleId, session_.tokens().myName);
}

void GoogleConnection::syncOnDemand() {
  QString failure;
  int changes = 0;
  // refreshNow fills failure on refusal and changes on success; with 3 changes the message carries
  // the count 3, with 0 the no-change text is shown instead.
  if (!sync_.refreshNow(&failure, &changes)) {
    main_.views()->handlers().prompter().refuse(&main_, failure);
    return;
  }
  showMessage(&main_, changes == 0 ? QStringLiteral("구글에서 바뀐 내용이 없습니다.")
                                   : QStringLiteral("구글에서 바뀐 내용 %1건을 반영하였습니다.").arg(changes));
}

// The settings window was confirmed: how often changes are read, and whether
// the cache folder stays at exit.
void GoogleConnection::settingsChanged() {
  const app::AppSettings& s = app::settings();
  sync_.setMinutes(s.syncMinutes);
  // keepCache off means the cache folder is removed when the session ends.
  session_.setRemoveCacheFolderAtEnd(!s.keepCache);
}

void GoogleConnection::loginClicked() {
  main_.setLoginEnabled(false);
  // The login button stays off from here until the connection window emits loginControlsEnabled or
  // a later load finishes.
  navigate_.setSwitching(true);
  navigate_.show();
  navigate_.raise();
  navigate_.activateWindow();
}

// The seven editing commands are always offered here; SendSms only while setSmsOpener has been
// given a non-empty function.
bool GoogleConnection::offers(ItemCommand command) const {
  switch (command) {
    case ItemCommand::DeleteItems:
    case ItemCommand::DeleteList:
    case ItemCommand::ToggleTask:
    case ItemCommand::AddItem:
    case ItemCommand::EditItem:
    case ItemCommand::AddList:
    case ItemCommand::EditList:
      return true;
    case ItemCommand::SendSms:
      return static_cast<bool>(smsOpener_);
    default:
      return false;
  }
}

void GoogleConnection::setSmsOpener(std::function<void(const views::SmsDraft&)> opener) {
  smsOpener_ = std::move(opener);
  // Setting the sink again emits commandSinkChanged, so the main window asks offers() afresh and
  // the SMS button follows the opener.
  main_.views()->setCommandSink(this);  // the buttons follow what is offered
}

void GoogleConnection::sendSms(const views::SmsDraft& draft) {
  if (smsOpener_) smsOpener_(draft);
}

void GoogleConnection::deleteItems(const std::vector<ItemRef>& items) {
  MainViews& views = *main_.views();
  std::vector<std::string> ids;
  // Only the item ids go to the session; the list id and task flag of each reference are not
  // passed on.
  for (const ItemRef& ref : items) ids.push_back(ref.itemId);
  // Every request here first sets the views' current store, so the session's follow-ups patch the
  // store that is shown.
  session_.setStore(views.store());
  // Events go with their cached etag (If-Match): one that changed on Google
  // asks whether it and the rest go all the same.
  gsync::AskingPrompter prompter([&](const std::string& question) {
    return views.handlers().prompter().ask(&main_, QString::fromStdString(question));
  });
  gsync::ItemHandler::Deletion deletion;
  // When runRequest returns false the request did not go through and deletion keeps its default
  // value.
  const bool sent = navigate_.runRequest([&] { deletion = session_.items().remove(ids, prompter); });
  // With KeptTheirs the rows come back as after a failure and the list named in changedListId is
  // read again from the server.
  if (sent && deletion.result == gsync::WriteResult::KeptTheirs) {
    // Google's version is read again.
    views.deletionFailed();
    views.tree().reloadList(deletion.changedListId);
    return;
  }
  if (sent)
    views.schedule().itemsDeleted();
  else
    views.deletionFailed();  // the error has been shown
}

void GoogleConnection::deleteList(const gsync::ListRecord& list, const std::vector<std::string>& itemIds) {
  MainViews& views = *main_.views();
  // The record goes with the deletion's follow-up: keep what is needed.
  const std::string listId = list.id;
  const bool taskList = list.isTaskList;
  // A calendar of someone else's only leaves the user's list: its events
  // stay on Google, for its owner and the others who read it.
  const bool entryOnly = !taskList && !list.owned;
  session_.setStore(views.store());
  // Owned calendars and every task list are removed with their items; itemIds goes along for that
  // removal.
  if (navigate_.runRequest([&] {
        if (entryOnly)
          session_.lists().removeCalendarEntry(listId);
        else
          session_.lists().removeList(listId, taskList, itemIds);
      }))
    views.tree().listDeleted(listId);
  else
    views.deletionFailed();
}

void GoogleConnection::toggleTask(const std::string& listId, const std::string& taskId, const gsync::Json& body) {
  // The answer refreshes the row.
  session_.setStore(main_.views()->store());
  // Any question the update raises is answered with false, so the toggle shows no prompt.
  gsync::FixedAnswer never(false);
  navigate_.runRequest([&] { session_.tasks().update(listId, taskId, body, never); });
  // Called whatever runRequest returned, so the schedule hears an answer even after a failed
  // request.
  main_.views()->schedule().taskChangeAnswered();
}

bool GoogleConnection::downloadLink(gsync::ChainLink link) {
  session_.setStore(main_.views()->store());
  // A failure has been shown; the chain stops at this link.
  navigate_.runRequest([&] { session_.download().downloadLink(link); });
  // Always true: the link counts as handled even when the request failed, so
  // MainViews::downloadNeeded does not call continueAfter and the chain stops at this link.
  return true;
}

bool GoogleConnection::downloadItems(const gsync::ListSlot& slot) {
  session_.setStore(main_.views()->store());
  if (!navigate_.runRequest([&] { session_.download().downloadItems(slot); }))
    main_.views()->slotDownloaded(slot.number, false);  // the other lists still load
  // True even on failure, because the slot was already reported as failed above;
  // MainViews::itemsDownloadNeeded then reports nothing more.
  return true;
}

EventWindowContext GoogleConnection::eventContext() {
  EventWindowContext context;
  context.session = &session_;
  context.store = main_.views()->store();
  context.myName = session_.tokens().myName;
  context.runRequest = [this](const std::function<void()>& call) { return navigate_.runRequest(call); };
  // The prompter is looked up when the window asks, so one set on the views after the window
  // opened is the one used.
  context.ask = [this](QWidget* owner, const QString& text) {
    return main_.views()->handlers().prompter().ask(owner, text);
  };
  context.reload = [this](const std::string& listId) { main_.views()->tree().reloadList(listId); };
  context.ruleEditor = ruleEditor_;
  context.refuse = [this](QWidget* owner, const QString& text) {
    main_.views()->handlers().prompter().refuse(owner, text);
  };
  // Without an opener the context's sendSms stays an empty function.
  if (smsOpener_)
    context.sendSms = [this](QWidget*, const std::vector<std::string>& emails, const std::string& text) {
      views::SmsDraft draft;
      draft.text = text;
      draft.attendeeEmails = emails;
      smsOpener_(draft);
    };
  return context;
}

base::DateTime GoogleConnection::pickedDay() const {
  base::DateTime day = base::now();
  // Dates are days as a double: the floor of the picked date plus the fraction of now gives the
  // picked day at the current time of day; a picked date of zero or less keeps now.
  if (const base::DateTime picked = main_.pickedDate(); picked > 0) day = std::floor(picked) + (day - std::floor(day));
  return day;
}

void GoogleConnection::runEventWindow(const std::string& calendarId, const gsync::ItemRecord* item, QPoint at,
                                      bool lunar) {
  // With no store loaded nothing opens.
  if (!main_.views()->store()) return;
  session_.setStore(main_.views()->store());
  // A new event starts on the day picked in the month calendar (today when
  // none), at the next whole hour; late in the evening at the day's last
  // hour, so that it stays on the picked day.
  const base::DateTime now = pickedDay();
  // Example: now at day D plus 0.40 (9:36) gives floor(9.6 + 1) / 24, so D plus 10/24, 10:00; at D
  // plus 0.97 (23:17) the next hour is D plus 1, and the minimum keeps D plus 23/24, 23:00.
  const base::DateTime start = std::min(std::floor(now * 24 + 1) / 24, std::floor(now) + 23.0 / 24);
  EventWindow window(eventContext(), calendarId, item, start, &main_, lunar);
  // A null point leaves the window where it places itself.
  if (!at.isNull()) window.move(at);
  window.runModal();
}

void GoogleConnection::addEvent(const std::string& calendarId, bool lunar, QPoint at) {
  runEventWindow(calendarId, nullptr, at, lunar);
}

ListWindowContext GoogleConnection::listContext() {
  ListWindowContext context;
  context.session = &session_;
  context.store = main_.views()->store();
  context.googleId = app::settings().googleId;
  context.myName = session_.tokens().myName;
  context.runRequest = [this](const std::function<void()>& call) { return navigate_.runRequest(call); };
  context.refuse = [this](QWidget* owner, const QString& text) {
    main_.views()->handlers().prompter().refuse(owner, text);
  };
  return context;
}

void GoogleConnection::runTaskWindow(const std::string& listId, const gsync::ItemRecord* task, QPoint at) {
  if (!main_.views()->store()) return;
  session_.setStore(main_.views()->store());
  // The task window gets the picked day with the current time of day, not rounded to an hour.
  TaskWindow window(listContext(), listId, task, pickedDay(), &main_);
  if (!at.isNull()) window.placeAt(at);
  window.runModal();
}

void GoogleConnection::addTask(const std::string& taskListId, QPoint at) { runTaskWindow(taskListId, nullptr, at); }

void GoogleConnection::editItem(const gsync::ItemRecord& item, QPoint at) {
  // An item without its list record opens nothing, since neither the kind nor the list id is
  // known.
  if (!item.list) return;
  if (item.list->isTaskList)
    runTaskWindow(item.list->id, &item, at);
  else
    runEventWindow(item.list->id, &item, at);
}

void GoogleConnection::editCalendar(const gsync::ListRecord* list, QPoint at) {
  if (!main_.views()->store()) return;
  session_.setStore(main_.views()->store());
  CalendarWindow window(listContext(), list, &main_);
  if (!at.isNull()) window.placeAt(at);
  window.runModal();
}

void GoogleConnection::editTaskList(const gsync::ListRecord* list, QPoint at) {
  if (!main_.views()->store()) return;
  session_.setStore(main_.views()->store());
  TaskListWindow window(listContext(), list, &main_);
  if (!at.isNull()) window.placeAt(at);
  window.runModal();
}

void GoogleConnection::exiting() {
  const app::AppSettings& s = app::settings();
  // Queued deletions are sent only with a Google id and tokens usable now; otherwise none are sent
  // at this exit.
  if (!s.googleId.empty() && session_.tokens().reusable(base::now()))
    navigate_.runRequest([this] { session_.events().deleteQueued(); });
  // The accounts are saved whether or not the deletions went.
  session_.saveAccounts(s.googleId);
}

}  // namespace ui
