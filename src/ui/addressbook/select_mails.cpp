/*
 * Runs the attendee e-mail picker: a group tree, letter tabs and a person grid from the address
 * book on top, and an editable attendee grid below, with an AttendeePicker holding all data and
 * the widgets only mirroring it. Each user action calls a picker method and then rebuilds the
 * affected grid through refreshPersons or refreshAttendees, which fill rows with filling_ set so
 * the grids' own itemChanged and tab signals are ignored meanwhile. The picker is created before
 * createControls because the search callback and every handler use it. Confirming needs
 * picker_->addNewPersons to succeed with the shared book; pickAttendees then returns resultText.
 */
#include "ui/addressbook/select_mails.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableWidget>
#include <QTreeWidget>

#include "app/folders.h"
#include "ui/addressbook/address_window.h"
#include "ui/addressbook/name_search.h"
#include "ui/common/input_mode.h"
#include "ui/common/message.h"
#include "ui/common/resources.h"
#include "ui/common/skin.h"

namespace ui {
namespace {

namespace ab = addressbook;

constexpr int kWidth = 794;
constexpr int kHeight = 485;
// The person grid keeps one row even when the view is empty; the attendee grid keeps ten so names
// can be typed into blank rows.
constexpr int kMinimumPersonRows = 1;
constexpr int kMinimumAttendeeRows = 10;
// Group items carry their id under this role; the root has none, so clicking it passes an empty
// key, the same key the constructor shows first.
constexpr int kIdRole = Qt::UserRole + 1;
const QString kRootText = QStringLiteral("전체");

QString fromStd(const std::string& s) { return QString::fromStdString(s); }

QPushButton* button(QWidget* parent, const QString& text, const char* name, const QRect& r, const QString& icon = {}) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setFont(koreanFont(9));
  if (!icon.isEmpty()) b->setIcon(loadIcon(icon));
  b->setGeometry(r);
  return b;
}

// Non-editable cells lose only the edit flag and keep the default selection and enable flags.
QTableWidgetItem* cell(const QString& text, bool editable) {
  auto* item = new QTableWidgetItem(text);
  if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  return item;
}

// Checkable but not editable; used only for rows that hold a person or attendee.
QTableWidgetItem* checkCell() {
  auto* item = new QTableWidgetItem;
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Unchecked);
  return item;
}

// The keyboard follows the attendee column: a name is typed in Korean, an
// e-mail address (and the check column) in Latin letters.
void followColumn(QWidget* widget, int column) {
  // Column 1 is the name column of both grids; the check and e-mail columns get Latin input.
  if (column == 1)
    setKoreanInput(widget);
  else
    setLatinInput(widget, Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
}

// Each editor the attendee grid opens gets the input mode of its column as it is created.
class AttendeeCellDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    followColumn(editor, index.column());
    return editor;
  }
};

// Bounded by both the given count and the grid, and skips rows whose first cell has no item; rows
// come out in ascending order.
std::vector<int> checkedRows(const QTableWidget* grid, int rows) {
  std::vector<int> checked;
  for (int r = 0; r < rows && r < grid->rowCount(); ++r)
    if (grid->item(r, 0) && grid->item(r, 0)->checkState() == Qt::Checked) checked.push_back(r);
  return checked;
}

}  // namespace

AddressPickerWindow::AddressPickerWindow(Options options, const QString& currentText, QWidget* parent)
    : SkinnedWindow(QStringLiteral("참석자 이메일 추가"), kMainBarColour, kMainClientColour,
                    kMinimise | kMaximise | kClose, parent),
      options_(std::move(options)) {
  setObjectName(QStringLiteral("TFrmSelectMails"));
  setWindowModality(Qt::ApplicationModal);
  setFont(koreanFont(9));
  resize(kWidth, kHeight);
  setMinimumSize(kWidth, kHeight);
  setResizable(true);
  // Empty options fall back to the program folder and the shared book, so options_.shared is
  // non-null from here on and is dereferenced without checks later.
  if (options_.programFolder.empty()) options_.programFolder = app::programFolder();
  if (!options_.shared) options_.shared = &ab::sharedBook();
  picker_ = std::make_unique<ab::AttendeePicker>(ab::AddressFolder::inProgramFolder(options_.programFolder),
                                                 *options_.shared, currentText.toStdString());
  createControls();
  buildTree();
  // Starts on the empty key and the first tab, the same view as clicking the tree root.
  showView("", 0);
  refreshAttendees();
}

