// The schedule list and what hangs on it: the rows of the shown lists under
// the year filter, sorting, the search with its suggestions, the detail pane
// of the current row, and the commands on items.  It reads the store and the
// checked lists through the tree controller and follows its signals.
#pragma once

#include <QList>
#include <QObject>
#include <string>
#include <vector>

#include "sync/records.h"
#include "ui/main/item_commands.h"
#include "views/item_views.h"

class QAction;
class QComboBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QTreeWidgetItem;
class QWidget;

namespace ui {

class DetailPane;
class ScheduleGrid;
class TreeController;

class ScheduleController : public QObject {
  Q_OBJECT
 public:
  struct Widgets {
    QWidget* window = nullptr;  // owner of questions
    ScheduleGrid* grid = nullptr;
    DetailPane* detail = nullptr;
    QLineEdit* search = nullptr;
    QListWidget* suggestions = nullptr;
    QComboBox* year = nullptr;
    const QWidget* itemAdd = nullptr;  // the item editors open beside these
    const QWidget* itemEdit = nullptr;
  };

  ScheduleController(const Widgets& widgets, TreeController& tree, CommandHandlers& handlers,
                     QObject* parent = nullptr);

  // --- rows ---
  // Every list and the chosen year filter again.
  void yearFilterChanged();
  void sortBy(views::SortColumn column);
  const views::SortDirections& sortDirections() const { return sortDirections_; }
  // Another account: no outstanding commands, the sorting from the start.
  // (The rows went with the tree's itemsAboutToBeFreed.)
  void resetForAccount();
  // Every year, and of the tree that list alone (a list just made or changed).
  void showOnlyList(QTreeWidgetItem* node);
  // Makes the item's row current and marked and shows its details.
  void selectItem(gsync::ItemRecord* item);
  // Makes the item's row current and shows its details, with no row marked:
  // "삭제" then acts on the row the user points at next.
  void focusItem(gsync::ItemRecord* item);
  // Marks the rows of these items (a day of the month calendar).
  void markItems(const std::vector<std::string>& ids);

  // --- search ---
  void find();
  const std::vector<gsync::ItemRecord*>& searchResults() const { return searchResults_; }

  // --- commands ---
  void addEvent(bool lunar = false);
  void addTask();
  void editCurrentRow();
  void editItem(const gsync::ItemRecord* item);
  void deleteOne(const gsync::ItemRecord* item);
  void deleteChecked();
  void toggleTask(gsync::ItemRecord* task);
  void sendSms();
  // The item under the list's menu.
  gsync::ItemRecord* currentItem() const { return currentItem_; }
  // The month grid's menu for a day: the add entries, and edit and delete
  // for its items (one entry per item when it has several).
  void showDayMenu(const std::vector<std::string>& itemIds, const QPoint& globalPos);
  const std::vector<ItemRef>& pendingDeletion() const { return pendingDeletion_; }

  // --- answers of the request layer ---
  void itemsDeleted();
  void deletionFailed();
  void taskChangeAnswered();

  // --- accepted writes (the upload's follow-ups) ---
  // The store has let item records go: the rows are built again from what
  // is left, and nothing keeps a pointer to the removed ones.
  void itemsRemoved();
  // An item was added: the rows are built again.
  void itemAdded();
  // An item changed: its row and, when it is current, the detail pane.
  void itemChanged(gsync::ItemRecord& item);

  // The add entries (the " 추가" drop-down); the list's context menu has them
  // too, with the entries for the row under the mouse.
  QList<QAction*> addActions() const { return addActions_; }
  // The add entries follow what the command sink offers.
  void updateOfferedCommands();

 signals:
  // The list was refilled: the row commands make sense when `any`.
  void rowsShown(bool any);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void connectWidgets();
  void buildMenus();
  void applyYearFilter();
  void keepRowsOfLists(const std::vector<const gsync::ListRecord*>& lists);
  void showCheckedLists();
  void showList(const gsync::ListRecord* list);
  void refreshGrid();
  void dropRows();
  void showDetail(gsync::ItemRecord* item);
  void updateSuggestions();
  void searchKeyReleased(int key);
  void hideSuggestions();
  void showRowMenu(const QPoint& at);
  QPoint editorPlace(const QWidget* control) const;
  std::vector<ItemRef> refsOf(const std::vector<const gsync::ItemRecord*>& items) const;
  void runDeletePlan(const views::DeletePlan& plan);
  gsync::CacheStore* store() const;

  Widgets w_;
  TreeController& tree_;
  CommandHandlers& handlers_;
  std::vector<gsync::ItemRecord*> rows_;
  std::vector<gsync::ItemRecord*> searchResults_;
  std::vector<ItemRef> pendingDeletion_;
  views::SortDirections sortDirections_;
  gsync::ItemRecord* currentItem_ = nullptr;
  QList<QAction*> addActions_;
  QMenu* rowMenu_ = nullptr;
  QAction* editAction_ = nullptr;
  QAction* deleteAction_ = nullptr;
};

}  // namespace ui
