/*
 * Connects a gsync::GoogleSession to a Google account: it keeps the list of account addresses,
 * runs a sign-in attempt in an embedded web view or the system browser, and turns the answer into
 * tokens. The constructor installs an event-loop HTTP client and makes the window the session's
 * host, so the session calls back into signInNeeded, pause, tokensNotKept and
 * closeConnectionWindow. A sign-in runs startSignIn, then a waiter thread blocking on the attempt,
 * then signInAnswered on the GUI thread, then finishSignIn once the session is idle, then
 * accountCheck and startSession, which starts the token timer. attempt_ and waiter_ are shared
 * across these steps, and stopAttempt must end one attempt before another starts. Without an OAuth
 * client id, the client setup panel is shown instead of a sign-in.
 */
#include "ui/google/navigate_window.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include "app/settings.h"
#include "base/datetime.h"
#include "base/ini.h"
#include "ui/common/message.h"
#include "ui/common/skin.h"
#include "ui/google/network_wait.h"

namespace ui {
namespace {

// How long a waiter thread blocks for the browser's answer: 15 × 60 × 1000 = 900000 ms, fifteen
// minutes; after that no answer comes and the window stays as it is.
constexpr int kSignInWaitMs = 15 * 60 * 1000;
// The single-shot token timer fires this long after startSession and fires again each second only
// while a request is still waiting.
constexpr int kTokenTimerMs = 1000;

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

ConnectionWindow::ConnectionWindow(gsync::GoogleSession& session, QWidget* parent)
    : ConnectionWindow(session, Options{}, parent) {}

ConnectionWindow::ConnectionWindow(gsync::GoogleSession& session, Options options, QWidget* parent)
    : SkinnedWindow(QStringLiteral("구글 연결"), kMainBarColour, kMainClientColour, kMinimise | kMaximise | kClose,
                    parent),
      session_(session),
      options_(std::move(options)) {
  // The session's requests wait here in a local event loop, and its
  // sign-ins come to this window.
  http_ = std::make_unique<EventLoopHttpClient>(session_.transport());
  // Both hooks point into this window; the destructor resets them to null, since the session is
  // only referenced here and the client is owned by http_.
  session_.setClient(http_.get());
  session_.setHost(this);

  resize(820, 640);
  createControls();

  app::AppSettings& s = app::settings();
  // The stored id is added before the combo box is filled so that selectAddress can find it.
  if (!s.googleId.empty()) session_.accounts().ensure(s.googleId);
  fillAccounts();
  selectAddress(qs(s.googleId));

  switching_ = false;
  s.cacheFolder = session_.cacheFolder();

  // Single-shot, so tokenTick decides itself whether the timer runs again.
  TmrToken = new QTimer(this);
  TmrToken->setSingleShot(true);
  TmrToken->setInterval(kTokenTimerMs);
  connect(TmrToken, &QTimer::timeout, this, &ConnectionWindow::tokenTick);

  // A stored session that is recent enough starts at once (posted, so that
  // the main window hears it once it is connected).
  if (sessionRecent()) QTimer::singleShot(0, this, &ConnectionWindow::startSession);
}

ConnectionWindow::~ConnectionWindow() {
  // Cancels and joins the waiter thread before the session hooks go away; a std::thread still
  // joinable when destroyed would call std::terminate.
  stopAttempt();
  session_.setHost(nullptr);
  session_.setClient(nullptr);
}

void ConnectionWindow::createControls() {
  auto* idLabel = new QLabel(QStringLiteral("구글 아이디:"), this);
  idLabel->setGeometry(12, 42, 74, 24);
  CbId = new QComboBox(this);
  CbId->setObjectName(QStringLiteral("CbId"));
  CbId->setGeometry(88, 42, 220, 24);
  // Every button sits on the account row at y 42 with height 24; only x and width differ.
  const auto button = [this](const QString& text, const char* name, int x, int width) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, 42, width, 24);
    return b;
  };
  BtnAdd = button(QStringLiteral("계정 추가"), "BtnAdd", 316, 74);
  BtnDel = button(QStringLiteral("계정 삭제"), "BtnDel", 392, 74);
  BtnConnect = button(QStringLiteral("연결(&C)"), "BtnConnect", 722, 44);
  BtnOk = button(QStringLiteral("확인"), "BtnOk", 768, 44);
  LblStatus = new QLabel(this);
  LblStatus->setObjectName(QStringLiteral("LblStatus"));
  LblStatus->setGeometry(12, 72, 790, 22);

