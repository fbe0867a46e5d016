/*
 * A compose window for text messages: a message panel with a byte counter, a sender field and a
 * recipient grid; an address-book panel; and a panel of sent messages. The recipient list
 * recipients_ is the model and GrdTo only shows it, so most edits change the list, then call
 * refreshRecipients and messageChanged so that the grid, the byte label and the send button
 * follow. Recipients come from typing in the grid, from members, groups and history, or from drags
 * that all carry one MIME type of "name<TAB>number" lines. Sending goes through an
 * sms::SendCoordinator that this window creates over the run's accounts and sessions, with itself
 * as the SendView. loginFinished, sendFinished, sendAbandoned and resumeSend are the window's side
 * of that exchange. filling_ makes the grid and text signals ignore changes the code makes itself.
 */
#include "ui/sms/sms_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QTabBar>
#include <QTreeWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "addressbook/address_book.h"
#include "addressbook/attendee_picker.h"
#include "app/settings.h"
#include "base/datetime.h"
#include "base/text.h"
#include "sms/message.h"
#include "sms/refusal.h"
#include "sms/session.h"
#include "views/item_views.h"
#include "ui/common/message.h"
#include "ui/common/progress_window.h"
#include "ui/sms/phone_edit.h"
#include "ui/sms/pickers.h"
#include "ui/sms/sms_env_window.h"

namespace ui {
namespace {

// Tooltip on the settings button when the context carries no settings object; the button is
// disabled in that case.
constexpr const char* kNotReady = "이 기능은 아직 준비 중입니다.";
// Upper bound for the row count typed into EdtRows; text that is not a number also falls back to
// it.
constexpr int kMaxRows = 10;

// Column order of GrdTo. checkedRows reads column 0 as the check box, so kToCheck has to stay
// first.
enum RecipientColumn { kToCheck = 0, kToName, kToNumber, kToDelete };
// Column order of the history grid; its check box is also in column 0, so checkedRows works on it
// too.
enum HistoryColumn { kHistCheck = 0, kHistName, kHistNumber, kHistTime, kHistText };

QString q(const std::string& text) { return QString::fromStdString(text); }
// Shows a stored number in the address book's display format.
QString formatted(const std::string& number) { return q(addressbook::formatPhone(number)); }

// Clears only the editable flag and leaves the other default flags. In GrdTo the number column
// uses a plain item, so it is the only cell a user can type into.
QTableWidgetItem* readOnly(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  return item;
}

// A read-only cell that the user can still tick; checkedRows looks for these in column 0.
QTableWidgetItem* checkBox() {
  auto* item = readOnly(QString());
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(Qt::Unchecked);
  return item;
}

// Starts with zero rows and one column per header; the fill methods set the row count later.
// Single-row selection keeps currentRow meaningful for the fallback in checkedRows.
template <class Grid>
Grid* grid(QWidget* parent, const char* name, const QStringList& headers) {
  auto* g = new Grid(0, static_cast<int>(headers.size()), parent);
  g->setObjectName(name);
  g->setHorizontalHeaderLabels(headers);
  g->verticalHeader()->hide();
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  return g;
}

// Shared by every drag source in the window and by the drop on GrdTo; takes() accepts a drop only
// when it carries this format.
constexpr const char* kRecipientsMimeType = "application/x-daybook-sms-recipients";

// A grid whose rows can be dragged (with what dragData gives) and that takes
// recipients dropped on it (when dropped is set).
class DragGrid : public QTableWidget {
 public:
  using QTableWidget::QTableWidget;
  // Builds the payload for a dragged row. When it is unset, or it returns null, no drag starts.
  std::function<QMimeData*(int row)> dragData;
  // Set only on GrdTo. While it is empty, takes() is false and the grid falls back to ordinary
  // QTableWidget drag handling.
  std::function<void(const QMimeData&)> dropped;

 protected:
  // Advertising only the custom type keeps drags from these grids from carrying Qt's default item
  // data.
  QStringList mimeTypes() const override { return {QString::fromLatin1(kRecipientsMimeType)}; }
  QMimeData* mimeData(const QList<QTableWidgetItem*>& items) const override {
    // Only the first item's row counts; with single-row selection that is the dragged row.
    return items.isEmpty() || !dragData ? nullptr : dragData(items.first()->row());
  }
  // A drop is taken only when a handler is set and the data carries the recipients format.
  bool takes(const QMimeData* data) const {
    return dropped && data && data->hasFormat(QString::fromLatin1(kRecipientsMimeType));
  }
  // Accepting on enter and on move is what lets the cursor show that a drop is possible over the
  // grid.
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (takes(event->mimeData())) event->acceptProposedAction();
    else QTableWidget::dragEnterEvent(event);
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (takes(event->mimeData())) event->acceptProposedAction();
    else QTableWidget::dragMoveEvent(event);
  }
  // A foreign format goes to the base handler. Otherwise the handler adds the recipients, and the
  // action is set to copy so the source grid or tree keeps its rows.
  void dropEvent(QDropEvent* event) override {
    if (!takes(event->mimeData())) return QTableWidget::dropEvent(event);
    dropped(*event->mimeData());
    event->setDropAction(Qt::CopyAction);
    event->accept();
  }
};

// The group tree; a node drags the numbers of its group.
class DragTree : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;
  // Receives the group id kept in column 0's UserRole. The root "전체" holds an empty id, which
  // groupDrag reads as every person.
  std::function<QMimeData*(const std::string& groupId)> dragData;

 protected:
  QStringList mimeTypes() const override { return {QString::fromLatin1(kRecipientsMimeType)}; }
  QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
    // As with the grids, only the first item counts and a missing builder means no drag.
    return items.isEmpty() || !dragData ? nullptr
                                        : dragData(items.first()->data(0, Qt::UserRole).toString().toStdString());
  }
};

// autoDefault is turned off so that no button becomes the dialog's default. Enter pressed in a
// search box then reaches its returnPressed handler and does not click a button.
QPushButton* button(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}

// A list of suggestions under a search line, shown while typing.
QListWidget* suggestionList(QWidget* panel, const char* name) {
  // Starts hidden; showSuggestions shows it only while it has lines, and reject hides it first on
  // Escape.
  auto* list = new QListWidget(panel);
  list->setObjectName(name);
  list->setMaximumHeight(90);
  list->hide();
  return list;
}

// Joins the formatted numbers with ", ". Two rejected numbers A and B give "'A, B' -> ..." in one
// warning, not two.
std::string rejectedNumbersText(const std::vector<std::string>& rejected) {
  std::string list;
  for (const std::string& n : rejected) list += (list.empty() ? "" : ", ") + addressbook::formatPhone(n);
  return base::format("'%s' -> 잘못된 전화번호입니다.\r\n다시 확인하시기 바랍니다.", list.c_str());
}

// Four-digit year, then zero-padded month, day, hour, minute and second, with dots in the date and
// colons in the time.
std::string historyTime(base::DateTime time) {
  const base::Date d = base::decodeDate(time);
  const base::Time t = base::decodeTime(time);
  return base::format("%04d.%02d.%02d %02d:%02d:%02d", d.year, d.month, d.day, t.hour, t.minute, t.second);
}

// "mm월 dd일 ampm hh:nn "
QString clockText() {
  const base::DateTime now = base::now();
  const base::Date d = base::decodeDate(now);
  const base::Time t = base::decodeTime(now);
  // Turns 24-hour time into the 12-hour form: hour 0 shows as 12 with 오전, hour 12 as 12 with 오후,
  // and hour 13 as 1 with 오후.
  const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  return q(base::format("%02d월 %02d일 %s %02d:%02d ", d.month, d.day, t.hour < 12 ? "오전" : "오후", hour12,
                        t.minute));
}

}  // namespace

