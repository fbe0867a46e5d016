/*
 * Keeps the in-memory calendars, task lists and items built from the cache folder's JSON files,
 * and drives the load chain that fills them. Each link's loader (calendars, task lists, the two
 * colour tables) reads its file through readJson and then calls continueAfter, which starts the
 * next link, so while the files are present the whole chain runs inside one call. A missing file
 * hands the link to the listener for download, and the chain goes on when that link's loader is
 * called again. Items are read per slot: a slot's number indexes slots_, names its detail file and
 * leads to its list, and the records read are adopted into items_, each pointing at its ListRecord
 * and at a shared EventExtra found by id. The id index and the lunar list hold raw pointers into
 * items_, so they are cleared or trimmed before records leave.
 */
#include "sync/cache_store.h"

#include <algorithm>

#include "base/files.h"
#include "base/text.h"
#include "sync/cache_patch.h"
#include "sync/event_body.h"
#include "sync/google_time.h"

#include "calendar/recurrence.h"

namespace gsync {
namespace {

std::string defaultDescribeRule(const std::string& rule) { return calendar::describeRuleShort(rule); }

// Null both for a non-object and for an absent key; the pointer points into `object` and lives
// only as long as it does.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// An absent or non-string member gives an empty string, so callers treat an empty result as
// "missing" (for example an entry without an id is skipped).
std::string stringMember(const Json& object, const char* key) {
  const Json* value = member(object, key);
  return value && value->is_string() ? value->get<std::string>() : std::string{};
}

}  // namespace

// Slot 3 gives "detail3.txt"; the name depends only on the slot number, not on the list.
std::string detailFileName(int slot) { return "detail" + std::to_string(slot) + ".txt"; }
std::string itemFileName(const std::string& listId) {
  // A "/" (or a NUL byte) in a list id from the server must not lead out of
  // the cache folder: it is written as "%2F" ("%00").  Google's ids have
  // neither, so their files keep their names.
  std::string name;
  // Four extra bytes cover ".txt"; each escape adds two more, and the string then grows on its
  // own.
  name.reserve(listId.size() + 4);
  for (const char c : listId) {
    if (c == '/')
      name += "%2F";
    else if (c == '\0')
      name += "%00";
    else
      name += c;
  }
  return name + ".txt";
}

// Items has no single file, so it gives ""; startLink deals with Items before it asks for a file
// name.
const char* chainLinkFileName(ChainLink link) {
  switch (link) {
    case ChainLink::CalendarList: return kCalendarFile;
    case ChainLink::TaskLists: return kTaskListFile;
    case ChainLink::CalendarColours: return kCalendarColourFile;
    case ChainLink::EventColours: return kEventColourFile;
    case ChainLink::Items: break;
  }
  return "";
}

// Numbers colours in the order they are first asked for: colour A gives 3, colour B gives 4, and A
// again gives 3.
int CacheListener::pictureForColour(int colour) {
  const auto it = std::find(pictureColours_.begin(), pictureColours_.end(), colour);
  if (it != pictureColours_.end()) return 3 + static_cast<int>(it - pictureColours_.begin());
  pictureColours_.push_back(colour);
  return 3 + static_cast<int>(pictureColours_.size()) - 1;
}

// extras_ reads options_ rather than options because options has already been moved into options_,
// which is declared and initialised first.
CacheStore::CacheStore(CacheStoreOptions options, CacheListener& listener)
    : options_(std::move(options)),
      listener_(listener),
      extras_(options_.extras ? *options_.extras : app::eventExtras()) {
  // Filled in here so that itemJob and fillRecord can always pass the describer on.
  if (!options_.describeRule) options_.describeRule = defaultDescribeRule;
}

std::string CacheStore::pathOf(const std::string& name) const {
  return base::joinPath(options_.folder, name);
}

// Only later readings see the new account; calendar names and the task-list renaming are computed
// when a list is read.
void CacheStore::setAccount(const std::string& googleId, const std::string& myName) {
  options_.googleId = googleId;
  options_.myName = myName;
}

// set::insert reports whether the name was new, so each file's message reaches the listener once,
// until resetTree clears reported_.
void CacheStore::reportOnce(const std::string& fileName, const std::string& message) {
  if (reported_.insert(fileName).second) listener_.loadFailed(message);
}

std::optional<Json> CacheStore::readJson(const std::string& name) {
  std::string error;
  std::optional<Json> json = readCacheJson(pathOf(name), error);
  if (!json) reportOnce(name, error);
  return json;
}

// ---------------------------------------------------------------- the chain

void CacheStore::startLink(ChainLink link) {
  // Items has no file of its own; the listener builds the slots and steps through them.
  if (link == ChainLink::Items) {
    listener_.startItemLoading();
    return;
  }
  // The chain stops here; it resumes only when the download handler calls this link's loader.
  if (!base::fileExists(pathOf(chainLinkFileName(link)))) {
    listener_.downloadNeeded(link);
    return;
  }
  switch (link) {
    case ChainLink::CalendarList: loadCalendars(); break;
    case ChainLink::TaskLists: loadTaskLists(); break;
    case ChainLink::CalendarColours: loadCalendarColours(); break;
    case ChainLink::EventColours: loadEventColours(); break;
    case ChainLink::Items: break;
  }
}

// Also called by each loader after its own reading, so reading the files present goes through the
// chain in one call.
void CacheStore::continueAfter(ChainLink done) {
  switch (done) {
    case ChainLink::CalendarList:
      // When task lists are already in the store, the chain ends here and the colours are not read
      // again.
      if (taskListsLoaded_)
        listener_.taskListsAlreadyLoaded();
      else
        startLink(ChainLink::TaskLists);
      break;
    case ChainLink::TaskLists: startLink(ChainLink::CalendarColours); break;
    case ChainLink::CalendarColours: startLink(ChainLink::EventColours); break;
    case ChainLink::EventColours: startLink(ChainLink::Items); break;
    case ChainLink::Items: break;
  }
}

// ---------------------------------------------------------------- calendars

void CacheStore::loadCalendars() {
  if (calendarsLoaded_) return;
  // Set before reading, so even a file that could not be read counts as loaded until resetTree.
  calendarsLoaded_ = true;
  int counted = 0;
  if (std::optional<Json> json = readJson(kCalendarFile)) {
    if (const Json* items = member(*json, "items"); items && items->is_array()) {
      for (const Json& entry : *items)
        if (addOrUpdateCalendar(entry)) ++counted;
    }
  }
  // listsLoaded is only sent when at least one shown calendar was read, but the chain goes on in
  // every case.
  if (counted > 0) listener_.listsLoaded();
  continueAfter(ChainLink::CalendarList);
}

bool CacheStore::showsCalendar(const Json& entry) {
  const std::string id = stringMember(entry, "id");
  // A calendar id containing "holiday" anywhere is hidden, as is an entry without an id.
  return !id.empty() && !base::contains(id, "holiday");
}

// Returns whether the entry counts as a shown calendar.
bool CacheStore::addOrUpdateCalendar(const Json& entry) {
  if (!showsCalendar(entry)) return false;
  const std::string id = stringMember(entry, "id");

  ListRecord record;
  record.id = id;
  // The time zone comes from the first shown calendar that carries one and is kept after that.
  if (timeZone_.empty()) timeZone_ = stringMember(entry, "timeZone");

  const std::string summary = stringMember(entry, "summary");
  std::string name = summary;
  // A summary that contains the account address is shown under the account's display name; one
  // containing the fixed Korean marker gets the fixed group name.
  if (!options_.googleId.empty() && base::contains(summary, options_.googleId))
    name = options_.myName;
  else if (base::contains(summary, "주소록 친구의"))
    name = "주소록 친구들";
  record.name = cutField(name, kNameWidth);
  // A missing or unreadable background colour becomes 0, which still receives a picture.
  record.colour = parseColour(stringMember(entry, "backgroundColor")).value_or(0);
  record.picture = listener_.pictureForColour(record.colour);
  const std::string role = stringMember(entry, "accessRole");
  // An entry without accessRole counts as owned.
  record.owned = role.empty() || role == "owner";

  // Matching is by id among calendars only; an existing record is overwritten in place, so the
  // slots and items that point at it stay valid.
  const auto existing = std::find_if(calendars_.begin(), calendars_.end(),
                                     [&](const auto& list) { return list->id == record.id; });
  if (existing != calendars_.end()) {
    **existing = record;
    listener_.listChanged(**existing);
  } else {
    calendars_.push_back(std::make_unique<ListRecord>(record));
    listener_.listAdded(*calendars_.back());
  }
  return true;
}

// ---------------------------------------------------------------- task lists

void CacheStore::loadTaskLists() {
  // Unlike loadCalendars there is no guard: a second call reads the file again and updates or adds
  // lists.
  taskListsLoaded_ = true;
  const std::string& googleId = options_.googleId;
  const std::string userPart = googleId.substr(0, googleId.find('@'));
  if (std::optional<Json> json = readJson(kTaskListFile)) {
    if (const Json* items = member(*json, "items"); items && items->is_array()) {
      for (const Json& entry : *items) addTaskList(entry, userPart);
    }
  }
  continueAfter(ChainLink::TaskLists);
}

void CacheStore::addTaskList(const Json& entry, const std::string& userPart) {
  const std::string id = stringMember(entry, "id");
  if (id.empty()) return;
  ListRecord record;
  record.isTaskList = true;
  record.picture = 1;
  record.id = id;
  const std::string title = stringMember(entry, "title");
  // The account's default list carries the user's name; it is shown as "할일".
  record.name = cutField(!userPart.empty() && base::contains(title, userPart) ? "할일" : title,
                         kNameWidth);
  // A second reading of the same list updates its node instead of adding one.
  if (ListRecord* existing = findList(record.id); existing && existing->isTaskList) {
    *existing = record;
    listener_.listChanged(*existing);
    return;
  }
  // findList also searches calendars, so a task list whose id matches a calendar is still appended
  // here as a new list.
  taskLists_.push_back(std::make_unique<ListRecord>(record));
  listener_.listAdded(*taskLists_.back());
}

// ---------------------------------------------------------------- colours

void CacheStore::loadColours(ColourKind kind) {
  const bool calendar = kind == ColourKind::Calendar;
  std::vector<int>& table = calendar ? calendarColours_ : eventColours_;
  // Cleared first, so a file that cannot be read leaves an empty table rather than the old one.
  table.clear();
  if (std::optional<Json> json = readJson(calendar ? kCalendarColourFile : kEventColourFile)) {
    const Json* colours = member(*json, calendar ? "calendar" : "event");
    // Members "1", "2", ... in number order, up to the first missing number.
    for (std::size_t n = 1; colours && colours->is_object() && n <= kMaxColours; ++n) {
      const Json* entry = member(*colours, std::to_string(n).c_str());
      if (!entry) break;
      // An unreadable colour still takes its place as kNoColour, so position n-1 keeps matching
      // colour number n.
      table.push_back(parseColour(stringMember(*entry, "background")).value_or(kNoColour));
    }
  }
  // Sent and followed by the next link even when the file could not be read.
  listener_.coloursLoaded(kind);
  continueAfter(calendar ? ChainLink::CalendarColours : ChainLink::EventColours);
}

// ---------------------------------------------------------------- items

void CacheStore::buildSlots() {
  slots_.clear();
  for (const ListRecord* list : lists())
    slots_.push_back(ListSlot{static_cast<int>(slots_.size()), list});
}

bool CacheStore::hasItemSource(int slot) const {
  if (slot < 0 || static_cast<std::size_t>(slot) >= slots_.size()) return false;
  const ListRecord* list = slots_[slot].list;
  // The detail file is looked up by slot number, the item file by list id; either one is enough.
  return base::fileExists(pathOf(detailFileName(slot))) ||
         (list && !list->id.empty() && base::fileExists(pathOf(itemFileName(list->id))));
}

void CacheStore::requestListItems(int slot) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= slots_.size()) return;
  const ListSlot& s = slots_[slot];
  // A slot without a list id (the calendar group node with no calendars) has
  // nothing to load or download.
  if (hasItemSource(slot) || !s.list || s.list->id.empty())
    loadListItems(slot);
  else
    listener_.itemsDownloadNeeded(s);
}

