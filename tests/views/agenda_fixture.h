// Items kept in memory for the briefing and reminder tests: each added item
// goes both into a year-index source (so the real index places it on its
// days) and into the lookup the briefing and reminders read titles from.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "calendar/year_index.h"
#include "views/briefing.h"

namespace viewstest {

// Both helpers build dates through base, so the tests never spell out raw DateTime values.
inline base::DateTime date(int y, int m, int d) { return base::encodeDate(y, m, d); }
inline base::DateTime at(int y, int m, int d, int h, int min, int s = 0) {
  return base::encodeDateTime(y, m, d, h, min, s);
}

class Agenda {
 public:
  // Without recurrence rules the item gets kind -1, with rules kind 1; either way it ends 1.0/24
  // after its start, one hour when a whole day is 1 as in allDay.
  void timed(const std::string& id, const std::string& title, base::DateTime start,
             std::vector<std::string> rules = {}) {
    const int kind = rules.empty() ? -1 : 1;
    add({id, title, kind, true, start, start + 1.0 / 24}, std::move(rules));
  }
  void allDay(const std::string& id, const std::string& title, base::DateTime day) {
    add({id, title, -1, false, day, day + 1}, {});
  }
  // A task starts and ends at its due moment and carries the index's task kind.
  void task(const std::string& id, const std::string& title, base::DateTime due) {
    add({id, title, calendar::kIndexTask, false, due, due}, {});
  }
  // Holidays go only into the list handed to makeYearIndex and returned by holidays(), never into
  // the item lookup.
  void holiday(const std::string& key, int month, int day, const std::string& name) {
    calendar::Holiday h;
    h.key = key;
    h.month = month;
    h.day = day;
    h.name = name;
    holidays_.push_back(h);
  }

  const std::vector<calendar::Holiday>& holidays() const { return holidays_; }
  // The returned function holds this, so the Agenda must outlive it; each call builds a fresh
  // index from the current items and holidays and bumps the count read by indexesBuilt().
  views::YearIndexOf indexOf() {
    return [this](int year) {
      ++indexesBuilt_;
      return calendar::makeYearIndex(year, holidays_, source_);
    };
  }
  // Returns a copy of the item, or nothing for an id never added or since forgotten.
  views::AgendaLookup lookup() const {
    return [this](const std::string& id) -> std::optional<views::AgendaItem> {
      const auto found = items_.find(id);
      if (found == items_.end()) return std::nullopt;
      return found->second;
    };
  }
  // Only the lookup entry goes; the record stays in source_, so the index still places the id on
  // its days.
  void forget(const std::string& id) { items_.erase(id); }
  int indexesBuilt() const { return indexesBuilt_; }

 private:
  // Every record gets the same "primary" string, and the item is stored under its id, replacing
  // any earlier lookup entry with that id.
  void add(views::AgendaItem item, std::vector<std::string> rules) {
    calendar::YearIndexRecord record{item.id, "primary", item.kind, item.timed, item.start,
                                     item.end, std::move(rules), {}};
    source_.add(std::move(record));
    items_[item.id] = std::move(item);
  }

  calendar::YearIndexRecords source_;
  std::map<std::string, views::AgendaItem> items_;
  std::vector<calendar::Holiday> holidays_;
  int indexesBuilt_ = 0;
};

}  // namespace viewstest
