#include <sys/stat.h>

#include <iostream>

#include "cli/command.h"

int main(int argc, char** argv) {
  ::umask(077);  // every file and folder the tool creates is the user's alone
  std::vector<std::string> args(argv + 1, argv + argc);
  cli::Io io{std::cin, std::cout, std::cerr};
  return cli::runCli(args, io);
}
