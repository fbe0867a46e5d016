// Where the carriers' portals are: base addresses "scheme://host[:port]"
// from DAYBOOK_SMS_SKT and DAYBOOK_SMS_CHOLLIAN, the carriers' https hosts
// otherwise.  A carrier's second host (SK Telecom's message host, Chollian's
// login host) follows the same base unless configured apart.
#pragma once

#include <string>

namespace sms {

struct PortalConfig {
  std::string skt;             // SMS page, login
  std::string sktMessage;      // the message host (its pop-up pages)
  std::string chollian;        // the mobile SMS page
  std::string chollianLogin;   // the login host

  static PortalConfig defaults();
  // defaults() with the environment's addresses; a trailing "/" is dropped.
  static PortalConfig fromEnvironment();
};

// "host[:port]" of an address ("" when it has no "//").
std::string hostOf(const std::string& url);

}  // namespace sms
