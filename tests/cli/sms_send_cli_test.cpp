// daybook-cli sms send as a program: Qt WebEngine offscreen against the
// fixture portals of Chollian and KT (whose login page types its own
// security characters here, standing in for the person).
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <array>

#include "base/files.h"
#include "cli_test_support.h"
#include "keyring/secrets.h"
#include "portals.h"
#include "sms/accounts.h"
#include "sms/sent_log.h"

namespace {

// The status stays -1 when the program cannot be started or does not exit normally.
struct ProgramRun {
  int status = -1;
  std::string out;
};

// Runs the built program with the current environment; stderr is folded
// into the output or dropped.
ProgramRun runProgram(const std::string& arguments, bool withErrors = true) {
  ProgramRun run;
  const std::string redirect = withErrors ? " 2>&1" : " 2>/dev/null";
  FILE* pipe = popen((std::string(DAYBOOK_BINARY_DIR "/src/cli/daybook-cli ") + arguments + redirect).c_str(), "r");
  // If popen fails, the run returns with status -1 and no output.
  if (!pipe) return run;
  std::array<char, 4096> buffer{};
  while (fgets(buffer.data(), buffer.size(), pipe)) run.out += buffer.data();
  // pclose returns a wait status, and only a normal exit has a meaningful exit code; a program
  // killed by a signal counts as -1.
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Runs the built program against the fixture portals. Both carrier variables point at one portal
// server, and the child processes started by popen inherit them.
class SmsSendCliTest : public clitest::SampleAccount {
 protected:
  void SetUp() override {
    clitest::SampleAccount::SetUp();
    // The apostrophe and Hangul in this password exercise quoting on the way to the login form.
    // The second account is the one whose sends the portal refuses in the first test.
    portals.addAccount("chollian", {"chol-user", "비밀'pw", 12, "01024681357"});
    portals.addAccount("chollian", {"refused", "pw", 12, "01024681357", false, true});
    setenv("DAYBOOK_SMS_CHOLLIAN", portals.baseUrl().c_str(), 1);
    setenv("DAYBOOK_SMS_KT", portals.baseUrl().c_str(), 1);
  }
  // The variables are unset before the base teardown, so the next test starts without them.
  void TearDown() override {
    unsetenv("DAYBOOK_SMS_CHOLLIAN");
    unsetenv("DAYBOOK_SMS_KT");
    clitest::SampleAccount::TearDown();
  }
  // Replaces the whole stored account list. The secret store is chosen before saving, so the
  // passwords land in the keyring, where the child program looks them up.
  void storeAccounts(const std::vector<sms::SmsAccount>& accounts) {
    base::IniFile ini(home_ + "/daybook.ini");
    // The passwords go to the keyring, where the tool finds them.
    keyring::chooseSecretStore(home_, false);
    sms::saveAccounts(ini, accounts, nullptr);
    ASSERT_TRUE(ini.save());
  }
  // A single Chollian account, with portal 2 as in the listing test.
  void storeAccount(const std::string& id, const std::string& password) { storeAccounts({{0, 2, id, password, nullptr}}); }

  // Built once per test, before SetUp adds its accounts. With ktPerson set, the KT login page
  // enters its own security characters.
  smsportals::Portals portals{[] {
    smsportals::Options options;
    options.ktPerson = true;
    return options;
  }()};
};

TEST_F(SmsSendCliTest, SendsThroughTheStoredAccountAndExitsZeroOnlyWhenThePortalConfirmed) {
  storeAccount("chol-user", "비밀'pw");
  // 13 bytes of words and 70 of "a": cut to Chollian's 80 bytes.
  const std::string text = "안녕 \"하세요\"" + std::string(70, 'a');
  // The hyphenated number must reach the portal as plain digits, as checked below.
  const ProgramRun sent = runProgram("sms send --carrier chollian --to 010-1111-2222,01033334444 '" + text + "'");
  EXPECT_EQ(sent.status, 0) << sent.out;
  EXPECT_NE(sent.out.find("뒷부분 \"aaa\"을(를) 잘랐습니다."), std::string::npos) << sent.out;
  EXPECT_NE(sent.out.find("[천리안] 남은 문자: 12"), std::string::npos) << sent.out;
  EXPECT_NE(sent.out.find("문자발송이 완료되었습니다."), std::string::npos) << sent.out;
  EXPECT_EQ(sent.out.find("비밀'pw"), std::string::npos) << "never printed";
  bool found = false;
  for (const smsportals::LogEntry& e : portals.log()) {
    if (e.kind != "send") continue;
    found = true;
    EXPECT_EQ(e.text, text.substr(0, text.size() - 3));
    EXPECT_EQ(e.recipients, (std::vector<std::string>{"01011112222", "01033334444"}));
    // Without --from, the sender is the portal account's own phone number.
    EXPECT_EQ(e.sender, "01024681357") << "the portal's own number without --from";
  }
  EXPECT_TRUE(found);
  const auto logged = sms::loadHistory(home_ + "/smsout");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].text, text.substr(0, text.size() - 3));
  EXPECT_EQ(sms::loadRecipientList(home_ + "/smsout", logged[0].key),
            (std::vector<std::string>{"01011112222", "01033334444"}));
  // The sender number of the confirmed send is remembered.
  EXPECT_EQ(sms::loadSentFrom(home_ + "/"), (std::vector<std::string>{"01024681357"}));

