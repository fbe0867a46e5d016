// Patching the cached lists after the server accepted a change, and the
// small files beside them.  `listName` is a list id (its item file
// "<id>.txt"), or "calendar" / "tasklist" for the two list files.  The new or
// changed item is the server's answer.
//
// The files are edited as JSON: the other items and the members of every item
// stay as the server sent them, in their order; the result is written in the
// cache text form.  Every patch drops the year index first (before the
// list file changes, so that no index of an older list outlives a stop).
#pragma once

#include <string>
#include <vector>

#include "sync/cache_text.h"

namespace gsync {

inline constexpr const char* kCalendarListName = "calendar";
inline constexpr const char* kTaskListName = "tasklist";

// Each returns whether the list file was written; `error` (when given)
// receives a Korean message when a file could not be used.  A file that is
// not valid JSON is never overwritten.

// Appends the answer to the list's items (creating the file, or its "items",
// when missing).
bool insertCachedItem(const std::string& folder, const std::string& listName, const Json& item,
                      std::string* error = nullptr);
// Puts the answer in place of the item with this id; nothing when none has it.
bool replaceCachedItem(const std::string& folder, const std::string& listName, const std::string& id,
                       const Json& item, std::string* error = nullptr);
// Removes the item with this id ("items" goes when it empties).  Removing a
// calendar or task list from its list file also deletes that list's item file.
bool removeCachedItem(const std::string& folder, const std::string& listName,
                      const std::string& id, std::string* error = nullptr);

// Applies a batch of changes read from the server to a list file in one
// write: each of `upserts` replaces the item with its id or is appended, the
// ids of `removals` leave.  With `syncToken` set, the file's "nextSyncToken"
// becomes it.  A missing file is made from scratch.
bool patchCachedList(const std::string& folder, const std::string& listName, const std::vector<Json>& upserts,
                     const std::vector<std::string>& removals, const std::string& syncToken,
                     std::string* error = nullptr);

// Deletes the year index files ("*.tmp"); it is rebuilt on demand.
void dropYearIndex(const std::string& folder);

// Adds "calendar id|event id" to delevents.txt unless that line is there.
bool queueEventDeletion(const std::string& folder, const std::string& calendarId,
                        const std::string& eventId);

}  // namespace gsync
