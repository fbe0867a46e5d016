// A window test fixture: the main window signed in to the local Google
// stand-in (demo account, today 2025-03-12, HTTPS with a throw-away CA), put
// together as the program's main() does (session, connection window, main
// window, Google connection), with every list loaded.
#pragma once

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/lock_password.h"
#include "app/settings.h"
#include "base/datetime.h"
#include "base/http.h"
#include "standin.h"
#include "support/process_state.h"
#include "support/temp_folder.h"
#include "support/ui_test_support.h"
#include "sync/google_session.h"
#include "ui/google/navigate_window.h"
#include "support/standin_config.h"
#include "ui/main/google_connection.h"
#include "ui/main/item_commands.h"
#include "ui/main/main_views.h"
#include "ui/main/main_window.h"

namespace uitest {

// Answers the window's questions as the test says and keeps what was asked.
class AnsweringPrompter : public ui::Prompter {
 public:
  bool ask(QWidget*, const QString& text) override {
    asked.push_back(text);
    return answer;
  }
  void refuse(QWidget*, const QString& text) override { refused.push_back(text); }
  bool answer = true;
  std::vector<QString> asked;
  std::vector<QString> refused;
};

class SignedInMainWindowTest : public ::testing::Test {
 protected:
  testsupport::FreshSharedRecords records_;
  testsupport::ScopedEnvironment environment_;
  testsupport::TempFolder temp_;
  static constexpr const char* kAccount = "minji.kim@gmail.com";

  void SetUp() override {
    application();
    root_ = temp_.path();
    app::settings().googleId = kAccount;
    app::settings().lockHash = app::hashLockPassword("pw");

    const standin::TestCertificates certs = standin::makeTestCertificates((root_ / "certs").string());
    environment_.set("DAYBOOK_CA_FILE", certs.caFile);
    standin::Options options;
    options.seedFile = std::string(DAYBOOK_SOURCE_DIR) + "/tools/google-standin/seed/demo-account.json";
    options.today = "2025-03-12";
    options.certFile = certs.certFile;
    options.keyFile = certs.keyFile;
    server_ = std::make_unique<standin::Server>(options);
    server_->start();
    token_ = server_->issueAccessToken();

    startProgram("google");
  }

  // The program as main() puts it together, over a cache folder of its own
  // (emptied first), with the stored session; returns once every list is loaded.
  void startProgram(const std::string& cacheName) {
    std::filesystem::remove_all(root_ / cacheName);
    // A stored session, as a recent run of the program leaves it.
    gsync::GoogleSessionOptions sessionOptions;
    sessionOptions.cacheFolder = (root_ / cacheName).string();
    sessionOptions.settingsFile = (root_ / "daybook.ini").string();
    sessionOptions.config = standinConfig(*server_);
    session_ = std::make_unique<gsync::GoogleSession>(sessionOptions);
    gsync::TokenState& tokens = session_->tokens();
    tokens.authorizationCode = "standin";
    tokens.accessToken = token_;
    tokens.refreshToken = "none";
    tokens.expiry = base::now() + 1.0 / 24;
    tokens.myName = "김민지";

    ui::ConnectionWindow::Options navigateOptions;
    navigateOptions.embedded = false;
    navigateOptions.warn = [this](const QString& text) { warnings_.push_back(text); };
    navigate_ = std::make_unique<ui::ConnectionWindow>(*session_, navigateOptions);
    main_ = std::make_unique<ui::MainWindow>();
    main_->views()->tree().setShowProgress(false);
    main_->views()->setPrompter(&prompter_);
    connection_ = std::make_unique<ui::GoogleConnection>(*main_, *navigate_, *session_);
    beforeStart();
    main_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
    QSignalSpy loaded(&main_->views()->tree(), &ui::TreeController::itemsLoadingFinished);
    connection_->start();
    ASSERT_TRUE(loaded.wait(60'000)) << (warnings_.empty() ? "" : warnings_.front().toStdString());
  }

  // Quits and starts again on a fresh cache folder: everything is downloaded
  // from the stand-in anew, as at the next start of the program.
  void restart() {
    connection_.reset();
    main_.reset();
    navigate_.reset();
    session_.reset();
    warnings_.clear();
    startProgram("google-" + std::to_string(++restarts_));
  }

  void TearDown() override {
    connection_.reset();
    main_.reset();
    navigate_.reset();
    session_.reset();
    if (server_) server_->stop();
  }

  // Set-up of the connection before the account loads (an injected editor).
  virtual void beforeStart() {}

  // What the stand-in holds now, read as any client would.
  base::HttpResponse get(const std::string& path) {
    base::CurlHttpClient client;
    base::HttpRequest request;
    request.url = server_->baseUrl() + path;
    request.headers = {{"Authorization", "Bearer " + token_}};
    return client.send(request);
  }

  std::filesystem::path root_;
  std::unique_ptr<standin::Server> server_;
  std::string token_;
  std::unique_ptr<gsync::GoogleSession> session_;
  std::unique_ptr<ui::ConnectionWindow> navigate_;
  std::unique_ptr<ui::MainWindow> main_;
  std::unique_ptr<ui::GoogleConnection> connection_;
  AnsweringPrompter prompter_;
  std::vector<QString> warnings_;
  int restarts_ = 0;
};

}  // namespace uitest
