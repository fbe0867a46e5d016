// save-converters: the fixture converter sites as a program, for the demo.
//   save-converters [--port N]
// Prints the base address (the MP3 site is under /mp3, the clip site under
// /mp4), then serves until stopped.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "converters.h"

int main(int argc, char** argv) {
  saveconverters::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      options.port = std::atoi(argv[++i]);
    } else {
      std::cerr << "usage: save-converters [--port N]\n";
      return 2;
    }
  }
  try {
    saveconverters::Converters converters(options);
    std::cout << converters.baseUrl() << std::endl;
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
