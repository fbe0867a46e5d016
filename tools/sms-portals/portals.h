// Fixture portals of SK Telecom, KT and Chollian for the tests and the demo: one
// local server with the pages, element ids, frames, scripts and pop-ups the
// carrier sessions expect, logging every login and every message it takes.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace smsportals {

struct PortalAccount {
  std::string id = {};
  std::string password = {};
  int freeCount = 50;
  std::string phone = "01012345678";
  // SK Telecom: the monthly identity check is due.  KT: a send asks for a
  // code sent to the phone first.
  bool identityCheck = false;
  bool refuseSend = false;       // the portal refuses every message
  // Numbers (digits) the portal does not send to; the others of a send get
  // the message and the answer names these.
  std::vector<std::string> refuseNumbers = {};
  bool internetMember = false;   // KT: an olleh internet customer (else a mobile member)
};

struct LogEntry {
  std::string carrier;  // "skt", "kt" or "chollian"
  std::string kind;     // "login" (accepted or not), "send", "logout"
  std::string id;
  bool accepted = false;
  std::string sender;
  std::vector<std::string> recipients;  // those the portal sent to
  std::string text;  // the message as the portal delivers it
  std::vector<std::string> refused = {};  // numbers of the send it refused
};

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port
  std::string certFile, keyFile;  // HTTPS when given
  std::string captcha = "7K3Q";   // what the security pictures show
  // KT's login page types its own security characters once the session has
  // focused their field, standing in for the person (tests of programs).
  bool ktPerson = false;
  std::string logFile;            // also appends one JSON line per entry
};

class Portals {
 public:
  explicit Portals(Options options = {});
  ~Portals();
  Portals(const Portals&) = delete;
  Portals& operator=(const Portals&) = delete;

  // carrier: "skt", "kt" or "chollian".
  void addAccount(const std::string& carrier, PortalAccount account);
  std::string baseUrl() const;
  std::vector<LogEntry> log() const;
  int freeCount(const std::string& carrier, const std::string& id) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace smsportals
