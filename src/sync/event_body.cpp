/*
 * Builds Google Calendar event and Tasks request bodies from drafts, layering only the members a
 * draft sets over a copy of the cached item. Date-times are written with an explicit offset, taken
 * from the system's local zone through mktime or from a named zone through libical. wallTimeIn
 * turns such a text back into the wall time of a zone. The refusal checks validate drafts before a
 * body is built: the reminder count, attendee mail addresses, and task text lengths counted in
 * UTF-16 units. Every libical lookup takes the single zone mutex.
 */
#include "sync/event_body.h"

#include <libical/ical.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string_view>

#include "base/files.h"
#include "base/text.h"
#include "sync/cache_store.h"
#include "sync/google_time.h"

namespace gsync {
namespace {

// Date-times count days, so a half hour is 1/48 of one and a minute is 1/1440.
constexpr double kHalfHour = 1.0 / 48;
constexpr double kMinute = 1.0 / 1440;

// Gives an empty string when the JSON is not an object or the member is missing or is not a
// string.
std::string textMember(const Json& json, const char* name) {
  if (!json.is_object()) return {};
  const auto it = json.find(name);
  return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The prefix is matched without regard to case, so "rrule:FREQ=DAILY" counts as a rule line.
bool isRuleLine(const std::string& line) {
  return line.size() >= 6 && base::toUpperAscii(line.substr(0, 6)) == "RRULE:";
}

// An empty value removes the member instead of sending an empty string.
void setOrErase(Json& body, const char* name, const std::string& value) {
  if (value.empty())
    body.erase(name);
  else
    body[name] = value;
}

// The day of a local time, whatever its time of day.
base::DateTime dayOf(base::DateTime value) { return std::floor(value + kMinute / 2); }

void setTimes(Json& body, const EventDraft& draft) {
  const base::DateTime start = *draft.start;
  if (draft.allDay) {
    // dayOf adds half a minute before flooring, so a midnight stored as 45501 less a rounding
    // error still counts as day 45501.
    const base::DateTime first = dayOf(start);
    base::DateTime last = draft.end ? dayOf(*draft.end) : first;
    if (last < first) last = first;
    body["start"] = Json{{"date", dateText(first)}};
    // Google's all-day end date is exclusive: an event from 3 May to 5 May is sent with end 6 May.
    // A single day gets end = start + 1.
    body["end"] = Json{{"date", dateText(last + 1)}};
    return;
  }
  base::DateTime end = draft.end.value_or(start);
  // An end earlier than half a minute after the start becomes a half-hour event: start 10:00 with
  // end 10:00 gives end 10:30.
  if (end < start + kMinute / 2) end = start + kHalfHour;
  // A recurring event needs a zone; an update keeps the one it had.
  std::string zone = draft.timeZone;
  if (zone.empty() && body.contains("start")) zone = textMember(body["start"], "timeZone");
  // The times are the wall clock of the event's zone: 10:00 in New York is
  // sent as 10:00-04:00 in summer and 10:00-05:00 in winter.
  const auto text = [&](base::DateTime wall) { return zone.empty() ? localDateTimeText(wall) : zonedDateTimeText(wall, zone); };
  Json startJson{{"dateTime", text(start)}};
  Json endJson{{"dateTime", text(end)}};
  // timeZone members are written only when a zone is known, either from the draft or from the
  // cached start.
  if (!zone.empty()) {
    startJson["timeZone"] = zone;
    endJson["timeZone"] = zone;
  }
  body["start"] = std::move(startJson);
  body["end"] = std::move(endJson);
}

void setRules(Json& body, const std::vector<std::string>& rules) {
  Json lines = Json::array();
  for (std::string rule : rules) {
    rule = base::trim(rule);
    if (rule.empty()) continue;
    // A bare rule gets its prefix: "FREQ=WEEKLY" is sent as "RRULE:FREQ=WEEKLY". The draft's rules
    // replace every cached RRULE line.
    lines.push_back(isRuleLine(rule) ? rule : "RRULE:" + rule);
  }
  // EXDATE and RDATE lines belong to the series, not to its rule.
  if (const auto it = body.find("recurrence"); it != body.end() && it->is_array())
    for (const Json& line : *it)
      if (line.is_string() && !isRuleLine(line.get<std::string>())) lines.push_back(line);
  // When there are no rules and no cached EXDATE or RDATE lines, the recurrence member is removed.
  if (lines.empty())
    body.erase("recurrence");
  else
    body["recurrence"] = std::move(lines);
}

void setAttendees(Json& body, const std::vector<std::string>& addresses) {
  Json cached = body.contains("attendees") && body["attendees"].is_array() ? body["attendees"] : Json::array();
  Json attendees = Json::array();
  for (std::string address : addresses) {
    address = base::trim(address);
    if (address.empty()) continue;
    Json attendee{{"email", address}};
    for (const Json& known : cached)
      if (textMember(known, "email") == address) attendee = known;
    attendees.push_back(std::move(attendee));
  }
  if (attendees.empty())
    body.erase("attendees");
  else
    body["attendees"] = std::move(attendees);
}

void setReminders(Json& body, const std::vector<EventReminder>& reminders) {
  if (reminders.empty()) {
    // An empty reminder list means the calendar's default reminders, not none.
    body["reminders"] = Json{{"useDefault", true}};
    return;
  }
  Json overrides = Json::array();
  for (const EventReminder& reminder : reminders)
    overrides.push_back(Json{{"method", reminder.method}, {"minutes", reminder.minutes}});
  body["reminders"] = Json{{"useDefault", false}, {"overrides", std::move(overrides)}};
}

}  // namespace

std::string dateText(base::DateTime value) {
  const base::Date d = base::decodeDate(value);
  return base::format("%04d-%02d-%02d", d.year, d.month, d.day);
}

std::string localDateTimeText(base::DateTime value) {
  // Whole minutes: the editors set no seconds.
  value = std::round(value * 1440) / 1440;
  const base::Date d = base::decodeDate(value);
  const base::Time t = base::decodeTime(value);
  std::tm local{};
  local.tm_year = d.year - 1900;
  local.tm_mon = d.month - 1;
  local.tm_mday = d.day;
  local.tm_hour = t.hour;
  local.tm_min = t.minute;
  // A tm_isdst of -1 lets mktime decide whether summer time applies; localtime_r then gives back
  // the normalised fields and tm_gmtoff in seconds east of UTC.
  local.tm_isdst = -1;
  const std::time_t instant = std::mktime(&local);
  std::tm resolved{};
  long offset = 0;
  int year = d.year, month = d.month, day = d.day, hour = t.hour, minute = t.minute;
  if (instant != static_cast<std::time_t>(-1) && localtime_r(&instant, &resolved)) {
    // A time that the clock skips when it goes forward (02:30 on the change
    // day) is written as the time it stands for, with that time's offset:
    // the wall time and the offset must name the same moment.
    offset = resolved.tm_gmtoff;
    year = resolved.tm_year + 1900;
    month = resolved.tm_mon + 1;
    day = resolved.tm_mday;
    hour = resolved.tm_hour;
    minute = resolved.tm_min;
  }
  // An offset of -14400 seconds is 240 minutes and is written as "-04:00". If mktime fails, the
  // fields are written as given with "+00:00".
  const char sign = offset < 0 ? '-' : '+';
  const long minutes = std::labs(offset) / 60;
  return base::format("%04d-%02d-%02dT%02d:%02d:00%c%02ld:%02ld", year, month, day, hour, minute,
                      sign, minutes / 60, minutes % 60);
}

namespace {

// libical's zone table is built on first use from the system's zone files;
// its lookups are not known to be safe from several threads at once.
std::mutex& zoneMutex() {
  // A function-local static is built once, on the first call, even when several threads make that
  // call.
  static std::mutex mutex;
  return mutex;
}

// Starts from libical's null time and fills in the wall fields, with no zone attached.
icaltimetype icalTimeOf(base::DateTime value) {
  const base::Date d = base::decodeDate(value);
  const base::Time t = base::decodeTime(value);
  icaltimetype time = icaltime_null_time();
  time.year = d.year;
  time.month = d.month;
  time.day = d.day;
  time.hour = t.hour;
  time.minute = t.minute;
  time.second = t.second;
  return time;
}

icaltimezone* zoneNamed(const std::string& zone) {
  if (zone.empty()) return nullptr;
  // UTC is returned directly rather than looked up by name in the built-in table. An unknown name
  // gives null, which callers treat as no zone.
  if (zone == "UTC" || zone == "Etc/UTC") return icaltimezone_get_utc_timezone();
  return icaltimezone_get_builtin_timezone(zone.c_str());
}

// Takes minutes: -270 gives "-04:30".
std::string offsetText(int minutes) {
  const char sign = minutes < 0 ? '-' : '+';
  const int whole = std::abs(minutes);
  return base::format("%c%02d:%02d", sign, whole / 60, whole % 60);
}

}  // namespace

std::optional<int> zoneOffsetMinutes(const std::string& zone, base::DateTime wall) {
  const std::lock_guard lock(zoneMutex());
  icaltimezone* tz = zoneNamed(zone);
  if (!tz) return std::nullopt;
  icaltimetype time = icalTimeOf(wall);
  int daylight = 0;
  // libical gives the offset in seconds, so it is divided down to minutes.
  return icaltimezone_get_utc_offset(tz, &time, &daylight) / 60;
}

namespace {

// The wall time in `tz` of a wall time `offsetSeconds` ahead of UTC.
icaltimetype wallFrom(icaltimetype time, int offsetSeconds, icaltimezone* tz) {
  // Subtracting the offset turns the wall time into UTC, which is then converted into the zone.
  icaltime_adjust(&time, 0, 0, 0, -offsetSeconds);
  icaltimezone_convert_time(&time, icaltimezone_get_utc_timezone(), tz);
  return time;
}

}  // namespace

std::string zonedDateTimeText(base::DateTime wall, const std::string& zone) {
  wall = std::round(wall * 1440) / 1440;
  const base::Date d = base::decodeDate(wall);
  const base::Time t = base::decodeTime(wall);
  const std::lock_guard lock(zoneMutex());
  icaltimezone* tz = zoneNamed(zone);
  // With an unknown or empty zone the time is written with no offset at all.
  if (!tz)
    return base::format("%04d-%02d-%02dT%02d:%02d:00", d.year, d.month, d.day, t.hour, t.minute);
  icaltimetype time = icalTimeOf(wall);
  int daylight = 0;
  int offset = icaltimezone_get_utc_offset(tz, &time, &daylight);
  // A wall time that does not come back unchanged through UTC and back is one the clock skipped.
  if (icaltime_compare(wallFrom(time, offset, tz), time) != 0) {
    // A time the clock skips when it goes forward (01:30 on the change day)
    // stands for the time the offset before the change gives (02:30); it is
    // written as that time with its own offset, so that both name one moment.
    icaltimetype dayBefore = time;
    // The day before is taken to carry the offset in force before the change. For a zone going
    // from -05:00 to -04:00 at 02:00, 02:30 becomes 07:30 UTC, which is written as 03:30-04:00.
    icaltime_adjust(&dayBefore, -1, 0, 0, 0);
    time = wallFrom(time, icaltimezone_get_utc_offset(tz, &dayBefore, &daylight), tz);
    offset = icaltimezone_get_utc_offset(tz, &time, &daylight);
  }
  return base::format("%04d-%02d-%02dT%02d:%02d:00", time.year, time.month, time.day, time.hour,
                      time.minute) +
         offsetText(offset / 60);
}

std::optional<base::DateTime> wallTimeIn(const std::string& dateTime, const std::string& zone) {
  const std::optional<base::DateTime> local = parseGoogleDateTime(dateTime);
  // Nineteen characters is "YYYY-MM-DDTHH:MM:SS". A shorter text or an empty zone has no offset to
  // apply, so the plain parse is returned.
  if (!local || zone.empty() || dateTime.size() < 20) return local;
  // The moment in UTC: the time as written less the offset written after it.
  std::size_t at = 19;
  while (at < dateTime.size() && (dateTime[at] == '.' || std::isdigit(static_cast<unsigned char>(dateTime[at])))) ++at;
  // The loop above skipped the fractional seconds, so `at` now points at the offset. Text with
  // nothing after the seconds gets the plain parse.
  const std::optional<base::DateTime> written = parseGoogleDateTime(dateTime.substr(0, 19));
  if (!written || at >= dateTime.size()) return local;
  int offset = 0;
  if (dateTime[at] != 'Z' && dateTime[at] != 'z') {
    int hours = 0, minutes = 0;
    // A numeric offset needs a sign and five more characters, "+HH:MM".
    if (dateTime.size() < at + 6 || std::sscanf(dateTime.c_str() + at + 1, "%2d:%2d", &hours, &minutes) != 2)
      return local;
    offset = (dateTime[at] == '-' ? -1 : 1) * (hours * 60 + minutes);
  }
  const std::lock_guard lock(zoneMutex());
  icaltimezone* tz = zoneNamed(zone);
  if (!tz) return local;
  // The offset is taken off field by field: a date-time before 1899-12-30
  // is a negative number whose time of day does not subtract as a fraction.
  icaltimetype time = icalTimeOf(*written);
  // For "2024-07-01T10:00:00-04:00" the offset is -240, so adding 240 minutes gives 14:00 UTC. In
  // Europe/Berlin that is 16:00.
  icaltime_adjust(&time, 0, 0, -offset, 0);
  icaltimezone_convert_time(&time, icaltimezone_get_utc_timezone(), tz);
  const std::optional<base::DateTime> wall =
      base::tryEncodeDateTime(time.year, time.month, time.day, time.hour, time.minute, time.second);
  return wall ? wall : local;
}

// Counts UTF-16 code units, the measure the length limits use: "a가😀" is 1 + 1 + 2 = 4.
std::size_t googleTextLength(const std::string& utf8) {
  std::size_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    units += byte >= 0xF0 ? 2 : 1;        // four UTF-8 bytes: a surrogate pair
  }
  return units;
}

namespace {

// Limits in bytes for a local part, a whole address, a domain and one of its labels.
constexpr std::size_t kMaxLocalPart = 64;
constexpr std::size_t kMaxAddress = 254;
constexpr std::size_t kMaxDomain = 253;
constexpr std::size_t kMaxLabel = 63;

// The range check stops a locale's isalnum from accepting UTF-8 bytes.
bool isAsciiAlnum(unsigned char c) { return c < 0x80 && std::isalnum(c); }

// The characters an address's local part may hold unquoted, with UTF-8
// bytes for internationalised addresses.
bool isAtext(unsigned char c) {
  return isAsciiAlnum(c) || c >= 0x80 || std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) !=
                                             std::string_view::npos;
}

bool isDotAtom(std::string_view text) {
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Reading text[i + 1] after a dot stays in range, because a last dot was already refused. A
    // dot followed by a dot is refused.
    if (c == '.' ? text[i + 1] == '.' : !isAtext(c)) return false;
  }
  return true;
}

