#include "sms/sent_log.h"

#include <algorithm>
#include <charconv>

#include "base/files.h"
#include "base/text.h"
#include "sms/message.h"

namespace sms {
namespace {


std::string callFile(const std::string& smsFolder) { return base::joinPath(smsFolder, "call.dat"); }

// Splits at the first "|" and trims what follows.
std::string takeField(std::string& rest) {
  const std::size_t bar = rest.find('|');
  std::string field = base::trim(rest.substr(0, bar));
  rest = bar == std::string::npos ? std::string() : base::trim(rest.substr(bar + 1));
  return field;
}

std::optional<double> parseTime(std::string text) {
  // Written with the user's decimal separator: accept a comma too.
  std::replace(text.begin(), text.end(), ',', '.');
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string firstField(const std::string& line) { return base::trim(line.substr(0, line.find('|'))); }

// key.lst holds the numbers of a message sent to several; a message sent to
// one has none (not even one left by an unfinished append of the same key).
bool writeRecipientList(const std::string& path, const std::vector<std::string>& numbers) {
  if (numbers.size() > 1) return base::writeLines(path, numbers);
  return !base::fileExists(path) || base::removeFile(path);
}

// The lines of call.dat; none when it is missing, nothing when it is there
// but cannot be read (rewriting it then would lose the history).
std::optional<std::vector<std::string>> readCallLines(const std::string& smsFolder) {
  const std::string path = callFile(smsFolder);
  if (!base::fileExists(path)) return std::vector<std::string>{};
  return base::readLines(path);
}

}  // namespace

std::vector<std::string> loadSentFrom(const std::string& folder) {
  std::vector<std::string> numbers;
  for (const std::string& line : base::readLines(folder + "sent.dat").value_or(std::vector<std::string>{})) {
    const std::string number = digitsOnly(line);
    if (!number.empty() && std::find(numbers.begin(), numbers.end(), number) == numbers.end())
      numbers.push_back(number);
  }
  return numbers;
}

bool saveSentFrom(const std::string& folder, const std::vector<std::string>& numbers) {
  return base::writeLines(folder + "sent.dat", numbers);
}

bool addSentFrom(const std::string& folder, const std::string& number) {
  const std::string digits = digitsOnly(number);
  if (digits.empty()) return false;
  std::vector<std::string> numbers = loadSentFrom(folder);
  if (std::find(numbers.begin(), numbers.end(), digits) != numbers.end()) return true;
  numbers.push_back(digits);
  return saveSentFrom(folder, numbers);
}

std::string formatHistoryTime(base::DateTime time) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, time);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::vector<HistoryEntry> loadHistory(const std::string& smsFolder, const NameLookup& nameOf) {
  std::vector<HistoryEntry> entries;
  for (const std::string& line : base::readLines(callFile(smsFolder)).value_or(std::vector<std::string>{})) {
    std::string rest = line;
    HistoryEntry entry;
    entry.key = takeField(rest);
    takeField(rest);  // always 0
    entry.number = takeField(rest);
    const std::optional<double> time = parseTime(takeField(rest));
    // An entry's files are named after its key: a key that is not a plain
    // file name ("../x", "a/b") would reach outside the folder.
    if (!base::isPlainFileName(entry.key) || !time) continue;
    entry.time = *time;
    const std::string base = base::joinPath(smsFolder, entry.key);
    entry.hasList = base::fileExists(base + ".lst");
    if (nameOf) entry.name = nameOf(entry.number);
    entry.text = base::replaceAll(base::readTextFile(base + ".dat"), "\r\n", "\n");
    entries.push_back(std::move(entry));
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const HistoryEntry& a, const HistoryEntry& b) { return a.time > b.time; });
  return entries;
}

std::string nextHistoryKey(const std::vector<HistoryEntry>& entries) {
  long long largest = 0;
  for (const HistoryEntry& entry : entries) {
    if (!base::startsWith(entry.key, "ca")) continue;
    long long n = 0;
    const char* begin = entry.key.data() + 2;
    const char* end = entry.key.data() + entry.key.size();
    if (std::from_chars(begin, end, n).ptr == end) largest = std::max(largest, n);
  }
  return base::format("ca%.5lld", largest + 1);
}

std::string appendHistory(const std::string& smsFolder, const std::vector<std::string>& numbers,
                          base::DateTime time, const std::string& text) {
  if (numbers.empty() || !base::makeDirectories(smsFolder)) return {};
  std::optional<std::vector<std::string>> read = readCallLines(smsFolder);
  if (!read) return {};
  std::vector<std::string> lines = std::move(*read);
  // Every key of call.dat counts, also that of a line whose time cannot be
  // read: its files must not be taken over by the new message.
  std::vector<HistoryEntry> listed;
  for (const std::string& line : lines) listed.push_back({firstField(line)});
  const std::string key = nextHistoryKey(listed);
  std::string plain = base::replaceAll(text, "\r\n", "\n");
  if (base::contains(plain, "<br>")) plain = base::replaceAll(plain, "<br>", "\n");
  const std::string stored = base::replaceAll(plain, "\n", "\r\n");
  const std::string base = base::joinPath(smsFolder, key);
  // The message's files are complete before call.dat names them; files of a
  // key that call.dat does not name are what an append stopped half-way
  // left, and are replaced (a recipient list of such a one must not stay
  // with a message sent to one number).
  if (!base::writeTextFile(base + ".dat", stored)) return {};
  if (!writeRecipientList(base + ".lst", numbers)) return {};
  lines.push_back(base::format("%s|0|%s|%s", key.c_str(), digitsOnly(numbers.front()).c_str(),
                               formatHistoryTime(time).c_str()));
  if (!base::writeLines(callFile(smsFolder), lines)) return {};
  return key;
}

bool deleteHistory(const std::string& smsFolder, const std::vector<HistoryEntry>& entries) {
  std::optional<std::vector<std::string>> read = readCallLines(smsFolder);
  if (!read) return false;
  std::vector<std::string> lines = std::move(*read);
  for (const HistoryEntry& entry : entries) {
    if (entry.key.empty()) continue;
    std::erase_if(lines, [&](const std::string& line) { return firstField(line) == entry.key; });
  }
  // call.dat lets go of the entries before their files go, so that a stop
  // in between leaves unnamed files (taken over by the next append) and
  // never a line whose text is gone.
  if (!base::writeLines(callFile(smsFolder), lines)) return false;
  for (const HistoryEntry& entry : entries) {
    if (!base::isPlainFileName(entry.key)) continue;
    const std::string base = base::joinPath(smsFolder, entry.key);
    base::removeFile(base + ".dat");
    base::removeFile(base + ".lst");
  }
  return true;
}

std::vector<std::string> loadRecipientList(const std::string& smsFolder, const std::string& key) {
  std::vector<std::string> numbers;
  if (!base::isPlainFileName(key)) return numbers;
  for (const std::string& line :
       base::readLines(base::joinPath(smsFolder, key) + ".lst").value_or(std::vector<std::string>{}))
    if (const std::string n = digitsOnly(line); !n.empty()) numbers.push_back(n);
  return numbers;
}

bool logConfirmedSend(const std::string& programFolder, const std::string& from,
                      const std::vector<std::string>& numbers, base::DateTime time, const std::string& text) {
  const bool sender = addSentFrom(programFolder, from);
  return !appendHistory(programFolder + "smsout", numbers, time, text).empty() && sender;
}

std::string sentButNotLoggedText() { return "문자는 전송되었지만 보낸 문자 기록을 저장하지 못했습니다."; }

}  // namespace sms