// recipients_ is given a lookup that names a number from the shared address book, so added numbers
// get names without the callers giving them.
SmsWindow::SmsWindow(SmsContext& context, QWidget* owner)
    : QDialog(owner),
      context_(context),
      recipients_([](const std::string& number) {
        return addressbook::findNameByNumber(addressbook::sharedBook().persons, number);
      }) {
  setObjectName("FrmSMS");
  setWindowTitle(QStringLiteral("문자전송"));
  auto* layout = new QVBoxLayout(this);
  buildTop();
  auto* top = new QHBoxLayout;
  top->addWidget(BtnConnect);
  top->addWidget(BtnEnv);
  top->addWidget(BtnAddress);
  top->addStretch();
  top->addWidget(BtnInfo);
  layout->addLayout(top);
  auto* body = new QHBoxLayout;
  body->addWidget(buildCompose());
  Tabs = new QTabWidget(this);
  Tabs->setObjectName("TabPanels");
  Tabs->addTab(buildAddressPanel(), QStringLiteral("주소록"));
  Tabs->addTab(buildHistoryPanel(), QStringLiteral("보낸문자"));
  body->addWidget(Tabs, 1);
  layout->addLayout(body, 1);
  auto* status = new QHBoxLayout;
  // Three status panels: 0 shows the remaining-message text, 1 shows status text and takes the
  // spare width, and 2 shows the clock.
  for (int i = 0; i < 3; ++i) {
    Status[i] = new QLabel(this);
    Status[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    Status[i]->setFrameShape(QFrame::StyledPanel);
    status->addWidget(Status[i], i == 1 ? 1 : 0);
  }
  layout->addLayout(status);
  Status[0]->setText(QStringLiteral("남은 문자: 0"));
  Status[2]->setText(clockText());
  // The clock text is set once right away and then refreshed each second by the timer. The
  // destructor stops the timer.
  Clock = new QTimer(this);
  connect(Clock, &QTimer::timeout, this, [this] { Status[2]->setText(clockText()); });
  Clock->start(1000);

  // The sender starts as the cell phone number, or the home number when no cell phone is stored.
  const std::string own = !context_.cellPhone.empty() ? context_.cellPhone : context_.myPhone;
  setSender(q(own));
  // Created only after every widget exists, because the coordinator is given this window as its
  // view. The cast selects the SendView base.
  coordinator_ = std::make_unique<sms::SendCoordinator>(context_.accounts, context_.sessions,
                                                        static_cast<sms::SendView&>(*this));
  // Counts read after a login or a send are kept for `daybook-cli sms accounts`.
  coordinator_->CountFolder = context_.folder;
  // Order matters: fillTree creates book_, which showGroup needs. refreshRecipients draws the
  // empty rows, and messageChanged sets the byte label and disables sending until there is text
  // and a recipient.
  Tabs->setCurrentIndex(1);
  loadHistory();
  fillTree();
  showGroup({}, 0);
  refreshRecipients();
  messageChanged();
  resize(860, 560);
  // Placed at the top right of the primary screen's free area with a 10-pixel margin. This runs
  // after resize so that width() is final.
  if (QScreen* screen = QApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.right() - width() - 10, area.top() + 10);
  }
}

// Stops the timer and closes any progress window still open from a send that did not finish.
SmsWindow::~SmsWindow() {
  Clock->stop();
  closeProgress();
}

void SmsWindow::buildTop() {
  BtnConnect = button(this, "BtnConnect", QStringLiteral("무료문자연결"));
  BtnEnv = button(this, "BtnEnv", QStringLiteral("환경설정"));
  // Without settings the settings window can't be opened: the button is disabled here and the menu
  // entry further on.
  if (!context_.settings) {
    BtnEnv->setEnabled(false);
    BtnEnv->setToolTip(QString::fromUtf8(kNotReady));
  }
  BtnAddress = button(this, "BtnAddress", QStringLiteral("주소록"));
  BtnInfo = button(this, "BtnInfo", QStringLiteral("생활 정보 안내"));
  auto* info = new QMenu(BtnInfo);
  // One action per info page index, from 0 up to kInfoPages - 1. Each action is enabled only when
  // the context gives an openUrl service.
  for (int page = 0; page < kInfoPages; ++page) {
    QAction* action = info->addAction(QString::fromUtf8(infoPageTitle(static_cast<InfoPage>(page))), this,
                                      [this, page] { openInfoPage(static_cast<InfoPage>(page)); });
    action->setEnabled(static_cast<bool>(context_.services.openUrl));
  }
  info->addSeparator();
  // The menu entry opens the settings on the my-info tab; BtnEnv opens them on the accounts tab.
  info->addAction(QStringLiteral("환경설정"), this, [this] { openSettings(SmsSettingsWindow::kMyInfo); })
      ->setEnabled(context_.settings != nullptr);
  BtnInfo->setMenu(info);
  connect(BtnConnect, &QPushButton::clicked, this, &SmsWindow::connectNext);
  connect(BtnEnv, &QPushButton::clicked, this, [this] { openSettings(SmsSettingsWindow::kAccounts); });
  // The address button only switches to the address-book tab, which is index 0.
  connect(BtnAddress, &QPushButton::clicked, this, [this] { Tabs->setCurrentIndex(0); });
}

// Grid rows 0 to 7: the helpers fill rows 0 to 3, then come the recipients label, the grid, the
// row-count line and the send button. connectCompose runs last because it needs all of these
// widgets.
QWidget* SmsWindow::buildCompose() {
  auto* panel = new QWidget(this);
  auto* g = new QGridLayout(panel);
  addMessageRows(g, panel);
  addSenderRow(g, panel);
  LblTo = new QLabel(panel);
  LblTo->setObjectName("LblTo");
  g->addWidget(LblTo, 4, 0, 1, 4);
  g->addWidget(buildRecipientGrid(panel), 5, 0, 1, 4);
  g->addLayout(buildRowCountLine(panel), 6, 0, 1, 4);
  BtnSend = button(panel, "BtnSend", QStringLiteral("보내기(&S)"));
  g->addWidget(BtnSend, 7, 0, 1, 4);
  panel->setFixedWidth(300);
  connectCompose();
  return panel;
}

// Rows 0 to 2: the message and its byte count, reset and special characters.
void SmsWindow::addMessageRows(QGridLayout* g, QWidget* panel) {
  g->addWidget(new QLabel(QStringLiteral("보내는 문자:"), panel), 0, 0, 1, 2);
  MemoText = new QPlainTextEdit(panel);
  MemoText->setObjectName("MemoText");
  MemoText->setFixedHeight(110);
  g->addWidget(MemoText, 1, 0, 1, 4);
  // Only a starting text; messageChanged replaces it with the current carrier's limit.
  LblBytes = new QLabel(QStringLiteral("0/80 Bytes"), panel);
  LblBytes->setObjectName("LblBytes");
  BtnReset = button(panel, "BtnReset", QStringLiteral("리셋(&R)"));
  BtnSpecial = button(panel, "BtnSpecial", QStringLiteral("특수문자"));
  g->addWidget(LblBytes, 2, 0, 1, 2);
  g->addWidget(BtnReset, 2, 2);
  g->addWidget(BtnSpecial, 2, 3);
}

// Row 3: the sender's number and the list of numbers sent from.
void SmsWindow::addSenderRow(QGridLayout* g, QWidget* panel) {
  g->addWidget(new QLabel(QStringLiteral("보내는 번호:"), panel), 3, 0);
  EdtFrom = new PhoneNumberEdit(panel);
  EdtFrom->setObjectName("EdtFrom");
  BtnFromList = button(panel, "BtnFromList", QStringLiteral("▼"));
  BtnFromList->setToolTip(QStringLiteral("보낸 번호 리스트"));
  BtnFromList->setFixedWidth(24);
  g->addWidget(EdtFrom, 3, 1, 1, 2);
  g->addWidget(BtnFromList, 3, 3);
}

// Takes drops only; a drop goes through DragGrid::dropped to dropOnRecipients. The header tooltips
// describe recipientHeaderClicked.
QTableWidget* SmsWindow::buildRecipientGrid(QWidget* panel) {
  auto* to = grid<DragGrid>(panel, "GrdTo",
                            {QString(), QStringLiteral("이름"), QStringLiteral("전화번호"), QStringLiteral("삭제")});
  GrdTo = to;
  GrdTo->setAcceptDrops(true);
  GrdTo->setDragDropMode(QAbstractItemView::DropOnly);
  to->dropped = [this](const QMimeData& data) { dropOnRecipients(data); };
  GrdTo->setColumnWidth(kToCheck, 24);
  GrdTo->setColumnWidth(kToName, 80);
  GrdTo->setColumnWidth(kToNumber, 110);
  GrdTo->setColumnWidth(kToDelete, 40);
  GrdTo->horizontalHeaderItem(kToName)->setToolTip(QStringLiteral("여기를 클릭하면 정렬이 됩니다."));
  GrdTo->horizontalHeaderItem(kToDelete)->setToolTip(QStringLiteral("여기를 클릭하면 전체 받는 사람들을 삭제합니다."));
  return GrdTo;
}

QHBoxLayout* SmsWindow::buildRowCountLine(QWidget* panel) {
  BtnDelete = button(panel, "BtnDelete", QStringLiteral("삭제(&D)"));
  // The field starts at "10". setRowCount reads it only when BtnRows is pressed.
  EdtRows = new QLineEdit(QStringLiteral("10"), panel);
  EdtRows->setObjectName("EdtRows");
  EdtRows->setFixedWidth(40);
  BtnRows = button(panel, "BtnRows", QStringLiteral("설정(&S)"));
  auto* line = new QHBoxLayout;
  line->addWidget(BtnDelete);
  line->addStretch();
  line->addWidget(new QLabel(QStringLiteral("칸수:"), panel));
  line->addWidget(EdtRows);
  line->addWidget(BtnRows);
  return line;
}

