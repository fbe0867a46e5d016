// Commands that talk to Google, run against the in-process stand-in: a fresh
// program folder (DAYBOOK_HOME) under a temporary root, the stand-in with the
// demo account, and the endpoint variables pointing at it.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <future>
#include <sstream>
#include <memory>
#include <string>

#include "app/settings.h"
#include "base/http.h"
#include "base/text.h"
#include "cli/command.h"
#include "base/ini.h"
#include "keyring/secrets.h"
#include "standin.h"
#include "sync/accounts.h"
#include "sync/request_layer.h"
#include "sync/sign_in.h"
#include "support/process_state.h"
#include "support/temp_folder.h"

namespace clitest {

// What a shell command prints on its standard output.
inline std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  return out;
}

// The authorization code of a sign-in the stand-in approves at once; empty
// when none came.
inline std::string approvedCode(gsync::SignInAttempt& attempt) {
  auto answer = std::async(std::launch::async, [&] { return attempt.wait(20'000); });
  base::CurlHttpClient browser;
  base::HttpRequest open;
  open.url = attempt.url() + "&standin_auto_approve=1";
  browser.send(open);
  const auto got = answer.get();
  return got ? got->code : std::string();
}

class StandinCliTest : public ::testing::Test {
 protected:
  testsupport::ScopedEnvironment environment_;
  testsupport::TempFolder temp_;
  void SetUp() override {
    root_ = temp_.path();
    std::filesystem::create_directories(root_ + "/home");
    standin::Options options;
    options.seedFile = std::string(DAYBOOK_SOURCE_DIR) + "/tools/google-standin/seed/demo-account.json";
    options.today = "2025-03-12";
    server_ = std::make_unique<standin::Server>(options);
    server_->start();
    environment_.set("DAYBOOK_HOME", root_ + "/home");
    environment_.set("DAYBOOK_GOOGLE_API", server_->baseUrl());
    environment_.set("DAYBOOK_GOOGLE_AUTH", server_->baseUrl());
    // Tests set these for their own client.
    environment_.save("DAYBOOK_OAUTH_CLIENT_ID");
    environment_.save("DAYBOOK_OAUTH_CLIENT_SECRET");
  }
  void TearDown() override { server_->stop(); }

  // Stores the session in daybook.ini as the program leaves it at exit.
  void storeSession(const gsync::TokenState& tokens, const std::string& account = "minji.kim@gmail.com") {
    base::IniFile ini(root_ + "/home/daybook.ini");
    gsync::AccountList accounts;
    accounts.ensure(account);
    keyring::chooseSecretStore(root_ + "/home", false);
    ASSERT_TRUE(gsync::saveAccounts(ini, keyring::secrets(), accounts, tokens, account));
    ASSERT_TRUE(app::saveSettingsFile(ini));
  }

  // Runs "daybook-cli ARGS... --cache DIR" in this process; the printed
  // lines split at tabs into lines_, the errors into err_.
  int cli(std::vector<std::string> args) {
    args.push_back("--cache");
    args.push_back(cache());
    std::istringstream in;
    std::ostringstream out, err;
    cli::Io io{in, out, err};
    const int status = cli::runCli(args, io);
    lines_.clear();
    for (const std::string& line : base::split(out.str(), '\n'))
      if (!line.empty()) lines_.push_back(base::split(line, '\t'));
    err_ = err.str();
    return status;
  }
  std::string cache() const { return root_ + "/cache/"; }

  std::string root_;
  std::unique_ptr<standin::Server> server_;
  std::string err_;
  std::vector<std::vector<std::string>> lines_;
};

}  // namespace clitest
