// The follow-ups of the writes: after Google accepted a change, its answer
// (in action.txt, or mail.txt for a mail event) updates the cache store and
// patches the cached list files, so the cache only ever holds what the
// server holds.  Upload follows Download in the chain of follow-ups
// (Download::setNext) and reports what changed to an UploadListener.
//
// Local event attributes (category, lunar flag and date) of a new event are
// written by the editor into the pending file "plan.dat" of the cache folder
// before the insert; the insert's follow-up gives them to the new event and
// removes the file, so a later insert that did not come from the editor gets
// none.  Nothing changes locally when the server refused the write.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/event_extra.h"
#include "sync/cache_store.h"
#include "sync/request_layer.h"

namespace gsync {

// The pending local attributes of the next new event ("plan.dat" in the
// cache folder): "category|lunar|date".
inline constexpr const char* kPendingExtraFile = "plan.dat";
bool writePendingEventExtra(const std::string& folder, int category, bool lunar, base::DateTime date);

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

class Upload final : public FollowUps {
 public:
  explicit Upload(CacheStore* store = nullptr) : store_(store) {}

  void setStore(CacheStore* store) { store_ = store; }
  void setListener(UploadListener* listener) { listener_ = listener; }
  UploadListener* listener() const { return listener_; }
  // Deletions of single items are sent with the cached etag (If-Match) while
  // this is on; off, they delete whatever the server holds (an overwrite).
  void setConditionalDeletes(bool on) { conditionalDeletes_ = on; }

  void followUp(RequestKind kind, const HeldArguments& held) override;

  // The request layer's item lookup for the deletions of kind 16: the item's
  // list and, for conditional deletions, its cached etag.
  std::optional<ItemLocation> locate(const std::string& id) const;

 private:
  std::optional<Json> answer(const char* file) const;
  void calendarWritten(bool created);
  void taskListWritten(bool created);
  void listWritten(bool created, bool taskList);
  void itemsDeleted(const HeldArguments& held, bool wholeList);
  void eventCreated(const std::string& calendarId);
  void itemChanged(const std::string& itemId);
  void taskCreated(const std::string& listId);
  void mailEventCreated(const std::string& calendarId);
  void takePendingExtra(const std::string& eventId);
  void report(const std::string& message);

  CacheStore* store_ = nullptr;
  UploadListener* listener_ = nullptr;
  bool conditionalDeletes_ = true;
};

}  // namespace gsync
