// The Google connection window on the offscreen platform: the account list
// and the id dialog, and the sign-in against the stand-in over HTTPS, with
// the browser's part played by the test.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "support/ui_test_support.h"
#include "app/settings.h"
#include "base/datetime.h"
#include "base/fields.h"
#include "base/files.h"
#include "base/http.h"
#include "base/ini.h"
#include "base/text.h"
#include "standin.h"
#include "support/process_state.h"
#include "support/standin_config.h"
#include "support/temp_folder.h"
#include "sync/cache_store.h"
#include "sync/google_session.h"
#include "keyring/secrets.h"
#include "sync/google_config.h"
#include "ui/common/env_window.h"
#include "base/ini.h"
#include "ui/google/navigate_window.h"

namespace {

const std::string kAccount = "minji.kim@gmail.com";

class NavigateTest : public ::testing::Test {
 protected:
  testsupport::FreshSharedRecords records_;
  testsupport::ScopedEnvironment environment_;
  testsupport::TempFolder temp_;
  void SetUp() override {
    uitest::application();
    root_ = temp_.path();
    app::settings().googleId = kAccount;
    keyring::chooseSecretStore(root_.string(), false);
    sessionOptions_.cacheFolder = (root_ / "google").string();
    sessionOptions_.settingsFile = (root_ / "daybook.ini").string();
    options_.warn = [this](const QString& text) { warnings_.push_back(text); };
    options_.askDelete = [](const QString&) { return true; };
  }
  void TearDown() override {
    if (browser_.joinable()) browser_.join();
    if (server_) server_->stop();
  }

  void startStandin() {
    const standin::TestCertificates certs = standin::makeTestCertificates((root_ / "certs").string());
    environment_.set("DAYBOOK_CA_FILE", certs.caFile);
    standin::Options options;
    options.seedFile = std::string(DAYBOOK_SOURCE_DIR) + "/tools/google-standin/seed/demo-account.json";
    options.today = "2025-03-12";
    options.certFile = certs.certFile;
    options.keyFile = certs.keyFile;
    server_ = std::make_unique<standin::Server>(options);
    server_->start();
    sessionOptions_.config = standinConfig(*server_);
    options_.embedded = false;
    options_.openExternal = [this](const QString& url) {
      if (browser_.joinable()) browser_.join();
      browser_ = std::thread([this, u = url.toStdString()] { playBrowser(u, browserAccount_); });
    };
  }

  // The user's browser: opens the page, presses "허용", goes back to the program.
  void playBrowser(const std::string& url, const std::string& account) {
    base::CurlHttpClient browser;
    base::HttpRequest open;
    open.url = url;
    const base::HttpResponse page = browser.send(open);
    const std::size_t at = page.body.find("name=\"request\" value=\"");
    if (at == std::string::npos) {
      ADD_FAILURE() << "no authorize page: " << page.status << " " << page.error << " " << page.body;
      return;
    }
    const std::size_t start = at + 22;
    base::HttpRequest press;
    press.method = "POST";
    press.url = server_->baseUrl() + "/o/oauth2/approve";
    press.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    press.body = "request=" + page.body.substr(start, page.body.find('"', start) - start) +
                 "&account=" + base::urlEncode(account) + "&decision=allow";
    press.followRedirects = false;
    base::HttpRequest back;
    back.url = browser.send(press).header("Location");
    browser.send(back);
  }

  // A session as the program makes one, before the windows.
  std::unique_ptr<gsync::GoogleSession> makeSession() {
    return std::make_unique<gsync::GoogleSession>(sessionOptions_);
  }

