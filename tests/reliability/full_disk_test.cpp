// Every writer of the program on a full or failing disk.  The writer runs in
// a helper process with a library preloaded that fails the n-th call putting
// data on the disk (a write, a flush, the close of a written file) under the
// run's folder, for n = 1, 2, ... until a run needs no failure; once with
// ENOSPC and once with EIO, each as a single failure and as a disk that
// fails every call from then on.  After each failed write:
//  - the writer said so (and, where it speaks to the user, in Korean);
//  - every file holds its whole old bytes, or -- where the writer had
//    already renamed its new version into place before the failure -- the
//    whole new bytes; no file is lost, none is torn, no temporary file stays;
//  - the process goes on: the same write, without failure, then works and
//    leaves the files of a write that never failed.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>

#include "base/files.h"
#include "disk_writers.h"
#include "kill_harness.h"

extern char** environ;

namespace reliability {
namespace {

namespace fs = std::filesystem;

struct Pass {
  int error;
  bool sticky;  // every counted call after the first failure fails too
  const char* name;
};

constexpr Pass kPasses[] = {
    {ENOSPC, true, "ENOSPC, stays full"},
    {ENOSPC, false, "ENOSPC once"},
    {EIO, false, "EIO once"},
    {EIO, true, "EIO from then on"},
};

constexpr int kMostCalls = 400;  // a writer needing more counted calls is a fault of its own
constexpr std::size_t kFaultsShown = 6;

struct Tally {
  std::string writer, pass;
  int cases = 0;   // runs in which a failure was injected
  int faulty = 0;  // ... of which something was wrong
  std::vector<std::string> faults;
};

std::vector<Tally>& tallies() {
  static std::vector<Tally> list;
  return list;
}

class PrintTallies : public ::testing::Environment {
 public:
  void TearDown() override {
    int cases = 0, faulty = 0;
    std::cout << "\nwriter                    failure              cases  faulty\n";
    for (const Tally& t : tallies()) {
      std::printf("%-25s %-20s %5d  %6d\n", t.writer.c_str(), t.pass.c_str(), t.cases, t.faulty);
      cases += t.cases;
      faulty += t.faulty;
    }
    std::printf("%-46s %5d  %6d\n", "all", cases, faulty);
    std::fflush(stdout);
  }
};
const auto* const kPrinter = ::testing::AddGlobalTestEnvironment(new PrintTallies);

// ------------------------------------------------------------ the helper

std::string scratchRoot(const std::string& writer) {
  std::string name = "daybook-disk-" + std::to_string(::getpid()) + "-";
  for (char c : writer) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  const fs::path base = fs::is_directory("/dev/shm") && ::access("/dev/shm", W_OK) == 0
                            ? fs::path("/dev/shm")
                            : fs::temp_directory_path();
  return (base / name).string() + "/";
}

std::vector<std::string> childEnvironment(const std::string& root, const Pass& pass, long failAt) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    if (!entry.starts_with("LD_PRELOAD=") && !entry.starts_with("DAYBOOK_FAIL_") && !entry.starts_with("ASAN_OPTIONS="))
      env.emplace_back(entry);
  }
  env.push_back(std::string("LD_PRELOAD=") + DAYBOOK_FAILING_IO_SHIM);
#ifdef DAYBOOK_SANITIZED_BUILD
  // The sanitizer's run-time wants to come first among the loaded libraries;
  // the preloaded one comes before it and only passes calls on.
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") +
                "verify_asan_link_order=0");
#endif
  env.push_back("DAYBOOK_FAIL_UNDER=" + diskFoldersUnder(root).data);
  env.push_back("DAYBOOK_FAIL_AT=" + std::to_string(failAt));
  env.push_back(std::string("DAYBOOK_FAIL_ERRNO=") + (pass.error == EIO ? "EIO" : "ENOSPC"));
  env.push_back(std::string("DAYBOOK_FAIL_STICKY=") + (pass.sticky ? "1" : "0"));
  return env;
}

