/*
 * Tests three carrier login-and-send sessions against scripted pages and a host whose clock moves
 * only when a test advances it, so no real browser or network is involved. Each scripted page
 * answers a script only when that script matches a key of its answer map exactly. Sessions
 * therefore must build their scripts with the same helpers the tests use. Tests load pages, then
 * advance time by sums of SessionTiming fields so the session's timers fire. They then check the
 * session state, what reached the view or the OnAlarm/OnError callbacks, and what the page was
 * asked to run. SessionTest shares one CarrierSessions and RecordingView and reaches Chollian
 * through SendCoordinator. KtSessionTest builds a KtMobileSession of its own for each case.
 */
#include <gtest/gtest.h>

#include "sms/chollian_session.h"
#include "sms/kt_session.h"
#include "web/page_scripts.h"
#include "sms/send_coordinator.h"
#include "sms/skt_session.h"
#include "support/scripted_page.h"

namespace {

namespace js = web::scripts;
using sms::SessionState;

// Gives every portal its own test host, so navigations can be compared with fixed addresses; the
// KT base comes from at(), and the other portals are set one by one.
sms::PortalConfig portals() {
  sms::PortalConfig config = sms::PortalConfig::at("https://kt.test");
  config.skt = "https://skt.test";
  config.sktMessage = "https://msg.skt.test";
  config.chollian = "https://chol.test";
  config.chollianLogin = "https://login.chol.test";
  return config;
}

// What a compose window would show, in order.
struct RecordingView : sms::SendView {
  // Each override appends in arrival order, so a test compares the whole sequence of texts or
  // counts; the int fields count calls and start at zero.
  void showRemaining(const std::string& t) override { remaining.push_back(t); }
  void showStatus(const std::string& t) override { status.push_back(t); }
  void showProgress(const std::string& t) override { progress.push_back(t); }
  void warn(const std::string& t) override { warnings.push_back(t); }
  void openAccountSettings() override { ++settingsOpened; }
  void loginFinished(sms::CarrierSession&) override { ++logins; }
  void sendFinished(sms::CarrierSession&, int r) override { finishedWith.push_back(r); }
  void sendAbandoned() override { ++abandoned; }
  void resumeSend() override { ++resumed; }
  // Public, so tests assert on them directly; `view = {}` in a loop resets every list and counter
  // at once.
  std::vector<std::string> remaining, status, progress, warnings;
  std::vector<int> finishedWith;
  int settingsOpened = 0, logins = 0, abandoned = 0, resumed = 0;
};

// Fixture members are built in declaration order, so host and timing() exist before sessions is
// constructed from them.
class SessionTest : public ::testing::Test {
 protected:
  // Only captchaPolls is changed, to 4; every other wait keeps its default. Tests compute their
  // advances from timing(), so they move the clock by the same amounts the sessions were given.
  sms::SessionTiming timing() {
    sms::SessionTiming t;
    t.captchaPolls = 4;
    return t;
  }
  // The Chollian SMS page after a login of `id` with `free` messages left.
  std::map<std::string, std::optional<std::string>> chollianSmsPage(const std::string& id, int free) {
    // Maps each script the session may run to the page's answer. The body holds the id in bold and
    // a remainFree input. The session reads the count from remainFree and the sender number from
    // phone.
    return {{js::bodyHtml(), "<b>" + id + "</b>님 <input name=\"remainFree\" value=\"" + std::to_string(free) + "\">"},
            {js::inputByName("phone"), "0105551234"},
            {js::inputByName("remainFree"), std::to_string(free)}};
  }
  // Each setter answers "1" to report success. The apostrophe in the password means the session's
  // setInputByName script must match the helper's own quoting of that value byte for byte.
  std::map<std::string, std::optional<std::string>> chollianLoginPage(const std::string& id, const std::string& pw) {
    return {{js::bodyHtml(), "<form><input name=\"username\"><input name=\"passwd\"></form>"},
            {js::setInputByName("username", id), "1"},
            {js::setInputByName("passwd", pw), "1"},
            {js::callFunction({}, "ExecuteSubmit"), "1"}};
  }
  // Logs `session` in over the scripted Chollian pages.
  void chollianLogin(sms::ChollianSession& session, int free) {
    // Requires a session to have opened a page already, through EnsureSession or Login, because it
    // drives host.lastPage(). It loads the login form, then the SMS page, then advances one
    // loginWatchMs so the watch reads the count.
    smstest::ScriptedPage& page = host.lastPage();
    page.load(session.smsPageUrl(), "천리안 SMS 로그인", chollianLoginPage("user1", "pw'1"));
    page.load(session.smsPageUrl(), "천리안 SMS", chollianSmsPage("USER1", free));
    host.advance(timing().loginWatchMs);
  }

