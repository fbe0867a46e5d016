// The carrier sessions in Qt WebEngine (offscreen) against the fixture
// portals over real sockets.  One application and one portal server for all
// cases; each case has its own profiles, so no login leaks between cases.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <stdlib.h>

#include <filesystem>

#include "platform/web/web_page.h"
#include "portals.h"
#include "sms/accounts.h"
#include "sms/chollian_session.h"
#include "sms/kt_session.h"
#include "web/page_scripts.h"
#include "sms/skt_session.h"
#include "standin.h"
#include "support/temp_folder.h"
#include "support/ui_test_support.h"

namespace {

using sms::SessionState;

// Quotes, a backslash, a closing script tag, HTML, a line break and an ampersand. Each send test
// checks that the portal received this text unchanged.
const std::string kTricky = "it's \"따옴표\" \\ </script><b>굵게</b>\n둘째 줄 & <br> 끝";

// Ten different 11-digit mobile numbers, from 01090001000 to 01090001009.
std::vector<std::string> tenNumbers() {
  std::vector<std::string> numbers;
  for (int i = 0; i < 10; ++i) numbers.push_back("0109000" + std::to_string(1000 + i));
  return numbers;
}

// Shortens the session's waits for the fixture portals, while pageWaitMs stays at 15 s.
sms::SessionTiming shortTiming() {
  sms::SessionTiming t;
  t.captchaFirstMs = 200;
  t.captchaPollMs = 300;
  t.captchaPolls = 15;
  t.loginWatchMs = 200;
  t.loginWatchBlankMs = 200;
  t.loginWatchPolls = 10;
  t.afterSendMs = 300;
  t.confirmPolls = 15;
  t.frameWaitMs = 200;
  t.pageWaitMs = 15000;
  return t;
}

class PortalSessionTest : public ::testing::Test {
 protected:
  // One application and one portal server serve the whole suite. The server is deleted after the
  // last case.
  static void SetUpTestSuite() {
    uitest::application();
    portals = new smsportals::Portals();
  }
  static void TearDownTestSuite() {
    delete portals;
    portals = nullptr;
  }

  void SetUp() override { open(portals->baseUrl()); }
  // sessions is reset before host, since the sessions were built on *host.
  void TearDown() override {
    sessions.reset();
    host.reset();
  }