void CacheStore::loadAllItems() {
  // A list without a file (its download failed, or a reload began while it
  // waited) is asked for again: skipping it would hide it for the whole run.
  for (std::size_t i = 0; i < slots_.size(); ++i) requestListItems(static_cast<int>(i));
}

std::optional<ItemFileJob> CacheStore::itemJob(int slot) const {
  if (slot < 0 || static_cast<std::size_t>(slot) >= slots_.size()) return std::nullopt;
  const ListRecord* list = slots_[slot].list;
  if (!list || list->id.empty()) return std::nullopt;
  ItemFileJob job;
  job.slot = slot;
  job.listId = list->id;
  job.isTaskList = list->isTaskList;
  job.folder = options_.folder;
  // A detail file, when present, is read in preference to the item file.
  job.fromDetail = base::fileExists(pathOf(detailFileName(slot)));
  job.sourceName = job.fromDetail ? detailFileName(slot) : itemFileName(list->id);
  // Null when neither file exists, so readListItems is never given a missing source.
  if (!job.fromDetail && !base::fileExists(pathOf(job.sourceName))) return std::nullopt;
  job.eventColours = eventColours_;
  job.describeRule = options_.describeRule;
  return job;
}

void CacheStore::loadListItems(int slot) {
  if (slot < 0 || static_cast<std::size_t>(slot) >= slots_.size()) return;
  // Copied, so finishSlot does not depend on slots_ after adoption, whose error message may run an
  // event loop that changes the slots.
  const ListSlot s = slots_[slot];
  if (const std::optional<ItemFileJob> job = itemJob(slot)) adoptListItems(readListItems(*job));
  finishSlot(s);
}