  // Owns the scripted pages, the pending timers and what was shown to the person; `host = {}`
  // clears all of these without replacing the object the sessions were built on.
  smstest::ManualHost host;
  sms::CarrierSessions sessions{host, portals(), timing()};
  RecordingView view;
};

// Records the state after each step and compares the whole walk at the end, so a skipped or extra
// state shows up as one mismatch.
TEST_F(SessionTest, ChollianWalksFromIdleThroughSendToIdle) {
  std::vector<sms::SmsAccount> accounts = {{0, 2, "user1", "pw'1", &sessions.chollian()}};
  sms::SendCoordinator coordinator(accounts, sessions, view);
  sms::ChollianSession& session = sessions.chollian();
  std::vector<SessionState> walk = {session.state()};

  // Login is asynchronous, so the first call only opens the page and reports NotReady; exactly one
  // page is opened, aimed at the Chollian mobile SMS address.
  EXPECT_EQ(coordinator.EnsureSession(), sms::Readiness::NotReady);
  walk.push_back(session.state());
  ASSERT_EQ(host.pages.size(), 1u);
  smstest::ScriptedPage& page = host.lastPage();
  EXPECT_EQ(page.navigations, std::vector<std::string>{"https://chol.test/mjoy/cholon/mobile2.php"});
  EXPECT_EQ(view.progress, std::vector<std::string>{"'천리안 서버'에 접속중"});

  // Loading the login form makes the session fill it at once, with no timer needed, and the
  // session moves from LoggingIn to Verifying.
  page.load(session.smsPageUrl(), "천리안 SMS 로그인", chollianLoginPage("user1", "pw'1"));
  walk.push_back(session.state());
  EXPECT_TRUE(page.ranScript(js::setInputByName("passwd", "pw'1")));

  // The count 7 comes from remainFree and the sender from the phone input. The test expects the
  // account's State to become 1 once the login is confirmed.
  page.load(session.smsPageUrl(), "천리안 SMS", chollianSmsPage("USER1", 7));
  host.advance(timing().loginWatchMs);
  walk.push_back(session.state());
  EXPECT_EQ(session.iAvailable, 7);
  EXPECT_EQ(session.SendPhoneNum, "0105551234");
  EXPECT_EQ(view.remaining.back(), "[천리안] 남은 문자: 7");
  EXPECT_EQ(view.status.back(), sms::kConnectedText);
  EXPECT_EQ(accounts[0].State, 1);

  const std::vector<std::string> to = {"01011112222", "01033334444", "01055556666"};
  // One recv_temp script per recipient, in list order, then addRecv1; the message goes into the
  // textarea with its newline as given. A script missing from this map would go unanswered.
  page.answers = {{js::setTextAreaByName("msg", "안녕\n하세요"), "1"},
                  {js::setInputByName("recv_temp", to[0]), "1"},
                  {js::setInputByName("recv_temp", to[1]), "1"},
                  {js::setInputByName("recv_temp", to[2]), "1"},
                  {js::callFunction({}, "addRecv1"), "1"},
                  {js::setInputByName("phone", "0105551234"), "1"},
                  {js::callNumbers("sendMsg", {1, 1, 0}), "1"}};
  // Succeeds while the session is Ready and moves it to Sent; the coordinator keeps the text in
  // PendingText and the recipients in SentTo until the send finishes.
  ASSERT_TRUE(coordinator.send(to, "0105551234", "안녕\n하세요"));
  walk.push_back(session.state());
  // Another send while this one is under way is refused and leaves it as it is.
  EXPECT_FALSE(coordinator.send({"01099998888"}, "0105551234", "다른 문자"));
  EXPECT_EQ(coordinator.PendingText, "안녕\n하세요");
  EXPECT_EQ(coordinator.SentTo, to);

  // The confirmation pop-up is answered in two timed steps: after one afterSendMs the session
  // closes it with closePop("N"); after another it reloads the SMS page to read the new count.
  smstest::ScriptedPage* popup = page.openPopup();
  popup->load("https://chol.test/mjoy/sms/confirm.php?r=1", "", {{js::bodyHtml(), "문자가 전송되었습니다."}});
  host.advance(timing().afterSendMs);
  EXPECT_TRUE(popup->ranScript(js::callFunction({}, "closePop", {"N"})));
  host.advance(timing().afterSendMs);
  // The SMS page is loaded again for the count the send left.
  EXPECT_EQ(page.navigations.back(), session.smsPageUrl());
  page.load(session.smsPageUrl(), "천리안 SMS", chollianSmsPage("USER1", 5));
  host.advance(timing().frameWaitMs);
  // TakeSent runs inside the count alarm, so the state passes Ready and falls to Idle before the
  // test can sample it; Ready is added by hand, and the view checks below confirm it.
  walk.push_back(SessionState::Ready);  // TakeSent inside the alarm; checked through the view below
  walk.push_back(session.state());

  EXPECT_EQ(walk, (std::vector<SessionState>{SessionState::Idle, SessionState::LoggingIn, SessionState::Verifying,
                                             SessionState::Ready, SessionState::Sent, SessionState::Ready,
                                             SessionState::Idle}));
  // The count the portal shows wins over the local estimate: 5 is reported, not
  // remainingAfterSend(7, 3) = 4.
  EXPECT_EQ(view.finishedWith, std::vector<int>{5}) << "the portal's count, not 7 - 3";
  EXPECT_EQ(view.remaining.back(), "[천리안] 남은 문자: 5");
  // Finishing a send closes the session: the account's State becomes 2, the page is released, and
  // the pending text is cleared.
  EXPECT_EQ(accounts[0].State, 2) << "closed after the send";
  EXPECT_EQ(session.page(), nullptr);
  EXPECT_TRUE(coordinator.PendingText.empty());
}

// Uses a count of 2 and three recipients so that the fallback estimate has to clamp at zero.
TEST_F(SessionTest, ASendWhoseCountCannotBeReadAgainLeavesTheEarlierCountLessItsNumbers) {
  std::vector<sms::SmsAccount> accounts = {{0, 2, "user1", "pw'1", &sessions.chollian()}};
  sms::SendCoordinator coordinator(accounts, sessions, view);
  coordinator.EnsureSession();
  chollianLogin(sessions.chollian(), 2);
  smstest::ScriptedPage& page = host.lastPage();
  const std::vector<std::string> to = {"01011112222", "01033334444", "01055556666"};
  page.answers = {{js::setTextAreaByName("msg", "x"), "1"},
                  {js::setInputByName("recv_temp", to[0]), "1"},
                  {js::setInputByName("recv_temp", to[1]), "1"},
                  {js::setInputByName("recv_temp", to[2]), "1"},
                  {js::callFunction({}, "addRecv1"), "1"},
                  {js::setInputByName("phone", "0105551234"), "1"},
                  {js::callNumbers("sendMsg", {1, 1, 0}), "1"}};
  ASSERT_TRUE(coordinator.send(to, "0105551234", "x"));
  page.openPopup()->load("https://chol.test/mjoy/sms/confirm.php", "", {{js::bodyHtml(), "문자가 전송되었습니다."}});
  // The SMS page never comes back after the send.
  host.advance(2 * timing().afterSendMs + timing().frameWaitMs * timing().frameWaitPolls);
  // With no page to read, the session reports the earlier count less the numbers sent:
  // remainingAfterSend(2, 3) = max(2 - 3, 0) = 0.
  EXPECT_EQ(view.finishedWith, std::vector<int>{0}) << "max(2 - 3, 0)";
  EXPECT_EQ(sessions.chollian().state(), SessionState::Idle);
}

// Each case logs in with 8 messages and sends to three numbers. Refused numbers leave SentTo but
// still count against the estimate: one refused gives 8 - 2 = 6, none refused gives 8 - 3 = 5.
TEST_F(SessionTest, ARefusalOfSomeNumbersLeavesTheOthersSentAndOfAllIsAFailure) {
  const std::vector<std::string> to = {"01011112222", "01033334444", "01055556666"};
  struct Case {
    const char* name;
    std::optional<std::string> failList;  // the confirmation's list of refused numbers
    std::vector<std::string> sentTo, refused;
    std::vector<int> finishedWith;
    std::vector<std::string> warnings;
  } cases[] = {
      {"none refused", std::nullopt, to, {}, {5}, {}},
      {"one refused", "010-3333-4444", {to[0], to[2]}, {to[1]}, {6}, {}},
      {"all refused",
       "010-1111-2222 / 010-3333-4444 / 010-5555-6666",
       to,
       {},
       {},
       {"천리안: 문자를 보내지 못했습니다. (다음 받는 사람에게는 문자가 전송되지 않았습니다: 01011112222, "
        "01033334444, 01055556666)"}},
  };
  for (const Case& c : cases) {
    // The host and view are emptied in place for each case, while the same Chollian session object
    // is reused across all three cases.
    host = {};
    view = {};
    sessions.chollian().iAvailable = 0;  // each case logs in afresh
    std::vector<sms::SmsAccount> accounts = {{0, 2, "user1", "pw'1", &sessions.chollian()}};
    sms::SendCoordinator coordinator(accounts, sessions, view);
    coordinator.EnsureSession();
    chollianLogin(sessions.chollian(), 8);
    smstest::ScriptedPage& page = host.lastPage();
    page.answers = {{js::setTextAreaByName("msg", "x"), "1"},
                    {js::setInputByName("recv_temp", to[0]), "1"},
                    {js::setInputByName("recv_temp", to[1]), "1"},
                    {js::setInputByName("recv_temp", to[2]), "1"},
                    {js::callFunction({}, "addRecv1"), "1"},
                    {js::setInputByName("phone", "0105551234"), "1"},
                    {js::callNumbers("sendMsg", {1, 1, 0}), "1"}};
    ASSERT_TRUE(coordinator.send(to, "0105551234", "x")) << c.name;
    page.openPopup()->load("https://chol.test/mjoy/sms/confirm.php", "",
                           {{js::bodyHtml(), "문자가 전송되었습니다."}, {js::innerHtmlById({}, "failList"), c.failList}});
    // The SMS page does not come back: the count is the earlier one less the numbers sent.
    host.advance(2 * timing().afterSendMs + timing().frameWaitMs * timing().frameWaitPolls);
    EXPECT_EQ(view.finishedWith, c.finishedWith) << c.name;
    EXPECT_EQ(view.warnings, c.warnings) << c.name;
    // When every number is refused, no count is reported. The send counts as a failure: one
    // warning lists the refused numbers, and the coordinator abandons the send once.
    if (c.finishedWith.empty()) {
      EXPECT_EQ(view.abandoned, 1) << c.name;
      continue;
    }
    EXPECT_EQ(coordinator.SentTo, c.sentTo) << c.name;
    EXPECT_EQ(coordinator.Refused, c.refused) << c.name;
  }
}

// remainingAfterSend subtracts recipients from the count and clamps at zero: 7 and 3 give 4, 3 and
// 3 give 0, 2 and 10 give 0.
TEST_F(SessionTest, RemainingCountIsNeverBelowZero) {
  struct Case {
    int available, recipients, remaining;
  } cases[] = {{7, 3, 4}, {3, 3, 0}, {2, 10, 0}, {0, 1, 0}};
  // shownFreeCount trims surrounding spaces (" 12 " gives 12); a negative, empty or non-numeric
  // text all give 0.
  for (const Case& c : cases)
    EXPECT_EQ(sms::CarrierSession::remainingAfterSend(c.available, c.recipients), c.remaining) << c.available;
  // What a portal shows as its count.
  for (const auto& [shown, count] : std::vector<std::pair<std::string, int>>{
           {" 12 ", 12}, {"0", 0}, {"-5", 0}, {"", 0}, {"많음", 0}})
    EXPECT_EQ(sms::shownFreeCount(shown), count) << shown;
}

// With no account the coordinator fails at once: it warns, opens the account settings once and
// opens no page.
TEST_F(SessionTest, NoAccountsAsksForOne) {
  std::vector<sms::SmsAccount> accounts;
  sms::SendCoordinator coordinator(accounts, sessions, view);
  EXPECT_EQ(coordinator.EnsureSession(), sms::Readiness::Failed);
  EXPECT_EQ(view.warnings, std::vector<std::string>{"무료문자 계정을 입력하세요."});
  EXPECT_EQ(view.settingsOpened, 1);
  EXPECT_TRUE(host.pages.empty());
}

// A login form that appears again after submitting is taken as a wrong password, so the session
// fails instead of waiting further.
TEST_F(SessionTest, AFailedLoginDropsTheWaitingMessage) {
  std::vector<sms::SmsAccount> accounts = {{0, 2, "user1", "pw", &sessions.chollian()}};
  sms::SendCoordinator coordinator(accounts, sessions, view);
  coordinator.PendingText = "보낼 문자";
  coordinator.EnsureSession();
  smstest::ScriptedPage& page = host.lastPage();
  page.load(sessions.chollian().smsPageUrl(), "천리안 SMS 로그인", chollianLoginPage("user1", "pw"));
  // The portal shows its login form again: wrong password.
  page.load(sessions.chollian().smsPageUrl(), "천리안 SMS 로그인", chollianLoginPage("user1", "pw"));
  host.advance(timing().loginWatchMs);
  EXPECT_EQ(sessions.chollian().state(), SessionState::Failed);
  EXPECT_EQ(view.warnings, std::vector<std::string>{"잘못된 아이디(user1) 또는 비밀번호입니다!"});
  // A failed login drops the waiting message and reports sendAbandoned once; the page stays
  // visible so the person can see it.
  EXPECT_TRUE(coordinator.PendingText.empty());
  EXPECT_EQ(view.abandoned, 1);
  EXPECT_TRUE(page.visible) << "the page is left to the user";
  // No status line shown during the login contains the password text.
  for (const std::string& s : view.status) EXPECT_EQ(s.find("pw"), std::string::npos) << s;
}

// Closing the session while a message waits drops that message, marks the account's State as 2 and
// returns the session to Idle.
TEST_F(SessionTest, AClosedSessionDropsTheWaitingMessage) {
  std::vector<sms::SmsAccount> accounts = {{0, 2, "user1", "pw", &sessions.chollian()}};
  sms::SendCoordinator coordinator(accounts, sessions, view);
  coordinator.PendingText = "보낼 문자";
  coordinator.EnsureSession();
  sessions.chollian().CloseSession();
  EXPECT_TRUE(coordinator.PendingText.empty());
  EXPECT_EQ(view.abandoned, 1);
  EXPECT_EQ(accounts[0].State, 2);
  EXPECT_EQ(sessions.chollian().state(), SessionState::Idle);
  // A later login finishes without sending anything.
  sessions.chollian().Login("user1", "pw'1");
  chollianLogin(sessions.chollian(), 3);
  EXPECT_EQ(sessions.chollian().state(), SessionState::Ready);
  EXPECT_EQ(view.logins, 1);
  EXPECT_EQ(view.resumed, 0);
}

// The password-change notice is passed by going back to the SMS page while staying in Verifying.
// The identity-theft notice restarts the login, and that restart is allowed only a limited number
// of times.
TEST_F(SessionTest, ChollianPassesItsNoticePagesButNotForEver) {
  sms::ChollianSession& session = sessions.chollian();
  std::vector<std::string> errors;
  session.OnError = [&](sms::CarrierSession&, const std::string& t) { errors.push_back(t); };
  session.Login("user1", "pw'1");
  smstest::ScriptedPage& page = host.lastPage();
  page.load(session.smsPageUrl(), "천리안 SMS 로그인", chollianLoginPage("user1", "pw'1"));
  // A password-change notice: the watch goes back to the SMS page.
  page.load("https://chol.test/notice", "안내", {{js::bodyHtml(), "비밀번호 변경 안내"}});
  host.advance(timing().loginWatchMs);
  EXPECT_EQ(page.navigations.back(), session.smsPageUrl());
  EXPECT_EQ(session.state(), SessionState::Verifying);
  // The identity-theft notice sends the session back to the login, a few times at most.
  for (int i = 0; i < 4; ++i) {
    page.load("https://chol.test/notice", "안내", {{js::bodyHtml(), "개인정보도용 주의"}});
    host.advance(timing().loginWatchMs);
    if (session.state() == SessionState::Failed) break;
    EXPECT_EQ(session.state(), SessionState::LoggingIn);
    // Back on the SMS page, still logged in: the watch starts again.
    page.load(session.smsPageUrl(), "천리안 SMS", {{js::bodyHtml(), "<input name=\"remainFree\">"}});
  }
  EXPECT_EQ(session.state(), SessionState::Failed);
  // However many rounds passed, the error is reported exactly once.
  EXPECT_EQ(errors, std::vector<std::string>{"오류가 발생하여 더이상 진행할 수 없습니다."});
}

// The notice sends the session back to the login page; when that page never
// comes, the login still ends after the page wait.
TEST_F(SessionTest, ChollianNoticeWhoseWayBackNeverLoadsEndsTheLogin) {
  // After the notice puts the session back into LoggingIn, one full pageWaitMs with no page
  // arriving ends the login with the generic error.
  sms::ChollianSession& session = sessions.chollian();
  std::vector<std::string> errors;
  session.OnError = [&](sms::CarrierSession&, const std::string& t) { errors.push_back(t); };
  session.Login("user1", "pw'1");
  smstest::ScriptedPage& page = host.lastPage();
  page.load(session.smsPageUrl(), "천리안 SMS 로그인", chollianLoginPage("user1", "pw'1"));
  page.load("https://chol.test/notice", "안내", {{js::bodyHtml(), "개인정보도용 주의"}});
  host.advance(timing().loginWatchMs);
  ASSERT_EQ(session.state(), SessionState::LoggingIn);
  host.advance(timing().pageWaitMs);
  EXPECT_EQ(session.state(), SessionState::Failed);
  EXPECT_EQ(errors, std::vector<std::string>{"오류가 발생하여 더이상 진행할 수 없습니다."});
}

// A zero read at the first watch poll is not reported; the count is reported only after
// loginWatchMs times loginWatchPolls, once, and no timer is left afterwards.
TEST_F(SessionTest, ChollianReportsAZeroCountOnceAfterTheWatch) {
  std::vector<sms::SmsAccount> accounts = {{0, 2, "user1", "pw'1", &sessions.chollian()}};
  sms::SendCoordinator coordinator(accounts, sessions, view);
  coordinator.EnsureSession();
  chollianLogin(sessions.chollian(), 0);
  EXPECT_EQ(view.logins, 0) << "a first 0 may be a count not yet updated";
  host.advance(timing().loginWatchMs * timing().loginWatchPolls);
  EXPECT_EQ(view.logins, 1);
  EXPECT_EQ(view.remaining.back(), "[천리안] 남은 문자: 0");
  EXPECT_TRUE(host.timers.empty()) << "the watch ended";
}

// SKT fills the id and password through setValueById and asks the person for the captcha by
// showing the page and informing them.
TEST_F(SessionTest, SktCaptchaWaitIsBoundedAndCancelsTheLogin) {
  sms::SktSession& session = sessions.skt();
  std::vector<std::string> errors;
  session.OnError = [&](sms::CarrierSession&, const std::string& t) { errors.push_back(t); };
  session.Login("skt1", "secret");
  smstest::ScriptedPage& page = host.lastPage();
  const std::string loginBody = "<input id=\"login_id\"><input id=\"login_pw\">";
  page.load("https://skt.test/login.do", "로그인 < 생각대로 이루어지는 세상",
            {{js::bodyHtml(), loginBody},
             {js::setValueById({}, "login_id", "skt1"), "1"},
             {js::setValueById({}, "login_pw", "secret"), "1"}});
  EXPECT_EQ(session.state(), SessionState::Verifying);
  EXPECT_EQ(host.informed, std::vector<std::string>{"보안문자를 입력해주세요."});
  EXPECT_TRUE(page.visible);
  // The captcha wait is captchaFirstMs plus captchaPollMs for each further poll; with captchaPolls
  // = 4 that is the first wait plus three polls, after which the login is cancelled and the
  // session returns to Idle.
  host.advance(timing().captchaFirstMs + timing().captchaPollMs * (timing().captchaPolls - 1));
  EXPECT_EQ(session.state(), SessionState::Idle);
  EXPECT_EQ(errors, std::vector<std::string>{"SK 텔레콤: 'skt1' 접속이 취소되었습니다."});
  EXPECT_TRUE(host.timers.empty());
}

// When the profile is already logged in, the SMS page loads straight away. Unlike Chollian and KT,
// a zero count (" 0 ", spaces trimmed) is reported at once, without a watch.
TEST_F(SessionTest, SktAlreadyLoggedInReportsItsCountOnceEachLoginEvenWhenZero) {
  sms::SktSession& session = sessions.skt();
  std::vector<int> alarms;
  session.OnAlarm = [&](sms::CarrierSession&, int n) { alarms.push_back(n); };
  const std::map<std::string, std::optional<std::string>> smsPage = {
      {js::bodyHtml(), "<img src=\"/twd/img/mypage/h1_sms_send.png\"><iframe name=\"ifr_body\"></iframe>"},
      {js::innerHtmlById("ifr_body", "gFreeCnt"), " 0 "},
      {js::valueById("ifr_body", "userMdn"), "01099998888"}};
  for (int login = 1; login <= 2; ++login) {
    session.Login("skt1", "secret");
    smstest::ScriptedPage& page = host.lastPage();
    page.load(session.smsPageUrl(), "문자보내기 | T 월드", smsPage);
    // Reloading the same page within one login raises no second alarm; the test expects exactly
    // one alarm per login.
    page.load(session.smsPageUrl(), "문자보내기 | T 월드", smsPage);  // a reload changes nothing
    EXPECT_EQ(session.state(), SessionState::Ready);
    EXPECT_EQ(alarms, std::vector<int>(login, 0));
  }
  // The second login reuses the page the session already owns instead of opening another.
  EXPECT_EQ(host.pages.size(), 1u) << "the session's own page is taken over";
  EXPECT_TRUE(host.informed.empty()) << "no captcha when already logged in";
  EXPECT_EQ(session.SendPhoneNum, "01099998888");

  // Another account of the carrier: the profile's login is dropped first.
  session.Login("skt2", "other");
  EXPECT_EQ(host.forgotten, std::vector<int>{sms::kCarrierSkt});
  EXPECT_EQ(host.pages.size(), 2u);
}

// The SKT send runs inside the ifr_body frame. Recipients go into fields numbered from 1
// (trList_pnum_1 to trList_pnum_3). The refused numbers are read from sendFail and matched against
// the numbers that were sent.
TEST_F(SessionTest, SktReadsTheRefusedNumbersUnderItsAnswer) {
  sms::SktSession& session = sessions.skt();
  std::vector<int> alarms;
  session.OnAlarm = [&](sms::CarrierSession&, int n) { alarms.push_back(n); };
  session.Login("skt1", "secret");
  smstest::ScriptedPage& page = host.lastPage();
  page.load(session.smsPageUrl(), "문자보내기 | T 월드",
            {{js::bodyHtml(), "<img src=\"/twd/img/mypage/h1_sms_send.png\"><iframe name=\"ifr_body\"></iframe>"},
             {js::innerHtmlById("ifr_body", "gFreeCnt"), "5"},
             {js::valueById("ifr_body", "userMdn"), "01099998888"}});
  ASSERT_EQ(alarms, std::vector<int>{5});
  const std::vector<std::string> to = {"01011112222", "01033334444", "01055556666"};
  page.answers = {{js::setValueById("ifr_body", "userMdn", "01099998888"), "1"},
                  {js::callDollar("ifr_body", "#txMessage", "htmlarea", {"pasteHTML", js::messageHtml("hi")}), "1"},
                  {js::callFunction("ifr_body", "sendmsg_click"), "1"},
                  {js::clickByClass("ifr_body", "org_btnBig w40 btn_ok"), "1"},
                  {js::innerHtmlById("ifr_body", "sendResult"), "문자가 전송되었습니다."},
                  {js::innerHtmlById("ifr_body", "sendFail"), "전송 실패 <b>010-1111-2222, 010-5555-6666</b>"},
                  {js::innerHtmlById("ifr_body", "gFreeCnt"), "4"}};
  for (std::size_t i = 0; i < to.size(); ++i)
    page.answers[js::setValueByName("ifr_body", "trList_pnum_" + std::to_string(i + 1), to[i])] = "1";
  ASSERT_TRUE(session.SendSMS(to, "01099998888", "hi"));
  // After two afterSendMs the session has read sendResult, sendFail and the new gFreeCnt of 4, so
  // the alarm list grows from {5} to {5, 4}.
  host.advance(2 * timing().afterSendMs);
  EXPECT_EQ(alarms, (std::vector<int>{5, 4}));
  EXPECT_EQ(session.refusedNumbers(), (std::vector<std::string>{to[0], to[2]}));
  EXPECT_TRUE(session.TakeSent());
}

// A refused certificate fails the login at once, and its message names the certificate, so it is
// not mistaken for a wrong password.
TEST_F(SessionTest, ARefusedCertificateEndsTheLoginWithItsOwnMessage) {
  sms::SktSession& session = sessions.skt();
  std::string error;
  session.OnError = [&](sms::CarrierSession&, const std::string& t) { error = t; };
  session.Login("skt1", "secret");
  host.lastPage().refuseCertificate();
  EXPECT_EQ(session.state(), SessionState::Failed);
  EXPECT_NE(error.find("보안 인증서"), std::string::npos) << error;
  EXPECT_EQ(error.find("비밀번호"), std::string::npos) << "not a wrong password";
}

// A page that is neither the login nor the SMS page ends the login only after pageWaitMs, with the
// generic error.
TEST_F(SessionTest, ALoginWithoutTheExpectedPageEndsAfterThePageWait) {
  sms::SktSession& session = sessions.skt();
  std::string error;
  session.OnError = [&](sms::CarrierSession&, const std::string& t) { error = t; };
  session.Login("skt1", "secret");
  host.lastPage().load("https://skt.test/moved", "이사했습니다", {{js::bodyHtml(), "<p>서비스 종료</p>"}});
  host.advance(timing().pageWaitMs);
  EXPECT_EQ(session.state(), SessionState::Failed);
  EXPECT_EQ(error, "오류가 발생하여 더이상 진행할 수 없습니다.");
}

}  // namespace

