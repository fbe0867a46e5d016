/*
 * Tests the ini form of the account list. saveAccounts writes each row that has an id and a
 * password under the SMS section as Count plus Account0, Account1 and so on, each value encoded
 * with base::encodeSecret. loadAccounts reads the rows back and binds each to the CarrierSessions
 * entry for its carrier type. parseAccountText turns decoded "type|id|password" text into an
 * SmsAccount. The fixture tests each work in a temporary folder of their own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/ini.h"
#include "base/secret.h"
#include "sms/accounts.h"
#include "sms/kt_session.h"
#include "sms/skt_session.h"
#include "support/scripted_page.h"

namespace {

// Reads the whole file as bytes so the tests can search it for plain text.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class AccountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins gtest's random seed with the test name. Any folder left by an earlier
    // run is removed first, so every test starts without a file.
    dir = std::filesystem::temp_directory_path() /
          ("sms_accounts_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    path = (dir / "daybook.ini").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::filesystem::path dir;
  std::string path;
  smstest::ManualHost host;
  sms::CarrierSessions sessions{host, sms::PortalConfig::defaults()};
};

TEST_F(AccountsTest, SaveWritesOnlyCompleteRowsCountsThemAndRemovesStaleKeys) {
  base::IniFile ini(path);
  // A longer list saved before: five rows, and a key no loader reads.
  ini.writeInteger("SMS", "Count", 5);
  for (int i = 0; i < 5; ++i) ini.writeString("SMS", "Account" + std::to_string(i), base::encodeSecret("0|old|pw"));
  ini.writeString("SMS", "Account07", base::encodeSecret("0|odd|pw"));
  ini.writeString("SMS", "Other", "kept");

  const std::vector<sms::SmsAccount> rows = {
      {0, 0, "skt-user", "p|w 'x\"", nullptr},
      {0, 2, "", "nopw-row", nullptr},  // no id: not written
      {0, 2, "천리안사용자", "비밀번호", nullptr},
      {0, 0, "noid", "", nullptr},  // no password: not written
  };
  // saveAccounts returns the rows it wrote, in order, each bound to its carrier's session.
  const std::vector<sms::SmsAccount> saved = sms::saveAccounts(ini, rows, &sessions);
  // 0600 lets only the file's owner read and write it.
  ASSERT_TRUE(ini.save(0600));
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].Session, &sessions.skt());
  EXPECT_EQ(saved[1].Session, sessions.forCarrierType(2));

  const base::IniFile back(path);
  EXPECT_EQ(back.readInteger("SMS", "Count", -1), 2);
  // Account2 to Account4 and the zero-padded Account07 are deleted. Other is not an account key
  // and is kept.
  EXPECT_EQ(back.keys("SMS"), (std::vector<std::string>{"Count", "Account0", "Account1", "Other"}));
  const std::string file = readFile(path);
  // Neither the password nor the id can be found in the file, because the whole row text is
  // encoded.
  EXPECT_EQ(file.find("p|w"), std::string::npos) << "passwords are stored encoded";
  EXPECT_EQ(file.find("skt-user"), std::string::npos);

  const std::vector<sms::SmsAccount> loaded = sms::loadAccounts(back, &sessions);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].CarrierType, 0);
  EXPECT_EQ(loaded[0].UserId, "skt-user");
  // The pipe inside the password comes back, since the text is split only at its first two pipes.
  EXPECT_EQ(loaded[0].Password, "p|w 'x\"");
  EXPECT_EQ(loaded[1].UserId, "천리안사용자");
  EXPECT_EQ(loaded[1].Password, "비밀번호");
  // A loaded row starts at state 0.
  EXPECT_EQ(loaded[1].State, 0);
}

// Each bad value is skipped on its own and reading goes on, so only Account3 loads.
TEST_F(AccountsTest, LoadSkipsEmptyAndDamagedValuesAndReadsOn) {
  base::IniFile ini(path);
  ini.writeInteger("SMS", "Count", 5);
  ini.writeString("SMS", "Account0", "");                                  // empty
  ini.writeString("SMS", "Account1", "not base64!");                       // damaged
  ini.writeString("SMS", "Account2", base::encodeSecret("x|id|pw"));      // carrier not a number
  ini.writeString("SMS", "Account3", base::encodeSecret("1|kt-id| spaced pw  "));
  // Account4 missing
  const std::vector<sms::SmsAccount> loaded = sms::loadAccounts(ini, &sessions);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].CarrierType, 1);
  // The password loses its leading and trailing spaces.
  EXPECT_EQ(loaded[0].Password, "spaced pw");
  EXPECT_EQ(loaded[0].Session, &sessions.ktMobile()) << "KT accounts use the mobile portal";
}

// With Count at 2000000000, the loader still finds account7, whatever the case of the key, and
// Account1999999999, and returns them in number order. Account07, with its leading zero, is not a
// key of the list.
TEST_F(AccountsTest, AHugeCountReadsTheAccountsThereInNumberOrder) {
  base::IniFile ini(path);
  ini.writeInteger("SMS", "Count", 2000000000);
  ini.writeString("SMS", "Account1999999999", base::encodeSecret("2|last|pw"));
  ini.writeString("SMS", "account7", base::encodeSecret("0|seventh|pw"));
  ini.writeString("SMS", "Account07", base::encodeSecret("0|not a key of the list|pw"));
  const std::vector<sms::SmsAccount> loaded = sms::loadAccounts(ini, &sessions);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].UserId, "seventh");
  EXPECT_EQ(loaded[1].UserId, "last");
}

TEST(AccountText, IdAndPasswordAreCutTo30BytesWithoutSplittingACharacter) {
  sms::SmsAccount a;
  // 15 Hangul syllables are 30 bytes in CP949; the 16th does not fit.
  ASSERT_TRUE(sms::parseAccountText("2|가나다라마바사아자차카타파하가나|" + std::string(40, 'p'), a));
  EXPECT_EQ(a.UserId, "가나다라마바사아자차카타파하가");
  EXPECT_EQ(a.Password, std::string(30, 'p'));
  // Text with no second pipe still parses and gives an empty password.
  ASSERT_TRUE(sms::parseAccountText("0|only-id", a));
  EXPECT_EQ(a.UserId, "only-id");
  EXPECT_EQ(a.Password, "");
}

// The ini is never saved in this test. Only how the saved rows are bound to sessions is checked.
TEST(CarrierSessionsTest, AccountsOfOneCarrierShareItsSession) {
  smstest::ManualHost host;
  sms::CarrierSessions sessions(host, sms::PortalConfig::defaults());
  base::IniFile ini("/nonexistent/daybook.ini");
  const auto saved = sms::saveAccounts(ini, {{0, 0, "a", "1", nullptr}, {0, 0, "b", "2", nullptr}}, &sessions);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].Session, saved[1].Session);
  // Both rows share skt(), so the second Login replaces the id and password that the first one set
  // on it.
  saved[0].Session->Login("a", "1");
  saved[1].Session->Login("b", "2");
  EXPECT_EQ(sessions.skt().UserId, "b");
  EXPECT_EQ(sessions.skt().UserPasswd, "2");
}

}  // namespace
