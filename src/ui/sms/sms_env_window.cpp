/*
 * Edits the SMS settings in a modal window with three tabs: the user's own numbers, address and
 * start-at-login choice; the free-SMS carrier accounts in a grid; and the read-only Google
 * account. The grid is a view of rows_, which is built from the context's accounts and sessions.
 * refreshGrid() rewrites the grid from rows_, and every edit goes back into rows_ first. A
 * connection test logs a session in, and that session reports back through the callbacks that
 * bindSessions() points at this window and the destructor clears. save() writes the settings and
 * the accounts to the settings file, sets autostart, updates the address book and accepts.
 */
#include "ui/sms/sms_env_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include "addressbook/address_book.h"
#include "app/settings.h"
#include "base/files.h"
#include "base/ini.h"
#include "base/secret.h"
#include "base/text.h"
#include "platform/autostart.h"
#include "sms/send_coordinator.h"
#include "ui/common/env_window.h"
#include "ui/common/message.h"
#include "ui/common/resources.h"
#include "ui/sms/phone_edit.h"

namespace ui {
namespace {

// Column order of the account grid; kColumns (7) sizes the header labels and the widths array, so
// a new column must go before it.
enum AccountColumn { kColCheck = 0, kColCarrier, kColId, kColPassword, kColCount, kColLink, kColSite, kColumns };
// The password cell keeps the real text under this role and only stars under DisplayRole, so code
// that needs the password must read this role.
constexpr int kSecretRole = Qt::UserRole + 1;
const char* const kFocusStyle =
    "QLineEdit { background: white; } QLineEdit:focus { background: rgb(255,255,210); }";

QString q(const std::string& text) { return QString::fromStdString(text); }
// One '*' per UTF-16 unit, so "abc" shows as "***" and only the length is visible.
QString stars(const QString& text) { return QString(text.size(), QLatin1Char('*')); }

// Only the editable flag is cleared, so the cell can still be selected and clicked, which
// cellClicked relies on for the link and site columns.
QTableWidgetItem* readOnly(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  return item;
}

// A user-checkable cell with no text; deleteRows and the "all" box read and set its state.
QTableWidgetItem* uncheckedBox() {
  auto* box = readOnly(QString());
  box->setFlags(box->flags() | Qt::ItemIsUserCheckable);
  box->setCheckState(Qt::Unchecked);
  return box;
}

// The password cell shows one "*" per character; its editor holds the real
// text, and only what the editor commits changes the password.
class PasswordDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // A plain line edit, not a password-echo one; the hints ask the input method for Latin input
  // with no auto-capitalising and mark the data as sensitive.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* editor = new QLineEdit(parent);
    editor->setInputMethodHints(Qt::ImhPreferLatin | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
    return editor;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    // The editor opens on the real password from kSecretRole, not on the stars shown in the cell.
    static_cast<QLineEdit*>(editor)->setText(index.data(kSecretRole).toString());
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    const QString text = static_cast<QLineEdit*>(editor)->text();
    // Both roles are set in one call, so the stars and the secret stay the same length;
    // cellChanged later reads the secret role.
    model->setItemData(index, {{Qt::DisplayRole, stars(text)}, {kSecretRole, text}});
  }
};

// Names the edit and gives it a white background that turns pale yellow while it has focus.
QLineEdit* styled(QLineEdit* edit, const char* name) {
  edit->setObjectName(name);
  edit->setStyleSheet(QString::fromLatin1(kFocusStyle));
  return edit;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  // A focused button does not become the dialog's default, so Enter is left to eventFilter, which
  // moves the focus.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// ------------------------------------------------------------ grid

void AccountGrid::dropEvent(QDropEvent* event) {
  const int from = currentRow();
  // rowAt gives -1 below the last row, so a drop into empty space emits nothing.
  const int to = rowAt(event->position().toPoint().y());
  // The rows swap; the grid itself moves nothing.
  event->setDropAction(Qt::IgnoreAction);
  event->accept();
  if (from >= 0 && to >= 0 && from != to) emit rowDropped(from, to);
}

// ------------------------------------------------------------ window

SmsSettingsWindow::SmsSettingsWindow(SmsEnvContext& context, int tab, QWidget* owner)
    : QDialog(owner), context_(context), rows_(context.accounts, context.sessions) {
  setObjectName("FrmSMSEnv");
  setWindowTitle(QStringLiteral("환경설정"));
  auto* layout = new QVBoxLayout(this);
  Tabs = new QTabWidget(this);
  Tabs->setObjectName("TabEnv");
  Tabs->addTab(buildMyInfo(), QStringLiteral("내정보"));
  Tabs->addTab(buildAccounts(), QStringLiteral("무료문자 계정"));
  Tabs->addTab(buildGoogle(), QStringLiteral("구글 계정"));
  layout->addWidget(Tabs, 1);
  auto* bottom = new QHBoxLayout;
  BtnOk = button(this, "BtnOk", QStringLiteral("확인(&O)"));
  bottom->addStretch();
  bottom->addWidget(BtnOk);
  bottom->addStretch();
  layout->addLayout(bottom);
  connect(BtnOk, &QPushButton::clicked, this, &SmsSettingsWindow::save);
  // Filled before the sessions are bound, so the grid already exists when the first report
  // arrives.
  fill();
  bindSessions();
  // Three tabs, so any index is forced into 0..2; for example, 5 opens the Google tab and -1 opens
  // the first tab.
  Tabs->setCurrentIndex(std::clamp(tab, 0, 2));
  resize(560, 360);
}

SmsSettingsWindow::~SmsSettingsWindow() {
  // The compose window binds them again; none may point at a closed window.
  for (sms::CarrierSession* session : context_.sessions.all()) {
    session->OnAlarm = nullptr;
    session->OnStatus = nullptr;
    session->OnError = nullptr;
  }
}

QWidget* SmsSettingsWindow::buildMyInfo() {
  auto* page = new QWidget(this);
  auto* g = new QGridLayout(page);
  g->addWidget(new QLabel(QStringLiteral("내전화번호:"), page), 0, 0);
  EdtMyPhone = new PhoneNumberEdit(page);
  g->addWidget(styled(EdtMyPhone, "EdtMyPhone"), 0, 1);
  g->addWidget(new QLabel(QStringLiteral("휴대폰:"), page), 1, 0);
  EdtCellPhone = new PhoneNumberEdit(page);
  g->addWidget(styled(EdtCellPhone, "EdtCellPhone"), 1, 1);
  g->addWidget(new QLabel(QStringLiteral("주소:"), page), 2, 0);
  EdtAddress = styled(new QLineEdit(page), "EdtAddress");
  g->addWidget(EdtAddress, 2, 1, 1, 2);
  BtnMap = button(page, "BtnMap", QStringLiteral("약도"));
  g->addWidget(BtnMap, 2, 3);
  ChkAutoExe = new QCheckBox(QStringLiteral("컴퓨터를 시작할 때 자동실행"), page);
  ChkAutoExe->setObjectName("ChkAutoExe");
  g->addWidget(ChkAutoExe, 3, 1, 1, 2);
  g->setColumnStretch(2, 1);
  g->setRowStretch(4, 1);
  // Filtered so that Enter moves the focus in all three edits and leaving the mobile edit is
  // checked.
  for (QLineEdit* edit : {static_cast<QLineEdit*>(EdtMyPhone), static_cast<QLineEdit*>(EdtCellPhone), EdtAddress})
    edit->installEventFilter(this);
  // textEdited fires only for typing, so the setText inside addressEdited does not call it again;
  // textChanged fires for any change and keeps the map button in step.
  connect(EdtAddress, &QLineEdit::textEdited, this, &SmsSettingsWindow::addressEdited);
  connect(EdtAddress, &QLineEdit::textChanged, this,
          [this] { BtnMap->setEnabled(!EdtAddress->text().trimmed().isEmpty()); });
  connect(BtnMap, &QPushButton::clicked, this, &SmsSettingsWindow::showMap);
  return page;
}

QWidget* SmsSettingsWindow::buildAccounts() {
  auto* page = new QWidget(this);
  auto* v = new QVBoxLayout(page);
  // AccountGrid's dropEvent reports drops through rowDropped instead of moving items.
  GrdAccount = new AccountGrid(0, kColumns, page);
  GrdAccount->setObjectName("GrdAccount");
  GrdAccount->setHorizontalHeaderLabels({QString(), QStringLiteral("서버"), QStringLiteral("아이디"),
                                         QStringLiteral("비밀번호"), QStringLiteral("남은문자"), QStringLiteral("접속"),
                                         QStringLiteral("사이트")});
  const int widths[kColumns] = {29, 120, 80, 80, 60, 50, 50};
  for (int c = 0; c < kColumns; ++c) GrdAccount->setColumnWidth(c, widths[c]);
  GrdAccount->verticalHeader()->hide();
  GrdAccount->setSelectionMode(QAbstractItemView::SingleSelection);
  // The delegate applies only to the password column; the other editable cell, the id, uses the
  // default editor.
  GrdAccount->setItemDelegateForColumn(kColPassword, new PasswordDelegate(GrdAccount));
  GrdAccount->setDragEnabled(true);
  GrdAccount->setAcceptDrops(true);
  GrdAccount->setDragDropMode(QAbstractItemView::InternalMove);
  v->addWidget(GrdAccount, 1);
  auto* buttons = new QHBoxLayout;
  ChkAll = new QCheckBox(QStringLiteral("전체"), page);
  ChkAll->setObjectName("ChkAll");
  BtnDelete = button(page, "BtnDelete", QStringLiteral("삭제"));
  BtnAddRow = button(page, "BtnAddRow", QStringLiteral("행추가"));
  buttons->addWidget(ChkAll);
  buttons->addStretch();
  buttons->addWidget(BtnDelete);
  buttons->addWidget(BtnAddRow);
  v->addLayout(buttons);
  LblStatus = new QLabel(page);
  LblStatus->setObjectName("LblStatus");
  LblStatus->setFrameShape(QFrame::StyledPanel);
  v->addWidget(LblStatus);

  connect(GrdAccount, &QTableWidget::itemChanged, this, &SmsSettingsWindow::cellChanged);
  connect(GrdAccount, &QTableWidget::cellClicked, this, &SmsSettingsWindow::cellClicked);
  connect(GrdAccount, &AccountGrid::rowDropped, this, &SmsSettingsWindow::moveRow);
  // clicked fires only for user clicks, and only account rows are set; typed rows below the
  // accounts keep their state.
  connect(ChkAll, &QCheckBox::clicked, this, [this](bool on) {
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r) checkRow(r, on);
  });
  connect(BtnDelete, &QPushButton::clicked, this, &SmsSettingsWindow::deleteRows);
  connect(BtnAddRow, &QPushButton::clicked, this, &SmsSettingsWindow::addRow);
  // Filtered for the Enter navigation between the carrier, id and next row handled in eventFilter.
  GrdAccount->installEventFilter(this);
  return page;
}

QWidget* SmsSettingsWindow::buildGoogle() {
  auto* page = new QWidget(this);
  auto* g = new QGridLayout(page);
  // The account is the address a sign-in to Google proved; it is changed
  // by signing in to another account in the connection window.
  g->addWidget(new QLabel(QStringLiteral("계정:"), page), 0, 0);
  EdtGoogleId = styled(new QLineEdit(page), "EdtGoogleId");
  // Read-only: nothing on this page writes the Google id back, and save() does not store it.
  EdtGoogleId->setReadOnly(true);
  g->addWidget(EdtGoogleId, 0, 1);
  auto* hint = new QLabel(QStringLiteral("다른 계정을 쓰려면 구글 연결 창에서 \"계정 추가\"로 로그인하세요."), page);
  hint->setTextFormat(Qt::PlainText);
  g->addWidget(hint, 1, 0, 1, 3);
  g->setColumnStretch(2, 1);
  g->setRowStretch(2, 1);
  return page;
}

void SmsSettingsWindow::fill() {
  const app::AppSettings& s = context_.settings;
  EdtMyPhone->setNumber(q(s.myPhone));
  EdtCellPhone->setNumber(q(s.cellPhone));
  EdtAddress->setText(q(s.myAddress));
  // Set directly because setText with an unchanged or empty text emits no textChanged, which would
  // leave the button enabled for an empty address.
  BtnMap->setEnabled(!EdtAddress->text().trimmed().isEmpty());
  ChkAutoExe->setChecked(s.autoExe);
  EdtGoogleId->setText(q(s.googleId));
  refreshGrid();
  // The total of the free counts of all accounts, as rows_ computes it.
  LblStatus->setText(q(base::format("전체 남은 문자: %d", rows_.totalAvailable())));
}

void SmsSettingsWindow::refreshGrid() {
  // While true, cellChanged ignores the items this refresh replaces.
  filling_ = true;
  const int accounts = static_cast<int>(rows_.size());
  // Rows past the accounts keep what was typed in them until a carrier is
  // chosen; there is always one.
  if (GrdAccount->rowCount() < accounts + 1) GrdAccount->setRowCount(accounts + 1);
  for (int r = 0; r < GrdAccount->rowCount(); ++r) {
    const sms::AccountRow* row = r < accounts ? &rows_.rows()[static_cast<std::size_t>(r)] : nullptr;
    if (!GrdAccount->item(r, kColCheck)) GrdAccount->setItem(r, kColCheck, uncheckedBox());
    {
      QComboBox* combo = carrierCombo(r);
      const QSignalBlocker block(combo);
      // Typed rows show no carrier (-1); the blocker keeps this programmatic change from reaching
      // any listener.
      combo->setCurrentIndex(row ? row->Account.CarrierType : -1);
    }
    // Account rows are always rewritten from rows_, but a typed row is filled only once, so its
    // typed id and password survive later refreshes.
    if (row || !GrdAccount->item(r, kColId)) fillLogin(r, row);
    fillState(r, row);
  }
  BtnDelete->setEnabled(accounts > 0);
  filling_ = false;
}

// The carrier list of a grid row, made the first time the row is shown.
QComboBox* SmsSettingsWindow::carrierCombo(int r) {
  // Reuses the row's existing list; items are added in type order, so a list index equals a
  // CarrierType.
  if (auto* combo = qobject_cast<QComboBox*>(GrdAccount->cellWidget(r, kColCarrier))) return combo;
  auto* combo = new QComboBox(GrdAccount);
  for (int type = 0; type < sms::kCarrierTypeCount; ++type) combo->addItem(q(sms::carrierTypeName(type)));
  // The row is looked up when chosen: rows move when others are deleted.
  // The choice runs after the signal, since it may replace the row.
  connect(combo, &QComboBox::activated, this, [this, combo](int type) {
    // Deferred to the next event-loop turn, and the row is found by comparing the widget pointer,
    // because chooseCarrier may remove this very row and deletions shift rows.
    QTimer::singleShot(0, this, [this, combo, type] {
      for (int row = 0; row < GrdAccount->rowCount(); ++row)
        if (GrdAccount->cellWidget(row, kColCarrier) == combo) chooseCarrier(row, type);
    });
  });
  GrdAccount->setCellWidget(r, kColCarrier, combo);
  return combo;
}

// The id and the password (shown as stars) of an account, or empty cells.
void SmsSettingsWindow::fillLogin(int r, const sms::AccountRow* row) {
  // setItem replaces the old items; refreshGrid sets filling_, so cellChanged ignores these
  // replacements.
  GrdAccount->setItem(r, kColId, new QTableWidgetItem(row ? q(row->Account.UserId) : QString()));
  auto* password = new QTableWidgetItem;
  const QString secret = row ? q(row->Account.Password) : QString();
  password->setData(kSecretRole, secret);
  password->setText(stars(secret));
  GrdAccount->setItem(r, kColPassword, password);
}

// The free count, the link and the carrier's site of an account's row.
void SmsSettingsWindow::fillState(int r, const sms::AccountRow* row) {
  const auto index = static_cast<std::size_t>(r);
  GrdAccount->setItem(r, kColCount, readOnly(row ? q(rows_.countText(index)) : QString()));
  // Typed rows get no link mark, tooltip or site icon; for them the count cell is empty and the
  // index is never used.
  const std::optional<sms::LinkMark> mark = row ? std::optional(sms::linkMark(rows_.linkOf(index))) : std::nullopt;
  auto* linkItem = readOnly(mark ? QString::fromUtf8(mark->symbol) : QString());
  linkItem->setTextAlignment(Qt::AlignCenter);
  linkItem->setToolTip(mark ? QString::fromUtf8(mark->hint) : QString());
  GrdAccount->setItem(r, kColLink, linkItem);
  auto* site = readOnly(QString());
  if (row) {
    site->setIcon(loadIcon(QStringLiteral("IMAGE_VISIT_SITE")));
    site->setToolTip(QStringLiteral("%1 사이트").arg(q(sms::carrierTypeName(row->Account.CarrierType))));
  }
  GrdAccount->setItem(r, kColSite, site);
}

// ------------------------------------------------------------ editing

void SmsSettingsWindow::chooseCarrier(int row, int carrierType) {
  if (row < 0) return;
  // An account row only changes its carrier; a typed row becomes a new account if rows_.addRow
  // accepts its typed id and password.
  if (row < static_cast<int>(rows_.size())) {
    rows_.setCarrier(static_cast<std::size_t>(row), carrierType);
  } else if (row < GrdAccount->rowCount()) {
    const int at = static_cast<int>(rows_.size());
    const QTableWidgetItem* id = GrdAccount->item(row, kColId);
    const QTableWidgetItem* password = GrdAccount->item(row, kColPassword);
    const bool added = rows_.addRow(carrierType, id ? id->text().toStdString() : std::string(),
                                    password ? password->data(kSecretRole).toString().toStdString() : std::string());
    if (added) {
      // The typed row becomes the last account's; other typed rows stay below.
      GrdAccount->removeRow(row);
      GrdAccount->insertRow(at);
    }
  }
  refreshGrid();
}

void SmsSettingsWindow::cellChanged(QTableWidgetItem* item) {
  // Only id and password edits of account rows reach rows_; typed rows are read when their carrier
  // is chosen.
  if (filling_ || !item) return;
  const int row = item->row();
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  const auto index = static_cast<std::size_t>(row);
  if (item->column() == kColId) {
    rows_.setUserId(index, item->text().toStdString());
  } else if (item->column() == kColPassword) {
    rows_.setPassword(index, item->data(kSecretRole).toString().toStdString());
  } else {
    return;
  }
  // Not from inside the grid's own signal: the refresh replaces its items.
  QTimer::singleShot(0, this, [this] { refreshGrid(); });
}

void SmsSettingsWindow::addRow() {
  // Called before the grid changes, in the same way as deleteRows, testConnection and save.
  GrdAccount->applyOpenEditor();
  // An empty row at the end; refreshGrid gives it a check box and a carrier list.
  GrdAccount->insertRow(GrdAccount->rowCount());
  refreshGrid();
}

void SmsSettingsWindow::moveRow(int from, int to) {
  const int accounts = static_cast<int>(rows_.size());
  // Only account rows swap; a drag onto a typed row or from one is ignored.
  if (from < 0 || to < 0 || from >= accounts || to >= accounts) return;
  rows_.swap(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
  refreshGrid();
}

void SmsSettingsWindow::checkRow(int row, bool checked) {
  if (QTableWidgetItem* box = GrdAccount->item(row, kColCheck)) box->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void SmsSettingsWindow::deleteRows() {
  GrdAccount->applyOpenEditor();
  std::vector<std::size_t> chosen;
  // Every account row has a check item, because refreshGrid creates one for each row.
  for (int r = 0; r < static_cast<int>(rows_.size()); ++r)
    if (GrdAccount->item(r, kColCheck)->checkState() == Qt::Checked) chosen.push_back(static_cast<std::size_t>(r));
  // With nothing checked, the current row is deleted if it is an account row.
  if (chosen.empty() && GrdAccount->currentRow() >= 0 && GrdAccount->currentRow() < static_cast<int>(rows_.size()))
    chosen.push_back(static_cast<std::size_t>(GrdAccount->currentRow()));
  if (chosen.empty()) return;
  const QString question =
      chosen.size() == 1
          ? QStringLiteral("'%1 계정'을 삭제하시겠습니까?")
                .arg(q(sms::carrierTypeName(rows_.rows()[chosen[0]].Account.CarrierType)))
          : QStringLiteral("'%1개 계정'을 삭제하시겠습니까?").arg(chosen.size());
  if (!askConfirm(this, question)) return;
  // rows_.remove returns the sessions to close; they are closed last, after the grid no longer
  // shows them.
  const std::vector<sms::CarrierSession*> sessions = rows_.remove(chosen);
  // Grid rows are removed from the highest index down. For {1,3}, row 3 goes first; removing row 1
  // first would move old row 3 to row 2.
  std::sort(chosen.rbegin(), chosen.rend());
  for (std::size_t row : chosen) GrdAccount->removeRow(static_cast<int>(row));
  // Check marks are cleared on every remaining row, since rows moved under them.
  for (int r = 0; r < GrdAccount->rowCount(); ++r) checkRow(r, false);
  ChkAll->setChecked(false);
  refreshGrid();
  for (sms::CarrierSession* session : sessions) session->CloseSession();
}

// ------------------------------------------------------------ test connection

void SmsSettingsWindow::cellClicked(int row, int column) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  // Only the link and site columns react to clicks, and only on account rows.
  if (column == kColLink) testConnection(row);
  if (column == kColSite) openSite(row);
}

void SmsSettingsWindow::testConnection(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  GrdAccount->applyOpenEditor();
  const auto index = static_cast<std::size_t>(row);
  // A row that is already connected is not tested again.
  if (rows_.linkOf(index) == sms::LinkState::Connected) return;
  // Only one test runs at a time; the warning names the carrier of the session being tested.
  if (rows_.busy()) {
    warn(QStringLiteral("현재 '%1' 사이트 접속중입니다.\r\n잠시후 접속시도해주시기 바랍니다.")
             .arg(q(rows_.testingSession()->carrierName())));
    return;
  }
  const sms::AccountRow& account = rows_.rows()[index];
  switch (rows_.startTest(index)) {
    case sms::TestStart::Started: break;
    case sms::TestStart::Busy: return;
    case sms::TestStart::NoSession:
      warn(q(base::format("%s 계정은 아직 사용할 수 없습니다.",
                          sms::carrierTypeName(account.Account.CarrierType).c_str())));
      return;
    case sms::TestStart::Incomplete: warn(QStringLiteral("아이디와 비밀번호를 입력하세요.")); return;
  }
  // Redrawn before logging in so the grid shows the new link state of the test.
  refreshGrid();
  // The session is about to log in with this account: the compose window
  // must not keep sending through its old login.
  if (context_.compose) context_.compose->dropCurrentSession();
  sms::CarrierSession* session = account.Account.Session;
  // The login result comes back through the callbacks set in bindSessions.
  session->Login(account.Account.UserId, account.Account.Password);
}

void SmsSettingsWindow::bindSessions() {
  for (sms::CarrierSession* session : context_.sessions.all()) {
    // Each callback captures this window; the destructor clears them before the window goes away.
    session->OnAlarm = [this](sms::CarrierSession& s, int count) { sessionAlarm(s, count); };
    session->OnStatus = [this](sms::CarrierSession&, const std::string& text) { sessionStatus(text); };
    session->OnError = [this](sms::CarrierSession& s, const std::string& text) { sessionError(s, text); };
  }
}

void SmsSettingsWindow::sessionAlarm(sms::CarrierSession& session, int count) {
  // The reported count is recorded by rows_, and the total in the status label is then recomputed.
  rows_.testReported(session, count);
  refreshGrid();
  LblStatus->setText(q(base::format("전체 남은 문자: %d", rows_.totalAvailable())));
}

void SmsSettingsWindow::sessionStatus(const std::string& text) {
  // An empty status does not wipe a label that already reports a completed connection.
  if (text.empty() && LblStatus->text().contains(QStringLiteral("접속 완료"))) return;
  LblStatus->setText(q(text));
}

void SmsSettingsWindow::sessionError(sms::CarrierSession& session, const std::string& text) {
  // The test is marked as ended before redrawing; the window comes to the front before the warning
  // is shown.
  rows_.testEnded(session);
  refreshGrid();
  LblStatus->setText(q(text));
  raise();
  activateWindow();
  warn(q(text));
}

void SmsSettingsWindow::openSite(int row) {
  // Nothing happens without an openUrl service, and an empty site URL is ignored.
  if (row < 0 || row >= static_cast<int>(rows_.size()) || !context_.services.openUrl) return;
  const std::string url =
      sms::carrierSiteUrl(rows_.rows()[static_cast<std::size_t>(row)].Account.CarrierType, context_.portals);
  if (!url.empty()) context_.services.openUrl(q(url));
}

QString SmsSettingsWindow::statusText() const { return LblStatus->text(); }

// ------------------------------------------------------------ my info

bool SmsSettingsWindow::mobileIsValid() const {
  const QString digits = EdtCellPhone->number();
  // An empty number is allowed; otherwise it must start with "01" and have more than 8 characters.
  // For example, "0101234567" passes, while "01012345" and "0212345678" fail.
  return digits.isEmpty() || (digits.startsWith(QStringLiteral("01")) && digits.size() > 8);
}

void SmsSettingsWindow::checkMobile() {
  if (mobileIsValid()) return;
  warn(QStringLiteral("전화 번호 입력 오류입니다."));
  // Switches to the "my info" tab and focuses the field so the user can correct it.
  Tabs->setCurrentIndex(kMyInfo);
  EdtCellPhone->setFocus();
}

void SmsSettingsWindow::addressEdited() {
  const QString text = EdtAddress->text();
  const QString cleaned = withoutJikhalsi(text);
  if (cleaned == text) return;
  const int cursor = EdtAddress->cursorPosition();
  // The text before the cursor is cleaned on its own to find the new cursor position. For example,
  // if two removed characters lay before a cursor at 10, the cursor moves to 8.
  const int before = static_cast<int>(withoutJikhalsi(text.left(cursor)).size());
  EdtAddress->setText(cleaned);
  EdtAddress->setCursorPosition(before);
}

void SmsSettingsWindow::showMap() {
  const std::string address = EdtAddress->text().trimmed().toStdString();
  if (address.empty()) return;
  // The instruction is shown before the lookup; without a geocode service nothing more happens.
  showMessage(this, QStringLiteral("지도에서 주소를 클릭한후 '지도공유 -> 지도 퍼가기'를 선택하세요."));
  if (!context_.services.geocode) return;
  const addressbook::GeoResult found = context_.services.geocode(address);
  if (!found.found()) {
    warn(q(addressbook::geoFailureText(found, address)));
    return;
  }
  // The map page is opened at the found coordinates, and only when an openUrl service exists.
  if (context_.services.openUrl)
    context_.services.openUrl(
        q(addressbook::mapPageUrl(context_.services.geoConfig, found.latitude, found.longitude)));
}

bool SmsSettingsWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == EdtCellPhone && event->type() == QEvent::FocusOut) {
    // Told once the focus has settled, so the message does not fight it.
    QTimer::singleShot(0, this, [this] {
      // Checked on the next turn, and only if the window is still shown and the focus did not come
      // back, so closing the window or refocusing the edit shows no warning.
      if (isVisible() && !mobileIsValid() && !EdtCellPhone->hasFocus()) checkMobile();
    });
  }
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter && qobject_cast<QLineEdit*>(watched)) {
      focusNextChild();
      // Enter in any filtered line edit only moves the focus and is consumed.
      return true;
    }
    // Enter in the grid: from the carrier to the id, else to the next row's carrier.
    if (enter && watched == GrdAccount && !GrdAccount->isEditing()) {
      const int row = GrdAccount->currentRow();
      const int column = GrdAccount->currentColumn();
      if (column == kColCarrier)
        GrdAccount->setCurrentCell(row, kColId);
      else if (row + 1 < GrdAccount->rowCount())
        GrdAccount->setCurrentCell(row + 1, kColCarrier);
      // Enter is consumed even on the last row, where it moves nowhere.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// ------------------------------------------------------------ saving

void SmsSettingsWindow::warn(const QString& text) { showWarning(this, text); }

void SmsSettingsWindow::storeEnvironment(base::IniFile& ini) {
  app::AppSettings& s = context_.settings;
  // An emptied number is cleared, not kept from before.
  const auto storeNumber = [&ini](std::string& value, const QString& digits, const char* key) {
    // The settings value is always replaced; the file keeps the number only in encoded form, and
    // an emptied number has its key deleted.
    value = digits.toStdString();
    if (value.empty())
      ini.deleteKey("Environment", key);
    else
      ini.writeString("Environment", key, base::encodeSecret(value));
  };
  storeNumber(s.myPhone, EdtMyPhone->number(), "MyPhone");
  storeNumber(s.cellPhone, EdtCellPhone->number(), "CellPhone");
  const std::string address = EdtAddress->text().trimmed().toStdString();
  // An empty address leaves both the setting and the file unchanged.
  if (!address.empty()) {
    // Geocoding runs only when the address changed; a lookup that is merely not configured is
    // silent, while any other failure warns but still stores the address.
    if (address != s.myAddress && context_.services.geocode) {
      const addressbook::GeoResult found = context_.services.geocode(address);
      if (found.found())
        addressbook::applyToSettings(found, s);
      else if (found.status != addressbook::GeoStatus::NotConfigured)
        warn(q(addressbook::geoFailureText(found, address)));
    }
    s.myAddress = address;
    ini.writeString("Environment", "MyAddress", base::encodeSecret(app::formatMyAddress(s)));
  }
  s.autoExe = ChkAutoExe->isChecked();
  ini.writeBool("Environment", "AutoExe", s.autoExe);
}

void SmsSettingsWindow::storeAccounts(base::IniFile& ini) {
  // A compose window sending through an account whose id or password
  // changed (or that is gone) must log in again.
  sms::SendCoordinator* compose = context_.compose;
  // Found before rows_.store replaces the list; before points into context_.accounts and stays
  // valid until the move below.
  const sms::SmsAccount* before = nullptr;
  if (compose && compose->CurrentSession)
    for (const sms::SmsAccount& account : context_.accounts)
      if (account.Session == compose->CurrentSession) {
        before = &account;
        break;
      }
  std::vector<sms::SmsAccount> stored = rows_.store(ini);
  // The account counts as kept only if its session, id and password are all unchanged; a deleted
  // or edited account makes the compose window drop its session.
  const bool kept = before && std::any_of(stored.begin(), stored.end(), [before](const sms::SmsAccount& a) {
                      return a.Session == before->Session && a.UserId == before->UserId &&
                             a.Password == before->Password;
                    });
  const bool drop = before && !kept;
  context_.accounts = std::move(stored);
  if (drop) compose->dropCurrentSession();
}

bool SmsSettingsWindow::save() {
  GrdAccount->applyOpenEditor();
  // An invalid mobile number keeps the window open and saves nothing.
  if (!mobileIsValid()) {
    checkMobile();
    return false;
  }
  app::AppSettings& s = context_.settings;
  base::IniFile ini(s.settingsFile);
  storeEnvironment(ini);
  // Start at login is a convenience: when it cannot be changed nothing else suffers.
  platform::setAutostart(s.autoExe, QCoreApplication::applicationFilePath());
  storeAccounts(ini);
  // With no settings file nothing is written and no warning is shown; a failed write warns, but
  // the values stay in memory.
  if (!s.settingsFile.empty() && !app::saveSettingsFile(ini))
    warn(QStringLiteral("설정 파일을 저장하지 못했습니다. 이번 실행에만 적용됩니다."));
  // The own record of the address book follows the new numbers and address.
  if (!context_.programFolder.empty()) {
    // The own record is synced only if the person file exists, but the address book is reloaded
    // whenever there is a program folder.
    const addressbook::AddressFolder folder = addressbook::AddressFolder::inProgramFolder(context_.programFolder);
    if (base::fileExists(folder.personFile())) addressbook::syncOwnRecord(folder.personFile(), s);
    addressbook::loadAddressBook(context_.programFolder, s);
  }
  // Accepting is what makes openSmsSettings return true.
  accept();
  return true;
}

bool openSmsSettings(SmsEnvContext& context, QWidget* owner, int tab) {
  // Modal; it returns true only when the window closed through save().
  SmsSettingsWindow window(context, tab, owner);
  return window.exec() == QDialog::Accepted;
}

}  // namespace ui