  // Rebuilds host and sessions for a base address. The old sessions go first, for the same reason
  // as in TearDown.
  void open(const std::string& base) {
    sessions.reset();
    host = std::make_unique<platform::PortalSessionHost>(
        QString(), [this](const std::string&, const std::string& text) {
          informed.push_back(text);
          // The person at the security picture reads it and types it.
          if (person) QTimer::singleShot(300, [this] {
            for (sms::CarrierSession* s : sessions->all())
              if (s->state() == SessionState::Verifying && s->page()) s->page()->typeText(person());
          });
        });
    sessions = std::make_unique<sms::CarrierSessions>(*host, sms::PortalConfig::at(base), shortTiming());
    // Every session reports counts to alarms, errors to errors and progress texts to statuses.
    for (sms::CarrierSession* s : sessions->all()) {
      s->OnAlarm = [this](sms::CarrierSession&, int n) { alarms.push_back(n); };
      s->OnError = [this](sms::CarrierSession&, const std::string& t) { errors.push_back(t); };
      s->OnStatus = [this](sms::CarrierSession&, const std::string& t) { statuses.push_back(t); };
    }
  }
  // A fresh portal account for this case.
  std::string account(const std::string& carrier, smsportals::PortalAccount a, const std::string& suffix = "") {
    // The id joins the carrier, the test name and the suffix, lowercased, so no two cases share an
    // account.
    a.id = carrier + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + suffix;
    for (char& c : a.id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // An empty password becomes one with quotes, HTML characters and Hangul.
    if (a.password.empty()) a.password = "pw'\"<&>한글";
    portals->addAccount(carrier, a);
    return a.id;
  }
  // qWaitFor keeps the event loop running until done returns true or ms milliseconds pass.
  static bool waitFor(const std::function<bool()>& done, int ms = 20000) { return QTest::qWaitFor(done, ms); }
  std::vector<smsportals::LogEntry> sends() const {
    std::vector<smsportals::LogEntry> s;
    for (const auto& e : portals->log())
      if (e.kind == "send") s.push_back(e);
    return s;
  }
  std::vector<smsportals::LogEntry> sendsOf(const std::string& id) const { return logOf(id, "send"); }
  // Portal log entries of one id and one kind, such as send, login or logout.
  std::vector<smsportals::LogEntry> logOf(const std::string& id, const std::string& kind) const {
    std::vector<smsportals::LogEntry> s;
    for (const auto& e : portals->log())
      if (e.id == id && e.kind == kind) s.push_back(e);
    return s;
  }
  // No status or error text may contain the password.
  void expectPasswordNeverShown(const std::string& password) {
    for (const std::string& t : statuses) EXPECT_EQ(t.find(password), std::string::npos) << t;
    for (const std::string& t : errors) EXPECT_EQ(t.find(password), std::string::npos) << t;
  }

  static smsportals::Portals* portals;
  std::unique_ptr<platform::PortalSessionHost> host;
  std::unique_ptr<sms::CarrierSessions> sessions;
  std::function<std::string()> person;
  std::vector<int> alarms;
  std::vector<std::string> errors, statuses, informed;
};

smsportals::Portals* PortalSessionTest::portals = nullptr;

TEST_F(PortalSessionTest, SktLogsInThroughTheCaptchaSendsToTenNumbersAndStaysLoggedIn) {
  // The portal starts with 40 free messages and a phone number for the session to read.
  const std::string id = account("skt", {.freeCount = 40, .phone = "01077778888"});
  person = [] { return std::string("7K3Q\n"); };
  sms::SktSession& skt = sessions->skt();
  skt.Login(id, "pw'\"<&>한글");
  // An alarm carries the free count and marks a login, and an error ends the wait early.
  ASSERT_TRUE(waitFor([&] { return !alarms.empty() || !errors.empty(); })) << statuses.back();
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(informed, std::vector<std::string>{"보안문자를 입력해주세요."});
  EXPECT_EQ(alarms, std::vector<int>{40});
  EXPECT_EQ(skt.state(), SessionState::Ready);
  EXPECT_EQ(skt.SendPhoneNum, "01077778888");
  EXPECT_FALSE(skt.page()->isVisible()) << "hidden again after the captcha";

  // The send's outcome comes later, as an alarm or an error.
  ASSERT_TRUE(skt.SendSMS(tenNumbers(), "01077778888", kTricky));
  ASSERT_TRUE(waitFor([&] { return alarms.size() == 2 || !errors.empty(); }));
  ASSERT_TRUE(errors.empty()) << errors.front();
  // 40 minus the ten recipients is 30, which freeCount confirms below.
  EXPECT_EQ(alarms.back(), 30) << "the count the portal's answer shows";
  EXPECT_TRUE(skt.TakeSent());
  skt.CloseSession();
  const auto sent = sendsOf(id);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].text, kTricky);
  EXPECT_EQ(sent[0].recipients, tenNumbers());
  EXPECT_EQ(sent[0].sender, "01077778888");
  EXPECT_EQ(portals->freeCount("skt", id), 30);

  // The carrier's profile keeps the login for the run: no captcha again.
  person = nullptr;
  skt.Login(id, "pw'\"<&>한글");
  ASSERT_TRUE(waitFor([&] { return alarms.size() == 3 || !errors.empty(); }));
  EXPECT_EQ(alarms.back(), 30);
  EXPECT_EQ(informed.size(), 1u);
  expectPasswordNeverShown("pw'\"<&>한글");
}

TEST_F(PortalSessionTest, SktUnknownIdIsReportedAfterTheCaptcha) {
  person = [] { return std::string("7K3Q\n"); };
  // The id was never registered with the portal.
  sessions->skt().Login("nobody-here", "whatever");
  ASSERT_TRUE(waitFor([&] { return !errors.empty(); }));
  EXPECT_EQ(errors, std::vector<std::string>{"잘못된 아이디(nobody-here) 또는 비밀번호입니다!"});
  EXPECT_EQ(sessions->skt().state(), SessionState::Failed);
  EXPECT_TRUE(sessions->skt().page()->isVisible()) << "left to the person";
}