AddressPickerWindow::~AddressPickerWindow() = default;

void AddressPickerWindow::createControls() {
  TreeView = buildGroupTree();
  // Made after the tree, so that its list opens over it.
  search_ = new NameSearch(this, QPoint(10, 38), 188,
                           [this](const std::string& typed) { return picker_->suggestions(typed); });
  MDTabSet = buildLetterTabs();
  HygMember = buildPersonGrid();
  CheckAll = checkBox("CheckAll", QRect(206, 258, 120, 22));
  BtnEmail = button(this, QStringLiteral("이메일 추가"), "BtnEmail", QRect(674, 256, 110, 26), QStringLiteral("IMAGE_ADD"));
  buildAttendeeHeader();
  HygPerson = buildAttendeeGrid();
  CheckAttend = checkBox("CheckAttend", QRect(206, 446, 120, 22));
  buildBottomRow();
  connectBook();
  connectAttendees();
  connect(BtnAddr, &QPushButton::clicked, this, &AddressPickerWindow::openAddressBook);
  connect(BtnOk, &QPushButton::clicked, this, &AddressPickerWindow::confirm);
}

QTreeWidget* AddressPickerWindow::buildGroupTree() {
  auto* tree = new QTreeWidget(this);
  tree->setObjectName(QStringLiteral("TreeView"));
  tree->setGeometry(10, 66, 188, 376);
  tree->setHeaderHidden(true);
  tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  return tree;
}

QTabBar* AddressPickerWindow::buildLetterTabs() {
  auto* tabs = new QTabBar(this);
  tabs->setObjectName(QStringLiteral("MDTabSet"));
  tabs->setGeometry(206, 38, 578, 24);
  tabs->setExpanding(false);
  tabs->setDrawBase(false);
  tabs->setUsesScrollButtons(true);
  // The picker receives the tab index, not its text, so inserting or reordering tabs changes which
  // view each index selects.
  for (const char* tab : {"전체", "가", "나", "다", "라", "마", "바", "사", "아", "자", "차", "카", "타", "파", "하", "A"})
    tabs->addTab(QString::fromUtf8(tab));
  return tabs;
}

QTableWidget* AddressPickerWindow::buildPersonGrid() {
  auto* grid = new QTableWidget(kMinimumPersonRows, ab::kPickColumnCount, this);
  grid->setObjectName(QStringLiteral("HygMember"));
  grid->setGeometry(206, 64, 578, 190);
  grid->verticalHeader()->hide();
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Header index c is the picker's column index, the same one used for cellText, sortable and
  // sortBy.
  const char* captions[ab::kPickColumnCount] = {"",     "이름", "이메일", "핸드폰", "전화번호1", "전화번호2",
                                                "팩스번호", "주소", "직위", "회사", "등록일", "(s)He is"};
  const int widths[ab::kPickColumnCount] = {29, 105, 200, 92, 92, 92, 92, 200, 68, 80, 101, 200};
  for (int c = 0; c < ab::kPickColumnCount; ++c) {
    auto* header = new QTableWidgetItem(QString::fromUtf8(captions[c]));
    if (ab::AttendeePicker::sortable(c)) header->setToolTip(QStringLiteral("여기를 클릭하면 정렬이 됩니다."));
    grid->setHorizontalHeaderItem(c, header);
    grid->setColumnWidth(c, widths[c]);
  }
  return grid;
}

QCheckBox* AddressPickerWindow::checkBox(const char* name, const QRect& geometry) {
  auto* box = new QCheckBox(QStringLiteral("전체 선택"), this);
  box->setObjectName(QString::fromLatin1(name));
  box->setGeometry(geometry);
  return box;
}

void AddressPickerWindow::buildAttendeeHeader() {
  auto* label = new QLabel(QStringLiteral("추가된 참석자 이메일"), this);
  label->setGeometry(206, 288, 200, 22);
  BtnAdd = button(this, QStringLiteral("입력 추가"), "BtnAdd", QRect(562, 286, 110, 26), QStringLiteral("IMAGE_ADD"));
  BtnDel = button(this, QStringLiteral("이메일 삭제"), "BtnDel", QRect(674, 286, 110, 26), QStringLiteral("IMAGE_TRASH"));
}

