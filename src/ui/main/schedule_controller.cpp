/*
 * Links the schedule grid, the year combo box, the search box with its suggestion list, and the
 * row and day menus to the tree controller's lists and to the item commands. rows_ holds raw
 * pointers into the tree's store. They are rebuilt by applying the year filter to the store's
 * items and then keeping the rows of the checked or clicked lists. Whenever records are freed or
 * removed (dropRows, itemsDeleted, itemsRemoved), the rows, the search results and currentItem_
 * are cleared or rebuilt before any of them is read again. Commands go through handlers_: offers
 * decides which menu entries are on, available gates each run, and the sink performs adding,
 * editing, deleting, toggling and text messages. Requested deletions wait in pendingDeletion_
 * until itemsDeleted or deletionFailed answers.
 */
#include "ui/main/schedule_controller.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QShortcut>
#include <algorithm>

#include "base/datetime.h"
#include "sync/cache_patch.h"
#include "sync/cache_store.h"
#include "ui/common/skin.h"
#include "ui/main/detail_pane.h"
#include "ui/main/schedule_list.h"
#include "ui/main/tree_controller.h"

namespace ui {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Editors open this many pixels left of the button's global top-left corner and 25 pixels below it
// (see editorPlace).
constexpr int kEditorShift = -158;

int currentYear() { return base::yearOf(base::now()); }

}  // namespace

ScheduleController::ScheduleController(const Widgets& widgets, TreeController& tree,
                                       CommandHandlers& handlers, QObject* parent)
    : QObject(parent), w_(widgets), tree_(tree), handlers_(handlers) {
  // The grid starts from the still-empty rows_, so the grid and the detail pane begin cleared.
  buildMenus();
  connectWidgets();
  refreshGrid();
}

// The store belongs to the tree controller and may be null; the callers below check for that.
gsync::CacheStore* ScheduleController::store() const { return tree_.store(); }

// ---------------------------------------------------------------- wiring

void ScheduleController::connectWidgets() {
  // dropRows runs before the tree frees its item records, so no row pointer outlives them.
  connect(&tree_, &TreeController::itemsAboutToBeFreed, this, &ScheduleController::dropRows);
  connect(&tree_, &TreeController::checkedListsChanged, this,
          &ScheduleController::showCheckedLists);
  connect(&tree_, &TreeController::listClicked, this, &ScheduleController::showList);
  connect(&tree_, &TreeController::listRemoved, this, &ScheduleController::yearFilterChanged);
  // A finished load puts the year filter back to its first entry before rebuilding.
  connect(&tree_, &TreeController::itemsLoadingFinished, this, [this] {
    w_.year->setCurrentIndex(0);
    yearFilterChanged();
  });

  ScheduleGrid* grid = w_.grid;
  connect(grid, &ScheduleGrid::sortRequested, this, &ScheduleController::sortBy);
  connect(grid, &ScheduleGrid::currentRecordChanged, this, &ScheduleController::showDetail);
  connect(grid, &ScheduleGrid::taskToggleRequested, this, &ScheduleController::toggleTask);
  connect(grid, &ScheduleGrid::editRequested, this,
          [this](gsync::ItemRecord* item) { editItem(item); });
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid, &QWidget::customContextMenuRequested, this, &ScheduleController::showRowMenu);

  // activated fires only on a user's choice, not on setCurrentIndex, so resets made in code do not
  // run this twice.
  connect(w_.year, &QComboBox::activated, this, [this](int) { yearFilterChanged(); });

  // Suggestions follow every edit, typed keys and committed input-method
  // text alike (an input method's keys may never be released to us).
  connect(w_.search, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (text.isEmpty())
      hideSuggestions();
    else
      updateSuggestions();
  });
  // The filter sees key releases on the search box and key presses in the suggestion list (see
  // eventFilter).
  w_.search->installEventFilter(this);
  w_.suggestions->installEventFilter(this);
  connect(w_.suggestions, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* entry) {
    w_.search->setText(entry->text());
    find();
  });

  // Insert keys add items while the list has the focus.
  const auto shortcut = [this](const char* keys, auto slot) {
    // The shortcut context lets these keys fire only while the grid or one of its children has the
    // focus.
    auto* s = new QShortcut(QKeySequence(QString::fromLatin1(keys)), w_.grid, nullptr, nullptr,
                            Qt::WidgetWithChildrenShortcut);
    connect(s, &QShortcut::activated, this, slot);
  };
  shortcut("Ins", [this] { addEvent(false); });
  shortcut("Ctrl+Ins", [this] { addEvent(true); });
  shortcut("Shift+Ins", [this] { addTask(); });
  shortcut("Del", [this] { deleteChecked(); });
}

