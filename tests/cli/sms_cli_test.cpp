// daybook-cli sms: the account list and the checks made before any portal
// is opened.
#include <gtest/gtest.h>

#include "cli_test_support.h"
#include "sms/accounts.h"
#include "sms/free_counts.h"

namespace {

// Fixture that, after SampleAccount's setup, writes one Chollian and one KT account into
// daybook.ini, so each test starts with two accounts and no free count recorded for either.
class SmsCliTest : public clitest::SampleAccount {
 protected:
  void SetUp() override {
    clitest::SampleAccount::SetUp();
    base::IniFile ini(home_ + "/daybook.ini");
    // The listing below shows that the second field picks the portal: 2 lists as Chollian and 1 as
    // KT, in the order given here.
    sms::saveAccounts(ini, {{0, 2, "chol-user", "비밀-pw", nullptr}, {0, 1, "kt-user", "kt-pw", nullptr}}, nullptr);
    // Saved to disk before any test runs, because the tool reads the file afresh on each run.
    ASSERT_TRUE(ini.save());
  }
};

TEST_F(SmsCliTest, AccountsListsTheLastCountReadWithoutPasswordsOrLoggingIn) {
  // Before any count is recorded, both the count and its time print as "-", and listing never logs
  // in.
  const clitest::Outcome unread = clitest::run({"sms", "accounts"});
  EXPECT_EQ(unread.status, 0) << unread.err;
  EXPECT_EQ(unread.lines(), (std::vector<std::string>{"천리안\tchol-user\t-\t-", "KT 올레 모바일\tkt-user\t-\t-"}));
  // Both stored passwords contain "pw", so this checks that neither reaches the listing.
  EXPECT_EQ(unread.out.find("pw"), std::string::npos);

  // A count kept for another account of the same id, and one for this account.
  const std::string folder = home_ + "/";
  // The first call is filed under a different second argument than the next two, so it must not
  // show for this KT account even though the id matches.
  ASSERT_TRUE(sms::recordFreeCount(folder, 0, "kt-user", 3, base::encodeDateTime(2026, 3, 1, 9, 5)));
  ASSERT_TRUE(sms::recordFreeCount(folder, 1, "kt-user", 12, base::encodeDateTime(2026, 3, 2, 10, 0)));
  // The later record for the same account replaces the earlier one, so the listing shows 11 and
  // the file ends with two lines, not three.
  ASSERT_TRUE(sms::recordFreeCount(folder, 1, "kt-user", 11, base::encodeDateTime(2026, 3, 2, 11, 30)));
  const clitest::Outcome read = clitest::run({"sms", "accounts"});
  EXPECT_EQ(read.lines(),
            (std::vector<std::string>{"천리안\tchol-user\t-\t-", "KT 올레 모바일\tkt-user\t11\t2026-03-02 11:30"}));
  EXPECT_EQ(sms::loadFreeCounts(folder).size(), 2u) << "one line per account";
}

// Every case must be stopped by checks made before a portal opens, with exit status 1 and this
// exact error text.
TEST_F(SmsCliTest, SendRefusesWhatNoPortalShouldSee) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"sms", "send", "--carrier", "skt", "--to", "01012345678", "안녕"}, "무료문자 계정을 입력하세요.\n"},
      {{"sms", "send", "--carrier", "chollian", "--to", "0212345678,123", "안녕"},
       "'0212345678, 123' -> 잘못된 전화번호입니다.\n보낼 번호가 없어 문자전송을 취소합니다.\n"},
      {{"sms", "send", "--carrier", "chollian", "--to",
        "01000000001,01000000002,01000000003,01000000004,01000000005,01000000006,01000000007,01000000008,"
        "01000000009,01000000010,01000000011",
        "안녕"},
       "최대 10개까지 동시전송이 가능합니다.\n"},
  };
  for (const Case& c : cases) {
    const clitest::Outcome outcome = clitest::run(c.args);
    EXPECT_EQ(outcome.status, 1) << c.error;
    EXPECT_EQ(outcome.err, c.error);
  }
  // The "lgt" carrier gets the usage text instead of one of the errors above.
  const clitest::Outcome usage = clitest::run({"sms", "send", "--carrier", "lgt", "--to", "01012345678", "x"});
  EXPECT_EQ(usage.status, 1);
  EXPECT_NE(usage.err.find("사용법"), std::string::npos);
}

// The test program has no browser helper beside it, as daybook-cli has none
// when only its own package is installed.
TEST_F(SmsCliTest, WithoutTheBrowserHelperSendingAndCountingAskForTheWindowPackage) {
  // Each command needs the browser helper, so each must stop with status 1 and ask for the window
  // package.
  const std::vector<std::string> commands[] = {
      {"sms", "send", "--carrier", "chollian", "--to", "01012345678", "안녕"},
      {"sms", "accounts", "--count"},
  };
  for (const std::vector<std::string>& args : commands) {
    const clitest::Outcome outcome = clitest::run(args);
    EXPECT_EQ(outcome.status, 1) << args[1];
    EXPECT_NE(outcome.err.find("daybook 패키지를 설치하세요"), std::string::npos) << outcome.err;
  }
}

}  // namespace
