/*
 * Keeps one account's calendars, events, task lists and tasks as JSON objects in memory and
 * answers Calendar and Tasks API style requests on them, throwing ApiError for refused ones. A
 * write usually checks the body's member types, finds the target, checks If-Match against the
 * stored etag, copies the writable members with applyWritable, then restamps etag and updated and
 * puts members into a fixed order. Deleted events, tasks and calendar-list entries are marked
 * rather than erased, and etags carry a change value, so list calls given a sync token return only
 * items whose etag value is above the token's. page() slices each list, optionally capped per page
 * by setPageSizes.
 */
#include "account.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>

namespace standin {
namespace detail {

using std::chrono::sys_days;

// The largest maxResults each list method takes.
constexpr size_t kCalendarListMax = 250, kEventsMax = 2500, kTasksMax = 100, kTaskListsMax = 100;

// A missing parameter and an empty one both read as "".
std::string param(const Query& query, const std::string& name) {
  const auto it = query.find(name);
  return it == query.end() ? std::string() : it->second;
}

// Only the exact text "true" is true; any other non-empty value, such as "1", is false, and an
// empty or missing one gives the fallback.
bool flag(const Query& query, const std::string& name, bool fallback) {
  const std::string value = param(query, name);
  return value.empty() ? fallback : value == "true";
}

void requireObject(const Json& body) {
  if (!body.is_object()) throw badRequest("parseError", "Parse Error");
}

// Number means a JSON integer only, so 1.5 is refused wherever Kind::Number is asked for.
enum class Kind { String, Object, Array, Number, Boolean };

// Members of the wrong JSON type are refused when written, so that reading
// the stored items later can rely on them.
void requireTypes(const Json& item, std::initializer_list<std::pair<const char*, Kind>> members) {
  for (const auto& [name, kind] : members) {
    // Absent and null members pass, since null is how a write clears a member in applyWritable.
    if (!item.contains(name) || item[name].is_null()) continue;
    const Json& value = item[name];
    const bool ok = kind == Kind::String    ? value.is_string()
                    : kind == Kind::Object  ? value.is_object()
                    : kind == Kind::Array   ? value.is_array()
                    : kind == Kind::Number  ? value.is_number_integer()
                                            : value.is_boolean();
    if (!ok) throw badRequest("invalid", std::string("Invalid value for: ") + name);
  }
}

// sequence must already be an integer here, so callers run normaliseSequence first to turn "3"
// into 3.
void requireEventTypes(const Json& event) {
  requireTypes(event, {{"id", Kind::String}, {"status", Kind::String}, {"summary", Kind::String},
                       {"description", Kind::String}, {"location", Kind::String}, {"colorId", Kind::String},
                       {"start", Kind::Object}, {"end", Kind::Object}, {"originalStartTime", Kind::Object},
                       {"recurringEventId", Kind::String}, {"recurrence", Kind::Array},
                       {"attendees", Kind::Array}, {"reminders", Kind::Object}, {"sequence", Kind::Number},
                       {"iCalUID", Kind::String},
                       {"transparency", Kind::String}, {"visibility", Kind::String}});
}

void requireTaskTypes(const Json& task) {
  requireTypes(task, {{"id", Kind::String}, {"title", Kind::String}, {"notes", Kind::String},
                      {"status", Kind::String}, {"due", Kind::String}, {"completed", Kind::String},
                      {"deleted", Kind::Boolean}, {"hidden", Kind::Boolean}, {"links", Kind::Array}});
}

void requireCalendarTypes(const Json& calendar) {
  requireTypes(calendar, {{"summary", Kind::String}, {"description", Kind::String}, {"location", Kind::String},
                          {"timeZone", Kind::String}, {"summaryOverride", Kind::String},
                          {"colorId", Kind::String}, {"backgroundColor", Kind::String},
                          {"foregroundColor", Kind::String}, {"hidden", Kind::Boolean},
                          {"selected", Kind::Boolean}, {"defaultReminders", Kind::Array},
                          {"notificationSettings", Kind::Object}});
}

// Offsets are minutes east of UTC; only the zones listed in kZones are known.
struct Zone {
  const char* name;
  int standardMinutes;
  bool americanSummerTime;  // +1 hour from 02:00 on March's second Sunday to 02:00 on November's first
};
constexpr Zone kZones[] = {{"Asia/Seoul", 540, false},        {"Asia/Tokyo", 540, false},
                           {"UTC", 0, false},                 {"Etc/UTC", 0, false},
                           {"America/New_York", -300, true},  {"America/Chicago", -360, true},
                           {"America/Denver", -420, true},    {"America/Los_Angeles", -480, true}};

const Zone* findZone(const std::string& timeZone) {
  for (const Zone& zone : kZones)
    if (timeZone == zone.name) return &zone;
  return nullptr;
}

// Standard offset only, with no summer hour; an unknown zone, "" included, counts as UTC. Event
// times and listing bounds in this file are read through this overload.
int utcOffsetMinutes(const std::string& timeZone) {
  const Zone* zone = findZone(timeZone);
  return zone ? zone->standardMinutes : 0;
}

// localMinutes counts from local midnight. In 2025 the rule gives 9 March and 2 November:
// America/New_York is -300 at 01:59 on 9 March (119 minutes), -240 from 02:00, and -240 throughout
// July.
int utcOffsetMinutes(const std::string& timeZone, sys_days localDay, int localMinutes) {
  using namespace std::chrono;
  const Zone* zone = findZone(timeZone);
  if (!zone) return 0;
  if (!zone->americanSummerTime) return zone->standardMinutes;
  const year y = year_month_day{localDay}.year();
  const sys_days begins{y / March / Sunday[2]}, ends{y / November / Sunday[1]};
  const bool afterStart = localDay > begins || (localDay == begins && localMinutes >= 120);
  const bool beforeEnd = localDay < ends || (localDay == ends && localMinutes < 120);
  return zone->standardMinutes + (afterStart && beforeEnd ? 60 : 0);
}

// Google takes int32 members written as JSON strings too; values outside
// [0, 2^31) are refused.
void normaliseSequence(Json& event) {
  if (!event.is_object() || !event.contains("sequence")) return;
  if (event["sequence"].is_number_integer()) {
    const Json& number = event["sequence"];
    // Signed and unsigned integers are read with matching getters: 2147483648 or -1 gives 400,
    // while 0 and 2147483647 pass.
    const bool inRange = number.is_number_unsigned() ? number.get<unsigned long long>() <= 2147483647ull
                                                     : number.get<long long>() >= 0 && number.get<long long>() <= 2147483647ll;
    if (!inRange) throw badRequest("invalid", "Invalid value for: sequence");
    return;
  }
  // Other types, such as 1.5 or true, are left for requireEventTypes to refuse.
  if (!event["sequence"].is_string()) return;
  const std::string text = event["sequence"];
  int value = 0;
  // from_chars must consume the whole text: "12" becomes 12, while "12a", "+5", "-5", "" and
  // values past int's range are refused.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value < 0)
    throw badRequest("invalid", "Invalid value for: sequence");
  // Storing the number lets requireEventTypes and get<int> accept it later.
  event["sequence"] = value;
}

// If-Match: "*" or a list of etags, one of which must be the item's own.
void requireMatch(const std::string& ifMatch, const Json& item) {
  // No header means no condition.
  if (ifMatch.empty()) return;
  const std::string current = item.value("etag", "");
  size_t at = 0;
  // Runs while at is at most the length so a token after the last comma is still read; at = size +
  // 1 ends it. For "x, *" the tokens are "x" and "*", and the star matches; empty tokens never
  // match.
  while (at <= ifMatch.size()) {
    const size_t end = std::min(ifMatch.find(',', at), ifMatch.size());
    std::string tag = ifMatch.substr(at, end - at);
    const size_t first = tag.find_first_not_of(" \t");
    const size_t last = tag.find_last_not_of(" \t");
    tag = first == std::string::npos ? std::string() : tag.substr(first, last - first + 1);
    if (tag == "*" || (!tag.empty() && tag == current)) return;
    at = end + 1;
  }
  throw ApiError(412, "conditionNotMet", "Precondition Failed", "If-Match");
}

// Event ids a client may choose: base32hex (a-v, 0-9), 5 to 1024 characters.
bool validEventId(const std::string& id) {
  // Only lowercase a to v and digits pass; uppercase letters and hyphens are refused.
  if (id.size() < 5 || id.size() > 1024) return false;
  return std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'a' && c <= 'v') || (c >= '0' && c <= '9'); });
}