  connect(BtnAdd, &QPushButton::clicked, this, &ConnectionWindow::addAccount);
  connect(BtnDel, &QPushButton::clicked, this, &ConnectionWindow::BtnDelClick);
  connect(BtnConnect, &QPushButton::clicked, this, &ConnectionWindow::startSignIn);
  connect(BtnOk, &QPushButton::clicked, this, &ConnectionWindow::BtnOkClick);
  // Lets eventFilter catch Return and Enter typed in the account box.
  CbId->installEventFilter(this);
  createClientSetup();
}

void ConnectionWindow::createClientSetup() {
  PnlClientSetup = new QWidget(this);
  PnlClientSetup->setObjectName(QStringLiteral("PnlClientSetup"));
  auto* layout = new QFormLayout(PnlClientSetup);
  auto* guide = new QLabel(PnlClientSetup);
  guide->setObjectName(QStringLiteral("LblClientGuide"));
  guide->setTextFormat(Qt::PlainText);
  guide->setWordWrap(true);
  guide->setText(QStringLiteral(
      "구글 계정에 연결하려면 OAuth 클라이언트가 필요합니다. 한 번만 설정하면 됩니다.\n\n"
      "1. Google Cloud 콘솔(console.cloud.google.com)에서 프로젝트를 만듭니다.\n"
      "2. \"API 및 서비스\"에서 Google Calendar API, Google Tasks API, People API, Gmail API를 "
      "사용 설정합니다.\n"
      "3. \"OAuth 동의 화면\"을 외부(테스트 모드)로 만들고 본인 구글 계정을 테스트 사용자로 추가합니다.\n"
      "4. \"사용자 인증 정보\" > \"OAuth 클라이언트 ID 만들기\"에서 유형을 \"데스크톱 앱\"으로 고릅니다.\n"
      "5. 만들어진 클라이언트 ID와 클라이언트 보안 비밀을 아래에 붙여 넣고 \"확인\"을 누르세요.\n\n"
      "클라이언트 ID는 설정 파일에, 보안 비밀은 키링에 저장됩니다."));
  layout->addRow(guide);
  EdClientId = new QLineEdit(PnlClientSetup);
  EdClientId->setObjectName(QStringLiteral("EdClientId"));
  EdClientId->setPlaceholderText(QStringLiteral("123456789012-abc.apps.googleusercontent.com"));
  layout->addRow(QStringLiteral("클라이언트 ID:"), EdClientId);
  EdClientSecret = new QLineEdit(PnlClientSetup);
  EdClientSecret->setObjectName(QStringLiteral("EdClientSecret"));
  EdClientSecret->setEchoMode(QLineEdit::Password);
  layout->addRow(QStringLiteral("클라이언트 보안 비밀:"), EdClientSecret);
  BtnClientSave = new QPushButton(QStringLiteral("확인"), PnlClientSetup);
  BtnClientSave->setObjectName(QStringLiteral("BtnClientSave"));
  layout->addRow(BtnClientSave);
  connect(BtnClientSave, &QPushButton::clicked, this, &ConnectionWindow::BtnClientSaveClick);
  // The panel fills the client area below the status row with 12-pixel margins; resizeEvent
  // repeats the same geometry.
  PnlClientSetup->setGeometry(12, 100, width() - 24, height() - 112);
  PnlClientSetup->hide();
}

// Null-checked so it can be asked before the panel exists.
bool ConnectionWindow::clientSetupShown() const { return PnlClientSetup && !PnlClientSetup->isHidden(); }

// Showing the panel hides the browser; hiding it only hides the panel.
void ConnectionWindow::showClientSetup(bool on) {
  PnlClientSetup->setVisible(on);
  if (!on) return;
  showBrowser(false);
  LblStatus->setText(QStringLiteral("구글 OAuth 클라이언트를 설정하세요."));
  if (!isVisible()) show();
  EdClientId->setFocus();
}

