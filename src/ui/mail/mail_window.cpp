/*
 * Shows the shared mail list in a five-column table in one of two forms. The Full form is taller
 * and placed at the owner's coordinates. The Notification form is always on top, centred, shows a
 * cheering picture and closes itself when TmrOff runs out. view_ holds the entries in display
 * order, and checked_ runs parallel to its rows for the tick column. While the window is open,
 * TmrRead checks the server again, and mailChecked reloads the list and announces new reserved
 * mail. Deletion moves messages to the trash in groups by UIDVALIDITY and removes only the rows
 * the server accepted. showMailList creates, places, fills and runs the window modally.
 */
#include "ui/mail/mail_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QMovie>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>

#include "app/settings.h"
#include "base/ini.h"
#include "mail/mail_account.h"
#include "mail/mail_watch.h"
#include "ui/common/message.h"
#include "ui/common/resources.h"
#include "ui/common/skin.h"
#include "ui/mail/mail_alarm_window.h"

namespace ui {
namespace {

const QColor kMailBarColour{176, 52, 52};
const QColor kAlternateColour{238, 242, 252};
constexpr int kTopRow = 34;
constexpr int kGridTop = 86;
constexpr int kBottomRow = 38;
// Fixed widths per column. Column 2 stretches, so its 0 is never applied.
const int kFixedColumns[] = {29, 29, 0, 198, 135};

QPushButton* button(const QString& text, QWidget* parent, const char* name) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

MailWindow::MailWindow(const MailServices& services, mail::MailListForm form, QWidget* parent)
    : SkinnedWindow(QStringLiteral("구글 메일"), kMailBarColour, kMainClientColour, kMinimise | kMaximise | kClose,
                    parent),
      services_(services),
      view_(form) {
  setObjectName(QStringLiteral("TFrmMail"));
  setWindowModality(Qt::ApplicationModal);
  setResizable(true);
  setFont(koreanFont(9));
  setMinimumSize(kWidth * 3 / 4, kHeight);
  // Only the Full form starts at the taller height.
  resize(kWidth, form == mail::MailListForm::Full ? kFullHeight : kHeight);
  createControls();
  connect(this, &MailWindow::periodicCheckDone, this, &MailWindow::mailChecked);
  // SkinnedWindow's confirmed signal stores the settings and closes, the same as the OK button.
  connect(this, &SkinnedWindow::confirmed, this, &MailWindow::BtnOkClick);
  if (PictureButton* minimise = minimiseButton()) {
    // The minimise button is rewired from this window's handler to minimiseApplication, which
    // minimises every visible top-level window and dialog.
    disconnect(minimise, &QToolButton::clicked, this, nullptr);
    connect(minimise, &QToolButton::clicked, this, &MailWindow::minimiseApplication);
  }
  // Watches the owner so eventFilter can bring this window back when the owner is restored.
  if (parentWidget()) parentWidget()->installEventFilter(this);
}

void MailWindow::createControls() {
  BtnDelete = button(QStringLiteral("삭제"), this, "BtnDelete");
  connect(BtnDelete, &QPushButton::clicked, this, &MailWindow::BtnDeleteClick);
  ImgNotify = new QLabel(this);
  ImgNotify->setObjectName(QStringLiteral("ImgNotify"));
  ImgNotify->setToolTip(QStringLiteral("새 예약메일"));
  ImgNotify->installEventFilter(this);
  BtnGmail = button(QStringLiteral("구글메일로"), this, "BtnGmail");
  connect(BtnGmail, &QPushButton::clicked, this, &MailWindow::BtnGmailClick);

  HygMail = new QTableWidget(0, 5, this);
  HygMail->setObjectName(QStringLiteral("HygMail"));
  HygMail->setSelectionBehavior(QAbstractItemView::SelectRows);
  HygMail->setSelectionMode(QAbstractItemView::SingleSelection);
  HygMail->setEditTriggers(QAbstractItemView::NoEditTriggers);
  HygMail->setHorizontalHeaderLabels(
      {QString(), QStringLiteral("알람"), QStringLiteral("제목"), QStringLiteral("보낸이"), QStringLiteral("보낸시각")});
  HygMail->verticalHeader()->hide();
  HygMail->verticalHeader()->setDefaultSectionSize(20);
  HygMail->setIconSize(QSize(16, 16));
  HygMail->setTextElideMode(Qt::ElideRight);
  HygMail->setWordWrap(false);
  QHeaderView* header = HygMail->horizontalHeader();
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  header->setToolTip(QStringLiteral("여기를 클릭하면 정렬이 됩니다."));
  header->setSectionResizeMode(QHeaderView::Fixed);
  header->setSectionResizeMode(2, QHeaderView::Stretch);
  // Column 2 is skipped because its width comes from stretching.
  for (int c : {0, 1, 3, 4}) HygMail->setColumnWidth(c, kFixedColumns[c]);
  connect(header, &QHeaderView::sectionClicked, this, &MailWindow::headerClicked);
  connect(HygMail, &QTableWidget::cellClicked, this, &MailWindow::cellClicked);
  // The tick-all box sits in the header's viewport, over column 0.
  CheckAll = new QCheckBox(header->viewport());
  CheckAll->setObjectName(QStringLiteral("CheckAll"));
  CheckAll->setGeometry(8, 3, 16, 16);
  connect(CheckAll, &QCheckBox::clicked, this, &MailWindow::CheckAllClick);

  ChkEmail = new QCheckBox(QStringLiteral("이메일 알람"), this);
  ChkEmail->setObjectName(QStringLiteral("ChkEmail"));
  ChkEmail->setChecked(app::settings().alarmEmail);
  connect(ChkEmail, &QCheckBox::clicked, this, &MailWindow::ChkEmailClick);
  BtnConfig = button(QStringLiteral("이메일 설정"), this, "BtnConfig");
  BtnConfig->setToolTip(QStringLiteral("설정"));
  // The config button follows the alarm check box here and afterwards in ChkEmailClick.
  BtnConfig->setEnabled(ChkEmail->isChecked());
  connect(BtnConfig, &QPushButton::clicked, this, &MailWindow::BtnConfigClick);
  BtnOk = button(QStringLiteral("확인(&O)"), this, "BtnOk");
  connect(BtnOk, &QPushButton::clicked, this, &MailWindow::BtnOkClick);

  TmrRead = new QTimer(this);
  TmrRead->setObjectName(QStringLiteral("TmrRead"));
  TmrRead->setInterval(kReadMs);
  connect(TmrRead, &QTimer::timeout, this, &MailWindow::checkNow);
  TmrOff = new QTimer(this);
  TmrOff->setObjectName(QStringLiteral("TmrOff"));
  TmrOff->setSingleShot(true);
  TmrOff->setInterval(kOffMs);
  // TmrOff fires once and closes the window; it is started only for the Notification form.
  connect(TmrOff, &QTimer::timeout, this, &QWidget::close);
  placeControls();
}

void MailWindow::placeControls() {
  // resize runs in the constructor before createControls, so a resize can arrive while the
  // controls do not exist yet.
  if (!HygMail) return;
  const int w = width(), h = height();
  BtnDelete->setGeometry(8, kTopRow + 14, 64, 26);
  ImgNotify->setGeometry(80, kTopRow + 1, 48, 48);
  BtnGmail->setGeometry(136, kTopRow + 14, 96, 26);
  // The table fills the space between the top row and the bottom row; its height is clamped at 0
  // for very short windows.
  HygMail->setGeometry(8, kGridTop, w - 16, std::max(0, h - kGridTop - kBottomRow));
  ChkEmail->setGeometry(10, h - kBottomRow + 8, 100, 24);
  BtnConfig->setGeometry(112, h - kBottomRow + 6, 96, 26);
  BtnOk->setGeometry(w - 112, h - kBottomRow + 6, 104, 26);
}

void MailWindow::resizeEvent(QResizeEvent* event) {
  SkinnedWindow::resizeEvent(event);
  placeControls();
}

void MailWindow::fillList() {
  view_.fill(mail::sharedMailList().entries);
  updateTitle();
  refreshGrid(true);
}

void MailWindow::updateTitle() {
  title_ = qs(view_.title());
  setPaintedTitle(title_);
}

void MailWindow::refreshGrid(bool selectFirst) {
  const std::vector<mail::MailEntry>& entries = view_.entries();
  // Every refresh clears all ticks. CheckAll is unchecked with its signals blocked, so
  // CheckAllClick does not run.
  checked_.assign(entries.size(), false);
  {
    const QSignalBlocker block(CheckAll);
    CheckAll->setChecked(false);
  }
  HygMail->clearContents();
  // An empty list still shows one blank row. checked_ is then empty, so cellClicked and
  // CheckAllClick ignore that row.
  HygMail->setRowCount(std::max<int>(1, static_cast<int>(entries.size())));
  for (int row = 0; row < static_cast<int>(entries.size()); ++row) fillRow(row, entries[row]);
  BtnDelete->setEnabled(!entries.empty());
  if (selectFirst && !entries.empty()) {
    HygMail->selectRow(0);
    HygMail->scrollToTop();
  }
}

void MailWindow::fillRow(int row, const mail::MailEntry& e) {
  QFont font = HygMail->font();
  // Hot mail is shown in bold in every cell. Odd rows shade only columns 1 and 2.
  font.setBold(e.hot);
  const auto cell = [&](int column, const QString& text, const QString& picture) {
    auto* item = new QTableWidgetItem(text);
    item->setFont(font);
    if (!picture.isEmpty()) item->setIcon(QIcon(loadPixmap(picture)));
    if ((column == 1 || column == 2) && row % 2 == 1) item->setBackground(kAlternateColour);
    HygMail->setItem(row, column, item);
  };
  cell(0, QString(), checked_[row] ? QStringLiteral("IMAGE_CHECKCLICK") : QStringLiteral("IMAGE_CHECK"));
  cell(1, QString(), e.reserved ? QStringLiteral("IMAGE_HOTMAIL") : QString());
  cell(2, qs(e.subject),
       e.seen ? QStringLiteral("IMAGE_READ") : (e.hot ? QStringLiteral("IMAGE_NEW") : QStringLiteral("IMAGE_UNREAD")));
  cell(3, qs(mail::senderText(e)), QString());
  cell(4, qs(mail::mailDateText(e.date)), QString());
}

void MailWindow::execModal() {
  // The cheering picture and the self-closing timer belong to the Notification form only; TmrRead
  // runs in both forms.
  const bool notification = view_.form() == mail::MailListForm::Notification;
  ImgNotify->setVisible(notification);
  if (notification) {
    restartCheer();
    TmrOff->start();
  }
  TmrRead->start();
  slideOpen();
  runModal(HygMail);
}

// The window grows downwards from its caption bar to its place.
void MailWindow::slideOpen() {
  // The window starts at the height of the caption bar and grows to its laid-out geometry. The
  // minimum height is dropped so the short start geometry is allowed.
  slideEnd_ = geometry();
  setMinimumHeight(0);
  QRect start = slideEnd_;
  start.setHeight(kTopRow);
  setGeometry(start);
  slide_ = new QPropertyAnimation(this, "geometry", this);
  slide_->setDuration(kSlideMs);
  slide_->setStartValue(start);
  slide_->setEndValue(slideEnd_);
  connect(slide_, &QPropertyAnimation::finished, this, &MailWindow::endSlide);
  slide_->start();
}

void MailWindow::endSlide() {
  // Called both when the animation finishes and from closeEvent; after the first call slide_ is
  // null, so a second call does nothing.
  if (!slide_) return;
  slide_->stop();
  slide_->deleteLater();
  slide_ = nullptr;
  // Restores the minimum height, which the slide had lifted, and the final geometry, in case the
  // animation was cut short.
  setMinimumHeight(kHeight);
  setGeometry(slideEnd_);
}

void MailWindow::minimiseApplication() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    const Qt::WindowType type = w->windowType();
    if (w->isVisible() && !w->isMinimized() && (type == Qt::Window || type == Qt::Dialog)) w->showMinimized();
  }
}