// Items without a readable etag count as change 0, so any sync point at or above 0 leaves them
// out.
long long changeOf(const Json& item) { return etagValue(item.value("etag", "")).value_or(0); }

std::optional<Millis> parseInstant(const std::string& text, int offsetMinutes);

// Times without an offset are read as UTC; a bare date is refused here although parseInstant
// accepts it, and a missing parameter gives nullopt.
std::optional<Millis> timeParam(const Query& query, const std::string& name) {
  const std::string text = param(query, name);
  if (text.empty()) return std::nullopt;
  const auto instant = parseInstant(text, 0);
  if (!instant || text.size() == 10) throw ApiError(400, "invalid", "Invalid value for: " + name, name);
  return instant;
}

// freeBusyReader < reader < writer < owner; anything else is -1 so callers can refuse it.
int roleRank(const std::string& role) {
  if (role == "freeBusyReader") return 0;
  if (role == "reader") return 1;
  if (role == "writer") return 2;
  if (role == "owner") return 3;
  return -1;
}

// Shifts into local time, floors to day and second, then formats: 15:30:00.750Z at offset 540
// gives the next day's "T00:30:00+09:00", and -300 writes "-05:00". Milliseconds are dropped.
std::string dateTimeAt(Millis time, int offsetMinutes) {
  const auto local = time + std::chrono::minutes(offsetMinutes);
  const auto day = std::chrono::floor<std::chrono::days>(local);
  const std::chrono::hh_mm_ss hms{std::chrono::floor<std::chrono::seconds>(local - day)};
  char text[40];
  std::snprintf(text, sizeof text, "%sT%02d:%02d:%02d%c%02d:%02d", isoDate(day).c_str(), int(hms.hours().count()),
                int(hms.minutes().count()), int(hms.seconds().count()), offsetMinutes < 0 ? '-' : '+',
                std::abs(offsetMinutes) / 60, std::abs(offsetMinutes) % 60);
  return text;
}

// "2025-01-02T09:30:00+09:00", "...Z", "...(.sss)"; dates as midnight at the offset.
std::optional<Millis> parseInstant(const std::string& text, int offsetMinutes) {
  // A bare ten-character date means local midnight: "2025-01-02" at offset 540 is 15:00Z on 1
  // January.
  const auto day = parseIsoDate(text);
  if (!day) return std::nullopt;
  if (text.size() == 10) return Millis(*day - std::chrono::minutes(offsetMinutes));
  int h = 0, m = 0, s = 0;
  // 'T' and the colons must sit at fixed positions; seconds up to 60 pass.
  if (text.size() < 19 || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
      std::sscanf(text.c_str() + 11, "%2d:%2d:%2d", &h, &m, &s) != 3 || h < 0 || h > 23 || m < 0 || m > 59 ||
      s < 0 || s > 60)
    return std::nullopt;
  size_t at = 19;
  int millis = 0;
  // Only the first three fraction digits count, padded with zeros: ".5" is 500 ms, ".123456" is
  // 123 ms, and a bare "." is 0.
  if (at < text.size() && text[at] == '.') {
    const size_t start = ++at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    std::string digits = text.substr(start, at - start).substr(0, 3);
    while (digits.size() < 3) digits += '0';
    millis = std::stoi(digits);
  }
  int zone = offsetMinutes;
  // Without a suffix the caller's offset applies; 'Z' means UTC; a sign needs room for "+hh:mm";
  // anything else is refused. Text after the zone is not examined.
  if (at < text.size()) {
    if (text[at] == 'Z') {
      zone = 0;
    } else if ((text[at] == '+' || text[at] == '-') && text.size() >= at + 6) {
      int zh = 0, zm = 0;
      if (std::sscanf(text.c_str() + at + 1, "%2d:%2d", &zh, &zm) != 2) return std::nullopt;
      zone = (text[at] == '-' ? -1 : 1) * (zh * 60 + zm);
    } else {
      return std::nullopt;
    }
  }
  // Subtracting the zone from the minutes converts to UTC: "2025-01-02T09:30:00+09:00" gives 2
  // January 00:30Z.
  return Millis(*day + std::chrono::hours(h) + std::chrono::minutes(m - zone) +
                std::chrono::seconds(s) + std::chrono::milliseconds(millis));
}

// dateTime wins when both are strings; a date must be exactly ten characters; anything else gives
// nullopt.
std::optional<Millis> instantOf(const Json& when, int offsetMinutes) {
  if (!when.is_object()) return std::nullopt;
  if (when.contains("dateTime") && when["dateTime"].is_string())
    return parseInstant(when["dateTime"].get<std::string>(), offsetMinutes);
  if (when.contains("date") && when["date"].is_string()) {
    const std::string date = when["date"].get<std::string>();
    return date.size() == 10 ? parseInstant(date, offsetMinutes) : std::nullopt;
  }
  return std::nullopt;
}

// Missing members give "required", unreadable ones "invalid"; an end equal to the start passes,
// only an earlier end is refused.
void checkTimes(const Json& event, int offsetMinutes) {
  if (!event.contains("start")) throw badRequest("required", "Missing start time.");
  if (!event.contains("end")) throw badRequest("required", "Missing end time.");
  const auto start = instantOf(event["start"], offsetMinutes);
  const auto end = instantOf(event["end"], offsetMinutes);
  if (!start || !end) throw badRequest("invalid", "Invalid start or end time.");
  if (*end < *start) throw badRequest("timeRangeEmpty", "The specified time range is empty.");
}

// Google's member order, then whatever else the item carries.
Json ordered(const Json& item, std::initializer_list<const char*> order) {
  // Keys named in order come first in that order and the rest follow in the item's own iteration
  // order; named keys the item lacks are not added.
  Json out = Json::object();
  for (const char* key : order)
    if (item.contains(key)) out[key] = item[key];
  for (const auto& [key, value] : item.items())
    if (!out.contains(key)) out[key] = value;
  return out;
}

Json orderedEvent(const Json& event) {
  return ordered(event, {"kind", "etag", "id", "status", "htmlLink", "created", "updated", "summary",
                         "description", "location", "colorId", "creator", "organizer", "start", "end",
                         "endTimeUnspecified", "recurrence", "recurringEventId", "originalStartTime",
                         "transparency", "visibility", "iCalUID", "sequence", "attendees",
                         "reminders", "eventType"});
}

Json orderedTask(const Json& task) {
  return ordered(task, {"kind", "id", "etag", "title", "updated", "selfLink", "parent", "position",
                        "notes", "status", "due", "completed", "deleted", "hidden", "links",
                        "webViewLink"});
}

