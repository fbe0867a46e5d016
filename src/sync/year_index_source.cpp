/*
 * Turns the cache store's item records into the source the calendar year index reads from. Each
 * item hands over its id, its list's id, kind, timing and start/end, the recurrence texts its
 * record keeps, and the days excluded for its series. The free buildYearIndex wraps the store in
 * this adapter only for the length of one call and passes along the store's folder.
 */
#include "sync/year_index_source.h"

#include <set>

namespace gsync {

calendar::YearIndexItem StoreYearIndexSource::item(std::size_t index) const {
  const ItemRecord& record = *store_.items().at(index);
  calendar::YearIndexItem item;
  item.id = record.id;
  // An item with no list leaves listId at its default value.
  if (record.list) item.listId = record.list->id;
  item.kind = record.kind;
  item.timed = record.timed;
  item.start = record.start;
  item.end = record.end;
  return item;
}

std::vector<std::string> StoreYearIndexSource::recurrence(std::size_t index) {
  return store_.items().at(index)->recurrence;
}

std::vector<int> StoreYearIndexSource::exceptionDays(std::size_t index) {
  const std::set<int>* days = store_.excludedDays(store_.items().at(index)->id);
  // Days come from a std::set, so they are returned in ascending order without duplicates. A
  // series with no recorded exclusions gives an empty list.
  return days ? std::vector<int>(days->begin(), days->end()) : std::vector<int>{};
}

bool buildYearIndex(int year, const CacheStore& store,
                    const std::vector<calendar::Holiday>& holidays, calendar::YearIndex* built) {
  // The source keeps only a reference to the store, so it must not outlive this call.
  StoreYearIndexSource source(store);
  return calendar::buildYearIndex(year, store.folder(), holidays, source, built);
}

}  // namespace gsync
