/*
 * Builds and runs the modal address book window: a group tree, letter tabs and a person grid laid
 * over an AddressEditor that owns the book data, the current view and every change. Each user
 * action first commits any open cell editor, then calls the editor, then redraws the tree or grid
 * from it; the filling_ flag stops those redraws from coming back in through cellEdited. A Google
 * read or write runs as a chain of steps, and each listener callback emits a queued signal that
 * starts the next step. Every close goes through closeButtonClicked so unsaved changes are asked
 * about, and execModal reports whether a save completed.
 */
#include "ui/addressbook/address_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTimer>
#include <algorithm>

#include "addressbook/spreadsheet.h"
#include "app/folders.h"
#include "app/settings.h"
#include "base/files.h"
#include "base/text.h"
#include "addressbook/google_sync.h"
#include "sync/google_session.h"
#include "ui/addressbook/contact_editor.h"
#include "ui/common/progress_window.h"
#include "ui/addressbook/group_dialog.h"
#include "ui/addressbook/name_search.h"
#include "ui/common/message.h"
#include "ui/common/resources.h"
#include "ui/common/skin.h"

namespace ui {
namespace {

using addressbook::AddressEditor;
namespace ab = addressbook;

constexpr int kWidth = 1000;
constexpr int kHeight = 660;
// The grid always has at least this many rows, plus one blank row after the view where a new
// person is typed.
constexpr int kMinimumRows = 10;
const QString kSortHint = QStringLiteral("여기를 클릭하면 정렬이 됩니다.");
const QString kRootText = QStringLiteral("전체");
// Tree nodes carry the group id in this role. The root carries an empty id, which is how drops,
// renames and deletes recognise it.
constexpr int kIdRole = Qt::UserRole + 1;

QString fromStd(const std::string& s) { return QString::fromStdString(s); }

enum class Answer { Yes, No, Cancel };

// The caller owns the returned box and deletes it after exec. It is application-modal, so no other
// window takes input while it is open.
QMessageBox* box(QWidget* owner, QMessageBox::Icon icon, const QString& text) {
  auto* b = new QMessageBox(icon, messageTitle(owner), text, QMessageBox::NoButton, owner);
  b->setTextFormat(Qt::PlainText);
  b->setObjectName(QStringLiteral("MessageBox"));
  b->setFont(koreanFont(9));
  b->setWindowModality(Qt::ApplicationModal);
  return b;
}

// "예", "아니요", "취소"; Escape answers Cancel.
Answer askYesNoCancel(QWidget* owner, const QString& text) {
  QMessageBox* b = box(owner, QMessageBox::Information, text);
  QPushButton* yes = b->addButton(QStringLiteral("예(&Y)"), QMessageBox::YesRole);
  QPushButton* no = b->addButton(QStringLiteral("아니요(&N)"), QMessageBox::NoRole);
  QPushButton* cancel = b->addButton(QStringLiteral("취소"), QMessageBox::RejectRole);
  b->setDefaultButton(yes);
  b->setEscapeButton(cancel);
  b->exec();
  // Any outcome other than yes or no, including Escape, counts as Cancel.
  const Answer answer = b->clickedButton() == yes ? Answer::Yes : b->clickedButton() == no ? Answer::No : Answer::Cancel;
  delete b;
  return answer;
}

void inform(QWidget* owner, const QString& text) {
  QMessageBox* b = box(owner, QMessageBox::Information, text);
  b->addButton(QStringLiteral("확인"), QMessageBox::AcceptRole);
  b->exec();
  delete b;
}

QPushButton* button(QWidget* parent, const QString& text, const char* name, const QRect& r,
                    const QString& icon = {}) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setFont(koreanFont(9));
  if (!icon.isEmpty()) b->setIcon(loadIcon(icon));
  b->setGeometry(r);
  return b;
}

}  // namespace

// ------------------------------------------------------------ grid and tree

bool PersonGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  // Returning false swallows the in-place edit, so the cellDoubleClicked handler can open the
  // compose window instead. Rows without a mobile, or a window without an SMS opener, still edit
  // the cell.
  if (trigger == QAbstractItemView::DoubleClicked && takesDoubleClick && takesDoubleClick(index.row())) return false;
  return QTableWidget::edit(index, trigger, event);
}

QStringList PersonGrid::mimeTypes() const { return {QString::fromLatin1(kMimeType)}; }

QMimeData* PersonGrid::mimeData(const QList<QTableWidgetItem*>& items) const {
  // Only the first item's row is dragged. A row without a person, such as the blank rows, produces
  // no drag data.
  if (items.isEmpty() || !personIdAt) return nullptr;
  const QString id = personIdAt(items.front()->row());
  if (id.isEmpty()) return nullptr;
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kMimeType), id.toUtf8());
  return data;
}

void GroupTree::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasFormat(QString::fromLatin1(PersonGrid::kMimeType))) event->acceptProposedAction();
  else event->ignore();
}

void GroupTree::dragMoveEvent(QDragMoveEvent* event) {
  const QTreeWidgetItem* item = itemAt(event->position().toPoint());
  // Only group nodes, which have a non-empty id, accept the drop. The root and empty space refuse
  // it.
  if (event->mimeData()->hasFormat(QString::fromLatin1(PersonGrid::kMimeType)) && item &&
      !item->data(0, kIdRole).toString().isEmpty())
    event->acceptProposedAction();
  else
    event->ignore();
}

void GroupTree::dropEvent(QDropEvent* event) {
  const QTreeWidgetItem* item = itemAt(event->position().toPoint());
  const QByteArray id = event->mimeData()->data(QString::fromLatin1(PersonGrid::kMimeType));
  // Checked again at drop time, because the item under the cursor may differ from the one accepted
  // during the move.
  if (!item || id.isEmpty() || item->data(0, kIdRole).toString().isEmpty()) return event->ignore();
  event->acceptProposedAction();
  emit personDropped(item->data(0, kIdRole).toString(), QString::fromUtf8(id));
}

