// The in-memory records of the user's calendars, task lists, events and tasks,
// built from the cache folder by the load chain:
//   calendar list -> task lists -> calendar colours -> event colours -> items.
// Each link reads its file when it is in the cache folder, or asks the
// listener for the download; the download's success handler then calls the
// link's loader, which goes on with the next link.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/event_extra.h"
#include "sync/cache_text.h"
#include "sync/item_reading.h"
#include "sync/records.h"

namespace gsync {

constexpr std::size_t kMaxColours = 1000;

// Cache file names.
inline constexpr const char* kCalendarFile = "calendar.txt";
inline constexpr const char* kTaskListFile = "tasklist.txt";
inline constexpr const char* kCalendarColourFile = "clr_calendar.txt";
inline constexpr const char* kEventColourFile = "clr_event.txt";
inline constexpr const char* kDeletionQueueFile = "delevents.txt";
// Title marker of the short-lived events written for new-mail alarms.
inline constexpr const char* kMailEventMarker = "새예약메일 ";
// The program's own new-mail events carry this key with "1" in
// extendedProperties.private; only they are hidden and deleted.
inline constexpr const char* kMailEventTag = "daybookMailAlarm";

enum class ChainLink { CalendarList, TaskLists, CalendarColours, EventColours, Items };

std::string detailFileName(int slot);                    // "detail<slot>.txt"
std::string itemFileName(const std::string& listId);     // "<list id>.txt", "/" as "%2F"
const char* chainLinkFileName(ChainLink link);           // empty for Items

// What the windows hear from the store.  Every method has a do-nothing default.
class CacheListener {
 public:
  virtual ~CacheListener() = default;

  // A calendar or task list was added to the store (a new tree node).
  virtual void listAdded(const ListRecord&) {}
  // A list already in the store was overwritten by a new reading.
  virtual void listChanged(const ListRecord&) {}
  // At least one calendar was loaded.
  virtual void listsLoaded() {}
  // Picture index for a colour; by default 3 upward, one per distinct colour,
  // as the tree's picture list numbers them.
  virtual int pictureForColour(int colour);
  // A colour table was (re)read: the palette picture can be drawn.
  virtual void coloursLoaded(ColourKind) {}
  // The file of a link is missing: download it, then call the link's loader.
  virtual void downloadNeeded(ChainLink) {}
  // A list's items are missing: download them to the slot's detail file,
  // then call loadListItems(slot).
  virtual void itemsDownloadNeeded(const ListSlot&) {}
  // The calendar list was read while task lists were already loaded: only
  // the mail timer is re-armed.
  virtual void taskListsAlreadyLoaded() {}
  // The last link: the window builds the slots and steps through them.
  virtual void startItemLoading() {}
  // A slot is done (loaded, nothing to load, or failed): the stepping goes on.
  virtual void itemsLoaded(const ListSlot&) {}
  // A Korean message for the user (a cache file that cannot be used).
  virtual void loadFailed(const std::string& /*message*/) {}

 private:
  std::vector<int> pictureColours_;
};

struct CacheStoreOptions {
  std::string folder;    // the cache folder
  std::string googleId;  // full address of the signed-in account
  std::string myName;    // the account's display name
  // Local event attributes; the process-wide list when not given.
  app::EventExtraList* extras = nullptr;
  // Short description of a recurrence rule for an event's note; the calendar
  // library's when it is part of the build.
  RuleDescriber describeRule;
};

class CacheStore {
 public:
  CacheStore(CacheStoreOptions options, CacheListener& listener);
  CacheStore(const CacheStore&) = delete;
  CacheStore& operator=(const CacheStore&) = delete;

  const std::string& folder() const { return options_.folder; }
  std::string pathOf(const std::string& name) const;
  void setAccount(const std::string& googleId, const std::string& myName);

  // --- the load chain ---
  // Head of the chain: the calendar list, read or downloaded.
  void enterChain() { startLink(ChainLink::CalendarList); }
  // Reads the link's file when present, else asks for its download.
  void startLink(ChainLink link);
  // Goes on after `done` without loading it (a download that was given up).
  void continueAfter(ChainLink done);

  // Reads calendar.txt; at most once until resetTree().
  void loadCalendars();
  void loadTaskLists();
  void loadCalendarColours() { loadColours(ColourKind::Calendar); }
  void loadEventColours() { loadColours(ColourKind::Event); }

  // Slots: by default every calendar, then every task list, in tree order.
  void buildSlots();
  void setSlots(std::vector<ListSlot> list) { slots_ = std::move(list); }
  // Not named "slots": Qt defines that word as a macro in window code.
  const std::vector<ListSlot>& listSlots() const { return slots_; }
  // The slot's detail file or its list's item file exists.
  bool hasItemSource(int slot) const;
  // Loads the slot's items when a file is there, else asks for the download.
  void requestListItems(int slot);
  // Reads the slot's items from its detail file (renamed to the item file
  // afterwards) or its item file; always ends with listener.itemsLoaded().
  void loadListItems(int slot);
  // What reading the slot's items takes, when its detail file or item file
  // is there: the job can run on another thread (readListItems), and its
  // result comes back through adoptListItems.
  std::optional<ItemFileJob> itemJob(int slot) const;
  // Appends the records read for a slot, in their file's order, with their
  // exceptions and mail-alarm deletions, and reports a file that could not
  // be used.  Records of a slot that no longer holds their list (the tree
  // was reset meanwhile) are dropped.
  void adoptListItems(ListItems read);
  // requestListItems for every slot, in slot order (the reload path): a slot
  // with a file is read, one without is downloaded again.
  void loadAllItems();

