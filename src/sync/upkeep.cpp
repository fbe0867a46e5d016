#include "sync/upkeep.h"

#include <cmath>
#include <map>

#include "base/text.h"
#include "calendar/lunar.h"
#include "calendar/year_index.h"
#include "sync/event_body.h"
#include "sync/google_session.h"
#include "sync/google_time.h"
#include "sync/year_index_source.h"

namespace gsync {
namespace {

base::DateTime dayOf(base::DateTime value) { return std::floor(value + 1.0 / 2880); }

std::string textMember(const Json& json, const char* name) {
  if (!json.is_object()) return {};
  const auto it = json.find(name);
  return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A start or end member moved by whole days, in the form it had (date, or
// local time with its zone name).  Nothing when it cannot be read.
std::optional<Json> shifted(const Json& when, double days) {
  if (!when.is_object()) return std::nullopt;
  if (const std::string date = textMember(when, "date"); !date.empty()) {
    const std::optional<base::DateTime> value = parseGoogleDate(date);
    if (!value) return std::nullopt;
    return Json{{"date", dateText(*value + days)}};
  }
  // A time named with a zone moves on that zone's wall clock: 10:00 in New
  // York stays 10:00 there across a change of daylight saving time.
  const std::string zone = textMember(when, "timeZone");
  const std::string text = textMember(when, "dateTime");
  const std::optional<base::DateTime> value = zone.empty() ? parseGoogleDateTime(text) : wallTimeIn(text, zone);
  if (!value) return std::nullopt;
  Json moved{{"dateTime", zone.empty() ? localDateTimeText(*value + days) : zonedDateTimeText(*value + days, zone)}};
  if (!zone.empty()) moved["timeZone"] = zone;
  return moved;
}

// {"start", "end"} of the cached event moved by `days`.
std::optional<Json> movedTimes(const Json& cached, double days) {
  if (!cached.contains("start") || !cached.contains("end")) return std::nullopt;
  const std::optional<Json> start = shifted(cached["start"], days);
  const std::optional<Json> end = shifted(cached["end"], days);
  if (!start || !end) return std::nullopt;
  return Json{{"start", *start}, {"end", *end}};
}

// The day an event starts on in its own zone (its date when all day); for a
// time without a zone, the machine's day of it.
std::optional<base::DateTime> startDayOf(const Json& cached) {
  const auto start = cached.find("start");
  if (start == cached.end() || !start->is_object()) return std::nullopt;
  if (const std::string date = textMember(*start, "date"); !date.empty()) return parseGoogleDate(date);
  const std::string zone = textMember(*start, "timeZone");
  const std::string text = textMember(*start, "dateTime");
  const std::optional<base::DateTime> value = zone.empty() ? parseGoogleDateTime(text) : wallTimeIn(text, zone);
  if (!value) return std::nullopt;
  return dayOf(*value);
}

bool hasAttendees(const Json& cached) {
  const auto it = cached.find("attendees");
  return it != cached.end() && it->is_array() && !it->empty();
}

// The solar day of the lunar date's month and day this year, or next year
// when this year's is past.
std::optional<base::DateTime> nextLunarDay(base::DateTime lunarDate, base::DateTime today) {
  const base::Date lunar = base::decodeDate(lunarDate);
  const int year = base::yearOf(today);
  for (int y : {year, year + 1}) {
    const calendar::SolarResult solar = calendar::lunarDateToSolar(y, lunar.month, lunar.day);
    if (!solar.ok) continue;
    const base::DateTime day = base::encodeDate(solar.solar.year, solar.solar.month, solar.solar.day);
    if (day >= dayOf(today)) return day;
  }
  return std::nullopt;
}

class WorkingDays {
 public:
  WorkingDays(CacheStore& store, const std::vector<calendar::Holiday>& holidays)
      : store_(store), holidays_(holidays), source_(store) {}

  std::optional<base::DateTime> nextOccurrence(const std::string& id, base::DateTime today) {
    const std::optional<calendar::YearDay> next =
        calendar::nextDayOfItem(id, today, store_.folder(), holidays_, source_);
    if (!next) return std::nullopt;
    return base::encodeDate(next->year, 1, 1) + next->day - 1;
  }

  // Saturdays, Sundays and days off move on to the next day.
  base::DateTime workingDayFrom(base::DateTime day) {
    for (int step = 0; step < 60; ++step) {
      if (base::isoDayOfWeek(day) < 6 && !isDayOff(day)) break;
      day += 1;
    }
    return day;
  }

 private:
  bool isDayOff(base::DateTime day) {
    const int year = base::yearOf(day);
    auto it = indexes_.find(year);
    if (it == indexes_.end())
      it = indexes_.emplace(year, calendar::ensureYearIndex(year, store_.folder(), holidays_, source_)).first;
    for (const std::string& token : it->second.tokensOn(day))
      if (base::contains(token, "ho00") && calendar::isHolidayToken(token, holidays_)) return true;
    return false;
  }

  CacheStore& store_;
  const std::vector<calendar::Holiday>& holidays_;
  StoreYearIndexSource source_;
  std::map<int, calendar::YearIndex> indexes_;
};

// The members a copy takes from its series: what the user sees, not the
// series' identity or rule.
Json copyOf(const Json& series, const Json& times) {
  Json copy = Json::object();
  for (const char* name : {"summary", "description", "location", "colorId", "attendees", "reminders"})
    if (const auto it = series.find(name); it != series.end()) copy[name] = *it;
  copy["start"] = times["start"];
  copy["end"] = times["end"];
  return copy;
}

}  // namespace

std::vector<UpkeepChange> planUpkeep(CacheStore& store, base::DateTime today,
                                     const std::vector<calendar::Holiday>& holidays) {
  std::vector<UpkeepChange> changes;
  WorkingDays working(store, holidays);
  // The records are read first: planning builds year indexes, never records.
  std::vector<ItemRecord*> events;
  for (const auto& item : store.items())
    if (item->list && !item->list->isTaskList && item->extra) events.push_back(item.get());

  for (ItemRecord* item : events) {
    const app::EventExtra& extra = *item->extra;
    const bool lunar = extra.lunar && extra.date > 0;
    const bool paymentDay = !lunar && extra.category == app::kPaymentDay && item->kind >= kDaily;
    if (!lunar && !paymentDay) continue;
    const std::optional<Json> cached = cachedItem(store.folder(), item->list->id, item->id);
    if (!cached) continue;

    if (lunar) {
      const std::optional<base::DateTime> day = nextLunarDay(extra.date, today);
      // Days are counted in the event's zone, where its lunar date falls.
      const base::DateTime startDay = startDayOf(*cached).value_or(dayOf(item->start));
      if (!day || *day == startDay) continue;
      std::optional<Json> times = movedTimes(*cached, *day - startDay);
      if (!times) continue;
      UpkeepChange change;
      change.action = UpkeepChange::Action::Move;
      change.listId = item->list->id;
      change.itemId = item->id;
      change.day = *day;
      change.body = std::move(*times);
      change.etag = textMember(*cached, "etag");
      change.notify = hasAttendees(*cached);
      changes.push_back(std::move(change));
      continue;
    }

    const std::optional<base::DateTime> occurrence = working.nextOccurrence(item->id, today);
    if (!occurrence) continue;
    const base::DateTime day = working.workingDayFrom(*occurrence);
    item->extra->date = day;
    if (day == *occurrence) continue;
    bool copied = false;
    for (const ItemRecord* other : events)
      copied = copied || (other != item && other->title == item->title && dayOf(other->start) == day);
    if (copied) continue;
    const std::optional<Json> times = movedTimes(*cached, day - dayOf(item->start));
    if (!times) continue;
    UpkeepChange change;
    change.action = UpkeepChange::Action::Copy;
    change.listId = item->list->id;
    change.itemId = item->id;
    change.day = day;
    change.body = copyOf(*cached, *times);
    change.notify = hasAttendees(*cached);
    changes.push_back(std::move(change));
  }
  return changes;
}

WriteResult sendUpkeepChange(GoogleSession& session, const UpkeepChange& change) {
  if (change.action == UpkeepChange::Action::Move) {
    FixedAnswer keepTheirs(false);
    return session.events().update({change.listId, change.itemId, change.body, change.notify, change.etag, true},
                                   keepTheirs);
  }
  EventHandler::NewEvent copy{change.listId, change.body, change.notify,
                              app::EventExtra{{}, app::kPaymentDay, false, change.day}};
  return session.events().insert(std::move(copy)).result;
}

}  // namespace gsync
