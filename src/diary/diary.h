// The private diary kept in the folder "diary/" of the program folder: one
// file per day ("yyyymmdd.dat", each text line stored through the
// stored-secret encoding, CR LF) and "header.dat", the list of entries
// newest first ("day number=encoded title").  The diary window, its manager
// and daybook-cli work through this module.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/datetime.h"

namespace diary {

inline constexpr std::size_t kTitleLength = 80;  // characters
inline constexpr const char* kHeaderFile = "header.dat";

struct Entry {
  int day = 0;            // whole days since 1899-12-30
  std::string title;      // first non-empty line, at most kTitleLength characters
  bool damaged = false;   // the day file holds a line that cannot be read
  bool operator==(const Entry&) const = default;
};

// "20250309.dat" for 9 March 2025.
std::string dayFileName(int day);
// The day a file name stands for: eight digits forming a real date followed
// by ".dat"; nothing for any other name (header.dat, notes.dat, 20250231.dat).
std::optional<int> dayOfFileName(std::string_view name);

// The text's lines as the day file keeps them ("\n" or "\r\n" between lines).
std::vector<std::string> textLines(std::string_view text);
// The first line that is not empty after trimming, trimmed and cut to
// kTitleLength characters; empty for an empty text.
std::string titleOf(std::string_view text);
// True when the text holds only blanks.
bool isBlankText(std::string_view text);

// The characters of the text that CP949 cannot hold (each once, in order);
// saving would store them as "?".
std::vector<std::string> charactersCp949Lacks(std::string_view text);

// One line of a stored file decoded; nothing when it is not the encoding of
// CP949 text (not Base64, invalid CP949, control characters).
std::optional<std::string> decodeLine(std::string_view line);

// ------------------------------------------------------------ header.dat

// "45725=<encoded title>".
std::string headerLine(int day, std::string_view title);
// The day and title of a header line; nothing when the line cannot be read.
std::optional<Entry> parseHeaderLine(std::string_view line);
// The header with the day's line replaced, or inserted before the first
// line of an older day, or appended when no line is older.  Lines that do
// not parse are kept where they are and skipped by the search for the place.
std::vector<std::string> headerWith(std::vector<std::string> lines, int day, std::string_view title);
// The header without the day's lines.
std::vector<std::string> headerWithout(std::vector<std::string> lines, int day);

// ------------------------------------------------------------ search

// The manager's word splitting: at "," when the trimmed text holds one, else
// at blanks when it holds one, else one word; empty words are dropped.
std::vector<std::string> searchWords(std::string_view text);
// True when one line of the text holds every word (case-sensitive).
bool textMatches(std::string_view text, const std::vector<std::string>& words);

// ------------------------------------------------------------ the folder

struct DayText {
  bool exists = false;
  bool damaged = false;  // some line could not be decoded (it is left out)
  std::string text;      // lines joined with "\n"
};

enum class SaveResult { Saved, Deleted, Failed };

class DiaryFolder {
 public:
  // `folder` is the diary folder itself (program folder + "diary/").
  explicit DiaryFolder(std::string folder);
  static DiaryFolder inProgramFolder(const std::string& programFolder);

  const std::string& path() const { return folder_; }
  // Creates the folder with its parents when missing.
  bool ensureExists() const;

  bool hasDay(int day) const;
  DayText readDay(int day) const;
  // Writes the day's text and its header line; an empty (blank) text deletes
  // the day file and its header line.  Characters CP949 lacks are stored as
  // "?": callers ask the user first (charactersCp949Lacks).
  SaveResult saveDay(int day, std::string_view text) const;
  // Deletes the day file and its header line.
  bool deleteDay(int day) const;

  // The days that have a day file, newest first; other files are ignored.
  std::vector<int> days() const;
  // The entries of header.dat, newest first.  When the header is missing,
  // one of its lines cannot be read, or it disagrees with the day files (a
  // day without its line, a line without its day, a day file written after
  // it), it is rebuilt from the day files first.  Temporary files that
  // killed saves left in the folder are removed.
  std::vector<Entry> entries() const;
  // Rebuilds header.dat from the day files and returns its entries.
  std::vector<Entry> rebuildHeader() const;
  // The entries (in entry order) of which one line holds every word; all
  // entries for no words.
  std::vector<Entry> search(const std::vector<std::string>& words) const;

 private:
  std::string headerPath() const;
  std::vector<std::string> readHeaderLines() const;
  bool writeHeaderLines(const std::vector<std::string>& lines) const;
  bool headerAgreesWithDays(const std::vector<Entry>& header) const;

  std::string folder_;
};

}  // namespace diary