void CacheStore::finishSlot(const ListSlot& slot) { listener_.itemsLoaded(slot); }

void CacheStore::adoptListItems(ListItems read) {
  // The message may run an event loop; the slot is looked at after it.
  if (!read.error.empty()) reportOnce(read.sourceName, read.error);
  // Checked again after the message: a reset during the event loop can empty slots_ or give the
  // slot another list, and the records are then dropped.
  if (read.slot < 0 || static_cast<std::size_t>(read.slot) >= slots_.size()) return;
  const ListRecord* list = slots_[read.slot].list;
  if (!list || list->id != read.listId) return;
  for (const SeriesException& exception : read.exceptions)
    excluded_[exception.seriesId].insert(exception.day);
  for (const std::string& id : read.mailEventIds) queueEventDeletion(options_.folder, list->id, id);
  items_.reserve(items_.size() + read.items.size());
  for (std::unique_ptr<ItemRecord>& record : read.items) adoptItem(std::move(record), *list);
}

ItemRecord* CacheStore::addItemFromJson(const Json& item, const std::string& listId) {
  const ListRecord* list = findList(listId);
  return list ? appendItem(item, *list) : nullptr;
}

ItemRecord* CacheStore::appendItem(const Json& item, const ListRecord& list) {
  if (!item.is_object()) return nullptr;
  const ItemFields fields = itemFieldsOf(item);
  if (!fields.id || fields.id->empty()) return nullptr;
  if (!list.isTaskList) {
    // Recorded before the cancelled check: a cancelled occurrence is not shown, but its series
    // must still skip that day.
    if (const std::optional<SeriesException> exception = seriesExceptionOf(fields))
      excluded_[exception->seriesId].insert(exception->day);
    // Task lists skip the exception, cancellation and mail-alarm checks; every task with an id is
    // shown.
    if (fields.status == std::string_view("cancelled")) return nullptr;
    // A mail-alarm event only existed to make Google alert the phone: it is
    // deleted at exit instead of being shown.
    if (fields.mailTag) {
      queueEventDeletion(options_.folder, list.id, std::string(*fields.id));
      return nullptr;
    }
  }
  auto record = std::make_unique<ItemRecord>();
  record->id = std::string(*fields.id);
  if (list.isTaskList)
    fillTaskRecord(fields, *record);
  else
    fillEventRecord(fields, ItemFill{&eventColours_, &options_.describeRule}, *record);
  return adoptItem(std::move(record), list);
}