// All compose widgets must exist before this runs.
void SmsWindow::connectCompose() {
  connect(MemoText, &QPlainTextEdit::textChanged, this, &SmsWindow::messageChanged);
  connect(BtnReset, &QPushButton::clicked, this, &SmsWindow::reset);
  connect(BtnSpecial, &QPushButton::clicked, this, &SmsWindow::pickSpecial);
  connect(BtnFromList, &QPushButton::clicked, this, &SmsWindow::pickSender);
  connect(GrdTo, &QTableWidget::cellChanged, this, &SmsWindow::recipientCellChanged);
  connect(GrdTo, &QTableWidget::cellClicked, this, &SmsWindow::recipientCellClicked);
  connect(GrdTo->horizontalHeader(), &QHeaderView::sectionClicked, this, &SmsWindow::recipientHeaderClicked);
  connect(BtnDelete, &QPushButton::clicked, this, &SmsWindow::deleteCheckedRecipients);
  connect(BtnRows, &QPushButton::clicked, this, &SmsWindow::setRowCount);
  connect(BtnSend, &QPushButton::clicked, this, &SmsWindow::send);
}

// The name column sorts, each click the other way; the delete column empties the list.
void SmsWindow::recipientHeaderClicked(int column) {
  // The direction flag is flipped before it is used, so each click reverses the previous order.
  if (column == kToName) {
    recipientsAscending_ = !recipientsAscending_;
    recipients_.sortByName(recipientsAscending_);
    refreshRecipients();
  } else if (column == kToDelete && !recipients_.empty()) {
    std::vector<std::size_t> all(recipients_.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    deleteRecipients(all);
  }
}

// The event filters on the search box and its list let Down move into the suggestions (see
// eventFilter).
QWidget* SmsWindow::buildAddressPanel() {
  auto* panel = new QWidget(this);
  auto* v = new QVBoxLayout(panel);
  v->addLayout(buildPersonFindLine(panel));
  LbSuggest = suggestionList(panel, "LbSuggest");
  v->addWidget(LbSuggest);
  auto* browse = new QHBoxLayout;
  browse->addWidget(buildGroupTree(panel));
  auto* right = new QVBoxLayout;
  right->addWidget(buildInitialTabs(panel));
  right->addWidget(buildMemberGrid(panel), 1);
  browse->addLayout(right, 1);
  v->addLayout(browse, 1);
  v->addLayout(buildMemberNumbers(panel));
  v->addLayout(buildMemberButtons(panel));
  connectAddressPanel();
  EdtFind->installEventFilter(this);
  LbSuggest->installEventFilter(this);
  return panel;
}

QHBoxLayout* SmsWindow::buildPersonFindLine(QWidget* panel) {
  EdtFind = new QLineEdit(panel);
  EdtFind->setObjectName("EdtFind");
  EdtFind->setPlaceholderText(QStringLiteral("이름"));
  auto* btnFind = button(panel, "BtnFind", QStringLiteral("사람 찾기"));
  auto* line = new QHBoxLayout;
  line->addWidget(EdtFind, 1);
  line->addWidget(btnFind);
  connect(btnFind, &QPushButton::clicked, this, [this] { findPersons(EdtFind->text()); });
  return line;
}

// A custom context menu lets groupMenu offer adding the whole group; dragging a node goes through
// groupDrag.
QTreeWidget* SmsWindow::buildGroupTree(QWidget* panel) {
  auto* tree = new DragTree(panel);
  tree->setObjectName("TreeGroups");
  tree->setHeaderHidden(true);
  tree->setFixedWidth(110);
  tree->setDragEnabled(true);
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  tree->dragData = [this](const std::string& groupId) { return groupDrag(groupId); };
  TreeGroups = tree;
  return tree;
}

// Tab 0 "전체" applies no initial filter. The tab index is passed to the picker's showView as it is.
QTabBar* SmsWindow::buildInitialTabs(QWidget* panel) {
  TabInitials = new QTabBar(panel);
  TabInitials->setObjectName("TabInitials");
  TabInitials->setExpanding(false);
  TabInitials->setUsesScrollButtons(true);
  for (const char* tab : {"전체", "가", "나", "다", "라", "마", "바", "사", "아", "자", "차", "카", "타", "파", "하"})
    TabInitials->addTab(QString::fromUtf8(tab));
  return TabInitials;
}

// Drag only. memberDrag returns null for a person without a mobile number, so such rows can't be
// dragged.
QTableWidget* SmsWindow::buildMemberGrid(QWidget* panel) {
  auto* members = grid<DragGrid>(
      panel, "GrdMembers",
      {QStringLiteral("이름"), QStringLiteral("핸드폰"), QStringLiteral("전화번호1"), QStringLiteral("전화번호2")});
  members->horizontalHeader()->setStretchLastSection(true);
  members->setDragEnabled(true);
  members->setDragDropMode(QAbstractItemView::DragOnly);
  members->dragData = [this](int row) { return memberDrag(row); };
  GrdMembers = members;
  return members;
}

// The selected member's numbers, each with a check box.
QHBoxLayout* SmsWindow::buildMemberNumbers(QWidget* panel) {
  auto* numbers = new QHBoxLayout;
  LblMember = new QLabel(panel);
  LblMember->setObjectName("LblMember");
  numbers->addWidget(LblMember);
  // Three boxes, one for each number a person can have; showMemberNumbers hides the unused ones.
  for (int i = 0; i < 3; ++i) {
    ChkNumber[i] = new QCheckBox(panel);
    ChkNumber[i]->setObjectName(QStringLiteral("ChkNumber%1").arg(i));
    numbers->addWidget(ChkNumber[i]);
  }
  numbers->addStretch();
  return numbers;
}

QHBoxLayout* SmsWindow::buildMemberButtons(QWidget* panel) {
  auto* buttons = new QHBoxLayout;
  auto* btnAdd = button(panel, "BtnAddMember", QStringLiteral("추가(&A)"));
  auto* btnBook = button(panel, "BtnAddressBook", QStringLiteral("주소록관리(&B)"));
  buttons->addWidget(btnAdd);
  buttons->addStretch();
  buttons->addWidget(btnBook);
  // Adds the current member using the numbers ticked below the grid.
  connect(btnAdd, &QPushButton::clicked, this, [this] { addMember(GrdMembers->currentRow()); });
  connect(btnBook, &QPushButton::clicked, this, &SmsWindow::openAddressBook);
  return buttons;
}

void SmsWindow::connectAddressPanel() {
  connect(EdtFind, &QLineEdit::returnPressed, this, [this] { findPersons(EdtFind->text()); });
  connect(EdtFind, &QLineEdit::textEdited, this, [this](const QString& text) { suggestNames(text); });
  connect(LbSuggest, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    EdtFind->setText(item->text());
    findPersons(item->text());
  });
  connect(TreeGroups, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    showGroup(item->data(0, Qt::UserRole).toString().toStdString(), TabInitials->currentIndex());
  });
  connect(TreeGroups, &QTreeWidget::customContextMenuRequested, this, &SmsWindow::groupMenu);
  // Ignored while filling or before book_ exists. A view key of "g" is passed on as an empty group
  // id; any other key is passed back with the new tab, and then the grid is refilled.
  connect(TabInitials, &QTabBar::currentChanged, this, [this](int tab) {
    if (filling_ || !book_) return;
    book_->showView(book_->viewKey() == "g" ? std::string() : book_->viewKey(), tab);
    fillMembers();
  });
  // A double click adds that row's person; moving the current cell shows that person's numbers and
  // their default ticks.
  connect(GrdMembers, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { addMember(row); });
  connect(GrdMembers, &QTableWidget::currentCellChanged, this, [this](int row) { showMemberNumbers(row); });
}

// Only a click on an item opens the menu. Choosing the single action adds the mobile numbers of
// that node's group, or of everyone for the root.
void SmsWindow::groupMenu(const QPoint& at) {
  QTreeWidgetItem* item = TreeGroups->itemAt(at);
  if (!item) return;
  QMenu menu(this);
  QAction* all = menu.addAction(QStringLiteral("그룹전체추가(&C)"));
  if (menu.exec(TreeGroups->viewport()->mapToGlobal(at)) == all)
    addGroupMembers(item->data(0, Qt::UserRole).toString().toStdString());
}

