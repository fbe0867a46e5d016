// The week briefing and the text of a notice, without windows: what is on
// the seven days from today, read day by day from the year indexes, and how
// a notice lays out its lines.  The briefing window, the reminders and
// `daybook-cli briefing` share it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "calendar/holidays.h"
#include "calendar/year_index.h"

namespace gsync {
class CacheStore;
}

namespace views {

// What the briefing and the reminders need of one item.
struct AgendaItem {
  std::string id;
  std::string title;
  int kind = -1;  // -2 task, -1 single event, 0..3 recurring event
  bool timed = false;
  base::DateTime start = 0;
  base::DateTime end = 0;
};
// The item of an id; nothing when the id names no item (any more).
using AgendaLookup = std::function<std::optional<AgendaItem>(const std::string& id)>;
// The year index of a year.
using YearIndexOf = std::function<calendar::YearIndex(int year)>;

inline constexpr int kBriefingDays = 7;
inline constexpr const char* kNothingThisWeek = "오늘 등록된 일정이 없습니다.";

struct Briefing {
  // The lines as built: headings, items, and the empty lines before every
  // heading but the first and before every timed item.
  std::vector<std::string> lines;
  std::string firstItemId;  // the first item listed (it becomes the current item)
  bool empty() const { return lines.empty(); }
};

// The items of today ... today + 6 under the headings "[ 오늘 ]", "[ 내일 ]",
// "[ 모레 ]", "[ 이번주 X요일 ]" and "[ 다음주 X요일 ]"; timed items as
// "hh:nn title".  Each date is read from its own year's index, so the week
// may cross a month or a year.
Briefing buildBriefing(base::DateTime today, const YearIndexOf& indexOf,
                       const std::vector<calendar::Holiday>& holidays, const AgendaLookup& lookup);

// "월요일" ... "일요일".
std::string longWeekdayName(base::DateTime date);

// The lines a notice shows for a text: no empty lines, except one before
// every line but the first that holds "[" (a heading).
std::vector<std::string> noticeLines(const std::vector<std::string>& lines);
std::string joinLines(const std::vector<std::string>& lines);

// Items and year indexes of a loaded cache store.  The indexes are read from
// the cache folder's "<year>.tmp" files (built when missing), each year once
// per function object.
AgendaLookup storeAgendaLookup(const gsync::CacheStore& store);
YearIndexOf storeYearIndexes(const gsync::CacheStore& store,
                             const std::vector<calendar::Holiday>& holidays);

}  // namespace views
