/*
 * Answers the month views' questions about years, items and holidays, and builds a month's cell
 * entries from them. MonthSource::tokenInfo classifies a token through the subclass's holidays()
 * and findItem(). StoreMonthSource asks its getter for the current cache store on every call.
 * monthEntries feeds the source's year indexes and holiday list to views::cellEntries.
 */
#include "ui/month/month_source.h"

#include <filesystem>

#include "sync/cache_store.h"
#include "sync/year_index_source.h"

namespace ui {

views::TokenInfo MonthSource::tokenInfo(const std::string& token) const {
  using Type = views::TokenInfo::Type;
  // The holiday list is checked first, so a token that matches a holiday key is drawn as a holiday
  // even if an item has the same id; an unmatched token gets a default TokenInfo.
  if (const calendar::Holiday* holiday = calendar::findHoliday(holidays(), token))
    return {Type::Holiday, 0, 0, holiday->name};
  if (const gsync::ItemRecord* item = findItem(token))
    return {Type::Item, item->kind, item->extra ? item->extra->category : 0, item->title};
  return {};
}

StoreMonthSource::StoreMonthSource(StoreGetter store, const std::vector<calendar::Holiday>* holidays)
    : store_(std::move(store)), holidays_(holidays ? holidays : &calendar::holidayList()) {}

calendar::YearIndex StoreMonthSource::yearIndex(int year) {
  calendar::YearIndex empty;
  empty.year = year;
  const gsync::CacheStore* store = store_ ? store_() : nullptr;
  std::error_code error;
  // The error_code overload keeps a filesystem error from throwing; it just counts as a missing
  // file, giving the empty index for this year.
  if (!store || !std::filesystem::exists(store->pathOf(gsync::kCalendarFile), error)) return empty;
  gsync::StoreYearIndexSource items(*store);
  return calendar::ensureYearIndex(year, store->folder(), *holidays_, items);
}

gsync::ItemRecord* StoreMonthSource::findItem(const std::string& id) const {
  const gsync::CacheStore* store = store_ ? store_() : nullptr;
  return store ? store->findItem(id) : nullptr;
}

const std::vector<calendar::Holiday>& StoreMonthSource::holidays() const { return *holidays_; }

views::CellEntries monthEntries(MonthSource* source, const views::MonthLayout& layout) {
  // Static, so the reference passed to cellEntries stays valid without a source.
  static const std::vector<calendar::Holiday> kNoHolidays;
  return views::cellEntries(
      layout,
      [source](int year) {
        if (source) return source->yearIndex(year);
        calendar::YearIndex empty;
        empty.year = year;
        return empty;
      },
      source ? source->holidays() : kNoHolidays);
}

}  // namespace ui
