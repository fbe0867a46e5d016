// The carrier session model: one object per carrier logs in to the
// carrier's portal with a stored account, reads the free count and the
// account's own number, and sends one message to up to ten numbers by
// driving the portal's pages.  The carriers derive from CarrierSession.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sms/portal_config.h"
#include "web/web_page.h"

namespace sms {

// The count of free messages a portal shows: a whole number, 0 when the
// text is none or below 0.
int shownFreeCount(const std::string& text);

enum class SessionState : std::uint8_t {
  Idle = 0,       // no login in progress
  Failed = 1,     // stopped; the page was shown to the user with a message
  LoggingIn = 2,  // credentials set, pages being driven
  Verifying = 4,  // waiting for the person (captcha) or the portal's login
  Ready = 5,      // logged in, counters read
  Sent = 6,       // a send was submitted / has finished
};

// Every wait of a session, in milliseconds and polls.  Tests shorten them.
struct SessionTiming {
  int captchaFirstMs = 5000;    // first look after the login form was filled
  int captchaPollMs = 10000;    // then every
  int captchaPolls = 30;        // about five minutes for the person
  int loginWatchMs = 5000;      // Chollian's login watch
  int loginWatchBlankMs = 6000; // ... while the page is blank
  int loginWatchPolls = 5;
  int afterSendMs = 5000;       // between the send steps
  int confirmPolls = 6;         // looks for the portal's answer after a send
  int frameWaitMs = 500;        // a frame that is not there yet
  int frameWaitPolls = 10;
  int typingPollMs = 100;       // KT: looks at a field being typed into
  int typingPolls = 30;         // ... before typing it again
  int typingRetries = 3;        // ... at most this many times
  int pageWaitMs = 60000;       // longest time without a page while logging in
};

// Carrier indexes and their fixed texts.
inline constexpr int kCarrierSkt = 0;
inline constexpr int kCarrierKt = 1;
inline constexpr int kCarrierChollian = 2;
std::string carrierNameOf(int carrierIndex);        // "SK 텔레콤", "KT 올레 모바일", "천리안"
std::string smsTitleFragmentOf(int carrierIndex);   // "문자보내기", "[폰서비스] 문자보내기", "천리안 SMS"
// Index 0 must begin with its fragment, the others contain it.
bool windowTitleMatches(int carrierIndex, const std::string& title);

// Failure texts shared by the carriers.
inline constexpr const char* kCannotContinue = "오류가 발생하여 더이상 진행할 수 없습니다.";
std::string wrongIdText(const std::string& userId);        // "잘못된 아이디(%s) 또는 비밀번호입니다!"
std::string cancelledText(const std::string& carrier, const std::string& userId);
std::string notLoginPageText(const std::string& host);  // "로그인 페이지가 아닙니다: %s"

class CarrierSession : protected web::WebPageListener {
 public:
  CarrierSession(web::SessionHost& host, PortalConfig portals, SessionTiming timing);
  ~CarrierSession() override;
  CarrierSession(const CarrierSession&) = delete;
  CarrierSession& operator=(const CarrierSession&) = delete;

  // Published state.
  std::string UserId, UserPasswd;
  int iAvailable = 0;        // free messages left as last read
  std::string SendPhoneNum;  // the account's own number as the portal shows it

  std::function<void(CarrierSession&, int newAvailable)> OnAlarm;
  std::function<void(CarrierSession&)> OnClose;
  std::function<void(CarrierSession&, const std::string&)> OnStatus;
  std::function<void(CarrierSession&, const std::string&)> OnError;

  SessionState state() const { return State; }
  int carrierIndex() const { return CarrierIndex; }
  const std::string& carrierName() const { return CarrierName; }
  // Free messages left after a send of `recipients` numbers, never below 0.
  static int remainingAfterSend(int available, int recipients);
  // After a confirmed send `iAvailable` is the count the portal shows again
  // (or, when it cannot be read, what the send left of the earlier count).

  virtual void Login(const std::string& userId, const std::string& password) = 0;
  // Submits one message; false (and nothing happens) unless the state is Ready.
  virtual bool SendSMS(const std::vector<std::string>& recipients, const std::string& sender,
                       const std::string& text) = 0;
  // A finished send: Sent -> Ready, true.  Otherwise false.
  bool TakeSent();
  // The numbers of the last finished send that the portal refused.
  const std::vector<std::string>& refusedNumbers() const { return Refused; }
  void CloseSession();

  // The page the session drives (nothing when none is open).
  web::WebPage* page() const { return Browser.get(); }
  const SessionTiming& timing() const { return Timing; }