TEST_F(PortalSessionTest, SktIdentityCheckPageEndsTheLogin) {
  const std::string id = account("skt", {.identityCheck = true});
  person = [] { return std::string("7K3Q\n"); };
  sessions->skt().Login(id, "pw'\"<&>한글");
  ASSERT_TRUE(waitFor([&] { return !errors.empty(); }));
  EXPECT_EQ(errors, std::vector<std::string>{"SK텔레콤에서는 월1회 '본인인증'이 필요합니다."});
  EXPECT_TRUE(alarms.empty());
}

// person is unset, so the captcha is never answered. After 200 ms plus 15 polls of 300 ms, 4700 ms
// in all and well inside waitFor's 20 s, the login is cancelled, leaving the session Idle rather
// than Failed.
TEST_F(PortalSessionTest, SktCaptchaWaitEndsWhenNobodyTypes) {
  const std::string id = account("skt", {});
  sessions->skt().Login(id, "pw'\"<&>한글");
  ASSERT_TRUE(waitFor([&] { return !errors.empty(); }));
  EXPECT_EQ(errors, std::vector<std::string>{"SK 텔레콤: '" + id + "' 접속이 취소되었습니다."});
  EXPECT_EQ(sessions->skt().state(), SessionState::Idle);
  EXPECT_TRUE(alarms.empty());
}

TEST_F(PortalSessionTest, SktSendThePortalRefusesIsAFailure) {
  // refuseSend makes the portal turn the send down. One error comes, and the login's count stays
  // the only alarm.
  const std::string id = account("skt", {.refuseSend = true});
  person = [] { return std::string("7K3Q\n"); };
  sms::SktSession& skt = sessions->skt();
  skt.Login(id, "pw'\"<&>한글");
  ASSERT_TRUE(waitFor([&] { return !alarms.empty() || !errors.empty(); }));
  ASSERT_TRUE(skt.SendSMS({"01012341234"}, "01012345678", "안녕"));
  ASSERT_TRUE(waitFor([&] { return !errors.empty() || alarms.size() > 1; }));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("문자를 보내지 못했습니다"), std::string::npos) << errors[0];
  EXPECT_EQ(alarms.size(), 1u);
  EXPECT_FALSE(skt.TakeSent());
}

TEST_F(PortalSessionTest, ChollianLogsInAndSendsTheTrickyMessageToTenNumbers) {
  // person stays unset, and this login still succeeds.
  const std::string id = account("chollian", {.freeCount = 25, .phone = "01055556666"});
  sms::ChollianSession& chollian = sessions->chollian();
  chollian.Login(id, "pw'\"<&>한글");
  ASSERT_TRUE(waitFor([&] { return !alarms.empty() || !errors.empty(); }));
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(alarms, std::vector<int>{25});
  EXPECT_EQ(chollian.SendPhoneNum, "01055556666");

  ASSERT_TRUE(chollian.SendSMS(tenNumbers(), "01055556666", kTricky));
  ASSERT_TRUE(waitFor([&] { return alarms.size() == 2 || !errors.empty(); }));
  ASSERT_TRUE(errors.empty()) << errors.front();
  // 25 minus the ten recipients is 15.
  EXPECT_EQ(alarms.back(), 15) << "the count of the SMS page loaded again";
  EXPECT_TRUE(chollian.TakeSent());
  const auto sent = sendsOf(id);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].text, kTricky);
  EXPECT_EQ(sent[0].recipients, tenNumbers());
  EXPECT_EQ(sent[0].sender, "01055556666");
  expectPasswordNeverShown("pw'\"<&>한글");
}

