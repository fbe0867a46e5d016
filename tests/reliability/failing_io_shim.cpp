// A library preloaded (LD_PRELOAD) into a writer's process that makes its
// writes fail as on a full or failing disk.  It counts the calls that put
// data on the disk -- write, pwrite, writev, fsync, fdatasync and the close
// of a file opened for writing -- on files under one folder, and fails the
// n-th of them (and, when asked, every later one: a disk that stays full).
// Renames into the folder are only recorded, so that the test knows which
// files had been replaced when the failure came.
//
// Set up through the environment:
//   DAYBOOK_FAIL_UNDER   the folder (absolute, with a trailing "/")
//   DAYBOOK_FAIL_AT      n: the counted call that fails first; 0: none
//   DAYBOOK_FAIL_ERRNO   ENOSPC or EIO
//   DAYBOOK_FAIL_STICKY  1: every counted call after the n-th fails too
// Calls count only between daybook_failing_io_arm() and _disarm(), which the
// writer's process looks up with dlsym; so does it find out that the library
// is loaded at all.
//
// Nothing here may call a function it replaces, nor allocate: it runs inside
// the writer's system calls.  The writers under test are single-threaded.

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

namespace {

char gUnder[PATH_MAX];
std::size_t gUnderLength = 0;
long gFailAt = 0;
int gErrno = ENOSPC;
bool gSticky = false;

bool gArmed = false;
long gCounted = 0;
bool gInjected = false;

char gTrace[1 << 16];
std::size_t gTraceLength = 0;

__attribute__((constructor)) void configure() {
  if (const char* under = std::getenv("DAYBOOK_FAIL_UNDER")) {
    std::snprintf(gUnder, sizeof gUnder, "%s", under);
    gUnderLength = std::strlen(gUnder);
  }
  if (const char* at = std::getenv("DAYBOOK_FAIL_AT")) gFailAt = std::atol(at);
  if (const char* name = std::getenv("DAYBOOK_FAIL_ERRNO"); name && std::strcmp(name, "EIO") == 0) gErrno = EIO;
  if (const char* sticky = std::getenv("DAYBOOK_FAIL_STICKY")) gSticky = std::strcmp(sticky, "1") == 0;
}

template <typename F>
F next(F& slot, const char* name) {
  if (!slot) slot = reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
  return slot;
}

// The folder itself ("…/data", the target of its flushes) or a path in it.
bool isUnderFolder(const char* path) {
  if (gUnderLength == 0) return false;
  const std::size_t bare = gUnder[gUnderLength - 1] == '/' ? gUnderLength - 1 : gUnderLength;
  return std::strncmp(path, gUnder, bare) == 0 && (path[bare] == '\0' || path[bare] == '/');
}

bool pathOfFd(int fd, char* path, std::size_t size) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, path, size - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  return true;
}

void record(const char* format, ...) {
  if (gTraceLength >= sizeof gTrace - 1) return;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(gTrace + gTraceLength, sizeof gTrace - gTraceLength, format, args);
  va_end(args);
  if (n > 0) gTraceLength = std::min(gTraceLength + static_cast<std::size_t>(n), sizeof gTrace - 1);
}

// Counts the call when it concerns a file under the folder; true when it is
// to fail.  `writableOnly`: only files open for writing count (a close).
bool countAndDecide(const char* call, int fd, bool writableOnly) {
  if (!gArmed) return false;
  char path[PATH_MAX];
  if (!pathOfFd(fd, path, sizeof path) || !isUnderFolder(path)) return false;
  if (writableOnly) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return false;
  }
  ++gCounted;
  const bool fail = gFailAt > 0 && (gCounted == gFailAt || (gSticky && gCounted > gFailAt));
  if (fail) gInjected = true;
  record("%s%s %s\n", fail ? "FAIL " : "", call, path);
  return fail;
}

void recordRename(const char* from, const char* to) {
  if (gArmed && (isUnderFolder(from) || isUnderFolder(to))) record("rename %s %s\n", from, to);
}

using WriteFn = ssize_t (*)(int, const void*, size_t);
using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);
using Pwrite64Fn = ssize_t (*)(int, const void*, size_t, off64_t);
using WritevFn = ssize_t (*)(int, const struct iovec*, int);
using SyncFn = int (*)(int);
using RenameFn = int (*)(const char*, const char*);
using RenameatFn = int (*)(int, const char*, int, const char*);
using Renameat2Fn = int (*)(int, const char*, int, const char*, unsigned int);

WriteFn realWrite;
PwriteFn realPwrite;
Pwrite64Fn realPwrite64;
WritevFn realWritev;
SyncFn realFsync, realFdatasync, realClose;
RenameFn realRename;
RenameatFn realRenameat;
Renameat2Fn realRenameat2;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void daybook_failing_io_arm() {
  gArmed = true;
  gCounted = 0;
  gInjected = false;
  gTraceLength = 0;
  gTrace[0] = '\0';
}

// Stops counting and failing; whether a failure was injected since arming.
__attribute__((visibility("default"))) int daybook_failing_io_disarm() {
  gArmed = false;
  return gInjected ? 1 : 0;
}

// One line per counted call ("write <path>", "FAIL fsync <path>") and per
// rename ("rename <from> <to>"), in order.
__attribute__((visibility("default"))) const char* daybook_failing_io_trace() { return gTrace; }

ssize_t write(int fd, const void* buffer, size_t size) {
  if (countAndDecide("write", fd, false)) return errno = gErrno, -1;
  return next(realWrite, "write")(fd, buffer, size);
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
  if (countAndDecide("pwrite", fd, false)) return errno = gErrno, -1;
  return next(realPwrite, "pwrite")(fd, buffer, size, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t size, off64_t offset) {
  if (countAndDecide("pwrite", fd, false)) return errno = gErrno, -1;
  return next(realPwrite64, "pwrite64")(fd, buffer, size, offset);
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
  if (countAndDecide("writev", fd, false)) return errno = gErrno, -1;
  return next(realWritev, "writev")(fd, parts, count);
}

int fsync(int fd) {
  if (countAndDecide("fsync", fd, false)) return errno = gErrno, -1;
  return next(realFsync, "fsync")(fd);
}

int fdatasync(int fd) {
  if (countAndDecide("fdatasync", fd, false)) return errno = gErrno, -1;
  return next(realFdatasync, "fdatasync")(fd);
}

// A failed close still releases the descriptor, as the kernel's does.
int close(int fd) {
  const bool fail = countAndDecide("close", fd, true);
  const int result = next(realClose, "close")(fd);
  if (fail) return errno = gErrno, -1;
  return result;
}

int rename(const char* from, const char* to) noexcept {
  const int result = next(realRename, "rename")(from, to);
  if (result == 0) recordRename(from, to);
  return result;
}

int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept {
  const int result = next(realRenameat, "renameat")(fromDir, from, toDir, to);
  if (result == 0) recordRename(from, to);
  return result;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) noexcept {
  const int result = next(realRenameat2, "renameat2")(fromDir, from, toDir, to, flags);
  if (result == 0) recordRename(from, to);
  return result;
}

}  // extern "C"