  // --- lists ---
  // Calendars first, then task lists: the order of the tree's leaves.
  std::vector<const ListRecord*> lists() const;
  const std::vector<std::unique_ptr<ListRecord>>& calendars() const { return calendars_; }
  const std::vector<std::unique_ptr<ListRecord>>& taskLists() const { return taskLists_; }
  ListRecord* findList(const std::string& id);
  // Removes a list with its items (a list deleted on the server).
  void removeList(const std::string& id);
  // Adds a calendar-list entry or task list as the server sent it (the
  // follow-up of an accepted write), or updates the list of that id; the
  // listener hears listAdded or listChanged.  Null for an entry without an
  // id or a calendar that is not shown (public holidays).
  ListRecord* addCalendarFromJson(const Json& entry);
  ListRecord* addTaskListFromJson(const Json& entry);
  // Whether a calendar-list entry becomes a calendar of the tree (public
  // holiday calendars do not: holidays come from the holiday list).
  static bool showsCalendar(const Json& entry);
  bool calendarsLoaded() const { return calendarsLoaded_; }
  bool taskListsLoaded() const { return taskListsLoaded_; }
  // Forgets every list, item and slot (another account signs in).
  void resetTree();

  // --- items ---
  const std::vector<std::unique_ptr<ItemRecord>>& items() const { return items_; }
  const std::vector<ItemRecord*>& lunarItems() const { return lunarItems_; }
  std::vector<ItemRecord*>& lunarItems() { return lunarItems_; }
  ItemRecord* findItem(const std::string& id) const;
  // An item as its list's cache file holds it (every member Google sent).
  std::optional<Json> cachedItem(const std::string& listId, const std::string& id) const;
  // Builds an item from an event or task as the server sends it and appends
  // it to the list of that id (the follow-up of an accepted write).  Nothing
  // for an unknown list or an item that is not shown (see loadListItems).
  ItemRecord* addItemFromJson(const Json& item, const std::string& listId);
  // Fills an existing record again from the server's answer for it (an
  // accepted update); its list, id and local attributes stay.
  void refillItem(ItemRecord& item, const Json& json);
  void removeItem(const ItemRecord* item);
  // Forgets the items of one list (before that list is read again).
  void clearListItems(const std::string& listId);
  // Forgets one list's items and its cached files (item file, detail file,
  // year index), so that the next load of its slot reads it from Google
  // again; the slot's number, or nothing for a list without a slot.
  std::optional<int> dropListForReading(const std::string& listId);
  void clearItems();
  // The local event attributes the records point at.
  app::EventExtraList& extras() { return extras_; }

  // --- colours and time zone ---
  const std::vector<int>& colours(ColourKind kind) const {
    return kind == ColourKind::Calendar ? calendarColours_ : eventColours_;
  }
  const std::string& timeZone() const { return timeZone_; }

  // --- exceptions of recurring events ---
  // Day numbers (base::dayNumberOf) of the original dates of occurrences that
  // were cancelled or moved: the series must not produce them.  Nothing when
  // the series has none.
  const std::set<int>* excludedDays(const std::string& seriesId) const;
  bool isExcluded(const std::string& seriesId, base::DateTime occurrence) const;

 private:
  void reportOnce(const std::string& fileName, const std::string& message);
  std::optional<Json> readJson(const std::string& name);
  void loadColours(ColourKind kind);
  void finishSlot(const ListSlot& slot);
  bool addOrUpdateCalendar(const Json& entry);
  void addTaskList(const Json& entry, const std::string& userPart);
  ItemRecord* appendItem(const Json& item, const ListRecord& list);
  ItemRecord* adoptItem(std::unique_ptr<ItemRecord> record, const ListRecord& list);
  void fillRecord(const Json& item, ItemRecord& record);
  app::EventExtra& extraFor(const std::string& id);
  void forgetItemIndex() const;

  CacheStoreOptions options_;
  CacheListener& listener_;
  app::EventExtraList& extras_;

  std::vector<std::unique_ptr<ListRecord>> calendars_, taskLists_;
  std::vector<ListSlot> slots_;
  std::vector<std::unique_ptr<ItemRecord>> items_;
  // Each id's first record, for findItem (the month views look up every
  // token of a month); built when first asked for after records were taken
  // away or refilled, kept up as records are added.  Keys view the records'
  // ids, which do not change while a record is listed.
  mutable std::unordered_map<std::string_view, ItemRecord*> itemIndex_;
  mutable bool itemIndexBuilt_ = false;
  std::vector<ItemRecord*> lunarItems_;
  std::vector<int> calendarColours_, eventColours_;
  std::string timeZone_;
  std::map<std::string, std::set<int>> excluded_;
  bool calendarsLoaded_ = false;
  bool taskListsLoaded_ = false;
  std::set<std::string> reported_;

  // Position of each event id's first record in the extras list; the list
  // only grows, and a position that no longer holds its id rebuilds the map.
};

}  // namespace gsync