TEST_F(PortalSessionTest, ChollianWrongPasswordAndRefusedSend) {
  const std::string id = account("chollian", {.refuseSend = true});
  sms::ChollianSession& chollian = sessions->chollian();
  chollian.Login(id, "wrong");
  ASSERT_TRUE(waitFor([&] { return !errors.empty(); }));
  EXPECT_EQ(errors, std::vector<std::string>{"잘못된 아이디(" + id + ") 또는 비밀번호입니다!"});
  EXPECT_EQ(chollian.state(), SessionState::Failed);

  // The same session logs in again after its failed login. errors is cleared so only the send's
  // error is counted.
  errors.clear();
  chollian.Login(id, "pw'\"<&>한글");
  ASSERT_TRUE(waitFor([&] { return !alarms.empty() || !errors.empty(); }));
  ASSERT_TRUE(errors.empty()) << errors.front();
  ASSERT_TRUE(chollian.SendSMS({"01012341234"}, "01012345678", "안녕"));
  ASSERT_TRUE(waitFor([&] { return !errors.empty() || alarms.size() > 1; }));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("발송 한도를 넘었습니다"), std::string::npos) << errors[0];
  EXPECT_FALSE(chollian.TakeSent());
}

// This portal server speaks TLS with a test certificate the page does not trust, and open() points
// fresh sessions at it.
TEST_F(PortalSessionTest, AnUntrustedCertificateIsRefused) {
  const testsupport::TempFolder dir;
  const standin::TestCertificates certificates = standin::makeTestCertificates(dir.path());
  smsportals::Options options;
  options.certFile = certificates.certFile;
  options.keyFile = certificates.keyFile;
  smsportals::Portals tls(options);
  tls.addAccount("chollian", {"secure", "pw"});
  open(tls.baseUrl());
  sessions->chollian().Login("secure", "pw");
  ASSERT_TRUE(waitFor([&] { return !errors.empty(); }));
  EXPECT_NE(errors[0].find("보안 인증서"), std::string::npos) << errors[0];
  EXPECT_EQ(errors[0].find("비밀번호"), std::string::npos) << "not a wrong password";
  EXPECT_EQ(sessions->chollian().state(), SessionState::Failed);
  for (const auto& e : tls.log()) EXPECT_NE(e.kind, "login") << "no login reached the server";
  // Sessions and host go before tls, a local object destroyed at the end of the case and thus
  // ahead of TearDown.
  sessions.reset();
  host.reset();
}

TEST_F(PortalSessionTest, KtMobileTypesTheLoginSendsTheTrickyMessageAndReadsTheCountAgain) {
  const std::string id = account("kt", {.freeCount = 40, .phone = "01033334444"});
  person = [] { return std::string("7K3Q\n"); };
  sms::KtMobileSession& kt = sessions->ktMobile();
  kt.Login(id, "pw'\"<&>한글");
  ASSERT_TRUE(waitFor([&] { return !alarms.empty() || !errors.empty(); })) << statuses.back();
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(informed, std::vector<std::string>{"보안문자를 입력해주세요."});
  EXPECT_EQ(alarms, std::vector<int>{40});
  EXPECT_EQ(kt.SendPhoneNum, "01033334444");
  // The portal logs each login with whether it accepted the values it saw.
  const auto logins = logOf(id, "login");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_TRUE(logins[0].accepted) << "the typed id and password are what the page saw typed";
  EXPECT_FALSE(kt.page()->isVisible());

  // A sender is passed, but this case does not check the sender in the portal's log.
  ASSERT_TRUE(kt.SendSMS(tenNumbers(), "ignored", kTricky));
  ASSERT_TRUE(waitFor([&] { return alarms.size() == 2 || !errors.empty(); }));
  ASSERT_TRUE(errors.empty()) << errors.front();
  // 40 minus the ten recipients is 30.
  EXPECT_EQ(alarms.back(), 30) << "the count the portal shows after the send";
  EXPECT_TRUE(kt.TakeSent());
  const auto sent = sendsOf(id);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].text, kTricky);
  EXPECT_EQ(sent[0].recipients, tenNumbers());
  expectPasswordNeverShown("pw'\"<&>한글");
}