void MailWindow::closeEvent(QCloseEvent* event) {
  endSlide();
  TmrRead->stop();
  TmrOff->stop();
  SkinnedWindow::closeEvent(event);
}

void MailWindow::restartCheer() {
  // Any previous movie is released. When loadMovie returns null, a still picture is shown instead.
  if (QMovie* old = ImgNotify->movie()) old->deleteLater();
  if (QMovie* movie = loadMovie(QStringLiteral("IMAGE_CHEER"), ImgNotify))
    ImgNotify->setMovie(movie);
  else
    ImgNotify->setPixmap(loadPixmap(QStringLiteral("IMAGE_CHEER")));
}

bool MailWindow::eventFilter(QObject* watched, QEvent* event) {
  // The owner came back from the taskbar: this modal window must come too,
  // or the owner would stay blocked by an invisible window.
  if (watched == parentWidget() && event->type() == QEvent::WindowStateChange && isVisible() && isMinimized() &&
      !parentWidget()->isMinimized()) {
    showNormal();
    raise();
    activateWindow();
    // Returning false lets the owner handle its own state change as well.
    return false;
  }
  // A click on the cheering picture stops it.
  if (watched == ImgNotify && event->type() == QEvent::MouseButtonPress) {
    if (QMovie* movie = ImgNotify->movie()) {
      // Freezes the current frame; if no frame is available, the still picture is loaded. The
      // click is consumed either way.
      const QPixmap still = movie->currentPixmap();
      ImgNotify->setMovie(nullptr);
      movie->deleteLater();
      ImgNotify->setPixmap(still.isNull() ? loadPixmap(QStringLiteral("IMAGE_CHEER")) : still);
    }
    return true;
  }
  return SkinnedWindow::eventFilter(watched, event);
}

