// sms-portals: the fixture portals as a program, for the demo and for trying
// `daybook-cli sms send` by hand.
//   sms-portals [--port N] [--log FILE] [--account CARRIER:ID:PASSWORD[:FREE[:REFUSED]]]...
// CARRIER is skt, chollian, kt (a KT mobile member) or kt-internet (a KT
// olleh internet customer); REFUSED is a comma-separated list of numbers the
// account's sends do not reach.
// Prints the base address, then serves until stopped.
#include <algorithm>
#include <csignal>
#include <iostream>
#include <thread>

#include "portals.h"

int main(int argc, char** argv) {
  smsportals::Options options;
  std::vector<std::pair<std::string, smsportals::PortalAccount>> accounts;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      options.port = std::atoi(argv[++i]);
    } else if (arg == "--log" && i + 1 < argc) {
      options.logFile = argv[++i];
    } else if (arg == "--account" && i + 1 < argc) {
      std::string given = argv[++i];
      std::vector<std::string> f;
      for (std::size_t at = 0;;) {
        const std::size_t colon = given.find(':', at);
        f.push_back(given.substr(at, colon == std::string::npos ? std::string::npos : colon - at));
        if (colon == std::string::npos) break;
        at = colon + 1;
      }
      if (f.size() < 3 || (f[0] != "skt" && f[0] != "chollian" && f[0] != "kt" && f[0] != "kt-internet")) {
        std::cerr << "--account skt|kt|kt-internet|chollian:ID:PASSWORD[:FREE[:REFUSED]]\n";
        return 2;
      }
      smsportals::PortalAccount account{f[1], f[2]};
      if (f.size() > 3) account.freeCount = std::atoi(f[3].c_str());
      for (std::size_t at = 0; f.size() > 4 && at <= f[4].size();) {
        const std::size_t comma = std::min(f[4].find(',', at), f[4].size());
        if (comma > at) account.refuseNumbers.push_back(f[4].substr(at, comma - at));
        at = comma + 1;
      }
      account.internetMember = f[0] == "kt-internet";
      accounts.emplace_back(f[0] == "kt-internet" ? "kt" : f[0], account);
    } else {
      std::cerr << "usage: sms-portals [--port N] [--log FILE] [--account skt|kt|kt-internet|chollian:ID:PASSWORD[:FREE[:REFUSED]]]...\n";
      return 2;
    }
  }
  try {
    smsportals::Portals portals(options);
    for (const auto& [carrier, account] : accounts) portals.addAccount(carrier, account);
    std::cout << portals.baseUrl() << std::endl;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    int signal = 0;
    sigwait(&set, &signal);
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  return 0;
}
