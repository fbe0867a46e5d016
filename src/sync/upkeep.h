// The upkeep of lunar and payment-day events after a full load.
//
// A lunar event (local attribute lunar, with its lunar date) is moved to the
// solar day of its lunar month and day this year, or next year once this
// year's has passed; an event already on that day is left alone.  A
// recurring payment-day event (category 4) whose next occurrence falls on a
// weekend or a public holiday gets a single copy on the next working day,
// unless an event of the same title already starts that day.  The search for
// the next occurrence is bounded (calendar::kNextDaySearchYears); an event
// that does not occur within it is skipped.
#pragma once

#include <string>
#include <vector>

#include "base/datetime.h"
#include "calendar/holidays.h"
#include "sync/cache_store.h"

namespace gsync {

struct UpkeepChange {
  enum class Action {
    Move,  // PATCH the event's start and end (body: those two members)
    Copy,  // insert a single event (body: the whole event)
  };
  Action action = Action::Move;
  std::string listId;
  std::string itemId;      // the event moved, or the series copied
  base::DateTime day = 0;  // the new day
  Json body;
  std::string etag;        // Move: sent as If-Match
  bool notify = false;     // the event has attendees
};

// What the upkeep sends for the store's events on `today`.  Payment-day
// events get their working day as EventExtra date (also when nothing is sent).
std::vector<UpkeepChange> planUpkeep(CacheStore& store, base::DateTime today,
                                     const std::vector<calendar::Holiday>& holidays);

class GoogleSession;
enum class WriteResult;

// Sends one change through the session's events handler: a move is a patch
// with the event's etag (a change made on Google meanwhile is kept:
// KeptTheirs), a copy a new payment-day event.
WriteResult sendUpkeepChange(GoogleSession& session, const UpkeepChange& change);

}  // namespace gsync
