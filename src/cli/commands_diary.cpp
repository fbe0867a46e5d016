// daybook-cli diary: the diary of the program folder, through the same
// functions as the diary window and its manager.
#include <istream>
#include <iterator>
#include <ostream>

#include "app/folders.h"
#include "base/datetime.h"
#include "base/text.h"
#include "cli/command.h"
#include "diary/diary.h"

namespace cli {
namespace {

// Printed for every usage error of diary, which then exits 1.
constexpr const char* kUsage =
    "사용법: daybook-cli diary show YYYY-MM-DD | write YYYY-MM-DD | list | search WORDS\n";

// Made fresh on each call from the program folder. write keeps one instance so that ensureExists
// and saveDay act on the same folder.
diary::DiaryFolder diaryFolder() { return diary::DiaryFolder::inProgramFolder(app::programFolder()); }

// "YYYY-MM-DD" of a real date; nothing otherwise.
std::optional<int> parseDay(const std::string& text) {
  // Only the exact 10-character form passes. For example "2024-3-05" fails the length test, and
  // "0000-01-01" fails the year test.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int year = 0, month = 0, day = 0;
  if (!base::parseInt(text.substr(0, 4), year) || !base::parseInt(text.substr(5, 2), month) ||
      !base::parseInt(text.substr(8, 2), day) || year < 1 || !base::isValidDate(year, month, day))
    return std::nullopt;
  // A valid date becomes its day number, which is the key readDay and saveDay take; "2024-02-30"
  // fails isValidDate before it gets here.
  return base::dayNumberOf(year, month, day);
}

// Each entry's day number is turned back into a date and printed as "2024.03.05", then a tab and
// the title.
void printEntries(const std::vector<diary::Entry>& entries, std::ostream& out) {
  for (const diary::Entry& e : entries) {
    const base::Date d = base::dateOfDayNumber(e.day);
    out << base::format("%04d.%02d.%02d", d.year, d.month, d.day) << '\t' << e.title << '\n';
  }
}

int show(int day, Io& io) {
  const diary::DayText text = diaryFolder().readDay(day);
  // Whatever text could be read is printed even when some lines were damaged.
  if (!text.text.empty()) io.out << text.text << '\n';
  // A damaged day still exits 1 after its readable part has gone to stdout.
  if (text.damaged) {
    io.err << "이 날의 일기 중 읽을 수 없는 줄이 있습니다.\n";
    return 1;
  }
  return 0;
}

int write(int day, Io& io) {
  // Reads all of standard input, so the whole text is taken as the day's entry.
  std::string text((std::istreambuf_iterator<char>(io.in)), std::istreambuf_iterator<char>());
  if (!base::isValidUtf8(text)) {
    io.err << "입력이 UTF-8 글이 아닙니다.\n";
    return 1;
  }
  // A line end after the last line is the end of the input, not an empty line.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  // Only one line end is removed. "a\r\n" becomes "a", but "a\n\n" only loses its last "\n" and
  // keeps its blank last line.
  if (!text.empty() && text.back() == '\r') text.pop_back();
  // Text the diary file's encoding can't hold is refused as a whole, with each such character
  // listed after a space, and nothing is saved.
  const std::vector<std::string> lacking = diary::charactersCp949Lacks(text);
  if (!lacking.empty()) {
    std::string list;
    for (const std::string& ch : lacking) list += (list.empty() ? "" : " ") + ch;
    io.err << "일기에 저장할 수 없는 글자가 있습니다: " << list << '\n';
    return 1;
  }
  const diary::DiaryFolder folder = diaryFolder();
  // The folder is created if needed before the save. Only SaveResult::Failed counts as a failure
  // here.
  if (!folder.ensureExists() || folder.saveDay(day, text) == diary::SaveResult::Failed) {
    io.err << "일기를 저장하지 못했습니다: " << folder.path() << '\n';
    return 1;
  }
  return 0;
}

int diaryCommand(const std::vector<std::string>& args, Io& io) {
  const std::string sub = args.empty() ? "" : args[0];
  // show and write each take exactly one date argument; a bad date exits 1 with its own message.
  if ((sub == "show" || sub == "write") && args.size() == 2) {
    const std::optional<int> day = parseDay(args[1]);
    if (!day) {
      io.err << "날짜는 YYYY-MM-DD로 쓰세요: " << args[1] << '\n';
      return 1;
    }
    return sub == "show" ? show(*day, io) : write(*day, io);
  }
  if (sub == "list" && args.size() == 1) {
    printEntries(diaryFolder().entries(), io.out);
    return 0;
  }
  if (sub == "search" && args.size() >= 2) {
    std::string text;
    // All words after "search" are joined with single spaces, and searchWords then splits them
    // into the words to look for.
    for (std::size_t i = 1; i < args.size(); ++i) text += (i > 1 ? " " : "") + args[i];
    const std::vector<std::string> words = diary::searchWords(text);
    // Input that gives no search words, such as only spaces, is refused.
    if (words.empty()) {
      io.err << "찾을 단어를 쓰세요.\n";
      return 1;
    }
    printEntries(diaryFolder().search(words), io.out);
    return 0;
  }
  // Any other subcommand or argument count ends here.
  io.err << kUsage;
  return 1;
}

// Built during static initialisation with the command name, its help line and the handler.
const Registration registration{
    {"diary", "diary show YYYY-MM-DD | write YYYY-MM-DD (text on stdin) | list | search WORDS",
     diaryCommand}};

}  // namespace
}  // namespace cli
