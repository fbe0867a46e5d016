/*
 * Drives the SK Telecom portal through its login page, its security-character check and the SMS
 * frame. DocumentComplete runs on each load while the session is attached and fills the login
 * form. It then detaches and hands control to captchaTick, a flow timer that polls until the
 * person has passed the check or the countdown runs out. readCounters reads the free count and the
 * account's own number from the frame, retrying while the frame is missing. SendSMS fills and
 * submits the frame's form, and afterSendTick answers the portal's question and polls for its
 * result before FinishSend.
 */
#include "sms/skt_session.h"

#include "base/text.h"
#include "web/page_scripts.h"

namespace sms {

namespace scripts = web::scripts;

namespace {

// Id of the iframe that holds the SMS form; every frame script below targets it, and its presence
// in a page body marks the SMS page.
constexpr const char* kFrame = "ifr_body";
// Image paths whose presence in a page body tells a logged-in page apart from the identity check
// page.
constexpr const char* kLoggedInMarker = "/twd/img/mypage/h1_sms_send.png";
constexpr const char* kIdentityMarker = "/twd/img/global/h2_certify_ipin.png";
// While the page title contains this, the person is still on the login page and captchaTick keeps
// waiting.
constexpr const char* kLoginTitle = "로그인 < 생각대로 이루어지는 세상";
constexpr const char* kUnknownIdMarker = "등록되지 않은 아이디";
constexpr const char* kIdentityText = "SK텔레콤에서는 월1회 '본인인증'이 필요합니다.";
// Class of the button that answers the portal's question after sendmsg_click; phase 1 of
// afterSendTick clicks it.
constexpr const char* kConfirmClass = "org_btnBig w40 btn_ok";
// The portal's answer in the frame once it has taken the message.
constexpr const char* kSentMarker = "문자가 전송되었습니다";
// Element of the frame that lists the refused numbers once the send has been answered.
constexpr const char* kRefusedId = "sendFail";
// Appended to Portals.skt to make the SMS page address, which is used both for a new window and
// for a reused one.
constexpr const char* kSmsPath = "/normal.do?serviceId=S_ETC_0031&viewId=V_CENT0415";

}  // namespace

SktSession::SktSession(web::SessionHost& host, PortalConfig portals, SessionTiming timing)
    : CarrierSession(host, std::move(portals), timing) {
  // Only pages at the host and port of Portals.skt may receive the id and the password.
  InitSession(kCarrierSkt, "SK 텔레콤", {Portals.skt});
}

std::string SktSession::smsPageUrl() const { return Portals.skt + kSmsPath; }

void SktSession::Login(const std::string& userId, const std::string& password) {
  // Pop-ups at these two addresses are closed as they load; other pop-ups stay open for the flow.
  ClosePopupsAt({Portals.skt + "/common/popup/popup_notice_pw.html", Portals.sktMessage + "/html/savemsg/popup.html"});
  StartSession(userId, password, smsPageUrl(), smsPageUrl());
}

bool SktSession::CanAdopt(const std::string& url, const std::string& title) const {
  // Besides the base's kinds, a page at the portal's host showing login_fail.jsp may be taken
  // over.
  return CarrierSession::CanAdopt(url, title) ||
         (hostOf(url) == hostOf(Portals.skt) && base::contains(url, "login_fail.jsp"));
}

void SktSession::DocumentComplete() {
  // A failed session ignores further loads, such as that of the page shown to the person with the
  // failure message.
  if (State == SessionState::Failed) return;
  CarrierSession::DocumentComplete();
  const std::string body = BodyHtml();
  // An empty body decides nothing; the next load calls here again.
  if (body.empty()) return;
  // Being on the SMS page, by its address, its title or its frame, makes the session Ready
  // whatever the earlier state, so a profile that is still logged in skips the login form.
  if (Browser->url() == smsPageUrl() || base::startsWith(Browser->title(), "문자보내기") ||
      base::contains(body, kFrame))
    State = SessionState::Ready;
  // During login, the login_pw field means the login form is shown; without it the page is some
  // other step.
  if (State == SessionState::LoggingIn) {
    if (!base::contains(body, "login_pw")) {
      if (base::contains(body, kLoggedInMarker)) {
        State = SessionState::Ready;
        // A logged-in page that is not the SMS page: the hidden navigation's own load reaches the
        // Ready branch and reads the counters.
        Navigate(smsPageUrl(), false);
      } else if (base::contains(body, kIdentityMarker)) {
        FailWithMessage(kIdentityText);
      }
      return;  // any other page: the next one decides
    }
    fillLoginForm();
    return;
  }
  // Ready here is the SMS page reached by a load; readCounters polls for the frame if it is not in
  // place yet.
  if (State == SessionState::Ready) readCounters(Timing.frameWaitPolls);
}

void SktSession::fillLoginForm() {
  // When the page is not at the carrier's login address, OnLoginPageOrFail has already failed the
  // session.
  if (!OnLoginPageOrFail()) return;
  // A script that returns nothing means the field is missing, so the form is not the expected one
  // and the session stops.
  if (!Run(scripts::setValueById({}, "login_id", UserId)) || !Run(scripts::setValueById({}, "login_pw", UserPasswd))) {
    FailWithMessage(kCannotContinue);
    return;
  }
  Run(scripts::callFunction({}, "chkMainValue"));
  // Detaching keeps DocumentComplete out of the pages the person steps through; captchaTick polls
  // them instead until readCounters attaches again.
  Detach();
  State = SessionState::Verifying;
  // With the default timing there are at most 30 ticks: the first after 5000 ms, the rest 10000 ms
  // apart, just under five minutes in all.
  Countdown = Timing.captchaPolls;
  // The page is shown so that the person can type the security characters.
  Browser->setVisible(true);
  Host.inform("문자 전송", "보안문자를 입력해주세요.");
  StartFlowTimer(Timing.captchaFirstMs, [this] { captchaTick(); });
}

// Polls the page while the person types the security characters.  Every way
// out is bounded by the countdown.
void SktSession::captchaTick() {
  Status(base::format("%s: '%s' 보안문자 입력 대기중입니다...", CarrierName.c_str(), UserId.c_str()));
  if (!Browser) {
    giveUp();
    return;
  }
  // The countdown is still full only on the first tick, so the page is scrolled half a screen just
  // once.
  if (Countdown == Timing.captchaPolls) Run(scripts::scrollHalfScreen());
  const std::string body = BodyHtml();
  if (base::contains(body, kUnknownIdMarker)) {
    FailWithMessage(wrongIdText(UserId));
    return;
  }
  if (base::contains(body, kIdentityMarker)) {
    FailWithMessage(kIdentityText);
    return;
  }
  // Still on the login page: wait for the person. When the countdown runs out the login is
  // cancelled through giveUp instead of failing.
  if (base::contains(Browser->title(), kLoginTitle)) {
    if (--Countdown > 0)
      StartFlowTimer(Timing.captchaPollMs, [this] { captchaTick(); });
    else
      giveUp();
    return;
  }
  Status(base::format("%s: '%s' 아이디 인증중입니다...", CarrierName.c_str(), UserId.c_str()));
  if (!base::contains(body, kFrame)) {
    // Past the login, but not on the SMS page yet.
    if (--Countdown > 0)
      StartFlowTimer(Timing.captchaPollMs, [this] { captchaTick(); });
    else
      FailWithMessage(kCannotContinue);
    return;
  }
  // On the SMS page: hide it again and clear the countdown; readCounters switches to Ready and
  // attaches.
  Browser->setVisible(false);
  Countdown = 0;
  readCounters(Timing.frameWaitPolls);
}

// Drops back to Idle and forgets the page; the cancel error is raised only while iAvailable is 0.
void SktSession::giveUp() {
  State = SessionState::Idle;
  ForgetBrowser();
  if (iAvailable == 0) Error(cancelledText(CarrierName, UserId));
}

// framePolls bounds the retries: with the defaults, 10 more looks 500 ms apart before the session
// fails.
void SktSession::readCounters(int framePolls) {
  // The first call after the login switches to Ready, clears the status and attaches, so that
  // later loads reach DocumentComplete again.
  if (State != SessionState::Ready) {
    State = SessionState::Ready;
    Status("");
    Attach();
  }
  const std::optional<std::string> count = Run(scripts::innerHtmlById(kFrame, "gFreeCnt"));
  if (!count) {
    // The frame (or its counter) is not there yet.
    if (framePolls > 0)
      StartFlowTimer(Timing.frameWaitMs, [this, framePolls] { readCounters(framePolls - 1); });
    else
      FailWithMessage(kCannotContinue);
    return;
  }
  // The own number comes from the frame's userMdn field; it is empty when that field cannot be
  // read.
  SendPhoneNum = Run(scripts::valueById(kFrame, "userMdn")).value_or("");
  const int free = shownFreeCount(*count);
  // A count of 0 is reported once per login too, so that nobody waits for it.
  if (free != iAvailable || !CountersRead) {
    CountersRead = true;
    iAvailable = free;
    Alarm(free);
  }
  // Detached after the read, so the loads caused by a send are handled by afterSendTick and not by
  // DocumentComplete.
  Detach();
}

bool SktSession::SendSMS(const std::vector<std::string>& recipients, const std::string& sender,
                      const std::string& text) {
  // SendMessage switches to Sent first, so a second SendSMS returns false until TakeSent turns the
  // state back to Ready.
  if (State != SessionState::Ready || !Browser) return false;
  SendMessage(recipients);
  bool ok = Run(scripts::setValueById(kFrame, "userMdn", sender)).has_value() &&
            Run(scripts::callDollar(kFrame, "#txMessage", "htmlarea", {"pasteHTML", scripts::messageHtml(text)}))
                .has_value();
  // Recipients go into the fields named trList_pnum_1, trList_pnum_2 and so on, in order; the
  // first failing script ends the loop.
  for (std::size_t i = 0; ok && i < recipients.size(); ++i)
    ok = Run(scripts::setValueByName(kFrame, base::format("trList_pnum_%zu", i + 1), recipients[i])).has_value();
  ok = ok && Run(scripts::callFunction(kFrame, "sendmsg_click")).has_value();
  if (!ok) {
    FailWithMessage(kCannotContinue);
    // True even here: the send was accepted and then failed with a message, unlike the false
    // returned for a session that was not Ready.
    return true;
  }
  Detach();
  // Phase 1 runs after afterSendMs; the poll budget confirmPolls (6 by default) is spent only in
  // phase 2.
  StartFlowTimer(Timing.afterSendMs, [this] { afterSendTick(1, Timing.confirmPolls); });
  return true;
}

// Phase 1 confirms the portal's question; phase 2 waits for its answer.
void SktSession::afterSendTick(int phase, int polls) {
  // A tick left over from a send that has since failed or finished does nothing.
  if (State != SessionState::Sent) return;
  if (!Browser) {
    FailWithMessage(base::format("%s: 문자 전송을 확인하지 못했습니다.", CarrierName.c_str()));
    return;
  }
  if (phase == 1) {
    // Any answer other than the text 1, including no answer at all, means the button was not
    // clicked.
    if (Run(scripts::clickByClass(kFrame, kConfirmClass)).value_or("0") != "1") {
      FailWithMessage(base::format("%s: 문자 전송 확인 단추를 찾지 못했습니다.", CarrierName.c_str()));
      return;
    }
    StartFlowTimer(Timing.afterSendMs, [this, polls] { afterSendTick(2, polls); });
    return;
  }
  const std::optional<std::string> answer = Run(scripts::innerHtmlById(kFrame, "sendResult"));
  if (answer && base::contains(*answer, kSentMarker)) {
    // Numbers the portal did not take are listed under the answer.
    if (!TakeRefusals(Run(scripts::innerHtmlById(kFrame, kRefusedId)).value_or(""))) return;
    // The answer shows the count the send left.
    int count = 0;
    const std::optional<std::string> free = Run(scripts::innerHtmlById(kFrame, "gFreeCnt"));
    // The count is parsed after trimming; when it cannot be read, FinishSend works from what the
    // send left of the earlier count.
    if (free && base::parseInt(base::trim(*free), count))
      FinishSend(count);
    else
      FinishSend();
    return;
  }
  // A non-empty answer without the sent marker is the portal's refusal, and its text is shown in
  // the failure.
  if (answer && !answer->empty()) {
    FailWithMessage(base::format("%s: 문자를 보내지 못했습니다. (%s)", CarrierName.c_str(), base::trim(*answer).c_str()));
    return;
  }
  // An empty answer keeps the polling going: with the defaults, phase 2 looks 6 times in all, 5000
  // ms apart, before the send fails.
  if (polls > 1)
    StartFlowTimer(Timing.afterSendMs, [this, polls] { afterSendTick(2, polls - 1); });
  else
    FailWithMessage(base::format("%s: 문자 전송을 확인하지 못했습니다.", CarrierName.c_str()));
}

}  // namespace sms