void MailWindow::checkNow() {
  // Stops TmrRead so it cannot fire inside the check's local event loop. Success restarts it in
  // mailChecked, and a result code of -1 restarts it here while visible; any other failure leaves
  // it stopped.
  TmrRead->stop();
  const mail::ImapOutcome outcome = runMailCheck(services_);
  if (outcome.ok()) {
    emit periodicCheckDone();
  } else if (mail::resultCode(outcome) == -1 && isVisible()) {
    TmrRead->start();  // an outage: the next period tries again
  }
}

void MailWindow::mailChecked() {
  // A check that finishes after the window was hidden changes nothing.
  if (!isVisible()) return;
  TmrRead->start();
  const int count = loadSharedMailList(services_);
  // With no new reserved mail the table is left as it is, ticks included.
  if (count == 0) return;
  fillList();
  notifyNewMail(services_, count);
  restartCheer();
}

void MailWindow::headerClicked(int column) {
  // Only the columns from the reserved column to the date column sort the list; clicks on other
  // columns are ignored.
  if (column < mail::MailListView::kReservedColumn || column > mail::MailListView::kDateColumn) return;
  view_.sortBy(column);
  refreshGrid(true);
}

void MailWindow::cellClicked(int row, int column) {
  // Only the tick column toggles, and the bound on checked_ excludes the blank placeholder row.
  if (column != 0 || row < 0 || row >= static_cast<int>(checked_.size())) return;
  checked_[row] = !checked_[row];
  HygMail->item(row, 0)->setIcon(
      QIcon(loadPixmap(checked_[row] ? QStringLiteral("IMAGE_CHECKCLICK") : QStringLiteral("IMAGE_CHECK"))));
  const QSignalBlocker block(CheckAll);
  // A single toggle clears the tick-all box without running CheckAllClick.
  CheckAll->setChecked(false);
}

