/*
 * Builds the task-list dialog: one title box with OK and Cancel, filled from the cached title when
 * an existing list is edited. Its prepare checks the title with taskListTitleRefusal and builds
 * the body with taskListBodyJson. It returns an insert when listId_ is empty and an update of that
 * list otherwise; ListWindow::confirm runs the result.
 */
#include "ui/lists/task_list_window.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "sync/cache_patch.h"
#include "sync/event_body.h"
#include "sync/google_session.h"
#include "sync/list_body.h"
#include "sync/records.h"
#include "sync/request_layer.h"

namespace ui {

TaskListWindow::TaskListWindow(ListWindowContext context, const gsync::ListRecord* list, QWidget* parent)
    : ListWindow(QStringLiteral("할일 목록 추가"), std::move(context), parent) {
  setObjectName("FrmTaskList");
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(12, 40, 12, 12);
  grid->addWidget(new QLabel(QStringLiteral("할일 목록 :"), this), 0, 0);
  name_ = new QLineEdit(this);
  name_->setObjectName("EdName");
  name_->setMaxLength(80);
  grid->addWidget(name_, 0, 1, 1, 2);
  ok_ = new QPushButton(QStringLiteral("확인(&O)"), this);
  ok_->setObjectName("BtnOk");
  auto* cancel = new QPushButton(QStringLiteral("취소(&C)"), this);
  cancel->setObjectName("BtnCancel");
  grid->addWidget(ok_, 1, 1);
  grid->addWidget(cancel, 1, 2);
  setOkButton(ok_);
  connect(cancel, &QPushButton::clicked, this, &QWidget::close);
  connect(name_, &QLineEdit::textChanged, this, [this] { updateOk(); });
  // Enter anywhere presses OK when it may be pressed; Escape closes.
  connect(this, &SkinnedWindow::confirmed, this, [this] { confirm(); });

  if (list) {
    listId_ = list->id;
    setCaptionTitle(QStringLiteral("할일 목록 수정"));
    // The title as Google keeps it (the record's name is cut for display).
    const std::optional<gsync::Json> cached =
        cachedEntry(gsync::kTaskListName, list->id);
    // Falls back to the record's name both when the list is not cached and when the cached entry
    // has no title member.
    const std::string title = cached ? cached->value("title", list->name) : list->name;
    name_->setText(QString::fromStdString(title));
  }
  resize(276, 139);
  // For a new list the box is empty, so OK starts disabled.
  updateOk();
}

bool TaskListWindow::complete() const { return !name_->text().trimmed().isEmpty(); }

std::function<void()> TaskListWindow::prepare() {
  // A refusal is shown and an empty function returned, so confirm sends nothing and the box keeps
  // its text for correction.
  if (const std::string refusal = gsync::taskListTitleRefusal(name_->text().toStdString()); !refusal.empty()) {
    refuse(QString::fromStdString(refusal));
    return {};
  }
  // listId_ goes to the body builder too, and is empty for a new list.
  const gsync::Json body = gsync::taskListBodyJson(name_->text().toStdString(), listId_);
  gsync::GoogleSession* session = context().session;
  const std::string id = listId_;
  // The returned lambda captures the session pointer, id and body by value, so it outlives this
  // call.
  if (id.empty()) return [session, body] { session->lists().insertTaskList(body); };
  return [session, id, body] { session->lists().updateTaskList(id, body); };
}

}  // namespace ui