ItemRecord* CacheStore::adoptItem(std::unique_ptr<ItemRecord> record, const ListRecord& list) {
  // The record keeps a raw pointer to the list, so the list must outlive it; removeList and
  // resetTree drop items before their lists.
  record->list = &list;
  record->extra = &extraFor(record->id);
  // Pictures left pending by the fill are resolved here, through the listener's numbering.
  if (record->picture == kPicturePending) record->picture = listener_.pictureForColour(record->colour);
  ItemRecord* added = record.get();
  items_.push_back(std::move(record));
  // An index not yet built is left alone and built whole on the next findItem; try_emplace keeps
  // the first record of a repeated id.
  if (itemIndexBuilt_) itemIndex_.try_emplace(added->id, added);
  if (added->extra->lunar) lunarItems_.push_back(added);
  return added;
}

app::EventExtra& CacheStore::extraFor(const std::string& id) { return extras_.findOrAdd(id); }

// ---------------------------------------------------------------- lists

std::vector<const ListRecord*> CacheStore::lists() const {
  std::vector<const ListRecord*> all;
  all.reserve(calendars_.size() + taskLists_.size());
  for (const auto& list : calendars_) all.push_back(list.get());
  for (const auto& list : taskLists_) all.push_back(list.get());
  return all;
}

