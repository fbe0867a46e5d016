/*
 * Sends event, task and list writes through GoogleApi as one request-layer operation each. It then
 * updates the cache files, the CacheStore and the listener through context_. ItemHandler::operate
 * wraps each item write so a prompter can answer conflicts while the call lasts. The deletion
 * runs, removeRun and removeListRun, remember how far they got. When the session ends they hold
 * the rest, and they update the cache for what is already gone before rethrowing. deleteQueued
 * works through the queue file and rewrites it to keep only what remains.
 */
#include "sync/write_handlers.h"

#include "base/files.h"
#include "sync/cache_patch.h"
#include "sync/event_body.h"

namespace gsync {
namespace {

// The pause after each deletion in removeRun, deleteQueued and removeListRun; 20 deletions add
// about two seconds.
constexpr int kDeletionPauseMs = 100;

// Empty for a non-object, a missing id or a non-string id, such as {"id": 5}.
std::string idOf(const Json& json) {
  const auto it = json.is_object() ? json.find("id") : json.end();
  return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An id that names a file of the cache folder and nothing outside it.
bool usableAsFileName(const std::string& id) {
  // For example, "abc" passes, while "", "..", "a/b" and "../x" are rejected.
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
         id.find('\0') == std::string::npos;
}

// An answer that names no item cannot be filed.
void requireId(const Json& answer) {
  // The throw turns an id-less answer into a failed operation before the cache or store is
  // touched.
  if (idOf(answer).empty()) throw RequestError(unreadableAnswerText());
}

}  // namespace

// Empty messages are dropped, so callers pass the error after every patch.
void HandlerContext::report(const std::string& message) const {
  if (listener && !message.empty()) listener->cacheNotPatched(message);
}

// ------------------------------------------------------------------ items

template <class Result, class Work>
std::pair<bool, Result> ItemHandler::operate(WritePrompter* prompter, Work work) {
  // The held operation may run after this call: it owns what it uses.
  auto slot = std::make_shared<WritePrompter*>(prompter);
  auto result = std::make_shared<Result>();
  // The lambda holds copies of slot and result. Clearing the slot afterwards leaves a held run
  // with a null prompter. When the operation did not run, result stays default-constructed; for a
  // string that gives {false, ""}.
  const bool ran = api_.layer().operate([slot, result, work]() mutable { *result = work(*slot); });
  *slot = nullptr;
  return {ran, *result};
}

// A failed cache patch is reported, but the record is still added.
void ItemHandler::added(const Json& item, const std::string& listId) {
  CacheStore* store = context_.store;
  if (!store) return;
  std::string error;
  if (!insertCachedItem(store->folder(), listId, item, &error)) context_.report(error);
  if (ItemRecord* record = store->addItemFromJson(item, listId); record && context_.listener)
    context_.listener->itemAdded(*record);
}

// The item is found by the answer's id. An unknown item, or one without a list, changes nothing.
void ItemHandler::changed(const Json& item) {
  CacheStore* store = context_.store;
  if (!store) return;
  const std::string id = idOf(item);
  ItemRecord* record = store->findItem(id);
  if (!record || !record->list) return;
  std::string error;
  if (!replaceCachedItem(store->folder(), record->list->id, id, item, &error)) context_.report(error);
  store->refillItem(*record, item);
  if (context_.listener) context_.listener->itemChanged(*record);
}

// Only the ids Google reports as gone leave the cache.
void ItemHandler::removed(const std::vector<std::string>& ids) {
  // Ids missing from the store are skipped and are not passed to the listener. The year index is
  // dropped whenever ids is non-empty.
  CacheStore* store = context_.store;
  if (!store || ids.empty()) return;
  std::vector<std::string> gone;
  for (const std::string& id : ids) {
    const ItemRecord* record = store->findItem(id);
    if (!record || !record->list) continue;
    std::string error;
    removeCachedItem(store->folder(), record->list->id, id, &error);
    context_.report(error);
    store->removeItem(record);
    gone.push_back(id);
  }
  dropYearIndex(store->folder());
  if (!gone.empty() && context_.listener) context_.listener->itemsRemoved(gone);
}

// This entry always deletes conditionally. A held run returns Waiting with empty lists.
ItemHandler::Deletion ItemHandler::remove(const std::vector<std::string>& ids, WritePrompter& prompter) {
  const auto [ran, deletion] = operate<Deletion>(&prompter, [this, ids](WritePrompter* asked) {
    return removeRun(ids, /*conditional=*/true, asked);
  });
  if (!ran) return Deletion{WriteResult::Waiting, {}, {}};
  return deletion;
}

// next marks the current id, so a failure can hold exactly the ids not yet deleted, starting with
// the one that failed.
ItemHandler::Deletion ItemHandler::removeRun(std::vector<std::string> ids, bool conditional,
                                             WritePrompter* prompter) {
  Deletion deletion;
  RequestLayer& layer = api_.layer();
  std::size_t next = 0;
  try {
    for (; next < ids.size(); ++next) {
      const std::string& id = ids[next];
      const ItemRecord* record = context_.store ? context_.store->findItem(id) : nullptr;
      if (!record || !record->list) continue;  // not in the store any more: nothing to delete
      const std::string listId = record->list->id;
      if (record->list->isTaskList) {
        api_.deleteTask(listId, id);
      } else {
        // The etag stays empty, so the delete is unconditional, when conditional is off, the item
        // is not cached, or it has no etag.
        std::string etag;
        if (conditional)
          if (const std::optional<Json> cached = cachedItem(context_.store->folder(), listId, id))
            etag = cached->value("etag", std::string());
        try {
          api_.deleteEvent(listId, id, etag);
        } catch (const RequestError& error) {
          // Anything other than a conflict, or a conflict with no prompter as in a held run, goes
          // to the outer catch.
          if (!error.conflict()) throw;
          if (!prompter) throw;
          // Declining stops the loop. The ids already deleted still leave the cache below, and the
          // remaining ids are not sent.
          if (!prompter->overwrite(error.what())) {
            deletion.result = WriteResult::KeptTheirs;
            deletion.changedListId = listId;
            break;
          }
          // The user overwrites: this and the rest go whatever Google holds.
          conditional = false;
          // Clearing conditional also sends every later id in this run, and any held rest, without
          // an etag.
          api_.deleteEvent(listId, id);
        }
      }
      // An id is recorded only after its delete succeeded.
      deletion.removed.push_back(id);
      layer.pause(kDeletionPauseMs);
    }
  } catch (const RequestError&) {
    // For ids a, b, c where b fails because the session ended, next is 1 and the held rest is {b,
    // c}. Then a leaves the cache and the error is rethrown.
    if (layer.sessionEnded()) {
      // After the sign-in only the rest is sent again.
      std::vector<std::string> rest(ids.begin() + static_cast<std::ptrdiff_t>(next), ids.end());
      layer.holdRest([this, rest, conditional] { removeRun(rest, conditional, nullptr); });
    }
    // What is gone from Google leaves the cache too, then the error is shown.
    removed(deletion.removed);
    // Without an ended session nothing is held; the error simply propagates after the cache
    // update.
    throw;
  }
  removed(deletion.removed);
  return deletion;
}

// ------------------------------------------------------------------ events

ItemHandler::Inserted EventHandler::insert(NewEvent event) {
  // No prompter is passed because an insert cannot conflict. If the calendar is not in the store,
  // or is a task list, only the id is returned and the cache stays untouched.
  const auto [ran, id] = operate<std::string>(nullptr, [this, event](WritePrompter*) {
    const Json answer = api_.insertEvent(event.calendarId, event.body, event.notify);
    requireId(answer);
    const std::string eventId = idOf(answer);
    CacheStore* store = context_.store;
    const ListRecord* list = store ? store->findList(event.calendarId) : nullptr;
    if (!list || list->isTaskList) return eventId;
    // The local attributes belong to this event alone.
    if (event.extra) {
      app::EventExtra& extra = store->extras().findOrAdd(eventId);
      extra.category = event.extra->category;
      extra.lunar = event.extra->lunar;
      extra.date = event.extra->date;
    }
    added(answer, event.calendarId);
    return eventId;
  });
  // A held insert returns Waiting with no id, since the new id is not known yet.
  if (!ran) return Inserted{WriteResult::Waiting, {}};
  return Inserted{WriteResult::Done, id};
}

WriteResult EventHandler::update(Change change, WritePrompter& prompter) {
  // The lambda is mutable so makeOverwrite can change its own copy of the body before it is sent
  // again without the etag.
  const auto [ran, result] = operate<WriteResult>(&prompter, [this, change](WritePrompter* asked) mutable {
    Json answer;
    try {
      answer = change.patch ? api_.patchEvent(change.calendarId, change.eventId, change.body, change.notify, change.etag)
                            : api_.updateEvent(change.calendarId, change.eventId, change.body, change.notify,
                                               change.etag);
    } catch (const RequestError& error) {
      if (!error.conflict() || !asked) throw;
      if (!asked->overwrite(error.what())) return WriteResult::KeptTheirs;
      makeOverwrite(change.body);
      answer = change.patch ? api_.patchEvent(change.calendarId, change.eventId, change.body, change.notify)
                            : api_.updateEvent(change.calendarId, change.eventId, change.body, change.notify);
    }
    // An answer naming another id leaves the cache alone, but the result is still Done.
    if (idOf(answer) == change.eventId) changed(answer);
    return WriteResult::Done;
  });
  return ran ? result : WriteResult::Waiting;
}

void EventHandler::insertMailEvent(const std::string& calendarId, const Json& body) {
  // Uses context_.cacheFolder rather than the store, and ignores whether the operation ran or was
  // held.
  api_.layer().operate([this, calendarId, body] {
    const Json answer = api_.insertEvent(calendarId, body, /*notify=*/false);
    requireId(answer);
    const std::string id = idOf(answer);
    if (queueEventDeletion(context_.cacheFolder, calendarId, id) && context_.listener)
      context_.listener->eventQueuedForDeletion(calendarId, id);
    dropYearIndex(context_.cacheFolder);
  });
}

int EventHandler::deleteQueued(base::HttpClient* client) {
  const std::string path = base::joinPath(context_.cacheFolder, kDeletionQueueFile);
  // With no queue file, nothing is sent and 0 is returned.
  if (!base::fileExists(path)) return 0;
  // Counted by the run, also one held for a sign-in.
  auto refused = std::make_shared<int>(0);
  api_.layer().operate([this, path, client, refused] {
    std::vector<std::string> lines = readCacheLines(path).value_or(std::vector<std::string>{});
    std::vector<std::string> kept;
    std::size_t next = 0;
    // The file keeps what is not done, also when the run ends early (the
    // session ended): nothing deleted is sent again, nothing left is lost.
    struct Rewrite {
      const std::string& path;
      std::vector<std::string>& kept;
      std::vector<std::string>& lines;
      std::size_t& next;
      ~Rewrite() {
        kept.insert(kept.end(), lines.begin() + static_cast<std::ptrdiff_t>(next), lines.end());
        if (kept.empty())
          base::removeFile(path);
        else
          writeCacheLines(path, kept);
      }
    } rewrite{path, kept, lines, next};
    for (; next < lines.size(); ++next) {
      const std::string& line = lines[next];
      const std::size_t bar = line.find('|');
      // A line without '|' is neither sent nor kept, so it disappears from the file.
      if (bar == std::string::npos) continue;
      try {
        // The text before the first '|' is the calendar id and the text after it is the event id.
        // The empty etag makes the delete unconditional.
        api_.deleteEvent(line.substr(0, bar), line.substr(bar + 1), {}, client);
      } catch (const RequestError&) {
        if (api_.layer().sessionEnded()) throw;  // no session any more
        // One refused line must not stop the exit; it stays queued for the next one.
        kept.push_back(line);
        // Refused lines stay in the file for the next run.
        ++*refused;
      }
      // The pause follows every attempted line, whether it was refused or not.
      api_.layer().pause(kDeletionPauseMs);
    }
  });
  return *refused;
}

// ------------------------------------------------------------------ tasks

ItemHandler::Inserted TaskHandler::insert(const std::string& listId, const Json& body) {
  // The cache is patched only when the list is known as a task list; the new id is returned either
  // way.
  const auto [ran, id] = operate<std::string>(nullptr, [this, listId, body](WritePrompter*) {
    const Json answer = api_.insertTask(listId, body);
    requireId(answer);
    const ListRecord* list = context_.store ? context_.store->findList(listId) : nullptr;
    if (list && list->isTaskList) added(answer, listId);
    return idOf(answer);
  });
  if (!ran) return Inserted{WriteResult::Waiting, {}};
  return Inserted{WriteResult::Done, id};
}

WriteResult TaskHandler::update(const std::string& listId, const std::string& taskId, Json body,
                                WritePrompter& prompter, const std::string& etag) {
  const auto [ran, result] =
      operate<WriteResult>(&prompter, [this, listId, taskId, body, etag](WritePrompter* asked) {
        Json answer;
        try {
          // With an empty etag, no conflict is expected. An overwrite sends the same body again
          // without the etag, and unlike events the body is left as it is.
          answer = api_.updateTask(listId, taskId, body, etag);
        } catch (const RequestError& error) {
          if (!error.conflict() || !asked) throw;
          if (!asked->overwrite(error.what())) return WriteResult::KeptTheirs;
          answer = api_.updateTask(listId, taskId, body);
        }
        if (idOf(answer) == taskId) changed(answer);
        return WriteResult::Done;
      });
  return ran ? result : WriteResult::Waiting;
}

// ------------------------------------------------------------------ lists

// A calendar or task list Google created: its entry goes into the list file
// and the store; the new list's item file holds its entry until the first
// item arrives, so the reload finds nothing to download.
void ListHandler::added(const Json& entry, bool taskList) {
  // The item file gets the entry dumped with one-space indent, with invalid UTF-8 replaced. The
  // list file and store follow, and a patch failure is reported without stopping them.
  CacheStore* store = context_.store;
  if (!store) return;
  const std::string id = idOf(entry);
  const std::string& folder = store->folder();
  if (usableAsFileName(id))
    writeCacheFile(base::joinPath(folder, itemFileName(id)), entry.dump(1, ' ', false, Json::error_handler_t::replace));
  std::string error;
  if (!insertCachedItem(folder, taskList ? kTaskListName : kCalendarListName, entry, &error)) context_.report(error);
  ListRecord* list = taskList ? store->addTaskListFromJson(entry) : store->addCalendarFromJson(entry);
  if (list && context_.listener) context_.listener->listAdded(*list);
}

// The add call replaces or creates the store record, so the listener hears listChanged even when
// the list was not there before.
void ListHandler::changed(const Json& entry, bool taskList) {
  CacheStore* store = context_.store;
  if (!store) return;
  std::string error;
  if (!replaceCachedItem(store->folder(), taskList ? kTaskListName : kCalendarListName, idOf(entry), entry, &error))
    context_.report(error);
  ListRecord* list = taskList ? store->addTaskListFromJson(entry) : store->addCalendarFromJson(entry);
  if (list && context_.listener) context_.listener->listChanged(*list);
}

// Unlike ItemHandler::removed, every id leaves the list's cache file and is passed on, even
// without a store record.
void ListHandler::itemsRemoved(const std::string& listId, const std::vector<std::string>& ids) {
  CacheStore* store = context_.store;
  if (!store || ids.empty()) return;
  std::vector<std::string> gone;
  for (const std::string& id : ids) {
    const ItemRecord* record = nullptr;
    for (const auto& item : store->items())
      if (item->id == id && item->list && item->list->id == listId) {
        record = item.get();
        break;
      }
    std::string error;
    removeCachedItem(store->folder(), listId, id, &error);
    context_.report(error);
    if (record) store->removeItem(record);
    gone.push_back(id);
  }
  dropYearIndex(store->folder());
  if (context_.listener) context_.listener->itemsRemoved(gone);
}

// The list's entry leaves the calendar or task list file before the store drops it.
void ListHandler::removed(const std::string& listId, bool taskList) {
  CacheStore* store = context_.store;
  if (!store) return;
  std::string error;
  removeCachedItem(store->folder(), taskList ? kTaskListName : kCalendarListName, listId, &error);
  context_.report(error);
  store->removeList(listId);
  if (context_.listener) context_.listener->listRemoved(listId);
}

// There are two requests. If the colour patch fails or gives no id, the calendar exists on Google
// but the cache stays untouched. The colour is sent as a string, so 7 becomes "7".
WriteResult ListHandler::insertCalendar(const Json& body, int colourId) {
  const bool ran = api_.layer().operate([this, body, colourId] {
    const Json created = api_.insertCalendar(body);
    requireId(created);
    // Google adds the new calendar to the list by itself; only the colour
    // and the selection are written, the entry's other settings stay.
    Json colour = Json::object();
    colour["colorId"] = std::to_string(colourId);
    colour["selected"] = true;
    const Json entry = api_.patchCalendarListEntry(idOf(created), colour);
    requireId(entry);
    added(entry, /*taskList=*/false);
  });
  return ran ? WriteResult::Done : WriteResult::Waiting;
}

WriteResult ListHandler::updateCalendar(const std::string& calendarId, const Json& change, bool entryOnly) {
  // A patch: what the window did not set stays as it is (an unedited name is
  // not sent, so the primary calendar keeps its title, and the entry keeps
  // the user's reminders and notification settings).
  const Json calendar = entryOnly ? Json::object() : calendarOwnMembers(change);
  // When both parts are empty, nothing is sent and the result is Done; with entryOnly, the
  // calendar part is always empty.
  const Json entryChange = calendarEntryMembers(change);
  if (calendar.empty() && entryChange.empty()) return WriteResult::Done;  // nothing changed: nothing is sent
  const bool ran = api_.layer().operate([this, calendarId, calendar, entryChange] {
    if (!calendar.empty()) api_.patchCalendar(calendarId, calendar);
    // The cache files the list entry, not the calendar the patch answered with.
    const Json entry = entryChange.empty() ? api_.getCalendarListEntry(calendarId)
                                           : api_.patchCalendarListEntry(calendarId, entryChange);
    if (idOf(entry) == calendarId) changed(entry, /*taskList=*/false);
  });
  return ran ? WriteResult::Done : WriteResult::Waiting;
}

WriteResult ListHandler::removeCalendarEntry(const std::string& calendarId) {
  // The cache changes only after Google accepted the removal.
  const bool ran = api_.layer().operate([this, calendarId] {
    api_.deleteCalendarListEntry(calendarId);
    removed(calendarId, /*taskList=*/false);
  });
  return ran ? WriteResult::Done : WriteResult::Waiting;
}

WriteResult ListHandler::insertTaskList(const Json& body) {
  const bool ran = api_.layer().operate([this, body] {
    const Json created = api_.insertTaskList(body);
    requireId(created);
    // The new list gets its item file, its list-file entry and its store record through added.
    added(created, /*taskList=*/true);
  });
  return ran ? WriteResult::Done : WriteResult::Waiting;
}

WriteResult ListHandler::updateTaskList(const std::string& listId, const Json& body) {
  const bool ran = api_.layer().operate([this, listId, body] {
    const Json entry = api_.updateTaskList(listId, body);
    // An answer naming another list is ignored.
    if (idOf(entry) == listId) changed(entry, /*taskList=*/true);
  });
  return ran ? WriteResult::Done : WriteResult::Waiting;
}

WriteResult ListHandler::removeList(const std::string& listId, bool taskList,
                                    const std::vector<std::string>& itemIds) {
  // A held run reports Waiting; any error inside removeListRun propagates out of the operation.
  const bool ran =
      api_.layer().operate([this, listId, taskList, itemIds] { removeListRun(listId, taskList, itemIds); });
  return ran ? WriteResult::Done : WriteResult::Waiting;
}

// Items go first, then the list. For items x and y both deleted, if the list delete fails because
// the session ended, next is 2. The held rest is then empty, so the rerun deletes only the list.
void ListHandler::removeListRun(const std::string& listId, bool taskList, std::vector<std::string> itemIds) {
  RequestLayer& layer = api_.layer();
  std::vector<std::string> gone;
  std::size_t next = 0;
  try {
    for (; next < itemIds.size(); ++next) {
      if (taskList)
        api_.deleteTask(listId, itemIds[next]);
      else
        api_.deleteEvent(listId, itemIds[next]);
      gone.push_back(itemIds[next]);
      layer.pause(kDeletionPauseMs);
    }
    if (taskList)
      api_.deleteTaskList(listId);
    else
      api_.deleteCalendar(listId);
  } catch (const RequestError&) {
    if (layer.sessionEnded()) {
      std::vector<std::string> rest(itemIds.begin() + static_cast<std::ptrdiff_t>(next), itemIds.end());
      layer.holdRest([this, listId, taskList, rest] { removeListRun(listId, taskList, rest); });
    }
    // The deleted items leave the cache, but the list stays locally until a run deletes it.
    itemsRemoved(listId, gone);
    throw;
  }
  itemsRemoved(listId, gone);
  removed(listId, taskList);
}

}  // namespace gsync