// "..." with printable characters; a backslash escapes the next one.
bool isQuotedString(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      ++i;
      // The escaped character must not be the closing quote or a control character.
      if (i + 1 >= text.size() || static_cast<unsigned char>(text[i]) < 0x20) return false;
    } else if (c == '"' || (c < 0x20 && c != '\t') || c == 0x7F) {
      return false;
    }
  }
  return true;
}

bool isHostName(std::string_view domain) {
  if (domain.empty() || domain.size() > kMaxDomain) return false;
  std::size_t labels = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = domain.find('.', start);
    // With no further dot the count is npos, which takes the rest of the domain as the last label.
    const std::string_view label = domain.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (label.empty() || label.size() > kMaxLabel || label.front() == '-' || label.back() == '-') return false;
    for (const char c : label)
      if (!isAsciiAlnum(static_cast<unsigned char>(c)) && c != '-' && static_cast<unsigned char>(c) < 0x80)
        return false;
    ++labels;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // A single label ("localhost") reaches no one outside one network.
  return labels >= 2;
}

// "[192.0.2.1]" or "[IPv6:...]": dtext in brackets.
bool isAddressLiteral(std::string_view domain) {
  // Any printable ASCII except brackets and backslash passes; the address inside the brackets is
  // not parsed.
  if (domain.size() < 3 || domain.front() != '[' || domain.back() != ']') return false;
  for (const char c : domain.substr(1, domain.size() - 2)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 33 || byte > 126 || c == '[' || c == ']' || c == '\\') return false;
  }
  return true;
}

}  // namespace

