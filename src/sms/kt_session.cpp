#include "sms/kt_session.h"

#include <algorithm>

#include "base/fields.h"
#include "base/text.h"
#include "web/page_scripts.h"
#include "sms/refusal.h"

namespace sms {

namespace scripts = web::scripts;

namespace {

constexpr const char* kZoneSmsPath = "/smsNbell/sms.zone?menuid=151000&wbResult=Y&wbResult=Y&cfmsvcadv=zone";
constexpr const char* kMobileSmsPath = "/MustOllehWeb/msgSend/start.asp";
constexpr const char* kLoginPath = "/wamui/AthWeb.do?urlcd=";
constexpr const char* kLogoutPath = "/wamui/ComSSOLogout.do?urlcd=";
constexpr const char* kLoginPages = "/wamui/";
constexpr const char* kMobileAfterSendPath = "/MustOllehWeb/msgSend/popup/blank.asp";
constexpr const char* kZoneAfterSendPath = "/MustOllehWeb/msgZone/send/sendAfter.asp";
constexpr const char* kLogoutStat = "^올레메인2.9^050_My올레^010_로그인^060_로그아웃버튼";
constexpr const char* kForm = "authWebOlleh";
constexpr const char* kFrame = "the_iframe";
constexpr const char* kEditor = "frmEdit";
constexpr const char* kConfirmPage = "MsgBeforeCheck.asp";
// A portal that asks for a logout again and again, or shows its notice
// again and again, is not the one this flow knows.
constexpr int kMaxLogouts = 2;
constexpr int kMaxNoticePasses = 2;
constexpr const char* kRefusedParameter = "fail";

// The value of `key` in the address's query, as it stands (still encoded).
std::string queryValue(const std::string& url, const std::string& key) {
  const std::size_t query = url.find('?');
  if (query == std::string::npos) return {};
  for (std::size_t at = query + 1; at < url.size();) {
    const std::size_t end = std::min(url.find('&', at), url.find('#', at));
    const std::string pair = url.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (pair.rfind(key + "=", 0) == 0) return pair.substr(key.size() + 1);
    if (end == std::string::npos || url[end] == '#') break;
    at = end + 1;
  }
  return {};
}

}  // namespace

KtSession::KtSession(web::SessionHost& host, PortalConfig portals, SessionTiming timing)
    : KtSession(host, std::move(portals), timing, true) {}

KtSession::KtSession(web::SessionHost& host, PortalConfig portals, SessionTiming timing, bool ollehInternet)
    : CarrierSession(host, std::move(portals), timing), OllehInternet(ollehInternet) {
  // Both SMS pages send the browser to the single sign-on host for the login.
  InitSession(kCarrierKt, ollehInternet ? "KT 올레 인터넷" : "KT 올레 모바일", {Portals.ktLogin});
  Countdown = Timing.loginWatchPolls;
}

KtMobileSession::KtMobileSession(web::SessionHost& host, PortalConfig portals, SessionTiming timing)
    : KtSession(host, std::move(portals), timing, false) {}

std::string KtSession::smsPageUrl() const {
  return OllehInternet ? Portals.ktZone + kZoneSmsPath : Portals.ktMobile + kMobileSmsPath;
}

std::string KtSession::loginPageUrl() const { return Portals.ktLogin + kLoginPath + base::urlEncode(smsPageUrl()); }

std::string KtSession::mainPageUrl() const { return Portals.kt + "/"; }

std::string KtSession::formFrame() const { return OllehInternet ? kFrame : ""; }

std::string KtSession::afterSendPage() const {
  return OllehInternet ? Portals.ktZone + kZoneAfterSendPath : Portals.ktMobile + kMobileAfterSendPath;
}

void KtSession::Login(const std::string& userId, const std::string& password) {
  if (OtherKind) {
    // The other kind's login lives in the same profile.
    if (!OtherKind->ProfileUser.empty() && OtherKind->ProfileUser != userId) {
      Host.forgetLogin(CarrierIndex);
      OtherKind->ProfileUser.clear();
    }
    OtherKind->leaveForOtherKind();
  }
  Watching = Watch::None;
  TypedFieldId.clear();
  Logouts = 0;
  NoticePasses = 0;
  AwaitingLogout = false;
  Countdown = Timing.loginWatchPolls;
  ClosePopupsAt({Portals.ktMobile + kMobileAfterSendPath, Portals.ktZone + kZoneAfterSendPath});
  StartSession(userId, password, loginPageUrl(), smsPageUrl());
}

// The portal keeps one login for both kinds, so this page's login is about
// to be replaced: it is closed rather than left to send with another login.
// The portal's own main page logs the other member kind out (OllehLogout),
// once the login page shows it, and the flow waits for that logout.
void KtSession::leaveForOtherKind() {
  if (!Browser) return;
  State = SessionState::Idle;
  Watching = Watch::None;
  StopFlowTimer();
  Detach();
  ForgetBrowser();
}

bool KtSession::OllehLogout() {
  if (!Browser || Browser->url() != mainPageUrl()) return false;
  // A mobile member's login carries the phone number in a cookie.
  const bool mobileMember = base::contains(Run(scripts::cookie()).value_or(""), "kt_phonenum=");
  if (OllehInternet != mobileMember) return false;
  if (!base::contains(Run(scripts::bodyHtmlOfFrameIndex(1)).value_or(""), "ComSSOLogout")) return false;
  const std::string logout = Portals.ktLogin + kLogoutPath + base::urlEncode(mainPageUrl());
  return Run(scripts::callFunctionInFrameIndex(1, "ollehMainLinkStat", {logout, kLogoutStat, ""})).has_value();
}

void KtSession::DocumentComplete() {
  if (State == SessionState::Failed) return;
  CarrierSession::DocumentComplete();
  const std::string body = BodyHtml();
  if (body.empty()) return;
  const std::string url = Browser->url();
  const bool loginForm = base::contains(body, "password1");
  // The login form means logging in, also where an SMS page sent the
  // browser to it.
  if (loginForm)
    State = SessionState::LoggingIn;
  else if (url == ReuseWindowUrl || windowTitleMatches(kCarrierKt, Browser->title()) || base::contains(body, kFrame))
    State = SessionState::Ready;

  if (State == SessionState::LoggingIn) {
    if (loginForm) {
      Detach();
      Watching = Watch::Typing;
      TypingPhase = 0;
      // Keys go to the shown page, as the person sees the login happen.
      Browser->setVisible(true);
      if (!TypeIntoField(UserId, "userId")) return;
      StartFlowTimer(Timing.typingPollMs, [this] { typingTick(); });
      return;
    }
    if (url == mainPageUrl()) {
      if (AwaitingLogout) {
        AwaitingLogout = false;
        Navigate(NewWindowUrl, false);
        return;
      }
      if (OllehLogout()) {
        if (++Logouts > kMaxLogouts) {
          FailWithMessage(kCannotContinue);
          return;
        }
        AwaitingLogout = true;  // the portal comes back to its main page
        return;
      }
    }
    State = SessionState::Ready;
    Navigate(ReuseWindowUrl, false);
    return;
  }
  if (State == SessionState::Ready) watchCounters();
}

bool KtSession::TypeIntoField(const std::string& text, const std::string& fieldId) {
  // The page may have moved on since the last key: every typing looks again.
  if (!OnLoginPageOrFail()) {
    Watching = Watch::None;
    return false;
  }
  if (fieldId != TypedFieldId) {
    TypedFieldId = fieldId;
    TypedText = text;
    TypingRetries = 0;
  }
  TypingDone = false;
  TypingPolls = Timing.typingPolls;
  // A missing field is noticed by the next look at it.
  if (Run(scripts::focusEmptyFormField(kForm, TypedFieldId))) Browser->typeText(TypedText);
  return true;
}

// Looks at the field being typed into until it holds the whole text; a
// field the page changed, or one that stays short, is typed again.
void KtSession::typingTick() {
  if (!Browser) {
    giveUp();
    return;
  }
  const std::optional<std::string> value = Run(scripts::formFieldValue(kForm, TypedFieldId));
  if (!value) {
    Watching = Watch::None;
    FailWithMessage(kCannotContinue);
    return;
  }
  if (*value == TypedText) {
    TypingDone = true;
  } else if (!base::startsWith(TypedText, *value) || --TypingPolls <= 0) {
    if (++TypingRetries > Timing.typingRetries) {
      Watching = Watch::None;
      FailWithMessage(kCannotContinue);
      return;
    }
    if (!TypeIntoField(TypedText, TypedFieldId)) return;
  }
  if (!TypingDone) {
    StartFlowTimer(Timing.typingPollMs, [this] { typingTick(); });
    return;
  }
  if (TypingPhase == 0) {
    TypingPhase = 1;
    if (!TypeIntoField(UserPasswd, "password1")) return;
    StartFlowTimer(Timing.typingPollMs, [this] { typingTick(); });
    return;
  }
  // The id and the password are in: the person types the security characters.
  Watching = Watch::Captcha;
  State = SessionState::Verifying;
  Run(scripts::focusFormField(kForm, "captcha"));
  Browser->setVisible(true);
  // A fixed budget for the person, whatever the counters left behind.
  Countdown = std::max(Timing.captchaPolls, 1);
  Host.inform("문자 전송", "보안문자를 입력해주세요.");
  StartFlowTimer(Timing.captchaFirstMs, [this] { captchaTick(); });
}

void KtSession::captchaTick() {
  Status(base::format("%s: '%s' 보안문자 입력 대기중입니다...", CarrierName.c_str(), UserId.c_str()));
  if (!Browser) {
    giveUp();
    return;
  }
  const std::string body = BodyHtml();
  if (base::contains(Browser->title(), "문자보내기") || (!body.empty() && !base::contains(body, "password1"))) {
    Status(base::format("%s: '%s' 아이디 인증중입니다...", CarrierName.c_str(), UserId.c_str()));
    startIdentityWatch();
    return;
  }
  if (--Countdown > 0)
    StartFlowTimer(Timing.captchaPollMs, [this] { captchaTick(); });
  else
    giveUp();
}

bool KtSession::PageDialog(const std::string&) {
  // The portal answers a wrong login with a message box.
  switch (Watching) {
    case Watch::Captcha:
      Watching = Watch::None;
      FailWithMessage(base::format(kKtCaptchaFailedText, UserId.c_str()));
      return true;
    case Watch::Identity:
      Watching = Watch::None;
      FailWithMessage(wrongIdText(UserId));
      return true;
    default:
      return false;
  }
}

void KtSession::startIdentityWatch() {
  Detach();
  Watching = Watch::Identity;
  Countdown = std::max(Timing.loginWatchPolls, 1);
  StartFlowTimer(Timing.loginWatchMs, [this] { identityTick(); });
}

// After the login: on to the SMS page and its counters.  Every branch that
// looks again spends the countdown.
void KtSession::identityTick() {
  if (!Browser) {
    giveUp();
    return;
  }
  if (base::contains(Browser->title(), "페이지 오류")) {
    Watching = Watch::None;
    FailWithMessage(kKtPageErrorText);
    return;
  }
  if (CountersRead) {
    Watching = Watch::None;
    return;
  }
  if (State == SessionState::Verifying)
    Status(base::format("%s: '%s' 아이디 인증중입니다...", CarrierName.c_str(), UserId.c_str()));
  auto again = [this] {
    if (--Countdown > 0) {
      StartFlowTimer(Timing.loginWatchMs, [this] { identityTick(); });
    } else {
      Watching = Watch::None;
      FailWithMessage(kCannotContinue);
    }
  };
  const std::string body = BodyHtml();
  if (body.empty()) {
    again();
    return;
  }
  if (base::contains(body, "비밀번호를 변경")) {
    // The portal's password-change notice: past it to the SMS page.
    if (++NoticePasses > kMaxNoticePasses) {
      Watching = Watch::None;
      FailWithMessage(kCannotContinue);
      return;
    }
    Status("");
    Watching = Watch::None;
    State = SessionState::Ready;
    Attach();
    Navigate(ReuseWindowUrl, false);
    return;
  }
  const std::string url = Browser->url();
  if (base::startsWith(url, Portals.ktLogin + kLoginPages) && !base::contains(body, "_freeSMS")) {
    Watching = Watch::None;
    FailWithMessage(wrongIdText(UserId));
    return;
  }
  if (url != ReuseWindowUrl) {
    Navigate(ReuseWindowUrl, false);
    again();
    return;
  }
  switch (readCounters()) {
    case Counters::Read:
    case Counters::Failed:
      return;
    case Counters::Missing:
    case Counters::Waiting:
      again();
      return;
  }
}

void KtSession::watchCounters() {
  const Counters counters = readCounters();
  if ((counters == Counters::Missing || counters == Counters::Waiting) && Watching != Watch::Identity)
    startIdentityWatch();
}

// Reads the free count and the own number.  A count of 0 is taken only when
// the countdown is spent (the portal may not have updated it yet).
KtSession::Counters KtSession::readCounters() {
  if (State != SessionState::Ready) {
    State = SessionState::Ready;
    Status("");
  }
  std::string body = BodyHtml();
  if (base::contains(body, kFrame)) {
    const std::optional<std::string> frame = Run(scripts::bodyHtml(kFrame));
    if (!frame) return Counters::Missing;  // not there yet; the watch bounds the wait
    body = *frame;
  }
  if (base::contains(body, "class=\"guide\"") || base::contains(body, "class=guide")) {
    Watching = Watch::None;
    FailWithMessage(kKtGuideText);
    return Counters::Failed;
  }
  if (!base::contains(body, "_freeSMS")) return Counters::Missing;
  const std::string document = formFrame();
  if (Run(scripts::styleDisplayById(document, "wrapS1")).value_or("") == "block") {
    Watching = Watch::None;
    FailWithMessage(kKtMemberText);
    return Counters::Failed;
  }
  const std::optional<std::string> free = Run(scripts::innerHtmlById(document, "_freeSMS"));
  if (!free) return Counters::Missing;
  const int count = shownFreeCount(*free);
  if (count == 0 && Countdown > 1) return Counters::Waiting;
  SendPhoneNum = Run(scripts::valueById(document, "sendPhone")).value_or("");
  CountersRead = true;
  iAvailable = count;
  Watching = Watch::None;
  StopFlowTimer();
  Browser->setVisible(false);
  Detach();
  Alarm(count);
  return Counters::Read;
}

void KtSession::giveUp() {
  State = SessionState::Idle;
  Watching = Watch::None;
  StopFlowTimer();
  ForgetBrowser();
  if (iAvailable == 0) Error(cancelledText(CarrierName, UserId));
}

bool KtSession::SendSMS(const std::vector<std::string>& recipients, const std::string&, const std::string& text) {
  if (State != SessionState::Ready || !Browser) return false;
  SendMessage(recipients);
  Watching = Watch::None;
  const std::string form = formFrame();
  const std::string editor = form.empty() ? std::string(kEditor) : form + "/" + kEditor;
  bool ok = Run(scripts::bodyHtml(editor)) && Run(scripts::callFunction(form, "recvPhone_init")) &&
            Run(scripts::setStyleDisplayById(form, "initmsg", "none")) &&
            Run(scripts::setBodyHtml(editor, scripts::messageHtml(text)));
  for (std::size_t i = 0; ok && i < recipients.size(); ++i)
    ok = Run(scripts::setValueById(form, "recvPhone", recipients[i])) &&
         Run(scripts::callFunction(form, "_directAddListBtn"));
  ok = ok && Run(scripts::clickByClass(form, "sendsms_btn_1")).value_or("0") == "1";
  if (!ok) {
    FailWithMessage(kCannotContinue);
    return true;
  }
  Detach();
  StartFlowTimer(Timing.afterSendMs, [this] { afterSendTick(1, Timing.confirmPolls); });
  return true;
}

// Phase 1 waits for the portal's question pop-up and answers it; phase 2
// waits for its after-send page, the sign that it took the message.
void KtSession::afterSendTick(int phase, int polls) {
  if (State != SessionState::Sent) return;
  auto again = [this, phase, polls] {
    if (polls > 1)
      StartFlowTimer(Timing.afterSendMs, [this, phase, polls] { afterSendTick(phase, polls - 1); });
    else
      FailWithMessage(base::format("%s: 문자 전송을 확인하지 못했습니다.", CarrierName.c_str()));
  };
  if (phase == 1) {
    for (web::WebPage* popup : Popups()) {
      if (!base::contains(popup->url(), kConfirmPage)) continue;
      const std::string body = popup->runScript(scripts::bodyHtml()).value_or("");
      if (body.empty()) break;  // still loading
      if (base::contains(body, "인증번호 받기")) {
        // The portal wants a code sent to the phone: the person's part.
        popup->setVisible(true);
        FailWithMessage(kKtIdentityText);
        return;
      }
      popup->setVisible(false);
      if (!popup->runScript(scripts::callFunction({}, "SendAction"))) {
        FailWithMessage(kCannotContinue);
        return;
      }
      StartFlowTimer(Timing.afterSendMs, [this] { afterSendTick(2, Timing.confirmPolls); });
      return;
    }
    again();
    return;
  }
  const std::string answer = afterSendPage();
  const std::vector<std::string>& closed = ClosedPopups();
  const auto shown =
      std::find_if(closed.begin(), closed.end(), [&](const std::string& url) { return base::contains(url, answer); });
  if (shown == closed.end()) {
    again();
    return;
  }
  // The after-send page's address names the numbers the portal refused.
  if (!TakeRefusals(queryValue(*shown, kRefusedParameter))) return;
  FinishSendAfterReload([this]() -> std::optional<int> {
    int count = 0;
    const std::optional<std::string> free = Run(scripts::innerHtmlById(formFrame(), "_freeSMS"));
    if (!free || !base::parseInt(base::trim(*free), count)) return std::nullopt;
    return count;
  });
}

}  // namespace sms
