/*
 * Builds the seven-day briefing by walking each day from today, taking that day's tokens from the
 * index of the day's own year, dropping holiday tokens and tokens the lookup cannot resolve, and
 * writing a heading before a day's first shown item. noticeLines and joinLines then reshape those
 * lines for a notice. storeAgendaLookup and storeYearIndexes build buildBriefing's two callbacks
 * from a cache store; both capture the store, and the holidays, by reference, so those must
 * outlive the returned function objects.
 */
#include "views/briefing.h"

#include <map>
#include <memory>

#include "base/text.h"
#include "sync/cache_store.h"
#include "sync/year_index_source.h"

namespace views {
namespace {

using base::DateTime;

// Offsets 0, 1 and 2 get fixed names. Only offsets 3 to 6 reach the week test, and there a wrap
// past Sunday shows as a smaller ISO weekday. Example: today is Friday (5) and day is the next
// Monday (1), offset 3, so it is next week's Monday.
std::string heading(DateTime today, DateTime day) {
  const int offset = base::dayNumber(day) - base::dayNumber(today);
  if (offset == 0) return "[ 오늘 ]";
  if (offset == 1) return "[ 내일 ]";
  if (offset == 2) return "[ 모레 ]";
  // A weekday that comes before today's within the week is next week's.
  const char* week = base::isoDayOfWeek(day) < base::isoDayOfWeek(today) ? "다음주" : "이번주";
  return base::format("[ %s %s ]", week, longWeekdayName(day).c_str());
}

// Each line of the text becomes its own briefing line, and one trailing '\r' is dropped from each
// part, so a CRLF text yields the same lines as an LF one.
void appendSplit(std::vector<std::string>& lines, const std::string& text) {
  for (std::string& part : base::split(text, '\n')) {
    if (!part.empty() && part.back() == '\r') part.pop_back();
    lines.push_back(std::move(part));
  }
}

}  // namespace

std::string longWeekdayName(DateTime date) {
  static const char* const kNames[] = {"월요일", "화요일", "수요일", "목요일",
                                       "금요일", "토요일", "일요일"};
  // This assumes isoDayOfWeek gives 1 for Monday through 7 for Sunday; any other value would index
  // outside the table.
  return kNames[base::isoDayOfWeek(date) - 1];
}

Briefing buildBriefing(DateTime today, const YearIndexOf& indexOf,
                       const std::vector<calendar::Holiday>& holidays, const AgendaLookup& lookup) {
  Briefing briefing;
  std::vector<std::string>& lines = briefing.lines;
  // Strips the time of day so that today + offset lands on the start of each day and heading()
  // compares whole days.
  today = base::dateOf(today);
  // Indexes fetched in this call, keyed by year, so indexOf runs at most once per year; a week
  // that crosses New Year loads two years.
  std::map<int, calendar::YearIndex> indexes;
  for (int offset = 0; offset < kBriefingDays; ++offset) {
    const DateTime day = today + offset;
    const int year = base::yearOf(day);
    auto found = indexes.find(year);
    if (found == indexes.end()) found = indexes.emplace(year, indexOf(year)).first;
    // A day whose tokens all drop out gets no heading at all.
    bool headed = false;
    for (const std::string& token : found->second.tokensOn(day)) {
      if (calendar::isHolidayToken(token, holidays)) continue;
      const std::optional<AgendaItem> item = lookup(token);
      if (!item) continue;
      if (!headed) {
        headed = true;
        // The blank separator goes only between days, never above the first heading of the
        // briefing.
        if (offset > 0 && !lines.empty()) lines.emplace_back();
        lines.push_back(heading(today, day));
      }
      if (item->timed) {
        // Every timed item gets a blank line above it, including one directly under its day's
        // heading.
        if (!lines.empty()) lines.emplace_back();
        const base::Time t = base::decodeTime(item->start);
        // Goes through appendSplit because a title may hold line breaks; only its first line
        // carries the "hh:mm" prefix.
        appendSplit(lines, base::format("%02d:%02d %s", t.hour, t.minute, item->title.c_str()));
      } else {
        appendSplit(lines, item->title);
      }
      // Keeps the first item in briefing order across the whole week, whichever day it falls on.
      if (briefing.firstItemId.empty()) briefing.firstItemId = item->id;
    }
  }
  return briefing;
}

std::vector<std::string> noticeLines(const std::vector<std::string>& lines) {
  std::vector<std::string> shown;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    // Any line containing '[' counts as a heading here, including an item title that merely
    // contains a bracket, and gets one blank line above it unless nothing has been shown yet.
    if (!shown.empty() && line.find('[') != std::string::npos) shown.emplace_back();
    shown.push_back(line);
  }
  return shown;
}

// Puts '\n' between the lines with none at the end; an empty vector gives an empty string.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

AgendaLookup storeAgendaLookup(const gsync::CacheStore& store) {
  // The lambda keeps only a reference to the store, so calling it after the store is gone is
  // undefined; an id the store does not find yields nullopt.
  return [&store](const std::string& id) -> std::optional<AgendaItem> {
    const gsync::ItemRecord* record = store.findItem(id);
    if (!record) return std::nullopt;
    return AgendaItem{record->id, record->title, record->kind,
                      record->timed, record->start, record->end};
  };
}

YearIndexOf storeYearIndexes(const gsync::CacheStore& store,
                             const std::vector<calendar::Holiday>& holidays) {
  // The source and the year cache are held by shared_ptr, so every copy of the returned
  // std::function shares them, and each year is built or read only once across those copies.
  auto source = std::make_shared<gsync::StoreYearIndexSource>(store);
  auto cache = std::make_shared<std::map<int, calendar::YearIndex>>();
  return [&store, &holidays, source, cache](int year) {
    auto found = cache->find(year);
    if (found == cache->end())
      found = cache->emplace(year, calendar::ensureYearIndex(year, store.folder(), holidays, *source))
                  .first;
    // The cached index is returned by value, so the caller receives its own copy.
    return found->second;
  };
}

}  // namespace views
