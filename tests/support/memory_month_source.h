// Year indexes, items and holidays held in memory, for the month views' tests.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "ui/month/month_source.h"

namespace uitest {

class MemoryMonthSource : public ui::MonthSource {
 public:
  explicit MemoryMonthSource(std::vector<calendar::Holiday> holidays) : holidays_(std::move(holidays)) {}
  // Creates the year's index on first use and sets the day's tokens, replacing any tokens given
  // earlier for that same day.
  void put(base::DateTime day, std::vector<std::string> tokens) {
    calendar::YearIndex& index = indexes_[base::yearOf(day)];
    index.year = base::yearOf(day);
    index.days[base::dayOfYear(day)] = std::move(tokens);
  }
  // Records are held through unique_ptr, so the returned reference stays valid when later calls
  // grow items_; the test can fill in more fields after adding.
  gsync::ItemRecord& addItem(const std::string& id, int kind, const std::string& title) {
    auto item = std::make_unique<gsync::ItemRecord>();
    item->id = id;
    item->kind = kind;
    item->title = title;
    items_.push_back(std::move(item));
    return *items_.back();
  }
  // Logs every call, repeats included; a year never put answers an index with only its year set.
  calendar::YearIndex yearIndex(int year) override {
    askedYears.push_back(year);
    auto it = indexes_.find(year);
    if (it != indexes_.end()) return it->second;
    calendar::YearIndex empty;
    empty.year = year;
    return empty;
  }
  // Linear search; with duplicate ids the first added wins.
  gsync::ItemRecord* findItem(const std::string& id) const override {
    for (const auto& item : items_)
      if (item->id == id) return item.get();
    return nullptr;
  }
  const std::vector<calendar::Holiday>& holidays() const override { return holidays_; }

  std::vector<int> askedYears;  // the years asked for, in order

 private:
  std::map<int, calendar::YearIndex> indexes_;
  std::vector<std::unique_ptr<gsync::ItemRecord>> items_;
  std::vector<calendar::Holiday> holidays_;
};

}  // namespace uitest
