#include "ui/main/tree_controller.h"

#include <algorithm>

#include "base/datetime.h"
#include "base/files.h"
#include "sync/cache_patch.h"
#include "ui/common/progress_window.h"
#include "ui/main/calendar_tree.h"

namespace ui {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

constexpr int kCalendarDialogShift = -159;
constexpr int kTaskListDialogShift = -109;

}  // namespace

TreeController::TreeController(const Widgets& widgets, CommandHandlers& handlers, QObject* parent)
    : QObject(parent), w_(widgets), handlers_(handlers) {
  CalendarTree* tree = w_.tree;
  connect(tree, &CalendarTree::checkChanged, this, &TreeController::checkedListsChanged);
  connect(tree, &CalendarTree::nodeClicked, this, [this](QTreeWidgetItem* node) {
    emit listClicked(w_.tree->recordOf(node ? node : w_.tree->topNode()));
  });
  connect(tree, &CalendarTree::editRequested, this, &TreeController::editList);
  connect(tree, &CalendarTree::deleteRequested, this, &TreeController::deleteList);
  connect(tree, &CalendarTree::addCalendarRequested, this, &TreeController::addCalendar);
  connect(tree, &CalendarTree::addTaskListRequested, this, &TreeController::addTaskList);
}

TreeController::~TreeController() { stopLoading(); }

void TreeController::openCache(const std::string& folder, const std::string& googleId,
                               const std::string& myName) {
  if (!store_) {
    gsync::CacheStoreOptions options;
    options.folder = folder;
    options.googleId = googleId;
    options.myName = myName;
    store_ = std::make_unique<gsync::CacheStore>(options, *this);
  } else {
    store_->setAccount(googleId, myName);
  }
  store_->enterChain();
}

void TreeController::reloadCalendars() {
  if (store_) store_->enterChain();
}

// ---------------------------------------------------------------- the tree

std::vector<const gsync::ListRecord*> TreeController::checkedLists() const {
  return w_.tree->checkedLeaves();
}

void TreeController::checkAll() {
  w_.tree->setAllChecked(true);
  w_.tree->setCurrentItem(w_.tree->topNode());
  w_.tree->viewport()->update();
}

void TreeController::showOnlyList(QTreeWidgetItem* node) {
  w_.tree->setAllChecked(false);
  w_.tree->expandAll();
  if (!node) return;
  w_.tree->setCurrentItem(node);
  w_.tree->setNodeChecked(node, true);  // reports the check change
}

const gsync::ListRecord* TreeController::targetList() const {
  return w_.tree->recordOf(w_.tree->deleteTarget());
}

bool TreeController::hasList(bool taskList) const {
  if (!store_) return false;
  for (const gsync::ListSlot& slot : store_->listSlots())
    if (slot.list && !slot.list->id.empty() && slot.list->isTaskList == taskList) return true;
  return false;
}

// ---------------------------------------------------------------- the chain

void TreeController::listAdded(const gsync::ListRecord& list) {
  w_.tree->addList(list);
  w_.tree->expandAll();
}

void TreeController::listChanged(const gsync::ListRecord& list) { w_.tree->updateListNode(list); }

void TreeController::listsLoaded() { emit calendarsPresent(true); }

// The pictures of new colours are made as lists arrive; a new colour table
// shows in the tree at the next paint.
void TreeController::coloursLoaded(gsync::ColourKind) { w_.tree->viewport()->update(); }

int TreeController::pictureForColour(int colour) {
  return w_.tree->pictures().pictureForColour(colour);
}

void TreeController::downloadNeeded(gsync::ChainLink link) {
  // Without a way to fetch the file the chain goes on with what is there.
  if (!handlers_.sink().downloadLink(link) && store_) store_->continueAfter(link);
}

void TreeController::loadFailed(const std::string& message) {
  handlers_.prompter().refuse(w_.window, qs(message));
}

// ---------------------------------------------------------------- item loading