const Json& calendarPalette() {
  // Built once on first use; ids "1" to "24" map to the colours in list order, each with the same
  // foreground.
  static const Json palette = [] {
    const char* colors[] = {"#ac725e", "#d06b64", "#f83a22", "#fa573c", "#ff7537", "#ffad46",
                            "#42d692", "#16a765", "#7bd148", "#b3dc6c", "#fbe983", "#fad165",
                            "#92e1c0", "#9fe1e7", "#9fc6e7", "#4986e7", "#9a9cff", "#b99aff",
                            "#c2c2c2", "#cabdbf", "#cca6ac", "#f691b2", "#cd74e6", "#a47ae2"};
    Json out = Json::object();
    for (int i = 0; i < 24; ++i)
      out[std::to_string(i + 1)] = {{"background", colors[i]}, {"foreground", "#1d1d1d"}};
    return out;
  }();
  return palette;
}

const Json& eventPalette() {
  // Event colour ids run from "1" to "11".
  static const Json palette = [] {
    const char* colors[] = {"#a4bdfc", "#7ae7bf", "#dbadff", "#ff887c", "#fbd75b", "#ffb878",
                            "#46d6db", "#e1e1e1", "#5484ed", "#51b749", "#dc2127"};
    Json out = Json::object();
    for (int i = 0; i < 11; ++i)
      out[std::to_string(i + 1)] = {{"background", colors[i]}, {"foreground", "#1d1d1d"}};
    return out;
  }();
  return palette;
}

void applyCalendarColour(Json& entry) {
  const std::string colorId = entry.value("colorId", "");
  // A colorId outside the palette, or none, leaves the stored colours as they are.
  if (calendarPalette().contains(colorId)) {
    entry["backgroundColor"] = calendarPalette()[colorId]["background"];
    entry["foregroundColor"] = calendarPalette()[colorId]["foreground"];
  }
}

Json orderedCalendarEntry(const Json& entry) {
  return ordered(entry, {"kind", "etag", "id", "summary", "description", "location", "timeZone",
                         "summaryOverride", "colorId", "backgroundColor", "foregroundColor",
                         "hidden", "selected", "accessRole", "defaultReminders",
                         "notificationSettings", "primary", "conferenceProperties"});
}

Json calendarResource(const Json& entry) {
  // The calendar view of a list entry carries etag, id and four shared members only, with fixed
  // conference properties; colours, role and flags stay on the entry.
  Json out = {{"kind", "calendar#calendar"}, {"etag", entry["etag"]}, {"id", entry["id"]}};
  for (const char* key : {"summary", "description", "location", "timeZone"})
    if (entry.contains(key)) out[key] = entry[key];
  out["conferenceProperties"] = {{"allowedConferenceSolutionTypes", Json::array({"hangoutsMeet"})}};
  return out;
}

// Replaces (update) or merges (patch) the writable members.
void applyWritable(Json& target, const Json& body, bool patch, std::initializer_list<const char*> writable) {
  // Members outside writable are never touched. A null value erases the key; on patch, an object
  // sent onto a stored object is merged with merge_patch, so {"start":{"timeZone":null}} drops
  // only start.timeZone; otherwise the value replaces. On update, a writable key the body lacks is
  // erased.
  for (const char* key : writable) {
    if (body.contains(key)) {
      if (body[key].is_null()) target.erase(key);
      else if (patch && target.contains(key) && target[key].is_object() && body[key].is_object())
        target[key].merge_patch(body[key]);
      else target[key] = body[key];
    } else if (!patch) {
      target.erase(key);
    }
  }
}

void stamp(Json& item) {
  // etag and updated come from one instant, so the item's change value and its updated time agree.
  const Millis now = nowMillis();
  item["etag"] = etagFor(now);
  item["updated"] = rfc3339(now);
}

// Instance ids are "<series id>_<start>": "20250106T003000Z" or "20250106".
std::optional<Json> originalStartFromInstanceId(const std::string& suffix) {
  auto digits = [&](size_t at, size_t n) { return suffix.substr(at, n); };
  // "20250106" gives {"date":"2025-01-06"} and "20250106T003000Z" gives
  // {"dateTime":"2025-01-06T00:30:00Z"}; only the date part is validated, the time digits are
  // copied by position.
  if (suffix.size() == 8) {
    const std::string date = digits(0, 4) + "-" + digits(4, 2) + "-" + digits(6, 2);
    if (parseIsoDate(date)) return Json{{"date", date}};
  } else if (suffix.size() == 16 && suffix[8] == 'T' && suffix[15] == 'Z') {
    const std::string date = digits(0, 4) + "-" + digits(4, 2) + "-" + digits(6, 2);
    if (parseIsoDate(date))
      return Json{{"dateTime", date + "T" + digits(9, 2) + ":" + digits(11, 2) + ":" + digits(13, 2) + "Z"}};
  }
  return std::nullopt;
}

}  // namespace detail

using namespace detail;

// ---- paging and sync tokens --------------------------------------------

namespace {
// Shared by every Account in the process; each expiry takes a fresh value, so tokens from before
// it cannot match again.
std::atomic<long long> syncEpochs{0};
// Binds a token to the list it came from, so a calendarList token is refused for events.
size_t scopeHash(const std::string& scope) { return std::hash<std::string>{}(scope) % 1000000007u; }
}  // namespace

// Index i caps page i and the last size applies to every later page. A zero gives an empty page
// whose token only advances the page index, so a zero last size would never finish paging. An
// empty vector removes the caps.
void Account::setPageSizes(const std::vector<int>& sizes) {
  for (int size : sizes)
    if (size < 0) throw badRequest("invalid", "Page sizes cannot be negative.");
  if (!sizes.empty() && sizes.back() == 0) throw badRequest("invalid", "The last page size must be above 0.");
  pageSizes_ = sizes;
}

// Tokens already handed out carry the old epoch, so syncPoint refuses them with 410.
void Account::expireSyncTokens() { syncEpoch_ = ++syncEpochs; }

// The slice of `items` that the page token, maxResults and the page sizes select.
Json Account::page(std::vector<const Json*> items, const Query& query, size_t defaultSize, size_t max) const {
  // pageSize turns maxResults into a size using the default and maximum; the page token gives the
  // offset and page index.
  size_t size = pageSize(param(query, "maxResults"), defaultSize, max);
  const std::string token = param(query, "pageToken");
  const PagePosition at = token.empty() ? PagePosition{} : pageFromToken(token);
  if (!pageSizes_.empty())
    size = std::min<size_t>(size, static_cast<size_t>(pageSizes_[std::min(at.page, pageSizes_.size() - 1)]));
  Json out = Json::object();
  Json list = Json::array();
  for (size_t i = at.offset; i < items.size() && i < at.offset + size; ++i) list.push_back(*items[i]);
  // Five items with sizes {2} give pages holding items 0-1, 2-3 and 4; the tokens carry offsets 2
  // and 4, and the third page has no nextPageToken.
  if (at.offset + size < items.size()) out["nextPageToken"] = pageTokenFor({at.offset + size, at.page + 1});
  out["items"] = std::move(list);
  return out;
}

std::string Account::syncToken(const std::string& scope) const {
  // Packs the epoch, lastEtagValue() and the scope hash; a later sync lists items whose etag value
  // exceeds the packed value.
  return syncTokenFor({syncEpoch_, lastEtagValue(), scopeHash(scope)});
}

long long Account::syncPoint(const Query& query, const std::string& scope) const {
  // -1 means no sync. 410 when the token cannot be read, comes from another epoch or scope, or
  // points past the newest etag value.
  const std::string token = param(query, "syncToken");
  if (token.empty()) return -1;
  const auto point = syncPointFromToken(token);
  if (!point || point->epoch != syncEpoch_ || point->scope != scopeHash(scope) || point->value > lastEtagValue())
    throw ApiError(410, "fullSyncRequired", "Sync token is no longer valid, a full sync is required.");
  return point->value;
}