bool isMailAddress(const std::string& text) {
  // Splitting at the last "@" lets a quoted local part hold "@" itself.
  const std::size_t at = text.rfind('@');
  if (at == std::string::npos || text.size() > kMaxAddress || at > kMaxLocalPart) return false;
  const std::string_view local = std::string_view(text).substr(0, at);
  const std::string_view domain = std::string_view(text).substr(at + 1);
  return (isDotAtom(local) || isQuotedString(local)) && (isHostName(domain) || isAddressLiteral(domain));
}

// An empty string means the draft is accepted; otherwise the first problem found is returned.
// Blank addresses are skipped here, just as setAttendees skips them.
std::string eventDraftRefusal(const EventDraft& draft) {
  if (draft.reminders && draft.reminders->size() > kMaxOverrideReminders)
    return "알림은 5개까지만 정할 수 있습니다.";
  if (draft.attendees)
    for (const std::string& typed : *draft.attendees) {
      const std::string address = base::trim(typed);
      if (!address.empty() && !isMailAddress(address)) return "참석자의 메일 주소가 올바르지 않습니다: " + address;
    }
  return {};
}

// Lengths are measured in UTF-16 units, so a title of 600 four-byte emoji counts as 1,200 and is
// refused.
std::string taskDraftRefusal(const TaskDraft& draft) {
  if (draft.title && googleTextLength(*draft.title) > kMaxTaskTitleLength)
    return "할일 제목은 1,024자를 넘을 수 없습니다.";
  if (draft.notes && googleTextLength(*draft.notes) > kMaxTaskNotesLength)
    return "할일 메모는 8,192자를 넘을 수 없습니다.";
  return {};
}