void GroupTree::keyPressEvent(QKeyEvent* event) {
  // While a node's name is being edited, Delete goes to the line editor. Otherwise it asks to
  // delete the selected groups.
  if (event->key() == Qt::Key_Delete && state() != QAbstractItemView::EditingState) {
    emit deletePressed();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

// ------------------------------------------------------------ window

AddressBookWindow::AddressBookWindow(Options options, QWidget* parent)
    : SkinnedWindow(QStringLiteral("주소록"), kMainBarColour, kMainClientColour, kMinimise | kMaximise | kClose, parent),
      options_(std::move(options)) {
  setObjectName(QStringLiteral("TFrmAddress"));
  setWindowModality(Qt::ApplicationModal);
  setFont(koreanFont(9));
  resize(kWidth, kHeight);
  setMinimumSize(kWidth, kHeight);
  setResizable(true);
  setAcceptDrops(true);
  // Empty options fall back to the program folder, the user's documents folder and the shared
  // book.
  if (options_.programFolder.empty()) options_.programFolder = app::programFolder();
  if (options_.documentsFolder.empty())
    options_.documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
  if (!options_.shared) options_.shared = &ab::sharedBook();
  // The editor loads from the shared book. Its lookups go through this window's geocode, so a
  // missing configuration is reported once in the status bar.
  editor_ = std::make_unique<AddressEditor>(ab::AddressFolder::inProgramFolder(options_.programFolder),
                                            *options_.shared,
                                            [this](const std::string& address) { return geocode(address); });
  createControls();
  buildTree();
  // Starts on the whole book (empty key) and the first letter tab.
  showView("", 0);
  // One step leads to the next as a posted message would: after the event loop ran.
  connect(this, &AddressBookWindow::googleContactsRead, this, &AddressBookWindow::mergeGoogle, Qt::QueuedConnection);
  // Write chain: each group batch starts the next batch, the end of the groups starts the
  // contacts, each contact batch starts the next, and the end of the contacts finishes the write.
  connect(this, &AddressBookWindow::googleGroupsBatchSent, this, &AddressBookWindow::sendGoogleGroups, Qt::QueuedConnection);
  connect(this, &AddressBookWindow::googleGroupsSent, this, &AddressBookWindow::sendGoogleContacts, Qt::QueuedConnection);
  connect(this, &AddressBookWindow::googleContactsBatchSent, this, &AddressBookWindow::sendGoogleContacts, Qt::QueuedConnection);
  connect(this, &AddressBookWindow::googleContactsSent, this, &AddressBookWindow::finishGoogleWrite, Qt::QueuedConnection);
}

AddressBookWindow::~AddressBookWindow() = default;

void AddressBookWindow::createControls() {
  buildToolbar();
  TreeView = buildGroupTree();
  search_ = new NameSearch(this, QPoint(10, 70), 170,
                           [this](const std::string& typed) { return editor_->suggestions(typed); });
  MDTabSet = buildLetterTabs();
  HygMember = buildPersonGrid();
  buildDetailsAndStatus();
  // Connections are made last because they refer to widgets built by the calls above.
  connectToolbar();
  connectGroupTree();
  connectPersonGrid();
}

void AddressBookWindow::buildToolbar() {
  int x = 10;
  const int top = 38;
  // Each call returns the next 26-pixel-high slot and moves x on by the width plus a 2-pixel gap.
  // For example, three 92-wide buttons starting at x=10 sit at 10, 104 and 198; the extra x += 8
  // separates button groups.
  const auto next = [&x](int w) {
    const QRect r(x, top, w, 26);
    x += w + 2;
    return r;
  };
  BtnGroupAdd = button(this, QStringLiteral("그룹추가(&G)"), "BtnGroupAdd", next(92), QStringLiteral("IMAGE_ADD"));
  BtnGroupModify = button(this, QStringLiteral("그룹수정(&E)"), "BtnGroupModify", next(92), QStringLiteral("IMAGE_EDIT"));
  BtnGroupDel = button(this, QStringLiteral("그룹삭제(&R)"), "BtnGroupDel", next(92), QStringLiteral("IMAGE_TRASH"));
  x += 8;
  BtnRead = button(this, QStringLiteral("엑셀읽기(&I)"), "BtnRead", next(92), QStringLiteral("IMAGE_EXCEL"));
  BtnExcel = button(this, QStringLiteral("엑셀저장(&S)"), "BtnExcel", next(92), QStringLiteral("IMAGE_EXCEL"));
  x += 8;
  BtnReadGoogle = button(this, QStringLiteral("구글읽기(&I)"), "BtnReadGoogle", next(92), QStringLiteral("IMAGE_GOOGLE"));
  BtnWriteGoogle = button(this, QStringLiteral("구글저장(&S)"), "BtnWriteGoogle", next(92), QStringLiteral("IMAGE_GOOGLE"));
  // Must run after both Google buttons exist.
  setUpGoogleButtons();
  x += 8;
  BtnGroup = button(this, QStringLiteral("그룹지정"), "BtnGroup", next(74));
  x += 8;
  BtnAdd = button(this, QStringLiteral("행추가(&A)"), "BtnAdd", next(86), QStringLiteral("IMAGE_ADD"));
  BtnEdit = button(this, QStringLiteral("수정(&E)"), "BtnEdit", next(70), QStringLiteral("IMAGE_EDIT"));
  BtnDel = button(this, QStringLiteral("삭제(&D)"), "BtnDel", next(70), QStringLiteral("IMAGE_TRASH"));
}

// Reading needs a signed-in session; writing waits until a read has been merged.
void AddressBookWindow::setUpGoogleButtons() {
  const bool connected = options_.services.session != nullptr;
  BtnReadGoogle->setEnabled(connected);
  BtnReadGoogle->setToolTip(connected ? QStringLiteral("구글 주소록을 읽어 이 주소록에 합칩니다.")
                                      : QStringLiteral("구글 계정에 연결되지 않았습니다."));
  BtnWriteGoogle->setToolTip(QStringLiteral("구글읽기 뒤에 바뀐 내용을 구글 주소록에 저장합니다."));
  // Only mergeGoogle enables writing, after a read has been merged successfully.
  BtnWriteGoogle->setEnabled(false);
}

GroupTree* AddressBookWindow::buildGroupTree() {
  auto* tree = new GroupTree(this);
  tree->setObjectName(QStringLiteral("TreeView"));
  tree->setGeometry(10, 100, 170, 520);
  tree->setHeaderHidden(true);
  tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Only the edit key starts renaming, so clicks just select nodes for viewing.
  tree->setEditTriggers(QAbstractItemView::EditKeyPressed);
  tree->setAcceptDrops(true);
  tree->viewport()->setAcceptDrops(true);
  tree->setDropIndicatorShown(true);
  tree->setDragDropMode(QAbstractItemView::DropOnly);
  return tree;
}

QTabBar* AddressBookWindow::buildLetterTabs() {
  auto* tabs = new QTabBar(this);
  tabs->setObjectName(QStringLiteral("MDTabSet"));
  tabs->setGeometry(188, 70, 802, 26);
  tabs->setExpanding(false);
  tabs->setDrawBase(false);
  // The tab index is passed to the editor as the letter filter; index 0 shows every letter.
  for (const char* tab : {"전체", "가", "나", "다", "라", "마", "바", "사", "아", "자", "차", "카", "타", "파", "하"})
    tabs->addTab(QString::fromUtf8(tab));
  return tabs;
}

PersonGrid* AddressBookWindow::buildPersonGrid() {
  auto* grid = new PersonGrid(kMinimumRows, ab::kColumnCount, this);
  grid->setObjectName(QStringLiteral("HygMember"));
  grid->setGeometry(188, 100, 802, 360);
  grid->verticalHeader()->hide();
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setDragEnabled(true);
  grid->setDragDropMode(QAbstractItemView::DragOnly);
  // Maps a grid row to the person id used as drag data, through the editor's current view. Blank
  // rows give an empty id.
  grid->personIdAt = [this](int row) {
    const int index = editor_->personAt(row);
    return index < 0 ? QString() : fromStd(editor_->persons()[index].id);
  };
  const char* captions[ab::kColumnCount] = {"",     "이름",   "핸드폰",   "전화번호1", "전화번호2", "팩스번호", "주소",
                                            "직위", "회사",   "등록일",   "이메일",    "(s)He is",  "홈페이지", "길찾기"};
  // Widths are listed in the same column order as captions.
  const int widths[ab::kColumnCount] = {29, 105, 92, 92, 92, 92, 200, 68, 80, 101, 200, 200, 60, 60};
  for (int c = 0; c < ab::kColumnCount; ++c) {
    auto* header = new QTableWidgetItem(QString::fromUtf8(captions[c]));
    if (AddressEditor::sortable(c)) header->setToolTip(kSortHint);
    grid->setHorizontalHeaderItem(c, header);
    grid->setColumnWidth(c, widths[c]);
  }
  grid->horizontalHeader()->setSectionsClickable(true);
  return grid;
}

void AddressBookWindow::buildDetailsAndStatus() {
  CheckAll = new QCheckBox(QStringLiteral("전체 선택"), this);
  CheckAll->setObjectName(QStringLiteral("CheckAll"));
  CheckAll->setGeometry(188, 464, 120, 22);
  MmProfile = new QPlainTextEdit(this);
  MmProfile->setObjectName(QStringLiteral("MmProfile"));
  MmProfile->setReadOnly(true);
  MmProfile->setGeometry(188, 488, 802, 96);
  // Centred under the 802-wide grid: 188 + 401 − 50 puts the middle of the 100-wide button at the
  // grid's middle.
  BtnOk = button(this, QStringLiteral("저장(&W)"), "BtnOk", QRect(188 + 401 - 50, 590, 100, 28), QStringLiteral("IMAGE_OK"));
  StatusTotals = new QLabel(this);
  StatusTotals->setObjectName(QStringLiteral("StatusTotals"));
  StatusTotals->setGeometry(10, 630, 250, 22);
  StatusGroup = new QLabel(this);
  StatusGroup->setObjectName(QStringLiteral("StatusGroup"));
  StatusGroup->setGeometry(270, 630, 720, 22);
}

void AddressBookWindow::connectToolbar() {
  connect(BtnGroupAdd, &QPushButton::clicked, this, &AddressBookWindow::addGroup);
  connect(BtnGroupModify, &QPushButton::clicked, this, [this] {
    QTreeWidgetItem* item = TreeView->currentItem();
    // The root has no parent and is never renamed.
    if (item && item->parent()) TreeView->editItem(item);
  });
  connect(BtnGroupDel, &QPushButton::clicked, this, &AddressBookWindow::deleteGroups);
  connect(BtnRead, &QPushButton::clicked, this, &AddressBookWindow::chooseAndImport);
  connect(BtnExcel, &QPushButton::clicked, this, &AddressBookWindow::exportBook);
  connect(BtnReadGoogle, &QPushButton::clicked, this, &AddressBookWindow::readGoogle);
  connect(BtnWriteGoogle, &QPushButton::clicked, this, &AddressBookWindow::writeGoogle);
  connect(BtnGroup, &QPushButton::clicked, this, &AddressBookWindow::assignGroups);
  connect(BtnAdd, &QPushButton::clicked, this, &AddressBookWindow::startNewRow);
  connect(BtnEdit, &QPushButton::clicked, this, [this] { editRow(HygMember->currentRow()); });
  connect(BtnDel, &QPushButton::clicked, this, &AddressBookWindow::deletePersons);
  connect(BtnOk, &QPushButton::clicked, this, &AddressBookWindow::save);
  connect(search_, &NameSearch::findRequested, this, &AddressBookWindow::find);
}

void AddressBookWindow::connectGroupTree() {
  connect(TreeView, &GroupTree::deletePressed, this, &AddressBookWindow::deleteGroups);
  connect(TreeView, &QTreeWidget::itemChanged, this, &AddressBookWindow::groupRenamed);
  connect(TreeView, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    // A pending cell edit is committed before the view changes, so it lands on the row it was
    // typed in.
    HygMember->applyOpenEditor();
    // The root's empty id shows the whole book.
    showView(item->data(0, kIdRole).toString().toStdString(), MDTabSet->currentIndex());
  });
  connect(TreeView, &GroupTree::personDropped, this, &AddressBookWindow::dropPersonOnGroup);
  connect(MDTabSet, &QTabBar::currentChanged, this, [this](int tab) {
    HygMember->applyOpenEditor();
    // Keeps the current group key and changes only the letter filter.
    showView(editor_->viewKey(), tab);
  });
}

void AddressBookWindow::connectPersonGrid() {
  // Lets eventFilter catch Enter in the grid.
  HygMember->installEventFilter(this);
  connect(HygMember, &QTableWidget::itemChanged, this, &AddressBookWindow::cellEdited);
  connect(HygMember, &QTableWidget::cellClicked, this, &AddressBookWindow::cellClicked);
  // Uses the same test as openSms, so a double click is swallowed only when the compose window
  // will actually open.
  HygMember->takesDoubleClick = [this](int row) {
    const int index = editor_->personAt(row);
    return options_.services.openSms && index >= 0 && !editor_->persons()[index].mobile.empty();
  };
  // After the click has settled: the compose window is modal.
  connect(HygMember, &QTableWidget::cellDoubleClicked, this,
          [this](int row) { QTimer::singleShot(0, this, [this, row] { openSms(row); }); });
  connect(HygMember->horizontalHeader(), &QHeaderView::sectionClicked, this, &AddressBookWindow::headerClicked);
  connect(CheckAll, &QCheckBox::clicked, this, &AddressBookWindow::checkAllRows);
}

void AddressBookWindow::chooseAndImport() {
  QString path;
  // A chooser supplied in the options replaces the file dialog.
  if (options_.chooseImportFile) {
    path = options_.chooseImportFile(this);
  } else {
    path = QFileDialog::getOpenFileName(this, QStringLiteral("엑셀읽기"), fromStd(options_.documentsFolder),
                                        QStringLiteral("주소록 엑셀 파일 (*.xlsx *.xls)"));
  }
  // A cancelled dialog gives an empty path, and nothing is imported.
  if (!path.isEmpty()) importFile(path);
}

void AddressBookWindow::startNewRow() {
  HygMember->applyOpenEditor();
  // The row just after the view is the blank entry row. If the grid does not reach that row, it is
  // refreshed first.
  const int row = editor_->viewSize();
  if (HygMember->rowCount() <= row) refreshGrid();
  HygMember->scrollToItem(HygMember->item(row, ab::kColName));
  HygMember->setCurrentCell(row, ab::kColName);
  HygMember->editItem(HygMember->item(row, ab::kColName));
}

void AddressBookWindow::checkAllRows(bool on) {
  // Set so each programmatic check change is ignored by cellEdited.
  filling_ = true;
  for (int r = 0; r < editor_->viewSize(); ++r)
    if (QTableWidgetItem* item = HygMember->item(r, ab::kColCheck)) item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  filling_ = false;
}

void AddressBookWindow::buildTree() {
  // Signals are blocked so clearing and refilling nodes does not fire itemChanged into
  // groupRenamed.
  const QSignalBlocker block(TreeView);
  TreeView->clear();
  auto* root = new QTreeWidgetItem(TreeView, {kRootText});
  root->setIcon(0, loadIcon(QStringLiteral("IMAGE_GROUP")));
  root->setData(0, kIdRole, QString());
  for (const ab::AddressGroup& g : editor_->groups()) {
    auto* node = new QTreeWidgetItem(root, {fromStd(g.name)});
    node->setIcon(0, loadIcon(QStringLiteral("IMAGE_MEMBER")));
    node->setData(0, kIdRole, fromStd(g.id));
    // Only group nodes can be renamed or dropped on; the root keeps its default flags.
    node->setFlags(node->flags() | Qt::ItemIsEditable | Qt::ItemIsDropEnabled);
  }
  root->setExpanded(true);
}

QTreeWidgetItem* AddressBookWindow::nodeOf(const std::string& groupId) const {
  QTreeWidgetItem* root = TreeView->topLevelItem(0);
  if (!root) return nullptr;
  for (int i = 0; i < root->childCount(); ++i)
    if (root->child(i)->data(0, kIdRole).toString().toStdString() == groupId) return root->child(i);
  // An unknown id, including the empty one, falls back to the root.
  return root;
}

void AddressBookWindow::showView(const std::string& key, int tab) {
  editor_->showView(key, tab);
  // The status line keeps its last text when the editor gives none.
  if (!editor_->groupStatusText().empty()) StatusGroup->setText(fromStd(editor_->groupStatusText()));
  TreeView->clearSelection();
  // A search result view highlights the root.
  TreeView->setCurrentItem(nodeOf(key == ab::kSearchKey ? "" : key));
  refreshGrid();
}

void AddressBookWindow::fillRow(int row) {
  // The previous flag value is saved and restored, because refreshGrid calls this with the flag
  // already set and it must stay set.
  const bool was = filling_;
  filling_ = true;
  const int index = editor_->personAt(row);
  for (int c = 0; c < ab::kColumnCount; ++c) {
    QTableWidgetItem* item = HygMember->item(row, c);
    if (!item) {
      item = new QTableWidgetItem;
      HygMember->setItem(row, c, item);
    }
    item->setIcon(QIcon());
    item->setToolTip(QString());
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (c == ab::kColCheck) {
      item->setText(QString());
      if (index >= 0) {
        flags |= Qt::ItemIsUserCheckable;
        item->setCheckState(Qt::Unchecked);
      } else {
        // Rows without a person get no check box; clearing the check-state role removes it.
        item->setData(Qt::CheckStateRole, QVariant());
      }
    } else if (c == ab::kColHomepage) {
      const QString url = fromStd(editor_->cellText(row, c));
      item->setText(QString());
      // A stored homepage appears as an icon opened by a click, and that cell cannot be edited in
      // place. An empty homepage cell can be typed into.
      if (!url.isEmpty()) {
        item->setIcon(loadIcon(QStringLiteral("IMAGE_VISIT_SITE")));
        item->setToolTip(url);
      } else {
        flags |= Qt::ItemIsEditable;
      }
    } else if (c == ab::kColMap) {
      item->setText(QString());
      // The map cell is never editable. It shows an icon only when the editor gives text for it.
      if (!editor_->cellText(row, c).empty()) {
        item->setIcon(loadIcon(QStringLiteral("IMAGE_CAR")));
        item->setToolTip(QStringLiteral("길찾기"));
      }
    } else {
      item->setText(fromStd(editor_->cellText(row, c)));
      // The registration date is read-only; every other plain column can be edited.
      if (c != ab::kColRegistered) flags |= Qt::ItemIsEditable;
    }
    item->setFlags(flags);
  }
  filling_ = was;
}

void AddressBookWindow::refreshGrid(bool details) {
  if (search_->suggestionsOpen()) search_->closeSuggestions();
  filling_ = true;
  // For example, a view of 3 persons gives 10 rows, and a view of 12 gives 13 rows: the view plus
  // one blank row.
  HygMember->setRowCount(std::max(kMinimumRows, editor_->viewSize() + 1));
  for (int r = 0; r < HygMember->rowCount(); ++r) fillRow(r);
  filling_ = false;
  // With details, the first row's details are shown. refreshGrid(false) leaves the details to the
  // caller.
  if (details && editor_->viewSize() > 0) showDetails(0);
  else MmProfile->clear();
  // Every refresh unchecks all rows, so the check-all box is reset to match.
  CheckAll->setChecked(false);
  BtnEdit->setEnabled(editor_->viewSize() > 0);
  BtnDel->setEnabled(editor_->viewSize() > 0);
  // Exporting depends on the whole book having persons, not just the current view.
  BtnExcel->setEnabled(!editor_->persons().empty());
  StatusTotals->setText(fromStd(editor_->totalsText()));
}

void AddressBookWindow::showDetails(int row) {
  MmProfile->setPlainText(fromStd(editor_->detailsText(row)));
  MmProfile->moveCursor(QTextCursor::Start);
}

void AddressBookWindow::cellEdited(QTableWidgetItem* item) {
  // Ignores changes made while the grid is being filled in code.
  if (filling_) return;
  const int row = item->row(), column = item->column();
  if (column == ab::kColCheck) {
    // Unchecking any row turns check-all off. Checking a row never turns it on.
    if (item->checkState() != Qt::Checked) {
      const QSignalBlocker block(CheckAll);
      CheckAll->setChecked(false);
    }
    return;
  }
  const std::string text = base::trim(item->text().toStdString());
  // When applyCell reports a change, the whole grid and the details are redrawn. Otherwise only
  // this row is refilled from the editor, so the cell shows what the editor holds.
  const bool made = editor_->applyCell(row, column, text);
  if (made) {
    refreshGrid(false);
    HygMember->setCurrentCell(row, column);
    showDetails(row);
  } else {
    fillRow(row);
  }
}

void AddressBookWindow::cellClicked(int row, int column) {
  const int index = editor_->personAt(row);
  if (index < 0) return;
  const ab::AddressPerson& p = editor_->persons()[index];
  if (column == ab::kColHomepage && !p.homepage.empty()) {
    if (options_.services.openUrl) options_.services.openUrl(webAddress(fromStd(p.homepage)));
    return;
  }
  // mapX > 0 marks a person with a stored position. The route runs from the user's position in the
  // settings to the person's; coordinates are printed rounded to whole numbers, so 127.6 becomes
  // "128".
  if (column == ab::kColMap && p.mapX > 0) {
    const app::AppSettings* s = options_.services.settings;
    if (options_.services.openUrl && s)
      options_.services.openUrl(fromStd(ab::routeUrl(options_.services.geoConfig, s->mapX, s->mapY,
                                                     base::format("%.0f", p.mapX), base::format("%.0f", p.mapY),
                                                     s->myAddress, p.address)));
    return;
  }
  showDetails(row);
}

bool AddressBookWindow::openSms(int row) {
  const int index = editor_->personAt(row);
  if (!options_.services.openSms || index < 0) return false;
  // Copied, so the name and mobile stay valid while the modal compose window runs.
  const ab::AddressPerson person = editor_->persons()[index];
  if (person.mobile.empty()) return false;
  options_.services.openSms(this, person.name, person.mobile);
  return true;
}

void AddressBookWindow::headerClicked(int column) {
  // Clicks on columns that cannot be sorted are ignored.
  if (!AddressEditor::sortable(column)) return;
  HygMember->applyOpenEditor();
  editor_->sortBy(column);
  refreshGrid();
}

std::vector<int> AddressBookWindow::checkedRows() const {
  std::vector<int> rows;
  for (int r = 0; r < editor_->viewSize(); ++r)
    if (QTableWidgetItem* item = HygMember->item(r, ab::kColCheck); item && item->checkState() == Qt::Checked)
      rows.push_back(r);
  return rows;
}

void AddressBookWindow::selectPersonRows(const std::vector<std::string>& ids, bool check) {
  filling_ = true;
  int first = -1;
  for (const std::string& id : ids) {
    const int row = editor_->rowOfPerson(id);
    if (row < 0) continue;
    if (check) HygMember->item(row, ab::kColCheck)->setCheckState(Qt::Checked);
    // The topmost matching row becomes current; for example, ids found at rows 7 and 3 select row
    // 3.
    if (first < 0 || row < first) first = row;
  }
  filling_ = false;
  if (first >= 0) {
    HygMember->setCurrentCell(first, ab::kColName);
    showDetails(first);
  }
}

// ------------------------------------------------------------ persons

void AddressBookWindow::editRow(int row) {
  HygMember->applyOpenEditor();
  const int index = editor_->personAt(row);
  if (index < 0) return;
  // Copied, because changePerson modifies the stored record while the id is still needed
  // afterwards.
  const ab::AddressPerson person = editor_->persons()[index];
  ContactEditor dialog(editor_->groups(), editor_->groupsOf(person.id), options_.services, this);
  dialog.setPerson(person);
  if (!dialog.execModal()) return;
  // changePerson returns a text explaining a refusal, or nothing once the change is applied.
  if (const auto refused = editor_->changePerson(index, dialog.input())) {
    showWarning(this, fromStd(*refused));
    return;
  }
  refreshGrid(false);
  // After the change the person may sit on a different row or be outside the view. A negative row
  // leaves the selection alone.
  const int shown = editor_->rowOfPerson(person.id);
  if (shown >= 0) {
    HygMember->setCurrentCell(shown, ab::kColName);
    showDetails(shown);
  }
}

void AddressBookWindow::deletePersons() {
  HygMember->applyOpenEditor();
  std::vector<int> rows = checkedRows();
  // Checked rows take priority. With none checked, the current row is used if it holds a person.
  if (rows.empty() && editor_->personAt(HygMember->currentRow()) >= 0) rows.push_back(HygMember->currentRow());
  if (rows.empty()) return;
  const QString question =
      rows.size() == 1
          ? QStringLiteral("'%1' 주소를 삭제하시겠습니까?").arg(fromStd(editor_->persons()[editor_->personAt(rows[0])].name))
          : QStringLiteral("'주소 %1개'를 삭제하시겠습니까?").arg(rows.size());
  if (!askConfirm(this, question)) return;
  std::vector<int> indexes;
  // Rows are converted to book indexes before anything is deleted.
  for (int r : rows) indexes.push_back(editor_->personAt(r));
  editor_->deletePersons(indexes);
  refreshGrid();
}

// ------------------------------------------------------------ groups

void AddressBookWindow::addGroup() {
  HygMember->applyOpenEditor();
  // addGroup returns the new id. The tree is rebuilt and the new node opened at once for typing
  // its name.
  const std::string id = editor_->addGroup();
  buildTree();
  QTreeWidgetItem* node = nodeOf(id);
  TreeView->clearSelection();
  TreeView->setCurrentItem(node);
  TreeView->editItem(node);
}

void AddressBookWindow::groupRenamed(QTreeWidgetItem* item) {
  const std::string id = item->data(0, kIdRole).toString().toStdString();
  if (id.empty()) return;
  // The node is reset to the name the editor stored, with signals blocked so this setText does not
  // re-enter groupRenamed.
  const std::optional<std::string> refused = editor_->renameGroup(id, item->text(0).toStdString());
  {
    const QSignalBlocker block(TreeView);
    item->setText(0, fromStd(editor_->groupName(id)));
  }
  if (refused) {
    showWarning(this, fromStd(*refused));
    return;
  }
  // Deferred past this itemChanged handler before the view is rebuilt. An empty stored name means
  // no view is shown.
  if (!editor_->groupName(id).empty()) QTimer::singleShot(0, this, [this, id] { showView(id, MDTabSet->currentIndex()); });
}

void AddressBookWindow::deleteGroups() {
  HygMember->applyOpenEditor();
  std::vector<std::string> ids;
  QStringList names;
  for (QTreeWidgetItem* item : TreeView->selectedItems()) {
    const QString id = item->data(0, kIdRole).toString();
    if (id.isEmpty()) continue;  // the root is never deleted
    ids.push_back(id.toStdString());
    names << item->text(0);
  }
  if (ids.empty()) {
    showWarning(this, QStringLiteral("삭제할 그룹을 선택하세요."));
    return;
  }
  const QString question = ids.size() == 1 ? QStringLiteral("'%1' 그룹을 삭제하시겠습니까?").arg(names.front())
                                           : QStringLiteral("'그룹 %1개'를 삭제하시겠습니까?").arg(ids.size());
  if (!askConfirm(this, question)) return;
  editor_->deleteGroups(ids);
  buildTree();
  {
    // Blocked so resetting the tab does not fire currentChanged and show a view keyed to a deleted
    // group.
    const QSignalBlocker block(MDTabSet);
    MDTabSet->setCurrentIndex(0);
  }
  showView("", 0);
}

void AddressBookWindow::dropPersonOnGroup(const QString& groupId, const QString& personId) {
  editor_->addToGroup(groupId.toStdString(), personId.toStdString());
  showView(groupId.toStdString(), MDTabSet->currentIndex());
  // The dropped person is selected in the group's view but not checked.
  selectPersonRows({personId.toStdString()}, false);
}

void AddressBookWindow::assignGroups() {
  HygMember->applyOpenEditor();
  const std::vector<int> rows = checkedRows();
  if (rows.empty()) {
    showWarning(this, QStringLiteral("그룹지정할 주소를 체크해주시기 바랍니다!"));
    return;
  }
  std::vector<std::string> personIds;
  for (int r : rows) personIds.push_back(editor_->persons()[editor_->personAt(r)].id);
  std::vector<std::string> chosen;
  // A single person's current groups start ticked; several persons start with none ticked.
  if (personIds.size() == 1) chosen = editor_->groupsOf(personIds.front());
  const QPoint corner = BtnGroup->mapToGlobal(QPoint(-49, 27));
  if (chooseGroups(this, corner, chosen, editor_->groups())) {
    editor_->assignGroups(personIds, chosen);
    showView(editor_->viewKey(), editor_->tab());
  }
  // Checks are cleared whether or not groups were chosen.
  CheckAll->setChecked(false);
}

// ------------------------------------------------------------ search

void AddressBookWindow::find(const QString& text) {
  HygMember->applyOpenEditor();
  {
    // The tab goes back to all letters without firing currentChanged, so showView is not called
    // before the search.
    const QSignalBlocker block(MDTabSet);
    MDTabSet->setCurrentIndex(0);
  }
  editor_->showSearch(text.toStdString());
  if (!editor_->groupStatusText().empty()) StatusGroup->setText(fromStd(editor_->groupStatusText()));
  refreshGrid();
  TreeView->clearSelection();
  // Highlights the group of the first result; an empty or unknown id falls back to the root.
  TreeView->setCurrentItem(nodeOf(editor_->storedGroupOfFirstFound()));
}

// ------------------------------------------------------------ workbooks

void AddressBookWindow::exportBook() {
  HygMember->applyOpenEditor();
  const std::string path = ab::exportFilePath(options_.documentsFolder, base::now());
  // The directory part is everything before the last '/'.
  base::makeDirectories(path.substr(0, path.rfind('/')));
  // A file already at this path is removed before writing.
  base::removeFile(path);
  // Disabled while the workbook is written and enabled again afterwards, whatever the result.
  BtnExcel->setEnabled(false);
  std::string error;
  const bool written = ab::writeAddressWorkbook(path, editor_->exportOrder(), &error);
  BtnExcel->setEnabled(true);
  if (!written) {
    showWarning(this, fromStd(error));
    return;
  }
  exportFile_ = fromStd(path);
  inform(this, QStringLiteral("'%1' 파일로 저장되었습니다.").arg(exportFile_));
}

void AddressBookWindow::importFile(const QString& path) {
  HygMember->applyOpenEditor();
  std::string error;
  const auto sheet = ab::readWorkbook(path.toStdString(), &error);
  if (!sheet) {
    showWarning(this, fromStd(error));
    return;
  }
  const ab::ImportOutcome outcome = editor_->importSheet(*sheet);
  if (outcome.wrongWidth) {
    QString captions;
    // Joins the expected captions as "A, B, C" for the message.
    for (const char* c : ab::kSheetCaptions) captions += (captions.isEmpty() ? "" : ", ") + QString::fromUtf8(c);
    inform(this, QStringLiteral("이엑셀파일의 형식이어야 추가될 수 있습니다.\n첫 줄의 열: %1").arg(captions));
    return;
  }
  // When nothing was imported, there is no message and no change of view.
  if (outcome.imported == 0) return;
  inform(this, QStringLiteral("'주소 %1개'가 추가(수정)되었습니다.").arg(outcome.imported));
  // If a group is showing, the view switches to the whole book on the first tab. If the whole book
  // is already showing, the current letter tab is kept.
  const int tab = editor_->viewKey().empty() ? MDTabSet->currentIndex() : 0;
  {
    const QSignalBlocker block(MDTabSet);
    MDTabSet->setCurrentIndex(tab);
  }
  showView("", tab);
  // Newly added persons are checked, so they stand out.
  selectPersonRows(outcome.newIds, true);
}

// ------------------------------------------------------------ saving and closing

bool AddressBookWindow::confirmLostCharacters() {
  const std::vector<std::string> lacking = editor_->lackingCharacters();
  // An empty list means every character can be stored, so the save goes ahead without asking.
  if (lacking.empty()) return true;
  QString list;
  for (const std::string& ch : lacking) list += (list.isEmpty() ? "" : " ") + fromStd(ch);
  return askConfirm(this, QStringLiteral("다음 글자는 주소록에 저장할 수 없어 '?'로 바뀝니다: %1\n그대로 저장하시겠습니까?").arg(list));
}

// ------------------------------------------------------------ Google

void AddressBookWindow::contactsRead() {
  // stepEnded_ tells runGoogle that the step finished and queued the next one, so the progress
  // window is left open.
  stepEnded_ = true;
  emit googleContactsRead();
}

void AddressBookWindow::groupsBatchSent() {
  stepEnded_ = true;
  emit googleGroupsBatchSent();
}

void AddressBookWindow::groupsSent() {
  stepEnded_ = true;
  emit googleGroupsSent();
}

void AddressBookWindow::contactsBatchSent() {
  stepEnded_ = true;
  emit googleContactsBatchSent();
}

void AddressBookWindow::contactsSent() {
  stepEnded_ = true;
  emit googleContactsSent();
}

ab::GoogleContactsSync& AddressBookWindow::googleSync() {
  // Created on first use and dropped when the window closes. Every caller has already checked that
  // the session exists.
  if (!sync_) {
    ab::ContactsSyncListener& listener = *this;
    sync_ = std::make_unique<ab::GoogleContactsSync>(*options_.services.session, listener);
    // Progress is shown as one of three steps.
    sync_->setProgress([this](const std::string& text, int step) { showProgress(this, fromStd(text), step, 3); });
  }
  return *sync_;
}

bool AddressBookWindow::runGoogle(const std::function<void()>& call) {
  const AddressServices& services = options_.services;
  if (!services.session) return false;
  // Any runtime_error from the call leaves as a RequestError, so the runner and the catch below
  // deal with one type. A RequestError itself is rethrown unchanged.
  const auto guarded = [&] {
    try {
      call();
    } catch (const std::runtime_error& error) {
      if (dynamic_cast<const gsync::RequestError*>(&error)) throw;
      throw gsync::RequestError(error.what());
    }
  };
  // Reset before each call; a listener callback sets it when the step ends.
  stepEnded_ = false;
  bool ok = false;
  // The program's runner does its own waiting and error display, and returns false on failure.
  if (services.runRequest) {
    ok = services.runRequest(guarded);
  } else {
    try {
      services.session->run(guarded);
      ok = true;
    } catch (const gsync::RequestError& error) {
      showWarning(this, fromStd(error.what()));
    }
  }
  // A step that waits for the sign-in runs again after it, with its progress.
  if (!ok || !stepEnded_) closeProgress();
  return ok;
}

void AddressBookWindow::readGoogle() {
  HygMember->applyOpenEditor();
  if (!options_.services.session) return;
  ab::GoogleContactsSync& sync = googleSync();
  // Only starts the read. mergeGoogle runs later from the queued googleContactsRead signal.
  runGoogle([&sync] { sync.read(); });
}

void AddressBookWindow::mergeGoogle() {
  // sync_ may already be gone if the window closed before this queued step arrived.
  if (!sync_) return;
  ab::MergeCounts counts;
  try {
    counts = sync_->merge(*editor_);
  } catch (const std::runtime_error& error) {
    closeProgress();
    showWarning(this, fromStd(error.what()));
    return;
  }
  closeProgress();
  // After a merge, reading turns off and writing turns on, so in this window a write always
  // follows a read.
  BtnReadGoogle->setEnabled(false);
  BtnWriteGoogle->setEnabled(true);
  buildTree();
  TreeView->clearSelection();
  showView("", 0);
  StatusGroup->setText(QStringLiteral("구글 주소록에서 %1개를 추가하고 %2개를 고쳤습니다.").arg(counts.added).arg(counts.changed));
}

void AddressBookWindow::writeGoogle() {
  HygMember->applyOpenEditor();
  if (editor_->persons().empty() || !options_.services.session) return;
  if (editor_->invalidNumber()) {
    save();  // shows what is wrong and saves nothing
    return;
  }
  // Stays disabled for the whole chain; a failed step enables it again.
  BtnWriteGoogle->setEnabled(false);
  ab::GoogleContactsSync& sync = googleSync();
  if (!runGoogle([&] { sync.write(*editor_); })) BtnWriteGoogle->setEnabled(true);
}

void AddressBookWindow::sendGoogleGroups() {
  if (sync_ && !runGoogle([this] { sync_->sendGroups(); })) BtnWriteGoogle->setEnabled(true);
}

void AddressBookWindow::sendGoogleContacts() {
  if (sync_ && !runGoogle([this] { sync_->sendContacts(); })) BtnWriteGoogle->setEnabled(true);
}

void AddressBookWindow::finishGoogleWrite() {
  closeProgress();
  if (!sync_) return;
  const ab::WriteOutcome outcome = sync_->outcome();
  if (!outcome.failures.empty()) {
    QString text;
    for (const std::string& line : outcome.failures) text += fromStd(line) + "\n";
    text += QStringLiteral("구글 주소록에 %1건을 보냈고 %2건은 보내지 못했습니다.").arg(outcome.sent).arg(outcome.failures.size());
    showWarning(this, text);
  }
  // Every finished write ends with a save, which also closes the window when it succeeds.
  save();
}

bool AddressBookWindow::save() {
  HygMember->applyOpenEditor();
  // invalidNumber gives the book index of the person and the column that holds the bad number.
  if (const auto invalid = editor_->invalidNumber()) {
    showWarning(this, QStringLiteral("잘못된 전화번호입니다.\n전화번호를 다시 입력하시기 바랍니다."));
    const int row = editor_->rowOfPerson(editor_->persons()[invalid->first].id);
    // If that person is not in the current view, the column is selected on the current row
    // instead, or on row 0 when there is none.
    HygMember->setCurrentCell(row >= 0 ? row : std::max(0, HygMember->currentRow()), invalid->second);
    HygMember->setFocus();
    return false;
  }
  if (!confirmLostCharacters()) return false;
  app::AppSettings fallback;
  // With no settings record available, a temporary one takes what the save writes and is then
  // discarded.
  app::AppSettings& settings = options_.services.settings ? *options_.services.settings : fallback;
  if (!editor_->save(*options_.shared, settings)) {
    showWarning(this, QStringLiteral("주소록을 저장하지 못했습니다: %1").arg(fromStd(editor_->folder().path())));
    return false;
  }
  // saved_ becomes execModal's result, and closeSettled_ lets closeEvent go through.
  saved_ = true;
  closeSettled_ = true;
  close();
  return true;
}

void AddressBookWindow::closeButtonClicked() {
  HygMember->applyOpenEditor();
  if (editor_->changed()) {
    switch (askYesNoCancel(this, QStringLiteral("바뀐 내용을 저장하시겠습니까?"))) {
      // Yes saves and returns either way: a successful save closes the window, and a failed one
      // leaves it open.
      case Answer::Yes: save(); return;
      case Answer::No: break;
      case Answer::Cancel: return;
    }
  }
  closeSettled_ = true;
  close();
}

void AddressBookWindow::closeEvent(QCloseEvent* event) {
  // A close from the title bar or the system is held back and replayed through closeButtonClicked
  // on the next event loop pass, so unsaved changes are asked about first.
  if (!closeSettled_) {
    event->ignore();
    QTimer::singleShot(0, this, &AddressBookWindow::closeButtonClicked);
    return;
  }
  // A step waiting for the sign-in is not run for a closed window.
  sync_.reset();
  SkinnedWindow::closeEvent(event);
}

bool AddressBookWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == HygMember && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        !HygMember->isEditing()) {
      // Enter outside an editor moves one column to the right, stopping at the map column.
      const int column = std::min(HygMember->currentColumn() + 1, int(ab::kColMap));
      // With no current row (-1), row 0 is used.
      HygMember->setCurrentCell(std::max(0, HygMember->currentRow()), column);
      return true;
    }
  }
  return SkinnedWindow::eventFilter(watched, event);
}

void AddressBookWindow::dragEnterEvent(QDragEnterEvent* event) {
  // The window itself accepts only drags that carry URLs, such as files.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void AddressBookWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // Only the first URL is used, and only when it is a local file.
  if (urls.isEmpty() || !urls.front().isLocalFile()) return;
  event->acceptProposedAction();
  const QString path = urls.front().toLocalFile();
  // Deferred so the drop finishes before the import shows any message boxes.
  QTimer::singleShot(0, this, [this, path] { importFile(path); });
}

addressbook::GeoResult AddressBookWindow::geocode(const std::string& address) {
  // With no geocoder, a default-constructed result is returned.
  if (!options_.services.geocode) return {};
  ab::GeoResult result = options_.services.geocode(address);
  // A missing configuration is reported in the status bar only once for each window.
  if (result.status == ab::GeoStatus::NotConfigured && !toldNotConfigured_) {
    toldNotConfigured_ = true;
    StatusGroup->setText(fromStd(ab::geoFailureText(result, address)));
  }
  return result;
}

bool AddressBookWindow::execModal() {
  // Both flags are reset, so each run starts unsaved and the first close asks about changes.
  saved_ = false;
  closeSettled_ = false;
  runModal(HygMember);
  return saved_;
}

}  // namespace ui
