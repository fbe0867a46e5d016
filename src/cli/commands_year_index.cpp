// daybook-cli year-index YEAR [--cache DIR] [--holidays FILE]: loads a cache
// folder, builds the year's index with a holiday list, writes the index file
// into the cache folder and prints its lines.
#include <optional>
#include <ostream>

#include "app/folders.h"
#include "base/files.h"
#include "base/text.h"
#include "calendar/holidays.h"
#include "calendar/year_index.h"
#include "cli/cache_loading.h"
#include "cli/command.h"
#include "sync/year_index_source.h"

namespace cli {
namespace {

// The usage text is shared by the usage error message and the command's registration, so both show
// the same line.
constexpr const char* kUsage = "year-index YEAR [--cache DIR] [--holidays FILE]";

struct YearIndexArgs {
  int year = 0;
  std::string cache;
  std::string holidays;  // empty: the built-in list
};

// Arguments may come in any order. "--cache" and "--holidays" take the next word, and a repeated
// option keeps its last value. The first word that parses as a number from 1 to 9999 is the year.
// Any other word, a second year, or no year at all gives nothing. Example: "2025 --cache /tmp/c"
// gives year 2025 and cache "/tmp/c"; "2025 2026" fails at the second number.
std::optional<YearIndexArgs> parseArgs(const std::vector<std::string>& args) {
  YearIndexArgs parsed;
  bool haveYear = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--cache" && i + 1 < args.size()) {
      parsed.cache = args[++i];
    } else if (args[i] == "--holidays" && i + 1 < args.size()) {
      parsed.holidays = args[++i];
    } else if (!haveYear && base::parseInt(args[i], parsed.year) && parsed.year >= 1 &&
               parsed.year <= 9999) {
      haveYear = true;
    } else {
      return std::nullopt;
    }
  }
  if (!haveYear) return std::nullopt;
  return parsed;
}

// Exit statuses: 2 for a bad command line; 1 when the cache folder or the holiday list fails, the
// index cannot be built, or the cache load reported a problem; 0 otherwise. The index lines are
// printed even when the load reported a problem.
int yearIndexCommand(const std::vector<std::string>& args, Io& io) {
  std::optional<YearIndexArgs> parsed = parseArgs(args);
  if (!parsed) {
    io.err << "usage: daybook-cli " << kUsage << "\n";
    return 2;
  }
  if (!findCacheFolder(parsed->cache, io.err)) return 1;
  const std::optional<std::vector<calendar::Holiday>> holidays = holidayList(parsed->holidays, io.err);
  if (!holidays) return 1;

  CacheLoad load(parsed->cache, io.err);
  calendar::YearIndex index;
  // A failed build is reported with the index file path for this cache folder and year.
  if (!gsync::buildYearIndex(parsed->year, load.store(), *holidays, &index)) {
    io.err << "파일을 쓸 수 없습니다: " << calendar::yearIndexPath(parsed->cache, parsed->year)
           << "\n";
    return 1;
  }
  for (const std::string& line : calendar::yearIndexLines(index)) io.out << line << "\n";
  return load.reported() ? 1 : 0;
}

// A namespace-scope object holding the command name, its usage line and its handler.
const Registration yearIndex{{"year-index", kUsage, yearIndexCommand}};

}  // namespace
}  // namespace cli
