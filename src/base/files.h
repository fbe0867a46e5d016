// Files as the program keeps them: every write is atomic (temporary file beside
// the target, flush, rename); line files are CP949 with CR LF line ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

bool fileExists(const std::string& path);
bool directoryExists(const std::string& path);
// Whole file as bytes; nothing when it cannot be read.
std::optional<std::string> readBytes(const std::string& path);
// Writes bytes atomically; the new file gets `mode` (0600, readable by the
// user only, when none is given).
// The bytes go to "<path>.tmp-<pid>-<n>" in the same folder, are flushed to
// the disk and renamed over the target; the folder is flushed after the
// rename.  A reader sees the whole old file or the whole new one.
bool writeBytesAtomic(const std::string& path, std::string_view bytes, int mode = -1);
// Flushes a folder's entries (a rename or a removal in it) to the disk.
bool syncDirectory(const std::string& folder);
// The folder a path is in ("." for a bare name).
std::string parentFolder(const std::string& path);

// A name that stays inside its folder when a file is named after it: not
// empty, not "." or "..", and without "/", "\\" or NUL.
bool isPlainFileName(std::string_view name);

// Temporary files of the atomic writes.  A writer killed before its rename
// leaves one behind; it is stale when the process that wrote it is gone (or
// the process with that id now started after the file was last written).
// Names without a process id, from older versions, are stale once they are
// older than the running process.
bool isTemporaryName(std::string_view name);
bool isStaleTemporary(const std::string& path);
// A fresh temporary name beside `path`, "<path>.tmp-<pid>-<n>"; also for a
// folder written whole and then renamed into place.
std::string temporaryNameFor(const std::string& path);
// Removes the stale temporary files and folders of a folder (not looking
// into its sub-folders); answers how many went.  A missing folder has none.
int sweepStaleTemporaries(const std::string& folder);

// Line files: CP949 on disk, UTF-8 lines in memory.  Reading accepts CR LF,
// LF and a missing last line end.
std::vector<std::string> splitLines(std::string_view text);
std::optional<std::vector<std::string>> readLines(const std::string& path);
bool writeLines(const std::string& path, const std::vector<std::string>& lines, int mode = -1);
// Whole CP949 text file as UTF-8; empty when missing.
std::string readTextFile(const std::string& path);
bool writeTextFile(const std::string& path, std::string_view utf8, int mode = -1);

bool removeFile(const std::string& path);
bool renameFile(const std::string& from, const std::string& to);  // fails when `to` exists
// Makes the folder and its missing parents, each new one 0700.
bool makeDirectories(const std::string& path);
// Removes the folder and everything in it; a symlink (also when named with a
// trailing "/") is removed as a link, its target untouched.
bool removeDirectoryTree(const std::string& path);
// File names (not paths) in a folder whose names end with the suffix.
std::vector<std::string> listFiles(const std::string& folder, std::string_view suffix = {});
// Joins a folder and a name with exactly one "/".
std::string joinPath(std::string_view folder, std::string_view name);
// A folder path with a trailing "/".
std::string withTrailingSlash(std::string_view folder);

}  // namespace base
