// The two folders every file lives in.
//  - program folder: $DAYBOOK_HOME, else the executable's folder when it holds
//    daybook.ini (a portable copy), else $XDG_DATA_HOME/daybook/.  A folder
//    named bin (/usr/bin, <prefix>/bin, ~/.local/bin) or one the user may not
//    write to is where an installed program lives, never a portable copy: the
//    program's files then go to the XDG folder, whatever lies beside it.
//  - cache folder: $DAYBOOK_CACHE, else $XDG_CACHE_HOME/daybook/google/.
// Both are returned with a trailing "/".  Without HOME (and without the
// variable that names the folder) there is no folder: both are empty, and
// the program and the tool refuse to start (checkFolders).
#pragma once

#include <string>

namespace app {

std::string programFolder();
// The program folder of a program started from `executable` (a full path).
std::string programFolderFor(const std::string& executable);
std::string cacheFolder();
std::string executablePath();
std::string settingsPath();  // programFolder() + "daybook.ini"

// The cache folder holds the user's calendars, tasks and request bodies, so
// only the user may enter it.  Creates `path` with mode 0700; missing parent
// folders are created as usual (they are shared folders such as ~/.cache).
// An existing folder of the user's is set to 0700.  False when the path is
// not a folder afterwards or its mode could not be set.
bool makeCacheFolder(const std::string& path);
// Deletes the cache folder with its content and creates it anew (another
// account signs in), with the same mode.
bool renewCacheFolder(const std::string& path);

// At start, before anything is read or written: the program folder must be
// the user's own (made 0700 when missing; a looser mode of the user's own
// folder and of its diary, address-book and sent-message folders is
// tightened without a word); the cache folder likewise and never a symlink.
// The Korean text of what is wrong, empty when both may be used.
std::string checkFolders(const std::string& programFolder, const std::string& cacheFolder);

// At start: removes the temporary files that writers killed before their
// rename left in the folders the program writes (the program folder, its
// address book, diary and sent-message folders, the cache folder; see
// base::isStaleTemporary).  Answers how many went.
int sweepStaleTemporaries(const std::string& programFolder, const std::string& cacheFolder);

}  // namespace app
