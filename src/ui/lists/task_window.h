// The task window (TaskWindow): creates a task in a task list or changes one
// read from its list's item file: title, due date, done and notes.
#pragma once

#include <optional>
#include <string>

#include "base/datetime.h"
#include "sync/cache_text.h"
#include "ui/lists/list_window.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace gsync {
struct ItemRecord;
}

namespace ui {

class TaskWindow : public ListWindow {
  Q_OBJECT
 public:
  // `task` null: a new task, in `listId` when given (else the first list).
  // The dates start at `preset` (the day picked in the main window).
  TaskWindow(ListWindowContext context, const std::string& listId, const gsync::ItemRecord* task,
           base::DateTime preset, QWidget* parent = nullptr);

 protected:
  bool complete() const override;
  std::function<void()> prepare() override;

 private:
  void build();
  void caption(QGridLayout* grid, int row, const QString& text);
  QDateEdit* dateEdit(const char* name);
  void addNameRows(QGridLayout* grid);
  void addDateRows(QGridLayout* grid);
  void addButtonRow(QGridLayout* grid);
  void fillLists(const std::string& listId);
  void readTask(const gsync::ItemRecord& task);
  void showDone(bool done);

  std::string taskId_, taskListId_;
  std::optional<gsync::Json> cached_;
  bool dueEdited_ = false;
  QLineEdit* name_ = nullptr;
  QComboBox* lists_ = nullptr;
  QDateEdit* due_ = nullptr;
  QCheckBox* done_ = nullptr;
  QLineEdit* doneText_ = nullptr;
  QDateEdit* completed_ = nullptr;
  QPlainTextEdit* notes_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace ui
