/*
 * Edits the JSON list files of the sync cache in place: it inserts, replaces or removes one item,
 * or applies a batch of removals and upserts with a new sync token. Each list is an object in
 * folder/<listName>.txt, and its items array is dropped from the file whenever it empties. Every
 * edit first deletes the folder's .tmp files (the year index), so no index outlives the list it
 * was built from. A separate queue file holds calendar and event id pairs as lines, without
 * repeats.
 */
#include "sync/cache_patch.h"

#include <algorithm>
#include <optional>

#include "base/files.h"
#include "base/text.h"
#include "sync/cache_store.h"
#include "sync/cache_text.h"

namespace gsync {
namespace {

std::string listFilePath(const std::string& folder, const std::string& listName) {
  return base::joinPath(folder, listName + ".txt");
}

// Callers pass null when they do not want the message.
void setError(std::string* error, const std::string& message) {
  if (error) *error = message;
}

std::optional<Json> readJsonObject(const std::string& path, std::string* error) {
  std::string message;
  std::optional<Json> json = readCacheJson(path, message);
  // A file that parses but is not an object counts as unreadable; the message names only the
  // file's name.
  if (json && !json->is_object()) {
    json.reset();
    message = "캐시 파일의 내용이 올바르지 않습니다: " + path.substr(path.find_last_of('/') + 1);
  }
  if (!json) setError(error, message);
  return json;
}

bool writeJson(const std::string& path, const Json& json, std::string* error) {
  // Indent of 1 space, no ASCII escaping, and invalid UTF-8 replaced instead of throwing.
  if (writeCacheFile(path, json.dump(1, ' ', false, Json::error_handler_t::replace))) return true;
  setError(error, "캐시 파일을 저장할 수 없습니다: " + path.substr(path.find_last_of('/') + 1));
  return false;
}

// The item array of a list file, or nothing when it has none.
Json* itemsOf(Json& list) {
  const auto it = list.find("items");
  // An items value that is not an array counts as none; callers then put a new array in its place.
  return it != list.end() && it->is_array() ? &*it : nullptr;
}

Json::iterator findById(Json& items, const std::string& id) {
  return std::find_if(items.begin(), items.end(), [&](const Json& item) {
    // Items that are not objects, or whose id is missing or not a string, never match; the first
    // match wins.
    const auto it = item.is_object() ? item.find("id") : item.end();
    return item.is_object() && it != item.end() && it->is_string() && it->get<std::string>() == id;
  });
}

// The "kind" of a list answer that holds items of the answer's kind, for a
// list file made from scratch.
std::string listKindFor(const Json& item) {
  const auto it = item.find("kind");
  const std::string kind = it != item.end() && it->is_string() ? it->get<std::string>() : "";
  // Each item kind maps to its list kind; an unknown kind gives an empty string, and the new file
  // then gets no kind key.
  if (kind == "calendar#event") return "calendar#events";
  if (kind == "tasks#task") return "tasks#tasks";
  if (kind == "calendar#calendarListEntry") return "calendar#calendarList";
  if (kind == "tasks#taskList") return "tasks#taskLists";
  return {};
}

// An id that is safe to use as a file name in the cache folder.
}  // namespace

bool insertCachedItem(const std::string& folder, const std::string& listName, const Json& item,
                      std::string* error) {
  // The year index goes before the list changes: a stop in between must
  // not leave an index of the old list behind.
  dropYearIndex(folder);
  // A copy, because it is moved into the list below.
  std::optional<Json> answer = item;
  bool written = false;
  {
    const std::string path = listFilePath(folder, listName);
    std::optional<Json> list;
    // A missing file starts a new list; an unreadable one leaves the error set and writes nothing.
    if (base::fileExists(path)) {
      list = readJsonObject(path, error);
    } else {
      list = Json::object();
      if (const std::string kind = listKindFor(*answer); !kind.empty()) (*list)["kind"] = kind;
    }
    if (list) {
      // The item is appended as given, even when its id is already in the list.
      if (Json* items = itemsOf(*list))
        items->push_back(std::move(*answer));
      else
        (*list)["items"] = Json::array({std::move(*answer)});
      written = writeJson(path, *list, error);
    }
  }
  return written;
}

bool replaceCachedItem(const std::string& folder, const std::string& listName, const std::string& id,
                       const Json& item, std::string* error) {
  dropYearIndex(folder);
  bool written = false;
  const std::string path = listFilePath(folder, listName);
  std::optional<Json> answer = item;
  // Unlike insert, a missing file is an error here; an id not in the list writes nothing and
  // returns false without setting a message.
  std::optional<Json> list = readJsonObject(path, error);
  if (list) {
    if (Json* items = itemsOf(*list)) {
      if (const auto it = findById(*items, id); it != items->end()) {
        *it = std::move(*answer);
        written = writeJson(path, *list, error);
      }
    }
  }
  return written;
}

bool removeCachedItem(const std::string& folder, const std::string& listName,
                      const std::string& id, std::string* error) {
  dropYearIndex(folder);
  bool written = false, writeFailed = false;
  const std::string path = listFilePath(folder, listName);
  if (base::fileExists(path)) {
    if (std::optional<Json> list = readJsonObject(path, error)) {
      if (Json* items = itemsOf(*list)) {
        if (const auto it = findById(*items, id); it != items->end()) {
          items->erase(it);
          // An emptied array is dropped from the file, as patchCachedList does.
          if (items->empty()) list->erase("items");
          written = writeJson(path, *list, error);
          writeFailed = !written;
        }
      }
    }
  }
  // A calendar or task list leaves with its item file, but not while the
  // list file still names it (a write that failed).
  if (!writeFailed && (listName == kCalendarListName || listName == kTaskListName) && base::isPlainFileName(id))
    base::removeFile(base::joinPath(folder, itemFileName(id)));
  return written;
}

bool patchCachedList(const std::string& folder, const std::string& listName, const std::vector<Json>& upserts,
                     const std::vector<std::string>& removals, const std::string& syncToken,
                     std::string* error) {
  dropYearIndex(folder);
  const std::string path = listFilePath(folder, listName);
  std::optional<Json> list;
  if (base::fileExists(path)) {
    list = readJsonObject(path, error);
  } else {
    list = Json::object();
    if (!upserts.empty())
      if (const std::string kind = listKindFor(upserts.front()); !kind.empty()) (*list)["kind"] = kind;
  }
  bool written = false;
  if (list) {
    // An items array is made so the loops below have one; it is dropped again when it is still
    // empty at the end.
    if (!itemsOf(*list)) (*list)["items"] = Json::array();
    Json& items = *itemsOf(*list);
    // Removals run before upserts, so an id found in both ends up present with the upserted item.
    for (const std::string& id : removals)
      if (const auto it = findById(items, id); it != items.end()) items.erase(it);
    for (const Json& item : upserts) {
      const auto idIt = item.is_object() ? item.find("id") : item.end();
      // Upserts without a string id are skipped.
      if (idIt == item.end() || !idIt->is_string()) continue;
      if (const auto it = findById(items, idIt->get<std::string>()); it != items.end())
        *it = item;
      else
        items.push_back(item);
    }
    if (items.empty()) list->erase("items");
    // An empty token leaves the stored nextSyncToken as it is.
    if (!syncToken.empty()) (*list)["nextSyncToken"] = syncToken;
    written = writeJson(path, *list, error);
  }
  return written;
}

void dropYearIndex(const std::string& folder) {
  // Every .tmp file in the folder is removed, whatever it holds.
  for (const std::string& name : base::listFiles(folder, ".tmp"))
    base::removeFile(base::joinPath(folder, name));
}

bool queueEventDeletion(const std::string& folder, const std::string& calendarId,
                        const std::string& eventId) {
  // Both ids are required; a line that is already queued counts as done and returns true without a
  // write.
  if (calendarId.empty() || eventId.empty()) return false;
  const std::string path = base::joinPath(folder, kDeletionQueueFile);
  // When no lines can be read, the queue starts empty.
  std::vector<std::string> lines = readCacheLines(path).value_or(std::vector<std::string>{});
  const std::string line = calendarId + "|" + eventId;
  if (std::find(lines.begin(), lines.end(), line) != lines.end()) return true;
  lines.push_back(line);
  return writeCacheLines(path, lines);
}

}  // namespace gsync
