// Google's calendar and task operations as typed calls over the request
// layer: a body goes in as a value, the parsed answer (or a RequestError)
// comes out.  Nothing here touches the cache; the handlers
// (sync/write_handlers.h) do that with the answers.
#pragma once

#include <string>

#include "sync/cache_text.h"
#include "sync/request_layer.h"

namespace gsync {

// A calendar's body splits in two: the calendar's own members, which every
// user of the calendar sees, and the members of the user's own calendar-list
// entry (its colour, whether it is shown), which only the entry takes.
Json calendarOwnMembers(const Json& body);
Json calendarEntryMembers(const Json& body);

class GoogleApi {
 public:
  explicit GoogleApi(RequestLayer& layer) : layer_(layer) {}

  // --- events ---
  // `notify`: Google tells the attendees (sendUpdates=all).
  Json insertEvent(const std::string& calendarId, const Json& body, bool notify);
  // The whole event (PUT), or only the body's members (PATCH); with an etag
  // a change made elsewhere is raised as a conflict.
  Json updateEvent(const std::string& calendarId, const std::string& eventId, const Json& body, bool notify,
                   const std::string& etag = {});
  Json patchEvent(const std::string& calendarId, const std::string& eventId, const Json& body, bool notify,
                  const std::string& etag = {});
  // False when it was gone already.
  bool deleteEvent(const std::string& calendarId, const std::string& eventId, const std::string& etag = {},
                   base::HttpClient* client = nullptr);

  // --- calendars and the user's calendar list ---
  Json insertCalendar(const Json& body);
  Json patchCalendar(const std::string& calendarId, const Json& body);
  bool deleteCalendar(const std::string& calendarId);
  Json getCalendarListEntry(const std::string& calendarId);
  Json patchCalendarListEntry(const std::string& calendarId, const Json& body);
  bool deleteCalendarListEntry(const std::string& calendarId);
  // "calendar" or "event" colours.
  Json colours(const char* which);

  // --- task lists and tasks ---
  Json insertTaskList(const Json& body);
  Json updateTaskList(const std::string& listId, const Json& body);
  bool deleteTaskList(const std::string& listId);
  Json insertTask(const std::string& listId, const Json& body);
  Json updateTask(const std::string& listId, const std::string& taskId, const Json& body,
                  const std::string& etag = {});
  bool deleteTask(const std::string& listId, const std::string& taskId);

  RequestLayer& layer() { return layer_; }

 private:
  std::string eventUrl(const std::string& calendarId, const std::string& eventId = {}) const;
  std::string taskUrl(const std::string& listId, const std::string& taskId = {}) const;
  RequestLayer& layer_;
};

}  // namespace gsync
