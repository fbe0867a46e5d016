#include "kill_harness.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>

#include "app/folders.h"
#include "base/files.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFaultsKept = 5;

bool hasTemporaryPart(const std::string& relative) {
  std::size_t start = 0;
  while (start < relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    if (base::isTemporaryName(std::string_view(relative).substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

Tree withoutTemporaries(const Tree& tree) {
  Tree out;
  for (const auto& [path, bytes] : tree)
    if (!hasTemporaryPart(path)) out.emplace(path, bytes);
  return out;
}

// A folder of its own for each writer: by default on a memory file system
// when there is one (the kills test the order of the writes, not the disk,
// and the runs stay short); DAYBOOK_KILL_FOLDER chooses another (a disk,
// where the flushes make each write last longer).
std::string scratchRoot(const std::string& writer) {
  std::string name = "daybook-kill-" + std::to_string(::getpid()) + "-";
  for (char c : writer) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  fs::path base = fs::temp_directory_path();
  if (const char* chosen = std::getenv("DAYBOOK_KILL_FOLDER"); chosen && *chosen)
    base = chosen;
  else if (fs::is_directory("/dev/shm") && ::access("/dev/shm", W_OK) == 0)
    base = "/dev/shm";
  return (base / name).string() + "/";
}

Folders freshFolders(const std::string& root) {
  fs::remove_all(root);
  Folders f{root, root + "home/", root + "cache/"};
  fs::create_directories(f.program);
  app::makeCacheFolder(f.cache);
  return f;
}

// Runs `work` in a child process and waits for it; the child's exit status.
int runChild(const std::function<void()>& work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    try {
      work();
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One un-killed write in a child; answers its duration in microseconds.
double timedWrite(const Writer& writer, const Folders& folders) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return 0;
  const int status = runChild([&] {
    ::close(pipeEnds[0]);
    const auto begin = Clock::now();
    writer.write(folders);
    const double micros = std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
    if (::write(pipeEnds[1], &micros, sizeof micros) != sizeof micros) ::_exit(4);
  });
  ::close(pipeEnds[1]);
  double micros = 0;
  const bool read = ::read(pipeEnds[0], &micros, sizeof micros) == sizeof micros;
  ::close(pipeEnds[0]);
  return status == 0 && read ? micros : -1;
}

void waitMicros(double micros) {
  if (micros <= 0) return;
  if (micros > 2000) {
    const long long ns = static_cast<long long>(micros * 1000);
    const struct timespec pause = {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    ::nanosleep(&pause, nullptr);
    return;
  }
  const auto until = Clock::now() + std::chrono::duration<double, std::micro>(micros);
  while (Clock::now() < until) {
  }
}

// Starts the write in a child and kills it `micros` after the child said it
// begins.
void killedWrite(const Writer& writer, const Folders& folders, double micros) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeEnds[0]);
    const char ready = 'r';
    if (::write(pipeEnds[1], &ready, 1) != 1) ::_exit(4);
    try {
      writer.write(folders);
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  char ready = 0;
  if (::read(pipeEnds[0], &ready, 1) == 1) waitMicros(micros);
  ::kill(pid, SIGKILL);
  ::close(pipeEnds[0]);
  ::waitpid(pid, nullptr, 0);
}

// ------------------------------------------------------------ kills at a system call
// Kills at a random moment of a fast write seldom fall between creating a
// temporary file and its rename.  These kills stop the writer just before
// its n-th call that changes files (open, write, fsync, rename, unlink,
// mkdir, utimensat): every step of the write is as likely as any other.

// In the child: lets the parent trace it and stops the calls that change
// files for the parent (the others run freely).
bool traceFileCalls() {
  if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) return false;
  ::raise(SIGSTOP);  // the parent sets its options meanwhile
  static const int calls[] = {SYS_openat,   SYS_write,    SYS_pwrite64, SYS_fsync,  SYS_fdatasync,
                              SYS_renameat, SYS_renameat2, SYS_unlinkat, SYS_mkdirat, SYS_utimensat,
#ifdef SYS_rename
                              SYS_rename,   SYS_unlink,   SYS_mkdir,    SYS_rmdir,  SYS_open,
#endif
  };
  std::vector<sock_filter> program;
  program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  for (int call : calls) {
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(call), 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// Runs the write in a traced child and kills it before its `stopAt`-th file
// call (never when there are fewer).  Answers how many file calls it saw, or
// -1 when tracing is not possible here.
int writeUntilCall(const Writer& writer, const Folders& folders, int stopAt) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!traceFileCalls()) ::_exit(5);
    try {
      writer.write(folders);
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFSTOPPED(status)) return -1;
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESECCOMP | PTRACE_O_EXITKILL);
  ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  int calls = 0;
  for (;;) {
    if (::waitpid(pid, &status, 0) != pid) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? calls : -1;
    if (WIFSIGNALED(status)) return calls;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_SECCOMP << 8))) {
      if (++calls == stopAt) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return calls;
      }
      ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
      continue;
    }
    const int signal = WSTOPSIG(status);
    ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal == SIGSTOP ? 0 : signal)));
  }
}