  std::filesystem::path root_;
  gsync::GoogleSessionOptions sessionOptions_;
  ui::ConnectionWindow::Options options_;
  std::vector<QString> warnings_;
  std::unique_ptr<standin::Server> server_;
  std::thread browser_;
  std::string browserAccount_ = kAccount;
};

// An account is an address a sign-in proved: "계정 추가" signs in without
// an address and the account it reaches joins the list.
TEST_F(NavigateTest, AccountsComeFromSignInsAndNeverFromATypedPassword) {
  startStandin();
  browserAccount_ = "jiho.park@gmail.com";
  const auto session = makeSession();
  ui::ConnectionWindow window(*session, options_);
  ASSERT_EQ(window.CbId->count(), 1);
  EXPECT_EQ(window.CbId->currentText().toStdString(), kAccount);
  EXPECT_FALSE(window.BtnDel->isEnabled());
  QSignalSpy signedIn(&window, &ui::ConnectionWindow::signedIn);
  window.BtnAdd->click();
  ASSERT_TRUE(signedIn.wait(20'000));
  EXPECT_TRUE(warnings_.empty()) << warnings_.front().toStdString();
  ASSERT_EQ(window.CbId->count(), 2);
  EXPECT_EQ(window.CbId->currentText(), "jiho.park@gmail.com");
  EXPECT_EQ(app::settings().googleId, "jiho.park@gmail.com");
  EXPECT_TRUE(window.BtnDel->isEnabled());

  window.CbId->setCurrentIndex(0);
  window.BtnDel->click();  // down to one: the delete button goes off
  ASSERT_EQ(window.CbId->count(), 1);
  EXPECT_EQ(window.CbId->currentText(), "jiho.park@gmail.com");
  EXPECT_FALSE(window.BtnDel->isEnabled());

  base::IniFile ini(sessionOptions_.settingsFile);
  window.saveAccounts(ini);
  EXPECT_EQ(ini.readInteger("Login", "Count", 0), 1);
  EXPECT_FALSE(ini.hasKey("Login", "Passwd0") || ini.hasKey("Login", "GooglePw"));
  EXPECT_EQ(keyring::secrets().lookup({keyring::SecretKind::GoogleRefreshToken, "jiho.park@gmail.com", {}}),
            window.tokens().refreshToken);
  uitest::saveScreenshot(&window, "navigate_window");
}

// No window of the Google account has a box for a password: every line
// edit is named and none is a masked box but the OAuth client's secret.
TEST_F(NavigateTest, NoGoogleAccountWindowHasAPasswordBox) {
  const auto session = makeSession();
  ui::ConnectionWindow navigate(*session, options_);
  ui::SettingsWindow settings(app::settings());
  for (QWidget* window : std::initializer_list<QWidget*>{&navigate, &settings})
    for (const QLineEdit* edit : window->findChildren<QLineEdit*>()) {
      const QString name = edit->objectName();
      if (name == QStringLiteral("EdClientSecret")) continue;
      EXPECT_FALSE(name.contains(QStringLiteral("Pw")) || name.contains(QStringLiteral("Passw"), Qt::CaseInsensitive))
          << name.toStdString();
      EXPECT_NE(edit->echoMode(), QLineEdit::Password) << name.toStdString();
    }
}

// Without an OAuth client "연결" opens the set-up page; its "확인" checks the
// id's form, keeps the id in the settings file and the secret in the
// keyring, and the sign-in then starts with that client.
TEST_F(NavigateTest, ClientSetUpPageSavesTheClientAndTheSignInUsesIt) {
  startStandin();
  sessionOptions_.config.clientId.clear();
  sessionOptions_.config.clientSecret.clear();
  const auto session = makeSession();
  ui::ConnectionWindow window(*session, options_);
  QSignalSpy signedIn(&window, &ui::ConnectionWindow::signedIn);
  window.BtnConnect->click();
  ASSERT_TRUE(window.clientSetupShown());
  EXPECT_EQ(window.attempt(), nullptr);
  uitest::saveScreenshot(&window, "navigate_client_setup");

  window.EdClientId->setText(QStringLiteral("daybook-demo"));
  window.EdClientSecret->setText(QStringLiteral("GOCSPX-secret"));
  window.BtnClientSave->click();
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_EQ(warnings_.front().toStdString(), gsync::clientIdFormText());
  EXPECT_TRUE(window.clientSetupShown());
  warnings_.clear();

  const std::string id = "123456789012-abcdefghij.apps.googleusercontent.com";
  window.EdClientId->setText(QString::fromStdString(id));
  window.BtnClientSave->click();
  EXPECT_FALSE(window.clientSetupShown());
  ASSERT_TRUE(signedIn.wait(20'000));
  EXPECT_TRUE(warnings_.empty()) << warnings_.front().toStdString();
  EXPECT_EQ(base::IniFile(sessionOptions_.settingsFile).readString("Google", "ClientId"), id);
  EXPECT_EQ(keyring::secrets().lookup({keyring::SecretKind::OAuthClientSecret, id, {}}), "GOCSPX-secret");
  bool authorizedWithIt = false;
  for (const standin::LogEntry& entry : server_->log())
    authorizedWithIt = authorizedWithIt || (entry.path == "/o/oauth2/auth" &&
                                            entry.query.find("client_id=" + id) != std::string::npos);
  EXPECT_TRUE(authorizedWithIt);
  // The next start finds the same client.
  const gsync::GoogleConfig next = gsync::googleConfigFor(sessionOptions_.settingsFile, keyring::secrets());
  if (std::getenv("DAYBOOK_OAUTH_CLIENT_ID") == nullptr) {
    EXPECT_EQ(next.clientId, id);
    EXPECT_EQ(next.clientSecret, "GOCSPX-secret");
  }
}

TEST_F(NavigateTest, CacheFolderLivesWithTheSessionNotTheWindow) {
  sessionOptions_.removeCacheFolderAtEnd = true;
  {
    const auto session = makeSession();
    {
      ui::ConnectionWindow window(*session, options_);
      EXPECT_TRUE(base::directoryExists(sessionOptions_.cacheFolder));
      EXPECT_EQ(app::settings().cacheFolder, window.cacheFolder());
    }
    EXPECT_TRUE(base::directoryExists(sessionOptions_.cacheFolder));
  }
  EXPECT_FALSE(base::directoryExists(sessionOptions_.cacheFolder));
}

TEST_F(NavigateTest, RequestBeforeSignInShowsTheWindowAndRunsAfterTheSignIn) {
  startStandin();
  const auto session = makeSession();
  ui::ConnectionWindow window(*session, options_);
  base::writeBytesAtomic(window.cacheFolder() + "calendar.txt", "{}");
  QSignalSpy signedIn(&window, &ui::ConnectionWindow::signedIn);

  window.runRequest([&] { session->download().downloadLink(gsync::ChainLink::CalendarColours); });
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(server_->log().empty());

  // Shown with an account and a client, the window signs in by itself; the
  // same account keeps its cache.
  ASSERT_TRUE(signedIn.wait(20'000));
  EXPECT_TRUE(warnings_.empty()) << warnings_.front().toStdString();
  EXPECT_EQ(window.tokens().myName, "김민지");
  EXPECT_TRUE(base::fileExists(window.cacheFolder() + "calendar.txt"));

  window.tokenTick();  // message 5280: the waiting request runs
  EXPECT_TRUE(base::fileExists(window.cacheFolder() + gsync::kCalendarColourFile));
  EXPECT_FALSE(window.isVisible());
}

TEST_F(NavigateTest, AnotherAccountInTheBrowserGivesTheMismatchMessage) {
  startStandin();
  browserAccount_ = "someone.else@gmail.com";
  const auto session = makeSession();
  ui::ConnectionWindow window(*session, options_);
  QSignalSpy signedIn(&window, &ui::ConnectionWindow::signedIn);
  window.startSignIn();
  const gsync::SignInAttempt* first = window.attempt();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !warnings_.empty(); }, 20'000));
  EXPECT_EQ(warnings_.front().toStdString(), "등록된 구글아이디와 다른 아이디입니다.\r\n다시 접속하시기 바랍니다.");
  EXPECT_TRUE(window.tokens().accessToken.empty());
  EXPECT_EQ(signedIn.count(), 0);
  EXPECT_NE(window.attempt(), nullptr);  // a new sign-in started
  (void)first;
}

TEST_F(NavigateTest, SignInAnsweredWhileADownloadWaitsIsFinishedAfterIt) {
  startStandin();
  app::settings().googleId = "old.account@gmail.com";  // another account: the sign-in empties the cache
  const auto session = makeSession();
  session->accounts().ensure(kAccount);
  session->tokens().authorizationCode = "standin";
  session->tokens().accessToken = server_->issueAccessToken();
  session->tokens().refreshToken = "none";
  session->tokens().expiry = base::now() + 1.0 / 24;
  ui::ConnectionWindow window(*session, options_);
  window.CbId->setCurrentIndex(window.CbId->findText(QString::fromStdString(kAccount)));
  QSignalSpy signedIn(&window, &ui::ConnectionWindow::signedIn);
  signedIn.wait(200);  // the stored session's own start
  signedIn.clear();

  // The browser comes back while the events download is still waiting.
  standin::Fault slow;
  slow.path = "/calendar/v3/calendars/*";
  slow.delayMs = 2000;
  server_->addFault(slow);
  window.startSignIn();
  bool downloaded = false;
  EXPECT_TRUE(window.runRequest([&] {
    gsync::ListRecord list;
    list.id = kAccount;
    session->download().downloadItems(gsync::ListSlot{0, &list});
    downloaded = base::fileExists(window.cacheFolder() + "detail0.txt");
  }));
  EXPECT_TRUE(downloaded);  // the folder was not emptied under the download
  ASSERT_TRUE(signedIn.count() > 0 || signedIn.wait(20'000));
  EXPECT_TRUE(warnings_.empty()) << warnings_.front().toStdString();

  // The token exchange came after the download, and then the cache was emptied.
  std::vector<std::string> order;
  for (const standin::LogEntry& entry : server_->log())
    if (entry.path == "/o/oauth2/token" || base::startsWith(entry.path, "/calendar/v3/calendars/"))
      order.push_back(entry.method + " " + entry.path);
  EXPECT_EQ(order, (std::vector<std::string>{"GET /calendar/v3/calendars/" + kAccount + "/events",
                                              "POST /o/oauth2/token"}));
  EXPECT_FALSE(base::fileExists(window.cacheFolder() + "detail0.txt"));
  EXPECT_EQ(app::settings().googleId, kAccount);
}

}  // namespace
