// Commands that talk to Google, run against the in-process stand-in: a fresh
// program folder (DAYBOOK_HOME) under a temporary root, the stand-in with the
// demo account, and the endpoint variables pointing at it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/settings.h"
#include "base/ini.h"
#include "keyring/secrets.h"
#include "standin.h"
#include "sync/accounts.h"
#include "sync/request_layer.h"

namespace clitest {

class StandinCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "daybook-standin-cli-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ + "/home");
    standin::Options options;
    options.seedFile = std::string(DAYBOOK_SOURCE_DIR) + "/tools/google-standin/seed/demo-account.json";
    options.today = "2025-03-12";
    server_ = std::make_unique<standin::Server>(options);
    server_->start();
    setenv("DAYBOOK_HOME", (root_ + "/home").c_str(), 1);
    setenv("DAYBOOK_GOOGLE_API", server_->baseUrl().c_str(), 1);
    setenv("DAYBOOK_GOOGLE_AUTH", server_->baseUrl().c_str(), 1);
  }
  void TearDown() override {
    server_->stop();
    for (const char* name : {"DAYBOOK_HOME", "DAYBOOK_GOOGLE_API", "DAYBOOK_GOOGLE_AUTH", "DAYBOOK_OAUTH_CLIENT_ID",
                             "DAYBOOK_OAUTH_CLIENT_SECRET"})
      unsetenv(name);
    std::filesystem::remove_all(root_);
  }

  // Stores the session in daybook.ini as the program leaves it at exit.
  void storeSession(const gsync::TokenState& tokens, const std::string& account = "minji.kim@gmail.com") {
    base::IniFile ini(root_ + "/home/daybook.ini");
    gsync::AccountList accounts;
    accounts.ensure(account);
    keyring::chooseSecretStore(root_ + "/home", false);
    ASSERT_TRUE(gsync::saveAccounts(ini, keyring::secrets(), accounts, tokens, account));
    ASSERT_TRUE(app::saveSettingsFile(ini));
  }

  std::string root_;
  std::unique_ptr<standin::Server> server_;
};

}  // namespace clitest