// ---- calendars ----------------------------------------------------------

CalendarData& Account::calendar(const std::string& id) {
  // One lookup serves both overloads; the const_cast only undoes the as_const added here.
  return const_cast<CalendarData&>(std::as_const(*this).calendar(id));
}

const CalendarData& Account::calendar(const std::string& id) const {
  for (const CalendarData& data : calendars_) {
    const bool primary = data.entry.value("primary", false);
    // "primary" is an alias for the entry flagged primary; unlisted calendars are found too,
    // unlike in listedCalendar.
    if (data.entry["id"] == id || (id == "primary" && primary)) return data;
  }
  throw notFound();
}

CalendarData& Account::listedCalendar(const std::string& id) {
  return const_cast<CalendarData&>(std::as_const(*this).listedCalendar(id));
}

const CalendarData& Account::listedCalendar(const std::string& id) const {
  const CalendarData& data = calendar(id);
  if (!data.listed) throw notFound();
  return data;
}

CalendarData& Account::writableCalendar(const std::string& id) {
  CalendarData& data = calendar(id);
  // An entry without accessRole counts as owner; reader and freeBusyReader get 403.
  const std::string role = data.entry.value("accessRole", "owner");
  if (role != "owner" && role != "writer")
    throw ApiError(403, "requiredAccessLevel", "You need to have writer access to this calendar.");
  return data;
}

Json Account::listCalendarList(const Query& query) const {
  // since is -1 without a sync token, otherwise the token's change value.
  const long long since = syncPoint(query, "calendarList");
  const std::string minRole = param(query, "minAccessRole");
  if (since >= 0 && !minRole.empty())
    throw ApiError(400, "invalid", "The syncToken cannot be combined with minAccessRole.", "minAccessRole");
  // The echoed value is cut to 40 characters.
  if (!minRole.empty() && roleRank(minRole) < 0)
    throw ApiError(400, "invalidParameter", "Invalid value '" + minRole.substr(0, 40) + "'.", "minAccessRole");
  // A sync answers hidden entries and removals whatever the flags say.
  const bool showHidden = since >= 0 || flag(query, "showHidden", false);
  const bool showDeleted = since >= 0 || flag(query, "showDeleted", false);
  std::vector<const Json*> items;
  for (const CalendarData& data : calendars_) {
    if (!data.listed || (!showHidden && data.entry.value("hidden", false))) continue;
    if (since >= 0 && changeOf(data.entry) <= since) continue;
    // Entries without accessRole rank as owner.
    if (!minRole.empty() && roleRank(data.entry.value("accessRole", "owner")) < roleRank(minRole)) continue;
    items.push_back(&data.entry);
  }
  // Removal stubs follow the live entries; during a sync, only those newer than the token.
  if (showDeleted)
    for (const Json& removed : removedEntries_)
      if (since < 0 || changeOf(removed) > since) items.push_back(&removed);
  Json slice = page(items, query, 100, kCalendarListMax);
  Json out = {{"kind", "calendar#calendarList"}, {"etag", etagFor(nowMillis())}};
  // The sync token comes only with the last page, so a client pages to the end before it gets one.
  if (slice.contains("nextPageToken")) out["nextPageToken"] = slice["nextPageToken"];
  else out["nextSyncToken"] = syncToken("calendarList");
  out["items"] = slice["items"];
  return out;
}

Json Account::getCalendarListEntry(const std::string& id) const { return listedCalendar(id).entry; }

namespace {

// The members of a calendar-list entry the user sets, with the colour that
// follows from colorId unless RGB colours are sent.
void writeEntryMembers(Json& entry, const Json& body, bool patch) {
  // Taken before the write so a change of colorId can be seen afterwards.
  const std::string oldColour = entry.value("colorId", "");
  applyWritable(entry, body, patch,
                {"summaryOverride", "colorId", "hidden", "selected", "defaultReminders", "notificationSettings"});
  // Colours sent explicitly win, and non-string ones are ignored; otherwise only a changed colorId
  // recomputes colours from the palette, so an unchanged one keeps custom colours.
  if (body.contains("backgroundColor") || body.contains("foregroundColor")) {
    for (const char* key : {"backgroundColor", "foregroundColor"})
      if (body.contains(key) && body[key].is_string()) entry[key] = body[key];
  } else if (entry.value("colorId", "") != oldColour) {
    applyCalendarColour(entry);
  }
  entry["etag"] = etagFor(nowMillis());
  entry = orderedCalendarEntry(entry);
}

}  // namespace

Json Account::insertCalendarListEntry(const Json& body) {
  requireObject(body);
  requireCalendarTypes(body);
  if (!body.contains("id") || !body["id"].is_string()) throw badRequest("required", "Required");
  // Any stored calendar may be listed again, listed or not; an unknown id is 404.
  CalendarData& data = calendar(body["id"]);
  data.listed = true;
  // Dropping the removal stub keeps a later sync from reporting the returned entry as deleted.
  std::erase_if(removedEntries_, [&](const Json& removed) { return removed["id"] == data.entry["id"]; });
  // Written as a patch, so members the body omits stay.
  writeEntryMembers(data.entry, body, true);
  return data.entry;
}

Json Account::updateCalendarListEntry(const std::string& id, const Json& body, bool patch, const std::string& ifMatch) {
  requireObject(body);
  requireCalendarTypes(body);
  Json& entry = listedCalendar(id).entry;
  // If-Match is checked before anything is written.
  requireMatch(ifMatch, entry);
  writeEntryMembers(entry, body, patch);
  return entry;
}

void Account::removeFromList(CalendarData& data) {
  const Json id = data.entry["id"];
  data.listed = false;
  // At most one stub per id: an older one is replaced by a fresh one whose new etag makes syncs
  // report the removal.
  std::erase_if(removedEntries_, [&](const Json& removed) { return removed["id"] == id; });
  removedEntries_.push_back(
      {{"kind", "calendar#calendarListEntry"}, {"etag", etagFor(nowMillis())}, {"id", id}, {"deleted", true}});
}

// Takes the calendar off the list only: it and its events stay, and
// calendarList.insert brings the entry back.
void Account::deleteCalendarListEntry(const std::string& id, const std::string& ifMatch) {
  CalendarData& data = listedCalendar(id);
  requireMatch(ifMatch, data.entry);
  // The primary entry cannot leave the list.
  if (data.entry.value("primary", false))
    throw badRequest("invalid", "The primary calendar cannot be removed from the calendar list.");
  removeFromList(data);
}

Json Account::insertCalendar(const Json& body) {
  requireObject(body);
  requireCalendarTypes(body);
  if (!body.contains("summary") || !body["summary"].is_string())
    throw badRequest("required", "Missing title.");
  CalendarData data;
  Json& entry = data.entry;
  entry = {{"kind", "calendar#calendarListEntry"}, {"etag", etagFor(nowMillis())},
           {"id", "c_" + base32HexId(26) + "@group.calendar.google.com"}};
  applyWritable(entry, body, true, {"summary", "description", "location", "timeZone"});
  // An absent timeZone comes from the profile, else "Asia/Seoul".
  if (!entry.contains("timeZone")) entry["timeZone"] = profile_.value("timeZone", "Asia/Seoul");
  // Colour ids cycle through the 24 palette entries by calendar count: with 3 calendars the new
  // one gets "4", with 24 it gets "1".
  entry["colorId"] = std::to_string(calendars_.size() % 24 + 1);
  applyCalendarColour(entry);
  entry["selected"] = true;
  entry["accessRole"] = "owner";
  entry["defaultReminders"] = Json::array();
  entry = orderedCalendarEntry(entry);
  calendars_.push_back(data);
  // The answer is the calendar view, not the stored list entry.
  return calendarResource(calendars_.back().entry);
}

