// Loading the account from its seed file, with dates relative to today.
#include <cctype>
#include <cstdio>

#include "account.h"

namespace standin {
using namespace detail;
namespace {

using namespace std::chrono;

// Reads a seed date left to right. take consumes a word only on an exact match and otherwise
// leaves the position alone, so anchor can try alternatives one after another.
struct Cursor {
  const std::string& text;
  size_t at = 0;
  bool done() const { return at >= text.size(); }
  char peek() const { return done() ? '\0' : text[at]; }
  bool take(std::string_view word) {
    if (text.compare(at, word.size(), word) != 0) return false;
    at += word.size();
    return true;
  }
  std::optional<int> number() {
    const size_t start = at;
    while (!done() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    // At most six digits keeps the value below 1000000, well inside int, so stoi cannot overflow.
    if (at == start || at - start > 6) return std::nullopt;
    return std::stoi(text.substr(start, at - start));
  }
  std::optional<int> signedNumber() {
    // No sign means a shift of 0 without consuming anything, so "Y/12-25" means this year. A sign
    // with no digits after it fails.
    if (peek() != '+' && peek() != '-') return 0;
    const int sign = text[at++] == '-' ? -1 : 1;
    const auto value = number();
    return value ? std::optional(sign * *value) : std::nullopt;
  }
};

// A day that does not exist in the target month is pulled back to that month's last day: January
// 31 plus one month is February 28 or 29. Years go through here as 12 months, so February 29 plus
// one year lands on February 28.
sys_days addMonths(sys_days day, int count) {
  year_month_day ymd{day};
  const year_month_day moved = ymd + months(count);
  const auto last = year_month_day_last(moved.year(), month_day_last(moved.month()));
  return sys_days(moved.ok() ? moved : year_month_day(last));
}

sys_days clampedDate(year y, int monthNumber, int dayNumber) {
  const year_month_day ymd{y, month(monthNumber), day(dayNumber)};
  if (ymd.ok()) return sys_days(ymd);
  // An impossible day falls back to the month's last one, so April 31 becomes April 30.
  return sys_days(year_month_day_last(y, month_day_last(month(monthNumber))));
}

std::optional<sys_days> anchor(Cursor& in, sys_days today) {
  const year_month_day now{today};
  static const char* weekdays[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
  // Weekday names pick a day of the current Monday-based week. c_encoding counts Sunday as 0, so
  // (c + 6) % 7 gives days since Monday. On a Wednesday that is 2, and "sun" goes back 2 days and
  // forward 6, landing on the following Sunday.
  for (int i = 0; i < 7; ++i)
    if (in.take(weekdays[i])) {
      const weekday thisDay{today};
      const int sinceMonday = (thisDay.c_encoding() + 6) % 7;
      return today - days(sinceMonday) + days(i);
    }
  if (in.take("today")) return today;
  // Y<shift>/MM-DD is a fixed month and day in a year relative to today's: "Y-1/12-25" is last
  // year's December 25, and "Y/02-29" in a non-leap year clamps to February 28.
  if (in.take("Y")) {
    const auto shift = in.signedNumber();
    int m = 0, d = 0;
    if (!shift || !in.take("/")) return std::nullopt;
    const auto mm = in.number();
    if (!mm || !in.take("-")) return std::nullopt;
    const auto dd = in.number();
    if (!dd || (m = *mm) < 1 || m > 12 || (d = *dd) < 1 || d > 31) return std::nullopt;
    return clampedDate(now.year() + years(*shift), m, d);
  }
  if (in.take("M")) {
    const auto shift = in.signedNumber();
    if (!shift || !in.take("/")) return std::nullopt;
    const auto dd = in.number();
    if (!dd || *dd < 1 || *dd > 31) return std::nullopt;
    // M<shift>/DD shifts from the first of the month, so the shift alone never lands on an invalid
    // day. The day is clamped afterwards, so on January 15, "M+1/31" gives the last day of
    // February.
    const year_month_day first = year_month_day{now.year(), now.month(), day(1)} + months(*shift);
    return clampedDate(first.year(), int(unsigned(first.month())), *dd);
  }
  // A bare sign anchors at today and is left unconsumed for resolveSeedDate's offset loop.
  if (in.peek() == '+' || in.peek() == '-') return today;
  return std::nullopt;
}

// Relative times are local to the zone named in `when` (else the
// calendar's), written with the offset in force on that day; "Z" times stay UTC.
void resolveWhen(Json& when, sys_days today, const std::string& timeZone) {
  if (!when.is_object()) return;
  if (when.contains("date") && when["date"].is_string()) {
    // A date the grammar cannot read, such as a literal "2025-01-06", is left as written.
    if (const auto date = resolveSeedDate(when["date"], today)) when["date"] = isoDate(date->day);
  }
  if (when.contains("dateTime") && when["dateTime"].is_string()) {
    // The calendar's zone is written into every timed value lacking one, even when the dateTime
    // itself is left as written.
    if (!when.contains("timeZone")) when["timeZone"] = timeZone;
    if (const auto date = resolveSeedDate(when["dateTime"], today)) {
      // A minute count below zero is written as 00:00. The offset is the one in force at that
      // local day and minute. With 540 minutes, "today 09:30" writes "<date>T09:30:00+09:00", and
      // an offset of -300 writes "-05:00".
      const int minutes = std::max(date->minutes, 0);
      const std::string zone = when["timeZone"].is_string() ? when["timeZone"].get<std::string>() : timeZone;
      const int offset = utcOffsetMinutes(zone, date->day, minutes);
      char text[40];
      std::snprintf(text, sizeof text, "%sT%02d:%02d:00", isoDate(date->day).c_str(), minutes / 60, minutes % 60);
      std::string written = text;
      if (date->utc) {
        written += "Z";
      } else {
        std::snprintf(text, sizeof text, "%c%02d:%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                      std::abs(offset) % 60);
        written += text;
      }
      when["dateTime"] = written;
    }
  }
}

// An end one day (all-day) or one hour after the start when the seed leaves it out.
Json defaultEnd(const Json& start) {
  Json end = start;
  if (start.contains("date")) {
    if (const auto day = parseIsoDate(start["date"].get<std::string>())) end["date"] = isoDate(*day + days(1));
  } else if (start.contains("dateTime")) {
    std::string text = start["dateTime"];
    int hour = 0;
    // Only the two hour digits at position 11 are replaced, keeping minutes and offset, so
    // "T09:30:00+09:00" ends at "T10:30:00+09:00". At hour 23 no rewrite happens, so the end stays
    // equal to the start.
    if (text.size() >= 16 && std::sscanf(text.c_str() + 11, "%2d", &hour) == 1 && hour < 23) {
      const std::string next = std::to_string(hour + 1);
      text.replace(11, 2, next.size() == 1 ? "0" + next : next);
      end["dateTime"] = text;
    }
  }
  return end;
}

// "<series>_20250106T003000Z" for timed instances, "<series>_20250106" for all-day ones.
std::string instanceId(const std::string& seriesId, const Json& originalStart) {
  auto compact = [](std::string text) {
    std::erase_if(text, [](char c) { return c == '-' || c == ':'; });
    return text;
  };
  if (originalStart.contains("date")) return seriesId + "_" + compact(originalStart["date"]);
  const std::string dateTime = originalStart.value("dateTime", "");
  const size_t zone = dateTime.find_first_of("+-Z", 19);
  int offset = 0, zh = 0, zm = 0;
  if (zone != std::string::npos && dateTime[zone] != 'Z' &&
      std::sscanf(dateTime.c_str() + zone + 1, "%2d:%2d", &zh, &zm) == 2)
    offset = (dateTime[zone] == '-' ? -1 : 1) * (zh * 60 + zm);
  const auto day = parseIsoDate(dateTime);
  int h = 0, m = 0, s = 0;
  // A start whose date or time cannot be read gets a random 8-character suffix instead of a
  // time-based one.
  if (!day || std::sscanf(dateTime.c_str() + 11, "%2d:%2d:%2d", &h, &m, &s) != 3)
    return seriesId + "_" + base32HexId(8);
  // Subtracting the offset turns local time into UTC. "2025-01-06T09:30:00+09:00" becomes 00:30 on
  // January 6, giving "20250106T003000Z". An early time with a positive offset moves to the
  // previous UTC day.
  const auto utc = sys_seconds(*day) + hours(h) + minutes(m - offset) + seconds(s);
  const auto utcDay = floor<days>(utc);
  const hh_mm_ss hms{utc - utcDay};
  char text[24];
  std::snprintf(text, sizeof text, "T%02d%02d%02dZ", int(hms.hours().count()), int(hms.minutes().count()),
                int(hms.seconds().count()));
  return seriesId + "_" + compact(isoDate(utcDay)) + text;
}

}  // namespace

std::optional<SeedDate> resolveSeedDate(const std::string& text, sys_days today) {
  Cursor in{text};
  auto day = anchor(in, today);
  if (!day) return std::nullopt;
  // Any number of signed offsets follow the anchor, each with a unit of d, w, m or y, applied left
  // to right. For example, "mon+1w-1d" is the Sunday of this week. Any other unit, or text ending
  // right after the number, fails.
  while (in.peek() == '+' || in.peek() == '-') {
    const auto count = in.signedNumber();
    if (!count) return std::nullopt;
    const char unit = in.peek();
    ++in.at;
    if (unit == 'd') *day += days(*count);
    else if (unit == 'w') *day += days(7 * *count);
    else if (unit == 'm') *day = addMonths(*day, *count);
    else if (unit == 'y') *day = addMonths(*day, 12 * *count);
    else return std::nullopt;
  }
  SeedDate result{*day};
  // An optional " HH:MM" may follow, then an optional "Z" marking UTC. Hours over 23 or minutes
  // over 59 fail, and "09:30" stores 570 minutes.
  if (in.take(" ")) {
    const auto h = in.number();
    if (!h || !in.take(":")) return std::nullopt;
    const auto m = in.number();
    if (!m || *h > 23 || *m > 59) return std::nullopt;
    result.minutes = *h * 60 + *m;
    result.utc = in.take("Z");
  }
  return in.done() ? std::optional(result) : std::nullopt;
}

// Rebuilds the account from scratch. The profile's name defaults to the email's part before "@".
// Calendars, removed entries, task lists and sync tokens are all reset before anything seeded is
// loaded.
void Account::load(const Json& seed, sys_days today, const std::string& baseUrl) {
  if (!seed.is_object() || !seed.contains("account") || !seed["account"].is_object() ||
      !seed["account"].contains("email"))
    throw std::runtime_error("the seed has no \"account\" with an \"email\"");
  baseUrl_ = baseUrl;
  const Json& account = seed["account"];
  const std::string email = account["email"];
  profile_ = {{"email", email},
              {"name", account.value("name", email.substr(0, email.find('@')))},
              {"givenName", account.value("givenName", "")},
              {"familyName", account.value("familyName", "")},
              {"picture", account.value("picture", "")},
              {"locale", account.value("locale", "ko")},
              {"timeZone", account.value("timeZone", "Asia/Seoul")}};
  oauth_ = seed.value("oauth", Json::object());
  tokenLifetime_ = seed.value("tokenLifetimeSeconds", 3599);
  calendars_.clear();
  removedEntries_.clear();
  taskLists_.clear();
  expireSyncTokens();
  const Json sizes = seed.value("pageSizes", Json::array());
  // pageSizes must be a list of integers. An ApiError from setPageSizes is rethrown as
  // runtime_error, so a bad seed fails the load rather than a later request.
  if (!sizes.is_array()) throw std::runtime_error("the seed's \"pageSizes\" is not a list of numbers");
  std::vector<int> pageSizes;
  for (const Json& size : sizes) {
    if (!size.is_number_integer()) throw std::runtime_error("the seed's \"pageSizes\" is not a list of numbers");
    pageSizes.push_back(size.get<int>());
  }
  try {
    setPageSizes(pageSizes);
  } catch (const ApiError& error) {
    throw std::runtime_error(std::string("the seed's \"pageSizes\": ") + error.what());
  }
  for (const Json& calendar : seed.value("calendars", Json::array())) loadCalendar(calendar, today);
  for (const Json& list : seed.value("taskLists", Json::array())) loadTaskList(list, today);
  // The account always ends up with at least one task list, with a fixed default title when the
  // seed has none.
  if (taskLists_.empty()) loadTaskList(Json{{"title", "내 할 일 목록"}}, today);
}

void Account::loadCalendar(const Json& seed, sys_days today) {
  if (!seed.is_object()) throw std::runtime_error("a calendar of the seed is not an object");
  CalendarData data;
  Json& entry = data.entry;
  const bool primary = seed.value("primary", false);
  entry = {{"kind", "calendar#calendarListEntry"}, {"etag", etagFor(nowMillis())},
           {"id", seed.value("id", primary ? email() : "c_" + base32HexId(26) + "@group.calendar.google.com")}};
  entry["summary"] = seed.value("summary", primary ? email() : std::string("캘린더"));
  entry["timeZone"] = profile_["timeZone"];
  // colorId cycles through 1 to 24 by position, so the 25th calendar gets "1" again.
  entry["colorId"] = std::to_string(calendars_.size() % 24 + 1);
  entry["selected"] = true;
  entry["accessRole"] = "owner";
  entry["defaultReminders"] = Json::array();
  // Every seed key except events overrides the defaults set above, id and timeZone included.
  for (const auto& [key, value] : seed.items())
    if (key != "events") entry[key] = value;
  applyCalendarColour(entry);
  // Seeded colours are copied again after applyCalendarColour, so they are the ones kept.
  for (const char* key : {"backgroundColor", "foregroundColor"})
    if (seed.contains(key)) entry[key] = seed[key];
  entry = orderedCalendarEntry(entry);
  calendars_.push_back(std::move(data));

  CalendarData& added = calendars_.back();
  // Events take their default zone from the entry, which the seed may have overridden.
  const std::string timeZone = added.entry["timeZone"];
  for (Json event : seed.value("events", Json::array())) {
    if (!event.is_object()) throw std::runtime_error("an event of the seed is not an object");
    normaliseSequence(event);
    requireEventTypes(event);
    for (const char* key : {"start", "end", "originalStartTime"})
      if (event.contains(key)) resolveWhen(event[key], today, timeZone);
    if (event.contains("start") && !event.contains("end")) event["end"] = defaultEnd(event["start"]);
    // An instance without an id gets one derived from its series and original start, after that
    // start has been resolved.
    if (!event.contains("id") && event.contains("recurringEventId") && event.contains("originalStartTime"))
      event["id"] = instanceId(event["recurringEventId"], event["originalStartTime"]);
    added.events.push_back(newEvent(added, event));
  }
}

void Account::loadTaskList(const Json& seed, sys_days today) {
  if (!seed.is_object()) throw std::runtime_error("a task list of the seed is not an object");
  TaskListData data;
  const std::string id = seed.value("id", base64UrlId(22));
  data.list = {{"kind", "tasks#taskList"}, {"id", id}, {"title", seed.value("title", "")},
               {"selfLink", baseUrl_ + "/tasks/v1/users/@me/lists/" + id}};
  for (Json task : seed.value("tasks", Json::array())) {
    if (!task.is_object()) throw std::runtime_error("a task of the seed is not an object");
    if (task.contains("due") && task["due"].is_string())
      if (const auto date = resolveSeedDate(task["due"], today)) task["due"] = isoDate(date->day);
    if (task.contains("completed") && task["completed"].is_string())
      if (const auto date = resolveSeedDate(task["completed"], today)) {
        const int local = std::max(date->minutes, 0);
        // completed is stored in UTC: local minutes less the profile zone's offset, unless the
        // seed wrote "Z". With an offset of 540, "today 09:00" is stored as 00:00 UTC that day.
        const int offset = date->utc ? 0 : utcOffsetMinutes(profile_["timeZone"], date->day, local);
        task["completed"] = rfc3339(Millis(date->day + minutes(local - offset)));
      }
    Json made = newTask(id, task);
    normaliseTask(made);
    data.tasks.push_back(orderedTask(made));
  }
  touchTaskList(data);
  taskLists_.push_back(std::move(data));
}

}  // namespace standin
