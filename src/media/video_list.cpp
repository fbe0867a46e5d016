/*
 * Reads, writes and checks the player's video list: each "key=singer|title|code|time" line becomes
 * a VideoEntry with fields cut to CP949 byte widths and a duration in seconds. A list comes from a
 * user's `.lst` file in the program folder, from the server under $DAYBOOK_WEB_BASE, or from the
 * bytes built into the program, tried in that order by loadVideoList. The rest serves the list
 * manager and the player: sorting, swapping, checking for empty fields before a save, the next
 * index for continuous play, and the video site's addresses and player page.
 */
#include "media/video_list.h"

#include <algorithm>
#include <cstdlib>

#include "base/record_ids.h"
#include "base/fields.h"
#include "base/files.h"
#include "base/http.h"
#include "base/text.h"

namespace media {

namespace embedded {
extern const unsigned char movietimeDat[];
extern const std::size_t movietimeDatSize;
}  // namespace embedded

namespace {

// A part that is not a whole decimal number counts as 0, and so does one that
// is negative or longer than a day, so the sum always fits an int.
long long numberPart(std::string_view text) {
  // A part that fails to parse leaves `value` unused, because the function returns 0 at once.
  long long value = 0;
  if (!base::parseInt64(base::trim(text), value)) return 0;
  return value >= 0 && value <= 86'400 ? value : 0;
}

std::string lowerForSort(const std::string& text) { return base::toLowerAscii(text); }

}  // namespace

int durationOf(std::string_view time) {
  std::string rest(time);
  const std::string minutes = base::takeField(":", rest);
  // Without a colon, takeField leaves the whole text in `minutes`, so "4" gives 4 * 60 + 1 = 241
  // rather than a count of seconds.
  const bool hasColon = time.find(':') != std::string_view::npos;
  // The extra second is added to every duration, so "3:30" gives 3 * 60 + 30 + 1 = 211. Each part
  // is at most 86,400, so the sum stays below 5,300,000.
  return static_cast<int>(numberPart(minutes) * 60 + (hasColon ? numberPart(rest) : 0) + 1);
}

std::optional<VideoEntry> parseListLine(std::string_view line) {
  // A line of only blanks is skipped, so parseList drops it and no entry comes from it.
  if (base::trim(line).empty()) return std::nullopt;
  std::string rest(line);
  VideoEntry e;
  // Fields are taken in order from `rest`, and each takeField shortens it. A field too long for
  // its width is cut to that width, so a title over 255 bytes loses its end.
  e.key = base::cutToCp949Width(base::takeField("=", rest), kKeyWidth);
  e.singer = base::cutToCp949Width(base::takeField("|", rest), kSingerWidth);
  e.title = base::cutToCp949Width(base::takeField("|", rest), kTitleWidth);
  e.code = base::cutToCp949Width(base::takeField("|", rest), kCodeWidth);
  // The rest of the line comes trimmed; a cut can leave blanks at its end,
  // which the next read would trim, so they go now.
  e.time = base::trim(base::cutToCp949Width(rest, kTimeWidth));
  e.duration = durationOf(e.time);
  return e;
}

std::vector<VideoEntry> parseList(const std::vector<std::string>& lines) {
  std::vector<VideoEntry> entries;
  for (const std::string& line : lines)
    if (auto e = parseListLine(line)) entries.push_back(std::move(*e));
  return entries;
}

std::string formatListLine(const VideoEntry& e) {
  return e.key + "=" + e.singer + "|" + e.title + "|" + e.code + "|" + e.time;
}

std::optional<std::vector<VideoEntry>> readListFile(const std::string& path) {
  auto lines = base::readLines(path);
  if (!lines) return std::nullopt;
  return parseList(*lines);
}

bool writeListFile(const std::string& path, const std::vector<VideoEntry>& entries) {
  std::vector<std::string> lines;
  lines.reserve(entries.size());
  for (const VideoEntry& e : entries) lines.push_back(formatListLine(e));
  return base::writeLines(path, lines);
}

std::vector<std::string> listFileNames(const std::string& folder) {
  std::vector<std::string> names = base::listFiles(folder, ".lst");
  std::sort(names.begin(), names.end());
  return names;
}

std::string proposedListName(const std::string& folder) {
  // The first free name is returned. The loop starts at 2, so there is no "mylist1.lst", and it
  // stops only when a free name turns up.
  if (!base::fileExists(base::joinPath(folder, "mylist.lst"))) return "mylist.lst";
  for (int n = 2;; ++n) {
    std::string name = "mylist" + std::to_string(n) + ".lst";
    if (!base::fileExists(base::joinPath(folder, name))) return name;
  }
}

std::string listFileNameOf(std::string_view typed) {
  std::string name = base::trim(typed);
  // Only the part after the last slash or backslash is kept, so "a/b/songs" gives "songs.lst", and
  // "dir/" leaves nothing, which gives an empty result.
  const auto slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return {};
  // The ending is compared without regard to case, so "Songs.LST" keeps its name and gains no
  // second ".lst".
  if (!base::endsWith(base::toLowerAscii(name), ".lst")) name += ".lst";
  return name;
}

std::string videoListUrl(std::string_view webBase) {
  return base::withTrailingSlash(webBase) + "program/movietime.dat";
}

std::vector<VideoEntry> bundledVideoList() {
  const std::string_view bytes(reinterpret_cast<const char*>(embedded::movietimeDat),
                               embedded::movietimeDatSize);
  // The built-in bytes are CP949 and become UTF-8 before they are split into lines, like the text
  // the other readers hand to parseList.
  return parseList(base::splitLines(base::cp949ToUtf8(bytes)));
}

std::vector<VideoEntry> loadDefaultVideoList() {
  const char* webBase = std::getenv("DAYBOOK_WEB_BASE");
  // An empty variable counts as unset, and the bundled list is used.
  if (webBase && *webBase) {
    std::vector<std::string> lines;
    // A failed download also falls through to the bundled list.
    if (base::downloadLines(videoListUrl(webBase), lines)) {
      std::vector<VideoEntry> list = parseList(lines);
      // An error page has no line with a code; the bundled list serves then.
      const bool usable = std::any_of(list.begin(), list.end(),
                                      [](const VideoEntry& e) { return !e.code.empty(); });
      if (usable) return list;
    }
  }
  return bundledVideoList();
}

std::vector<VideoEntry> loadVideoList(const std::string& folder, const std::string& songList) {
  const std::string name = listFileNameOf(songList);
  // The user's list is read only when the setting is already a plain `.lst` file name. "songs"
  // gives "songs.lst", which differs from the setting, so the default list is used. An unreadable
  // file also falls back to it.
  if (!name.empty() && name == songList) {
    if (auto list = readListFile(base::joinPath(folder, name))) return *list;
  }
  return loadDefaultVideoList();
}

std::string songItemText(const VideoEntry& e) { return "[" + e.singer + "] " + e.title; }

std::string saveTitle(const VideoEntry& e) {
  if (!e.singer.empty() && !e.title.empty()) return songItemText(e);
  return e.title.empty() ? e.singer : e.title;
}

int nextIndex(int current, int count) {
  if (count <= 0) return -1;
  // A negative index, or the last one, wraps to 0. For count 3 the order is 0, 1, 2, 0.
  if (current < 0 || current + 1 >= count) return 0;
  return current + 1;
}

int validIndex(int index, int count) {
  if (count <= 0) return -1;
  // An index outside 0..count-1 becomes 0 rather than being clamped to the nearest end.
  return index >= 0 && index < count ? index : 0;
}

std::string nextEntryKey(const std::vector<VideoEntry>& entries) {
  std::vector<std::string> keys;
  keys.reserve(entries.size());
  for (const VideoEntry& e : entries) keys.push_back(e.key);
  return base::nextRecordId(keys, "mv", 1);
}

void sortEntries(std::vector<VideoEntry>& entries, SortColumn column, bool ascending) {
  auto less = [column](const VideoEntry& a, const VideoEntry& b) {
    switch (column) {
      // Each comparison lowers both strings again, so each comparison copies them.
      case SortColumn::Singer: return lowerForSort(a.singer) < lowerForSort(b.singer);
      case SortColumn::Title: return lowerForSort(a.title) < lowerForSort(b.title);
      case SortColumn::Time: return a.duration < b.duration;
    }
    // Reached only for a value outside the three listed columns; such entries compare equal and
    // keep their order.
    return false;
  };
  // stable_sort keeps entries with equal keys in their current order. Descending order swaps the
  // arguments instead of reversing the result, so equal entries keep their order there too.
  if (ascending)
    std::stable_sort(entries.begin(), entries.end(), less);
  else
    std::stable_sort(entries.begin(), entries.end(),
                     [&less](const VideoEntry& a, const VideoEntry& b) { return less(b, a); });
}

bool swapEntries(std::vector<VideoEntry>& entries, int from, int to) {
  const int n = static_cast<int>(entries.size());
  // Rejecting from == to makes a drop on the row itself report no change.
  if (from < 0 || to < 0 || from >= n || to >= n || from == to) return false;
  std::swap(entries[from], entries[to]);
  return true;
}

std::optional<MissingField> firstMissingField(const std::vector<VideoEntry>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const VideoEntry& e = entries[i];
    // The order of this table sets the column numbers 1 to 4 reported in MissingField and the
    // order in which fields are checked.
    const std::pair<const std::string*, const char*> fields[] = {
        {&e.singer, "가수를"}, {&e.title, "제목을"}, {&e.code, "유튜브 코드를"}, {&e.time, "재생길이(분:초)를"}};
    for (int c = 0; c < 4; ++c) {
      // A field of only blanks counts as missing. The first missing field of the first such entry
      // is reported, with its 0-based entry index and 1-based column.
      if (base::trim(*fields[c].first).empty())
        return MissingField{static_cast<int>(i), c + 1, std::string(fields[c].second) + " 입력하세요."};
    }
  }
  return std::nullopt;
}

