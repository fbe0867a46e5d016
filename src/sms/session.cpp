/*
 * Drives one carrier portal in a browser page that the host provides, and reports to its owner
 * only through the OnStatus, OnError, OnAlarm and OnClose callbacks. StartSession opens or takes
 * over the page and starts the login. Page events from the host (loads, popups, dialogs,
 * certificate errors, closing) are judged against State: InitSession and CloseSession set it to
 * Idle, StartSession to LoggingIn, FinishSend to Sent, TakeSent to Ready, and FailWithMessage to
 * Failed. Two host timers are kept apart: PageWatch bounds how long a login waits for a page, and
 * FlowTimer paces one step of the flow at a time. Closing stops either timer from acting once
 * teardown has begun.
 */
#include "sms/session.h"

#include <algorithm>

#include "base/http.h"
#include "base/text.h"
#include "web/page_scripts.h"
#include "sms/refusal.h"

namespace sms {

namespace scripts = web::scripts;

// Example: " 12 " gives 12, while "-3" and "abc" both give 0.
int shownFreeCount(const std::string& text) { return std::max(base::toIntDef(base::trim(text), 0), 0); }

std::string carrierNameOf(int carrierIndex) {
  switch (carrierIndex) {
    case kCarrierSkt: return "SK 텔레콤";
    case kCarrierKt: return "KT 올레 모바일";
    case kCarrierChollian: return "천리안";
    default: return {};
  }
}

std::string smsTitleFragmentOf(int carrierIndex) {
  switch (carrierIndex) {
    case kCarrierSkt: return "문자보내기";
    case kCarrierKt: return "[폰서비스] 문자보내기";
    case kCarrierChollian: return "천리안 SMS";
    default: return {};
  }
}

bool windowTitleMatches(int carrierIndex, const std::string& title) {
  const std::string fragment = smsTitleFragmentOf(carrierIndex);
  if (fragment.empty()) return false;
  // SKT titles must begin with the fragment, while the others only need to contain it; an unknown
  // carrier never matches.
  return carrierIndex == kCarrierSkt ? base::startsWith(title, fragment) : base::contains(title, fragment);
}

std::string wrongIdText(const std::string& userId) {
  return base::format("잘못된 아이디(%s) 또는 비밀번호입니다!", userId.c_str());
}

std::string cancelledText(const std::string& carrier, const std::string& userId) {
  return base::format("%s: '%s' 접속이 취소되었습니다.", carrier.c_str(), userId.c_str());
}

std::string notLoginPageText(const std::string& host) {
  return base::format("로그인 페이지가 아닙니다: %s", host.c_str());
}

CarrierSession::CarrierSession(web::SessionHost& host, PortalConfig portals, SessionTiming timing)
    : Host(host), Portals(std::move(portals)), Timing(timing) {}

CarrierSession::~CarrierSession() {
  // This is set first so that a timer callback that still fires during teardown does nothing.
  Closing = true;
  StopFlowTimer();
  stopPageWatch();
  closeBrowser();
}

int CarrierSession::remainingAfterSend(int available, int recipients) {
  // Example: 5 available and 8 recipients gives 0, not -3.
  return std::max(available - recipients, 0);
}

void CarrierSession::InitSession(int carrierIndex, std::string carrierName, std::vector<std::string> loginAddresses) {
  LoginAddresses = std::move(loginAddresses);
  Closing = false;
  UserId.clear();
  UserPasswd.clear();
  State = SessionState::Idle;
  CarrierIndex = carrierIndex;
  CarrierName = std::move(carrierName);
}

void CarrierSession::StartSession(const std::string& userId, const std::string& password, std::string newWindowUrl,
                           std::string reuseWindowUrl) {
  StopFlowTimer();
  if (!ProfileUser.empty() && ProfileUser != userId) {
    // The portal would show the other account's page.
    closeBrowser();
    Host.forgetLogin(CarrierIndex);
  }
  // From here the profile may hold this account's login, also when the
  // login fails after the portal took it.
  ProfileUser = userId;
  NewWindowUrl = std::move(newWindowUrl);
  ReuseWindowUrl = std::move(reuseWindowUrl);
  UserId = userId;
  UserPasswd = password;
  State = SessionState::LoggingIn;
  // The count is 0 until the new login reports one.
  iAvailable = 0;
  Connect();
}

bool CarrierSession::CanAdopt(const std::string& url, const std::string& title) const {
  return url == ReuseWindowUrl || windowTitleMatches(CarrierIndex, title);
}

void CarrierSession::Connect() {
  Status("서버에 접속합니다...");
  CountersRead = false;
  // Only the session's own page of an earlier login is ever taken over; a
  // page on another site is closed and a fresh one opened.
  if (Browser && CanAdopt(Browser->url(), Browser->title())) {
    Attach();
    Navigate(ReuseWindowUrl, false);
  } else {
    closeBrowser();
    Browser = Host.openPage(CarrierIndex);
    Browser->setListener(this);
    Attach();
    Navigate(NewWindowUrl, false);
  }
  startPageWatch();
}

void CarrierSession::FailWithMessage(const std::string& text) {
  State = SessionState::Failed;
  StopFlowTimer();
  stopPageWatch();
  Detach();
  // The page is made visible so that the user can see where the flow stopped.
  if (Browser) Browser->setVisible(true);
  Error(text);
}

// Host and port, not the host alone: on this machine any program may serve
// pages on a port of its own, and elsewhere another port of the same host is
// another service.
bool CarrierSession::MayTypeLoginInto(const std::string& url) const {
  if (!base::isSafeRemoteUrl(url)) return false;
  const std::optional<std::string> page = hostAndPortOf(url);
  // An empty LoginAddresses list, or a URL whose host and port cannot be read, allows no page.
  return page && std::any_of(LoginAddresses.begin(), LoginAddresses.end(),
                             [&page](const std::string& address) { return hostAndPortOf(address) == page; });
}

bool CarrierSession::OnLoginPageOrFail() {
  const std::string url = Browser ? Browser->url() : std::string();
  if (MayTypeLoginInto(url)) return true;
  FailWithMessage(notLoginPageText(base::urlHost(url)));
  return false;
}

void CarrierSession::FinishSend(std::optional<int> countAfter) {
  State = SessionState::Sent;
  StopFlowTimer();
  // Without a count read from the page, the count is estimated from the numbers that got the
  // message. Example: 10 available, 3 sent and 1 refused gives 8. Refused comes from SendingTo
  // through TakeRefusals, so the subtraction stays in range.
  iAvailable = countAfter ? std::max(*countAfter, 0)
                          : remainingAfterSend(iAvailable, static_cast<int>(SendingTo.size() - Refused.size()));
  // The alarm must come while State is Sent, because the owner's TakeSent check decides from it
  // that this was a send.
  Alarm(iAvailable);
  closeBrowser();
}

bool CarrierSession::TakeRefusals(std::string_view answer) {
  Refused = refusedAmong(SendingTo, answer);
  // Nothing refused, or only some numbers refused, counts as sent; the session fails only when
  // every sent number was refused.
  if (Refused.empty() || Refused.size() < SendingTo.size()) return true;
  FailWithMessage(base::format("%s: 문자를 보내지 못했습니다. (%s)", CarrierName.c_str(), refusedText(Refused).c_str()));
  return false;
}

void CarrierSession::FinishSendAfterReload(std::function<std::optional<int>()> readCount) {
  // Only loads counted after this point are taken as the reloaded page. The caller must already
  // have set State to Sent, or the first tick gives up.
  const int loadsBefore = PageLoads;
  Navigate(ReuseWindowUrl, false);
  rereadTick(loadsBefore, Timing.frameWaitPolls, std::move(readCount));
}

// The page of before the reload still shows the old count: only a later
// load counts.
void CarrierSession::rereadTick(int loadsBefore, int polls, std::function<std::optional<int>()> readCount) {
  StartFlowTimer(Timing.frameWaitMs, [this, loadsBefore, polls, readCount = std::move(readCount)] {
    // Any other state means the send already failed (for example through a dialog) or was closed,
    // so no count is reported.
    if (State != SessionState::Sent) return;
    if (Browser && PageLoads > loadsBefore) {
      if (const std::optional<int> count = readCount()) {
        FinishSend(count);
        return;
      }
    }
    // Example: with 3 polls, at most three ticks try to read the count, and the third failure
    // falls back to the estimate in FinishSend.
    if (Browser && polls > 1)
      rereadTick(loadsBefore, polls - 1, readCount);
    else
      FinishSend();
  });
}

bool CarrierSession::TakeSent() {
  // This is a one-shot check: the second call for the same send answers false.
  if (State != SessionState::Sent) return false;
  State = SessionState::Ready;
  return true;
}

void CarrierSession::CloseSession() {
  State = SessionState::Idle;
  StopFlowTimer();
  stopPageWatch();
  Detach();
  closeBrowser();
  // The owner is told last, when the session is already fully closed.
  if (OnClose) OnClose(*this);
}

void CarrierSession::DocumentComplete() {
  switch (State) {
    case SessionState::LoggingIn:
      Status(base::format("%s: '%s' 아이디 로그인중입니다...", CarrierName.c_str(), UserId.c_str()));
      break;
    case SessionState::Verifying:
      Status(base::format("%s: '%s' 아이디 인증중입니다...", CarrierName.c_str(), UserId.c_str()));
      break;
    default:
      // Other states clear the status; the coordinator ignores an empty text while its connected
      // text is showing.
      Status("");
  }
}

std::optional<std::string> CarrierSession::Run(const std::string& script) {
  if (!Browser) return std::nullopt;
  return Browser->runScript(script);
}

// Empty when there is no browser or the script gives no result.
std::string CarrierSession::BodyHtml(std::string_view frame) { return Run(scripts::bodyHtml(frame)).value_or(""); }

void CarrierSession::Navigate(const std::string& url, bool visible) {
  if (!Browser) return;
  Browser->setVisible(visible);
  Browser->navigate(url);
  // A login that moves on waits for its next page a bounded time too.
  if (State == SessionState::LoggingIn) startPageWatch();
}

void CarrierSession::StartFlowTimer(int ms, std::function<void()> tick) {
  StopFlowTimer();
  FlowTimer = Host.startTimer(ms, [this, tick = std::move(tick)] {
    // Cleared before the tick runs, so that the tick may start the next flow timer.
    FlowTimer = 0;
    if (!Closing) tick();
  });
}

void CarrierSession::StopFlowTimer() {
  if (FlowTimer) Host.stopTimer(FlowTimer);
  FlowTimer = 0;
}

// A login that gets no page it expects within the wait ends instead of
// waiting for the next page load for ever.
void CarrierSession::startPageWatch() {
  stopPageWatch();
  PageWatch = Host.startTimer(Timing.pageWaitMs, [this] {
    PageWatch = 0;
    // A login that has moved to another state by then is left alone.
    if (!Closing && State == SessionState::LoggingIn) FailWithMessage(kCannotContinue);
  });
}

void CarrierSession::stopPageWatch() {
  if (PageWatch) Host.stopTimer(PageWatch);
  PageWatch = 0;
}

// The pages stay owned by PopupPages, so these pointers are valid only until ClosePopup or
// closeBrowser.
std::vector<web::WebPage*> CarrierSession::Popups() const {
  std::vector<web::WebPage*> pages;
  for (const auto& p : PopupPages) pages.push_back(p.get());
  return pages;
}

void CarrierSession::ClosePopup(web::WebPage& popup) {
  std::erase_if(PopupPages, [&popup](const std::unique_ptr<web::WebPage>& p) { return p.get() == &popup; });
}

void CarrierSession::Status(const std::string& text) {
  if (OnStatus) OnStatus(*this, text);
}

void CarrierSession::Error(const std::string& text) {
  if (OnError) OnError(*this, text);
}

void CarrierSession::Alarm(int count) {
  if (OnAlarm) OnAlarm(*this, count);
}

void CarrierSession::ForgetBrowser() { closeBrowser(); }

void CarrierSession::closeBrowser() {
  // Popups go first, and the listener is unhooked before the page is dropped.
  PopupPages.clear();
  if (Browser) Browser->setListener(nullptr);
  Browser.reset();
}

void CarrierSession::loadFinished(web::WebPage& page, bool ok) {
  if (&page != Browser.get()) {
    for (const auto& popup : PopupPages) {
      if (popup.get() != &page) continue;
      // The URL is copied before ClosePopup destroys the page, and the loop returns at once
      // because the erase invalidates its iteration.
      const std::string url = page.url();
      for (const std::string& target : PopupsToClose) {
        if (!target.empty() && base::contains(url, target)) {
          ClosedPopupUrls.push_back(url);
          ClosePopup(page);
          return;
        }
      }
      return;  // kept for the flow that waits for it
    }
    return;
  }
  // Loads are counted even when not listening, because rereadTick compares against this count.
  ++PageLoads;
  if (!Listening || State == SessionState::Failed) return;
  if (!ok) {
    if (State == SessionState::LoggingIn || State == SessionState::Verifying)
      FailWithMessage(base::format("%s: 서버에 접속할 수 없습니다.", CarrierName.c_str()));
    return;
  }
  // Each page of a login restarts the wait; once DocumentComplete leaves the login state, the
  // watch stops.
  if (State == SessionState::LoggingIn) startPageWatch();
  DocumentComplete();
  if (State != SessionState::LoggingIn) stopPageWatch();
}

void CarrierSession::popupCreated(web::WebPage& opener, std::unique_ptr<web::WebPage> popup) {
  // Only popups opened by the main page or by a popup already kept are adopted.
  if (&opener != Browser.get() && std::none_of(PopupPages.begin(), PopupPages.end(),
                                                [&opener](const auto& p) { return p.get() == &opener; }))
    return;  // an orphan: dropping it closes it
  popup->setListener(this);
  popup->setVisible(false);
  PopupPages.push_back(std::move(popup));
}

// Base hook: claims no dialog, so dialogs fall through to the handling below.
bool CarrierSession::PageDialog(const std::string&) { return false; }

void CarrierSession::dialogRaised(web::WebPage&, web::DialogKind, const std::string& text) {
  // Dialogs on an idle or failed session are ignored entirely.
  if (State != SessionState::Idle && State != SessionState::Failed && PageDialog(text)) return;
  // After a send, the portal's message box is its refusal.
  if (State == SessionState::Sent) {
    FailWithMessage(base::format("%s: 문자를 보내지 못했습니다. (%s)", CarrierName.c_str(), text.c_str()));
    return;
  }
  if (State != SessionState::Idle && State != SessionState::Failed)
    Status(base::format("%s: %s", CarrierName.c_str(), text.c_str()));
}

void CarrierSession::certificateError(web::WebPage&, const std::string& url, const std::string& description) {
  // Only an active session is stopped; the error names the URL and the host's description.
  if (State == SessionState::Idle || State == SessionState::Failed) return;
  FailWithMessage(base::format("%s: 서버의 보안 인증서를 믿을 수 없어 접속을 중단했습니다.\n%s\n(%s)",
                               CarrierName.c_str(), url.c_str(), description.c_str()));
}

void CarrierSession::closed(web::WebPage& page) {
  if (&page == Browser.get()) {
    // The next watch tick notices that the page is gone.
    Detach();
    closeBrowser();
    return;
  }
  // A popup's closing only removes it from the list and leaves the flow running.
  ClosePopup(page);
}

}  // namespace sms
