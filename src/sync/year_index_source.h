// The cache store as the year index sees it: the all-items list with, for a
// recurring event, the "recurrence" texts its record keeps and the cancelled
// or moved instances the store recorded for its series.  Nothing is read
// from the cache files: the records are what the index is built from.
#pragma once

#include <string>
#include <vector>

#include "calendar/year_index.h"
#include "sync/cache_store.h"

namespace gsync {

class StoreYearIndexSource : public calendar::YearIndexSource {
 public:
  explicit StoreYearIndexSource(const CacheStore& store) : store_(store) {}

  std::size_t itemCount() const override { return store_.items().size(); }
  calendar::YearIndexItem item(std::size_t index) const override;
  std::vector<std::string> recurrence(std::size_t index) override;
  std::vector<int> exceptionDays(std::size_t index) override;

 private:
  const CacheStore& store_;
};

// Builds the year's index from the store's items and writes "<year>.tmp"
// into the store's cache folder.
bool buildYearIndex(int year, const CacheStore& store, const std::vector<calendar::Holiday>& holidays,
                    calendar::YearIndex* built = nullptr);

}  // namespace gsync