pid_t startChild(const DiskWriter& writer, const std::string& root, const Pass& pass, long failAt) {
  const std::vector<std::string> env = childEnvironment(root, pass, failAt);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const std::string program = DAYBOOK_DISK_WRITER_CHILD;
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(writer.name.c_str()),
                  const_cast<char*>(root.c_str()), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execve(argv[0], argv, envp.data());
    ::_exit(127);
  }
  return pid;
}

std::string describeStatus(int status) {
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  return "status " + std::to_string(status);
}

struct Report {
  bool injected = false;
  bool ok = false;
  std::string message;
  std::string failedCall;                                 // the first "FAIL ..." line
  std::vector<std::pair<std::string, std::string>> renames;  // absolute paths
};

std::string fieldOf(const std::string& line, const std::string& name) {
  return line.rfind(name + " ", 0) == 0 ? line.substr(name.size() + 1) : std::string();
}

Report readReport(const std::string& root) {
  Report report;
  std::istringstream in(base::readBytes(root + "report").value_or(std::string()));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("injected ", 0) == 0) report.injected = fieldOf(line, "injected") == "1";
    else if (line.rfind("ok ", 0) == 0) report.ok = fieldOf(line, "ok") == "1";
    else if (line.rfind("message ", 0) == 0) report.message = fieldOf(line, "message");
    else if (line.rfind("FAIL ", 0) == 0 && report.failedCall.empty()) report.failedCall = line.substr(5);
    else if (line.rfind("rename ", 0) == 0) {
      const std::string rest = line.substr(7);
      const std::size_t blank = rest.find(' ');
      report.renames.emplace_back(rest.substr(0, blank), rest.substr(blank + 1));
    }
  }
  return report;
}

// ------------------------------------------------------------ the files