namespace {

namespace js = web::scripts;
using sms::SessionState;

// Each case gets a fresh KtMobileSession built on the same host, so cases that reset the host must
// also drop the old session.
class KtSessionTest : public ::testing::Test {
 protected:
  // Default timing unless a case passes its own. The callbacks are wired before Login so no alarm
  // or error is missed, and the login starts with the account kt1.
  void start(sms::SessionTiming t = {}) {
    session = std::make_unique<sms::KtMobileSession>(host, sms::PortalConfig::at("https://kt.test"), t);
    session->OnAlarm = [this](sms::CarrierSession&, int n) { alarms.push_back(n); };
    session->OnError = [this](sms::CarrierSession&, const std::string& e) { errors.push_back(e); };
    session->Login("kt1", "p'w");
  }
  // The login form, whose fields hold what was typed at once.
  void loginPage() {
    host.lastPage().load(session->loginPageUrl(), "로그인 | olleh",
                         {{js::bodyHtml(), "<form name=\"authWebOlleh\"><input name=\"password1\"></form>"},
                          {js::focusEmptyFormField("authWebOlleh", "userId"), "1"},
                          {js::focusEmptyFormField("authWebOlleh", "password1"), "1"},
                          {js::focusFormField("authWebOlleh", "captcha"), "1"},
                          {js::formFieldValue("authWebOlleh", "userId"), "kt1"},
                          {js::formFieldValue("authWebOlleh", "password1"), "p'w"}});
  }
  // The mobile SMS page with `free` messages left.
  std::map<std::string, std::optional<std::string>> smsPage(int free) {
    return {{js::bodyHtml(), "<span id=\"_freeSMS\">" + std::to_string(free) + "</span>"},
            {js::styleDisplayById({}, "wrapS1"), "none"},
            {js::innerHtmlById({}, "_freeSMS"), std::to_string(free)},
            {js::valueById({}, "sendPhone"), "01044445555"}};
  }
  void loadSmsPage(int free) { host.lastPage().load(session->smsPageUrl(), "[폰서비스] 문자보내기", smsPage(free)); }

