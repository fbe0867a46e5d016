// Calendars, task lists, events and tasks as the program keeps them in memory
// while it runs.  They are built from the cache files by CacheStore.
#pragma once

#include <string>
#include <vector>

#include "app/event_extra.h"
#include "base/datetime.h"

namespace gsync {

// Widths in CP949 bytes of the texts that are displayed; longer texts are
// cut (never inside a character).  Ids are never cut: Google's event ids run
// to 1,024 characters, and a cut id no longer names its item.
constexpr std::size_t kNameWidth = 80;
constexpr std::size_t kTitleWidth = 80;
constexpr std::size_t kNoteWidth = 20;

// One calendar or task list (a node of the window's tree).
struct ListRecord {
  bool isTaskList = false;
  int picture = 0;  // picture index in the tree's picture list; task lists use 1
  std::string name;
  std::string id;   // Google calendar id or task list id, whole
  int colour = 0;   // the calendar's colour (0xRRGGBB), 0 for task lists
  // The user owns the calendar (accessRole "owner", or none given).  Others
  // (a reader's or writer's calendar) can only be taken off the user's list.
  bool owned = true;
};

// Item kinds.
enum ItemKind : int {
  kTask = -2,
  kSingleEvent = -1,
  kDaily = 0,
  kWeekly = 1,
  kMonthly = 2,
  kOtherRecurrence = 3,
};

// One event or task.
struct ItemRecord {
  const ListRecord* list = nullptr;
  app::EventExtra* extra = nullptr;  // always set after loading
  int picture = 0;   // colour picture of the event's own colour, 0 when none
  int colorId = 0;   // Google event colour number, 0 when none
  int kind = kSingleEvent;
  int colour = 0;    // the event's own colour (0xRRGGBB), 0 when none
  std::string id;     // whole
  std::string title;  // cut to kTitleWidth: the full text is in the cached item
  std::string note;  // short rule description, or "진행중"/"완료" for a task
  bool timed = false;
  base::DateTime start = 0;  // event start; due date of a task (0 when none)
  base::DateTime end = 0;    // event end; completion time of a task, else its due date
  // A recurring event's "recurrence" texts (RRULE, EXDATE, RDATE lines), kept
  // for the year index; empty for every other item.
  std::vector<std::string> recurrence;
};

// An item's picture while its colour waits for the tree's picture list (the
// records are read away from the window; the store resolves it).
constexpr int kPicturePending = -1;

// A numbered entry of the item loading: slot numbers name the detail files.
struct ListSlot {
  int number = 0;
  const ListRecord* list = nullptr;
};

enum class ColourKind { Calendar, Event };

// A colour table entry whose background did not read as a colour.
constexpr int kNoColour = -1;

}  // namespace gsync
