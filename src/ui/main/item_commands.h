// What the main window's views hand on to the parts that talk to Google and
// the editors: deletions, the task completion toggle, the editors and the
// text message window.  The views decide what to ask and which ids go; the
// sink sends and, once the server has answered, reports back.
#pragma once

#include <QPoint>
#include <QString>
#include <string>
#include <vector>

#include "sync/cache_store.h"
#include "ui/common/not_ready.h"
#include "sync/records.h"
#include "views/item_views.h"

class QWidget;

namespace ui {

// One item to delete on the server.
struct ItemRef {
  std::string listId;
  std::string itemId;
  bool isTask = false;
  bool operator==(const ItemRef&) const = default;
};

// The commands a sink may carry out.  The window enables a command's
// buttons and menu entries only when the sink offers it.
enum class ItemCommand {
  AddList,
  EditList,
  DeleteList,
  AddItem,
  EditItem,
  DeleteItems,
  ToggleTask,
  SendSms
};

class ItemCommandSink {
 public:
  virtual ~ItemCommandSink() = default;
  // True when the command below does something; the default sink offers none.
  virtual bool offers(ItemCommand /*command*/) const { return false; }
  // Delete these items; answer with ScheduleController::itemsDeleted()
  // or ScheduleController::deletionFailed().
  virtual void deleteItems(const std::vector<ItemRef>& /*items*/) {}
  // Delete a calendar or task list with its items; answer with
  // TreeController::listDeleted() or TreeController::deletionFailed().
  virtual void deleteList(const gsync::ListRecord& /*list*/,
                          const std::vector<std::string>& /*itemIds*/) {}
  // Sends the completion toggle's body as a task update; answer with
  // ScheduleController::taskChangeAnswered().
  virtual void toggleTask(const std::string& /*listId*/, const std::string& /*taskId*/, const gsync::Json& /*body*/) {}
  // Editors.  `listId` presets the calendar or task list (empty: none).
  virtual void addEvent(const std::string& /*calendarId*/, bool /*lunar*/, QPoint /*at*/) {}
  virtual void addTask(const std::string& /*taskListId*/, QPoint /*at*/) {}
  virtual void editItem(const gsync::ItemRecord& /*item*/, QPoint /*at*/) {}
  // The calendar and task-list dialogs: `list` null for a new one.
  virtual void editCalendar(const gsync::ListRecord* /*list*/, QPoint /*at*/) {}
  virtual void editTaskList(const gsync::ListRecord* /*list*/, QPoint /*at*/) {}
  // The text message window: the draft (empty text: an empty window with the
  // user's own number).
  virtual void sendSms(const views::SmsDraft& /*draft*/) {}
  // A list's items are missing from the cache: download them into the slot's
  // detail file and call TreeController::slotDownloaded(slot, ok).  Returns false
  // when no download is possible (the slot is then skipped).
  virtual bool downloadItems(const gsync::ListSlot& /*slot*/) { return false; }
  // A list file of the load chain is missing: download it and call the
  // link's loader.  Returns false when no download is possible (the chain
  // then goes on without it).
  virtual bool downloadLink(gsync::ChainLink /*link*/) { return false; }
};

// Questions and refusals, titled with the window's caption.
class Prompter {
 public:
  virtual ~Prompter() = default;
  // Yes, No and Cancel with an information icon; true only for Yes.
  virtual bool ask(QWidget* owner, const QString& text);
  // An exclamation icon and one button.
  virtual void refuse(QWidget* owner, const QString& text);
};

// The sink and the prompter the controllers use; either falls back to the
// default (nothing sent, real message boxes) when none is set.
class CommandHandlers {
 public:
  ItemCommandSink& sink() const { return *sink_; }
  Prompter& prompter() const { return *prompter_; }
  void setSink(ItemCommandSink* sink) { sink_ = sink ? sink : &defaultSink_; }
  bool offers(ItemCommand command) const { return sink_->offers(command); }
  // True when the command is offered; otherwise says that it is not there yet.
  bool available(ItemCommand command, QWidget* owner) const;
  void setPrompter(Prompter* prompter) { prompter_ = prompter ? prompter : &defaultPrompter_; }

 private:
  mutable ItemCommandSink defaultSink_;
  mutable Prompter defaultPrompter_;
  ItemCommandSink* sink_ = &defaultSink_;
  Prompter* prompter_ = &defaultPrompter_;
};

}  // namespace ui
