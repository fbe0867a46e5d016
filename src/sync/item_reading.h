// Reading one list's item file into records without the store: this runs on
// the loader's threads, so it touches nothing shared.  The store adopts the
// finished records on its own thread (CacheStore::adoptListItems).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "sync/cache_text.h"
#include "sync/records.h"

namespace gsync {

// Short description of a recurrence rule for an event's note.
using RuleDescriber = std::function<std::string(const std::string& rule)>;

// What reading one list's items needs to know: copied out of the store, so
// that a reset of the store while the file is read frees nothing in use.
struct ItemFileJob {
  int slot = 0;              // index in the store's slots
  std::string listId;
  bool isTaskList = false;
  std::string folder;        // the cache folder
  std::string sourceName;    // detail<slot>.txt or the list's own item file
  bool fromDetail = false;   // renamed to the list's own file after reading
  std::vector<int> eventColours;
  RuleDescriber describeRule;
};

// A cancelled or moved occurrence: the day (base::dayNumber) the series no
// longer produces.
struct SeriesException {
  std::string seriesId;
  int day = 0;
};

// One list's items as read from its file.  The records' list, local
// attributes and colour picture are set when the store adopts them.
struct ListItems {
  int slot = 0;
  std::string listId;
  std::vector<std::unique_ptr<ItemRecord>> items;
  std::vector<SeriesException> exceptions;
  std::vector<std::string> mailEventIds;  // the program's mail-alarm events, to be deleted
  std::string sourceName;
  std::string error;      // a Korean message when the file could not be used
  bool stopped = false;   // the reading was cancelled: the items are incomplete
};

// The members of one event or task that a record is made of, as views into
// the parsed text.  Repeated members: the last one counts, as in the parser
// used for writing.
struct ItemFields {
  struct When {
    bool present = false;  // the member is an object
    std::optional<std::string_view> dateTime, date;
  };
  std::optional<std::string_view> id, summary, title, status, due, completed, recurringEventId;
  When start, end, originalStartTime;
  std::size_t recurrenceSize = 0;           // members of "recurrence" when it is an array
  std::vector<std::string_view> recurrence;  // its texts
  std::optional<int> colorId;               // a number, or a text that reads as one
  bool mailTag = false;                     // extendedProperties.private marks a mail alarm
};

ItemFields itemFieldsOf(const Json& item);

// Cuts a text to a field width in CP949 bytes (never inside a character).
std::string cutField(std::string_view text, std::size_t width);
// "#rrggbb" as 0xRRGGBB.
std::optional<int> parseColour(std::string_view text);

// The parts of a record that come from the item's members.
struct ItemFill {
  const std::vector<int>* eventColours = nullptr;
  const RuleDescriber* describeRule = nullptr;
};
void fillTaskRecord(const ItemFields& fields, ItemRecord& record);
void fillEventRecord(const ItemFields& fields, const ItemFill& fill, ItemRecord& record);

// The cancelled or moved occurrence an item stands for, if any.
std::optional<SeriesException> seriesExceptionOf(const ItemFields& fields);

// Reads the job's file into records.  A stop request ends the reading early
// (stopped is set).  The detail file is renamed to the list's own file
// afterwards, as a finished read of it does.
ListItems readListItems(const ItemFileJob& job, std::stop_token stop = {});

// Calls `each` for every item object of a list answer's text, with its
// members.  A fast parser reads the text; when it refuses the text, the
// exact parser decides.  Nothing and a Korean message in `error` when the
// text is no JSON.  False when a stop request ended the walk.
bool forEachItem(std::string& text, const std::string& name, std::string& error,
                 const std::function<void(const ItemFields&)>& each, std::stop_token stop = {});

}  // namespace gsync