void note(Outcome& outcome, int kill, const std::string& what) {
  if (outcome.faults.size() < kFaultsKept)
    outcome.faults.push_back("kill " + std::to_string(kill) + ": " + what);
}

bool isNewVersion(const Writer& writer, const Tree::const_iterator& file, const Tree& after) {
  const auto b = after.find(file->first);
  if (b == after.end()) return false;
  return writer.whole ? writer.whole(file->first, file->second) : file->second == b->second;
}

// The folders hold exactly the version: its files, each whole.
bool sameVersion(const Writer& writer, const Tree& now, const Tree& version, bool isNew) {
  if (!isNew || !writer.whole) return now == version;
  if (now.size() != version.size()) return false;
  for (auto it = now.begin(); it != now.end(); ++it)
    if (!isNewVersion(writer, it, version)) return false;
  return true;
}

// Every file is the old or the new version; answers the number of faults.
int checkFiles(const Writer& writer, const Tree& now, const Tree& before, const Tree& after, bool afterStart,
               Outcome& outcome, int kill) {
  std::set<std::string> paths;
  for (const Tree* tree : {&now, &before, &after})
    for (const auto& [path, bytes] : *tree) paths.insert(path);
  int faults = 0;
  for (const std::string& path : paths) {
    const auto n = now.find(path), a = before.find(path), b = after.find(path);
    const bool inA = a != before.end(), inB = b != after.end();
    if (n == now.end()) {
      if (inA && inB) {
        ++faults;
        note(outcome, kill, path + " is missing");
      }
      continue;
    }
    if (hasTemporaryPart(path) || (!inA && !inB)) {
      if (afterStart) {
        ++outcome.leftovers;
        note(outcome, kill, "left after the start: " + path);
      } else if (!hasTemporaryPart(path) && !(writer.whole && writer.whole(path, n->second))) {
        // (A whole file outside both versions is a hand-over file that the
        // start consumes, such as a downloaded list's detail file.)
        ++faults;
        note(outcome, kill, "unknown file " + path);
      }
      continue;
    }
    if ((inA && n->second == a->second) || (inB && isNewVersion(writer, n, after))) continue;
    ++faults;
    note(outcome, kill, path + " is torn (" + std::to_string(n->second.size()) + " bytes)");
  }
  return faults;
}

}  // namespace

Tree readTree(const std::string& folder) {
  Tree tree;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string relative = fs::relative(it->path(), folder, ec).string();
    if (it->is_directory(ec))
      tree.emplace(relative + "/", std::string());
    else
      tree.emplace(relative, base::readBytes(it->path().string()).value_or("<unreadable>"));
  }
  return tree;
}

