// Runs one writer with the failing I/O library preloaded:
//   disk_writer_child <writer name> <root>
// The write is run with the library armed; what it answered and the
// library's trace go to <root>/report.  The process then stops itself
// (SIGSTOP) so that the test can look at the files, and once continued it
// writes again with no failure -- the program goes on after a failed save --
// and puts the answer of that write in <root>/again.
// Exit status 3: the library is not loaded; 2: wrong arguments.

#include <dlfcn.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "disk_writers.h"

int main(int argc, char** argv) {
  using namespace reliability;
  const DiskWriter* writer = argc == 3 ? findDiskWriter(argv[1]) : nullptr;
  if (!writer) {
    std::fprintf(stderr, "usage: disk_writer_child <writer> <root>\n");
    return 2;
  }
  const auto arm = reinterpret_cast<void (*)()>(::dlsym(RTLD_DEFAULT, "daybook_failing_io_arm"));
  const auto disarm = reinterpret_cast<int (*)()>(::dlsym(RTLD_DEFAULT, "daybook_failing_io_disarm"));
  const auto trace = reinterpret_cast<const char* (*)()>(::dlsym(RTLD_DEFAULT, "daybook_failing_io_trace"));
  if (!arm || !disarm || !trace) {
    std::fprintf(stderr, "disk_writer_child: the failing I/O library is not preloaded\n");
    return 3;
  }
  const std::string root = argv[2];
  const DiskFolders folders = diskFoldersUnder(root);

  arm();
  const WriteOutcome first = writer->write(folders);
  const bool injected = disarm() != 0;
  {
    std::ofstream report(root + "/report", std::ios::binary);
    report << "injected " << injected << "\nok " << first.ok << "\nmessage " << first.message << "\n" << trace();
  }

  ::raise(SIGSTOP);

  const WriteOutcome again = writer->write(folders);
  std::ofstream(root + "/again", std::ios::binary) << (again.ok ? "ok" : "failed") << "\n" << again.message;
  return 0;
}