QWidget* SmsWindow::buildHistoryPanel() {
  auto* panel = new QWidget(this);
  auto* v = new QVBoxLayout(panel);
  v->addLayout(buildHistoryFindLine(panel));
  LbHistorySuggest = suggestionList(panel, "LbHistorySuggest");
  v->addWidget(LbHistorySuggest);
  v->addWidget(buildHistoryGrid(panel), 1);
  MemoHistory = new QPlainTextEdit(panel);
  MemoHistory->setObjectName("MemoHistory");
  MemoHistory->setReadOnly(true);
  MemoHistory->setFixedHeight(70);
  v->addWidget(MemoHistory);
  v->addLayout(buildHistoryButtons(panel));
  connectHistoryPanel();
  return panel;
}

QHBoxLayout* SmsWindow::buildHistoryFindLine(QWidget* panel) {
  EdtHistoryFind = new QLineEdit(panel);
  EdtHistoryFind->setObjectName("EdtHistoryFind");
  EdtHistoryFind->setPlaceholderText(QStringLiteral("문자 검색"));
  auto* btnFind = button(panel, "BtnHistoryFind", QStringLiteral("찾기"));
  auto* line = new QHBoxLayout;
  line->addWidget(EdtHistoryFind, 1);
  line->addWidget(btnFind);
  connect(btnFind, &QPushButton::clicked, this, &SmsWindow::jumpToChosenHistory);
  return line;
}

// Drag only; historyDrag expands a message sent to a list into all of the list's numbers.
QTableWidget* SmsWindow::buildHistoryGrid(QWidget* panel) {
  auto* history = grid<DragGrid>(panel, "GrdHistory",
                                 {QString(), QStringLiteral("이름"), QStringLiteral("전화번호"),
                                  QStringLiteral("보낸시각"), QStringLiteral("문자")});
  history->setDragEnabled(true);
  history->setDragDropMode(QAbstractItemView::DragOnly);
  history->dragData = [this](int row) { return historyDrag(row); };
  history->setColumnWidth(kHistCheck, 24);
  history->setColumnWidth(kHistTime, 130);
  history->horizontalHeader()->setStretchLastSection(true);
  GrdHistory = history;
  return history;
}

QHBoxLayout* SmsWindow::buildHistoryButtons(QWidget* panel) {
  LblHistoryBytes = new QLabel(panel);
  LblHistoryBytes->setObjectName("LblHistoryBytes");
  auto* buttons = new QHBoxLayout;
  auto* btnTake = button(panel, "BtnTakeHistory", QStringLiteral("선택(&C)"));
  auto* btnDelete = button(panel, "BtnDeleteHistory", QStringLiteral("삭제(&D)"));
  buttons->addWidget(LblHistoryBytes, 1);
  buttons->addWidget(btnTake);
  buttons->addWidget(btnDelete);
  // Both buttons work on the ticked rows, or on the current row when none is ticked.
  connect(btnTake, &QPushButton::clicked, this, [this] { takeFromHistory(checkedRows(GrdHistory)); });
  connect(btnDelete, &QPushButton::clicked, this, [this] { deleteHistoryEntries(checkedRows(GrdHistory)); });
  return buttons;
}

// The filters let Down move from the history search box into its suggestions.
void SmsWindow::connectHistoryPanel() {
  connect(EdtHistoryFind, &QLineEdit::textEdited, this, [this](const QString& text) { suggestHistory(text); });
  connect(EdtHistoryFind, &QLineEdit::returnPressed, this, &SmsWindow::jumpToChosenHistory);
  connect(LbHistorySuggest, &QListWidget::itemActivated, this, &SmsWindow::jumpToChosenHistory);
  EdtHistoryFind->installEventFilter(this);
  LbHistorySuggest->installEventFilter(this);
  connect(GrdHistory, &QTableWidget::currentCellChanged, this, [this] { showHistoryText(); });
  connect(GrdHistory, &QTableWidget::cellClicked, this, &SmsWindow::historyCellClicked);
  connect(GrdHistory, &QTableWidget::cellDoubleClicked, this, &SmsWindow::historyCellDoubleClicked);
}

// Uses the selected suggestion, or the first when none is selected. jumpToHistory ignores an index
// outside historyMatches_, so with no suggestions nothing moves.
void SmsWindow::jumpToChosenHistory() {
  const int chosen = LbHistorySuggest->currentRow();
  jumpToHistory(chosen >= 0 ? chosen : 0);
}

// The number of a message sent to a list opens that list to pick from.
void SmsWindow::historyCellClicked(int row, int column) {
  // Only the number column of a message sent to a list reacts. The list is read from the smsout
  // folder by the entry's key, and the number picked there is added without a name.
  if (column != kHistNumber || row < 0 || row >= static_cast<int>(history_.size())) return;
  const sms::HistoryEntry& entry = history_[static_cast<std::size_t>(row)];
  if (!entry.hasList) return;
  RecipientListWindow list(this, sms::loadRecipientList(context_.folder + "smsout", entry.key),
                         [this](const std::string& n) { return nameOf(n); });
  if (list.exec() == QDialog::Accepted) addRecipient({}, list.chosen());
}

// A double click takes the entry into the message. The number cell of a list entry is left out,
// because the single click there already opens the list window.
void SmsWindow::historyCellDoubleClicked(int row, int column) {
  if (row < 0 || row >= static_cast<int>(history_.size())) return;
  if (column != kHistNumber || !history_[static_cast<std::size_t>(row)].hasList)
    takeFromHistory({static_cast<std::size_t>(row)});
}

// ------------------------------------------------------------ message

int SmsWindow::currentCarrier() const {
  // -1 when there is no coordinator or no current session; sms::messageLimit is given this value.
  return coordinator_ && coordinator_->CurrentSession ? coordinator_->CurrentSession->carrierIndex() : -1;
}

std::size_t SmsWindow::messageLimit() const { return sms::messageLimit(currentCarrier()); }

