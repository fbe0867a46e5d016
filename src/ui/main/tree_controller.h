// The calendar tree and the loading behind it: the store of calendars, task
// lists and items (this controller is the store's listener), the item
// loading (the lists' files are read on the loader's threads and handed to
// the store here, in tree order, as they arrive), and the commands on lists.
// It says what happened by signals; the schedule list and the window react.
#pragma once

#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sync/cache_store.h"
#include "sync/item_loader.h"
#include "ui/main/item_commands.h"

class QTreeWidgetItem;
class QWidget;

namespace ui {

class CalendarTree;

class TreeController : public QObject, public gsync::CacheListener {
  Q_OBJECT
 public:
  static constexpr const char* kLoadingText = "데이북를 읽습니다...";

  struct Widgets {
    QWidget* window = nullptr;  // owner of questions and the progress window
    CalendarTree* tree = nullptr;
    const QWidget* listAdd = nullptr;  // the list dialogs open beside it
  };

  TreeController(const Widgets& widgets, CommandHandlers& handlers, QObject* parent = nullptr);
  ~TreeController() override;

  // Reads the cache folder through the load chain into the tree and the items.
  void openCache(const std::string& folder, const std::string& googleId, const std::string& myName);
  gsync::CacheStore* store() const { return store_.get(); }
  // Shows the progress window while loading (on by default).
  void setShowProgress(bool on) { showProgress_ = on; }

  // Lists' items are being loaded (from the start of the item loading to
  // itemsLoadingFinished).
  bool isLoading() const { return loading_; }
  // Of the lists being loaded, how many the store has taken, and of how many.
  int listsDone() const { return nextSlot_; }
  int listCount() const { return slotCount_; }
  // The download of a slot's items ended (ok: its detail file is there).
  void slotDownloaded(int slot, bool ok);
  // Another account: the tree and the store start empty.
  void resetForAccount();

  // The leaves whose box is checked.
  std::vector<const gsync::ListRecord*> checkedLists() const;
  // Every box checked, "전체" current: what the year filter starts from.
  void checkAll();
  // After a list was created or changed: that list alone is shown.
  void showOnlyList(QTreeWidgetItem* node);
  // The list that new items go to, when the tree points at one.
  const gsync::ListRecord* targetList() const;
  // True when there is a calendar (false) or task list (true) to add items to.
  bool hasList(bool taskList) const;

  // --- commands on lists ---
  void deleteList();
  void editList(QTreeWidgetItem* node);
  void addCalendar();
  void addTaskList();
  // The server deleted the list: it leaves the tree and the store.
  void listDeleted(const std::string& listId);
  // The server created or changed a list (its node is there already): a new
  // list gets a slot, so that items can go to it.  Returns its node.
  QTreeWidgetItem* listWritten(const std::string& listId);
  void deletionFailed() { editedListId_.clear(); }
  // Reads one list's items again from Google (its cached files are dropped
  // and the download is asked of the command sink): the user's answer to a
  // change refused because the server's copy had changed.
  void reloadList(const std::string& listId);
  // The head of the load chain again: the calendars from calendar.txt when
  // not yet loaded, or the calendar list downloaded when the file is
  // missing; nothing before the cache is open.
  void reloadCalendars();

  // --- CacheListener ---
  void listAdded(const gsync::ListRecord& list) override;
  void listChanged(const gsync::ListRecord& list) override;
  void listsLoaded() override;
  void coloursLoaded(gsync::ColourKind kind) override;
  int pictureForColour(int colour) override;
  void downloadNeeded(gsync::ChainLink link) override;
  void itemsDownloadNeeded(const gsync::ListSlot& slot) override;
  void startItemLoading() override;
  void itemsLoaded(const gsync::ListSlot& slot) override;
  void loadFailed(const std::string& message) override;

 signals:
  // At least one calendar is in the tree: lists can be deleted.
  void calendarsPresent(bool present);
  // The store is about to free its item records: drop every pointer to them.
  void itemsAboutToBeFreed();
  // The items are loaded: the rows, reminders and upkeep may start.
  void itemsLoadingFinished();
  // The user ticked or cleared boxes: the checked leaves are the shown lists.
  void checkedListsChanged();
  // A list and its items left the store.
  void listRemoved();
  // One list's items were read again (reloadList).
  void listReloaded();
  // A node's name was clicked: that list alone (none: every list).
  void listClicked(const gsync::ListRecord* list);

 private:
  void listsArrived(unsigned generation);
  void advance();
  void slotFinished(int slot);
  void showLoadingProgress();
  void stopLoading();
  void itemLoadingDone();
  void collectPaymentDays();
  QPoint dialogPlace(const QWidget* control, int dx) const;

  Widgets w_;
  CommandHandlers& handlers_;
  std::unique_ptr<gsync::CacheStore> store_;
  // The item loading: lists read by the loader wait in arrived_ until every
  // list before them is in the store; a list without a file is downloaded
  // in its turn.
  std::unique_ptr<gsync::ItemLoader> loader_;
  std::map<int, gsync::ListItems> arrived_;
  std::vector<bool> readByLoader_;
  unsigned generation_ = 0;  // a new loading or a stop makes earlier news stale
  int nextSlot_ = 0;
  int slotCount_ = 0;
  bool loading_ = false;
  bool waitingForSlot_ = false;
  bool advancing_ = false;
  bool showProgress_ = true;
  std::string editedListId_;
};

}  // namespace ui