void ScheduleController::buildMenus() {
  const auto entry = [this](const char* text, const char* keys, auto slot) {
    auto* action = new QAction(QString::fromUtf8(text), this);
    action->setShortcut(QKeySequence(QString::fromLatin1(keys)));
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  // The three add actions are shared by the row menu and every day menu. Edit and delete act on
  // currentItem_, which each menu sets before it opens.
  addActions_ << entry("이벤트 추가(&E)", "Ins", [this] { addEvent(false); })
              << entry("음력 이벤트 추가(&L)", "Ctrl+Ins", [this] { addEvent(true); })
              << entry("할일 추가(&T)", "Shift+Ins", [this] { addTask(); });
  rowMenu_ = new QMenu(w_.grid);
  rowMenu_->setFont(koreanFont(9));
  rowMenu_->addActions(addActions_);
  rowMenu_->addSeparator();
  editAction_ = entry("이벤트 수정(&U)", "Ctrl+E", [this] { editItem(currentItem_); });
  rowMenu_->addAction(editAction_);
  rowMenu_->addSeparator();
  deleteAction_ = entry("이벤트 삭제(&R)", "Del", [this] { deleteOne(currentItem_); });
  rowMenu_->addAction(deleteAction_);
  rowMenu_->setToolTipsVisible(true);
  updateOfferedCommands();
}

void ScheduleController::updateOfferedCommands() {
  const QString notReady = QString::fromUtf8(kNotReadyText);
  // An action is on only when the handlers offer its command; an action that is off shows the
  // not-ready hint as its tooltip.
  const auto follow = [&](QAction* action, ItemCommand command) {
    const bool on = handlers_.offers(command);
    action->setEnabled(on);
    action->setToolTip(on ? QString() : notReady);
  };
  for (QAction* action : std::as_const(addActions_)) follow(action, ItemCommand::AddItem);
  follow(editAction_, ItemCommand::EditItem);
  follow(deleteAction_, ItemCommand::DeleteItems);
}

void ScheduleController::showRowMenu(const QPoint& at) {
  // currentItem_ is taken from the clicked row before the menu runs. Edit and delete are turned
  // off when the click hit no item.
  const int row = w_.grid->rowAt(at.y());
  currentItem_ = w_.grid->itemAt(row);
  if (row >= 0) w_.grid->setCurrentCell(row, ScheduleGrid::kTitle);
  editAction_->setEnabled(currentItem_ && handlers_.offers(ItemCommand::EditItem));
  deleteAction_->setEnabled(currentItem_ && handlers_.offers(ItemCommand::DeleteItems));
  rowMenu_->exec(w_.grid->viewport()->mapToGlobal(at));
}

void ScheduleController::showDayMenu(const std::vector<std::string>& itemIds, const QPoint& globalPos) {
  std::vector<gsync::ItemRecord*> items;
  // Ids not found, or any id when there is no store, are skipped. With no item left, edit and
  // delete appear but stay off.
  for (const std::string& id : itemIds)
    if (gsync::ItemRecord* item = store() ? store()->findItem(id) : nullptr) items.push_back(item);
  currentItem_ = items.empty() ? nullptr : items.front();
  QMenu menu(w_.window);
  menu.setObjectName("DayMenu");
  menu.setFont(koreanFont(9));
  menu.setToolTipsVisible(true);
  menu.addActions(addActions_);
  menu.addSeparator();
  const auto entry = [&](const QString& text, const char* keys, ItemCommand command, auto act) {
    const bool offered = handlers_.offers(command);
    // With one item or none, each entry acts on currentItem_. With two or more items, each entry
    // becomes a submenu of titles, and a pick makes that item current before acting.
    if (items.size() <= 1) {
      QAction* action = menu.addAction(text, this, [this, act] { act(currentItem_); });
      action->setShortcut(QKeySequence(QString::fromLatin1(keys)));
      action->setEnabled(offered && !items.empty());
      if (!offered) action->setToolTip(QString::fromUtf8(kNotReadyText));
      return;
    }
    QMenu* each = menu.addMenu(text);
    each->setEnabled(offered);
    for (gsync::ItemRecord* item : items)
      each->addAction(qs(item->title), this, [this, act, item] {
        currentItem_ = item;
        act(item);
      });
  };
  entry(QStringLiteral("이벤트 수정(&U)"), "Ctrl+E", ItemCommand::EditItem,
        [this](const gsync::ItemRecord* item) { editItem(item); });
  menu.addSeparator();
  entry(QStringLiteral("이벤트 삭제(&R)"), "Del", ItemCommand::DeleteItems,
        [this](const gsync::ItemRecord* item) { deleteOne(item); });
  menu.exec(globalPos);
}

// ---------------------------------------------------------------- rows

void ScheduleController::applyYearFilter() {
  rows_.clear();
  if (!store()) return;
  // The combo index is clamped to 0..3 before the cast, so -1 from an empty combo becomes the
  // first filter. Without a store the rows stay empty.
  const auto filter = static_cast<views::YearFilter>(std::clamp(w_.year->currentIndex(), 0, 3));
  rows_ = views::applyYearFilter(store()->items(), filter, currentYear());
}

void ScheduleController::keepRowsOfLists(const std::vector<const gsync::ListRecord*>& lists) {
  std::vector<std::string> ids;
  for (const gsync::ListRecord* list : lists)
    if (list) ids.push_back(list->id);
  // Rows whose item has no list, or whose list is not among the given ones, go; an empty vector
  // removes every row.
  std::erase_if(rows_, [&](const gsync::ItemRecord* item) {
    return !item->list || std::find(ids.begin(), ids.end(), item->list->id) == ids.end();
  });
}

void ScheduleController::showCheckedLists() {
  applyYearFilter();
  keepRowsOfLists(tree_.checkedLists());
  refreshGrid();
}

void ScheduleController::showList(const gsync::ListRecord* list) {
  applyYearFilter();
  // A null list, or one with an empty id, keeps every year-filtered row.
  if (list && !list->id.empty()) keepRowsOfLists({list});
  refreshGrid();
}

void ScheduleController::yearFilterChanged() {
  // Checking every list first means the grid shows the filtered rows of all lists.
  tree_.checkAll();
  applyYearFilter();
  refreshGrid();
}

void ScheduleController::resetForAccount() {
  pendingDeletion_.clear();
  sortDirections_.reset();
  w_.grid->setTaskChangePending(false);
}

void ScheduleController::showOnlyList(QTreeWidgetItem* node) {
  w_.year->setCurrentIndex(0);
  tree_.showOnlyList(node);
}

void ScheduleController::refreshGrid() {
  // The open suggestions index the old rows, so they are dropped together with the search text.
  if (w_.suggestions->isVisible()) {
    w_.search->clear();
    hideSuggestions();
  }
  w_.grid->showRows(rows_);
  emit rowsShown(!rows_.empty());
  showDetail(w_.grid->currentRecord());
}

// Nothing may point at the store's item records once they go.
void ScheduleController::dropRows() {
  // Everything that holds item pointers is emptied and the grid shows no rows, before the records
  // go.
  rows_.clear();
  searchResults_.clear();
  currentItem_ = nullptr;
  w_.suggestions->clear();
  hideSuggestions();
  w_.grid->showRows(rows_);
  w_.detail->showLines({});
  emit rowsShown(false);
}

void ScheduleController::selectItem(gsync::ItemRecord* item) {
  if (!item) return;
  // An item not shown in the grid is ignored.
  const int row = w_.grid->rowOf(item);
  if (row < 0) return;
  w_.grid->selectRow(row);
  showDetail(item);
}

void ScheduleController::focusItem(gsync::ItemRecord* item) {
  if (!item) return;
  const int row = w_.grid->rowOf(item);
  if (row < 0) return;
  // Unlike selectItem, the existing marks are cleared first, so only this row stays marked.
  w_.grid->clearMarks();
  w_.grid->selectRow(row, false);
  showDetail(item);
}

void ScheduleController::markItems(const std::vector<std::string>& ids) {
  // Each id still in the store is marked through selectItem; ids not found are skipped.
  w_.grid->clearMarks();
  if (store())
    for (const std::string& id : ids) selectItem(store()->findItem(id));
  w_.grid->viewport()->update();
}

void ScheduleController::showDetail(gsync::ItemRecord* item) {
  if (!item || !store() || !item->list) {
    w_.detail->showLines({});
    return;
  }
  // The detail comes from the item's cached copy in the store folder, not from the record.
  const std::optional<gsync::Json> cached =
      views::findCachedItem(store()->folder(), item->list->id, item->id);
  if (!cached) {
    w_.detail->showLines({});
    return;
  }
  const views::DetailText text = views::detailText(*cached, *item);
  // A task note differing from the cached one is written back to the record and its row refilled,
  // so the grid matches the detail.
  if (text.taskNote && *text.taskNote != item->note) {
    item->note = *text.taskNote;
    w_.grid->refillRow(w_.grid->rowOf(item));
  }
  w_.detail->showLines(text.lines);
}

void ScheduleController::sortBy(views::SortColumn column) {
  // take supplies the direction to use for this press on the column.
  views::sortRows(rows_, column, sortDirections_.take(column));
  refreshGrid();
}

// ---------------------------------------------------------------- search

bool ScheduleController::eventFilter(QObject* watched, QEvent* event) {
  // Key releases in the search box count only while it holds text. Return, Enter and Escape in the
  // suggestion list are consumed; other keys pass on.
  if (watched == w_.search && event->type() == QEvent::KeyRelease) {
    if (!w_.search->text().isEmpty()) searchKeyReleased(static_cast<QKeyEvent*>(event)->key());
  } else if (watched == w_.suggestions && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      find();
      return true;
    }
    if (key == Qt::Key_Escape) {
      hideSuggestions();
      w_.search->setFocus();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

// The keys that move into the suggestions, choose or give up; text keys
// reach the suggestions through textEdited.
void ScheduleController::searchKeyReleased(int key) {
  // Down moves into a non-empty suggestion list at its first row. Escape clears the search box
  // only while suggestions show.
  switch (key) {
    case Qt::Key_Down:
      if (w_.suggestions->count() > 0) {
        w_.suggestions->setCurrentRow(0);
        w_.suggestions->setFocus();
      }
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      find();
      return;
    case Qt::Key_Escape:
      if (w_.suggestions->isVisible()) {
        w_.search->clear();
        hideSuggestions();
      }
      return;
    default:
      return;
  }
}

void ScheduleController::updateSuggestions() {
  w_.suggestions->clear();
  searchResults_.clear();
  const std::string text = w_.search->text().toStdString();
  // The suggestion rows and searchResults_ are filled in the same order, so a suggestion's row
  // number indexes searchResults_ in find.
  for (std::size_t i : views::matchingRows(rows_, text)) {
    w_.suggestions->addItem(qs(rows_[i]->title));
    searchResults_.push_back(rows_[i]);
  }
  if (searchResults_.empty()) {
    hideSuggestions();
    return;
  }
  w_.suggestions->show();
  w_.suggestions->raise();
}

void ScheduleController::hideSuggestions() { w_.suggestions->hide(); }

void ScheduleController::find() {
  hideSuggestions();
  // A selected suggestion wins over the current row. An index outside searchResults_, such as -1,
  // selects nothing, but the search box is cleared either way.
  int chosen = w_.suggestions->currentRow();
  const QList<QListWidgetItem*> selected = w_.suggestions->selectedItems();
  if (!selected.isEmpty()) chosen = w_.suggestions->row(selected.first());
  if (chosen >= 0 && static_cast<std::size_t>(chosen) < searchResults_.size()) {
    selectItem(searchResults_[chosen]);
    w_.grid->setFocus();
  }
  w_.search->clear();
}

// ---------------------------------------------------------------- items

QPoint ScheduleController::editorPlace(const QWidget* control) const {
  if (!control) return {};
  // For a button at global (500, 40) the editor opens at (342, 65); without a control it opens at
  // (0, 0).
  return control->mapToGlobal(QPoint(0, 0)) + QPoint(kEditorShift, 25);
}

void ScheduleController::addEvent(bool lunar) {
  if (!handlers_.available(ItemCommand::AddItem, w_.window)) return;
  // Without any calendar the user is refused and sent to add one, instead of getting an editor.
  if (!tree_.hasList(false)) {
    handlers_.prompter().refuse(w_.window,
                                QStringLiteral("캘린더가 없습니다.\r\n\r\n캘린더부터 추가하세요!"));
    tree_.addCalendar();
    return;
  }
  const gsync::ListRecord* target = tree_.targetList();
  // The target's id is passed only when it is a calendar; a task list or no target passes an empty
  // id.
  const std::string calendarId = target && !target->isTaskList ? target->id : std::string{};
  handlers_.sink().addEvent(calendarId, lunar, editorPlace(w_.itemAdd));
}

void ScheduleController::addTask() {
  if (!handlers_.available(ItemCommand::AddItem, w_.window)) return;
  if (!tree_.hasList(true)) {
    handlers_.prompter().refuse(
        w_.window, QStringLiteral("할일목록이 없습니다.\r\n\r\n할일목록부터 추가하세요!"));
    tree_.addTaskList();
    return;
  }
  const gsync::ListRecord* target = tree_.targetList();
  // Only a task list's id is passed; otherwise the id is empty.
  const std::string listId = target && target->isTaskList ? target->id : std::string{};
  handlers_.sink().addTask(listId, editorPlace(w_.itemAdd));
}

void ScheduleController::editCurrentRow() { editItem(w_.grid->currentRecord()); }

void ScheduleController::editItem(const gsync::ItemRecord* item) {
  if (!handlers_.available(ItemCommand::EditItem, w_.window)) return;
  if (!item) return;
  // Items in the birthday list are refused before the sink sees them.
  if (views::inBirthdayList(*item)) {
    handlers_.prompter().refuse(w_.window, QString::fromUtf8(views::kBirthdayEditRefusal));
    return;
  }
  handlers_.sink().editItem(*item, editorPlace(w_.itemEdit));
}

std::vector<ItemRef> ScheduleController::refsOf(
    const std::vector<const gsync::ItemRecord*>& items) const {
  std::vector<ItemRef> refs;
  // An item without a list gets an empty list id.
  for (const gsync::ItemRecord* item : items)
    refs.push_back({item->list ? item->list->id : std::string{}, item->id, views::isTask(*item)});
  return refs;
}

// Every delete command starts with an empty work list, so that ids of an
// earlier command that was declined or failed are never sent again.
void ScheduleController::runDeletePlan(const views::DeletePlan& plan) {
  // A birthday refusal is shown even when other items go on to the question. If the question is
  // declined, or nothing is left to ask about, the marks are cleared.
  pendingDeletion_.clear();
  if (plan.birthdayRefused)
    handlers_.prompter().refuse(w_.window, QString::fromUtf8(views::kBirthdayDeleteRefusal));
  if (!plan.items.empty() && handlers_.prompter().ask(w_.window, qs(plan.question))) {
    pendingDeletion_ = refsOf(plan.items);
    handlers_.sink().deleteItems(pendingDeletion_);
    return;
  }
  w_.grid->clearMarks();
}

void ScheduleController::deleteOne(const gsync::ItemRecord* item) {
  if (!handlers_.available(ItemCommand::DeleteItems, w_.window)) return;
  if (!item) return;
  runDeletePlan(views::planDeleteOne(*item));
}

void ScheduleController::deleteChecked() {
  if (!handlers_.available(ItemCommand::DeleteItems, w_.window)) return;
  runDeletePlan(views::planDeleteChecked(w_.grid->rows(), w_.grid->marks(), w_.grid->currentRow()));
}

void ScheduleController::itemsDeleted() {
  if (!store()) return;
  // Moving the refs out means a second answer finds nothing to remove.
  const std::vector<ItemRef> deleted = std::move(pendingDeletion_);
  pendingDeletion_.clear();
  // The rows point at the records about to go.
  rows_.clear();
  searchResults_.clear();
  currentItem_ = nullptr;
  w_.grid->showRows(rows_);
  for (const ItemRef& ref : deleted) {
    if (const gsync::ItemRecord* item = store()->findItem(ref.itemId)) store()->removeItem(item);
    // The cached copy is removed even when the record is no longer in the store.
    gsync::removeCachedItem(store()->folder(), ref.listId, ref.itemId);
  }
  yearFilterChanged();
}

void ScheduleController::deletionFailed() {
  pendingDeletion_.clear();
  w_.grid->clearMarks();
}

// ---------------------------------------------------------------- accepted writes

void ScheduleController::itemsRemoved() {
  // The removed records are freed already: only pointer values are compared.
  std::vector<const gsync::ItemRecord*> live;
  // live lists the pointers the store still owns; comparing against it never dereferences a freed
  // record.
  if (store())
    for (const auto& item : store()->items()) live.push_back(item.get());
  const auto gone = [&](const gsync::ItemRecord* item) {
    return std::find(live.begin(), live.end(), item) == live.end();
  };
  std::erase_if(searchResults_, gone);
  if (gone(currentItem_)) currentItem_ = nullptr;
  // The rows are built from the store, never read from the old ones.
  applyYearFilter();
  keepRowsOfLists(tree_.checkedLists());
  refreshGrid();
}

void ScheduleController::itemAdded() { showCheckedLists(); }

void ScheduleController::itemChanged(gsync::ItemRecord& item) {
  const int row = w_.grid->rowOf(&item);
  // Only a row already in the grid is refilled; the detail is redrawn only when that row is
  // current.
  if (row < 0) return;
  w_.grid->refillRow(row);
  w_.grid->viewport()->update();
  if (w_.grid->currentRecord() == &item) showDetail(&item);
}

// ---------------------------------------------------------------- tasks

void ScheduleController::toggleTask(gsync::ItemRecord* task) {
  // One toggle at a time: taskChangePending blocks further toggles until taskChangeAnswered. A
  // nullopt body sends nothing and sets no pending flag.
  if (!handlers_.offers(ItemCommand::ToggleTask)) return;
  if (!task || !views::isTask(*task) || !task->list || !store() || w_.grid->taskChangePending())
    return;
  const std::optional<gsync::Json> body = views::completionToggle(*store(), *task, base::now());
  if (!body) return;
  w_.grid->setTaskChangePending(true);
  handlers_.sink().toggleTask(task->list->id, task->id, *body);
}

void ScheduleController::taskChangeAnswered() { w_.grid->setTaskChangePending(false); }

// ---------------------------------------------------------------- text message

void ScheduleController::sendSms() {
  // When there is no current row, list, store or cached copy, the sink still gets an empty draft.
  // Otherwise the draft is built from the record and its cached copy.
  if (!handlers_.available(ItemCommand::SendSms, w_.window)) return;
  const gsync::ItemRecord* item = w_.grid->currentRecord();
  if (!item || !item->list || !store()) {
    handlers_.sink().sendSms({});
    return;
  }
  const std::optional<gsync::Json> cached =
      views::findCachedItem(store()->folder(), item->list->id, item->id);
  if (!cached) {
    handlers_.sink().sendSms({});
    return;
  }
  handlers_.sink().sendSms(views::smsDraft(*item, &*cached));
}

}  // namespace ui
