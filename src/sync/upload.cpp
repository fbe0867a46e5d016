/*
 * Runs after a write request succeeds. followUp picks a handler by request kind. Each handler
 * reads the server's answer from a JSON file in the store's folder through answer(), patches the
 * cached list files, updates the CacheStore, and then tells the UploadListener. A patch failure
 * goes to report(), but the store is updated anyway. Every handler needs store_: followUp and
 * locate return early without it. eventCreated consumes the pending-extra file, so its attributes
 * reach only one new event.
 */
#include "sync/upload.h"

#include "base/files.h"
#include "base/text.h"
#include "sync/cache_patch.h"
#include "sync/event_body.h"

namespace gsync {
namespace {

// The answer file read by mailEventCreated in place of the action file.
constexpr const char* kMailAnswerFile = "mail.txt";

// Returns the string "id" member, or an empty string for a non-object, a missing id or a
// non-string id; for example {"id": 5} gives "". Callers treat empty as "no id".
std::string idOf(const Json& json) {
  const auto it = json.is_object() ? json.find("id") : json.end();
  return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An id that names a file of the cache folder and nothing outside it.
bool usableAsFileName(const std::string& id) {
  // For example, "abc" passes, while "", "..", "a/b" and "../x" are rejected, so joinPath stays
  // inside the folder.
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
         id.find('\0') == std::string::npos;
}

}  // namespace

// Writes one line. For category 3 with lunar set it is "3|1|" followed by the shortest date text.
// The result of writeCacheLines is returned.
bool writePendingEventExtra(const std::string& folder, int category, bool lunar, base::DateTime date) {
  return writeCacheLines(base::joinPath(folder, kPendingExtraFile),
                         {base::format("%d|%d|%s", category, lunar ? 1 : 0, base::formatShortest(date).c_str())});
}

// Without a store nothing happens. Kinds not listed fall to default and do nothing. ItemsDelete
// and OccurrencesDelete share itemsDeleted and differ only in wholeList.
void Upload::followUp(RequestKind kind, const HeldArguments& held) {
  if (!store_) return;
  switch (kind) {
    case RequestKind::CalendarInsert: calendarWritten(true); break;
    case RequestKind::CalendarUpdate: calendarWritten(false); break;
    case RequestKind::ItemsDelete: itemsDeleted(held, true); break;
    case RequestKind::TaskListInsert: taskListWritten(true); break;
    case RequestKind::TaskListUpdate: taskListWritten(false); break;
    case RequestKind::EventInsert: eventCreated(held.listId); break;
    case RequestKind::EventUpdate:
    case RequestKind::TaskUpdate: itemChanged(held.itemId); break;
    case RequestKind::OccurrencesDelete: itemsDeleted(held, false); break;
    case RequestKind::TaskInsert: taskCreated(held.listId); break;
    case RequestKind::MailEventInsert: mailEventCreated(held.listId); break;
    default: break;
  }
}

// Gives nothing when the file is unreadable, is not an object, or has no string id; the read error
// text is dropped. A bad answer therefore leaves the cache and the store untouched.
std::optional<Json> Upload::answer(const char* file) const {
  std::string error;
  std::optional<Json> json = readCacheJson(base::joinPath(store_->folder(), file), error);
  if (!json || !json->is_object() || idOf(*json).empty()) return std::nullopt;
  return json;
}

// Empty messages are dropped, so callers may pass the error after every patch without checking it.
void Upload::report(const std::string& message) {
  if (listener_ && !message.empty()) listener_->cacheNotPatched(message);
}

void Upload::calendarWritten(bool created) { listWritten(created, /*taskList=*/false); }

void Upload::taskListWritten(bool created) { listWritten(created, /*taskList=*/true); }

// A calendar or task list the server created or changed: its entry goes into
// the list file and the store.
void Upload::listWritten(bool created, bool taskList) {
  // With no usable answer, both the cache and the store stay as they were.
  const std::optional<Json> entry = answer(kActionFile);
  if (!entry) return;
  const std::string id = idOf(*entry);
  const std::string& folder = store_->folder();
  const char* listFile = taskList ? kTaskListName : kCalendarListName;
  std::string error;
  if (created) {
    // The new list's item file holds its entry until the first item
    // arrives; the reload then finds nothing to download.
    if (usableAsFileName(id)) {
      // The raw answer text is copied unchanged and written atomically. With an unusable id this
      // step is skipped, but the list entry is still inserted.
      const std::optional<std::string> text = base::readBytes(base::joinPath(folder, kActionFile));
      if (text) base::writeBytesAtomic(base::joinPath(folder, itemFileName(id)), *text);
    }
    if (!insertCachedItem(folder, listFile, &error)) report(error);
  } else if (!replaceCachedItem(folder, listFile, id, &error)) {
    report(error);
  }
  // The same add call serves both a created list and a changed one. The listener hears only when
  // the store returns a record.
  ListRecord* list = taskList ? store_->addTaskListFromJson(*entry) : store_->addCalendarFromJson(*entry);
  if (list && listener_) {
    if (created)
      listener_->listAdded(*list);
    else
      listener_->listChanged(*list);
  }
}

// Only the ids the server reports as gone leave the cache.
void Upload::itemsDeleted(const HeldArguments& held, bool wholeList) {
  // With wholeList, a record must belong to held.listId. Otherwise any item with that id matches,
  // and its list gives the list id. An id without a list id, such as one missing from the store in
  // the occurrence case, is skipped. In the whole-list case, the cache entry is removed even when
  // the store has no record.
  const std::string& folder = store_->folder();
  std::vector<std::string> removed;
  for (const std::string& id : held.itemIds) {
    const ItemRecord* record = nullptr;
    for (const auto& item : store_->items())
      if (item->id == id && (!wholeList || (item->list && item->list->id == held.listId))) {
        record = item.get();
        break;
      }
    const std::string listId = wholeList ? held.listId : record ? record->list->id : std::string();
    if (listId.empty()) continue;
    std::string error;
    removeCachedItem(folder, listId, id, &error);
    report(error);
    if (record) store_->removeItem(record);
    removed.push_back(id);
  }
  // Runs even when no id was removed.
  dropYearIndex(folder);
  if (!removed.empty() && listener_) listener_->itemsRemoved(removed);
  // The list goes only when held.deleteList is set, and only after its items.
  if (wholeList && held.deleteList) {
    std::string error;
    removeCachedItem(folder, held.taskList ? kTaskListName : kCalendarListName, held.listId, &error);
    report(error);
    store_->removeList(held.listId);
    if (listener_) listener_->listRemoved(held.listId);
  }
}

// Without the file nothing changes. An empty file adds no attributes but is still removed. Only
// the first line is used, passed to parseEventExtraLine with a leading '='.
void Upload::takePendingExtra(const std::string& eventId) {
  const std::string path = base::joinPath(store_->folder(), kPendingExtraFile);
  const std::optional<std::vector<std::string>> lines = readCacheLines(path);
  if (!lines) return;
  if (!lines->empty()) {
    const app::EventExtra pending = app::parseEventExtraLine("=" + lines->front());
    app::EventExtra& extra = store_->extras().findOrAdd(eventId);
    extra.category = pending.category;
    extra.lunar = pending.lunar;
    extra.date = pending.date;
  }
  // The attributes belong to this event alone.
  base::removeFile(path);
}

// The attributes are taken before the cache patch. If the calendar is unknown or is a task list,
// the pending file stays for the next insert.
void Upload::eventCreated(const std::string& calendarId) {
  const ListRecord* list = store_->findList(calendarId);
  const std::optional<Json> event = answer(kActionFile);
  if (!list || list->isTaskList || !event) return;
  takePendingExtra(idOf(*event));
  std::string error;
  if (!insertCachedItem(store_->folder(), calendarId, &error)) report(error);
  if (ItemRecord* record = store_->addItemFromJson(*event, calendarId); record && listener_)
    listener_->itemAdded(*record);
}

// Matches eventCreated, but requires a task list and takes no pending attributes.
void Upload::taskCreated(const std::string& listId) {
  const ListRecord* list = store_->findList(listId);
  const std::optional<Json> task = answer(kActionFile);
  if (!list || !list->isTaskList || !task) return;
  std::string error;
  if (!insertCachedItem(store_->folder(), listId, &error)) report(error);
  if (ItemRecord* record = store_->addItemFromJson(*task, listId); record && listener_)
    listener_->itemAdded(*record);
}

// The answer must name the same item; an answer for another id is ignored.
void Upload::itemChanged(const std::string& itemId) {
  ItemRecord* record = store_->findItem(itemId);
  const std::optional<Json> item = answer(kActionFile);
  if (!record || !record->list || !item || idOf(*item) != itemId) return;
  std::string error;
  if (!replaceCachedItem(store_->folder(), record->list->id, itemId, &error)) report(error);
  store_->refillItem(*record, *item);
  if (listener_) listener_->itemChanged(*record);
}

// The mail event never enters the store or the list files. The listener hears only when queueing
// succeeds, and the year index is dropped either way.
void Upload::mailEventCreated(const std::string& calendarId) {
  const std::optional<Json> event = answer(kMailAnswerFile);
  if (!event) return;
  const std::string id = idOf(*event);
  if (queueEventDeletion(store_->folder(), calendarId, id) && listener_)
    listener_->eventQueuedForDeletion(calendarId, id);
  dropYearIndex(store_->folder());
}

// Gives nothing without a store, for an unknown item, or for one without a list. The etag is
// looked up only for calendar events while conditional deletes are on. A missing or non-string
// etag stays empty.
std::optional<ItemLocation> Upload::locate(const std::string& id) const {
  if (!store_) return std::nullopt;
  const ItemRecord* record = store_->findItem(id);
  if (!record || !record->list) return std::nullopt;
  ItemLocation where{record->list->id, record->list->isTaskList, {}};
  if (conditionalDeletes_ && !record->list->isTaskList)
    if (const std::optional<Json> cached = cachedItem(store_->folder(), record->list->id, id))
      if (const auto etag = cached->find("etag"); etag != cached->end() && etag->is_string())
        where.etag = etag->get<std::string>();
  return where;
}

}  // namespace gsync
