#include "sms/chollian_session.h"

#include "base/text.h"
#include "web/page_scripts.h"

namespace sms {

namespace scripts = web::scripts;

namespace {

constexpr const char* kSmsPath = "/mjoy/cholon/mobile2.php";
constexpr const char* kConfirmPath = "/mjoy/sms/confirm.php";
constexpr const char* kSentMarker = "문자가 전송되었습니다";
constexpr const char* kRefusedId = "failList";
// The portal shows its identity-theft notice now and then; going back to the
// SMS page passes it.  More than this many in one login is not a notice.
constexpr int kMaxNoticeReturns = 3;

}  // namespace

ChollianSession::ChollianSession(web::SessionHost& host, PortalConfig portals, SessionTiming timing)
    : CarrierSession(host, std::move(portals), timing) {
  // The SMS page shows the login form itself; the login host shows it again
  // after a login it did not take.
  InitSession(kCarrierChollian, "천리안", {Portals.chollian, Portals.chollianLogin});
}

std::string ChollianSession::smsPageUrl() const { return Portals.chollian + kSmsPath; }

void ChollianSession::Login(const std::string& userId, const std::string& password) {
  NoticeReturns = 0;
  LoadsAtSubmit = -1;
  StartSession(userId, password, smsPageUrl(), smsPageUrl());
}

bool ChollianSession::CanAdopt(const std::string& url, const std::string& title) const {
  return CarrierSession::CanAdopt(url, title) || hostOf(url) == hostOf(Portals.chollianLogin);
}

void ChollianSession::DocumentComplete() {
  CarrierSession::DocumentComplete();
  if (State == SessionState::Failed) return;
  const std::string body = BodyHtml();
  if (body.empty()) return;
  if (State == SessionState::LoggingIn) {
    if (base::contains(body, "username")) {
      if (!OnLoginPageOrFail()) return;
      if (!Run(scripts::setInputByName("username", UserId)) || !Run(scripts::setInputByName("passwd", UserPasswd)) ||
          !Run(scripts::callFunction({}, "ExecuteSubmit"))) {
        FailWithMessage(kCannotContinue);
        return;
      }
      State = SessionState::Verifying;
      LoadsAtSubmit = PageLoads;
      startLoginWatch();
    } else if (base::contains(body, "remainFree")) {
      startLoginWatch();
    }
    return;
  }
  if (State == SessionState::Ready) readCounters();
}

void ChollianSession::startLoginWatch() {
  Detach();
  Countdown = Timing.loginWatchPolls;
  StartFlowTimer(Timing.loginWatchMs, [this] { loginWatchTick(); });
}

// Every branch that waits again spends the countdown, so the watch ends.
void ChollianSession::loginWatchTick() {
  if (!Browser) {
    State = SessionState::Idle;
    if (iAvailable == 0) Error(cancelledText(CarrierName, UserId));
    return;
  }
  if (State == SessionState::Verifying)
    Status(base::format("%s: '%s' 아이디 인증중입니다...", CarrierName.c_str(), UserId.c_str()));
  auto again = [this](int ms) {
    if (--Countdown > 0)
      StartFlowTimer(ms, [this] { loginWatchTick(); });
    else
      FailWithMessage(kCannotContinue);
  };
  const std::string body = BodyHtml();
  if (body.empty()) {
    again(Timing.loginWatchBlankMs);
    return;
  }
  if (PageLoads == LoadsAtSubmit) {
    // The portal has not answered the login form yet.
    again(Timing.loginWatchMs);
    return;
  }
  if (base::contains(body, "개인정보도용")) {
    if (++NoticeReturns > kMaxNoticeReturns) {
      FailWithMessage(kCannotContinue);
      return;
    }
    Status("");
    State = SessionState::LoggingIn;
    Attach();
    Navigate(NewWindowUrl, false);
    return;
  }
  if (base::contains(body, base::toUpperAscii(UserId)) && base::contains(body, "remainFree")) {
    readCounters();
    if (State != SessionState::Ready) return;
    if (iAvailable != 0 || Countdown < 1) return;
    // Still 0: the next look reports it once the countdown is spent.
    --Countdown;
    StartFlowTimer(Timing.loginWatchMs, [this] { loginWatchTick(); });
    return;
  }
  if (!base::contains(body, "name=\"username\"")) {
    if (base::contains(body, "비밀번호 변경")) Navigate(ReuseWindowUrl, false);
    again(Timing.loginWatchMs);
    return;
  }
  FailWithMessage(wrongIdText(UserId));
}

bool ChollianSession::readCounters() {
  if (State != SessionState::Ready) {
    State = SessionState::Ready;
    Status("");
  }
  if (!base::contains(BodyHtml(), "remainFree")) return false;
  SendPhoneNum = Run(scripts::inputByName("phone")).value_or("");
  const int count = shownFreeCount(Run(scripts::inputByName("remainFree")).value_or(""));
  --Countdown;
  if (Countdown <= 0 && count == 0) {
    // The count stays 0: report it, once.
    iAvailable = 0;
    CountersRead = true;
    Alarm(0);
  } else if (iAvailable > 0 && count == 0) {
    // The portal may not have updated the count yet.
    startLoginWatch();
    return true;
  } else if (count != iAvailable) {
    iAvailable = count;
    CountersRead = true;
    Alarm(count);
  }
  Detach();
  return true;
}

bool ChollianSession::SendSMS(const std::vector<std::string>& recipients, const std::string& sender,
                        const std::string& text) {
  if (State != SessionState::Ready || !Browser) return false;
  SendMessage(recipients);
  bool ok = Run(scripts::setTextAreaByName("msg", text)).has_value();
  for (std::size_t i = 0; ok && i < recipients.size(); ++i)
    ok = Run(scripts::setInputByName("recv_temp", recipients[i])) && Run(scripts::callFunction({}, "addRecv1"));
  ok = ok && Run(scripts::setInputByName("phone", sender)) &&
       Run(scripts::callNumbers("sendMsg", {1, 1, 0})).has_value();
  if (!ok) {
    FailWithMessage(kCannotContinue);
    return true;
  }
  Browser->setVisible(false);
  Detach();
  StartFlowTimer(Timing.afterSendMs, [this] { afterSendTick(1, Timing.confirmPolls); });
  return true;
}

// Phase 1 waits for the portal's confirmation pop-up and closes it; phase 2
// finishes.  Success only with the confirmation.
void ChollianSession::afterSendTick(int phase, int polls) {
  if (State != SessionState::Sent) return;
  if (phase == 2) {
    // The SMS page shows the count the send left once it is loaded again.
    FinishSendAfterReload([this]() -> std::optional<int> {
      if (!base::contains(BodyHtml(), "remainFree")) return std::nullopt;
      int count = 0;
      if (!base::parseInt(base::trim(Run(scripts::inputByName("remainFree")).value_or("")), count)) return std::nullopt;
      return count;
    });
    return;
  }
  for (web::WebPage* popup : Popups()) {
    if (!base::contains(popup->url(), Portals.chollian + kConfirmPath)) continue;
    const std::string answer = popup->runScript(scripts::bodyHtml()).value_or("");
    if (answer.empty()) break;  // still loading
    popup->setVisible(false);
    popup->runScript(scripts::callFunction({}, "closePop", {"N"}));
    if (!base::contains(answer, kSentMarker)) {
      FailWithMessage(base::format("%s: 문자를 보내지 못했습니다.", CarrierName.c_str()));
      return;
    }
    // The confirmation lists the numbers it could not send to.
    if (!TakeRefusals(popup->runScript(scripts::innerHtmlById({}, kRefusedId)).value_or(""))) return;
    StartFlowTimer(Timing.afterSendMs, [this] { afterSendTick(2, 0); });
    return;
  }
  if (polls > 1)
    StartFlowTimer(Timing.afterSendMs, [this, polls] { afterSendTick(1, polls - 1); });
  else
    FailWithMessage(base::format("%s: 문자 전송을 확인하지 못했습니다.", CarrierName.c_str()));
}

}  // namespace sms