void TreeController::startItemLoading() {
  if (!store_) return;
  std::vector<gsync::ListSlot> listSlots;
  for (QTreeWidgetItem* leaf : w_.tree->leaves())
    listSlots.push_back(
        gsync::ListSlot{static_cast<int>(listSlots.size()), w_.tree->recordOf(leaf)});
  store_->setSlots(listSlots);

  if (!store_->items().empty()) {
    // A reload: every list at once.  The rows let go of the old records
    // before they are freed, since a message shown meanwhile repaints.
    stopLoading();
    emit itemsAboutToBeFreed();
    store_->clearItems();
    store_->loadAllItems();
    itemLoadingDone();
    return;
  }
  if (loading_) return;  // already loading
  loading_ = true;
  nextSlot_ = 0;
  slotCount_ = static_cast<int>(listSlots.size());
  waitingForSlot_ = false;
  arrived_.clear();
  readByLoader_.assign(listSlots.size(), false);
  std::vector<gsync::ItemFileJob> jobs;
  for (int slot = 0; slot < slotCount_; ++slot) {
    if (std::optional<gsync::ItemFileJob> job = store_->itemJob(slot)) {
      jobs.push_back(std::move(*job));
      readByLoader_[slot] = true;
    }
  }
  const unsigned generation = ++generation_;
  // The loader's threads only post the news; the lists are taken here.
  loader_ = std::make_unique<gsync::ItemLoader>(std::move(jobs), [this, generation] {
    QMetaObject::invokeMethod(this, [this, generation] { listsArrived(generation); },
                              Qt::QueuedConnection);
  });
  showLoadingProgress();
  // Lists without a file (downloads) and an empty tree go on from the event loop.
  QMetaObject::invokeMethod(this, [this, generation] { listsArrived(generation); },
                            Qt::QueuedConnection);
}

void TreeController::listsArrived(unsigned generation) {
  if (generation != generation_ || !loader_) return;
  for (gsync::ListItems& items : loader_->takeFinished()) {
    const int slot = items.slot;
    arrived_.insert_or_assign(slot, std::move(items));
  }
  advance();
}

// Hands the lists to the store in tree order, as far as they have arrived;
// a list without a file is asked for in its turn and the loading waits for it.
void TreeController::advance() {
  // A message or a download may run an event loop in which more lists
  // arrive: the outer call goes on with them.
  if (advancing_ || !store_) return;
  advancing_ = true;
  const unsigned generation = generation_;
  while (loading_ && generation == generation_ && !waitingForSlot_ && nextSlot_ < slotCount_) {
    const int slot = nextSlot_;
    if (!readByLoader_[slot]) {
      waitingForSlot_ = true;
      // Loads at once (nothing to load) or asks for the download; either way
      // slotFinished follows, now or later.
      store_->requestListItems(slot);
      continue;
    }
    const auto read = arrived_.find(slot);
    if (read == arrived_.end()) break;  // not read yet
    gsync::ListItems items = std::move(read->second);
    arrived_.erase(read);
    store_->adoptListItems(std::move(items));
    if (generation != generation_) break;  // stopped while a message was shown
    ++nextSlot_;
    showLoadingProgress();
  }
  advancing_ = false;
  if (generation != generation_) {
    // Another loading began meanwhile; its news may all have come while
    // this call was busy.
    if (loading_) advance();
    return;
  }
  if (loading_ && nextSlot_ >= slotCount_) {
    loading_ = false;
    loader_.reset();
    arrived_.clear();
    itemLoadingDone();
  }
}

void TreeController::slotFinished(int slot) {
  if (!loading_ || !waitingForSlot_ || slot != nextSlot_) return;
  waitingForSlot_ = false;
  ++nextSlot_;
  showLoadingProgress();
  advance();
}

void TreeController::showLoadingProgress() {
  if (showProgress_ && loading_ && nextSlot_ < slotCount_)
    showProgress(w_.window, QString::fromUtf8(kLoadingText), nextSlot_ + 1, slotCount_);
}

// Stops the reading (every loader thread has ended when this returns) and
// forgets what was read; news still on its way is stale.
void TreeController::stopLoading() {
  ++generation_;
  loading_ = false;
  waitingForSlot_ = false;
  loader_.reset();
  arrived_.clear();
}

void TreeController::itemsDownloadNeeded(const gsync::ListSlot& slot) {
  if (!handlers_.sink().downloadItems(slot)) slotDownloaded(slot.number, false);
}

void TreeController::slotDownloaded(int slot, bool ok) {
  // A failed download skips the list; the other lists still load.
  if (ok && store_)
    store_->loadListItems(slot);
  else
    slotFinished(slot);
}

void TreeController::itemsLoaded(const gsync::ListSlot& slot) { slotFinished(slot.number); }

void TreeController::itemLoadingDone() {
  if (showProgress_) closeProgress();
  if (!store_) return;
  views::removeRepeatedTitles(*store_, base::yearOf(base::now()));
  gsync::dropYearIndex(store_->folder());
  w_.tree->expandAll();
  collectPaymentDays();
  emit itemsLoadingFinished();
}

