// Request bodies of the calendar and task-list writes and of the task
// editor's writes (the calendar dialog, the task-list dialog, the task window
// and daybook-cli).  Bodies are written with the JSON writer, one member per
// line, so every text reaches Google escaped and whole.
#pragma once

#include <optional>
#include <string>

#include "base/datetime.h"
#include "sync/cache_text.h"
#include "sync/event_body.h"

namespace gsync {

// The zone of a calendar written without one.
inline constexpr const char* kDefaultTimeZone = "Asia/Seoul";
// Google's calendar colours are numbered 1 to 24.
inline constexpr int kCalendarColourCount = 24;

// What the user set on a calendar.  Texts are taken as typed: the writer
// trims them and joins the lines of the description with "\n".
struct CalendarDraft {
  std::optional<std::string> name;
  std::optional<std::string> description;  // empty: none
  std::optional<std::string> location;     // empty: none
  std::optional<std::string> timeZone;     // empty: kDefaultTimeZone
  std::optional<int> colorId;              // the calendar's list entry
};

// A new calendar: summary, description and location when not empty, and
// the zone.  The colour goes to the list entry after the insert.
Json newCalendarBodyJson(const CalendarDraft& draft);
// A change sent as a patch: only the members given.  The name is sent only
// when given (the primary calendar shows the account's display name, which
// must not become its title); an emptied description or location is sent
// empty when the cached entry had one, so that it is removed; the colour comes
// with "selected".  Members equal to the cached entry's are left out (an
// unchanged calendar gives an empty body, and nothing is sent).
Json calendarChangeBodyJson(const CalendarDraft& draft, const Json* cached = nullptr);

inline constexpr std::size_t kMaxTaskListTitleLength = 1024;
// The refusal of a task-list title over 1,024 characters (counted as
// googleTextLength counts them, after trimming); "" when it may be sent.
std::string taskListTitleRefusal(const std::string& title);

// A task list: its id (a change) and the trimmed title.
Json taskListBodyJson(const std::string& title, const std::string& id = {});

// The task window's and edit-task's body: the draft over the cached task
// (none for a new one), then the completion: done sets "completed" (the
// cached time when it was done already, else `today` at midnight UTC); open
// sends "needsAction" without "completed"; nullopt leaves both as cached.
Json taskEditBodyJson(const TaskDraft& draft, std::optional<bool> done, base::DateTime today,
                      const Json* cached = nullptr);

// One member per line, as the request layer sends a body.
std::string bodyText(const Json& body);

// A text box's text as a body takes it: line breaks as "\n", trimmed.
std::string bodyTextOf(const std::string& typed);

}  // namespace gsync
