// The line format of the commands that list items: tab-separated list name,
// list id, kind, id, title, note, timed (0/1), start, end.  Ids are printed
// whole, names and titles as the windows show them; start and end are local
// times "YYYY-MM-DD HH:MM", empty when the item has none (a task without a
// due date).
#pragma once

#include <ostream>
#include <string>

#include "base/datetime.h"
#include "sync/records.h"

namespace cli {

// Tabs and line breaks inside a field would break the line format.
inline std::string itemField(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return text;
}

// The records use 0 for "no time".
inline std::string timeField(base::DateTime value) {
  return value == 0 ? std::string() : base::formatDateMinute(value);
}

inline void printItem(const gsync::ItemRecord& item, std::ostream& out) {
  out << itemField(item.list->name) << '\t' << itemField(item.list->id) << '\t' << item.kind << '\t'
      << itemField(item.id) << '\t' << itemField(item.title) << '\t' << itemField(item.note) << '\t'
      << (item.timed ? 1 : 0) << '\t' << timeField(item.start) << '\t' << timeField(item.end) << '\n';
}

}  // namespace cli