Json Account::getCalendar(const std::string& id) const { return calendarResource(calendar(id).entry); }

Json Account::updateCalendar(const std::string& id, const Json& body, bool patch, const std::string& ifMatch) {
  requireObject(body);
  requireCalendarTypes(body);
  Json& entry = writableCalendar(id).entry;
  requireMatch(ifMatch, entry);
  // A full update needs a summary; a patch may omit it.
  if (!patch && (!body.contains("summary") || !body["summary"].is_string()))
    throw badRequest("required", "Missing title.");
  // Only these three are erased when an update omits them; timeZone changes only when a string is
  // sent and is never removed.
  applyWritable(entry, body, patch, {"summary", "description", "location"});
  if (body.contains("timeZone") && body["timeZone"].is_string()) entry["timeZone"] = body["timeZone"];
  entry["etag"] = etagFor(nowMillis());
  return calendarResource(entry);
}

// Only the owner deletes a calendar; readers and writers are refused.
void Account::deleteCalendar(const std::string& id, const std::string& ifMatch) {
  CalendarData& data = calendar(id);
  // If-Match is checked before the role, so a stale etag gives 412 even for a non-owner.
  requireMatch(ifMatch, data.entry);
  if (data.entry.value("accessRole", "owner") != "owner") throw ApiError(403, "forbidden", "Forbidden");
  if (data.entry.value("primary", false))
    throw badRequest("cannotDeletePrimaryCalendar", "Cannot delete primary calendar.");
  // A listed calendar leaves a removal stub so calendar-list syncs report it; its events go with
  // the CalendarData.
  if (data.listed) removeFromList(data);
  std::erase_if(calendars_, [&](const CalendarData& c) { return &c == &data; });
}

// Deletes every event of a calendar the user owns.
void Account::clearCalendar(const std::string& id) {
  CalendarData& data = calendar(id);
  if (data.entry.value("accessRole", "owner") != "owner") throw ApiError(403, "forbidden", "Forbidden");
  // Already cancelled events keep their etag, so syncs do not report them again; each live one is
  // cancelled and restamped, and nothing is erased.
  for (Json& event : data.events) {
    if (event.value("status", "") == "cancelled") continue;
    event["status"] = "cancelled";
    stamp(event);
  }
}

// ---- events -------------------------------------------------------------

Json* Account::findEvent(CalendarData& data, const std::string& id) {
  // Linear search; the pointer points into data.events, so adding to that vector can invalidate
  // it.
  for (Json& event : data.events)
    if (event["id"] == id) return &event;
  return nullptr;
}

Json& Account::eventOrNewException(CalendarData& data, const std::string& id) {
  if (Json* event = findEvent(data, id)) return *event;
  // An unknown id may name one occurrence of a series by what follows the last '_':
  // "abc12_20250106T003000Z" names series "abc12" at 00:30Z on 6 January.
  const size_t cut = id.rfind('_');
  if (cut == std::string::npos) throw notFound();
  const Json* series = findEvent(data, id.substr(0, cut));
  const auto originalStart = originalStartFromInstanceId(id.substr(cut + 1));
  if (!series || !series->contains("recurrence") || !originalStart) throw notFound();
  // The exception copies the series without its rule, points back through recurringEventId and
  // starts at the occurrence time, keeping the series' start timeZone in originalStartTime.
  Json exception = *series;
  exception.erase("recurrence");
  exception["id"] = id;
  exception["recurringEventId"] = (*series)["id"];
  exception["originalStartTime"] = *originalStart;
  exception["start"] = *originalStart;
  if ((*series)["start"].contains("timeZone")) exception["originalStartTime"]["timeZone"] = (*series)["start"]["timeZone"];
  // Stored at once; a caller that then refuses the write must remove it again, as updateEvent
  // does.
  data.events.push_back(orderedEvent(exception));
  return data.events.back();
}

Json Account::newEvent(const CalendarData& data, Json body) {
  const Millis now = nowMillis();
  const std::string calendarId = data.entry["id"];
  // A non-empty string id from the body is kept; otherwise a 26-character id is generated.
  const std::string id = body.contains("id") && body["id"].is_string() && !body["id"].get<std::string>().empty()
                             ? body["id"].get<std::string>()
                             : base32HexId(26);
  const Json self = {{"email", email()}, {"self", true}};
  body["kind"] = "calendar#event";
  body["etag"] = etagFor(now);
  body["id"] = id;
  if (!body.contains("status")) body["status"] = "confirmed";
  // htmlLink encodes the id and the calendar id joined by a space.
  body["htmlLink"] = "https://www.google.com/calendar/event?eid=" + base64Url(id + " " + calendarId);
  if (!body.contains("created")) body["created"] = rfc3339(now);
  body["updated"] = rfc3339(now);
  if (!body.contains("creator")) body["creator"] = self;
  // On the primary calendar the user organises; on any other, the calendar itself, named by its
  // summary.
  if (!body.contains("organizer"))
    body["organizer"] = data.entry.value("primary", false)
                            ? self
                            : Json{{"email", calendarId}, {"displayName", data.entry.value("summary", "")}, {"self", true}};
  if (!body.contains("iCalUID")) body["iCalUID"] = id + "@google.com";
  if (!body.contains("sequence")) body["sequence"] = 0;
  // Instances, which carry recurringEventId, get no default reminders.
  if (!body.contains("reminders") && !body.contains("recurringEventId")) body["reminders"] = {{"useDefault", true}};
  if (!body.contains("eventType")) body["eventType"] = "default";
  // created, creator, organizer, iCalUID, sequence and eventType sent in the body are kept; kind,
  // etag, id, htmlLink and updated are set here regardless.
  return orderedEvent(body);
}

// A deleted event is listed by its id, status and etag only, as Google does;
// cancelled instances of a series keep their members so that a client can
// subtract them from the series.
static Json deletedEventStub(const Json& event) {
  return {{"kind", "calendar#event"}, {"etag", event["etag"]}, {"id", event["id"]}, {"status", "cancelled"},
          {"updated", event.value("updated", "")}};
}

