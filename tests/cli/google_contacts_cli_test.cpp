// daybook-cli contacts google-read / google-write against the stand-in.
#include <gtest/gtest.h>

#include <sstream>

#include "base/datetime.h"
#include "base/files.h"
#include "base/text.h"
#include "cli/command.h"
#include "cli/standin_cli_fixture.h"

namespace {

class GoogleContactsCli : public clitest::StandinCliTest {
 protected:
  void SetUp() override {
    StandinCliTest::SetUp();
    gsync::TokenState tokens;
    tokens.authorizationCode = "stored";
    tokens.accessToken = server_->issueAccessToken();
    tokens.refreshToken = "stored-refresh";
    tokens.expiry = base::now() + 1.0 / 24;
    storeSession(tokens);
    std::filesystem::create_directories(root_ + "/home/bees");
    ASSERT_TRUE(base::writeLines(root_ + "/home/bees/person.dat",
                                 {"me00000|나|||||||45725.5||0|0|||",
                                  "me00001|영희|01022223333||||||45725.5||0|0|||"}));
  }
  int run(const std::string& sub) {
    std::istringstream in;
    std::ostringstream out, err;
    cli::Io io{in, out, err};
    const int status = cli::runCli({"contacts", sub, "--cache", root_ + "/cache"}, io);
    out_ = out.str();
    err_ = err.str();
    return status;
  }
  std::string out_, err_;
};

TEST_F(GoogleContactsCli, ReadMergesAndSavesThenWriteSendsTheDifference) {
  EXPECT_EQ(run("google-write"), 1);
  EXPECT_EQ(err_, "먼저 구글읽기(google-read)를 하세요.\n");

  ASSERT_EQ(run("google-read"), 0) << err_;
  EXPECT_EQ(out_, "+2 added, ~1 changed\n");
  const std::string book = base::readTextFile(root_ + "/home/bees/person.dat");
  EXPECT_NE(book.find("me00001|김영희|01022223333"), std::string::npos) << book;
  EXPECT_NE(book.find("박서준"), std::string::npos);
  EXPECT_TRUE(base::fileExists(root_ + "/home/bees/group.dat"));

  // Nothing changed: nothing sent.  Then a local change goes out.
  ASSERT_EQ(run("google-write"), 0) << err_;
  EXPECT_EQ(out_, "0 sent, 0 failed\n");
  std::vector<std::string> lines = *base::readLines(root_ + "/home/bees/person.dat");
  for (std::string& line : lines)
    if (base::startsWith(line, "me00001|")) line = "me00001|김영희|01022223333||||||45725.5|새 메모|0|0|||";
  ASSERT_TRUE(base::writeLines(root_ + "/home/bees/person.dat", lines));
  ASSERT_EQ(run("google-write"), 0) << err_;
  EXPECT_EQ(out_, "1 sent, 0 failed\n");
  bool found = false;
  const standin::Json contacts = server_->contacts();
  for (const auto& p : contacts["people"])
    if (p["names"][0]["displayName"] == "김영희") found = p["biographies"][0]["value"] == "새 메모";
  EXPECT_TRUE(found);
}

}  // namespace
