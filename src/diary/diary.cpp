/*
 * Keeps the diary as one file per day of encoded CP949 lines, plus a header file listing each
 * day's title, newest first. Reading decodes each line and marks the day damaged when a line
 * fails. saveDay writes the day file and then patches or rebuilds the header. Before writing, it
 * backdates the header so that a day file newer than the header shows an interrupted save.
 * entries() rebuilds the header when it is missing, has an unreadable line, lists other days than
 * the files, or is older than a day file. search reads every day that entries() lists.
 */
#include "diary/diary.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "base/files.h"
#include "base/secret.h"
#include "base/text.h"

namespace diary {
namespace {

constexpr std::string_view kDaySuffix = ".dat";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Bytes that are valid CP949 come back unchanged from a trip through UTF-8;
// invalid ones come back as "?".  Control characters other than the tab do
// not occur in typed text, but do in the output of a wrong key or a damaged
// line.
bool isPlainCp949(std::string_view bytes) {
  // Control bytes other than the tab, and DEL, fail before the more costly round trip is tried.
  for (char c : bytes) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7F) return false;
  }
  // Equality after the round trip means every byte sequence was valid CP949.
  return base::utf8ToCp949(base::cp949ToUtf8(bytes)) == bytes;
}

std::string joinLines(const std::vector<std::string>& lines, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += separator;
    out += lines[i];
  }
  return out;
}

// Last change of a file in nanoseconds; nothing when it is missing.
std::optional<long long> modifiedNs(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  // Seconds and nanoseconds are combined into one count: 2 s and 5 ns give 2000000005.
  return static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec;
}

// Dates the header back to the epoch's first second: until the save that
// follows writes it anew, every day file is newer than it, so a save killed
// in between is found at the next reading (see headerAgreesWithDays).
void markHeaderOutdated(const std::string& headerPath) {
  // Access and modification times are both set to one second after the epoch. The result is
  // ignored, so a missing header stays missing.
  const struct timespec times[2] = {{1, 0}, {1, 0}};
  ::utimensat(AT_FDCWD, headerPath.c_str(), times, 0);
}

}  // namespace

// The year, month and day are zero-padded to eight digits for years 1 to 9999.
std::string dayFileName(int day) {
  const base::Date d = base::dateOfDayNumber(day);
  return base::format("%04d%02d%02d.dat", d.year, d.month, d.day);
}

std::optional<int> dayOfFileName(std::string_view name) {
  // A name must be exactly 12 characters long. "notes.dat" fails the length test, and
  // "20250231.dat" passes the digits but fails the date check. "00000101.dat" is refused by year <
  // 1.
  if (name.size() != 8 + kDaySuffix.size() || !base::endsWith(name, kDaySuffix)) return std::nullopt;
  for (std::size_t i = 0; i < 8; ++i)
    if (!isDigit(name[i])) return std::nullopt;
  const auto number = [&](std::size_t from, std::size_t count) {
    int v = 0;
    for (std::size_t i = from; i < from + count; ++i) v = v * 10 + (name[i] - '0');
    return v;
  };
  const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
  if (year < 1 || !base::isValidDate(year, month, day)) return std::nullopt;
  return base::dayNumberOf(year, month, day);
}

std::vector<std::string> textLines(std::string_view text) {
  // Lines are split at "\n", and one trailing "\r" is removed, so LF and CR LF texts give the same
  // lines.
  std::vector<std::string> lines = base::split(text, '\n');
  for (std::string& line : lines)
    if (!line.empty() && line.back() == '\r') line.pop_back();
  return lines;
}

std::string titleOf(std::string_view text) {
  for (const std::string& line : textLines(text)) {
    const std::string trimmed = base::trim(line);
    if (trimmed.empty()) continue;
    const std::u32string points = base::toCodePoints(trimmed);
    // The cut counts code points, not bytes, so a 100-character Korean line keeps 80 characters.
    if (points.size() <= kTitleLength) return trimmed;
    return base::fromCodePoints(std::u32string_view(points).substr(0, kTitleLength));
  }
  return {};
}

bool isBlankText(std::string_view text) { return base::trim(text).empty(); }

std::vector<std::string> charactersCp949Lacks(std::string_view text) {
  std::vector<std::string> lacking;
  for (const std::string& ch : base::characters(text)) {
    // "?" is skipped because its conversion is also "?". CR and LF are line breaks. Each character
    // is reported once, in the order first seen.
    if (ch == "?" || ch == "\r" || ch == "\n") continue;
    if (base::utf8ToCp949(ch) != "?") continue;
    if (std::find(lacking.begin(), lacking.end(), ch) == lacking.end()) lacking.push_back(ch);
  }
  return lacking;
}

std::optional<std::string> decodeLine(std::string_view line) {
  std::string bytes;
  if (!base::decodeSecretBytes(line, bytes) || !isPlainCp949(bytes)) return std::nullopt;
  return base::cp949ToUtf8(bytes);
}