 protected:
  // `loginAddresses`: the carrier's portal addresses whose pages may show its
  // login form; only their host and port count.
  void InitSession(int carrierIndex, std::string carrierName, std::vector<std::string> loginAddresses);
  void StartSession(const std::string& userId, const std::string& password, std::string newWindowUrl,
                    std::string reuseWindowUrl);
  void Connect();
  void FailWithMessage(const std::string& text);
  // The id and the password go only into a page at one of the carrier's
  // login addresses (the same host and port), over https, or over plain http
  // on this machine (the local portals).  Any other page (a redirect, an
  // advert) may show a copy of the login form.
  bool MayTypeLoginInto(const std::string& url) const;
  // True when the session's page may receive the id and the password now;
  // otherwise the login fails, naming the page's host.
  bool OnLoginPageOrFail();
  void SendMessage(const std::vector<std::string>& recipients) {
    State = SessionState::Sent;
    SendingTo = recipients;
    Refused.clear();
    ClosedPopupUrls.clear();
  }
  // The portal's answer to the send names the numbers it refused; the send
  // counts as done for the others.  False when it refused every number (the
  // send then failed with a message).
  bool TakeRefusals(std::string_view answer);
  // The portal confirmed the send; `countAfter` is its free count read again.
  void FinishSend(std::optional<int> countAfter = std::nullopt);
  // Loads the SMS page again and reads the free count with `readCount` once
  // it is there (bounded), then finishes the send.
  void FinishSendAfterReload(std::function<std::optional<int>()> readCount);
  // The carrier's page flow, called for loads of the session's page while
  // the session listens to it.  The base reports the login progress.
  virtual void DocumentComplete();
  // The portal kind of an open page of this carrier's that may be taken over
  // instead of opening a new one.
  virtual bool CanAdopt(const std::string& url, const std::string& title) const;
  // A script dialog of the session's pages was dismissed; true when the
  // carrier's flow took it as its answer (the default reports it).
  virtual bool PageDialog(const std::string& text);

  // Script helpers over the session's page; nothing when there is no page.
  std::optional<std::string> Run(const std::string& script);
  std::string BodyHtml(std::string_view frame = {});
  void Navigate(const std::string& url, bool visible);
  void Attach() { Listening = true; }
  void Detach() { Listening = false; }
  bool Attached() const { return Listening; }
  // One timer at a time drives a flow (captcha, login watch, after send).
  void StartFlowTimer(int ms, std::function<void()> tick);
  void StopFlowTimer();
  // Pop-ups whose address contains one of these are closed as they load;
  // the others stay open for the flow (Popups()).
  void ClosePopupsAt(std::vector<std::string> addresses) { PopupsToClose = std::move(addresses); }
  std::vector<web::WebPage*> Popups() const;
  void ClosePopup(web::WebPage& popup);
  // Addresses of the pop-ups closed as they loaded since the last send began.
  const std::vector<std::string>& ClosedPopups() const { return ClosedPopupUrls; }
  // Status and error events (skipped when no handler is bound).
  void Status(const std::string& text);
  void Error(const std::string& text);
  void Alarm(int count);
  // The page was closed: forget it.
  void ForgetBrowser();

  web::SessionHost& Host;
  const PortalConfig Portals;
  const SessionTiming Timing;
  SessionState State = SessionState::Idle;
  std::string CarrierName;
  int CarrierIndex = 0;
  std::string NewWindowUrl, ReuseWindowUrl;
  int Countdown = 0;
  bool Closing = false;
  bool CountersRead = false;
  int PageLoads = 0;  // loads of the session's page finished so far
  // The account the carrier's profile may be logged in with (the last one
  // this session started a login for).
  std::string ProfileUser;
  std::unique_ptr<web::WebPage> Browser;

 private:
  void loadFinished(web::WebPage& page, bool ok) override;
  void popupCreated(web::WebPage& opener, std::unique_ptr<web::WebPage> popup) override;
  void dialogRaised(web::WebPage& page, web::DialogKind kind, const std::string& text) override;
  void certificateError(web::WebPage& page, const std::string& url, const std::string& description) override;
  void closed(web::WebPage& page) override;
  void startPageWatch();
  void rereadTick(int loadsBefore, int polls, std::function<std::optional<int>()> readCount);
  void stopPageWatch();
  void closeBrowser();

  std::vector<std::string> LoginAddresses;
  bool Listening = false;
  int FlowTimer = 0;
  int PageWatch = 0;
  std::vector<std::unique_ptr<web::WebPage>> PopupPages;
  std::vector<std::string> PopupsToClose;
  std::vector<std::string> ClosedPopupUrls;
  std::vector<std::string> SendingTo;  // numbers of the send in progress
  std::vector<std::string> Refused;    // ... that the portal refused
};

}  // namespace sms
