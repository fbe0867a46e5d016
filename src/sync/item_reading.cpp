/*
 * Turns one cached list file, a Google answer whose "items" array holds events or tasks, into
 * ListItems: records to show, series exceptions and the ids of mail-alarm events. The text is
 * walked with simdjson first; only when simdjson refuses it is it parsed again with the Json
 * parser, which keeps just the members a record needs. Both walks fill the same ItemFields,
 * letting a duplicate member's last value win, and call back once per item object, where addRecord
 * decides what becomes of it and fillTaskRecord or fillEventRecord converts its fields.
 */
#include "sync/item_reading.h"

#include <simdjson.h>

#include <algorithm>
#include <climits>

#include "base/files.h"
#include "base/text.h"
#include "sync/cache_store.h"
#include "sync/google_time.h"

namespace gsync {
namespace {

// `start` or `end` of an event: its dateTime, else its date.
std::optional<base::DateTime> whenTime(const ItemFields::When& when, bool& timed) {
  // dateTime wins when both are given: if it is present but unreadable the result is nothing, not
  // the date. A date alone gives local midnight of that day with timed false.
  timed = false;
  if (when.dateTime) {
    timed = true;
    return parseGoogleDateTime(*when.dateTime);
  }
  if (when.date) return parseGoogleDateTime(*when.date);
  return std::nullopt;
}

// The rule that decides a recurring event's kind: the first RRULE line, or
// the first line when there is none (EXDATE lines may come first).
std::string_view ruleLine(const std::vector<std::string_view>& recurrence) {
  // first becomes the first non-empty line, so {"EXDATE:...", "RRULE:FREQ=WEEKLY"} gives the RRULE
  // line and {"", "EXDATE:..."} the EXDATE line; empty when no line has text.
  std::string_view first;
  for (const std::string_view text : recurrence) {
    if (base::startsWith(base::toUpperAscii(text.substr(0, 5)), "RRULE")) return text;
    if (first.empty()) first = text;
  }
  return first;
}

int kindOfRule(std::string_view rule) {
  // A plain substring test in this order: "RRULE:FREQ=WEEKLY" is weekly, while "FREQ=YEARLY" or an
  // empty rule falls to kOtherRecurrence.
  const std::string upper = base::toUpperAscii(rule);
  if (base::contains(upper, "DAILY")) return kDaily;
  if (base::contains(upper, "WEEKLY")) return kWeekly;
  if (base::contains(upper, "MONTHLY")) return kMonthly;
  return kOtherRecurrence;
}

std::optional<int> intOfText(std::string_view text) {
  int n = 0;
  if (base::parseInt(text, n)) return n;
  return std::nullopt;
}

// ------------------------------------------------------------ the exact parser

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string_view> stringMember(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  return std::string_view(value->get_ref<const std::string&>());
}

ItemFields::When whenOf(const Json& item, const char* key) {
  ItemFields::When when;
  const Json* value = member(item, key);
  // A member that is missing or not an object leaves present false; an object with neither key is
  // present with no time.
  if (!value || !value->is_object()) return when;
  when.present = true;
  when.dateTime = stringMember(*value, "dateTime");
  when.date = stringMember(*value, "date");
  return when;
}

std::optional<int> colorIdOf(const Json& item) {
  const Json* value = member(item, "colorId");
  if (!value) return std::nullopt;
  if (value->is_number_integer()) {
    const long long n = value->get<long long>();
    // Integers outside the int range give no colour id; a string is read through base::parseInt
    // instead.
    if (n < INT32_MIN || n > INT32_MAX) return std::nullopt;
    return static_cast<int>(n);
  }
  if (value->is_string()) return intOfText(value->get_ref<const std::string&>());
  return std::nullopt;
}

bool mailTagOf(const Json& item) {
  const Json* props = member(item, "extendedProperties");
  const Json* priv = props ? member(*props, "private") : nullptr;
  // Only the string "1" under extendedProperties.private marks a mail-alarm event; a missing
  // member, another text or a number does not.
  return priv && stringMember(*priv, kMailEventTag) == std::string_view("1");
}

// ------------------------------------------------------------ the fast parser

namespace dom = simdjson::dom;

std::optional<std::string_view> stringOf(dom::element value) {
  std::string_view text;
  if (value.get_string().get(text)) return std::nullopt;
  return text;
}

ItemFields::When whenOf(dom::element value) {
  ItemFields::When when;
  dom::object object;
  if (value.get_object().get(object)) return when;
  when.present = true;
  for (const dom::key_value_pair field : object) {
    if (field.key == "dateTime")
      when.dateTime = stringOf(field.value);
    else if (field.key == "date")
      when.date = stringOf(field.value);
  }
  return when;
}

std::optional<int> colorIdOf(dom::element value) {
  int64_t n = 0;
  // Only a signed 64-bit integer is taken as a number, then range-checked to int like the exact
  // parser does.
  if (value.type() == dom::element_type::INT64 && !value.get_int64().get(n)) {
    if (n < INT32_MIN || n > INT32_MAX) return std::nullopt;
    return static_cast<int>(n);
  }
  // Integers beyond the signed range read as no colour number either way.
  if (const std::optional<std::string_view> text = stringOf(value)) return intOfText(*text);
  return std::nullopt;
}

// The last member of that name, as the exact parser keeps it.
std::optional<dom::element> lastMember(dom::element value, std::string_view key) {
  dom::object object;
  if (value.get_object().get(object)) return std::nullopt;
  std::optional<dom::element> found;
  for (const dom::key_value_pair field : object)
    if (field.key == key) found = field.value;
  return found;
}

bool mailTagOf(dom::element props) {
  const std::optional<dom::element> priv = lastMember(props, "private");
  if (!priv) return false;
  const std::optional<dom::element> tag = lastMember(*priv, kMailEventTag);
  return tag && stringOf(*tag) == std::string_view("1");
}

void readRecurrence(dom::element value, ItemFields& fields) {
  // Cleared first so that a second "recurrence" member replaces the first; recurrenceSize counts
  // every entry, strings or not, while recurrence keeps only the string lines, as views into the
  // document.
  fields.recurrence.clear();
  fields.recurrenceSize = 0;
  dom::array lines;
  if (value.get_array().get(lines)) return;
  for (const dom::element line : lines) {
    ++fields.recurrenceSize;
    if (const std::optional<std::string_view> text = stringOf(line)) fields.recurrence.push_back(*text);
  }
}

ItemFields fastItemFields(dom::object item) {
  ItemFields fields;
  // Every member is visited and each assignment overwrites, so a duplicate key ends with its last
  // value, as in the exact parser; unlisted members are skipped.
  for (const dom::key_value_pair field : item) {
    const std::string_view key = field.key;
    const dom::element value = field.value;
    if (key == "id") fields.id = stringOf(value);
    else if (key == "summary") fields.summary = stringOf(value);
    else if (key == "title") fields.title = stringOf(value);
    else if (key == "status") fields.status = stringOf(value);
    else if (key == "due") fields.due = stringOf(value);
    else if (key == "completed") fields.completed = stringOf(value);
    else if (key == "recurringEventId") fields.recurringEventId = stringOf(value);
    else if (key == "start") fields.start = whenOf(value);
    else if (key == "end") fields.end = whenOf(value);
    else if (key == "originalStartTime") fields.originalStartTime = whenOf(value);
    else if (key == "recurrence") readRecurrence(value, fields);
    else if (key == "colorId") fields.colorId = colorIdOf(value);
    else if (key == "extendedProperties") fields.mailTag = mailTagOf(value);
  }
  return fields;
}

// False when the fast parser refused the text.
bool walkFast(std::string& text, const std::function<void(const ItemFields&)>& each,
              const std::stop_token& stop, bool& stopped) {
  // simdjson reads up to SIMDJSON_PADDING bytes past the end; reserving that capacity in the
  // caller's string lets the parser use the text in place (realloc_if_needed false) instead of
  // copying it, which is why text is not const.
  text.reserve(text.size() + simdjson::SIMDJSON_PADDING);
  dom::parser parser;
  dom::element document;
  if (parser.parse(text.data(), text.size(), /*realloc_if_needed=*/false).get(document)) return false;
  const std::optional<dom::element> items = lastMember(document, "items");
  dom::array list;
  // A missing "items" member, or one that is not an array, is an empty list, not a refusal.
  if (!items || items->get_array().get(list)) return true;
  for (const dom::element entry : list) {
    // Stopping reports stopped and leaves the items already handed to each.
    if (stop.stop_requested()) {
      stopped = true;
      return true;
    }
    dom::object item;
    if (entry.get_object().get(item)) continue;
    each(fastItemFields(item));
  }
  return true;
}

// The members a record is made of; the exact parser keeps no others.
const std::vector<std::string_view> kItemMembers = {
    "id",     "summary",   "title", "status",     "due",              "completed",
    "recurrence", "colorId", "start", "end", "recurringEventId", "originalStartTime", "extendedProperties"};

bool walkExact(const std::string& text, const std::string& name, std::string& error,
               const std::function<void(const ItemFields&)>& each, const std::stop_token& stop) {
  // Depth 1 holds the answer's own members, depth 3 the members of each item.
  auto keep = [&](int depth, Json::parse_event_t event, Json& parsed) {
    // Returning false for a key drops that member while parsing, so the built document holds only
    // "items" at the top and only kItemMembers in each item, with anything deeper kept whole.
    if (event != Json::parse_event_t::key) return true;
    const std::string& key = parsed.get_ref<const std::string&>();
    if (depth == 1) return key == "items";
    if (depth == 3) return std::find(kItemMembers.begin(), kItemMembers.end(), key) != kItemMembers.end();
    return true;
  };
  const Json json = Json::parse(text, keep, /*allow_exceptions=*/false);
  // A text neither parser accepts sets error and returns true: the list reads as empty, not as
  // stopped; only a stop below returns false.
  if (json.is_discarded()) {
    error = "캐시 파일의 내용이 올바르지 않습니다: " + name;
    return true;
  }
  const Json* items = member(json, "items");
  if (!items || !items->is_array()) return true;
  for (const Json& item : *items) {
    if (stop.stop_requested()) return false;
    if (item.is_object()) each(itemFieldsOf(item));
  }
  return true;
}

}  // namespace

// Cuts a text to a field width in CP949 bytes.  A text no longer in UTF-8
// bytes than the width always fits (CP949 never takes more bytes), which
// spares the conversion for nearly every field.
std::string cutField(std::string_view text, std::size_t width) {
  if (text.size() <= width) return std::string(text);
  return base::cutToCp949Width(text, width);
}

// "#rrggbb" as 0xRRGGBB.
std::optional<int> parseColour(std::string_view text) {
  // Exactly '#' and six hex digits of either case: "#1a2B3c" gives 0x1A2B3C (1715004), while
  // "#abc" or "1a2b3c" give nothing.
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  int value = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    int digit = 0;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

ItemFields itemFieldsOf(const Json& item) {
  ItemFields fields;
  fields.id = stringMember(item, "id");
  fields.summary = stringMember(item, "summary");
  fields.title = stringMember(item, "title");
  fields.status = stringMember(item, "status");
  fields.due = stringMember(item, "due");
  fields.completed = stringMember(item, "completed");
  fields.recurringEventId = stringMember(item, "recurringEventId");
  fields.start = whenOf(item, "start");
  fields.end = whenOf(item, "end");
  fields.originalStartTime = whenOf(item, "originalStartTime");
  if (const Json* recurrence = member(item, "recurrence"); recurrence && recurrence->is_array()) {
    fields.recurrenceSize = recurrence->size();
    for (const Json& line : *recurrence)
      if (line.is_string()) fields.recurrence.push_back(line.get_ref<const std::string&>());
  }
  fields.colorId = colorIdOf(item);
  fields.mailTag = mailTagOf(item);
  return fields;
}

void fillTaskRecord(const ItemFields& fields, ItemRecord& record) {
  record.kind = kTask;
  record.title = cutField(fields.title.value_or(""), kTitleWidth);
  record.note = fields.status == std::string_view("completed") ? "완료" : "진행중";
  // "due" is a date that Google sends as midnight UTC: it keeps its date in
  // every time zone.  "completed" is a moment, shown in local time.
  record.start = parseGoogleDate(fields.due.value_or("")).value_or(0);
  const std::optional<base::DateTime> completed =
      fields.completed ? parseGoogleDateTime(*fields.completed) : std::nullopt;
  // Without a readable "completed" the end equals the start; a missing or unreadable "due" makes
  // the start 0.
  record.end = completed.value_or(record.start);
}

void fillEventRecord(const ItemFields& fields, const ItemFill& fill, ItemRecord& record) {
  record.title = cutField(fields.summary.value_or(""), kTitleWidth);
  record.kind = kSingleEvent;
  record.recurrence.clear();
  // The kind rests on recurrenceSize, not on the string lines: an array holding no strings still
  // marks the event recurring, with an empty rule that gives kOtherRecurrence and no note.
  if (fields.recurrenceSize > 0) {
    const std::string_view rule = ruleLine(fields.recurrence);
    record.kind = kindOfRule(rule);
    // describeRule is optional twice over: the pointer in ItemFill and the function it points to
    // must both be set.
    if (!rule.empty() && fill.describeRule && *fill.describeRule)
      record.note = cutField((*fill.describeRule)(std::string(rule)), kNoteWidth);
    record.recurrence.assign(fields.recurrence.begin(), fields.recurrence.end());
  }
  // colorId is kept even without a table entry; only colour and picture depend on the lookup. Ids
  // start at 1: with an 11-entry table, id 11 reads index 10 and id 12 gets no colour.
  if (fields.colorId && *fields.colorId > 0) {
    const int colorId = *fields.colorId;
    record.colorId = colorId;
    // A number beyond the event colour table is no colour.
    const std::vector<int>* table = fill.eventColours;
    if (table && static_cast<std::size_t>(colorId) <= table->size() &&
        (*table)[colorId - 1] != kNoColour) {
      record.colour = (*table)[colorId - 1];
      record.picture = kPicturePending;
    }
  }
  bool endTimed = false;
  record.start = whenTime(fields.start, record.timed).value_or(0);
  // Only the start decides record.timed; the end's flag is dropped. A missing or unreadable start
  // or end becomes 0.
  record.end = whenTime(fields.end, endTimed).value_or(0);
}

std::optional<SeriesException> seriesExceptionOf(const ItemFields& fields) {
  // Both a non-empty recurringEventId and a readable originalStartTime are needed; the day is
  // taken after any zone conversion, so it is the local day of the original start.
  if (!fields.recurringEventId || fields.recurringEventId->empty()) return std::nullopt;
  bool timed = false;
  const std::optional<base::DateTime> original = whenTime(fields.originalStartTime, timed);
  if (!original) return std::nullopt;
  return SeriesException{std::string(*fields.recurringEventId), base::dayNumber(*original)};
}

bool forEachItem(std::string& text, const std::string& name, std::string& error,
                 const std::function<void(const ItemFields&)>& each, std::stop_token stop) {
  bool stopped = false;
  // A fast walk that parsed is final, even when stopped; only a refused text is walked again, and
  // since nothing was handed to each before the refusal, no item is seen twice.
  if (walkFast(text, each, stop, stopped)) return !stopped;
  return walkExact(text, name, error, each, stop);
}

namespace {

void addRecord(const ItemFields& fields, const ItemFileJob& job, ListItems& out) {
  if (!fields.id || fields.id->empty()) return;
  // Tasks skip the exception, cancelled and mail-tag checks and are always recorded.
  if (!job.isTaskList) {
    // Exceptions are collected before the cancelled check, so a cancelled instance still marks its
    // day in its series while producing no record.
    if (std::optional<SeriesException> exception = seriesExceptionOf(fields))
      out.exceptions.push_back(std::move(*exception));
    if (fields.status == std::string_view("cancelled")) return;
    // A mail-alarm event only existed to make Google alert the phone: it is
    // deleted at exit instead of being shown.
    if (fields.mailTag) {
      out.mailEventIds.emplace_back(*fields.id);
      return;
    }
  }
  auto record = std::make_unique<ItemRecord>();
  record->id = std::string(*fields.id);
  if (job.isTaskList)
    fillTaskRecord(fields, *record);
  else
    fillEventRecord(fields, ItemFill{&job.eventColours, &job.describeRule}, *record);
  out.items.push_back(std::move(record));
}

}  // namespace

ListItems readListItems(const ItemFileJob& job, std::stop_token stop) {
  ListItems out;
  out.slot = job.slot;
  out.listId = job.listId;
  out.sourceName = job.sourceName;
  const std::string path = base::joinPath(job.folder, job.sourceName);
  // A file that cannot be read sets error and gives an empty, unstopped list.
  if (std::optional<std::string> text = readCacheText(path)) {
    const auto add = [&](const ItemFields& fields) { addRecord(fields, job, out); };
    out.stopped = !forEachItem(*text, job.sourceName, out.error, add, stop);
  } else {
    out.error = "캐시 파일을 읽을 수 없습니다: " + job.sourceName;
  }
  // When the list's own file exists already the rename fails and both stay;
  // the detail file is then read again next time.
  if (job.fromDetail && !out.stopped)
    base::renameFile(path, base::joinPath(job.folder, itemFileName(job.listId)));
  return out;
}

}  // namespace gsync
