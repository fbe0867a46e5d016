/*
 * Brings the store and the cache files up to date with Google. It reads the calendar list, the
 * task-list list, and then each shown calendar's events and each task list's tasks, either
 * incrementally or whole. Incremental reads use a sync token for calendars and an updatedMin time
 * for task lists, both kept per list in the sync-state file. Refresh::run reads everything first,
 * then applies the lists and each reading, writes the sync state, and drops the year index on any
 * change. Item notifications are gathered while applying and sent only at the end.
 */
#include "sync/refresh.h"

#include <chrono>
#include <ctime>
#include <set>

#include "base/files.h"
#include "base/http.h"
#include "base/text.h"
#include "sync/cache_patch.h"

namespace gsync {
namespace {

constexpr const char* kCalendarListPath = "/calendar/v3/users/me/calendarList";
constexpr const char* kTaskListsPath = "/tasks/v1/users/@me/lists";
// The next task reading starts this many seconds before the server's time, so edits made near the
// reading are seen again; unchanged repeats are skipped in applyReading.
constexpr long long kReadAgainSeconds = 60;

std::string text(const Json& json, const char* name) {
  if (!json.is_object()) return {};
  const auto it = json.find(name);
  return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string eventsPath(const std::string& id) { return "/calendar/v3/calendars/" + encodeId(id) + "/events"; }
std::string tasksPath(const std::string& id) { return "/tasks/v1/lists/" + encodeId(id) + "/tasks"; }

// Epoch seconds as UTC RFC 3339 with zero milliseconds: 0 gives "1970-01-01T00:00:00.000Z".
std::string rfc3339Utc(long long seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S.000Z", &utc);
  return buffer;
}

// A token the server no longer knows: read that list whole.
bool expiredToken(const RequestError& error) {
  // A 410, or a 400 whose message names an invalid sync token; readCalendar rethrows every other
  // error.
  return error.status() == 410 ||
         (error.status() == 400 && base::contains(error.what(), "Invalid sync token value"));
}

const Json& itemsOf(const Json& answer) {
  static const Json none = Json::array();
  // An answer without an "items" array yields a shared empty array, so callers can hold a
  // reference without a copy.
  const auto it = answer.is_object() ? answer.find("items") : answer.end();
  return it != answer.end() && it->is_array() ? *it : none;
}

std::string titleOf(const Json& item) {
  const std::string summary = text(item, "summary");
  return summary.empty() ? text(item, "title") : summary;
}

// An event the server deleted (a cancelled occurrence of a series stays in
// the list, as the download keeps it), or a deleted task.
bool isGone(const Json& item, bool taskList) {
  if (taskList) return item.is_object() && item.value("deleted", false) == true;
  return text(item, "status") == "cancelled" && text(item, "recurringEventId").empty();
}

bool isCancelledOccurrence(const Json& item) {
  return text(item, "status") == "cancelled" && !text(item, "recurringEventId").empty();
}

// The items of a cached list file by id (empty when there is none).
std::map<std::string, Json> cachedItems(const std::string& path) {
  // A missing or unreadable file gives an empty map; items without an id are skipped, and a
  // repeated id keeps its first item because emplace does not overwrite.
  std::map<std::string, Json> byId;
  if (!base::fileExists(path)) return byId;
  std::string error;
  const std::optional<Json> json = readCacheJson(path, error);
  if (!json) return byId;
  for (const Json& item : itemsOf(*json))
    if (const std::string id = text(item, "id"); !id.empty()) byId.emplace(id, item);
  return byId;
}

}  // namespace

// ---------------------------------------------------------------- sync state

std::map<std::string, std::string> readSyncState(const std::string& folder) {
  std::map<std::string, std::string> state;
  const auto lines = readCacheLines(base::joinPath(folder, kSyncStateFile));
  if (!lines) return state;
  for (const std::string& line : *lines) {
    // Lines are "id|value" split at the last "|", so an id may hold "|" but a value cannot; lines
    // with an empty side are skipped, and a later line for the same id wins.
    const std::size_t bar = line.rfind('|');
    if (bar == std::string::npos || bar == 0 || bar + 1 == line.size()) continue;
    state[line.substr(0, bar)] = line.substr(bar + 1);
  }
  return state;
}

bool writeSyncState(const std::string& folder, const std::map<std::string, std::string>& state) {
  std::vector<std::string> lines;
  for (const auto& [id, value] : state)
    if (!id.empty() && !value.empty()) lines.push_back(id + "|" + value);
  return writeCacheLines(base::joinPath(folder, kSyncStateFile), lines);
}

std::string updatedMinFrom(const std::string& httpDate) {
  const std::optional<long long> server = base::parseHttpDate(httpDate);
  const long long now = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  // The server's Date when it parses, else the local clock, minus 60 seconds: a server time of
  // 12:00:30 UTC gives "...T11:59:30.000Z".
  return rfc3339Utc(server.value_or(now) - kReadAgainSeconds);
}

void noteListDownloaded(const std::string& folder, const std::string& listId, bool taskList,
                        const RequestLayer::ListAnswer& answer) {
  // An empty value erases the list's entry, so its next reading is whole; the whole state file is
  // read and written again for this one list.
  const std::string value = taskList ? updatedMinFrom(answer.serverDate) : answer.syncToken;
  std::map<std::string, std::string> state = readSyncState(folder);
  if (value.empty())
    state.erase(listId);
  else
    state[listId] = value;
  writeSyncState(folder, state);
}

// ---------------------------------------------------------------- refresh

struct Refresh::Reading {
  // One list's answer, held between reading and applying; whole means the list was read without a
  // token or start time.
  std::string listId;
  bool taskList = false;
  bool whole = false;
  Json answer;
  std::string body;        // a whole reading as received: the list's item file
  std::string nextStart;   // the sync token or "updatedMin" of the next reading
};

void Refresh::ensureToken() {
  TokenState& tokens = requests_.tokens();
  // No authorization code, or neither an access nor a refresh token, counts as not signed in; an
  // expired access token is refreshed before any request.
  if (tokens.authorizationCode.empty() || (tokens.accessToken.empty() && tokens.refreshToken.empty()))
    throw RequestError("구글 계정에 로그인되어 있지 않습니다.");
  if (base::now() > tokens.expiry) requests_.refreshToken(/*repeat=*/false);
}

Json Refresh::fetch(const std::string& path, RequestLayer::ListPage page, const QueryParameters& extra,
                    std::string* date) {
  RequestLayer::ListAnswer answer = requests_.fetchList(path, page, extra);
  // An unparsable or non-object answer throws; `date` receives the server's Date only when asked
  // for.
  Json json = Json::parse(answer.body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) throw RequestError(unreadableAnswerText());
  if (date) *date = answer.serverDate;
  return json;
}

Refresh::Reading Refresh::readCalendar(const std::string& id, bool known) {
  Reading reading;
  reading.listId = id;
  const auto token = state_.find(id);
  // Incremental only when the store knows the id as a calendar and a token is saved; an expired
  // token falls through to a whole reading, and any other error ends run before anything changes.
  if (known && token != state_.end()) {
    try {
      reading.answer = fetch(eventsPath(id), RequestLayer::ListPage::Events, {{"syncToken", token->second}});
      reading.nextStart = text(reading.answer, "nextSyncToken");
      return reading;
    } catch (const RequestError& error) {
      if (!expiredToken(error)) throw;
    }
  }
  RequestLayer::ListAnswer whole = requests_.fetchList(eventsPath(id), RequestLayer::ListPage::Events);
  reading.whole = true;
  reading.answer = Json::parse(whole.body, nullptr, false);
  if (reading.answer.is_discarded() || !reading.answer.is_object()) throw RequestError(unreadableAnswerText());
  // The raw body is kept so that applyReading can write it as the list's item file unchanged.
  reading.body = std::move(whole.body);
  reading.nextStart = whole.syncToken;
  return reading;
}

Refresh::Reading Refresh::readTaskList(const std::string& id, bool known) {
  Reading reading;
  reading.listId = id;
  reading.taskList = true;
  const auto since = state_.find(id);
  if (known && since != state_.end()) {
    std::string date;
    // Deleted and hidden tasks are asked for so that deletions reach isGone; this path has no
    // whole-reading fallback, and errors propagate.
    reading.answer = fetch(tasksPath(id), RequestLayer::ListPage::Tasks,
                           {{"updatedMin", since->second}, {"showDeleted", "true"}, {"showHidden", "true"}}, &date);
    reading.nextStart = updatedMinFrom(date);
    return reading;
  }
  RequestLayer::ListAnswer whole = requests_.fetchList(tasksPath(id), RequestLayer::ListPage::Tasks);
  reading.whole = true;
  reading.answer = Json::parse(whole.body, nullptr, false);
  if (reading.answer.is_discarded() || !reading.answer.is_object()) throw RequestError(unreadableAnswerText());
  reading.body = std::move(whole.body);
  reading.nextStart = updatedMinFrom(whole.serverDate);
  return reading;
}

std::vector<RefreshChange> Refresh::run() {
  // These gather what applyReading does in this run, so they must start empty.
  wholeReadings_.clear();
  removedItems_.clear();
  changedItems_.clear();
  addedItem_ = nullptr;
  ensureToken();
  const std::string& folder = store_.folder();
  state_ = readSyncState(folder);

  // Everything is read before anything changes.
  const Json calendars = fetch(kCalendarListPath, RequestLayer::ListPage::CalendarList, {});
  const Json taskLists = fetch(kTaskListsPath, RequestLayer::ListPage::TaskLists, {});
  std::vector<Reading> readings;
  for (const Json& entry : itemsOf(calendars)) {
    // An id known under the other kind counts as unknown, so that list is read whole.
    if (!CacheStore::showsCalendar(entry)) continue;
    const std::string id = text(entry, "id");
    const ListRecord* list = store_.findList(id);
    readings.push_back(readCalendar(id, list && !list->isTaskList));
  }
  for (const Json& entry : itemsOf(taskLists)) {
    const std::string id = text(entry, "id");
    if (id.empty()) continue;
    const ListRecord* list = store_.findList(id);
    readings.push_back(readTaskList(id, list && list->isTaskList));
  }

  std::vector<RefreshChange> changes;
  applyLists(calendars, taskLists, changes);
  for (const Reading& reading : readings) applyReading(reading, changes);
  writeSyncState(folder, state_);
  // The state is saved only after every reading is applied; any change drops the year index.
  if (!changes.empty()) dropYearIndex(folder);

  if (listener_) {
    // Removals go first, then changes; only the last added item is reported, because each addition
    // overwrites addedItem_.
    if (!removedItems_.empty()) listener_->itemsRemoved(removedItems_);
    for (ItemRecord* item : changedItems_) listener_->itemChanged(*item);
    if (addedItem_) listener_->itemAdded(*addedItem_);
  }
  return changes;
}

// The two list files are replaced by the answers; lists that are new are
// added, changed ones updated, and lists that are gone leave with their items.
void Refresh::applyLists(const Json& calendars, const Json& taskLists, std::vector<RefreshChange>& changes) {
  const std::string& folder = store_.folder();
  // Calendars are handled first, then task lists; each list file is replaced only after its
  // entries are applied.
  for (const bool taskList : {false, true}) {
    const Json& answer = taskList ? taskLists : calendars;
    const std::string file = taskList ? kTaskListFile : kCalendarFile;
    const std::map<std::string, Json> before = cachedItems(base::joinPath(folder, file));
    std::set<std::string> present;
    for (const Json& entry : itemsOf(answer)) {
      if (!taskList && !CacheStore::showsCalendar(entry)) continue;
      const std::string id = text(entry, "id");
      if (id.empty()) continue;
      present.insert(id);
      const ListRecord* known = store_.findList(id);
      const auto old = before.find(id);
      // A list whose entry equals the cached one is left alone; any other goes through
      // add…FromJson and counts as '~' when the store knew it, '+' otherwise.
      if (known && old != before.end() && old->second == entry) continue;
      ListRecord* list = taskList ? store_.addTaskListFromJson(entry) : store_.addCalendarFromJson(entry);
      if (!list) continue;
      changes.push_back({known ? '~' : '+', id, list->name});
      if (listener_) {
        if (known)
          listener_->listChanged(*list);
        else
          listener_->listAdded(*list);
      }
    }
    std::vector<std::string> gone;
    // Ids are gathered first because removeList changes the store's list being walked.
    for (const auto& list : taskList ? store_.taskLists() : store_.calendars())
      if (!present.count(list->id)) gone.push_back(list->id);
    for (const std::string& id : gone) {
      const ListRecord* list = store_.findList(id);
      changes.push_back({'-', id, list ? list->name : std::string()});
      // The item file is deleted only for ids that cannot name another path: not empty, no "/",
      // and not "." or "..".
      if (!id.empty() && id.find('/') == std::string::npos && id != "." && id != "..")
        base::removeFile(base::joinPath(folder, itemFileName(id)));
      store_.removeList(id);
      state_.erase(id);
      if (listener_) listener_->listRemoved(id);
    }
    writeCacheFile(base::joinPath(folder, file), answer.dump(1, ' ', false, Json::error_handler_t::replace));
  }
}

void Refresh::applyReading(const Reading& reading, std::vector<RefreshChange>& changes) {
  const Json& items = itemsOf(reading.answer);
  // An incremental reading without items only advances the list's start.
  if (!reading.whole && items.empty()) {
    if (!reading.nextStart.empty()) state_[reading.listId] = reading.nextStart;
    return;
  }
  // A list removed or not added by applyLists drops its reading; its state entry stays erased, so
  // its next reading is whole.
  if (!store_.findList(reading.listId)) return;
  const std::string& folder = store_.folder();
  const std::string itemFile = base::joinPath(folder, itemFileName(reading.listId));
  const std::map<std::string, Json> before = cachedItems(itemFile);

  std::vector<Json> upserts;
  std::vector<std::string> removals;
  std::set<std::string> present;
  for (const Json& item : items) {
    const std::string id = text(item, "id");
    if (id.empty()) continue;
    present.insert(id);
    if (isGone(item, reading.taskList))
      removals.push_back(id);
    else
      upserts.push_back(item);
  }
  // In a whole reading, every cached item missing from the answer counts as removed.
  if (reading.whole)
    for (const auto& [id, item] : before)
      if (!present.count(id)) removals.push_back(id);

  std::string error;
  // A whole reading replaces the file as received; an incremental one is patched, and a patch
  // error is reported to the listener at the end rather than thrown.
  if (reading.whole)
    writeCacheFile(itemFile, reading.body);
  else
    patchCachedList(folder, reading.listId, upserts, removals, reading.nextStart, &error);

  // Only a record of this list is removed; it also leaves the pending changed and added entries,
  // so the listener never gets a freed record.
  const auto removeRecord = [&](const std::string& id) {
    ItemRecord* record = store_.findItem(id);
    if (!record || !record->list || record->list->id != reading.listId) return false;
    std::erase(changedItems_, record);
    if (addedItem_ == record) addedItem_ = nullptr;
    store_.removeItem(record);
    removedItems_.push_back(id);
    return true;
  };
  for (const std::string& id : removals) {
    const auto old = before.find(id);
    const ItemRecord* record = store_.findItem(id);
    const std::string title = old != before.end() ? titleOf(old->second) : record ? record->title : std::string();
    // A '-' change is reported only when a record was removed or the cached file had the item.
    if (removeRecord(id) || old != before.end()) changes.push_back({'-', id, title});
  }
  for (const Json& item : upserts) {
    const std::string id = text(item, "id");
    const auto old = before.find(id);
    // Read again unchanged (the minute read twice, or a whole reading).
    if (old != before.end() && old->second == item) continue;
    ItemRecord* record = store_.findItem(id);
    // A cancelled occurrence of a series is handed to addItemFromJson after any record with its id
    // is removed, and it counts as '-'.
    if (!reading.taskList && isCancelledOccurrence(item)) {
      // The series loses that occurrence; a record of it (moved before) goes.
      removeRecord(id);
      store_.addItemFromJson(item, reading.listId);
      changes.push_back({'-', id, old != before.end() ? titleOf(old->second) : titleOf(item)});
      continue;
    }
    // A record of this list is refilled and queued once; otherwise a new record is added, and a
    // null result adds no change.
    if (record && record->list && record->list->id == reading.listId) {
      store_.refillItem(*record, item);
      if (std::find(changedItems_.begin(), changedItems_.end(), record) == changedItems_.end())
        changedItems_.push_back(record);
      changes.push_back({'~', id, titleOf(item)});
    } else if (ItemRecord* added = store_.addItemFromJson(item, reading.listId)) {
      addedItem_ = added;
      changes.push_back({'+', id, titleOf(item)});
    }
  }
  if (reading.whole) wholeReadings_.push_back(reading.listId);
  // The start advances only after the reading has been applied.
  if (!reading.nextStart.empty()) state_[reading.listId] = reading.nextStart;
  if (listener_ && !error.empty()) listener_->cacheNotPatched(error);
}

}  // namespace gsync