void SmsWindow::setMessage(const QString& text) {
  // Windows line ends become plain "\n" before the text is shown.
  MemoText->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

QString SmsWindow::message() const { return MemoText->toPlainText(); }

QString SmsWindow::bytesText() const { return LblBytes->text(); }

// The typed text is cut to the current carrier's limit. When the cut changes it, the text is
// written back with filling_ set so the resulting textChanged returns at once, and the cursor is
// put at the end. The label shows the CP949 width of the kept text against the limit.
void SmsWindow::messageChanged() {
  if (filling_) return;
  const std::string text = MemoText->toPlainText().toStdString();
  const std::size_t limit = messageLimit();
  const std::string cut = sms::cutMessage(text, limit);
  if (cut != text) {
    filling_ = true;
    MemoText->setPlainText(q(cut));
    QTextCursor cursor = MemoText->textCursor();
    cursor.movePosition(QTextCursor::End);
    MemoText->setTextCursor(cursor);
    filling_ = false;
  }
  LblBytes->setText(q(base::format("%zu/%zu Bytes", base::cp949Width(cut), limit)));
  // Sending needs both a message and at least one recipient.
  BtnSend->setEnabled(!cut.empty() && !recipients_.empty());
}

void SmsWindow::reset() { MemoText->clear(); }

void SmsWindow::insertSpecialCharacter(const QString& character) { MemoText->insertPlainText(character); }

// The picker opens below the caret; a cancelled pick inserts nothing.
void SmsWindow::pickSpecial() {
  const QRect caret = MemoText->cursorRect();
  if (const auto chosen = pickSpecialCharacter(this, MemoText->viewport()->mapToGlobal(caret.bottomLeft())))
    insertSpecialCharacter(*chosen);
}

// ------------------------------------------------------------ sender

void SmsWindow::setSender(const QString& number) { EdtFrom->setNumber(number); }

QString SmsWindow::sender() const { return EdtFrom->number(); }

// With a KT session the sender is fixed (loginFinished makes the field read-only), so no list is
// offered. The list is given the folder, both own numbers and the current sender.
void SmsWindow::pickSender() {
  if (currentCarrier() == sms::kCarrierKt) return;
  if (const auto chosen = pickSentFromNumber(this, context_.folder, {context_.cellPhone, context_.myPhone},
                                             sender().toStdString()))
    setSender(q(*chosen));
}

// ------------------------------------------------------------ recipients

std::string SmsWindow::nameOf(const std::string& number) const {
  return addressbook::findNameByNumber(addressbook::sharedBook().persons, number);
}

// True only when the number was actually added. A full list warns; any other result returns false
// without a message. The grid and the send button are refreshed in every case.
bool SmsWindow::addRecipient(const std::string& name, const std::string& number) {
  const sms::AddResult result = recipients_.add(name, number);
  if (result == sms::AddResult::Full) warn(sms::kTooManyRecipientsText);
  refreshRecipients();
  messageChanged();
  return result == sms::AddResult::Added;
}

// The grid gets max(rows_, count) rows, so there are always blank rows to type into. For example,
// rows_ 10 and 3 recipients give 10 rows, 7 of them blank. Every row gets new items, which clears
// all ticks, and filling_ keeps recipientCellChanged from treating these writes as user edits.
void SmsWindow::refreshRecipients() {
  filling_ = true;
  const int count = static_cast<int>(recipients_.size());
  GrdTo->setRowCount(std::max(rows_, count));
  for (int r = 0; r < GrdTo->rowCount(); ++r) {
    const bool used = r < count;
    GrdTo->setItem(r, kToCheck, checkBox());
    GrdTo->setItem(r, kToName, readOnly(used ? q(recipients_.list()[static_cast<std::size_t>(r)].name) : QString()));
    GrdTo->setItem(r, kToNumber,
                   new QTableWidgetItem(used ? formatted(recipients_.list()[static_cast<std::size_t>(r)].number)
                                             : QString()));
    GrdTo->setItem(r, kToDelete, readOnly(used ? QStringLiteral("삭제") : QString()));
  }
  LblTo->setText(q(sms::recipientsLabel(recipients_.size())));
  filling_ = false;
}

// Only the number column is editable. An edit inside the list replaces that recipient's number;
// text typed into a blank row below the list is added as a new recipient without a name, unless it
// is only whitespace.
void SmsWindow::recipientCellChanged(int row, int column) {
  if (filling_ || column != kToNumber) return;
  const std::string typed = GrdTo->item(row, column)->text().toStdString();
  const auto index = static_cast<std::size_t>(row);
  if (index < recipients_.size()) {
    recipients_.replaceNumber(index, typed);
  } else if (!base::trim(typed).empty()) {
    const sms::AddResult result = recipients_.add({}, typed);
    if (result == sms::AddResult::Full) warn(sms::kTooManyRecipientsText);
  }
  // Refreshing from inside the grid's own signal would delete the item it
  // is still using.
  QTimer::singleShot(0, this, [this] {
    refreshRecipients();
    messageChanged();
  });
}

// Clicking the empty name of a recipient offers to add a contact for it. Clicking "삭제" removes
// that one row at once, without the confirmation the header and button ask for.
void SmsWindow::recipientCellClicked(int row, int column) {
  if (column == kToName && row >= 0 && row < static_cast<int>(recipients_.size()) &&
      recipients_.list()[static_cast<std::size_t>(row)].name.empty()) {
    // After the click has settled: the editor is modal.
    QTimer::singleShot(0, this, [this, row] { addContactFor(row); });
    return;
  }
  if (column == kToDelete && row >= 0 && row < static_cast<int>(recipients_.size())) {
    recipients_.remove({static_cast<std::size_t>(row)});
    refreshRecipients();
    messageChanged();
  }
}

// Ticked rows in column 0, or the current row when none is ticked, so a selected row can be acted
// on without ticking it.
std::vector<std::size_t> SmsWindow::checkedRows(QTableWidget* g) const {
  std::vector<std::size_t> rows;
  for (int r = 0; r < g->rowCount(); ++r)
    if (QTableWidgetItem* box = g->item(r, 0); box && box->checkState() == Qt::Checked)
      rows.push_back(static_cast<std::size_t>(r));
  if (rows.empty() && g->currentRow() >= 0) rows.push_back(static_cast<std::size_t>(g->currentRow()));
  return rows;
}

void SmsWindow::deleteCheckedRecipients() {
  std::vector<std::size_t> rows = checkedRows(GrdTo);
  // Ticked blank rows below the list have no recipient and are dropped.
  std::erase_if(rows, [this](std::size_t r) { return r >= recipients_.size(); });
  deleteRecipients(rows);
}

// A single row is named by its formatted number; several rows are counted. Nothing changes unless
// the user confirms.
void SmsWindow::deleteRecipients(const std::vector<std::size_t>& rows) {
  if (rows.empty()) return;
  const QString question =
      rows.size() == 1
          ? QStringLiteral("'%1' 번호를 삭제하시겠습니까?").arg(formatted(recipients_.list()[rows[0]].number))
          : QStringLiteral("'번호 %1개'를 삭제하시겠습니까?").arg(rows.size());
  if (!askConfirm(this, question)) return;
  recipients_.remove(rows);
  refreshRecipients();
  messageChanged();
}

// Examples: "25" warns and becomes 10; "abc" becomes 10; "3" with 5 recipients becomes 5, because
// rows_ is never below the recipient count. The field is rewritten with the value actually used.
void SmsWindow::setRowCount() {
  bool ok = false;
  int rows = EdtRows->text().trimmed().toInt(&ok);
  if (!ok) rows = kMaxRows;
  if (rows > kMaxRows) {
    warn(sms::kTooManyRecipientsText);
    rows = kMaxRows;
  }
  rows_ = std::max(rows, static_cast<int>(recipients_.size()));
  EdtRows->setText(QString::number(rows_));
  refreshRecipients();
}

// ------------------------------------------------------------ address panel

void SmsWindow::fillTree() {
  // book_ is rebuilt each time from the program folder, so the tree and the member grid reflect
  // the latest address book after it has been edited.
  const auto& groups = addressbook::sharedBook().groups;
  book_ = std::make_unique<addressbook::AttendeePicker>(addressbook::AddressFolder::inProgramFolder(context_.folder),
                                                        addressbook::sharedBook(), std::string_view());
  TreeGroups->clear();
  // The root's empty id stands for the whole book in showGroup, groupDrag and addGroupMembers.
  auto* root = new QTreeWidgetItem(TreeGroups, {QStringLiteral("전체")});
  root->setData(0, Qt::UserRole, QString());
  for (const addressbook::AddressGroup& g : groups) {
    auto* node = new QTreeWidgetItem(root, {q(g.name)});
    node->setData(0, Qt::UserRole, q(g.id));
  }
  TreeGroups->expandAll();
  TreeGroups->setCurrentItem(root);
}

// The tab is clamped into the tab bar's range. The signal blocker keeps the currentChanged handler
// from calling showView a second time with the old view.
void SmsWindow::showGroup(const std::string& groupId, int tab) {
  if (!book_) return;
  book_->showView(groupId, tab);
  {
    const QSignalBlocker block(TabInitials);
    TabInitials->setCurrentIndex(std::clamp(tab, 0, TabInitials->count() - 1));
  }
  fillMembers();
}

// Expects book_ to exist, which every caller checks first. Making the first row current fires
// currentCellChanged, and that shows its numbers.
void SmsWindow::fillMembers() {
  GrdMembers->setRowCount(book_->viewSize());
  for (int r = 0; r < book_->viewSize(); ++r) {
    const addressbook::AddressPerson& p = *book_->personAt(r);
    GrdMembers->setItem(r, 0, readOnly(q(p.name)));
    GrdMembers->setItem(r, 1, readOnly(formatted(p.mobile)));
    GrdMembers->setItem(r, 2, readOnly(formatted(p.phone1)));
    GrdMembers->setItem(r, 3, readOnly(formatted(p.phone2)));
  }
  if (book_->viewSize() > 0) GrdMembers->setCurrentCell(0, 0);
}

// Reads the names back from the grid's column 0, in display order.
QStringList SmsWindow::memberNames() const {
  QStringList names;
  for (int r = 0; r < GrdMembers->rowCount(); ++r) names << GrdMembers->item(r, 0)->text();
  return names;
}

// An empty search shows the whole book on tab "전체". A search shows the matches with the tab reset
// to 0, blocking signals so the handler does not replace the search view.
void SmsWindow::findPersons(const QString& name) {
  LbSuggest->hide();
  const std::string wanted = name.trimmed().toStdString();
  if (!book_) return;
  if (wanted.empty()) {
    showGroup({}, 0);
    return;
  }
  book_->showSearch(wanted);
  {
    const QSignalBlocker block(TabInitials);
    TabInitials->setCurrentIndex(0);
  }
  fillMembers();
  // The tree shows where the first person found belongs.
  const QString group = q(book_->groupOfFirstFound());
  // Every tree item is compared, so the last one carrying that group id becomes current. An empty
  // group leaves the tree as it was.
  for (QTreeWidgetItemIterator it(TreeGroups); *it; ++it)
    if (!group.isEmpty() && (*it)->data(0, Qt::UserRole).toString() == group) TreeGroups->setCurrentItem(*it);
}

// The lines are also returned, so callers and tests can read them.
QStringList SmsWindow::suggestNames(const QString& typed) {
  QStringList lines;
  if (book_)
    for (const std::string& name : book_->suggestions(typed.trimmed().toStdString())) lines << q(name);
  showSuggestions(LbSuggest, lines);
  return lines;
}

void SmsWindow::showSuggestions(QListWidget* list, const QStringList& lines) {
  list->clear();
  list->addItems(lines);
  list->setVisible(!lines.isEmpty());
}

// Mobile, phone 1 and phone 2 as far as the person has them; the mobile
// number is checked, and a single number is.
void SmsWindow::showMemberNumbers(int row) {
  // memberNumbers_ holds mobile, phone 1 and phone 2 in that order, skipping empty ones, so box i
  // always shows memberNumbers_[i]. Box 0 is ticked when the person has a mobile (then it is entry
  // 0), and a lone number is always ticked. With phone 1 and phone 2 only, no box is ticked.
  const addressbook::AddressPerson* p = book_ ? book_->personAt(row) : nullptr;
  memberNumbers_.clear();
  if (p)
    for (const std::string* n : {&p->mobile, &p->phone1, &p->phone2})
      if (!n->empty()) memberNumbers_.push_back(*n);
  LblMember->setText(p ? q(p->name) : QString());
  for (int i = 0; i < 3; ++i) {
    const bool shown = i < static_cast<int>(memberNumbers_.size());
    ChkNumber[i]->setVisible(shown);
    ChkNumber[i]->setText(shown ? formatted(memberNumbers_[static_cast<std::size_t>(i)]) : QString());
    ChkNumber[i]->setChecked(shown && ((i == 0 && !p->mobile.empty()) || memberNumbers_.size() == 1));
  }
  // Records which row the boxes describe, so addMember can tell when they are stale.
  memberRow_ = p ? row : -1;
}

// When the boxes describe another row they are refilled, which resets them to their default ticks.
// Each ticked number is added. A full list stops the loop, and an invalid number warns and the
// loop goes on.
void SmsWindow::addMember(int row) {
  const addressbook::AddressPerson* found = book_ ? book_->personAt(row) : nullptr;
  if (!found) return;
  if (row != memberRow_) showMemberNumbers(row);
  const std::string name = found->name;
  std::vector<std::string> chosen;
  for (std::size_t i = 0; i < memberNumbers_.size(); ++i)
    if (ChkNumber[i]->isChecked()) chosen.push_back(memberNumbers_[i]);
  bool added = false;
  for (const std::string& number : chosen) {
    const sms::AddResult result = recipients_.add(name, number);
    added = added || result == sms::AddResult::Added;
    if (result == sms::AddResult::Full) {
      warn(sms::kTooManyRecipientsText);
      break;
    }
    if (result == sms::AddResult::NotANumber)
      warn(base::format("'%s' -> 잘못된 전화번호입니다.\r\n다시 확인하시기 바랍니다.",
                        addressbook::formatPhone(number).c_str()));
  }
  // This warning shows whenever nothing is ticked, including when the person has numbers that are
  // not ticked.
  if (chosen.empty()) warn(base::format("'%s'님은 문자를 받을 수 있는 휴대폰 번호가 없습니다.", name.c_str()));
  // The grid is redrawn only when at least one number was really added.
  if (added) {
    refreshRecipients();
    messageChanged();
  }
}

// An empty id takes every person. Otherwise the group's member ids from the program folder are
// matched against the shared book. Only mobile numbers are added, and a full list stops with one
// warning.
void SmsWindow::addGroupMembers(const std::string& groupId) {
  const auto& persons = addressbook::sharedBook().persons;
  std::vector<const addressbook::AddressPerson*> chosen;
  if (groupId.empty()) {
    for (const addressbook::AddressPerson& p : persons) chosen.push_back(&p);
  } else {
    for (const std::string& id : addressbook::AddressFolder::inProgramFolder(context_.folder).members(groupId))
      for (const addressbook::AddressPerson& p : persons)
        if (p.id == id) chosen.push_back(&p);
  }
  for (const addressbook::AddressPerson* p : chosen) {
    if (p->mobile.empty()) continue;
    if (recipients_.add(p->name, p->mobile) == sms::AddResult::Full) {
      warn(sms::kTooManyRecipientsText);
      break;
    }
  }
  refreshRecipients();
  messageChanged();
}

// ------------------------------------------------------------ drags

namespace {

// "name<TAB>number" lines.
QMimeData* recipientsData(const std::vector<std::pair<std::string, std::string>>& pairs) {
  if (pairs.empty()) return nullptr;
  QString text;
  for (const auto& [name, number] : pairs) text += q(name) + '\t' + q(number) + '\n';
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kRecipientsMimeType), text.toUtf8());
  return data;
}

}  // namespace