void MailWindow::CheckAllClick(bool checked) {
  for (std::size_t row = 0; row < checked_.size(); ++row) {
    checked_[row] = checked;
    HygMail->item(static_cast<int>(row), 0)->setIcon(
        QIcon(loadPixmap(checked ? QStringLiteral("IMAGE_CHECKCLICK") : QStringLiteral("IMAGE_CHECK"))));
  }
}

void MailWindow::BtnDeleteClick() {
  const std::vector<mail::MailEntry>& entries = view_.entries();
  std::vector<int> rows;
  for (int row = 0; row < static_cast<int>(checked_.size()); ++row)
    if (checked_[row]) rows.push_back(row);
  // With no ticked rows, the current row is deleted instead, provided it is a real entry.
  if (rows.empty() && HygMail->currentRow() >= 0 && HygMail->currentRow() < static_cast<int>(entries.size()))
    rows.push_back(HygMail->currentRow());
  if (rows.empty()) return;

  // The question must not hide behind a window on top.
  if (windowFlags() & Qt::WindowStaysOnTopHint) {
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    // Changing the flags hides the window, so it is shown again before the question.
    show();
  }
  const QString question = rows.size() == 1 ? QStringLiteral("메일을 삭제하시겠습니까?")
                                            : QStringLiteral("'%1개 메일'을 삭제하시겠습니까?").arg(rows.size());
  if (!askConfirm(this, question)) {
    // Cancelling also clears every tick, but keeps the selection where it was.
    refreshGrid(false);
    return;
  }
  // The uids name messages only within their mailbox's UIDVALIDITY.
  QMap<std::uint32_t, std::vector<std::uint32_t>> byValidity;
  QMap<std::uint32_t, std::set<std::string>> keys;
  for (int row : rows) {
    byValidity[entries[row].uidValidity].push_back(entries[row].uid);
    keys[entries[row].uidValidity].insert(entries[row].key());
  }
  std::set<std::string> deleted;
  for (auto it = byValidity.cbegin(); it != byValidity.cend(); ++it) {
    const mail::ImapOutcome outcome = runMoveToTrash(services_, it.key(), it.value());
    if (!outcome.ok()) {
      showWarning(this, qs(outcome.reason));
      // The first refused group stops the loop, so later groups are not tried; groups already
      // moved still count as deleted.
      break;
    }
    deleted.insert(keys[it.key()].begin(), keys[it.key()].end());
  }
  // Rows go only for what the server confirmed.
  view_.remove(deleted);
  updateTitle();
  refreshGrid(true);
}