TEST_F(PortalSessionTest, KtInternetReadsItsFrameAndEachKindRefusesTheOtherMembers) {
  const std::string home = account("kt", {.freeCount = 6, .phone = "01022223333", .internetMember = true});
  person = [] { return std::string("7K3Q\n"); };
  sms::KtSession& internet = sessions->ktInternet();
  internet.Login(home, "pw'\"<&>한글");
  ASSERT_TRUE(waitFor([&] { return !alarms.empty() || !errors.empty(); })) << statuses.back();
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(alarms, std::vector<int>{6});
  EXPECT_EQ(internet.SendPhoneNum, "01022223333") << "read in the frame";

  // The mobile portal with the same login: the portal shows an olleh
  // internet customer its main page, the session logs that login out and
  // logs in again, and the mobile page is only for full mobile members.
  sms::KtMobileSession& mobile = sessions->ktMobile();
  mobile.Login(home, "pw'\"<&>한글");
  // This is checked right after Login without waiting: starting the mobile login closes the
  // internet session's page and leaves it Idle at once.
  EXPECT_EQ(internet.page(), nullptr) << "the other kind's page is closed";
  EXPECT_EQ(internet.state(), SessionState::Idle);
  ASSERT_TRUE(waitFor([&] { return !errors.empty(); }));
  EXPECT_EQ(errors, std::vector<std::string>{sms::kKtMemberText});
  EXPECT_EQ(logOf(home, "logout").size(), 1u);
  EXPECT_EQ(logOf(home, "login").size(), 2u);

  // Another account through the olleh internet portal: the profile's login
  // is dropped, and a mobile member meets the portal's guide.
  const std::string phone = account("kt", {.freeCount = 3}, "-2");
  errors.clear();
  internet.Login(phone, "pw'\"<&>한글");
  ASSERT_TRUE(waitFor([&] { return !errors.empty(); }));
  EXPECT_EQ(errors, std::vector<std::string>{sms::kKtGuideText});
  EXPECT_EQ(logOf(phone, "login").size(), 1u);
  EXPECT_EQ(alarms.size(), 1u);
}

// Drives the login page directly, with no session, setting the fields by script. The fixture
// portal then refuses the login because the values were not typed.
TEST_F(PortalSessionTest, KtLoginPageRefusesValuesSetByScript) {
  const std::string id = account("kt", {});
  // openPage gives a bare page for the carrier type.
  const std::unique_ptr<web::WebPage> page = host->openPage(sms::kCarrierKt);
  // Counts finished loads and keeps dialog texts, and ignores the other events.
  struct Loads : web::WebPageListener {
    int finished = 0;
    std::vector<std::string> dialogs;
    void loadFinished(web::WebPage&, bool) override { ++finished; }
    void popupCreated(web::WebPage&, std::unique_ptr<web::WebPage>) override {}
    void dialogRaised(web::WebPage&, web::DialogKind, const std::string& t) override { dialogs.push_back(t); }
    void certificateError(web::WebPage&, const std::string&, const std::string&) override {}
    void closed(web::WebPage&) override {}
  } loads;
  page->setListener(&loads);
  page->setVisible(true);
  page->navigate(sessions->ktMobile().loginPageUrl());
  // Exactly one load has finished before the fields are set.
  ASSERT_TRUE(waitFor([&] { return loads.finished == 1; }));
  namespace js = web::scripts;
  ASSERT_TRUE(page->runScript(js::setValueById({}, "userId", id)));
  ASSERT_TRUE(page->runScript(js::setValueById({}, "password1", "pw'\"<&>한글")));
  ASSERT_TRUE(page->runScript(js::focusFormField("authWebOlleh", "captcha")));
  page->typeText("7K3Q\n");
  ASSERT_TRUE(waitFor([&] { return !loads.dialogs.empty(); }));
  EXPECT_EQ(loads.dialogs, std::vector<std::string>{"아이디와 비밀번호는 키보드로 입력해 주세요."});
  const auto logins = logOf(id, "login");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_FALSE(logins[0].accepted);
  EXPECT_EQ(logins[0].text, "not typed");
  // loads is declared after page, so it is destroyed first. Clearing the listener keeps the page
  // from calling it after that.
  page->setListener(nullptr);
}

}  // namespace