// Recurring payment days join the lunar events for the upkeep pass.
void TreeController::collectPaymentDays() {
  std::vector<gsync::ItemRecord*>& upkeep = store_->lunarItems();
  for (const auto& item : store_->items()) {
    if (!item->extra || item->kind < 0 || item->extra->category != app::kPaymentDay) continue;
    if (std::find(upkeep.begin(), upkeep.end(), item.get()) == upkeep.end())
      upkeep.push_back(item.get());
  }
}

void TreeController::resetForAccount() {
  stopLoading();
  if (showProgress_) closeProgress();
  emit itemsAboutToBeFreed();
  if (store_) store_->resetTree();
  editedListId_.clear();
  w_.tree->resetNodes();
  emit calendarsPresent(false);
}

// ---------------------------------------------------------------- commands

QPoint TreeController::dialogPlace(const QWidget* control, int dx) const {
  if (!control) return {};
  return control->mapToGlobal(QPoint(0, 0)) + QPoint(dx, 25);
}

void TreeController::deleteList() {
  if (!handlers_.available(ItemCommand::DeleteList, w_.window)) return;
  const gsync::ListRecord* list = targetList();
  if (!list || list->id.empty() || !store_) return;
  const auto& listSlots = store_->listSlots();
  if ((!listSlots.empty() && listSlots.front().list == list) ||
      (listSlots.empty() && !store_->calendars().empty() &&
       store_->calendars().front().get() == list)) {
    handlers_.prompter().refuse(w_.window, qs(views::listDeleteRefusal(*list)));
    return;
  }
  if (!handlers_.prompter().ask(w_.window, qs(views::listDeleteQuestion(*list)))) return;
  std::vector<std::string> ids;
  for (const auto& item : store_->items())
    if (item->list == list) ids.push_back(item->id);
  editedListId_ = list->id;
  // The items stay until the server has deleted the list (listDeleted).
  handlers_.sink().deleteList(*list, ids);
}

void TreeController::listDeleted(const std::string& listId) {
  if (!store_ || listId.empty()) return;
  emit itemsAboutToBeFreed();
  w_.tree->removeListNode(listId);
  store_->removeList(listId);
  if (editedListId_ == listId) editedListId_.clear();
  emit calendarsPresent(w_.tree->nodesInOrder().size() > 3);
  emit listRemoved();
}

QTreeWidgetItem* TreeController::listWritten(const std::string& listId) {
  const gsync::ListRecord* list = store_ ? store_->findList(listId) : nullptr;
  if (!list) return nullptr;
  std::vector<gsync::ListSlot> listSlots = store_->listSlots();
  const bool slotted = std::any_of(listSlots.begin(), listSlots.end(),
                                   [&](const gsync::ListSlot& s) { return s.list == list; });
  if (!slotted) {
    // Slot numbers name detail files: a new one never reuses a number.
    int number = 0;
    for (const gsync::ListSlot& s : listSlots) number = std::max(number, s.number + 1);
    listSlots.push_back(gsync::ListSlot{number, list});
    store_->setSlots(std::move(listSlots));
    emit calendarsPresent(true);
  }
  return w_.tree->findListNode(listId);
}

void TreeController::reloadList(const std::string& listId) {
  if (!store_ || listId.empty() || loading_) return;
  const auto& listSlots = store_->listSlots();
  if (std::none_of(listSlots.begin(), listSlots.end(),
                   [&](const gsync::ListSlot& s) { return s.list && s.list->id == listId; }))
    return;
  emit itemsAboutToBeFreed();
  const std::optional<int> number = store_->dropListForReading(listId);
  // No file left: the store asks for the download (itemsDownloadNeeded).
  if (number) store_->requestListItems(*number);
  emit listReloaded();
}

void TreeController::editList(QTreeWidgetItem* node) {
  const gsync::ListRecord* list = w_.tree->recordOf(node);
  if (!node || !list || node->childCount() > 0 || list->id.empty() ||
      list->name == views::kDefaultTaskListName)
    return;
  if (!handlers_.available(ItemCommand::EditList, w_.window)) return;
  editedListId_ = list->id;
  if (list->isTaskList)
    handlers_.sink().editTaskList(list, dialogPlace(w_.tree, kTaskListDialogShift));
  else
    handlers_.sink().editCalendar(list, dialogPlace(w_.tree, kCalendarDialogShift));
}

void TreeController::addCalendar() {
  if (!handlers_.available(ItemCommand::AddList, w_.window)) return;
  handlers_.sink().editCalendar(nullptr, dialogPlace(w_.listAdd, kCalendarDialogShift));
}

void TreeController::addTaskList() {
  if (!handlers_.available(ItemCommand::AddList, w_.window)) return;
  handlers_.sink().editTaskList(nullptr, dialogPlace(w_.listAdd, kTaskListDialogShift));
}

}  // namespace ui