PersonGrid* AddressPickerWindow::buildAttendeeGrid() {
  // Three columns: check, name and e-mail, matching what attendeeEdited maps.
  auto* grid = new PersonGrid(kMinimumAttendeeRows, 3, this);
  grid->setObjectName(QStringLiteral("HygPerson"));
  grid->setGeometry(206, 314, 578, 128);
  grid->verticalHeader()->hide();
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  // AnyKeyPressed lets typing on a cell start editing it directly.
  grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  grid->setItemDelegate(new AttendeeCellDelegate(grid));
  const char* captions[3] = {"", "이름", "이메일"};
  const int widths[3] = {29, 105, 362};
  for (int c = 0; c < 3; ++c) {
    grid->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromUtf8(captions[c])));
    grid->setColumnWidth(c, widths[c]);
  }
  return grid;
}

void AddressPickerWindow::buildBottomRow() {
  BtnAddr = button(this, QStringLiteral("주소록"), "BtnAddr", QRect(10, 446, 90, 28), QStringLiteral("IMAGE_EDIT"));
  BtnOk = button(this, QStringLiteral("확인(&O)"), "BtnOk", QRect(674, 446, 110, 28), QStringLiteral("IMAGE_OK"));
  Status = new QLabel(this);
  Status->setObjectName(QStringLiteral("Status"));
  Status->setGeometry(336, 446, 330, 22);
}

void AddressPickerWindow::connectBook() {
  connect(TreeView, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    // A tree click keeps the current letter tab and changes only the group.
    showView(item->data(0, kIdRole).toString().toStdString(), MDTabSet->currentIndex());
  });
  connect(MDTabSet, &QTabBar::currentChanged, this, [this](int tab) {
    // Ignored while filling_ so find can move to the first tab without replacing its search
    // result; otherwise the current view key is kept with the new tab.
    if (!filling_) showView(picker_->viewKey(), tab);
  });
  connect(HygMember->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    if (!ab::AttendeePicker::sortable(column)) return;
    picker_->sortBy(column);
    refreshPersons();
  });
  connect(HygMember, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // Unchecking any row clears CheckAll; the blocker keeps that from emitting CheckAll signals,
    // and changes made while filling_ are skipped.
    if (!filling_ && item->column() == 0 && item->checkState() != Qt::Checked) {
      const QSignalBlocker block(CheckAll);
      CheckAll->setChecked(false);
    }
  });
  connect(CheckAll, &QCheckBox::clicked, this,
          [this](bool on) { checkRows(HygMember, picker_->viewSize(), on); });
  connect(BtnEmail, &QPushButton::clicked, this, &AddressPickerWindow::addCheckedFromBook);
  connect(search_, &NameSearch::findRequested, this, &AddressPickerWindow::find);
}

void AddressPickerWindow::connectAttendees() {
  connect(CheckAttend, &QCheckBox::clicked, this,
          [this](bool on) { checkRows(HygPerson, int(picker_->attendees().size()), on); });
  connect(HygPerson->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    // applyOpenEditor runs before the picker changes, as in each attendee action here, because
    // refreshAttendees rebuilds every row.
    HygPerson->applyOpenEditor();
    picker_->sortAttendees(column);
    refreshAttendees();
  });
  connect(HygPerson, &QTableWidget::itemChanged, this, &AddressPickerWindow::attendeeEdited);
  // Keys typed on a cell before its editor opens go through the grid itself.
  connect(HygPerson, &QTableWidget::currentCellChanged, this,
          [this](int, int column) { followColumn(HygPerson, column); });
  connect(BtnAdd, &QPushButton::clicked, this, &AddressPickerWindow::addTypedRow);
  connect(BtnDel, &QPushButton::clicked, this, &AddressPickerWindow::removeAttendees);
}

void AddressPickerWindow::checkRows(QTableWidget* grid, int rows, bool on) {
  // filling_ makes the itemChanged handlers skip every check change made by this loop.
  filling_ = true;
  for (int r = 0; r < rows; ++r)
    if (QTableWidgetItem* item = grid->item(r, 0)) item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  filling_ = false;
}

