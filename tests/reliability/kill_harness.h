// Runs a writer of the program in a child process and kills it with SIGKILL
// at random moments; after each kill the folders must hold, file by file, the
// whole old version or the whole new one, and after the next start (run in
// another child) no temporary file may be left behind.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace reliability {

// The program folder and the cache folder of one run, each with a trailing "/".
struct Folders {
  std::string root;
  std::string program;
  std::string cache;
};

struct Writer {
  std::string name;
  // Lays down version A (in the parent, before each child).
  std::function<void(const Folders&)> prepare;
  // Writes version B over A (in the child that gets killed).
  std::function<void(const Folders&)> write;
  // What the program does on start with these files (in a child of its own);
  // the start-up sweep of temporary files runs before it.
  std::function<void(const Folders&)> start;
  // After the start: a description of what disagrees, empty when all agrees.
  std::function<std::string(const Folders&)> agrees;
  // The files change together: after the start the folders must be all A or
  // all B (a write of several files in one step, or one the start repairs).
  bool wholeSet = false;
  // For a writer whose new version differs from run to run (a server's
  // tokens): whether a file of the new version is whole.  Without it the new
  // version is the bytes of an un-killed run.
  std::function<bool(const std::string& relative, const std::string& bytes)> whole;
};

// Relative path -> bytes; folders end with "/" and have no bytes.
using Tree = std::map<std::string, std::string>;

struct Outcome {
  std::string writer;
  int kills = 0;
  int sawOld = 0;      // the kill came before the write changed anything
  int sawNew = 0;      // ... after it finished
  int sawBetween = 0;  // ... while some files were new and others old
  int temporaries = 0; // the kill left a temporary file (for the start to remove)
  int torn = 0;        // a file neither old nor new, or missing though in both
  int leftovers = 0;   // after the start: a temporary or unknown file
  int disagreeing = 0; // after the start: the writer's own check failed
  double writeMicros = 0;  // median un-killed write time
  int fileCalls = 0;       // system calls that change files in one write (-1: no tracing here)
  std::vector<std::string> faults;  // the first few, for the failure message
};

Outcome runKills(const Writer& writer, int kills);

// The table of outcomes, one line per writer.
std::string formatTable(const std::vector<Outcome>& outcomes);

// Reads every file and folder under `folder`.
Tree readTree(const std::string& folder);

}  // namespace reliability