// Only the mobile number is dragged; a person without one gives no drag.
QMimeData* SmsWindow::memberDrag(int row) const {
  const addressbook::AddressPerson* p = book_ ? book_->personAt(row) : nullptr;
  if (!p || p->mobile.empty()) return nullptr;
  return recipientsData({{p->name, p->mobile}});
}

// A message sent to a list drags every number of that list, each named from the address book. A
// single message drags its stored name and number.
QMimeData* SmsWindow::historyDrag(int row) const {
  if (row < 0 || row >= static_cast<int>(history_.size())) return nullptr;
  const sms::HistoryEntry& e = history_[static_cast<std::size_t>(row)];
  std::vector<std::pair<std::string, std::string>> pairs;
  if (e.hasList) {
    for (const std::string& n : sms::loadRecipientList(context_.folder + "smsout", e.key)) pairs.emplace_back(nameOf(n), n);
  } else {
    pairs.emplace_back(e.name, e.number);
  }
  return recipientsData(pairs);
}

// Same selection as addGroupMembers, but it builds the drag payload instead of adding the numbers.
QMimeData* SmsWindow::groupDrag(const std::string& groupId) const {
  const auto& persons = addressbook::sharedBook().persons;
  std::vector<std::pair<std::string, std::string>> pairs;
  const auto take = [&pairs](const addressbook::AddressPerson& p) {
    if (!p.mobile.empty()) pairs.emplace_back(p.name, p.mobile);
  };
  if (groupId.empty()) {
    for (const addressbook::AddressPerson& p : persons) take(p);
  } else {
    for (const std::string& id : addressbook::AddressFolder::inProgramFolder(context_.folder).members(groupId))
      for (const addressbook::AddressPerson& p : persons)
        if (p.id == id) take(p);
  }
  return recipientsData(pairs);
}

// Lines that do not have exactly two tab-separated fields are skipped. A full list stops the rest
// with one warning, and the grid is redrawn once at the end.
void SmsWindow::dropOnRecipients(const QMimeData& data) {
  const QString text = QString::fromUtf8(data.data(QString::fromLatin1(kRecipientsMimeType)));
  for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
    const QStringList fields = line.split('\t');
    if (fields.size() != 2) continue;
    if (recipients_.add(fields[0].toStdString(), fields[1].toStdString()) == sms::AddResult::Full) {
      warn(sms::kTooManyRecipientsText);
      break;
    }
  }
  refreshRecipients();
  messageChanged();
}

// ------------------------------------------------------------ information pages

const char* SmsWindow::infoPageTitle(InfoPage page) {
  // Menu titles; an index outside the known pages gets an empty title.
  switch (page) {
    case kExchange: return "환율 정보";
    case kWeather: return "날씨 정보";
    case kDictionary: return "영어 사전";
    case kPostOffice: return "우체국";
    case kMyMap: return "우리집 지도";
    default: return "";
  }
}

// For the first four pages an environment variable, when set and non-empty, replaces the built-in
// address. The map page is built from the coordinates in the settings, and it is empty without
// settings, in which case openInfoPage does nothing.
std::string SmsWindow::infoPageUrl(InfoPage page) const {
  const auto configured = [](const char* name, const char* fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? std::string(fallback) : value.toStdString();
  };
  switch (page) {
    case kExchange: return configured("DAYBOOK_INFO_EXCHANGE", "https://www.bok.or.kr/portal/main/main.do");
    case kWeather: return configured("DAYBOOK_INFO_WEATHER", "https://www.weather.go.kr");
    case kDictionary: return configured("DAYBOOK_INFO_DICTIONARY", "https://en.wiktionary.org");
    case kPostOffice: return configured("DAYBOOK_INFO_POST", "https://www.epost.go.kr");
    case kMyMap:
      if (!context_.settings) return {};
      return addressbook::mapPageUrl(context_.services.geoConfig, context_.settings->latitude,
                                     context_.settings->longitude);
    default: return {};
  }
}

void SmsWindow::openInfoPage(InfoPage page) {
  const std::string url = infoPageUrl(page);
  // Nothing opens for an empty address or when the context has no openUrl service.
  if (!url.empty() && context_.services.openUrl) context_.services.openUrl(q(url));
}