void MailWindow::BtnGmailClick() {
  const QUrl url = gmailInboxUrl(app::settings().googleId);
  // Uses the services' opener when one is set, and otherwise the desktop's default handler.
  if (services_.openUrl)
    services_.openUrl(url);
  else
    QDesktopServices::openUrl(url);
}

void MailWindow::ChkEmailClick() { BtnConfig->setEnabled(ChkEmail->isChecked()); }

void MailWindow::BtnConfigClick() {
  // A cancelled conditions window changes nothing. After OK, the flags are recomputed from the new
  // rules and the address book, and the ticks are cleared.
  if (!editMailConditions(this)) return;
  view_.refreshFlags(mail::programRules(app::settings()), mail::addressBookLookup());
  refreshGrid(false);
}

void MailWindow::BtnOkClick() {
  app::AppSettings& s = app::settings();
  // The in-memory setting changes even when the settings file cannot be saved; the warning says it
  // lasts only for this run.
  s.alarmEmail = ChkEmail->isChecked();
  if (!s.settingsFile.empty()) {
    base::IniFile ini(s.settingsFile);
    ini.writeBool("Environment", "AlarmEmail", s.alarmEmail);
    if (!app::saveSettingsFile(ini))
      showWarning(this, QStringLiteral("설정 파일을 저장하지 못했습니다. 이번 실행에만 적용됩니다."));
  }
  close();
}

void showMailList(QWidget* owner, int x, int y, bool full, const MailServices& services) {
  MailWindow window(services, full ? mail::MailListForm::Full : mail::MailListForm::Notification,
                  owner ? owner->window() : nullptr);
  if (full) {
    // The Full form opens at the given point, passed through keepOnScreen. The Notification form
    // ignores x and y and is centred on the primary screen.
    window.move(keepOnScreen(x, y, window.width(), window.height()));
  } else {
    window.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      window.move(screen->availableGeometry().center() - window.rect().center());
  }
  window.fillList();
  window.execModal();
}

}  // namespace ui