  smstest::ManualHost host;
  std::unique_ptr<sms::KtMobileSession> session;
  std::vector<int> alarms;
  std::vector<std::string> errors;
};

// The captcha budget is max(captchaPolls, 1) polls. For polls = 3 the cancel comes at
// captchaFirstMs + 2 * captchaPollMs. For 0 and -2 it comes at captchaFirstMs exactly.
TEST_F(KtSessionTest, TypesIdAndPasswordThenGivesThePersonAFixedCaptchaBudget) {
  for (int polls : {3, 0, -2}) {
    sms::SessionTiming t;
    t.captchaPolls = polls;
    host = {};
    errors.clear();
    start(t);
    loginPage();
    smstest::ScriptedPage& page = host.lastPage();
    host.advance(2 * t.typingPollMs);
    // After two typing polls the page received the id and password as keystrokes, so typed reads
    // "kt1p'w".
    EXPECT_EQ(page.typed, "kt1p'w") << "keys, not values set by script";
    EXPECT_TRUE(page.visible);
    EXPECT_EQ(session->state(), SessionState::Verifying);
    EXPECT_EQ(host.informed, std::vector<std::string>{"보안문자를 입력해주세요."});
    const int budget = std::max(polls, 1);
    // One millisecond before the budget ends the session is still Verifying; the final millisecond
    // cancels it, which pins the deadline exactly.
    host.advance(t.captchaFirstMs + t.captchaPollMs * (budget - 1) - 1);
    EXPECT_EQ(session->state(), SessionState::Verifying) << polls;
    host.advance(1);
    EXPECT_EQ(session->state(), SessionState::Idle) << polls;
    EXPECT_EQ(errors, std::vector<std::string>{"KT 올레 모바일: 'kt1' 접속이 취소되었습니다."}) << polls;
    // The session is dropped before the host is reset for the next polls value.
    session.reset();
  }
}

// Any message box raised while the person is solving the captcha is taken as a wrong id, password
// or captcha, and the login fails.
TEST_F(KtSessionTest, AMessageBoxDuringTheCaptchaIsAWrongLogin) {
  start();
  loginPage();
  host.advance(2 * sms::SessionTiming{}.typingPollMs);
  host.lastPage().raiseDialog("아이디 또는 비밀번호가 맞지 않습니다.");
  EXPECT_EQ(session->state(), SessionState::Failed);
  EXPECT_EQ(errors, std::vector<std::string>{"잘못된 아이디(kt1)/비밀번호 또는 잘못된 보안문자 입력입니다!"});
}

// A zero count is held back until the full login watch has passed, then reported once; the sender
// number is read from sendPhone.
TEST_F(KtSessionTest, AZeroCountIsTakenOnceTheWatchIsSpent) {
  start();
  loadSmsPage(0);
  EXPECT_TRUE(alarms.empty()) << "a first 0 may be a count not yet updated";
  host.advance(sms::SessionTiming{}.loginWatchMs * sms::SessionTiming{}.loginWatchPolls);
  EXPECT_EQ(alarms, std::vector<int>{0});
  EXPECT_EQ(session->SendPhoneNum, "01044445555");
  EXPECT_EQ(session->state(), SessionState::Ready);
}

// The send goes through a confirmation pop-up answered with SendAction, then an after-send pop-up
// whose address carries the refused numbers after fail=; the count is read again from the SMS
// page.
TEST_F(KtSessionTest, TheAfterSendAddressNamesTheNumbersThePortalRefused) {
  const sms::SessionTiming t;
  start();
  loadSmsPage(9);
  smstest::ScriptedPage& page = host.lastPage();
  const std::vector<std::string> to = {"01011112222", "01033334444"};
  page.answers = {{js::bodyHtml("frmEdit"), ""},
                  {js::callFunction({}, "recvPhone_init"), "1"},
                  {js::setStyleDisplayById({}, "initmsg", "none"), "1"},
                  {js::setBodyHtml("frmEdit", "hi"), "1"},
                  {js::setValueById({}, "recvPhone", to[0]), "1"},
                  {js::setValueById({}, "recvPhone", to[1]), "1"},
                  {js::callFunction({}, "_directAddListBtn"), "1"},
                  {js::clickByClass({}, "sendsms_btn_1"), "1"}};
  ASSERT_TRUE(session->SendSMS(to, "", "hi"));
  page.openPopup()->load("https://kt.test/MustOllehWeb/msgSend/MsgBeforeCheck.asp?zone=0", "문자 발송 확인",
                         {{js::bodyHtml(), "<p>문자를 보내시겠습니까?</p>"}, {js::callFunction({}, "SendAction"), "1"}});
  host.advance(t.afterSendMs);
  page.openPopup()->load("https://kt.test/MustOllehWeb/msgSend/popup/blank.asp?fail=01033334444", "", {});
  host.advance(t.afterSendMs);
  loadSmsPage(8);
  host.advance(t.frameWaitMs);
  EXPECT_TRUE(errors.empty());
  // The count is reported twice, 9 at login and 8 after the send, and only the number named in the
  // address is taken as refused.
  EXPECT_EQ(alarms, (std::vector<int>{9, 8}));
  EXPECT_EQ(session->refusedNumbers(), std::vector<std::string>{to[1]});
}

// A send counts as done only when the portal answers. No pop-up, a pop-up asking for a code sent
// to the phone, or no after-send page all end the session as Failed, each with its own error text.
TEST_F(KtSessionTest, ASendEndsOnlyWithThePortalsAnswer) {
  const sms::SessionTiming t;
  struct Case {
    const char* name;
    std::optional<std::string> popupBody;  // the question pop-up, if the portal opens one
    std::string error;
  } cases[] = {
      {"no pop-up", std::nullopt, "KT 올레 모바일: 문자 전송을 확인하지 못했습니다."},
      {"code to the phone", "<button>인증번호 받기</button>", "'KT 올레 모바일 본인인증'이 필요합니다."},
      {"no after-send page", "<p>문자를 보내시겠습니까?</p>", "KT 올레 모바일: 문자 전송을 확인하지 못했습니다."},
  };
  for (const Case& c : cases) {
    host = {};
    errors.clear();
    alarms.clear();
    start();
    loadSmsPage(9);
    ASSERT_EQ(alarms, std::vector<int>{9}) << c.name;
    smstest::ScriptedPage& page = host.lastPage();
    // The message is HTML-escaped before it goes into frmEdit: < and > become &lt; and &gt;, &
    // becomes &amp;, ' becomes &#39; and a newline becomes <br>.
    const std::string html = "a &lt;b&gt; &amp; &#39;q&#39;<br>둘째";
    page.answers = {{js::bodyHtml("frmEdit"), ""},
                    {js::callFunction({}, "recvPhone_init"), "1"},
                    {js::setStyleDisplayById({}, "initmsg", "none"), "1"},
                    {js::setBodyHtml("frmEdit", html), "1"},
                    {js::setValueById({}, "recvPhone", "01011112222"), "1"},
                    {js::callFunction({}, "_directAddListBtn"), "1"},
                    {js::clickByClass({}, "sendsms_btn_1"), "1"}};
    ASSERT_TRUE(session->SendSMS({"01011112222"}, "", "a <b> & 'q'\n둘째")) << c.name;
    EXPECT_EQ(session->state(), SessionState::Sent) << "the message went in HTML-escaped: " << c.name;
    smstest::ScriptedPage* popup = nullptr;
    if (c.popupBody) {
      popup = page.openPopup();
      popup->load("https://kt.test/MustOllehWeb/msgSend/MsgBeforeCheck.asp?zone=0", "문자 발송 확인",
                  {{js::bodyHtml(), *c.popupBody}, {js::callFunction({}, "SendAction"), "1"}});
    }
    // Waits afterSendMs times (2 * confirmPolls + 1), longer than the session's whole confirmation
    // wait, so every case has reached its end.
    host.advance(t.afterSendMs * (2 * t.confirmPolls + 1));
    EXPECT_EQ(session->state(), SessionState::Failed) << c.name;
    EXPECT_EQ(errors, std::vector<std::string>{c.error}) << c.name;
    // None of the cases reads the count again after the send, so the login alarm stays the only
    // one.
    EXPECT_EQ(alarms.size(), 1u) << c.name;
    // For the identity case the question pop-up is made visible to the person rather than closed.
    if (c.error == sms::kKtIdentityText) {
      EXPECT_TRUE(popup->visible) << "shown to the person";
    }
    session.reset();
  }
}

}  // namespace