// ------------------------------------------------------------ address book

void SmsWindow::openAddressBook() {
  // When the book window reports no change, nothing is reloaded. Otherwise the tree, the members,
  // the recipients' names and the history names are all refreshed, because any of them may come
  // from edited entries.
  if (!context_.addressBook) return;
  // A double click in the book adds the person here rather than opening
  // another compose window.
  const auto pick = [this](const std::string& name, const std::string& mobile) { addRecipient(name, mobile); };
  if (!context_.addressBook->openAddressBook(this, pick)) return;
  fillTree();
  showGroup({}, 0);
  recipients_.refreshNames();
  refreshRecipients();
  loadHistory();
}

// Runs deferred from a click, so the row and the missing name are checked again. The recipient is
// copied because the list is refreshed afterwards.
void SmsWindow::addContactFor(int row) {
  if (row < 0 || row >= static_cast<int>(recipients_.size()) || !context_.addressBook) return;
  const sms::Recipient recipient = recipients_.list()[static_cast<std::size_t>(row)];
  if (!recipient.name.empty()) return;
  if (!context_.addressBook->addContact(this, recipient.number)) return;
  recipients_.refreshNames();
  refreshRecipients();
  fillTree();
  showGroup({}, 0);
}

// ------------------------------------------------------------ history panel

void SmsWindow::loadHistory() {
  // history_ and the grid are rebuilt together, so row r of the grid is always history_[r]. A
  // message sent to a list gets a " ▤" mark, and line breaks show as spaces in the text column.
  history_ = sms::loadHistory(context_.folder + "smsout", [this](const std::string& n) { return nameOf(n); });
  GrdHistory->setRowCount(static_cast<int>(history_.size()));
  for (int r = 0; r < GrdHistory->rowCount(); ++r) {
    const sms::HistoryEntry& e = history_[static_cast<std::size_t>(r)];
    GrdHistory->setItem(r, kHistCheck, checkBox());
    GrdHistory->setItem(r, kHistName, readOnly(q(e.name)));
    GrdHistory->setItem(r, kHistNumber, readOnly(formatted(e.number) + (e.hasList ? QStringLiteral(" ▤") : QString())));
    GrdHistory->setItem(r, kHistTime, readOnly(q(historyTime(e.time))));
    GrdHistory->setItem(r, kHistText, readOnly(q(base::replaceAll(e.text, "\n", " "))));
  }
  showHistoryText();
}

// With no valid current row the text and the byte label are cleared; otherwise the full text is
// shown with its CP949 width.
void SmsWindow::showHistoryText() {
  const int row = GrdHistory->currentRow();
  if (row < 0 || row >= static_cast<int>(history_.size())) {
    MemoHistory->clear();
    LblHistoryBytes->clear();
    return;
  }
  const std::string& text = history_[static_cast<std::size_t>(row)].text;
  MemoHistory->setPlainText(q(text));
  LblHistoryBytes->setText(q(base::format("글자수: %zu Bytes", base::cp949Width(text))));
}

// Recipients come from every chosen row. The text is that of the first chosen row, but the current
// row's text takes precedence: with rows 2 and 5 ticked and row 7 current, the numbers of 2 and 5
// are taken with the text of 7.
void SmsWindow::takeFromHistory(const std::vector<std::size_t>& rows) {
  std::string text;
  for (std::size_t row : rows) {
    if (row >= history_.size()) continue;
    const sms::HistoryEntry& e = history_[row];
    if (text.empty()) text = e.text;
    if (e.hasList) {
      for (const std::string& n : sms::loadRecipientList(context_.folder + "smsout", e.key)) addRecipient({}, n);
    } else {
      addRecipient(e.name, e.number);
    }
  }
  const int current = GrdHistory->currentRow();
  if (current >= 0 && current < static_cast<int>(history_.size())) text = history_[static_cast<std::size_t>(current)].text;
  if (!text.empty()) setMessage(q(text));
}

// Out-of-range rows are skipped. The question names the first entry, by name or by formatted
// number. A failed delete warns, and the history is reloaded either way.
void SmsWindow::deleteHistoryEntries(const std::vector<std::size_t>& rows) {
  std::vector<sms::HistoryEntry> chosen;
  for (std::size_t row : rows)
    if (row < history_.size()) chosen.push_back(history_[row]);
  if (chosen.empty()) return;
  const std::string who = chosen[0].name.empty() ? addressbook::formatPhone(chosen[0].number) : chosen[0].name;
  const QString question = chosen.size() == 1
                               ? q(base::format("'%s 내역'을 삭제하시겠습니까?", who.c_str()))
                               : q(base::format("'%s내역 %zu개'를 삭제하시겠습니까?", who.c_str(), chosen.size()));
  if (!askConfirm(this, question)) return;
  if (!sms::deleteHistory(context_.folder + "smsout", chosen))
    warn("보낸 문자 내역을 저장하지 못했습니다.");
  loadHistory();
}

// Plain substring match on the text. historyMatches_ maps each suggestion to its history row for
// jumpToHistory, and the date uses two-digit year, month and day. Empty input matches nothing and
// hides the list.
QStringList SmsWindow::suggestHistory(const QString& typed) {
  historyMatches_.clear();
  QStringList lines;
  const std::string wanted = typed.trimmed().toStdString();
  for (std::size_t i = 0; !wanted.empty() && i < history_.size(); ++i) {
    const sms::HistoryEntry& e = history_[i];
    if (!base::contains(e.text, wanted)) continue;
    const base::Date d = base::decodeDate(e.time);
    historyMatches_.push_back(i);
    lines << q(base::format("[%02d.%02d.%02d] %s", d.year % 100, d.month, d.day,
                            base::replaceAll(e.text, "\n", " ").c_str()));
  }
  showSuggestions(LbHistorySuggest, lines);
  return lines;
}

// Hides the suggestions, then selects the matched message's text cell, which also shows it below
// through currentCellChanged.
void SmsWindow::jumpToHistory(int suggestion) {
  LbHistorySuggest->hide();
  if (suggestion < 0 || suggestion >= static_cast<int>(historyMatches_.size())) return;
  GrdHistory->setCurrentCell(static_cast<int>(historyMatches_[static_cast<std::size_t>(suggestion)]), kHistText);
  GrdHistory->setFocus();
}

int SmsWindow::currentHistoryRow() const { return GrdHistory->currentRow(); }