Json Account::listEvents(const std::string& calendarId, const Query& query) const {
  const CalendarData& data = calendar(calendarId);
  // The calendar's standard offset reads bare dates and offset-less times, with no summer hour.
  const int offset = utcOffsetMinutes(data.entry.value("timeZone", ""));
  const long long since = syncPoint(query, data.entry["id"]);
  if (since >= 0)
    for (const char* name : {"timeMin", "timeMax", "q", "updatedMin", "orderBy", "iCalUID"})
      if (!param(query, name).empty())
        throw ApiError(400, "invalid", std::string("The syncToken cannot be combined with ") + name + ".", name);
  // Read through timeParam, so it must be a full date-time.
  const auto updatedMin = timeParam(query, "updatedMin");
  // A sync, or a list of what changed since a time, includes deletions.
  const bool showDeleted = since >= 0 || updatedMin || flag(query, "showDeleted", false);
  const bool singleEvents = flag(query, "singleEvents", false);
  std::optional<Millis> timeMin, timeMax;
  // Bounds without an offset use the calendar's offset; bare dates are refused here with 400.
  for (auto [name, bound] : {std::pair{"timeMin", &timeMin}, std::pair{"timeMax", &timeMax}}) {
    const std::string text = param(query, name);
    if (text.empty()) continue;
    *bound = parseInstant(text, offset);
    if (!*bound || text.size() == 10) throw badRequest("badRequest", std::string("Bad Request: ") + name);
  }
  const std::string text = param(query, "q");
  const std::string iCalUID = param(query, "iCalUID");

  std::vector<Json> stubs;
  // Reserved to the event count so push_back never reallocates, which keeps the pointers stored in
  // items valid.
  stubs.reserve(data.events.size());
  std::vector<const Json*> items;
  for (const Json& event : data.events) {
    const bool cancelled = event.value("status", "") == "cancelled";
    const bool instance = event.contains("recurringEventId");
    // A cancelled event is dropped unless deletions are shown, except that cancelled instances
    // stay when singleEvents is false so clients can subtract them from their series.
    if (cancelled && !showDeleted && (singleEvents || !instance)) continue;
    if (since >= 0 && changeOf(event) <= since) continue;
    if (updatedMin) {
      // An unreadable updated time does not exclude the event.
      const auto updated = parseInstant(event.value("updated", ""), 0);
      if (updated && *updated < *updatedMin) continue;
    }
    if (!iCalUID.empty() && event.value("iCalUID", "") != iCalUID) continue;
    const auto start = instantOf(event.value("start", Json()), offset);
    const auto end = instantOf(event.value("end", Json()), offset);
    // timeMax drops events starting at or after it; timeMin drops those ending at or before it,
    // but not series, whose later occurrences may still fall inside. Events with unreadable times
    // pass both.
    if (timeMax && start && *start >= *timeMax) continue;
    if (timeMin && end && !event.contains("recurrence") && *end <= *timeMin) continue;
    if (!text.empty()) {
      // q is a case-sensitive substring search over summary, description and location.
      const std::string haystack = event.value("summary", "") + "\n" + event.value("description", "") +
                                   "\n" + event.value("location", "");
      if (haystack.find(text) == std::string::npos) continue;
    }
    // Cancelled standalone events go out as stubs, cancelled instances with all their members.
    if (cancelled && !instance) {
      stubs.push_back(deletedEventStub(event));
      items.push_back(&stubs.back());
    } else {
      items.push_back(&event);
    }
  }
  Json slice = page(items, query, 250, kEventsMax);
  Json out = {{"kind", "calendar#events"}, {"etag", etagFor(nowMillis())},
              {"summary", data.entry.value("summary", "")}};
  if (data.entry.contains("description")) out["description"] = data.entry["description"];
  out["updated"] = rfc3339(nowMillis());
  out["timeZone"] = data.entry.value("timeZone", "UTC");
  out["accessRole"] = data.entry.value("accessRole", "owner");
  out["defaultReminders"] = data.entry.value("defaultReminders", Json::array());
  if (slice.contains("nextPageToken")) out["nextPageToken"] = slice["nextPageToken"];
  else out["nextSyncToken"] = syncToken(data.entry["id"]);
  out["items"] = slice["items"];
  return out;
}

Json Account::getEvent(const std::string& calendarId, const std::string& id) const {
  // Cancelled events are returned too, and an instance id not stored gives 404 rather than a new
  // exception.
  for (const Json& event : calendar(calendarId).events)
    if (event["id"] == id) return event;
  throw notFound();
}

Json Account::insertEvent(const std::string& calendarId, const Json& body) {
  requireObject(body);
  CalendarData& data = writableCalendar(calendarId);
  Json event = body;
  // Order matters: normaliseSequence turns "3" into 3 before requireEventTypes checks sequence.
  normaliseSequence(event);
  requireEventTypes(event);
  checkTimes(event, utcOffsetMinutes(data.entry.value("timeZone", "")));
  if (event.contains("id") && event["id"].is_string()) {
    if (!validEventId(event["id"])) throw ApiError(400, "invalid", "Invalid resource id value.", "id");
    // Cancelled events still hold their ids, so reusing a deleted id gives 409.
    if (findEvent(data, event["id"])) throw ApiError(409, "duplicate", "The requested identifier already exists.");
  }
  data.events.push_back(newEvent(data, event));
  return data.events.back();
}

// Adds an event by its iCalendar UID, or replaces the one that has it.
Json Account::importEvent(const std::string& calendarId, const Json& body) {
  requireObject(body);
  CalendarData& data = writableCalendar(calendarId);
  if (!body.contains("iCalUID") || !body["iCalUID"].is_string() || body["iCalUID"].get<std::string>().empty())
    throw ApiError(400, "required", "Missing iCalUID.", "iCalUID");
  for (Json& event : data.events)
    if (event.value("iCalUID", "") == body["iCalUID"]) return updateEventIn(data, event, body, false);
  return insertEvent(calendarId, body);
}

// An event titled with the text, starting at the next whole hour.
Json Account::quickAddEvent(const std::string& calendarId, const Query& query) {
  const std::string text = param(query, "text");
  if (text.empty()) throw ApiError(400, "required", "Required parameter: text", "text");
  const CalendarData& data = writableCalendar(calendarId);
  const int offset = utcOffsetMinutes(data.entry.value("timeZone", ""));
  // Rounded up to a whole hour: at 10:20 the event runs 11:00 to 12:00, while exactly 10:00 stays
  // 10:00. The text becomes the title unparsed.
  const auto start = std::chrono::ceil<std::chrono::hours>(nowMillis());
  const std::string timeZone = data.entry.value("timeZone", "UTC");
  return insertEvent(calendarId, {{"summary", text},
                                  {"start", {{"dateTime", dateTimeAt(start, offset)}, {"timeZone", timeZone}}},
                                  {"end", {{"dateTime", dateTimeAt(start + std::chrono::hours(1), offset)},
                                           {"timeZone", timeZone}}}});
}

Json Account::updateEvent(const std::string& calendarId, const std::string& id, const Json& body, bool patch,
                          const std::string& ifMatch) {
  requireObject(body);
  CalendarData& data = writableCalendar(calendarId);
  // Recorded before eventOrNewException, which may append a new exception.
  const bool existed = findEvent(data, id) != nullptr;
  const size_t before = data.events.size();
  try {
    Json& event = eventOrNewException(data, id);
    // If-Match applies only to events already stored, not to an exception created by this call.
    if (existed) requireMatch(ifMatch, event);
    return updateEventIn(data, event, body, patch);
  } catch (...) {
    if (data.events.size() > before) data.events.pop_back();  // no exception left behind by a refused write
    throw;
  }
}

// A sequence sent with the write may raise the stored one, never lower it;
// without one, every write raises it by one.
Json Account::updateEventIn(CalendarData& data, Json& event, const Json& body, bool patch) {
  Json sent = body;
  normaliseSequence(sent);
  // Works on a copy so a refused write leaves the stored event untouched.
  Json updated = event;
  applyWritable(updated, sent, patch,
                {"status", "summary", "description", "location", "colorId", "start", "end",
                 "endTimeUnspecified", "recurrence", "transparency", "visibility", "attendees",
                 "reminders", "extendedProperties", "source", "guestsCanModify", "guestsCanInviteOthers",
                 "guestsCanSeeOtherGuests", "anyoneCanAddSelf", "attachments", "conferenceData"});
  requireEventTypes(updated);
  // Checked on sent because sequence is not among the writable members copied into updated.
  requireTypes(sent, {{"sequence", Kind::Number}});
  // A full update erases an omitted status, so it falls back to confirmed.
  if (!patch && !updated.contains("status")) updated["status"] = "confirmed";
  // Cancelled events skip the time check, so a deletion by update need not carry valid times.
  if (updated.value("status", "") != "cancelled")
    checkTimes(updated, utcOffsetMinutes(data.entry.value("timeZone", "")));
  const int current = event.value("sequence", 0);
  // get<int> cannot overflow because normaliseSequence capped the value at 2^31 - 1.
  const int given = sent.contains("sequence") && sent["sequence"].is_number_integer() ? sent["sequence"].get<int>() : -1;
  if (given >= 0 && given < current)
    throw ApiError(400, "invalid",
                   "Invalid sequence value. The specified sequence number is below the current sequence number "
                   "of the resource. Re-fetch the resource and use its sequence number on the following request.",
                   "sequence");
  // With a stored sequence of 3: sent 5 gives 5, sent 3 or none gives 4, and sent 2 was refused
  // above.
  updated["sequence"] = given > current ? given : current + 1;
  stamp(updated);
  event = orderedEvent(updated);
  return event;
}