bool hasTemporaryPart(const std::string& relative) {
  for (std::size_t start = 0; start < relative.size();) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    if (base::isTemporaryName(std::string_view(relative).substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

// Whether a rename of the failed write put something at `relative` (or at a
// folder holding it): only there may the new version already stand.
bool replacedByRename(const std::string& relative, const std::string& data, const Report& report) {
  const std::string path = data + relative;
  for (const auto& [from, to] : report.renames) {
    for (const std::string& target : {from, to}) {
      if (path == target || path.rfind(base::withTrailingSlash(target), 0) == 0) return true;
    }
  }
  return false;
}

std::string shortBytes(const Tree& tree, const std::string& path) {
  const auto it = tree.find(path);
  if (it == tree.end()) return "missing";
  return std::to_string(it->second.size()) + " bytes";
}

// What is wrong with the files after a failed write.
std::vector<std::string> fileFaults(const Tree& before, const Tree& written, const Tree& now, const std::string& data,
                                    const Report& report) {
  std::set<std::string> paths;
  for (const Tree* tree : {&before, &written, &now})
    for (const auto& entry : *tree) paths.insert(entry.first);
  std::vector<std::string> faults;
  for (const std::string& path : paths) {
    if (hasTemporaryPart(path)) {
      if (now.count(path)) faults.push_back("temporary left: " + path);
      continue;
    }
    const bool replaced = replacedByRename(path, data, report);
    const Tree& expected = replaced ? written : before;
    const auto want = expected.find(path);
    const auto have = now.find(path);
    const bool same = want == expected.end() ? have == now.end() : have != now.end() && have->second == want->second;
    if (!same)
      faults.push_back(path + " is " + shortBytes(now, path) + ", not its " + (replaced ? "new" : "old") +
                       " version (" + shortBytes(expected, path) + ")");
  }
  return faults;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "; ") + p;
  return out;
}

// ------------------------------------------------------------ one pass

bool lay(const DiskWriter& writer, const std::string& root) {
  std::error_code ec;
  fs::remove_all(root, ec);
  const DiskFolders folders = diskFoldersUnder(root);
  return base::makeDirectories(folders.program) && writer.prepare(folders);
}

void runPass(const DiskWriter& writer, const Pass& pass) {
  Tally tally{writer.name, pass.name, 0, 0, {}};
  const std::string root = scratchRoot(writer.name);
  const DiskFolders folders = diskFoldersUnder(root);
  const auto addFault = [&](long n, const std::string& what) {
    if (tally.faults.size() < kFaultsShown) tally.faults.push_back("n=" + std::to_string(n) + ": " + what);
  };

  ASSERT_TRUE(lay(writer, root)) << writer.name;
  const Tree before = readTree(folders.data);
  Tree written;  // the files of a write that never failed

  for (long n = 0; n <= kMostCalls; ++n) {
    if (n > 0) {
      ASSERT_TRUE(lay(writer, root)) << writer.name;
    }
    const pid_t child = startChild(writer, root, pass, n);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    if (!WIFSTOPPED(status)) {
      // The library missing or a crash in the failed write: either ends it all.
      ASSERT_NE(n, 0) << writer.name << ": the helper " << describeStatus(status);
      ++tally.cases;
      ++tally.faulty;
      addFault(n, "the process " + describeStatus(status) + " during the failed write");
      continue;
    }
    const Report report = readReport(root);
    const Tree now = readTree(folders.data);
    std::vector<std::string> faults;
    if (n == 0) {
      ASSERT_FALSE(report.injected) << writer.name;
      ASSERT_TRUE(report.ok) << writer.name << ": " << report.message;
      written = now;
    } else if (!report.injected) {
      // Past the last counted call: the write that never failed.
      if (!report.ok) faults.push_back("failed without an injected failure: " + report.message);
      if (now != written) faults.push_back("the files differ from those of the first run");
    } else {
      ++tally.cases;
      if (report.ok) faults.push_back("reported success though " + report.failedCall + " failed");
      if (writer.tellsUser && !hasHangul(report.message))
        faults.push_back("no Korean message (\"" + report.message + "\")");
      for (std::string& f : fileFaults(before, written, now, folders.data, report)) faults.push_back(std::move(f));
    }

    ::kill(child, SIGCONT);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string again = base::readBytes(root + "again").value_or("");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      faults.push_back("the process " + describeStatus(status) + " in the write after the failure");
    else if (again.rfind("ok", 0) != 0)
      faults.push_back("the write after the failure failed: " + again);
    else if (writer.repeatable && readTree(folders.data) != written)
      faults.push_back("after the next write the files differ from those of a write that never failed");
    else if (const std::string wrong = writer.afterRetry ? writer.afterRetry(folders) : ""; !wrong.empty())
      faults.push_back("after the next write: " + wrong);

    if (n > 0 && report.injected && !faults.empty()) ++tally.faulty;
    if (!faults.empty()) addFault(n, (report.failedCall.empty() ? "" : "(" + report.failedCall + ") ") + joined(faults));
    ASSERT_TRUE(n > 0 || faults.empty()) << writer.name << ": " << joined(faults);
    if (n > 0 && !report.injected) {
      EXPECT_TRUE(faults.empty()) << writer.name << ", " << pass.name << ": " << joined(faults);
      break;
    }
    ASSERT_LT(n, kMostCalls) << writer.name << ": still failing after " << kMostCalls << " calls";
  }
  std::error_code ec;
  fs::remove_all(root, ec);

  EXPECT_GT(tally.cases, 0) << writer.name << ": no call of the write was counted";
  std::string shown;
  for (const std::string& f : tally.faults) shown += "\n  " + f;
  EXPECT_EQ(tally.faulty, 0) << writer.name << ", " << pass.name << ":" << shown;
  tallies().push_back(std::move(tally));
}

class FullDisk : public ::testing::TestWithParam<std::string> {};

TEST_P(FullDisk, OldFilesSurviveEveryFailedCall) {
  const DiskWriter* writer = findDiskWriter(GetParam());
  ASSERT_NE(writer, nullptr);
  for (const Pass& pass : kPasses) {
    SCOPED_TRACE(pass.name);
    runPass(*writer, pass);
  }
}

std::vector<std::string> writerNames() {
  std::vector<std::string> names;
  for (const DiskWriter& w : diskWriters()) names.push_back(w.name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(Writers, FullDisk, ::testing::ValuesIn(writerNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name;
                           for (char c : info.param)
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

}  // namespace
}  // namespace reliability