// Starting from a copy of the cached item keeps every member the draft leaves unset. Each draft
// member present replaces or removes only its own part of the body.
Json eventBodyJson(const EventDraft& draft, const Json* cached) {
  Json body = cached && cached->is_object() ? *cached : Json::object();
  if (draft.title) body["summary"] = *draft.title;
  if (draft.start) setTimes(body, draft);
  if (draft.rules) setRules(body, *draft.rules);
  if (draft.location) setOrErase(body, "location", *draft.location);
  if (draft.description) setOrErase(body, "description", *draft.description);
  if (draft.attendees) setAttendees(body, *draft.attendees);
  if (draft.reminders) setReminders(body, *draft.reminders);
  // A colour of 0 or below removes colorId, so the calendar's colour applies; other values are
  // sent as strings.
  if (draft.colorId) setOrErase(body, "colorId", *draft.colorId > 0 ? std::to_string(*draft.colorId) : "");
  return body;
}

// Removes the cached etag and sequence carried by a body copied from the cache.
void makeOverwrite(Json& body) {
  if (!body.is_object()) return;
  body.erase("etag");
  body.erase("sequence");
}

// The body is written with an indent of one and with UTF-8 kept as it is. Invalid UTF-8 is
// replaced rather than thrown on.
std::string eventBody(const EventDraft& draft, const Json* cached) {
  return eventBodyJson(draft, cached).dump(1, ' ', false, Json::error_handler_t::replace);
}