void ConnectionWindow::BtnClientSaveClick() {
  const std::string id = EdClientId->text().trimmed().toStdString();
  const std::string secret = EdClientSecret->text().trimmed().toStdString();
  // An empty result means the client was stored; on failure the panel stays open with both fields
  // as typed.
  const std::string failure = gsync::saveOAuthClient(session_.settingsFile(), session_.secrets(), id, secret);
  if (!failure.empty()) {
    warn(qs(failure));
    return;
  }
  session_.setOAuthClient(id, secret);
  // The secret is cleared from the field once stored, and a sign-in starts with the new client.
  EdClientSecret->clear();
  showClientSetup(false);
  startSignIn();
}

void ConnectionWindow::resizeEvent(QResizeEvent* event) {
  SkinnedWindow::resizeEvent(event);
  // The browser is created only on first use, hence the check.
  if (Browser) Browser->setGeometry(4, 100, width() - 8, height() - 104);
  if (PnlClientSetup) PnlClientSetup->setGeometry(12, 100, width() - 24, height() - 112);
}

// ---------------------------------------------------------------- accounts

void ConnectionWindow::fillAccounts() {
  // Blocks the combo box's change signals while it is cleared and refilled.
  const QSignalBlocker block(CbId);
  CbId->clear();
  for (const gsync::AccountLine& line : session_.accounts().lines()) CbId->addItem(qs(line.address));
  updateDeleteButton();
}

void ConnectionWindow::selectAddress(const QString& address) {
  const int at = CbId->findText(address);
  // An address not in the list selects the last entry; with an empty list count() - 1 is -1, which
  // clears the selection.
  CbId->setCurrentIndex(at >= 0 ? at : CbId->count() - 1);
}

// Deleting needs at least two accounts; BtnDelClick checks the same rule again.
void ConnectionWindow::updateDeleteButton() { BtnDel->setEnabled(session_.accounts().size() > 1); }

void ConnectionWindow::addAccount() {
  // Another account: the session that follows starts with an empty tree.
  switching_ = true;
  // Shown first: showing selects the account in use again.
  if (!isVisible()) show();
  // Index -1 leaves the current text empty, so finishSignIn adopts whichever address signs in.
  const QSignalBlocker block(CbId);
  CbId->setCurrentIndex(-1);
  startSignIn();
}

void ConnectionWindow::BtnDelClick() {
  const QString address = CbId->currentText();
  if (address.isEmpty() || session_.accounts().size() <= 1) return;
  const QString question = QStringLiteral("'%1' 아이디를 삭제하시겠습니까?").arg(address);
  // options_.askDelete, when set, replaces the confirmation dialog.
  if (!(options_.askDelete ? options_.askDelete(question) : askConfirm(nullptr, question))) return;
  session_.accounts().remove(address.toStdString());
  fillAccounts();
  CbId->setCurrentIndex(CbId->count() - 1);
}

bool ConnectionWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Enter starts a sign-in only for a non-empty address but is consumed either way.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && watched == CbId) {
      if (!CbId->currentText().isEmpty()) startSignIn();
      return true;
    }
  }
  return SkinnedWindow::eventFilter(watched, event);
}

void ConnectionWindow::saveAccounts(base::IniFile& ini) const {
  const app::AppSettings& s = app::settings();
  session_.saveAccounts(ini, s.googleId);
}

// ---------------------------------------------------------------- showing and closing

bool ConnectionWindow::sessionRecent() const { return session_.tokens().reusable(base::now()); }

void ConnectionWindow::showEvent(QShowEvent* event) {
  SkinnedWindow::showEvent(event);
  // Nothing to do when tokens exist, no account is being added and now is at most seven past the
  // tokens' expiry; for example expiry 1000 and now 1005 returns here.
  if (!session_.tokens().authorizationCode.empty() && !switching_ && base::now() <= session_.tokens().expiry + 7) return;
  const app::AppSettings& s = app::settings();
  if (!s.googleId.empty() && session_.accounts().indexOf(s.googleId) < 0) {
    session_.accounts().ensure(s.googleId);
    fillAccounts();
  }
  selectAddress(qs(s.googleId));
  // Posted so the sign-in starts after showing completes; the lambda checks again because an
  // attempt may have started or the window been hidden meanwhile.
  if (!switching_ && !s.googleId.empty() && !session_.config().clientId.empty() && !attempt_) {
    QTimer::singleShot(0, this, [this] {
      if (!attempt_ && isVisible()) startSignIn();
    });
  }
}

