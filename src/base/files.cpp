#include "base/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "base/text.h"

namespace base {
namespace fs = std::filesystem;

bool fileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool directoryExists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

std::optional<std::string> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const std::streamoff size = in.tellg();
  if (size < 0) return std::nullopt;
  std::string data(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(data.data(), size)) return std::nullopt;
  return data;
}

namespace {

constexpr std::string_view kTemporaryMark = ".tmp-";

bool writeAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<long long> wholeNumber(std::string_view text) {
  long long value = 0;
  if (text.empty()) return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// The text after the last ".tmp-" of a temporary file's name: "<pid>-<n>"
// or, from older versions, "<n>".
std::optional<std::string_view> temporarySuffix(std::string_view name) {
  const std::size_t mark = name.rfind(kTemporaryMark);
  if (mark == std::string_view::npos || mark == 0) return std::nullopt;
  return name.substr(mark + kTemporaryMark.size());
}

// Files of /proc tell no size in advance: read until the end.
std::optional<std::string> readProcFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return data;
}

// Seconds since the epoch at which the process started; nothing when there
// is no such process.  Exact to a second (the boot time's precision).
std::optional<double> processStartTime(long long pid) {
  const auto stat = readProcFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;
  // The fields after the command name (in parentheses, which may hold blanks).
  const std::size_t close = stat->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::vector<std::string> fields;
  std::size_t at = close + 1;
  while (at < stat->size()) {
    while (at < stat->size() && (*stat)[at] == ' ') ++at;
    const std::size_t end = stat->find(' ', at);
    fields.push_back(stat->substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end;
  }
  // Field 22 of the whole line ("starttime", clock ticks after boot) is the
  // 20th after the name.
  if (fields.size() < 20) return std::nullopt;
  const std::optional<long long> ticks = wholeNumber(fields[19]);
  std::optional<long long> boot;
  for (const std::string& line : splitLines(readProcFile("/proc/stat").value_or(std::string())))
    if (line.rfind("btime ", 0) == 0) boot = wholeNumber(line.substr(6));
  const long perSecond = ::sysconf(_SC_CLK_TCK);
  if (!ticks || !boot || perSecond <= 0) return std::nullopt;
  return static_cast<double>(*boot) + static_cast<double>(*ticks) / static_cast<double>(perSecond);
}

bool processRuns(long long pid) {
  if (pid <= 0 || pid > 0x3fffffff) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// A file written this long before a process started is certainly older
// than it, whatever the rounding of the start time.
constexpr double kStartSlackSeconds = 2.0;

bool olderThanProcess(double modified, long long pid) {
  const std::optional<double> started = processStartTime(pid);
  return started && modified < *started - kStartSlackSeconds;
}

}  // namespace

std::string parentFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string temporaryNameFor(const std::string& path) {
  static thread_local std::mt19937 rng{std::random_device{}()};
  return path + std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" + std::to_string(rng());
}

bool writeBytesAtomic(const std::string& path, std::string_view bytes, int mode) {
  const std::string temp = temporaryNameFor(path);
  // The program's files hold the user's own data: readable by the user only
  // unless a caller asks otherwise, whatever the umask.
  const mode_t fileMode = mode >= 0 ? static_cast<mode_t>(mode) : 0600;
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, fileMode);
  if (fd < 0) return false;
  ::fchmod(fd, fileMode);
  bool ok = writeAll(fd, bytes);
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename itself reaches the disk only with the folder's entries.  A
  // folder that cannot be flushed fails the write: the new file is in place,
  // but may not outlive a power cut.
  return syncDirectory(parentFolder(path));
}

bool syncDirectory(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool isPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool isTemporaryName(std::string_view name) {
  const std::optional<std::string_view> suffix = temporarySuffix(name);
  if (!suffix) return false;
  const std::size_t dash = suffix->find('-');
  if (dash == std::string_view::npos) return wholeNumber(*suffix).has_value();
  return wholeNumber(suffix->substr(0, dash)) && wholeNumber(suffix->substr(dash + 1));
}

bool isStaleTemporary(const std::string& path) {
  const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  if (!isTemporaryName(name)) return false;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) return false;
  const double modified =
      static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
  const std::string_view suffix = *temporarySuffix(name);
  const std::size_t dash = suffix.find('-');
  if (dash == std::string_view::npos) return olderThanProcess(modified, ::getpid());
  const long long writer = *wholeNumber(suffix.substr(0, dash));
  if (writer == ::getpid()) return false;  // another thread of ours may be writing it
  return !processRuns(writer) || olderThanProcess(modified, writer);
}

int sweepStaleTemporaries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  int removed = 0;
  for (const std::string& name : names) {
    const std::string path = joinPath(folder, name);
    if (!isStaleTemporary(path)) continue;
    if (directoryExists(path) ? removeDirectoryTree(path) : ::unlink(path.c_str()) == 0) ++removed;
  }
  if (removed > 0) syncDirectory(folder);
  return removed;
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    lines.emplace_back(text.substr(start, stop - start));
    start = end + 1;
  }
  return lines;
}

std::optional<std::vector<std::string>> readLines(const std::string& path) {
  auto bytes = readBytes(path);
  if (!bytes) return std::nullopt;
  std::vector<std::string> lines = splitLines(*bytes);
  for (std::string& line : lines) line = cp949ToUtf8(line);
  return lines;
}

bool writeLines(const std::string& path, const std::vector<std::string>& lines, int mode) {
  std::string data;
  for (const std::string& line : lines) {
    data += utf8ToCp949(line);
    data += "\r\n";
  }
  return writeBytesAtomic(path, data, mode);
}

std::string readTextFile(const std::string& path) {
  auto bytes = readBytes(path);
  return bytes ? cp949ToUtf8(*bytes) : std::string();
}

bool writeTextFile(const std::string& path, std::string_view utf8, int mode) {
  return writeBytesAtomic(path, utf8ToCp949(utf8), mode);
}

bool removeFile(const std::string& path) {
  std::error_code ec;
  return fs::remove(path, ec);
}

bool renameFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  if (fs::exists(to, ec) || !fs::exists(from, ec)) return false;
  fs::rename(from, to, ec);
  return !ec;
}

bool makeDirectories(const std::string& path) {
  // Every folder made here holds the user's own data: each new one is 0700
  // whatever the umask; folders that exist are left as they are.
  std::error_code ec;
  if (path.empty()) return false;
  if (fs::is_directory(path, ec)) return true;
  fs::path built;
  for (const fs::path& part : fs::path(path)) {
    built /= part;
    if (fs::is_directory(built, ec)) continue;
    if (::mkdir(built.c_str(), 0700) == 0) {
      ::chmod(built.c_str(), 0700);
      continue;
    }
    if (errno != EEXIST || !fs::is_directory(built, ec)) return false;  // another writer may have made it
  }
  return fs::is_directory(path, ec);
}

bool removeDirectoryTree(const std::string& path) {
  // "folder/" would name a link's target: the name itself is removed, and a
  // link goes as a link, never with what it points to.
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(name, ec);
  if (ec) return status.type() == fs::file_type::not_found;
  if (fs::is_symlink(status)) return fs::remove(name, ec) && !ec;
  fs::remove_all(name, ec);
  return !ec;
}

std::vector<std::string> listFiles(const std::string& folder, std::string_view suffix) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string name = it->path().filename().string();
    if (endsWith(name, suffix)) names.push_back(std::move(name));
  }
  return names;
}

std::string joinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && out.back() != '/') out += '/';
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  out += name;
  return out;
}

std::string withTrailingSlash(std::string_view folder) {
  std::string out(folder);
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

}  // namespace base
