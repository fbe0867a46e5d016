// The SK Telecom session: login with the person typing the portal's security
// characters, counters from the SMS frame, send through the frame's form.
#pragma once

#include "sms/session.h"

namespace sms {

class SktSession : public CarrierSession {
 public:
  SktSession(web::SessionHost& host, PortalConfig portals = PortalConfig::fromEnvironment(), SessionTiming timing = {});

  void Login(const std::string& userId, const std::string& password) override;
  // `text` is the plain message (line breaks as "\n" or "\r\n"); it reaches
  // the portal as HTML text.  `sender` is digits only.
  bool SendSMS(const std::vector<std::string>& recipients, const std::string& sender,
               const std::string& text) override;

  std::string smsPageUrl() const;

 protected:
  void DocumentComplete() override;
  bool CanAdopt(const std::string& url, const std::string& title) const override;

 private:
  void fillLoginForm();
  void captchaTick();
  void readCounters(int framePolls);
  void afterSendTick(int phase, int polls);
  void giveUp();
};

}  // namespace sms