  storeAccount("refused", "pw");
  // Even though --from is given, the refused send adds neither a history entry nor a sender
  // number.
  const ProgramRun refused = runProgram("sms send --carrier chollian --to 01011112222 --from 0101231234 안녕");
  EXPECT_EQ(refused.status, 1) << refused.out;
  EXPECT_NE(refused.out.find("천리안: 문자를 보내지 못했습니다."), std::string::npos) << refused.out;
  EXPECT_EQ(sms::loadHistory(home_ + "/smsout").size(), 1u) << "a refused send is not logged";
  EXPECT_EQ(sms::loadSentFrom(home_ + "/").size(), 1u);

  // Each account logs in for its count; a wrong password shows "-" and fails.
  storeAccounts({{0, 2, "chol-user", "비밀'pw", nullptr}, {0, 2, "refused", "wrong", nullptr}});
  // Stderr is dropped here, so the output holds only the listing lines.
  const ProgramRun counts = runProgram("sms accounts --count", false);
  EXPECT_EQ(counts.status, 1) << counts.out;
  // rfind at position 0 tests the start of the output: after the first send to two numbers, 12 − 2
  // = 10.
  EXPECT_EQ(counts.out.rfind("천리안\tchol-user\t10\t", 0), 0u) << counts.out;
  EXPECT_NE(counts.out.find("\n천리안\trefused\t-\t-\n"), std::string::npos) << counts.out;
}

