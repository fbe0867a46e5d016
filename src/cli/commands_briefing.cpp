// daybook-cli briefing [--today YYYY-MM-DD] [--cache DIR] [--holidays FILE]:
// prints what the week briefing shows for the day (today by default), read
// from the cache folder's items and year indexes; exit status 1 with
// "오늘 등록된 일정이 없습니다." when the seven days hold nothing.
#include <cstdio>
#include <optional>
#include <ostream>

#include "app/folders.h"
#include "base/datetime.h"
#include "base/files.h"
#include "calendar/holidays.h"
#include "cli/cache_loading.h"
#include "cli/command.h"
#include "views/briefing.h"

namespace cli {
namespace {

constexpr const char* kUsage = "briefing [--today YYYY-MM-DD] [--cache DIR] [--holidays FILE]";

struct BriefingArgs {
  std::optional<base::DateTime> today;
  std::string cache;
  std::string holidays;  // empty: the built-in list
};

std::optional<base::DateTime> parseDay(const std::string& text) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3)
    return std::nullopt;
  return base::tryEncodeDate(y, m, d);
}

std::optional<BriefingArgs> parseArgs(const std::vector<std::string>& args) {
  BriefingArgs parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i + 1 >= args.size()) return std::nullopt;
    if (args[i] == "--cache") {
      parsed.cache = args[++i];
    } else if (args[i] == "--holidays") {
      parsed.holidays = args[++i];
    } else if (args[i] == "--today") {
      parsed.today = parseDay(args[++i]);
      if (!parsed.today) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return parsed;
}

int briefingCommand(const std::vector<std::string>& args, Io& io) {
  std::optional<BriefingArgs> parsed = parseArgs(args);
  if (!parsed) {
    io.err << "usage: daybook-cli " << kUsage << "\n";
    return 2;
  }
  if (!findCacheFolder(parsed->cache, io.err)) return 1;
  const std::optional<std::vector<calendar::Holiday>> holidays = holidayList(parsed->holidays, io.err);
  if (!holidays) return 1;

  CacheLoad load(parsed->cache, io.err);
  const base::DateTime today = parsed->today.value_or(base::dateOf(base::now()));
  const views::Briefing briefing =
      views::buildBriefing(today, views::storeYearIndexes(load.store(), *holidays), *holidays,
                           views::storeAgendaLookup(load.store()));
  if (briefing.empty()) {
    io.out << views::kNothingThisWeek << "\n";
    return 1;
  }
  io.out << views::joinLines(views::noticeLines(briefing.lines)) << "\n";
  return 0;
}

const Registration briefing{{"briefing", kUsage, briefingCommand}};

}  // namespace
}  // namespace cli
