// daybook-cli mail check against a private Dovecot, with the account and the
// alarm conditions of a program folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/settings.h"
#include "base/files.h"
#include "base/ini.h"
#include "base/text.h"
#include "cli/command.h"
#include "cli_test_support.h"
#include "support/dovecot_server.h"

namespace {

class MailCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    root_ = (fs::temp_directory_path() / ("daybook-mail-cli-" + std::to_string(getpid()))).string();
    fs::remove_all(root_);
    home_ = root_ + "/home";
    fs::create_directories(home_);
    server_ = std::make_unique<testsupport::DovecotServer>(root_ + "/dovecot");
    setenv("DAYBOOK_CA_FILE", server_->caFile().c_str(), 1);
    setenv("DAYBOOK_IMAP_URL", server_->url().c_str(), 1);
    setenv("DAYBOOK_HOME", home_.c_str(), 1);
    writeAccount(testsupport::DovecotServer::kPassword);
    base::writeLines(home_ + "/include.dat", {"세미나"});
  }
  void TearDown() override {
    server_.reset();
    for (const char* v : {"DAYBOOK_CA_FILE", "DAYBOOK_IMAP_URL", "DAYBOOK_HOME"}) unsetenv(v);
    std::filesystem::remove_all(root_);
  }
  // The account and its app password for this (non-Google) server, given
  // as a user gives it: on standard input.
  void writeAccount(const std::string& password) {
    base::IniFile ini(home_ + "/daybook.ini");
    app::writeAccount(ini, "user", "gmail.com");
    ini.writeString("MailAlarm", "Subject", "1");
    ASSERT_TRUE(ini.save());
    const clitest::Outcome stored = clitest::run({"mail", "password"}, password + "\n");
    ASSERT_EQ(stored.status, 0) << stored.err;
  }
  clitest::Outcome check() { return clitest::run({"mail", "check", "--cache", root_ + "/cache"}); }

  std::string root_, home_;
  std::unique_ptr<testsupport::DovecotServer> server_;
};

TEST_F(MailCliTest, PrintsTheListAndExitsByOutcome) {
  const time_t t = time(nullptr) - 600;
  char date[64];
  std::tm tm{};
  localtime_r(&t, &tm);
  strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S %z", &tm);
  server_->addMessage("1", std::string("From: =?UTF-8?Q?=EA=B9=80?= <kim@example.com>\r\nSubject: =?UTF-8?B?") +
                               "7IS466+464KYIOyViOuCtA==?=\r\nDate: " + date + "\r\n\r\nbody\r\n", false);
  clitest::Outcome out = check();
  ASSERT_EQ(out.status, 0) << out.err;
  ASSERT_EQ(out.lines().size(), 1u);
  const std::vector<std::string> f = base::split(out.lines()[0], '\t');
  ASSERT_EQ(f.size(), 8u) << out.out;
  EXPECT_EQ(f[0], "1");  // hot
  EXPECT_EQ(f[1], "1");  // reserved: the subject holds 세미나
  EXPECT_EQ(f[2], "0");
  EXPECT_EQ(f[4], "kim@example.com");
  EXPECT_EQ(f[5], "김");
  EXPECT_EQ(f[7], "세미나 안내");
  EXPECT_EQ(check().lines()[0].substr(0, 1), "0") << "reported once";

  writeAccount("wrong");
  out = check();
  EXPECT_EQ(out.status, 2);
  EXPECT_FALSE(out.err.empty());

  writeAccount(testsupport::DovecotServer::kPassword);
  server_->stop();
  out = check();
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.err.find("연결"), std::string::npos) << out.err;
}

}  // namespace
