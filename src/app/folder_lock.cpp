/*
 * Keeps one open descriptor of the folder's resolved path and holds an exclusive flock on it. take
 * drops any lock already held, resolves the path, then retries a non-blocking lock every 50 ms
 * until the wait runs out. The move operations hand the descriptor over and leave -1 behind, so
 * only one object ever closes it.
 */
#include "app/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>
#include <utility>

namespace app {

FolderLock::~FolderLock() { release(); }

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void FolderLock::release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the last descriptor drops the lock
  fd_ = -1;
}

bool FolderLock::take(const std::string& folder, int waitMs) {
  release();
  char resolved[PATH_MAX];
  // A folder that does not exist yet (ENOENT from realpath) is reported as taken with no lock
  // held, so held() stays false.
  if (!::realpath(folder.c_str(), resolved)) return errno == ENOENT;
  const int fd = ::open(resolved, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return true;
    }
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= until) {
      ::close(fd);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string folderBusyText() { return "다른 데이북이 이 폴더를 쓰고 있습니다."; }

}  // namespace app