void ConnectionWindow::closeButtonClicked() {
  // Read before hide(), since a child of a hidden window never reports itself visible.
  const bool signingInFirst = session_.tokens().authorizationCode.empty() && Browser && Browser->isVisible();
  stopAttempt();
  hide();
  emit loginControlsEnabled();
  // Closing during a first sign-in, with no authorization code yet, asks the application to end.
  if (signingInFirst) emit applicationEndRequested();
}

void ConnectionWindow::BtnOkClick() {
  hide();
  emit loginControlsEnabled();
}

// ---------------------------------------------------------------- request host

void ConnectionWindow::signInNeeded() {
  // Each flag lets its warning appear once; show() is called again because changing a window flag
  // on a visible widget hides it in Qt.
  warnOnce(toldIssuerChanged_, session_.whyNoStoredSession());
  show();
  raise();
  activateWindow();
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  show();
  topmost_ = true;
}

void ConnectionWindow::closeConnectionWindow() {
  if (topmost_) {
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    topmost_ = false;
  }
  hide();
}

void ConnectionWindow::pause(int milliseconds) { waitWithoutInput(milliseconds); }

void ConnectionWindow::tokensNotKept(const std::string& text) { warnOnce(toldTokensNotKept_, text); }

void ConnectionWindow::warnOnce(bool& told, const std::string& text) {
  if (told || text.empty()) return;
  told = true;
  // Queued so the warning appears after the current call returns, even when called from inside a
  // request; the text is copied into the lambda.
  QMetaObject::invokeMethod(this, [this, text = QString::fromStdString(text)] { warn(text); }, Qt::QueuedConnection);
}

void ConnectionWindow::warn(const QString& text) {
  // The stay-on-top flag is dropped before any warning, and show() follows because changing the
  // flag hid the window.
  if (topmost_) {
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    topmost_ = false;
    show();
  }
  if (options_.warn)
    options_.warn(text);
  else
    showWarning(isVisible() ? this : nullptr, text);
}

// Only gsync::RequestError is caught and warned about; other exceptions propagate.
bool ConnectionWindow::runRequest(const std::function<void()>& call) {
  try {
    session_.run(call);
    return true;
  } catch (const gsync::RequestError& error) {
    warn(QString::fromUtf8(error.what()));
  }
  return false;
}

// ---------------------------------------------------------------- sign-in

void ConnectionWindow::stopAttempt() {
  // Cancelling first lets the waiter's wait return early, so the join does not block for the full
  // timeout.
  if (attempt_) attempt_->cancel();
  if (waiter_.joinable()) waiter_.join();
  attempt_.reset();
}

void ConnectionWindow::showBrowser(bool on) {
  if (on && !Browser) {
    Browser = new QWebEngineView(this);
    Browser->setObjectName(QStringLiteral("Browser"));
    Browser->setGeometry(4, 100, width() - 8, height() - 104);
  }
  if (Browser) Browser->setVisible(on);
}

void ConnectionWindow::startSignIn() {
  // Without a client id no attempt can be built, so the setup panel is shown instead.
  if (session_.config().clientId.empty()) {
    showClientSetup(true);
    return;
  }
  showClientSetup(false);
  stopAttempt();
  try {
    // A failing constructor yields the generic failure text, and no waiter thread is started.
    attempt_ = std::make_shared<gsync::SignInAttempt>(session_.config(), CbId->currentText().toStdString());
  } catch (const std::exception&) {
    warn(QString::fromStdString(gsync::unknownFailureText()));
    return;
  }
  // The thread holds its own reference; the posted lambda compares it with attempt_, so answers
  // from a stopped or replaced attempt are dropped.
  std::shared_ptr<gsync::SignInAttempt> attempt = attempt_;
  waiter_ = std::thread([this, attempt] {
    // Blocks off the GUI thread; the result goes back through the event loop.
    std::optional<gsync::AuthorizationAnswer> answer = attempt->wait(kSignInWaitMs);
    QMetaObject::invokeMethod(this, [this, attempt, answer] {
      if (attempt == attempt_) signInAnswered(answer);
    }, Qt::QueuedConnection);
  });

  const QString url = qs(attempt_->url());
  // An explicit option wins; otherwise the embedded browser is used unless the config uses the
  // Google sign-in host.
  const bool embedded = options_.embedded.value_or(!session_.config().usesGoogleSignInHost());
  if (!isVisible()) show();
  if (embedded) {
    LblStatus->setText(QStringLiteral("구글 계정으로 로그인한 다음 \"허용\"을 누르세요."));
    showBrowser(true);
    Browser->load(QUrl(url));
  } else {
    LblStatus->setText(QStringLiteral("웹 브라우저에서 구글 계정으로 로그인하세요. 로그인이 끝나면 이 창으로 돌아옵니다."));
    if (options_.openExternal)
      options_.openExternal(url);
    else
      QDesktopServices::openUrl(QUrl(url));
  }
}

