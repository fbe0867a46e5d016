// The Chollian session: the mobile SMS page logs in by values set by script,
// shows the free count and own number in input fields, and confirms a send
// in a pop-up.
#pragma once

#include "sms/session.h"

namespace sms {

class ChollianSession : public CarrierSession {
 public:
  ChollianSession(web::SessionHost& host, PortalConfig portals = PortalConfig::fromEnvironment(), SessionTiming timing = {});

  void Login(const std::string& userId, const std::string& password) override;
  // `text` uses single line feeds; `sender` is digits only.
  bool SendSMS(const std::vector<std::string>& recipients, const std::string& sender,
               const std::string& text) override;

  std::string smsPageUrl() const;

 protected:
  void DocumentComplete() override;
  bool CanAdopt(const std::string& url, const std::string& title) const override;

 private:
  void startLoginWatch();
  void loginWatchTick();
  bool readCounters();
  void afterSendTick(int phase, int polls);

  int NoticeReturns = 0;  // identity-theft notices met in this login
  int LoadsAtSubmit = -1;  // the page's loads when the login form was sent
};

}  // namespace sms