void Account::deleteEvent(const std::string& calendarId, const std::string& id, const std::string& ifMatch) {
  CalendarData& data = writableCalendar(calendarId);
  const bool existed = findEvent(data, id) != nullptr;
  // Deleting one occurrence of a series stores a cancelled exception for it.
  Json& event = eventOrNewException(data, id);
  if (event.value("status", "") == "cancelled") throw ApiError(410, "deleted", "Resource has been deleted");
  if (existed) requireMatch(ifMatch, event);
  event["status"] = "cancelled";
  stamp(event);
}

// The event leaves the source calendar (a deletion there) and arrives in
// the destination with the same id.
Json Account::moveEvent(const std::string& calendarId, const std::string& id, const Query& query) {
  const std::string destination = param(query, "destination");
  if (destination.empty()) throw ApiError(400, "required", "Required parameter: destination", "destination");
  CalendarData& source = writableCalendar(calendarId);
  CalendarData& target = writableCalendar(destination);
  Json* event = findEvent(source, id);
  // A missing or cancelled event gives 404.
  if (!event || event->value("status", "") == "cancelled") throw notFound();
  if (event->contains("recurringEventId"))
    throw badRequest("cannotChangeOrganizerOfInstance", "Cannot change the organizer of an instance.");
  // Moving within one calendar returns the event unchanged, without a new etag.
  if (&source == &target) return *event;
  Json moved = *event;
  // The copy takes the destination's organiser, the user for primary and otherwise the calendar,
  // and gets a fresh etag.
  moved["organizer"] = target.entry.value("primary", false)
                           ? Json{{"email", email()}, {"self", true}}
                           : Json{{"email", target.entry["id"]}, {"displayName", target.entry.value("summary", "")},
                                  {"self", true}};
  stamp(moved);
  moved = orderedEvent(moved);
  (*event)["status"] = "cancelled";
  stamp(*event);
  // An event already under this id in the destination, such as an earlier arrival, is overwritten
  // so the id stays unique there.
  if (Json* old = findEvent(target, id)) *old = moved;
  else target.events.push_back(moved);
  return moved;
}

// An unknown calendar gives false; no access role, time or id check is made. Every event is
// checked before any is stored, so one bad event throws and adds nothing.
bool Account::appendEvents(const std::string& calendarId, const std::vector<Json>& events) {
  CalendarData* data = nullptr;
  try {
    data = &calendar(calendarId);
  } catch (const ApiError&) {
    return false;
  }
  std::vector<Json> checked;
  for (Json event : events) {
    requireObject(event);
    normaliseSequence(event);
    requireEventTypes(event);
    checked.push_back(std::move(event));
  }
  for (const Json& event : checked) data->events.push_back(newEvent(*data, event));
  return true;
}

Json Account::colors() {
  return {{"kind", "calendar#colors"}, {"updated", "2012-02-14T00:00:00.000Z"},
          {"calendar", calendarPalette()}, {"event", eventPalette()}};
}

// ---- task lists and tasks ----------------------------------------------

TaskListData& Account::taskList(const std::string& id) {
  return const_cast<TaskListData&>(std::as_const(*this).taskList(id));
}

const TaskListData& Account::taskList(const std::string& id) const {
  // "@default" names the first list; with no lists it falls through to a search for that literal
  // id.
  if (id == "@default" && !taskLists_.empty()) return taskLists_.front();
  for (const TaskListData& data : taskLists_)
    if (data.list["id"] == id) return data;
  throw notFound();
}

void Account::touchTaskList(TaskListData& list) {
  stamp(list.list);
  list.list = ordered(list.list, {"kind", "id", "etag", "title", "updated", "selfLink"});
  // Positions are each task's zero-padded 20-digit index in the vector, counting deleted and
  // hidden tasks, so they sort as text in list order; the third task gets "00000000000000000002".
  int position = 0;
  for (Json& task : list.tasks) {
    char text[24];
    std::snprintf(text, sizeof text, "%020d", position++);
    task["position"] = text;
  }
}

Json Account::listTaskLists(const Query& query) const {
  std::vector<const Json*> items;
  for (const TaskListData& data : taskLists_) items.push_back(&data.list);
  Json slice = page(items, query, 20, kTaskListsMax);
  Json out = {{"kind", "tasks#taskLists"}, {"etag", etagFor(nowMillis())}};
  if (slice.contains("nextPageToken")) out["nextPageToken"] = slice["nextPageToken"];
  out["items"] = slice["items"];
  return out;
}

Json Account::getTaskList(const std::string& id) const { return taskList(id).list; }

Json Account::insertTaskList(const Json& body) {
  requireObject(body);
  TaskListData data;
  const std::string id = base64UrlId(22);
  data.list = {{"kind", "tasks#taskList"}, {"id", id},
               {"title", body.contains("title") && body["title"].is_string() ? body["title"] : Json("")},
               {"selfLink", baseUrl_ + "/tasks/v1/users/@me/lists/" + id}};
  touchTaskList(data);
  taskLists_.push_back(std::move(data));
  return taskLists_.back().list;
}

Json Account::updateTaskList(const std::string& id, const Json& body, bool patch, const std::string& ifMatch) {
  requireObject(body);
  TaskListData& data = taskList(id);
  requireMatch(ifMatch, data.list);
  if (body.contains("title")) {
    // A non-string title is refused; a full update without a title blanks it.
    if (!body["title"].is_string()) throw badRequest("invalid", "Invalid Value");
    data.list["title"] = body["title"];
  } else if (!patch) {
    data.list["title"] = "";
  }
  touchTaskList(data);
  return data.list;
}

void Account::deleteTaskList(const std::string& id, const std::string& ifMatch) {
  const TaskListData& data = taskList(id);
  requireMatch(ifMatch, data.list);
  // The first list, which "@default" resolves to, cannot be deleted; If-Match is checked before
  // this.
  if (&data == &taskLists_.front()) throw badRequest("invalid", "Invalid Value");
  // The list and its tasks are erased outright, leaving no stub.
  std::erase_if(taskLists_, [&](const TaskListData& list) { return &list == &data; });
}

Json Account::newTask(const std::string& listId, Json body) {
  // A string id from the body is kept as sent, with no format or uniqueness check; otherwise a
  // 22-character id is generated.
  const std::string id = body.contains("id") && body["id"].is_string() ? body["id"].get<std::string>() : base64UrlId(22);
  body["kind"] = "tasks#task";
  body["id"] = id;
  if (!body.contains("title")) body["title"] = "";
  body["selfLink"] = baseUrl_ + "/tasks/v1/lists/" + listId + "/tasks/" + id;
  if (!body.contains("status")) body["status"] = "needsAction";
  if (!body.contains("links")) body["links"] = Json::array();
  body["webViewLink"] = "https://tasks.google.com/task/" + id;
  stamp(body);
  return body;
}