void ConnectionWindow::signInAnswered(const std::optional<gsync::AuthorizationAnswer>& answer) {
  // The thread has already posted its result, so the join returns promptly; moving attempt_ out
  // leaves nothing for a later stopAttempt to cancel.
  if (waiter_.joinable()) waiter_.join();
  const std::shared_ptr<gsync::SignInAttempt> attempt = std::move(attempt_);
  if (!answer) return;  // cancelled or timed out: the window stays as it is
  if (!answer->error.empty()) {
    LblStatus->setText(QStringLiteral("로그인이 취소되었습니다. 다시 연결하려면 \"연결\"을 누르세요."));
    return;
  }
  emit mainWindowRequested();
  showBrowser(false);
  LblStatus->setText(QStringLiteral("로그인 정보를 확인합니다..."));
  // The answer may arrive while a request waits (a download under way): the
  // new tokens and the emptied cache folder come after it has ended.
  const QPointer<ConnectionWindow> self(this);
  // The code is copied and the window guarded by QPointer, since the idle callback may run after
  // the window is gone.
  const std::string code = answer->code;
  session_.whenIdle([self, attempt, code] {
    if (self) self->finishSignIn(*attempt, code);
  });
}

void ConnectionWindow::finishSignIn(const gsync::SignInAttempt& attempt, const std::string& code) {
  gsync::TokenState& tokens = session_.tokens();
  // The chosen address is read before completeSignIn can change the account list.
  const std::string chosen = CbId->currentText().toStdString();
  if (!runRequest([&] { session_.completeSignIn(attempt.request(), code); })) return;
  if (chosen.empty()) {
    // No address was chosen: the signed-in one becomes the account.
    session_.accounts().ensure(tokens.signedInAddress);
    fillAccounts();
    selectAddress(qs(tokens.signedInAddress));
  }
  // A mismatch clears the tokens and starts a new sign-in for the chosen address.
  if (!chosen.empty() && !gsync::sameAccount(tokens.signedInAddress, chosen)) {
    // Tokens of another account are never kept.
    tokens.clear();
    warn(qs(gsync::accountMismatchText()));
    startSignIn();
    return;
  }
  LblStatus->clear();
  accountCheck();
  emit accountProven();
}

void ConnectionWindow::accountCheck() {
  app::AppSettings& s = app::settings();
  const std::string chosen = CbId->currentText().toStdString();
  // A changed address gets a fresh cache folder, and googleId and loginId both take the address
  // with the mail domain added.
  if (chosen != s.googleId) {
    session_.resetCacheFolder();
    s.googleId = app::withMailDomain(chosen);
    s.loginId = s.googleId;
  }
  // The new tokens are kept at once, not only at exit.
  if (!session_.settingsFile().empty() && !session_.saveAccounts(s.googleId))
    warn(QStringLiteral("로그인 정보를 저장하지 못했습니다. 다음에 시작할 때 다시 로그인해야 할 수 있습니다."));
  startSession();
}

void ConnectionWindow::startSession() {
  // Only after addAccount: held requests are forgotten and the tree reset, once, before the flag
  // is cleared.
  if (switching_) {
    session_.requests().forgetHeld();
    emit treeResetRequested();
    switching_ = false;
  }
  TmrToken->start();
  emit signedIn();
}

void ConnectionWindow::tokenTick() {
  // Stopped first so that each path below decides whether it runs again.
  TmrToken->stop();
  // While a request waits, the tick comes again a little later instead of
  // being refused.
  if (session_.waiting()) {
    TmrToken->start();
    return;
  }
  // A RequestError from the tick is shown as a warning, and the timer stays stopped.
  runRequest([this] { session_.requests().tokenTick(); });
}

}  // namespace ui
