// The Google connection window "구글 연결": the list of known Google
// accounts of a gsync::GoogleSession, the sign-in (the user's browser for
// Google's own pages, an embedded browser for other hosts such as the local
// stand-in), and the token timer.  The session owns the tokens, the
// requests and the download; the window is the session's host while it
// exists: it comes up for a sign-in and makes the session's requests wait
// in a local event loop.  Created once at start-up and hidden most of the
// time.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "sync/google_session.h"
#include "sync/sign_in.h"
#include "ui/common/skinned_window.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWebEngineView;

namespace base {
class IniFile;
}

namespace ui {

class EventLoopHttpClient;

class ConnectionWindow : public SkinnedWindow, private gsync::RequestHost {
  Q_OBJECT
 public:
  struct Options {
    // Opens the sign-in address outside the program; the desktop's browser
    // by default.
    std::function<void(const QString& url)> openExternal;
    // Whether the sign-in shows in the embedded browser; by default for
    // every host but Google's own.
    std::optional<bool> embedded;
    // The delete question (tests answer it).
    std::function<bool(const QString& text)> askDelete;
    std::function<void(const QString& text)> warn;
  };

  explicit ConnectionWindow(gsync::GoogleSession& session, QWidget* parent = nullptr);
  ConnectionWindow(gsync::GoogleSession& session, Options options, QWidget* parent = nullptr);
  ~ConnectionWindow() override;

  gsync::GoogleSession& session() { return session_; }
  gsync::TokenState& tokens() { return session_.tokens(); }
  const gsync::AccountList& accounts() const { return session_.accounts(); }
  const std::string& cacheFolder() const { return session_.cacheFolder(); }

  // "연결(&C)": a new sign-in with the address in the id box.  Without an
  // OAuth client the set-up page comes instead.
  void startSignIn();
  // "계정 추가": a sign-in without an address; the account it signs in to
  // joins the list.
  void addAccount();
  // Whether the client set-up page shows.
  bool clientSetupShown() const;
  // The token timer's tick, also sent when a sign-in ends: exchanges a fresh
  // code, refreshes an expired token or runs the operation that waited.
  void tokenTick();
  // Runs a call of the request layer as one operation of the session; a
  // failure (also the refusal while another operation waits) is shown with
  // its Korean text.  False when it failed.
  bool runRequest(const std::function<void()>& call);
  // At exit: the current account, the session and the account list.
  void saveAccounts(base::IniFile& ini) const;
  // Set by the main window's log-in button: the next sign-in switches account.
  void setSwitching(bool on) { switching_ = on; }
  bool switching() const { return switching_; }
  // The sign-in under way, if any.
  const gsync::SignInAttempt* attempt() const { return attempt_.get(); }
  QWebEngineView* browser() const { return Browser; }

  QComboBox* CbId = nullptr;
  QPushButton* BtnAdd = nullptr;
  QPushButton* BtnDel = nullptr;
  QPushButton* BtnConnect = nullptr;
  QPushButton* BtnOk = nullptr;
  QLabel* LblStatus = nullptr;
  QTimer* TmrToken = nullptr;
  // The client set-up page: id, secret, the guide and its "확인".
  QWidget* PnlClientSetup = nullptr;
  QLineEdit* EdClientId = nullptr;
  QLineEdit* EdClientSecret = nullptr;
  QPushButton* BtnClientSave = nullptr;

 signals:
  // Message 5280: a session started; the main window runs the token tick
  // and loads the calendars.
  void signedIn();
  // Another account signs in: the main window empties its tree.
  void treeResetRequested();
  // The window was closed: the main window's log-in button comes back.
  void loginControlsEnabled();
  // The window was closed before any sign-in: the program ends.
  void applicationEndRequested();
  // The sign-in is done: the main window comes up.
  void mainWindowRequested();
  // A sign-in to Google proved the account in use (the lock mode's way out
  // of a forgotten lock password).
  void accountProven();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeButtonClicked() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // RequestHost
  void signInNeeded() override;
  void closeConnectionWindow() override;
  void pause(int milliseconds) override;
  void tokensNotKept(const std::string& text) override;
  // Told once a run, after the operation that raised it.
  void warnOnce(bool& told, const std::string& text);

  void createControls();
  void createClientSetup();
  void showClientSetup(bool on);
  void BtnClientSaveClick();
  void fillAccounts();
  void selectAddress(const QString& address);
  void updateDeleteButton();
  void BtnDelClick();
  void BtnOkClick();
  void showBrowser(bool on);
  void stopAttempt();
  void signInAnswered(const std::optional<gsync::AuthorizationAnswer>& answer);
  void finishSignIn(const gsync::SignInAttempt& attempt, const std::string& code);
  void accountCheck();
  void startSession();
  void warn(const QString& text);
  bool sessionRecent() const;

  gsync::GoogleSession& session_;
  Options options_;
  std::unique_ptr<EventLoopHttpClient> http_;

  std::shared_ptr<gsync::SignInAttempt> attempt_;
  std::thread waiter_;
  QWebEngineView* Browser = nullptr;
  bool switching_ = false;
  bool topmost_ = false;
  bool toldTokensNotKept_ = false;
  bool toldIssuerChanged_ = false;
};

}  // namespace ui