void AddressPickerWindow::buildTree() {
  TreeView->clear();
  auto* root = new QTreeWidgetItem(TreeView, {kRootText});
  for (const ab::AddressGroup& g : picker_->groups()) {
    auto* node = new QTreeWidgetItem(root, {fromStd(g.name)});
    node->setData(0, kIdRole, fromStd(g.id));
  }
  TreeView->expandAll();
}

void AddressPickerWindow::showView(const std::string& key, int tab) {
  picker_->showView(key, tab);
  refreshPersons();
  // The status line is replaced only when the picker has group status text; otherwise the previous
  // text stays.
  if (!picker_->groupStatusText().empty()) Status->setText(fromStd(picker_->groupStatusText()));
  QTreeWidgetItem* root = TreeView->topLevelItem(0);
  QTreeWidgetItem* selected = root;
  // The root stays selected unless a group's id equals the key, so an empty key selects the root.
  for (int i = 0; root && i < root->childCount(); ++i)
    if (root->child(i)->data(0, kIdRole).toString().toStdString() == key) selected = root->child(i);
  TreeView->clearSelection();
  if (selected) {
    TreeView->setCurrentItem(selected);
    selected->setSelected(true);
  }
}

void AddressPickerWindow::refreshPersons() {
  filling_ = true;
  // Any open suggestion list is closed because the rows under it are about to change.
  if (search_->suggestionsOpen()) search_->closeSuggestions();
  const int size = picker_->viewSize();
  HygMember->clearContents();
  // An empty view still leaves one row, but with no items in it.
  HygMember->setRowCount(std::max(kMinimumPersonRows, size));
  for (int r = 0; r < size; ++r) {
    HygMember->setItem(r, 0, checkCell());
    for (int c = 1; c < ab::kPickColumnCount; ++c) HygMember->setItem(r, c, cell(fromStd(picker_->cellText(r, c)), false));
  }
  CheckAll->setChecked(false);
  // The add button follows whether the current view has any person.
  BtnAdd->setEnabled(size > 0);
  filling_ = false;
}

void AddressPickerWindow::refreshAttendees() {
  filling_ = true;
  const auto& attendees = picker_->attendees();
  HygPerson->clearContents();
  // With 3 attendees the grid has 10 rows, rows 3 to 9 blank; with 12 it has 12 rows.
  HygPerson->setRowCount(std::max<int>(kMinimumAttendeeRows, int(attendees.size())));
  for (int r = 0; r < HygPerson->rowCount(); ++r) {
    const bool filled = r < int(attendees.size());
    // Blank rows get no check box but editable name and e-mail cells, so a new attendee can be
    // typed there.
    HygPerson->setItem(r, 0, filled ? checkCell() : cell({}, false));
    HygPerson->setItem(r, 1, cell(filled ? fromStd(attendees[r].name) : QString(), true));
    HygPerson->setItem(r, 2, cell(filled ? fromStd(attendees[r].email) : QString(), true));
  }
  CheckAttend->setChecked(false);
  Status->setText(fromStd(picker_->statusText()));
  filling_ = false;
}

void AddressPickerWindow::attendeeEdited(QTableWidgetItem* item) {
  // Rebuilds and the check column are ignored; only name and e-mail edits reach the picker.
  if (filling_ || (item->column() != 1 && item->column() != 2)) return;
  const int column = item->column() == 1 ? ab::kPickName : ab::kPickEmail;
  picker_->applyAttendeeCell(item->row(), column, item->text().toStdString());
  // The grid is rebuilt from the picker, so what shows is what the picker made of the text, not
  // the raw edit.
  refreshAttendees();
}

void AddressPickerWindow::addCheckedFromBook() {
  // Only checked rows of the current view are added; the picker returns the entries it skipped,
  // which become a warning.
  const std::vector<std::string> skipped = picker_->addFromBook(checkedRows(HygMember, picker_->viewSize()));
  refreshAttendees();
  // The person grid is rebuilt as well, which clears its checks and CheckAll.
  refreshPersons();
  if (!skipped.empty()) showWarning(this, fromStd(ab::AttendeePicker::skippedText(skipped)));
}