Outcome runKills(const Writer& writer, int kills) {
  Outcome outcome;
  outcome.writer = writer.name;
  const std::string root = scratchRoot(writer.name);

  // Versions A and B, and how long an un-killed write takes.
  Folders folders = freshFolders(root);
  writer.prepare(folders);
  const Tree before = readTree(root);
  std::vector<double> times;
  Tree after;
  for (int run = 0; run < 5; ++run) {
    folders = freshFolders(root);
    writer.prepare(folders);
    times.push_back(timedWrite(writer, folders));
    const Tree written = readTree(root);
    if (run > 0 && !sameVersion(writer, written, after, true)) {
      std::string differing;
      for (const auto& [path, bytes] : written)
        if (!after.count(path) || (!writer.whole && after.at(path) != bytes)) differing += " " + path;
      note(outcome, -1, "the un-killed write is not the same every time:" + differing);
    }
    after = written;
  }
  std::sort(times.begin(), times.end());
  outcome.writeMicros = times[times.size() / 2];
  if (outcome.writeMicros < 0 || after == before) note(outcome, -1, "the un-killed write failed or changed nothing");
  if (!outcome.faults.empty()) {
    ++outcome.torn;
    fs::remove_all(root);
    return outcome;
  }

  folders = freshFolders(root);
  writer.prepare(folders);
  outcome.fileCalls = writeUntilCall(writer, folders, 0);

  // Even kills at a moment of the write (from its start to a little after
  // its usual end), odd ones before a file call chosen at random.
  std::mt19937 rng(static_cast<unsigned>(std::hash<std::string>{}(writer.name)));
  std::uniform_real_distribution<double> anywhere(0, outcome.writeMicros * 1.2);
  for (int kill = 0; kill < kills; ++kill) {
    folders = freshFolders(root);
    writer.prepare(folders);
    if (kill % 2 == 1 && outcome.fileCalls > 0)
      writeUntilCall(writer, folders, 1 + static_cast<int>(rng() % static_cast<unsigned>(outcome.fileCalls)));
    else
      killedWrite(writer, folders, kill == 0 ? 0 : anywhere(rng));
    ++outcome.kills;

    const Tree killed = readTree(root);
    const Tree now = withoutTemporaries(killed);
    if (now.size() != killed.size()) ++outcome.temporaries;
    if (now == before)
      ++outcome.sawOld;
    else if (sameVersion(writer, now, after, true))
      ++outcome.sawNew;
    else
      ++outcome.sawBetween;
    outcome.torn += checkFiles(writer, now, before, after, false, outcome, kill);

    // The next start, as a process of its own (the killed writer is gone).
    const int started = runChild([&] {
      app::sweepStaleTemporaries(folders.program, folders.cache);
      if (writer.start) writer.start(folders);
    });
    if (started != 0) {
      ++outcome.disagreeing;
      note(outcome, kill, "the start failed");
    }
    const Tree restarted = readTree(root);
    outcome.torn += checkFiles(writer, restarted, before, after, true, outcome, kill);
    const Tree settled = withoutTemporaries(restarted);
    if (writer.wholeSet && settled != before && !sameVersion(writer, settled, after, true)) {
      ++outcome.disagreeing;
      note(outcome, kill, "after the start the files are neither all old nor all new");
    }
    if (writer.agrees) {
      if (const std::string what = writer.agrees(folders); !what.empty()) {
        ++outcome.disagreeing;
        note(outcome, kill, what);
      }
    }
  }
  fs::remove_all(root);
  return outcome;
}

std::string formatTable(const std::vector<Outcome>& outcomes) {
  std::ostringstream out;
  char line[256];
  std::snprintf(line, sizeof line, "%-24s %6s %6s %6s %8s %6s %5s %9s %9s %10s %6s\n", "writer", "kills", "old",
                "new", "between", "temps", "torn", "leftovers", "disagree", "write(us)", "calls");
  out << line;
  for (const Outcome& o : outcomes) {
    std::snprintf(line, sizeof line, "%-24s %6d %6d %6d %8d %6d %5d %9d %9d %10.0f %6d\n", o.writer.c_str(),
                  o.kills, o.sawOld, o.sawNew, o.sawBetween, o.temporaries, o.torn, o.leftovers, o.disagreeing,
                  o.writeMicros, o.fileCalls);
    out << line;
  }
  return out.str();
}

}  // namespace reliability
