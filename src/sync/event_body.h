// Request bodies of the event and task writes (the event editor, the task
// editor and daybook-cli).  A body is written with the JSON writer, so every
// text reaches Google escaped and whole.  An update starts from the item's
// cached JSON, which holds everything Google sent: the members the program
// does not model (conference data, extended properties, attendees' answers,
// EXDATE and RDATE lines) go back unchanged.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "sync/cache_text.h"

namespace gsync {

struct EventReminder {
  std::string method;  // "popup" or "email"
  int minutes = 0;
};

// What the user set.  On an update only the members given change.
struct EventDraft {
  std::optional<std::string> title;
  // Start and end.  All-day: `start` is the first day and `end` the last day
  // shown (Google gets the day after it as the end date).  Timed: wall-clock
  // times in the event's zone (`timeZone`, else the zone the cached event
  // has, else the machine's); an end at or before the start becomes the
  // start plus 30 minutes.
  // `end` without `start` is ignored: the caller passes both.
  std::optional<base::DateTime> start;
  std::optional<base::DateTime> end;
  bool allDay = false;
  // IANA zone name sent with timed times (and required by recurring ones);
  // empty: none is named.
  std::string timeZone;
  // RRULE lines ("FREQ=WEEKLY;BYDAY=MO" or "RRULE:..."); an empty list makes
  // the event single.  EXDATE and RDATE lines of the cached event stay.
  std::optional<std::vector<std::string>> rules;
  std::optional<std::string> location;     // empty: removed
  std::optional<std::string> description;  // empty: removed
  // Mail addresses; empty entries are skipped.  A cached attendee whose
  // address stays keeps its other members (its answer).
  std::optional<std::vector<std::string>> attendees;
  // Empty: the calendar's default reminders.
  std::optional<std::vector<EventReminder>> reminders;
  std::optional<int> colorId;  // 0: the calendar's colour
};

// ------------------------------------------------------------ Google's limits
// What Google refuses is refused here first, with a Korean text, so that the
// user learns why before anything is sent.

inline constexpr std::size_t kMaxOverrideReminders = 5;
inline constexpr std::size_t kMaxTaskTitleLength = 1024;
inline constexpr std::size_t kMaxTaskNotesLength = 8192;

// The length of a text as Google counts it in its limits: UTF-16 code units.
// That is never fewer than code points (a character outside the Basic
// Multilingual Plane, an emoji, counts two), so a text within a limit by
// this count is within it whichever way the server counts; Hangul and
// everyday CJK count one either way.
std::size_t googleTextLength(const std::string& utf8);

// An address as an attendee's "email" takes it: local@domain without
// comments or folding white space.  The local part is a dot-atom
// (atext runs joined by single dots) or a quoted string; the domain is a
// host name of two or more dot-separated labels (letters, digits, inner
// hyphens; UTF-8 letters allowed for internationalised addresses) or an
// address literal in brackets.  At most 64 bytes before the "@" and 254 in
// all.  A display name ("김민지 <minji@example.com>") is not an address.
bool isMailAddress(const std::string& text);

// The refusal of a draft Google would refuse (more than five override
// reminders, an attendee that is not an address); "" when it may be sent.
std::string eventDraftRefusal(const EventDraft& draft);

// The body of an insert (cached null) or of an update of `cached`.
Json eventBodyJson(const EventDraft& draft, const Json* cached = nullptr);
std::string eventBody(const EventDraft& draft, const Json* cached = nullptr);

// An update sent without If-Match over whatever the server holds now: the
// cached etag and sequence number are dropped (Google refuses a sequence
// below its own; it counts on from its own without one).
void makeOverwrite(Json& body);

// "2025-03-12T10:00:00+09:00": a local time with the local zone's offset on
// that date.
std::string localDateTimeText(base::DateTime value);
// The same for a wall-clock time in an IANA zone, with that zone's offset on
// that date (daylight saving time included).  A zone the system does not
// know gives the time without an offset: Google then reads it in the
// `timeZone` sent beside it.
std::string zonedDateTimeText(base::DateTime wall, const std::string& zone);
// The UTC offset in minutes of an IANA zone at a wall-clock time in it;
// nothing for a zone the system does not know.
std::optional<int> zoneOffsetMinutes(const std::string& zone, base::DateTime wall);
// The wall-clock time in `zone` of a Google "dateTime" text (a moment with
// its offset); an empty or unknown zone gives the machine's local time.
std::optional<base::DateTime> wallTimeIn(const std::string& dateTime, const std::string& zone);
// "2025-03-12".
std::string dateText(base::DateTime value);

struct TaskDraft {
  std::optional<std::string> title;
  std::optional<base::DateTime> due;  // a date; 0 removes it
  std::optional<std::string> notes;   // empty: removed
};

// The refusal of a task whose title is over 1,024 characters or whose notes
// are over 8,192 (as Google counts them); "" when it may be sent.
std::string taskDraftRefusal(const TaskDraft& draft);

Json taskBodyJson(const TaskDraft& draft, const Json* cached = nullptr);
std::string taskBody(const TaskDraft& draft, const Json* cached = nullptr);

// The first item with this id in a list's item file in the cache folder.
std::optional<Json> cachedItem(const std::string& folder, const std::string& listId, const std::string& id);

}  // namespace gsync