void AddressPickerWindow::addTypedRow() {
  HygPerson->applyOpenEditor();
  // The first row after the attendees is where typing starts; with 10 attendees in 10 rows the
  // grid grows to 11.
  const int row = int(picker_->attendees().size());
  if (HygPerson->rowCount() <= row) {
    filling_ = true;
    HygPerson->setRowCount(row + 1);
    HygPerson->setItem(row, 0, cell({}, false));
    HygPerson->setItem(row, 1, cell({}, true));
    HygPerson->setItem(row, 2, cell({}, true));
    filling_ = false;
  }
  HygPerson->scrollToItem(HygPerson->item(row, 1));
  HygPerson->setCurrentCell(row, 1);
  // Editing starts in the name column, so the delegate switches to Korean input.
  HygPerson->editItem(HygPerson->item(row, 1));
}

void AddressPickerWindow::removeAttendees() {
  HygPerson->applyOpenEditor();
  const int count = int(picker_->attendees().size());
  std::vector<int> rows = checkedRows(HygPerson, count);
  // With nothing checked, the current row is removed instead, but only when it holds an attendee.
  if (rows.empty() && HygPerson->currentRow() >= 0 && HygPerson->currentRow() < count) rows.push_back(HygPerson->currentRow());
  if (rows.empty()) return;
  if (askConfirm(this, fromStd(picker_->removeQuestion(rows)))) picker_->removeAttendees(rows);
  // The grid is rebuilt even when the question is declined, which clears the checks.
  refreshAttendees();
}

void AddressPickerWindow::openAddressBook() {
  bool saved = false;
  // A caller-supplied opener replaces the built-in address book window, which otherwise runs
  // modally on the same folder and shared book.
  if (options_.openAddressBook) {
    saved = options_.openAddressBook(this);
  } else {
    AddressBookWindow::Options options;
    options.programFolder = options_.programFolder;
    options.shared = options_.shared;
    AddressBookWindow book(std::move(options), this);
    saved = book.execModal();
  }
  if (!saved) return;
  // Reloaded only when the book reports a save; the view then returns to the root key and keeps
  // the current tab.
  picker_->reloadBook(*options_.shared);
  showView("", MDTabSet->currentIndex());
}

void AddressPickerWindow::confirm() {
  HygPerson->applyOpenEditor();
  // On failure the window stays open with the attendees as they are, and accepted_ stays false.
  if (!picker_->addNewPersons(*options_.shared)) {
    showWarning(this, QStringLiteral("새 참석자를 주소록에 저장하지 못했습니다.\n주소록 폴더를 확인하시기 바랍니다."));
    return;
  }
  accepted_ = true;
  close();
}

QString AddressPickerWindow::resultText() const { return fromStd(picker_->resultText()); }

void AddressPickerWindow::find(const QString& text) {
  picker_->showSearch(text.toStdString());
  filling_ = true;
  // Guarded by filling_ so the tab handler doesn't replace the search result with a letter view.
  MDTabSet->setCurrentIndex(0);
  filling_ = false;
  refreshPersons();
  Status->setText(fromStd(picker_->groupStatusText()));
  // Only the group of the first found person is selected; an empty group leaves the tree with no
  // selection.
  const std::string group = picker_->groupOfFirstFound();
  QTreeWidgetItem* root = TreeView->topLevelItem(0);
  TreeView->clearSelection();
  for (int i = 0; root && i < root->childCount(); ++i)
    if (!group.empty() && root->child(i)->data(0, kIdRole).toString().toStdString() == group) {
      TreeView->setCurrentItem(root->child(i));
      root->child(i)->setSelected(true);
    }
}

bool AddressPickerWindow::execModal() {
  // Reset so only a confirm during this run counts.
  accepted_ = false;
  runModal(HygMember);
  return accepted_;
}

std::optional<QString> pickAttendees(QWidget* owner, const QString& currentText) {
  // Default options make the constructor use the program folder and the shared book; a cancelled
  // window yields nullopt.
  AddressPickerWindow window(AddressPickerWindow::Options{}, currentText, owner);
  if (!window.execModal()) return std::nullopt;
  return window.resultText();
}

}  // namespace ui