std::string videoSiteBase() {
  const char* site = std::getenv("DAYBOOK_VIDEO_SITE");
  // The variable is read on every call. Trailing slashes are removed so that the "/watch",
  // "/results" and "/embed/" suffixes never follow a double slash.
  std::string base = site && *site ? site : "https://www.youtube.com";
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

std::string watchUrl(std::string_view code) { return videoSiteBase() + "/watch?v=" + base::urlEncode(code); }

std::string searchUrl(std::string_view text) {
  const std::string query = base::trim(text);
  // A text of only blanks gives the site's home page rather than an empty search.
  if (query.empty()) return videoSiteBase() + "/";
  return videoSiteBase() + "/results?search_query=" + base::urlEncode(query);
}

std::string embedUrl(std::string_view code) {
  return videoSiteBase() + "/embed/" + base::urlEncode(code) + "?autoplay=1";
}

std::string playerPage(std::string_view code) {
  // A code of only blanks gives the blank page, and any other code is trimmed before it is
  // encoded.
  if (base::trim(code).empty()) return kBlankPage;
  // The address is built from an encoded code, so it holds no quote or "<".
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>"
         "html,body{margin:0;padding:0;background:#000;overflow:hidden}"
         "iframe{display:block;width:100vw;height:100vh;border:0}</style></head><body>"
         "<iframe id=\"player\" src=\"" +
         embedUrl(base::trim(code)) +
         "\" allow=\"autoplay; encrypted-media; picture-in-picture\" allowfullscreen></iframe>"
         "</body></html>";
}

}  // namespace media
