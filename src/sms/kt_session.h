// KT's sessions: one single sign-on login page for two SMS pages, the olleh
// internet page (its form inside a frame) and the mobile page.  The login
// page refuses values set by script, so the id and the password are typed
// as keys; the person types the security characters.  Both kinds share the
// carrier's browser profile, so a login of the other member kind is logged
// out first.
#pragma once

#include "sms/session.h"

namespace sms {

class KtSession : public CarrierSession {
 public:
  // The olleh internet session ("KT 올레 인터넷").
  KtSession(web::SessionHost& host, PortalConfig portals = PortalConfig::fromEnvironment(), SessionTiming timing = {});

  void Login(const std::string& userId, const std::string& password) override;
  // `text` is the plain message; it reaches the portal's editor as HTML
  // text.  KT sends from the account's own number (SendPhoneNum): `sender`
  // is not used.
  bool SendSMS(const std::vector<std::string>& recipients, const std::string& sender,
               const std::string& text) override;

  bool ollehInternet() const { return OllehInternet; }
  std::string smsPageUrl() const;
  std::string loginPageUrl() const;
  std::string mainPageUrl() const;
  // The session of the other KT kind (sharing the profile).
  void setOtherKind(KtSession* other) { OtherKind = other; }

 protected:
  KtSession(web::SessionHost& host, PortalConfig portals, SessionTiming timing, bool ollehInternet);
  void DocumentComplete() override;
  bool PageDialog(const std::string& text) override;

 private:
  enum class Watch { None, Typing, Captcha, Identity };
  enum class Counters { Missing, Waiting, Read, Failed };

  // Logs the portal out when it is logged in with the other member kind;
  // true when it started the logout.
  bool OllehLogout();
  // Leaves the page of this session for the other kind's login.
  void leaveForOtherKind();
  // False (and the login failed) when the page is not the login page.
  bool TypeIntoField(const std::string& text, const std::string& fieldId);
  void typingTick();
  void captchaTick();
  void startIdentityWatch();
  void identityTick();
  void watchCounters();
  Counters readCounters();
  void afterSendTick(int phase, int polls);
  void giveUp();
  // The document holding the counters and the send form ("" the page).
  std::string formFrame() const;
  std::string afterSendPage() const;

  bool OllehInternet = false;
  KtSession* OtherKind = nullptr;
  Watch Watching = Watch::None;
  int TypingPhase = 0;  // 0 the id, 1 the password
  bool TypingDone = false;
  std::string TypedFieldId, TypedText;
  int TypingPolls = 0, TypingRetries = 0;
  int Logouts = 0;            // logouts of the other member kind in this login
  int NoticePasses = 0;       // password-change notices passed in this login
  bool AwaitingLogout = false;  // the portal's logout is on its way back
};

// The mobile session ("KT 올레 모바일"), carrier type 1 of the accounts.
class KtMobileSession : public KtSession {
 public:
  KtMobileSession(web::SessionHost& host, PortalConfig portals = PortalConfig::fromEnvironment(), SessionTiming timing = {});
};

// Texts of the KT flow.
inline constexpr const char* kKtCaptchaFailedText = "잘못된 아이디(%s)/비밀번호 또는 잘못된 보안문자 입력입니다!";
inline constexpr const char* kKtGuideText =
    "KT 올레 인터넷 회선 이용 고객 또는 \r\nSuper Star, Royal Star 고객만이 이용가능한 서비스입니다.";
inline constexpr const char* kKtMemberText = "KT 올레 휴대폰 핸드폰 인증을 받은 KT 정회원만이 이용가능한 서비스입니다.";
inline constexpr const char* kKtIdentityText = "'KT 올레 모바일 본인인증'이 필요합니다.";
inline constexpr const char* kKtPageErrorText = "페이지에 접속할 수 없습니다";

}  // namespace sms
