// Brings a loaded cache up to date with what changed on the server since it
// was read: changes made on the phone or the web arrive while the program
// runs, without downloading everything again.
//
// Each calendar keeps the "nextSyncToken" of its latest reading (its item
// file holds it too, as the download stores it); the next reading asks only
// for what changed since that token.  Task lists have no tokens: each keeps
// the server's time of its latest reading, and the next reading asks
// for the tasks updated since (deleted and hidden ones included).  An expired
// token (410, or Google's 400 "Invalid sync token value.") makes that one
// list be read again whole.  The calendar list and the task lists are read
// whole each time (a request each): new lists appear, removed ones go with
// their items.
//
// Every answer is read first; only when all of them arrived are the list
// files patched and the records changed, so a refresh that fails part-way
// leaves the cache and the store as they were.  The changes reach the
// windows through the upload's listener, as accepted writes do.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "sync/cache_store.h"
#include "sync/request_layer.h"
#include "sync/write_handlers.h"

namespace gsync {

// Where each list's next reading starts: "list id|value" lines, the value
// being a calendar's sync token or a task list's "updatedMin" time.
inline constexpr const char* kSyncStateFile = "sync.txt";
std::map<std::string, std::string> readSyncState(const std::string& folder);
bool writeSyncState(const std::string& folder, const std::map<std::string, std::string>& state);
// Records the latest whole download of a list (the download's follow-up).
void noteListDownloaded(const std::string& folder, const std::string& listId, bool taskList,
                        const RequestLayer::ListAnswer& answer);
// The "updatedMin" for the next reading of an answer that carried this HTTP
// "Date": a minute earlier, so that a change made while the answer was put
// together is read again rather than lost (a change read twice is applied
// once).  Without a usable date, the machine's clock a minute ago.
std::string updatedMinFrom(const std::string& httpDate);

// One change as the command line prints it: '+' new, '~' changed, '-' gone.
struct RefreshChange {
  char mark = '~';
  std::string id;
  std::string title;
  bool operator==(const RefreshChange&) const = default;
};

class Refresh {
 public:
  // `listener` hears what the upload's listener hears for accepted writes.
  Refresh(RequestLayer& requests, CacheStore& store, UploadListener* listener = nullptr)
      : requests_(requests), store_(store), listener_(listener) {}

  // Reads and applies every list's changes.  Throws RequestError (nothing
  // applied) when a request fails or there is no session.
  std::vector<RefreshChange> run();

  // Lists read whole during the latest run (first reading, expired token).
  const std::vector<std::string>& wholeReadings() const { return wholeReadings_; }

 private:
  struct Reading;
  void ensureToken();
  Json fetch(const std::string& path, RequestLayer::ListPage page, const QueryParameters& extra,
             std::string* date = nullptr);
  Reading readCalendar(const std::string& id, bool known);
  Reading readTaskList(const std::string& id, bool known);
  void applyLists(const Json& calendars, const Json& taskLists, std::vector<RefreshChange>& changes);
  void applyReading(const Reading& reading, std::vector<RefreshChange>& changes);

  RequestLayer& requests_;
  CacheStore& store_;
  UploadListener* listener_ = nullptr;
  std::vector<std::string> wholeReadings_;
  std::map<std::string, std::string> state_;
  std::vector<std::string> removedItems_;
  std::vector<ItemRecord*> changedItems_;
  ItemRecord* addedItem_ = nullptr;
};

}  // namespace gsync