// Calendars are searched first, so a calendar shadows a task list with the same id.
ListRecord* CacheStore::findList(const std::string& id) {
  for (auto* group : {&calendars_, &taskLists_})
    for (const auto& list : *group)
      if (list->id == id) return list.get();
  return nullptr;
}

void CacheStore::removeList(const std::string& id) {
  const ListRecord* list = findList(id);
  if (!list) return;
  // The index keys view ids of the records about to be freed.
  forgetItemIndex();
  // lunarItems_ is trimmed first: its predicate reads item->list through raw pointers whose
  // records are freed by the next erase.
  std::erase_if(lunarItems_, [&](const ItemRecord* item) { return item->list == list; });
  std::erase_if(items_, [&](const auto& item) { return item->list == list; });
  std::erase_if(slots_, [&](const ListSlot& slot) { return slot.list == list; });
  // Lists go last, since the predicates above compare against the list pointer.
  for (auto* group : {&calendars_, &taskLists_})
    std::erase_if(*group, [&](const auto& record) { return record.get() == list; });
}

ListRecord* CacheStore::addCalendarFromJson(const Json& entry) {
  if (!entry.is_object() || !addOrUpdateCalendar(entry)) return nullptr;
  // Looked up again because addOrUpdateCalendar reports only success, not which record it wrote.
  ListRecord* list = findList(stringMember(entry, "id"));
  return list && !list->isTaskList ? list : nullptr;
}

ListRecord* CacheStore::addTaskListFromJson(const Json& entry) {
  if (!entry.is_object()) return nullptr;
  const std::string& googleId = options_.googleId;
  // The same address rule as loadTaskLists decides whether the title becomes "할일".
  addTaskList(entry, googleId.substr(0, googleId.find('@')));
  ListRecord* list = findList(stringMember(entry, "id"));
  return list && list->isTaskList ? list : nullptr;
}

void CacheStore::resetTree() {
  // Items go first because they point at the lists cleared below; colour tables and the time zone
  // are kept.
  clearItems();
  slots_.clear();
  calendars_.clear();
  taskLists_.clear();
  calendarsLoaded_ = false;
  taskListsLoaded_ = false;
  reported_.clear();
}