// Down in a search box moves into its visible, non-empty suggestion list with the first line
// selected. The event is consumed so the line edit does not handle it too.
bool SmsWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Down moves from a search box into its suggestions.
    for (auto [box, list] : {std::pair{EdtFind, LbSuggest}, std::pair{EdtHistoryFind, LbHistorySuggest}}) {
      if (watched == box && key == Qt::Key_Down && list->isVisible() && list->count() > 0) {
        list->setCurrentRow(0);
        list->setFocus();
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Escape, which arrives here, first hides whichever suggestion list is showing and leaves the
// window open; only with both hidden does the dialog close.
void SmsWindow::reject() {
  // Escape closes an open suggestion list first.
  for (QListWidget* list : {LbSuggest, LbHistorySuggest}) {
    if (!list->isHidden()) {
      list->hide();
      return;
    }
  }
  QDialog::reject();
}

// ------------------------------------------------------------ sending

void SmsWindow::send() {
  // PendingText holds the text while the coordinator readies a session. Failed clears it, and
  // NotReady keeps it and returns without sending.
  const std::string typed = message().toStdString();
  coordinator_->PendingText = typed;
  switch (coordinator_->EnsureSession()) {
    case sms::Readiness::Failed: coordinator_->PendingText.clear(); return;
    case sms::Readiness::NotReady: return;
    case sms::Readiness::Ready: break;
  }
  // A missing sender stops the send and puts the focus in the sender field.
  if (sender().isEmpty()) {
    coordinator_->PendingText.clear();
    warn("보내는 번호를 입력하세요.");
    EdtFrom->setFocus();
    return;
  }
  // Moving the focus commits a number still being typed into the grid.
  if (QWidget* focus = QApplication::focusWidget(); focus && GrdTo->isAncestorOf(focus)) {
    // Handling the events closes the grid editor, so recipientCellChanged records the typed number
    // before the list is read below.
    BtnSend->setFocus();
    QApplication::processEvents();
  }
  // An account bound to the current session whose State is not 1 gets State 3 and is connected,
  // and this send goes no further for now.
  if (sms::CarrierSession* session = coordinator_->CurrentSession) {
    for (std::size_t i = 0; i < context_.accounts.size(); ++i) {
      sms::SmsAccount& account = context_.accounts[i];
      if (account.Session != session || account.State == 1) continue;
      account.State = 3;
      coordinator_->ConnectAccount(i, false);
      return;
    }
  }
  // Invalid numbers are reported and the send goes on with the rest; a refusal message stops it
  // and drops the pending text.
  const sms::SendCheck check = sms::checkSend(recipients_.numbers(), typed, messageLimit());
  if (!check.rejected.empty()) warn(rejectedNumbersText(check.rejected));
  if (!check.refusal.empty()) {
    coordinator_->PendingText.clear();
    warn(check.refusal);
    return;
  }
  startSend(check);
}

// sentText_ keeps the checked text for logging in sendFinished. Without a current session the
// progress window is closed right away and a warning is shown.
void SmsWindow::startSend(const sms::SendCheck& check) {
  showProgress("문자를 발송합니다...");
  sentText_ = check.text;
  coordinator_->PendingText = check.text;
  if (!coordinator_->CurrentSession) {
    // Nothing would answer: say so instead of waiting for ever.
    sendAbandoned();
    coordinator_->PendingText.clear();
    warn(sms::kNoFreeAccountText);
    return;
  }
  coordinator_->send(check.numbers, sender().toStdString(), check.text);
}

// Connects the account after the one bound to the current session, wrapping around. With 3
// accounts and the current one at index 2, index 0 is next; when none is bound, index 0 is used.
void SmsWindow::connectNext() {
  if (coordinator_->EnsureSession() != sms::Readiness::Ready || context_.accounts.empty()) return;
  std::size_t next = 0;
  for (std::size_t i = 0; i < context_.accounts.size(); ++i)
    if (context_.accounts[i].Session && context_.accounts[i].Session == coordinator_->CurrentSession) {
      next = (i + 1) % context_.accounts.size();
      break;
    }
  coordinator_->ConnectAccount(next, true);
}

void SmsWindow::showRemaining(const std::string& text) {
  Status[0]->setText(q(text));
  messageChanged();  // the carrier, and with it the limit, may have changed
}

void SmsWindow::showStatus(const std::string& text) { Status[1]->setText(q(text)); }

// A range of 0 to 0 gives a busy indicator with no percentage.
void SmsWindow::showProgress(const std::string& text) { ui::showProgress(this, q(text), 0, 0); }

void SmsWindow::warn(const std::string& text) { showWarning(this, q(text)); }

void SmsWindow::openAccountSettings() {
  // Not from inside a session's event: the settings window takes the
  // sessions' events over while it is open.
  QTimer::singleShot(0, this, [this] { openSettings(SmsSettingsWindow::kAccounts); });
}

// The settings window works on the same accounts and sessions and is given this coordinator.
// Afterwards the coordinator binds the sessions again, whether or not the user confirmed.
bool SmsWindow::openSettings(int tab) {
  if (!context_.settings) return false;
  SmsEnvContext env{*context_.settings, context_.sessions, context_.accounts, context_.folder,
                    context_.services,  context_.portals,  coordinator_.get()};
  const bool confirmed = openSmsSettings(env, this, tab);
  coordinator_->bindSessions();
  // With no session left (a test connection closed it, or none could send)
  // the next send chooses an account again.
  if (!coordinator_->CurrentSession) coordinator_->dropCurrentSession();
  // On confirm the own numbers are copied from the settings, and the members and history are
  // reloaded, since names and numbers shown there may have changed.
  if (confirmed) {
    context_.cellPhone = context_.settings->cellPhone;
    context_.myPhone = context_.settings->myPhone;
    findPersons(EdtFind->text());
    loadHistory();
  }
  // An empty sender falls back to the cell phone; messageChanged picks up any new carrier limit.
  if (sender().isEmpty()) setSender(q(context_.cellPhone));
  messageChanged();
  return confirmed;
}

// A KT login locks the sender field. The sender reported by the session replaces the current one
// for KT, or fills it when it is empty.
void SmsWindow::loginFinished(sms::CarrierSession& session) {
  const bool kt = session.carrierIndex() == sms::kCarrierKt;
  EdtFrom->setReadOnly(kt);
  if ((kt || sender().isEmpty()) && !session.SendPhoneNum.empty()) setSender(q(session.SendPhoneNum));
  messageChanged();
}

// The send is logged with the sending and target numbers the coordinator recorded and the text
// kept by startSend. Refused numbers stay in the list; delivered ones are found by number.
void SmsWindow::sendFinished(sms::CarrierSession&, int) {
  closeProgress();
  const bool logged =
      sms::logConfirmedSend(context_.folder, coordinator_->SendingFrom, coordinator_->SentTo, base::now(), sentText_);
  sentText_.clear();
  const std::vector<std::string>& refused = coordinator_->Refused;
  // Those the portal refused stay in the list with the message, ready to be
  // sent again.
  std::vector<std::size_t> delivered;
  for (std::size_t i = 0; i < recipients_.size(); ++i)
    if (std::find(refused.begin(), refused.end(), recipients_.list()[i].number) == refused.end())
      delivered.push_back(i);
  std::vector<std::string> labels;
  for (const std::string& number : refused) {
    const auto& list = recipients_.list();
    const auto r = std::find_if(list.begin(), list.end(), [&](const sms::Recipient& x) { return x.number == number; });
    const std::string shown = addressbook::formatPhone(number);
    // Each refused number is shown as "name(number)", or as the number alone when no named
    // recipient has it.
    labels.push_back(r == list.end() || r->name.empty() ? shown : r->name + "(" + shown + ")");
  }
  // Everything delivered clears the message and the list; otherwise only the delivered rows go,
  // and the message stays for a new attempt.
  if (labels.empty()) {
    MemoText->clear();
    recipients_.clear();
  } else {
    recipients_.remove(delivered);
  }
  refreshRecipients();
  messageChanged();
  loadHistory();
  Tabs->setCurrentIndex(1);
  // Success is announced only when nothing was refused and the log was written; otherwise the
  // refusal and the logging warnings are combined in one message.
  if (labels.empty() && logged)
    showMessage(this, QStringLiteral("문자발송이 완료되었습니다."));
  else if (labels.empty())
    warn(sms::sentButNotLoggedText());
  else
    warn(sms::refusedText(labels) + (logged ? std::string() : "\n" + sms::sentButNotLoggedText()));
}

// Drops the kept text so a later sendFinished does not log it, and closes the progress window.
void SmsWindow::sendAbandoned() {
  sentText_.clear();
  closeProgress();
}

void SmsWindow::resumeSend() {
  // Deferred so that send runs again outside the call that asked for it.
  QTimer::singleShot(0, this, [this] { send(); });
}

// Panels 0 to 2; any other index gives an empty string.
QString SmsWindow::statusText(int panel) const { return panel >= 0 && panel < 3 ? Status[panel]->text() : QString(); }

// ------------------------------------------------------------ opening

void openSmsWindowForList(SmsContext& context, QWidget* owner,
                          const std::vector<std::pair<std::string, std::string>>& recipients, const std::string& text) {
  // Runs the window modally. Entries without a number are skipped, and a full list warns on each
  // extra entry through addRecipient. The text is set only when given.
  SmsWindow window(context, owner);
  for (const auto& [name, number] : recipients)
    if (!number.empty()) window.addRecipient(name, number);
  if (!text.empty()) window.setMessage(QString::fromStdString(text));
  window.exec();
}

// A single recipient, which is skipped when its number is empty.
void openSmsWindow(SmsContext& context, QWidget* owner, const std::string& name, const std::string& number,
                   const std::string& text) {
  openSmsWindowForList(context, owner, {{name, number}}, text);
}

// Unless the draft is to oneself, each attendee email found in the shared book adds that person's
// mobile, when there is one. When no attendee yields a number, the own cell phone is used without
// a name; without one the list stays empty.
std::vector<std::pair<std::string, std::string>> draftRecipients(const SmsContext& context,
                                                                 const views::SmsDraft& draft) {
  std::vector<std::pair<std::string, std::string>> recipients;
  if (!draft.toSelf) {
    const auto& persons = addressbook::sharedBook().persons;
    for (const std::string& email : draft.attendeeEmails) {
      const addressbook::AddressPerson* person = addressbook::findPersonByEmail(persons, email);
      if (person && !person->mobile.empty()) recipients.emplace_back(person->name, person->mobile);
    }
  }
  if (recipients.empty() && !context.cellPhone.empty()) recipients.emplace_back(std::string(), context.cellPhone);
  return recipients;
}

void openSmsWindowForDraft(SmsContext& context, QWidget* owner, const views::SmsDraft& draft) {
  // Opens the compose window with the draft's recipients and text.
  openSmsWindowForList(context, owner, draftRecipients(context, draft), draft.text);
}

}  // namespace ui
