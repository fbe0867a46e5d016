// daybook-sms: the `sms` commands of daybook-cli built with the browser, for
// what opens a carrier portal (`send`, `accounts --count`).  daybook-cli runs
// it, so that the command-line tool itself links no browser or desktop
// library; "daybook-sms ARGS..." is "daybook-cli sms ARGS...".
#include <sys/stat.h>

#include <iostream>

#include "cli/command.h"

int main(int argc, char** argv) {
  ::umask(077);
  std::vector<std::string> args{"sms"};
  args.insert(args.end(), argv + 1, argv + argc);
  cli::Io io{std::cin, std::cout, std::cerr};
  // The daybook-cli that runs this helper holds the folders meanwhile.
  return cli::runCli(args, io, true);
}
