// Where the carriers' portals are: base addresses "scheme://host[:port]"
// from DAYBOOK_SMS_SKT, DAYBOOK_SMS_KT and DAYBOOK_SMS_CHOLLIAN, the carriers'
// https hosts otherwise.  A carrier's other hosts (SK Telecom's message host,
// Chollian's login host, KT's login, message and zone hosts) follow the same
// base unless configured apart.
#pragma once

#include <optional>
#include <string>

namespace sms {

struct PortalConfig {
  std::string skt;             // SMS page, login
  std::string sktMessage;      // the message host (its pop-up pages)
  std::string chollian;        // the mobile SMS page
  std::string chollianLogin;   // the login host
  std::string kt;              // KT's portal main page (its root)
  std::string ktLogin;         // KT's single sign-on login host
  std::string ktMobile;        // KT's mobile message host (the mobile SMS page)
  std::string ktZone;          // KT's zone host (the olleh internet SMS page)

  static PortalConfig defaults();
  // Every host of every carrier at one base (the fixture portals).
  static PortalConfig at(const std::string& base);
  // defaults() with the environment's addresses; a trailing "/" is dropped.
  static PortalConfig fromEnvironment();
};

// "host[:port]" of an address ("" when it has no "//").
std::string hostOf(const std::string& url);

// "host:port" of an http or https address: the host in lower case, the port
// the scheme's own when none is written.  Nothing for any other address, and
// for one with a user part ("name@host"), which a portal page never has and
// which serves only to make one host look like another.
std::optional<std::string> hostAndPortOf(const std::string& url);

}  // namespace sms