// ---------------------------------------------------------------- items

ItemRecord* CacheStore::findItem(const std::string& id) const {
  // Built lazily, and only here, after any operation that forgot it; mutable members allow this
  // from a const method.
  if (!itemIndexBuilt_) {
    itemIndex_.clear();
    itemIndex_.reserve(items_.size());
    for (const auto& item : items_) itemIndex_.try_emplace(item->id, item.get());
    itemIndexBuilt_ = true;
  }
  const auto it = itemIndex_.find(id);
  return it == itemIndex_.end() ? nullptr : it->second;
}

void CacheStore::forgetItemIndex() const {
  itemIndex_.clear();
  itemIndexBuilt_ = false;
}

void CacheStore::refillItem(ItemRecord& item, const Json& json) {
  if (!item.list || !json.is_object()) return;
  ItemRecord fresh;
  fresh.list = item.list;
  fresh.extra = item.extra;
  fresh.id = item.id;
  fillRecord(json, fresh);
  // Moving `fresh` into `item` replaces the id string whose characters an index key was viewing.
  forgetItemIndex();  // the id's text moves
  item = std::move(fresh);
}

// The members of an event or task as the server sent them, into a record
// whose list is set.
void CacheStore::fillRecord(const Json& json, ItemRecord& record) {
  const ItemFields fields = itemFieldsOf(json);
  // A record without a list is filled as an event.
  if (record.list && record.list->isTaskList) {
    fillTaskRecord(fields, record);
    return;
  }
  fillEventRecord(fields, ItemFill{&eventColours_, &options_.describeRule}, record);
  if (record.picture == kPicturePending) record.picture = listener_.pictureForColour(record.colour);
}

void CacheStore::clearListItems(const std::string& listId) {
  const ListRecord* list = findList(listId);
  if (!list) return;
  // The list, its slot and the recorded exception days stay; only records and pointers to them go.
  forgetItemIndex();
  std::erase_if(lunarItems_, [&](const ItemRecord* item) { return item->list == list; });
  std::erase_if(items_, [&](const auto& item) { return item->list == list; });
}

std::optional<int> CacheStore::dropListForReading(const std::string& listId) {
  const auto slot = std::find_if(slots_.begin(), slots_.end(),
                                 [&](const ListSlot& s) { return s.list && s.list->id == listId; });
  if (slot == slots_.end()) return std::nullopt;
  clearListItems(listId);
  // Both possible sources are deleted, so hasItemSource turns false and requestListItems asks for
  // a download.
  base::removeFile(pathOf(itemFileName(listId)));
  base::removeFile(pathOf(detailFileName(slot->number)));
  // The year index is derived from the cached lists, so it is dropped with them.
  dropYearIndex(options_.folder);
  return slot->number;
}

void CacheStore::removeItem(const ItemRecord* item) {
  forgetItemIndex();
  // The raw pointer is removed from lunarItems_ while the record it points at still exists.
  std::erase(lunarItems_, item);
  std::erase_if(items_, [&](const auto& record) { return record.get() == item; });
}

void CacheStore::clearItems() {
  forgetItemIndex();
  lunarItems_.clear();
  items_.clear();
  // Exception days go only here and with resetTree, not with clearListItems or removeItem.
  excluded_.clear();
}

const std::set<int>* CacheStore::excludedDays(const std::string& seriesId) const {
  const auto it = excluded_.find(seriesId);
  return it == excluded_.end() ? nullptr : &it->second;
}

bool CacheStore::isExcluded(const std::string& seriesId, base::DateTime occurrence) const {
  const std::set<int>* days = excludedDays(seriesId);
  // The occurrence is compared by its day number alone, so any time on an excluded day matches.
  return days && days->count(base::dayNumber(occurrence)) > 0;
}

std::optional<Json> CacheStore::cachedItem(const std::string& listId, const std::string& id) const {
  // Reads the list's cache file on each call rather than the in-memory record, so every member the
  // server sent is available.
  return gsync::cachedItem(options_.folder, listId, id);
}

}  // namespace gsync