TEST_F(SmsSendCliTest, KtSendsFromTheAccountsOwnNumberOnBothPortalsAndKeepsTheCounts) {
  // kt-user carries its own phone number, kt-home is an internet member, and kt-refused has its
  // sends refused.
  portals.addAccount("kt", {.id = "kt-user", .password = "k'pw한", .freeCount = 20, .phone = "01077770000"});
  portals.addAccount("kt", {.id = "kt-home", .password = "pw2", .freeCount = 8, .internetMember = true});
  portals.addAccount("kt", {.id = "kt-refused", .password = "pw3", .refuseSend = true});
  storeAccounts({{0, 1, "kt-user", "k'pw한", nullptr}});
  const std::string text(100, 'k');  // over 80 bytes, within KT's 140
  // The message comes on standard input ("-"), out of the process list.
  ASSERT_TRUE(base::writeBytesAtomic(root_ + "/message.txt", text + "\n"));
  // The "-" argument reads the message from the redirected file, so the text never appears in the
  // process list.
  const ProgramRun sent =
      runProgram("sms send --carrier kt --to 01011112222,01033334444 --from 01099999999 - < " + root_ + "/message.txt");
  EXPECT_EQ(sent.status, 0) << sent.out;
  // For KT the --from number is ignored and the account's number is used, which is also the number
  // recorded below.
  EXPECT_NE(sent.out.find("KT는 계정의 번호(01077770000)로 보냅니다."), std::string::npos) << sent.out;
  // Two recipients are taken from the 20 free messages, leaving 18, with no cut because 100 bytes
  // is within 140.
  EXPECT_NE(sent.out.find("[KT 올레 모바일] 남은 문자: 18"), std::string::npos) << sent.out;
  EXPECT_EQ(sent.out.find("잘랐습니다"), std::string::npos) << sent.out;
  std::vector<smsportals::LogEntry> kt;
  for (const smsportals::LogEntry& e : portals.log())
    if (e.carrier == "kt" && e.kind == "send") kt.push_back(e);
  ASSERT_EQ(kt.size(), 1u);
  EXPECT_EQ(kt[0].text, text);
  EXPECT_EQ(kt[0].recipients, (std::vector<std::string>{"01011112222", "01033334444"}));
  EXPECT_EQ(sms::loadSentFrom(home_ + "/"), (std::vector<std::string>{"01077770000"}));

  storeAccounts({{0, 1, "kt-home", "pw2", nullptr}});
  // The kt-internet carrier logs kt-home in on the internet portal, and one recipient leaves 8 − 1
  // = 7.
  const ProgramRun internet = runProgram("sms send --carrier kt-internet --to 01011112222 안녕");
  EXPECT_EQ(internet.status, 0) << internet.out;
  EXPECT_NE(internet.out.find("[KT 올레 인터넷] 남은 문자: 7"), std::string::npos) << internet.out;

  storeAccounts({{0, 1, "kt-refused", "pw3", nullptr}});
  const ProgramRun refused = runProgram("sms send --carrier kt --to 01011112222 안녕");
  EXPECT_EQ(refused.status, 1) << refused.out;
  // The portal's own refusal text is shown in parentheses after the failure message.
  EXPECT_NE(refused.out.find("KT 올레 모바일: 문자를 보내지 못했습니다. (ERR 발송 한도를 넘었습니다.)"), std::string::npos)
      << refused.out;
  // One entry comes from the kt-user send and one from the kt-home send; the refused send adds
  // none.
  EXPECT_EQ(sms::loadHistory(home_ + "/smsout").size(), 2u) << "only the confirmed sends are logged";

  // The listing shows the counts the sends left, without logging in.
  storeAccounts({{0, 1, "kt-user", "k'pw한", nullptr}, {0, 1, "kt-home", "pw2", nullptr}});
  const ProgramRun listed = runProgram("sms accounts", false);
  EXPECT_EQ(listed.status, 0) << listed.out;
  // These numbers come from the counts recorded by the sends above, without any new login.
  EXPECT_NE(listed.out.find("KT 올레 모바일\tkt-user\t18\t"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("KT 올레 모바일\tkt-home\t7\t"), std::string::npos) << listed.out;
}

TEST_F(SmsSendCliTest, APartialRefusalLogsOnlyWhoGotItNamesTheOthersAndFails) {
  // Each portal refuses one number for its account, so every send is part delivered and part
  // refused.
  portals.addAccount("chollian", {.id = "chol-part", .password = "pw", .freeCount = 12, .refuseNumbers = {"01033334444"}});
  portals.addAccount("kt", {.id = "kt-part", .password = "pw", .freeCount = 20, .refuseNumbers = {"01011112222"}});
  const auto portalSends = [this](const std::string& carrier) {
    std::vector<smsportals::LogEntry> sends;
    for (const smsportals::LogEntry& e : portals.log())
      if (e.carrier == carrier && e.kind == "send") sends.push_back(e);
    return sends;
  };

  storeAccount("chol-part", "pw");
  const ProgramRun chollian =
      runProgram("sms send --carrier chollian --to 01011112222,01033334444,01055556666 --from 0101231234 안녕");
  EXPECT_EQ(chollian.status, 1) << chollian.out;
  EXPECT_NE(chollian.out.find("다음 받는 사람에게는 문자가 전송되지 않았습니다: 010-3333-4444\n"), std::string::npos)
      << chollian.out;
  // A partial refusal exits with status 1 and prints no completion message.
  EXPECT_EQ(chollian.out.find("문자발송이 완료되었습니다."), std::string::npos) << chollian.out;
  EXPECT_NE(chollian.out.find("[천리안] 남은 문자: 10"), std::string::npos) << chollian.out;
  const auto chollianSends = portalSends("chollian");
  ASSERT_EQ(chollianSends.size(), 1u);
  EXPECT_EQ(chollianSends[0].refused, std::vector<std::string>{"01033334444"});
  auto logged = sms::loadHistory(home_ + "/smsout");
  ASSERT_EQ(logged.size(), 1u);
  // Only the numbers that received the message are logged.
  EXPECT_EQ(sms::loadRecipientList(home_ + "/smsout", logged[0].key),
            (std::vector<std::string>{"01011112222", "01055556666"}));
  EXPECT_EQ(sms::loadSentFrom(home_ + "/"), std::vector<std::string>{"0101231234"});

  storeAccounts({{0, 1, "kt-part", "pw", nullptr}});
  const ProgramRun kt = runProgram("sms send --carrier kt --to 01011112222,01033334444 안녕");
  EXPECT_EQ(kt.status, 1) << kt.out;
  EXPECT_NE(kt.out.find("다음 받는 사람에게는 문자가 전송되지 않았습니다: 010-1111-2222\n"), std::string::npos) << kt.out;
  // Only one of the two recipients was delivered, so 20 − 1 = 19.
  EXPECT_NE(kt.out.find("[KT 올레 모바일] 남은 문자: 19"), std::string::npos) << kt.out;
  logged = sms::loadHistory(home_ + "/smsout");
  ASSERT_EQ(logged.size(), 2u);
  // With a single delivered number, the entry keeps it in its number field and stores no recipient
  // list.
  EXPECT_EQ(logged[0].number, "01033334444") << "newest first";
  EXPECT_TRUE(sms::loadRecipientList(home_ + "/smsout", logged[0].key).empty()) << "one number left: no list";
}

}  // namespace