// ------------------------------------------------------------ header.dat

std::string headerLine(int day, std::string_view title) {
  // The day number is written in decimal, before the encoded title.
  return std::to_string(day) + "=" + base::encodeSecret(title);
}

std::optional<Entry> parseHeaderLine(std::string_view line) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  double number = 0;
  // The number is read as a double and range-checked before dayNumber converts it.
  if (!base::parseDouble(line.substr(0, eq), number) || number < -693593 || number > 2958465)
    return std::nullopt;  // 0001-01-01 .. 9999-12-31
  // The encoded part is trimmed first, so blanks or a stray CR after it still parse.
  const std::optional<std::string> title = decodeLine(base::trim(line.substr(eq + 1)));
  if (!title) return std::nullopt;
  return Entry{base::dayNumber(number), *title, false};
}

std::vector<std::string> headerWith(std::vector<std::string> lines, int day, std::string_view title) {
  const std::string line = headerLine(day, title);
  // The first pass replaces only the first line for the day; any later duplicates stay.
  for (auto it = lines.begin(); it != lines.end(); ++it) {
    const std::optional<Entry> entry = parseHeaderLine(*it);
    if (!entry) continue;
    if (entry->day == day) {
      *it = line;
      return lines;
    }
  }
  // Inserting before the first older day keeps the newest-first order. Lines for 45730 and 45720
  // with day 45725 put the new line between them. The loop returns at once after the insert.
  for (auto it = lines.begin(); it != lines.end(); ++it) {
    const std::optional<Entry> entry = parseHeaderLine(*it);
    if (entry && entry->day < day) {
      lines.insert(it, line);
      return lines;
    }
  }
  lines.push_back(line);
  return lines;
}

std::vector<std::string> headerWithout(std::vector<std::string> lines, int day) {
  // Every parsable line for the day is removed, duplicates included; unreadable lines stay.
  std::erase_if(lines, [day](const std::string& line) {
    const std::optional<Entry> entry = parseHeaderLine(line);
    return entry && entry->day == day;
  });
  return lines;
}

// ------------------------------------------------------------ search

std::vector<std::string> searchWords(std::string_view text) {
  const std::string trimmed = base::trim(text);
  if (trimmed.empty()) return {};
  std::vector<std::string> parts;
  // A comma takes priority: "a b, c" gives "a b" and "c". Otherwise every byte up to space splits
  // the text, and runs of blanks leave empty words that are dropped below.
  if (trimmed.find(',') != std::string::npos) {
    parts = base::split(trimmed, ',');
  } else {
    std::string word;
    for (char c : trimmed) {
      if (static_cast<unsigned char>(c) <= ' ') {
        parts.push_back(word);
        word.clear();
      } else {
        word += c;
      }
    }
    parts.push_back(word);
  }
  std::vector<std::string> words;
  for (const std::string& part : parts) {
    std::string word = base::trim(part);
    if (!word.empty()) words.push_back(std::move(word));
  }
  return words;
}

bool textMatches(std::string_view text, const std::vector<std::string>& words) {
  if (words.empty()) return true;
  for (const std::string& line : textLines(text)) {
    if (std::all_of(words.begin(), words.end(),
                    [&](const std::string& word) { return base::contains(line, word); }))
      return true;
  }
  return false;
}

// ------------------------------------------------------------ the folder

DiaryFolder::DiaryFolder(std::string folder) : folder_(base::withTrailingSlash(folder)) {}

DiaryFolder DiaryFolder::inProgramFolder(const std::string& programFolder) {
  return DiaryFolder(base::joinPath(programFolder, "diary"));
}

bool DiaryFolder::ensureExists() const {
  // An existing folder counts as success without any creation attempt.
  return base::directoryExists(folder_) || base::makeDirectories(folder_);
}

std::string DiaryFolder::headerPath() const { return folder_ + kHeaderFile; }

bool DiaryFolder::hasDay(int day) const { return base::fileExists(folder_ + dayFileName(day)); }

DayText DiaryFolder::readDay(int day) const {
  DayText out;
  const std::optional<std::string> bytes = base::readBytes(folder_ + dayFileName(day));
  // A missing file gives exists false and empty text.
  if (!bytes) return out;
  out.exists = true;
  std::vector<std::string> lines;
  for (const std::string& line : base::splitLines(*bytes)) {
    // Undecodable lines are dropped from the text, so a damaged day reads shorter than its file.
    if (std::optional<std::string> text = decodeLine(line))
      lines.push_back(std::move(*text));
    else
      out.damaged = true;
  }
  out.text = joinLines(lines, "\n");
  return out;
}

std::vector<std::string> DiaryFolder::readHeaderLines() const {
  const std::optional<std::string> bytes = base::readBytes(headerPath());
  return bytes ? base::splitLines(*bytes) : std::vector<std::string>{};
}

