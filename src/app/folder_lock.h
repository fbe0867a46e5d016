// One writer per folder: an advisory lock (flock) on the folder itself,
// found by its resolved path, so that every name of one folder (a symlink,
// "..", a trailing "/") meets the same lock.  The window holds the program
// and cache folders for its run; every writing command of daybook-cli holds
// them while it runs.  The lock goes with the process, also when it is killed.
#pragma once

#include <string>

namespace app {

class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Waits up to `waitMs` for the folder; false when another holds it that
  // long (or the folder cannot be opened).  A missing folder is not locked
  // and counts as taken.
  bool take(const std::string& folder, int waitMs);
  bool held() const { return fd_ >= 0; }
  void release();

 private:
  int fd_ = -1;
};

inline constexpr int kFolderWaitMs = 10'000;

// "다른 데이북이 이 폴더를 쓰고 있습니다."
std::string folderBusyText();

}  // namespace app
