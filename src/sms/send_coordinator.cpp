/*
 * Chooses which account's carrier session sends, starts its login, and turns that session's events
 * into what the SendView shows. The constructor binds onAlarm, onClose, onStatus and onError to
 * every session, and the destructor clears them again. EnsureSession either reuses a session that
 * already has a count or starts logging in the first account; the count a login reports through
 * onAlarm makes that session current. send() records the send under way, and the alarm that
 * TakeSent() confirms turns it into SentTo and Refused and closes the session. An account's State
 * is set to 1 on login and 2 on close, and State 3 is read as a send waiting for a login.
 */
#include "sms/send_coordinator.h"

#include <tuple>

#include "base/datetime.h"
#include "base/text.h"
#include "sms/free_counts.h"
#include "sms/refusal.h"

namespace sms {

SendCoordinator::SendCoordinator(std::vector<SmsAccount>& accounts, const CarrierSessions& sessions,
                                 SendView& view)
    : Accounts(accounts), Sessions(sessions), View(view) {
  bindSessions();
}

// Each bound handler captures this, so a session that outlives the coordinator must not keep them.
SendCoordinator::~SendCoordinator() {
  for (CarrierSession* session : Sessions.all()) {
    session->OnAlarm = nullptr;
    session->OnClose = nullptr;
    session->OnStatus = nullptr;
    session->OnError = nullptr;
  }
}

void SendCoordinator::bindSessions() {
  for (CarrierSession* session : Sessions.all()) {
    session->OnAlarm = [this](CarrierSession& s, int n) { onAlarm(s, n); };
    session->OnClose = [this](CarrierSession& s) { onClose(s); };
    session->OnStatus = [this](CarrierSession& s, const std::string& t) { onStatus(s, t); };
    session->OnError = [this](CarrierSession& s, const std::string& t) { onError(s, t); };
  }
}

// Null when no account uses the session; onAlarm then logs in another account instead.
SmsAccount* SendCoordinator::accountOf(CarrierSession& session) {
  for (SmsAccount& account : Accounts)
    if (account.Session == &session) return &account;
  return nullptr;
}

void SendCoordinator::rememberCount(CarrierSession& session, int count) {
  if (CountFolder.empty()) return;
  // The account's carrier type is used only while that account is still logged in on this session
  // with its own id.
  int carrierType = session.carrierIndex();
  for (const SmsAccount& account : Accounts)
    if (account.Session == &session && account.UserId == session.UserId) carrierType = account.CarrierType;
  recordFreeCount(CountFolder, carrierType, session.UserId, count, base::now());
}

// Ready means a send may go now, NotReady that a login was started, and Failed that there is no
// account. A session that already holds a count is reused by replaying its alarm, which makes it
// current.
Readiness SendCoordinator::EnsureSession() {
  if (Started) return Readiness::Ready;
  for (SmsAccount& account : Accounts) {
    if (account.Session && account.Session->iAvailable > 0) {
      Started = true;
      CurrentSession = account.Session;
      onAlarm(*account.Session, account.Session->iAvailable);
      return Readiness::Ready;
    }
  }
  if (Accounts.empty()) {
    View.warn(kNoAccountText);
    View.openAccountSettings();
    return Readiness::Failed;
  }
  // From here a repeated call answers Ready at once, and send() answers false until an alarm makes
  // a session current.
  Started = true;
  ConnectAccount(0, false);
  return Readiness::NotReady;
}

void SendCoordinator::ConnectAccount(std::size_t index, bool force) {
  if (index >= Accounts.size()) return;
  SmsAccount& account = Accounts[index];
  CarrierSession* session = account.Session;
  // When not forced, nothing happens if this account is already logged in on the current session
  // with the same id and password.
  if (!force && account.State == 1 && session && session == CurrentSession && session->UserId == account.UserId &&
      session->UserPasswd == account.Password)
    return;
  if (!session) {
    View.warn(base::format("'%s' 계정의 통신사(%d)를 알 수 없습니다.", account.UserId.c_str(), account.CarrierType));
    return;
  }
  const std::string& carrier = session->carrierName();
  View.showRemaining(base::format("[%s] 남은 문자: 0", carrier.c_str()));
  View.showProgress(base::format("'%s 서버'에 접속중", carrier.c_str()));
  if (!account.UserId.empty()) session->Login(account.UserId, account.Password);
}

void SendCoordinator::dropCurrentSession() {
  Started = false;
  CarrierSession* session = CurrentSession;
  CurrentSession = nullptr;
  if (!session) return;
  if (SmsAccount* account = accountOf(*session)) account->State = 2;
  session->CloseSession();
}

bool SendCoordinator::send(const std::vector<std::string>& numbers, const std::string& from, const std::string& text) {
  if (!CurrentSession) return false;
  // A send the session refuses (one is under way) leaves what the running
  // one will report as it was.
  auto running = std::make_tuple(SendingFrom, SentTo, Refused, PendingText);
  // KT sends from the account's own number whatever the sender box says.
  SendingFrom = CurrentSession->carrierIndex() == kCarrierKt && !CurrentSession->SendPhoneNum.empty()
                    ? CurrentSession->SendPhoneNum
                    : from;
  SentTo = numbers;
  Refused.clear();
  PendingText = text;
  // SendSMS still gets the sender box's number; SendingFrom is only the sender that is reported.
  if (CurrentSession->SendSMS(numbers, from, text)) return true;
  std::tie(SendingFrom, SentTo, Refused, PendingText) = std::move(running);
  return false;
}

void SendCoordinator::onAlarm(CarrierSession& session, int newAvailable) {
  // TakeSent answers true once per confirmed send, so only the send's own alarm takes this branch;
  // any other alarm is a login reporting its count.
  if (session.TakeSent()) {
    Refused = session.refusedNumbers();
    SentTo = withoutRefused(SentTo, Refused);
    const int remaining = session.iAvailable;
    rememberCount(session, remaining);
    View.showRemaining(base::format("[%s] 남은 문자: %d", session.carrierName().c_str(), remaining));
    const base::Time at = base::decodeTime(base::now());
    View.showStatus(base::format("문자 전송 완료(%02d:%02d)", at.hour, at.minute));
    // This must come before CloseSession, whose OnClose would otherwise report the finished send
    // as abandoned.
    PendingText.clear();
    View.sendFinished(session, remaining);
    session.CloseSession();
    return;
  }
  CurrentSession = &session;
  rememberCount(session, newAvailable);
  View.showRemaining(base::format("[%s] 남은 문자: %d", session.carrierName().c_str(), newAvailable));
  View.showStatus(kConnectedText);
  ConnectedShown = true;
  View.loginFinished(session);
  if (SmsAccount* account = accountOf(session)) {
    // State 3 or a pending text means a send waited for this login; the view is asked to press
    // send again.
    const bool waiting = account->State == 3 || !PendingText.empty();
    account->State = 1;
    if (waiting) View.resumeSend();
    return;
  }
  // The session belongs to no account: the first account with State 0 is logged in instead.
  for (std::size_t i = 0; i < Accounts.size(); ++i) {
    if (Accounts[i].State == 0) {
      ConnectAccount(i, false);
      return;
    }
  }
  CurrentSession = nullptr;
  View.warn(kNoFreeAccountText);
}

void SendCoordinator::onClose(CarrierSession& session) {
  if (SmsAccount* account = accountOf(session)) account->State = 2;
  if (!PendingText.empty()) {
    PendingText.clear();
    View.sendAbandoned();
  }
}

void SendCoordinator::onStatus(CarrierSession&, const std::string& text) {
  // Example: after kConnectedText, the empty status of a later page load is skipped, while any
  // non-empty text is shown and ends the skipping.
  if (text.empty() && ConnectedShown) return;
  ConnectedShown = false;
  View.showStatus(text);
}

void SendCoordinator::onError(CarrierSession& session, const std::string& text) {
  View.showStatus(text);
  View.warn(text);
  // The waiting send is dropped and State 3 goes back to 0, so that no later login resumes it.
  if (!PendingText.empty() || (accountOf(session) && accountOf(session)->State == 3)) {
    PendingText.clear();
    if (SmsAccount* account = accountOf(session); account && account->State == 3) account->State = 0;
    View.sendAbandoned();
  }
  if (!base::contains(text, "본인인증")) View.openAccountSettings();
}

}  // namespace sms
