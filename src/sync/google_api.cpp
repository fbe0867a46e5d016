/*
 * Maps each calendar, calendar-list, colour, task-list and task operation to one HTTP call on the
 * request layer. Each method picks the verb and builds the path from fixed segments and ids passed
 * through encodeId; the layer sends the body and returns the parsed answer. Event writes add
 * sendUpdates=all only when asked to notify, updates and patches pass the caller's etag on, and
 * deletes return the layer's boolean. calendarOwnMembers and calendarEntryMembers copy named
 * members out of one calendar body, so it can be split between the calendar and the user's list
 * entry.
 */
#include "sync/google_api.h"

#include <array>

namespace gsync {
namespace {

// The template size must match the count of names in each initialiser.
constexpr std::array<const char*, 4> kCalendarMembers = {"summary", "description", "location", "timeZone"};
constexpr std::array<const char*, 8> kCalendarListEntryMembers = {
    "colorId", "backgroundColor", "foregroundColor", "hidden", "selected", "summaryOverride", "defaultReminders",
    "notificationSettings"};

// Copies each named member present in an object body, value unchanged; a missing name is left out
// rather than set to null, and a body that is not an object gives an empty object. Example:
// {"summary":"A","colorId":"3"} gives {"summary":"A"} with kCalendarMembers and {"colorId":"3"}
// with kCalendarListEntryMembers.
template <std::size_t N>
Json membersOf(const Json& body, const std::array<const char*, N>& names) {
  Json part = Json::object();
  if (!body.is_object()) return part;
  for (const char* name : names)
    if (const auto it = body.find(name); it != body.end()) part[name] = *it;
  return part;
}

// Returning an empty list when not notifying means the request carries no sendUpdates parameter at
// all.
QueryParameters notifying(bool notify) {
  if (!notify) return {};
  return {{"sendUpdates", "all"}};
}

}  // namespace

Json calendarOwnMembers(const Json& body) { return membersOf(body, kCalendarMembers); }
Json calendarEntryMembers(const Json& body) { return membersOf(body, kCalendarListEntryMembers); }

// An empty eventId gives the collection URL that insert posts to; otherwise the encoded id is
// appended as one more path segment, giving /calendar/v3/calendars/<calendar>/events/<event>.
std::string GoogleApi::eventUrl(const std::string& calendarId, const std::string& eventId) const {
  std::string url = layer_.api("/calendar/v3/calendars/" + encodeId(calendarId) + "/events");
  if (!eventId.empty()) url += "/" + encodeId(eventId);
  return url;
}

// Same shape as eventUrl, for the Tasks API.
std::string GoogleApi::taskUrl(const std::string& listId, const std::string& taskId) const {
  std::string url = layer_.api("/tasks/v1/lists/" + encodeId(listId) + "/tasks");
  if (!taskId.empty()) url += "/" + encodeId(taskId);
  return url;
}

Json GoogleApi::insertEvent(const std::string& calendarId, const Json& body, bool notify) {
  return layer_.sendJson("POST", eventUrl(calendarId), body, notifying(notify));
}

Json GoogleApi::updateEvent(const std::string& calendarId, const std::string& eventId, const Json& body,
                            bool notify, const std::string& etag) {
  return layer_.sendJson("PUT", eventUrl(calendarId, eventId), body, notifying(notify), etag);
}

Json GoogleApi::patchEvent(const std::string& calendarId, const std::string& eventId, const Json& body,
                           bool notify, const std::string& etag) {
  return layer_.sendJson("PATCH", eventUrl(calendarId, eventId), body, notifying(notify), etag);
}

// The optional client is handed to the layer unchanged.
bool GoogleApi::deleteEvent(const std::string& calendarId, const std::string& eventId, const std::string& etag,
                            base::HttpClient* client) {
  return layer_.deleteResource(eventUrl(calendarId, eventId), etag, client);
}

Json GoogleApi::insertCalendar(const Json& body) {
  return layer_.sendJson("POST", layer_.api("/calendar/v3/calendars"), body);
}

Json GoogleApi::patchCalendar(const std::string& calendarId, const Json& body) {
  return layer_.sendJson("PATCH", layer_.api("/calendar/v3/calendars/" + encodeId(calendarId)), body);
}

bool GoogleApi::deleteCalendar(const std::string& calendarId) {
  return layer_.deleteResource(layer_.api("/calendar/v3/calendars/" + encodeId(calendarId)));
}

Json GoogleApi::getCalendarListEntry(const std::string& calendarId) {
  return layer_.getJson(layer_.api("/calendar/v3/users/me/calendarList/" + encodeId(calendarId)));
}

Json GoogleApi::patchCalendarListEntry(const std::string& calendarId, const Json& body) {
  return layer_.sendJson("PATCH", layer_.api("/calendar/v3/users/me/calendarList/" + encodeId(calendarId)), body);
}

bool GoogleApi::deleteCalendarListEntry(const std::string& calendarId) {
  return layer_.deleteResource(layer_.api("/calendar/v3/users/me/calendarList/" + encodeId(calendarId)));
}

// `which` becomes the fields query parameter, so the answer holds only that part of the colour
// table.
Json GoogleApi::colours(const char* which) {
  return layer_.getJson(layer_.api("/calendar/v3/colors"), {{"fields", which}});
}

Json GoogleApi::insertTaskList(const Json& body) {
  return layer_.sendJson("POST", layer_.api("/tasks/v1/users/@me/lists"), body);
}

// Task lists are replaced with PUT and take no etag.
Json GoogleApi::updateTaskList(const std::string& listId, const Json& body) {
  return layer_.sendJson("PUT", layer_.api("/tasks/v1/users/@me/lists/" + encodeId(listId)), body);
}

bool GoogleApi::deleteTaskList(const std::string& listId) {
  return layer_.deleteResource(layer_.api("/tasks/v1/users/@me/lists/" + encodeId(listId)));
}

Json GoogleApi::insertTask(const std::string& listId, const Json& body) {
  return layer_.sendJson("POST", taskUrl(listId), body);
}

// Task writes never notify, so the parameter list is empty and only the etag is passed on.
Json GoogleApi::updateTask(const std::string& listId, const std::string& taskId, const Json& body,
                           const std::string& etag) {
  return layer_.sendJson("PUT", taskUrl(listId, taskId), body, {}, etag);
}

bool GoogleApi::deleteTask(const std::string& listId, const std::string& taskId) {
  return layer_.deleteResource(taskUrl(listId, taskId));
}

}  // namespace gsync