Json taskBodyJson(const TaskDraft& draft, const Json* cached) {
  Json body = cached && cached->is_object() ? *cached : Json::object();
  if (draft.title) body["title"] = *draft.title;
  // A due value above 0 keeps only its day at midnight UTC: 45500.7 gives day 45500 with
  // "T00:00:00.000Z". A value of 0 or below removes the due date.
  if (draft.due) {
    if (*draft.due > 0)
      body["due"] = dateText(dayOf(*draft.due)) + "T00:00:00.000Z";
    else
      body.erase("due");
  }
  if (draft.notes) setOrErase(body, "notes", *draft.notes);
  return body;
}

std::string taskBody(const TaskDraft& draft, const Json* cached) {
  return taskBodyJson(draft, cached).dump(1, ' ', false, Json::error_handler_t::replace);
}

// Reads the list's whole item file and searches the items in order by id. A file that cannot be
// read or parsed gives nothing, and its error text is dropped.
std::optional<Json> cachedItem(const std::string& folder, const std::string& listId, const std::string& id) {
  std::string error;
  const std::optional<Json> list = readCacheJson(base::joinPath(folder, itemFileName(listId)), error);
  if (!list || !list->is_object()) return std::nullopt;
  const auto items = list->find("items");
  if (items == list->end() || !items->is_array()) return std::nullopt;
  for (const Json& item : *items)
    if (textMember(item, "id") == id) return item;
  return std::nullopt;
}

}  // namespace gsync
