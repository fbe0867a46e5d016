// The list of videos and songs the lock-mode player plays: its entries, the
// list text shared by the server's list and the user's `.lst` files, and the
// small rules of the player and the list manager.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace media {

// Field widths in CP949 bytes, as the list files hold them.
inline constexpr std::size_t kKeyWidth = 7;
inline constexpr std::size_t kSingerWidth = 100;
inline constexpr std::size_t kTitleWidth = 255;
inline constexpr std::size_t kCodeWidth = 20;
inline constexpr std::size_t kTimeWidth = 20;

// The singer a new entry gets when none was typed.
inline constexpr const char* kDefaultSinger = "그사람";

struct VideoEntry {
  std::string key;     // "mv" and five digits for entries made in the manager
  std::string singer;
  std::string title;
  std::string code;    // the video site's code (the watch page's `v`)
  std::string time;    // "m:ss" as written
  int duration = 0;    // seconds continuous play waits: m * 60 + s + 1
};

// "3:30" -> 211, "4" -> 241; parts that are not numbers count as 0.
int durationOf(std::string_view time);

// One line "key=singer|title|code|time"; nothing for a blank line.
std::optional<VideoEntry> parseListLine(std::string_view line);
std::vector<VideoEntry> parseList(const std::vector<std::string>& lines);
std::string formatListLine(const VideoEntry& entry);

// `.lst` files: CP949 lines with CR LF.  Nothing when the file cannot be read.
std::optional<std::vector<VideoEntry>> readListFile(const std::string& path);
bool writeListFile(const std::string& path, const std::vector<VideoEntry>& entries);
// Names of the `.lst` files in the folder, sorted.
std::vector<std::string> listFileNames(const std::string& folder);
// "mylist.lst", else "mylist2.lst", "mylist3.lst", ... whichever is free first.
std::string proposedListName(const std::string& folder);
// A name the user typed, reduced to a plain file name in the program folder
// with the ".lst" ending; empty when nothing usable is left.
std::string listFileNameOf(std::string_view typed);

// The server's list under $DAYBOOK_WEB_BASE.
std::string videoListUrl(std::string_view webBase);
// The list shipped with the program.
std::vector<VideoEntry> bundledVideoList();
// The server's list when $DAYBOOK_WEB_BASE is set and answers with entries,
// otherwise the bundled one.
std::vector<VideoEntry> loadDefaultVideoList();
// The user's list `songList` in `folder` when it exists, else the default list.
std::vector<VideoEntry> loadVideoList(const std::string& folder, const std::string& songList);

// The item "[singer] title" of the player's drop-down list.
std::string songItemText(const VideoEntry& entry);
// The title a saved file gets: "[singer] title", the one that is set, or empty.
std::string saveTitle(const VideoEntry& entry);

// Continuous play: the entry after `current`, the first after the last;
// -1 for an empty list.
int nextIndex(int current, int count);
// A stored index that lies outside the list falls back to the first entry
// (-1 for an empty list).
int validIndex(int index, int count);

// The key of an entry made now: "mv" and the number after the largest one.
std::string nextEntryKey(const std::vector<VideoEntry>& entries);

enum class SortColumn { Singer, Title, Time };
// Singer and title compare without regard to the case of A to Z; time by
// duration.
void sortEntries(std::vector<VideoEntry>& entries, SortColumn column, bool ascending);
// A drop of row `from` on row `to` exchanges the two entries.
bool swapEntries(std::vector<VideoEntry>& entries, int from, int to);

// What must be filled in before a list is saved: the first entry with an
// empty field, the field (1 singer, 2 title, 3 code, 4 time) and the message.
struct MissingField {
  int entry = -1;
  int column = 0;
  std::string message;
};
std::optional<MissingField> firstMissingField(const std::vector<VideoEntry>& entries);

// Addresses on the video site ($DAYBOOK_VIDEO_SITE, else the public site).
std::string videoSiteBase();
std::string watchUrl(std::string_view code);
// The search results for the text, or the home page for an empty text.
std::string searchUrl(std::string_view text);
// The embed player's address for the code, playing at once.
std::string embedUrl(std::string_view code);
// The page the players show: an iframe (id "player") of the embed player for
// the code, or the black blank page for an empty code.
std::string playerPage(std::string_view code);
inline constexpr const char* kBlankPage = "<html><body bgcolor=\"#0\"></body></html>";

}  // namespace media