bool DiaryFolder::writeHeaderLines(const std::vector<std::string>& lines) const {
  std::string data;
  // Every line ends with CR LF, the last one included.
  for (const std::string& line : lines) data += line + "\r\n";
  return base::writeBytesAtomic(headerPath(), data);
}

SaveResult DiaryFolder::saveDay(int day, std::string_view text) const {
  // A blank text is a deletion; Failed is returned when the deletion fails.
  if (isBlankText(text)) return deleteDay(day) ? SaveResult::Deleted : SaveResult::Failed;
  if (!ensureExists()) return SaveResult::Failed;
  std::string data;
  // Each line is encoded on its own, so one damaged line in the file does not spoil the others.
  for (const std::string& line : textLines(text)) data += base::encodeSecret(line) + "\r\n";
  // The day file and its header line change in two writes: the header is
  // marked outdated first so that a save stopped between them is repaired.
  markHeaderOutdated(headerPath());
  if (!base::writeBytesAtomic(folder_ + dayFileName(day), data)) return SaveResult::Failed;
  // A missing or damaged header is rebuilt from the day files, which
  // already include the new one; otherwise only the day's line changes.
  const std::string title = titleOf(base::cp949Lossy(text));
  const std::vector<std::string> lines = readHeaderLines();
  // Blank lines are allowed here, by the same rule entries() uses.
  const bool readable = std::all_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.empty() || parseHeaderLine(l).has_value();
  });
  if (!base::fileExists(headerPath()) || !readable) {
    // The rebuild reads the day files, the one just written included.
    rebuildHeader();
    return SaveResult::Saved;
  }
  // The header is written after the day file, so its modification time is not earlier, and the
  // strict comparison in headerAgreesWithDays passes.
  return writeHeaderLines(headerWith(lines, day, title)) ? SaveResult::Saved : SaveResult::Failed;
}

bool DiaryFolder::deleteDay(int day) const {
  const std::string path = folder_ + dayFileName(day);
  // A missing day file is not an error; the header is still cleaned of the day's line.
  if (base::fileExists(path) && !base::removeFile(path)) return false;
  // Without a header there is no line to remove; entries() builds one later.
  if (!base::fileExists(headerPath())) return true;
  return writeHeaderLines(headerWithout(readHeaderLines(), day));
}

std::vector<int> DiaryFolder::days() const {
  std::vector<int> out;
  for (const std::string& name : base::listFiles(folder_, kDaySuffix))
    if (const std::optional<int> day = dayOfFileName(name)) out.push_back(*day);
  // Descending day numbers put the newest day first.
  std::sort(out.begin(), out.end(), std::greater<>());
  return out;
}

std::vector<Entry> DiaryFolder::rebuildHeader() const {
  std::vector<Entry> entries;
  std::vector<std::string> lines;
  for (int day : days()) {
    const DayText text = readDay(day);
    // Only a rebuild can report a damaged day; parsed header lines always carry false.
    entries.push_back({day, titleOf(text.text), text.damaged});
    lines.push_back(headerLine(day, entries.back().title));
  }
  writeHeaderLines(lines);
  return entries;
}

std::vector<Entry> DiaryFolder::entries() const {
  // Leftover temporary files are swept before the header is read.
  base::sweepStaleTemporaries(folder_);
  if (!base::fileExists(headerPath())) return rebuildHeader();
  std::vector<Entry> out;
  for (const std::string& line : readHeaderLines()) {
    if (line.empty()) continue;
    std::optional<Entry> entry = parseHeaderLine(line);
    // One unreadable non-blank line makes the whole header be rebuilt.
    if (!entry) return rebuildHeader();
    out.push_back(std::move(*entry));
  }
  if (!headerAgreesWithDays(out)) return rebuildHeader();
  return out;
}

bool DiaryFolder::headerAgreesWithDays(const std::vector<Entry>& header) const {
  const std::optional<long long> headerTime = modifiedNs(headerPath());
  if (!headerTime) return false;
  std::set<int> listed;
  for (const Entry& entry : header) listed.insert(entry.day);
  const std::vector<int> files = days();
  // The days are compared as sets, so the header's order and duplicate lines do not count here.
  if (listed != std::set<int>(files.begin(), files.end())) return false;
  // A day file written after the header: its title may have changed.
  return std::none_of(files.begin(), files.end(), [&](int day) {
    // A day file that vanished after the listing counts as time 0, never newer than the header.
    return modifiedNs(folder_ + dayFileName(day)).value_or(0) > *headerTime;
  });
}

std::vector<Entry> DiaryFolder::search(const std::vector<std::string>& words) const {
  std::vector<Entry> found;
  // Going through entries() can rebuild the header. Each listed day file is read and decoded once
  // per search.
  for (const Entry& entry : entries())
    if (textMatches(readDay(entry.day).text, words)) found.push_back(entry);
  return found;
}

}  // namespace diary
