#include "app/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <filesystem>

#include "base/files.h"

namespace app {
namespace {

std::string envOr(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : std::string();
}

// Empty when neither the variable nor HOME says where: a shared folder such
// as /tmp is never taken instead.
std::string homeSubfolder(const char* xdgVariable, const char* fallback) {
  std::string base = envOr(xdgVariable);
  if (!base.empty() && base.front() == '/') return base;
  const std::string home = envOr("HOME");
  if (home.empty() || home.front() != '/') return {};
  return base::joinPath(home, fallback);
}

std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Makes the folder 0700 when missing and tightens the user's own looser
// folder; the Korean text of what is wrong otherwise.
std::string securePrivateFolder(const std::string& path, bool refuseSymlink) {
  const std::string folder = withoutTrailingSlash(path);
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    if (errno != ENOENT) return "데이북 폴더를 확인할 수 없습니다: " + folder;
    if (!base::makeDirectories(folder)) return "데이북 폴더를 만들 수 없습니다: " + folder;
    return {};
  }
  if (S_ISLNK(info.st_mode)) {
    if (refuseSymlink) return "데이북 캐시 폴더가 심볼릭 링크라서 쓰지 않습니다: " + folder;
    if (::stat(folder.c_str(), &info) != 0) return "데이북 폴더를 확인할 수 없습니다: " + folder;
  }
  if (!S_ISDIR(info.st_mode)) return "데이북 폴더 자리에 폴더가 아닌 것이 있습니다: " + folder;
  if (info.st_uid != ::geteuid()) return "다른 사용자의 폴더라서 쓰지 않습니다: " + folder;
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    return "데이북 폴더의 권한을 바꿀 수 없습니다: " + folder;
  return {};
}

// A sub-folder of the user's that exists gets 0700 too; others are left.
void tightenIfOwned(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
      (info.st_mode & 077) != 0)
    ::chmod(path.c_str(), 0700);
}

}  // namespace

std::string executablePath() {
  std::error_code ec;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

std::string programFolder() { return programFolderFor(executablePath()); }

std::string programFolderFor(const std::string& executable) {
  if (std::string home = envOr("DAYBOOK_HOME"); !home.empty()) return base::withTrailingSlash(home);
  if (!executable.empty()) {
    const std::filesystem::path folder = std::filesystem::path(executable).parent_path();
    const bool portable = base::fileExists(base::joinPath(folder.string(), "daybook.ini")) &&
                          folder.filename() != "bin" && ::access(folder.c_str(), W_OK) == 0;
    if (portable) return base::withTrailingSlash(folder.string());
  }
  const std::string data = homeSubfolder("XDG_DATA_HOME", ".local/share");
  return data.empty() ? std::string() : base::withTrailingSlash(base::joinPath(data, "daybook"));
}

std::string cacheFolder() {
  if (std::string cache = envOr("DAYBOOK_CACHE"); !cache.empty()) return base::withTrailingSlash(cache);
  const std::string cache = homeSubfolder("XDG_CACHE_HOME", ".cache");
  return cache.empty() ? std::string() : base::withTrailingSlash(base::joinPath(cache, "daybook/google"));
}

std::string checkFolders(const std::string& programFolder, const std::string& cacheFolder) {
  if (programFolder.empty() || cacheFolder.empty())
    return "HOME 환경 변수가 없어 데이북의 폴더를 정할 수 없습니다. HOME(또는 DAYBOOK_HOME과 DAYBOOK_CACHE)을 "
           "설정하세요.";
  if (std::string wrong = securePrivateFolder(programFolder, false); !wrong.empty()) return wrong;
  for (const char* sub : {"diary", "bees", "bees.new", "smsout"}) tightenIfOwned(base::joinPath(programFolder, sub));
  // The cache folder is removed at exit: it must be the user's own real
  // folder, never a link into other files.
  struct stat info {};
  const std::string cache = withoutTrailingSlash(cacheFolder);
  if (::lstat(cache.c_str(), &info) != 0) return {};  // made 0700 when the session starts
  return securePrivateFolder(cacheFolder, true);
}

std::string settingsPath() {
  const std::string folder = programFolder();
  return folder.empty() ? std::string() : folder + "daybook.ini";
}

bool makeCacheFolder(const std::string& path) {
  // The folder itself, without a trailing "/", so that its parent is known.
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return false;
  const std::string parent = std::filesystem::path(folder).parent_path().string();
  if (!parent.empty() && !base::makeDirectories(parent)) return false;
  if (::mkdir(folder.c_str(), 0700) == 0) {
    // The process's umask may only take bits away; 0700 is set whole.
    return ::chmod(folder.c_str(), 0700) == 0;
  }
  if (errno != EEXIST) return false;
  // A link (followed, it could lead anywhere) or another user's folder is
  // never taken as the cache.
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  if (info.st_uid != ::geteuid()) return false;
  return (info.st_mode & 07777) == 0700 || ::chmod(folder.c_str(), 0700) == 0;
}

bool renewCacheFolder(const std::string& path) {
  base::removeDirectoryTree(path);
  return makeCacheFolder(path);
}

namespace {

std::vector<std::string> writtenFolders(const std::string& programFolder, const std::string& cacheFolder) {
  std::vector<std::string> folders;
  if (!programFolder.empty()) {
    folders.push_back(programFolder);
    for (const char* sub : {"bees", "diary", "smsout"}) folders.push_back(base::joinPath(programFolder, sub));
  }
  if (!cacheFolder.empty()) folders.push_back(cacheFolder);
  return folders;
}

}  // namespace

int sweepStaleTemporaries(const std::string& programFolder, const std::string& cacheFolder) {
  int removed = 0;
  for (const std::string& folder : writtenFolders(programFolder, cacheFolder))
    removed += base::sweepStaleTemporaries(folder);
  return removed;
}

}  // namespace app
