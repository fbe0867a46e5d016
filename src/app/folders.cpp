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

std::string homeSubfolder(const char* xdgVariable, const char* fallback) {
  std::string base = envOr(xdgVariable);
  if (base.empty()) {
    std::string home = envOr("HOME");
    if (home.empty()) home = "/tmp";
    base = base::joinPath(home, fallback);
  }
  return base;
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
  return base::withTrailingSlash(base::joinPath(homeSubfolder("XDG_DATA_HOME", ".local/share"), "daybook"));
}

std::string cacheFolder() {
  if (std::string cache = envOr("DAYBOOK_CACHE"); !cache.empty()) return base::withTrailingSlash(cache);
  return base::withTrailingSlash(base::joinPath(homeSubfolder("XDG_CACHE_HOME", ".cache"), "daybook/google"));
}

std::string settingsPath() { return programFolder() + "daybook.ini"; }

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
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  if (info.st_uid != ::geteuid()) return true;  // not ours to change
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
