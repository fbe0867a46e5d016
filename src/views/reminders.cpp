/*
 * Finds the timed agenda occurrences starting in a span, tracks which of them were announced, and
 * places notices in a ring of slots. timedOccurrences walks the span day by day. It reads each
 * day's tokens from year indexes that IndexCache builds once per year per call, and resolves them
 * through the lookup callback. Reminders::tick asks its callback for the next kLeadMinutes and
 * keeps id/start pairs in announced_, so each occurrence is announced once until its start passes.
 * NoticeSlots stands apart: a counter picks the next of kCount slots unless an open notice already
 * shows the same text.
 */
#include "views/reminders.h"

#include <algorithm>
#include <map>

#include "base/text.h"

namespace views {
namespace {

using base::DateTime;

// Half a second: clock readings and encoded times differ in their last bits.
constexpr DateTime kSlack = 0.5 / 86400.0;

// Built for one call of timedOccurrences; it holds a reference to the caller's function and must
// not outlive it.
class IndexCache {
 public:
  explicit IndexCache(const YearIndexOf& indexOf) : indexOf_(indexOf) {}
  const std::vector<std::string>& tokensOn(DateTime day) {
    const int year = base::yearOf(day);
    auto found = indexes_.find(year);
    if (found == indexes_.end()) found = indexes_.emplace(year, indexOf_(year)).first;
    return found->second.tokensOn(day);
  }

 private:
  const YearIndexOf& indexOf_;
  std::map<int, calendar::YearIndex> indexes_;
};

bool lists(const std::vector<std::string>& tokens, const std::string& id) {
  return std::find(tokens.begin(), tokens.end(), id) != tokens.end();
}

}  // namespace

std::vector<Occurrence> timedOccurrences(DateTime from, DateTime to, const YearIndexOf& indexOf,
                                         const std::vector<calendar::Holiday>& holidays,
                                         const AgendaLookup& lookup) {
  std::vector<Occurrence> found;
  IndexCache indexes(indexOf);
  for (int day = base::dayNumber(from); day <= base::dayNumber(to); ++day) {
    const DateTime date = day;
    const std::vector<std::string> tokens = indexes.tokensOn(date);
    for (auto token = tokens.rbegin(); token != tokens.rend(); ++token) {
      if (calendar::isHolidayToken(*token, holidays)) continue;
      const std::optional<AgendaItem> item = lookup(*token);
      if (!item || !item->timed || item->kind == calendar::kIndexTask) continue;
      DateTime start = item->start;
      if (item->kind >= 0) {
        // A series that lasts into the next days is listed on each of them;
        // it starts on the first day of such a run.
        const bool spans = base::dayNumber(item->end) > base::dayNumber(item->start);
        // Example: an event from 22:00 to 02:00 the next day is indexed on both days. On the
        // second day the previous day lists its id, so it is skipped there. date - 1 may fall in
        // the previous year, which loads that year's index.
        if (spans && lists(indexes.tokensOn(date - 1), item->id)) continue;
        start = date + base::timeOf(item->start);
      } else if (base::dayNumber(start) != day) {
        continue;
      }
      // The window is (from, to] widened by kSlack. A start read back half a second off is then
      // not lost at `to`, nor repeated at `from`.
      if (start > from + kSlack && start <= to + kSlack) {
        Occurrence occurrence{item->id, item->title, start};
        if (std::find(found.begin(), found.end(), occurrence) == found.end())
          found.push_back(std::move(occurrence));
      }
    }
  }
  return found;
}

std::string reminderTimeText(DateTime start) {
  const base::Time t = base::decodeTime(start);
  // Hour 0 shows as 오전 12, hour 12 as 오후 12, and hour 13 as 오후 01.
  const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
  return base::format("[ %s %02d:%02d ]", t.hour < 12 ? "오전" : "오후", hour12, t.minute);
}

Reminders::Tick Reminders::tick(DateTime now, const Occurrences& occurrencesIn) {
  Tick result;
  // announced_ is kept across the date change; its entries drop out only once their start passes.
  if (base::dayNumber(now) != base::dayNumber(today_)) {
    today_ = base::dateOf(now);
    result.newDay = true;
    return result;
  }
  std::erase_if(announced_, [now](const auto& entry) { return entry.second <= now + kSlack; });
  // kLeadMinutes as a fraction of a day, 10 / 1440: now 14:00 gives until 14:10.
  const DateTime until = now + kLeadMinutes / (24.0 * 60.0);
  for (const Occurrence& o : occurrencesIn(now, until)) {
    const auto key = std::make_pair(o.id, o.start);
    // Starts are compared within kSlack, not exactly, since recomputed series starts may differ in
    // their last bits.
    const bool known = std::any_of(announced_.begin(), announced_.end(), [&](const auto& entry) {
      return entry.first == o.id && std::abs(entry.second - o.start) < kSlack;
    });
    if (known) continue;
    announced_.push_back(key);
    // The lines come as time/title pairs, separated by an empty line.
    if (!result.lines.empty()) result.lines.emplace_back();
    result.lines.push_back(reminderTimeText(o.start));
    result.lines.push_back(o.title);
  }
  return result;
}

void Reminders::reset(DateTime now) {
  today_ = base::dateOf(now);
  stage_ = ReminderStage::NotStarted;
  announced_.clear();
}

// Example: the 21st new notice (counter 20) takes slot 0 and replaces it if still open. Raising an
// existing notice does not advance the counter.
NoticeSlots::Placement NoticeSlots::place(const std::string& text) {
  Placement placement;
  for (int i = 0; i < kCount; ++i) {
    if (slots_[i].open && slots_[i].text == text) {
      placement.slot = i;
      placement.existing = true;
      return placement;
    }
  }
  placement.slot = counter_ % kCount;
  placement.replaces = slots_[placement.slot].open;
  placement.first = counter_ == 0;
  slots_[placement.slot] = Slot{true, text};
  ++counter_;
  return placement;
}

// Out-of-range slots are ignored. Once cleared, the slot no longer matches its text, so the same
// text then takes a new slot.
void NoticeSlots::release(int slot) {
  if (slot >= 0 && slot < kCount) slots_[slot] = Slot{};
}

}  // namespace views
