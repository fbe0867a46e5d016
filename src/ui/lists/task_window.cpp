/*
 * Builds the task dialog. The constructor lays out the name, list, due date, done state,
 * completion date and notes, presets both dates, and selects a list; for an existing task it then
 * fills the fields from the cached entry. dueEdited_ records whether the user touched the due
 * date, so an edit leaves an untouched due date as it was. cached_ holds the task's cache entry,
 * and an existing task without one cannot be saved. prepare turns the form into a TaskDraft,
 * checks it with taskDraftRefusal, and returns an insert into the chosen list or an update of the
 * task in its own list.
 */
#include "ui/lists/task_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "base/files.h"
#include "sync/cache_patch.h"
#include "sync/cache_store.h"
#include "sync/event_body.h"
#include "sync/google_session.h"
#include "sync/list_body.h"
#include "sync/records.h"
#include "sync/request_layer.h"

namespace ui {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// Grid rows from top to bottom; build and the add helpers place widgets by these numbers.
enum FormRow { kNameRow, kListRow, kDueRow, kDoneRow, kCompletedRow, kNotesRow, kButtonRow };

// Converts base's date value to a QDate through its year, month and day; valueOf is the reverse.
QDate dateOf(base::DateTime value) {
  const base::Date d = base::decodeDate(value);
  return QDate(d.year, d.month, d.day);
}

base::DateTime valueOf(const QDate& date) { return base::encodeDate(date.year(), date.month(), date.day()); }

std::string member(const gsync::Json& json, const char* name) {
  const auto it = json.find(name);
  return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

TaskWindow::TaskWindow(ListWindowContext context, const std::string& listId, const gsync::ItemRecord* task,
                   base::DateTime preset, QWidget* parent)
    : ListWindow(QStringLiteral("할일 추가"), std::move(context), parent) {
  setObjectName("FrmTask");
  build();
  {
    // The blockers keep the preset dates from setting dueEdited_.
    const QSignalBlocker b1(due_), b2(completed_);
    due_->setDate(dateOf(preset));
    completed_->setDate(dateOf(preset));
  }
  // An existing task selects its own list, and a new one the listId given.
  fillLists(task && task->list ? task->list->id : listId);
  if (task) readTask(*task);
  updateOk();
}

void TaskWindow::build() {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(12, 40, 12, 12);
  grid->setHorizontalSpacing(6);
  addNameRows(grid);
  addDateRows(grid);
  caption(grid, kNotesRow, QStringLiteral("설명 :"));
  notes_ = new QPlainTextEdit(this);
  notes_->setObjectName("MmDescription");
  notes_->setTabChangesFocus(true);
  grid->addWidget(notes_, kNotesRow, 1, 1, 2);
  addButtonRow(grid);
  connect(name_, &QLineEdit::textChanged, this, [this] { updateOk(); });
  connect(this, &SkinnedWindow::confirmed, this, [this] { confirm(); });
  resize(360, 330);
}

void TaskWindow::caption(QGridLayout* grid, int row, const QString& text) {
  grid->addWidget(new QLabel(text, this), row, 0, Qt::AlignTop);
}

QDateEdit* TaskWindow::dateEdit(const char* name) {
  auto* edit = new QDateEdit(this);
  edit->setObjectName(name);
  edit->setDisplayFormat("yyyy.MM.dd");
  edit->setCalendarPopup(true);
  return edit;
}

// The task's name and the list it goes in.
void TaskWindow::addNameRows(QGridLayout* grid) {
  caption(grid, kNameRow, QStringLiteral("할일 :"));
  name_ = new QLineEdit(this);
  name_->setObjectName("EdName");
  name_->setMaxLength(80);
  grid->addWidget(name_, kNameRow, 1, 1, 2);

  caption(grid, kListRow, QStringLiteral("할일목록 :"));
  lists_ = new QComboBox(this);
  lists_->setObjectName("CbTodo");
  grid->addWidget(lists_, kListRow, 1, 1, 2);
}

// The due date, the done box with its state, and the completion date.
void TaskWindow::addDateRows(QGridLayout* grid) {
  caption(grid, kDueRow, QStringLiteral("마감날짜 :"));
  due_ = dateEdit("DateFinal");
  grid->addWidget(due_, kDueRow, 1);
  // Any due-date change that is not blocked by a QSignalBlocker counts as a user edit.
  connect(due_, &QDateEdit::dateChanged, this, [this] { dueEdited_ = true; });

  caption(grid, kDoneRow, QStringLiteral("완료 :"));
  done_ = new QCheckBox(this);
  done_->setObjectName("ChkComplete");
  doneText_ = new QLineEdit(QStringLiteral("진행중"), this);
  doneText_->setObjectName("EdComplete");
  doneText_->setReadOnly(true);
  doneText_->setFocusPolicy(Qt::NoFocus);
  grid->addWidget(done_, kDoneRow, 1, Qt::AlignLeft);
  grid->addWidget(doneText_, kDoneRow, 2);
  // Ticking the box sets the completion date to today; unticking it keeps the date shown. The
  // completion date box stays disabled, so only this code and readTask change it.
  connect(done_, &QCheckBox::clicked, this, [this](bool on) {
    showDone(on);
    if (on) completed_->setDate(dateOf(base::now()));
  });

  caption(grid, kCompletedRow, QStringLiteral("완료날짜 :"));
  completed_ = dateEdit("DateComplete");
  completed_->setEnabled(false);
  grid->addWidget(completed_, kCompletedRow, 1);
}

void TaskWindow::addButtonRow(QGridLayout* grid) {
  ok_ = new QPushButton(QStringLiteral("확인(&O)"), this);
  ok_->setObjectName("BtnOk");
  auto* cancel = new QPushButton(QStringLiteral("취소(&C)"), this);
  cancel->setObjectName("BtnCancel");
  grid->addWidget(ok_, kButtonRow, 1, Qt::AlignRight);
  grid->addWidget(cancel, kButtonRow, 2);
  setOkButton(ok_);
  connect(cancel, &QPushButton::clicked, this, &QWidget::close);
}

// The task lists in the store's order, with their titles as Google keeps
// them (the records' names are cut for display).
void TaskWindow::fillLists(const std::string& listId) {
  // Without a store the combo box stays empty, so complete() is false and OK stays off.
  if (!context().store) return;
  for (const auto& list : context().store->taskLists()) {
    const std::optional<gsync::Json> entry = cachedEntry(gsync::kTaskListName, list->id);
    lists_->addItem(q(entry ? member(*entry, "title") : list->name), q(list->id));
    // The matching list becomes current; with no match the combo box keeps its first item, made
    // current when it was added.
    if (list->id == listId) lists_->setCurrentIndex(lists_->count() - 1);
  }
}

void TaskWindow::showDone(bool done) {
  doneText_->setText(done ? QStringLiteral("완료됨") : QStringLiteral("진행중"));
}

void TaskWindow::readTask(const gsync::ItemRecord& task) {
  taskId_ = task.id;
  taskListId_ = task.list ? task.list->id : std::string();
  setCaptionTitle(QStringLiteral("할일 수정"));
  // An existing task cannot move to another list; prepare sends it to taskListId_.
  lists_->setEnabled(false);
  name_->setText(q(task.title));
  // The cache is looked up with the list's id as the list name. A task without a list has no
  // cached entry and is refused by prepare.
  if (task.list) cached_ = cachedEntry(task.list->id, task.id);
  if (!cached_) return;
  const QSignalBlocker b1(due_), b2(completed_);
  // The cached title replaces the record's title, even when it is empty.
  name_->setText(q(member(*cached_, "title")));
  const bool done = member(*cached_, "status") == "completed";
  done_->setChecked(done);
  showDone(done);
  // The record's start and end supply the dates, only when the cached entry has a due or completed
  // member and the value is positive; otherwise the preset date stays.
  if (!member(*cached_, "due").empty() && task.start > 0) due_->setDate(dateOf(task.start));
  if (!member(*cached_, "completed").empty() && task.end > 0) completed_->setDate(dateOf(task.end));
  notes_->setPlainText(q(member(*cached_, "notes")));
}

bool TaskWindow::complete() const {
  // Also needs a selected list, and there is none without a store.
  return !name_->text().trimmed().isEmpty() && lists_->count() > 0 && lists_->currentIndex() >= 0;
}

std::function<void()> TaskWindow::prepare() {
  // An existing task whose cache entry is missing is refused rather than sent.
  if (!taskId_.empty() && !cached_) {
    refuse(QStringLiteral("캐시에서 할일을 찾을 수 없습니다."));
    return {};
  }
  gsync::TaskDraft draft;
  draft.title = name_->text().trimmed().toStdString();
  draft.notes = gsync::bodyTextOf(notes_->toPlainText().toStdString());
  // A task keeps the due date it had (or its lack of one) unless the user
  // changed the date; a new task gets the date shown.
  if (taskId_.empty() || dueEdited_) draft.due = valueOf(due_->date());
  if (const std::string refusal = gsync::taskDraftRefusal(draft); !refusal.empty()) {
    refuse(QString::fromStdString(refusal));
    return {};
  }
  const gsync::Json body =
      gsync::taskEditBodyJson(draft, done_->isChecked(), base::now(), cached_ ? &*cached_ : nullptr);
  gsync::GoogleSession* session = context().session;
  // A new task goes to the list chosen in the box, and an existing one to the list it was read
  // from.
  const std::string listId = taskId_.empty() ? lists_->currentData().toString().toStdString() : taskListId_;
  const std::string id = taskId_;
  if (id.empty()) return [session, listId, body] { session->tasks().insert(listId, body); };
  return [session, listId, id, body] {
    gsync::FixedAnswer never(false);
    session->tasks().update(listId, id, body, never);
  };
}

}  // namespace ui
