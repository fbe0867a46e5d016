// The task-list dialog (TaskListWindow): creates a task list or renames one.
#pragma once

#include <string>

#include "ui/lists/list_window.h"

class QLineEdit;
class QPushButton;

namespace gsync {
struct ListRecord;
}

namespace ui {

class TaskListWindow : public ListWindow {
  Q_OBJECT
 public:
  // `list` null: a new task list.
  TaskListWindow(ListWindowContext context, const gsync::ListRecord* list, QWidget* parent = nullptr);

 protected:
  bool complete() const override;
  std::function<void()> prepare() override;

 private:
  std::string listId_;
  QLineEdit* name_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace ui
