// Owner of the main window's two controllers: the tree with the loading
// (TreeController) and the schedule list with the item commands
// (ScheduleController).  It holds the command sink and prompter they share
// and passes on the few calls the Google connection makes.
#pragma once

#include <QObject>
#include <string>

#include "ui/main/item_commands.h"
#include "ui/main/schedule_controller.h"
#include "ui/main/tree_controller.h"

class QTreeWidgetItem;

namespace ui {

class MainViews : public QObject {
  Q_OBJECT
 public:
  MainViews(const TreeController::Widgets& tree, const ScheduleController::Widgets& schedule,
            QObject* parent = nullptr);

  TreeController& tree() const { return *tree_; }
  ScheduleController& schedule() const { return *schedule_; }
  CommandHandlers& handlers() { return handlers_; }

  void setCommandSink(ItemCommandSink* sink);
  void setPrompter(Prompter* prompter) { handlers_.setPrompter(prompter); }

  // Reads the cache folder through the load chain into the tree and the list.
  void openCache(const std::string& folder, const std::string& googleId, const std::string& myName);
  gsync::CacheStore* store() const;
  void slotDownloaded(int slot, bool ok);
  // Another account: empty tree and list, the sorting from the start.
  void resetForAccount();
  // After a list was created or changed: every year, that list alone.
  void showOnlyList(QTreeWidgetItem* node);
  // The server refused a deletion of items or of a list.
  void deletionFailed();
  // Google accepted a change: the items in the store are not what the month
  // calendar's index was built from.
  void itemsChanged() { emit itemsChangedOnServer(); }
  // Google accepted a new (`created`) or changed item.
  void itemWritten(const std::string& itemId, bool created) { emit itemWrittenOnServer(itemId, created); }
  // Google deleted items or a list with its items.
  void itemsDeleted() { emit itemsDeletedOnServer(); }

 signals:
  // Another sink: the commands on offer may have changed.
  void commandSinkChanged();
  // Items were written, removed or read again: the month marks follow.
  void itemsChangedOnServer();
  void itemWrittenOnServer(const std::string& itemId, bool created);
  void itemsDeletedOnServer();

 private:
  CommandHandlers handlers_;
  TreeController* tree_;
  ScheduleController* schedule_;
};

}  // namespace ui
