// The choice of account and session for sending, and the send in progress:
// what the compose window and `daybook-cli sms send` share.  It binds the
// session events of every carrier and tells its view what to show.
#pragma once

#include <string>
#include <vector>

#include "sms/accounts.h"

namespace sms {

class SendView {
 public:
  virtual ~SendView() = default;
  virtual void showRemaining(const std::string& text) = 0;  // "[%s] 남은 문자: %d"
  virtual void showStatus(const std::string& text) = 0;
  virtual void showProgress(const std::string& text) = 0;  // "'%s 서버'에 접속중"
  virtual void warn(const std::string& text) = 0;
  virtual void openAccountSettings() = 0;
  // A login finished (the sender number may now be known).
  virtual void loginFinished(CarrierSession& session) = 0;
  // The portal confirmed the send; `SentTo` holds the numbers that got it
  // and `Refused` those the portal refused.
  virtual void sendFinished(CarrierSession& session, int remaining) = 0;
  // The session failed or was closed with a send waiting; the message is
  // dropped so that no later login sends it unasked.
  virtual void sendAbandoned() = 0;
  // A login finished with a message waiting: press send again.
  virtual void resumeSend() = 0;
};

inline constexpr const char* kNoAccountText = "무료문자 계정을 입력하세요.";
inline constexpr const char* kNoFreeAccountText = "보낼 수있는 무료 문자 계정이 없습니다.";
inline constexpr const char* kConnectedText = "무료 문자 접속 완료";

enum class Readiness { Ready, NotReady, Failed };

class SendCoordinator {
 public:
  SendCoordinator(std::vector<SmsAccount>& accounts, const CarrierSessions& sessions, SendView& view);
  ~SendCoordinator();

  // Binds the four handlers to every session (again after the settings
  // window changed them).
  void bindSessions();
  Readiness EnsureSession();
  void ConnectAccount(std::size_t index, bool force);
  // The account settings log a session in with another account: the current
  // session is closed and the next send chooses its account again.
  void dropCurrentSession();
  // Sends through the current session; false when it is not ready.
  bool send(const std::vector<std::string>& numbers, const std::string& from, const std::string& text);

  CarrierSession* CurrentSession = nullptr;
  // When set (the program folder), every count a session reports is kept
  // in its smscount.dat.
  std::string CountFolder;
  std::string PendingText;
  std::vector<std::string> SentTo;
  std::vector<std::string> Refused;  // numbers of the last send the portal refused
  std::string SendingFrom;

 private:
  void onAlarm(CarrierSession& session, int newAvailable);
  void onClose(CarrierSession& session);
  void onStatus(CarrierSession& session, const std::string& text);
  void onError(CarrierSession& session, const std::string& text);
  SmsAccount* accountOf(CarrierSession& session);
  void rememberCount(CarrierSession& session, int count);

  std::vector<SmsAccount>& Accounts;
  const CarrierSessions& Sessions;
  SendView& View;
  bool Started = false;
  bool ConnectedShown = false;
};

}  // namespace sms
