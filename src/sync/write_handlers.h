// What follows Google's answer to a write, by kind of data: one handler for
// events, one for tasks, one for the calendars and task lists.  Each sends
// its operation through the typed calls (GoogleApi) as one operation of the
// request layer, then brings the cache files and the store in line with the
// answer and tells the listener what was added, changed or removed.  Nothing
// changes locally when Google refused the write, and nothing passes through
// a file on its way to Google.
//
// An operation that waits for a sign-in runs when the sign-in ends (the
// request layer holds it); its caller hears WriteResult::Waiting.  A
// question that comes up while it runs (the item changed on Google) goes to
// the caller's WritePrompter, while the call lasts; a held operation that
// runs later raises the conflict as an error instead.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/event_extra.h"
#include "sync/cache_store.h"
#include "sync/google_api.h"

namespace gsync {

// What the windows hear after an accepted write.  Every method has a
// do-nothing default.  Removed records are gone when the call comes: only
// their ids are passed.
class UploadListener {
 public:
  virtual ~UploadListener() = default;
  virtual void listAdded(const ListRecord&) {}
  virtual void listChanged(const ListRecord&) {}
  virtual void listRemoved(const std::string& /*listId*/) {}
  virtual void itemAdded(ItemRecord&) {}
  virtual void itemChanged(ItemRecord&) {}
  virtual void itemsRemoved(const std::vector<std::string>& /*ids*/) {}
  // A mail event was created; it is deleted at exit.
  virtual void eventQueuedForDeletion(const std::string& /*calendarId*/, const std::string& /*eventId*/) {}
  // A cached file could not be patched (Korean text); the store is updated all
  // the same, the next download repairs the file.
  virtual void cacheNotPatched(const std::string& /*message*/) {}
};

// The questions a write may ask of whoever started it.
class WritePrompter {
 public:
  virtual ~WritePrompter() = default;
  // The item changed on Google since it was read (`question` is
  // conflictText()): true sends this change over it, false keeps Google's
  // version (the caller reads the list again).
  virtual bool overwrite(const std::string& question) = 0;
};

// The same answer every time: the command line's --force, or never.
class FixedAnswer final : public WritePrompter {
 public:
  explicit FixedAnswer(bool overwrite) : overwrite_(overwrite) {}
  bool overwrite(const std::string&) override { return overwrite_; }

 private:
  bool overwrite_;
};

// Asks through a function (a window's question box).
class AskingPrompter final : public WritePrompter {
 public:
  explicit AskingPrompter(std::function<bool(const std::string&)> ask) : ask_(std::move(ask)) {}
  bool overwrite(const std::string& question) override { return ask_ && ask_(question); }

 private:
  std::function<bool(const std::string&)> ask_;
};

enum class WriteResult {
  Done,        // Google took it; the cache and the store follow
  Waiting,     // it runs when the sign-in ends
  KeptTheirs,  // the item changed on Google and the prompter kept that version
};

// What the handlers share: the store their follow-ups update and the
// listener that hears about it.
struct HandlerContext {
  std::string cacheFolder;  // the session's: delevents.txt
  CacheStore* store = nullptr;
  UploadListener* listener = nullptr;
  // A cached file that could not be patched.
  void report(const std::string& message) const;
};

// The events and tasks handlers' common part: an item's cache entry and
// record follow the answer, and deletions by id.
class ItemHandler {
 public:
  ItemHandler(GoogleApi& api, HandlerContext& context) : api_(api), context_(context) {}
  virtual ~ItemHandler() = default;

  // A new item's id comes back in `id` (empty while it waits).
  struct Inserted {
    WriteResult result = WriteResult::Done;
    std::string id;
  };
  struct Deletion {
    WriteResult result = WriteResult::Done;
    std::vector<std::string> removed;  // the ids that are gone from Google
    std::string changedListId;         // KeptTheirs: the list of the item that changed
  };
  // Deletes events and tasks by id (each found in the store; one no longer
  // there is skipped).  An event goes with its cached etag: when it changed
  // on Google the prompter decides whether this and the rest go all the same.
  // The ids gone leave the cache before an error is raised.
  Deletion remove(const std::vector<std::string>& ids, WritePrompter& prompter);

 protected:
  // Runs `work` as one operation; the prompter is reachable while this call
  // lasts (null afterwards: a held run raises conflicts as errors).
  template <class Result, class Work>
  std::pair<bool, Result> operate(WritePrompter* prompter, Work work);
  void added(const Json& item, const std::string& listId);
  void changed(const Json& item);
  void removed(const std::vector<std::string>& ids);

  GoogleApi& api_;
  HandlerContext& context_;

 private:
  Deletion removeRun(std::vector<std::string> ids, bool conditional, WritePrompter* prompter);
};

class EventHandler final : public ItemHandler {
 public:
  using ItemHandler::ItemHandler;

  struct NewEvent {
    std::string calendarId;
    Json body;
    bool notify = false;  // Google tells the attendees
    // The event's local attributes (category, lunar date, payment day):
    // kept only when Google accepted the event.
    std::optional<app::EventExtra> extra;
  };
  Inserted insert(NewEvent event);

  struct Change {
    std::string calendarId;
    std::string eventId;
    Json body;
    bool notify = false;
    std::string etag;    // sent as If-Match when set
    bool patch = false;  // PATCH with the body's members only (the upkeep)
  };
  // A whole change that meets a change made on Google asks the prompter;
  // overwriting sends it again without the etag, over what Google holds.
  WriteResult update(Change change, WritePrompter& prompter);

  // The mail event: inserted, then queued for deletion at exit.
  void insertMailEvent(const std::string& calendarId, const Json& body);
  // Deletes every line of delevents.txt through `client`.  A line Google
  // refuses stays queued and the rest go on (an event already gone counts
  // as deleted); returns the number of refused lines.
  int deleteQueued(base::HttpClient* client = nullptr);
};

class TaskHandler final : public ItemHandler {
 public:
  using ItemHandler::ItemHandler;

  Inserted insert(const std::string& listId, const Json& body);
  // With an etag a change made on Google asks the prompter.
  WriteResult update(const std::string& listId, const std::string& taskId, Json body, WritePrompter& prompter,
                     const std::string& etag = {});
};

class ListHandler {
 public:
  ListHandler(GoogleApi& api, HandlerContext& context) : api_(api), context_(context) {}

  // A new calendar with `body` (its own members); its list entry then gets
  // the colour and is shown.
  WriteResult insertCalendar(const Json& body, int colourId);
  // A change to a calendar: its own members go to the calendar (not for a
  // calendar the user does not own: `entryOnly`), colour and the like to the
  // user's list entry; nothing is sent when nothing is left to change.
  WriteResult updateCalendar(const std::string& calendarId, const Json& change, bool entryOnly);
  // Someone else's calendar leaves the user's list; it and its events stay
  // on Google for their owner.
  WriteResult removeCalendarEntry(const std::string& calendarId);
  WriteResult insertTaskList(const Json& body);
  WriteResult updateTaskList(const std::string& listId, const Json& body);
  // Deletes the list's items one by one, then the list.  The items gone
  // leave the cache before an error is raised.
  WriteResult removeList(const std::string& listId, bool taskList, const std::vector<std::string>& itemIds);

 private:
  void added(const Json& entry, bool taskList);
  void changed(const Json& entry, bool taskList);
  void removed(const std::string& listId, bool taskList);
  void itemsRemoved(const std::string& listId, const std::vector<std::string>& ids);
  void removeListRun(const std::string& listId, bool taskList, std::vector<std::string> itemIds);

  GoogleApi& api_;
  HandlerContext& context_;
};

}  // namespace gsync
