// The writers of the program that the full-disk test runs, each over an old
// version of its files.  Shared by the test (which lays the old version
// down) and the helper program that runs the write with the failing I/O
// library preloaded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace reliability {

// Every folder of a run lives under `data` (each path with a trailing "/").
struct DiskFolders {
  std::string data;
  std::string program;
  std::string cache;
};
DiskFolders diskFoldersUnder(const std::string& root);

struct WriteOutcome {
  bool ok = false;
  std::string message;  // what the user is told when it failed
};

struct DiskWriter {
  std::string name;
  // Lays down the old version; false when that did not work.
  bool (*prepare)(const DiskFolders&);
  WriteOutcome (*write)(const DiskFolders&);
  // A failure comes with a message for the user (else only a false).
  bool tellsUser;
  // Writing once more gives the same files (an append does not).
  bool repeatable;
  // After a failed write and a second one that worked: what is wrong with
  // the files as the writer's own reader sees them; empty when all is well.
  std::string (*afterRetry)(const DiskFolders&);
};

const std::vector<DiskWriter>& diskWriters();
const DiskWriter* findDiskWriter(std::string_view name);

// Whether the text holds a Hangul syllable.
bool hasHangul(std::string_view text);

}  // namespace reliability