// Google keeps only the date of `due`, and `completed` follows `status`.
void detail::normaliseTask(Json& task) {
  requireTaskTypes(task);
  if (task.contains("due") && task["due"].is_string()) {
    const std::string due = task["due"];
    if (!parseIsoDate(due)) throw badRequest("invalid", "Invalid value for: due");
    // Only the date part survives: "2025-03-18T15:00:00Z" becomes "2025-03-18T00:00:00.000Z".
    task["due"] = due.substr(0, 10) + "T00:00:00.000Z";
  }
  // A missing status is checked as needsAction without being written.
  const std::string status = task.value("status", "needsAction");
  if (status != "needsAction" && status != "completed") throw badRequest("invalid", "Invalid value for: status");
  // completed is set to now when a task becomes completed without one, and removed when it returns
  // to needsAction.
  if (status == "completed" && !task.contains("completed")) task["completed"] = rfc3339(nowMillis());
  if (status == "needsAction") task.erase("completed");
}

Json Account::listTasks(const std::string& listId, const Query& query) const {
  const TaskListData& data = taskList(listId);
  // Completed tasks show by default; hidden and deleted ones do not.
  const bool showCompleted = flag(query, "showCompleted", true);
  const bool showHidden = flag(query, "showHidden", false);
  const bool showDeleted = flag(query, "showDeleted", false);
  // Bounds on a member's time: [min, max) for due and completed, [min, ...) for updated.
  struct Bound {
    const char* member;
    std::optional<Millis> min, max;
  };
  const Bound bounds[] = {{"updated", timeParam(query, "updatedMin"), std::nullopt},
                          {"due", timeParam(query, "dueMin"), timeParam(query, "dueMax")},
                          {"completed", timeParam(query, "completedMin"), timeParam(query, "completedMax")}};
  std::vector<const Json*> items;
  for (const Json& task : data.tasks) {
    if (task.value("deleted", false) && !showDeleted) continue;
    if (task.value("hidden", false) && !showHidden) continue;
    if (task.value("status", "") == "completed" && !showCompleted) continue;
    bool inside = true;
    for (const Bound& bound : bounds) {
      if (!bound.min && !bound.max) continue;
      // Once a member has any bound, a task lacking that member or holding an unreadable time in
      // it is left out.
      const auto time = parseInstant(task.value(bound.member, ""), 0);
      // min is inclusive and max exclusive.
      if (!time || (bound.min && *time < *bound.min) || (bound.max && *time >= *bound.max)) inside = false;
    }
    if (inside) items.push_back(&task);
  }
  Json slice = page(items, query, 20, kTasksMax);
  Json out = {{"kind", "tasks#tasks"}, {"etag", etagFor(nowMillis())}};
  if (slice.contains("nextPageToken")) out["nextPageToken"] = slice["nextPageToken"];
  out["items"] = slice["items"];
  return out;
}

Json Account::getTask(const std::string& listId, const std::string& id) const {
  for (const Json& task : taskList(listId).tasks)
    if (task["id"] == id && !task.value("deleted", false)) return task;
  throw notFound();
}

Json Account::insertTask(const std::string& listId, const Json& body, const Query& query) {
  requireObject(body);
  TaskListData& data = taskList(listId);
  Json task = newTask(data.list["id"], body);
  normaliseTask(task);
  const std::string parent = param(query, "parent"), previous = param(query, "previous");
  // parent is stored as sent, without checking that such a task exists.
  if (!parent.empty()) task["parent"] = parent;
  auto at = data.tasks.begin();
  // Without previous the task goes first; with it, right after that task, which may be deleted or
  // hidden; an unknown previous is 400.
  if (!previous.empty()) {
    at = std::find_if(data.tasks.begin(), data.tasks.end(), [&](const Json& t) { return t["id"] == previous; });
    if (at == data.tasks.end()) throw badRequest("invalid", "Invalid Value");
    ++at;
  }
  // Taken before the insert, which invalidates at; touchTaskList then writes positions, so the
  // returned copy carries the new one.
  const auto index = at - data.tasks.begin();
  data.tasks.insert(at, orderedTask(task));
  touchTaskList(data);
  return data.tasks[index];
}

Json Account::updateTask(const std::string& listId, const std::string& id, const Json& body, bool patch,
                         const std::string& ifMatch) {
  requireObject(body);
  TaskListData& data = taskList(listId);
  for (Json& task : data.tasks) {
    // Deleted tasks are skipped as if absent, ending in 404.
    if (task["id"] != id || task.value("deleted", false)) continue;
    requireMatch(ifMatch, task);
    Json updated = task;
    applyWritable(updated, body, patch, {"title", "notes", "status", "due", "completed", "deleted", "hidden", "links"});
    // A full update erases an omitted title, so it is put back as "".
    if (!updated.contains("title")) updated["title"] = "";
    normaliseTask(updated);
    stamp(updated);
    task = orderedTask(updated);
    touchTaskList(data);
    return task;
  }
  throw notFound();
}

void Account::deleteTask(const std::string& listId, const std::string& id, const std::string& ifMatch) {
  TaskListData& data = taskList(listId);
  for (Json& task : data.tasks) {
    if (task["id"] != id || task.value("deleted", false)) continue;
    requireMatch(ifMatch, task);
    // Soft delete: the task keeps its place and position, and the list is not restamped.
    task["deleted"] = true;
    stamp(task);
    return;
  }
  throw notFound();
}

// Puts the task under `parent` (none: top level), after `previous` (none:
// first).
Json Account::moveTask(const std::string& listId, const std::string& id, const Query& query) {
  TaskListData& data = taskList(listId);
  const auto live = [&](const std::string& wanted) {
    return std::find_if(data.tasks.begin(), data.tasks.end(),
                        [&](const Json& t) { return t["id"] == wanted && !t.value("deleted", false); });
  };
  auto at = live(id);
  if (at == data.tasks.end()) throw notFound();
  const std::string parent = param(query, "parent"), previous = param(query, "previous");
  // A task cannot be its own parent or previous, and both must name live tasks.
  if (parent == id || previous == id) throw badRequest("invalid", "Invalid Value");
  if (!parent.empty() && live(parent) == data.tasks.end()) throw badRequest("invalid", "Invalid Value");
  if (!previous.empty() && live(previous) == data.tasks.end()) throw badRequest("invalid", "Invalid Value");
  Json task = *at;
  // Erased before the destination is sought, since erasing invalidates iterators; live() is called
  // again afterwards.
  data.tasks.erase(at);
  if (parent.empty()) task.erase("parent");
  else task["parent"] = parent;
  auto where = data.tasks.begin();
  // After previous when given, otherwise straight after the parent, otherwise first: with A, B, C,
  // moving C under A with no previous gives A, C, B before positions are renumbered.
  if (!previous.empty()) {
    where = live(previous) + 1;
  } else if (!parent.empty()) {
    where = live(parent) + 1;
  }
  stamp(task);
  const auto index = where - data.tasks.begin();
  data.tasks.insert(where, orderedTask(task));
  touchTaskList(data);
  return data.tasks[index];
}

void Account::clearCompletedTasks(const std::string& listId) {
  TaskListData& data = taskList(listId);
  // Completed tasks are hidden, not deleted, so showHidden still lists them; they keep their etags
  // and only the list is restamped.
  for (Json& task : data.tasks)
    if (task.value("status", "") == "completed") task["hidden"] = true;
  touchTaskList(data);
}

}  // namespace standin
