/*
 * Builds the JSON request bodies for calendar writes, task-list writes and task edits from what
 * the user typed. Every typed text goes through bodyTextOf, which turns each line break into "\n"
 * and trims. A change body is compared with the cached entry, when one is given, so only members
 * that differ remain. An emptied text is sent only when the cached text was not blank. Task edits
 * start from taskBodyJson's body and then set or clear the completion members.
 */
#include "sync/list_body.h"

#include "base/text.h"

namespace gsync {
namespace {

// The cached member's text; "" when there is no cached object, no such member, or the member is
// not a string.
std::string cachedText(const Json* cached, const char* name) {
  if (!cached || !cached->is_object()) return {};
  const auto it = cached->find(name);
  return it != cached->end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A text member of a change: set, or emptied when the calendar had one.
void setChangedText(Json& body, const char* name, const std::optional<std::string>& typed, const Json* cached) {
  if (!typed) return;
  const std::string value = bodyTextOf(*typed);
  // An empty value is kept only when the cached text had something, so the calendar clears it;
  // empty over empty or absent adds nothing.
  if (!value.empty() || !base::trim(cachedText(cached, name)).empty()) body[name] = value;
}

std::string zoneOf(const std::string& typed) {
  const std::string zone = base::trim(typed);
  return zone.empty() ? std::string(kDefaultTimeZone) : zone;
}

}  // namespace

std::string bodyTextOf(const std::string& typed) {
  std::string text;
  text.reserve(typed.size());
  for (std::size_t i = 0; i < typed.size(); ++i) {
    // Each "\r\n" pair and each lone "\r" becomes one "\n": "a\r\nb\rc" gives "a\nb\nc".
    if (typed[i] == '\r') {
      text += '\n';
      if (i + 1 < typed.size() && typed[i + 1] == '\n') ++i;
    } else {
      text += typed[i];
    }
  }
  return base::trim(text);
}

// Indent 1 with spaces puts one member per line; ensure_ascii is off, so Korean stays as UTF-8,
// and invalid UTF-8 is replaced rather than throwing.
std::string bodyText(const Json& body) { return body.dump(1, ' ', false, Json::error_handler_t::replace); }

Json newCalendarBodyJson(const CalendarDraft& draft) {
  Json body = Json::object();
  body["summary"] = base::trim(draft.name.value_or(std::string()));
  if (const std::string text = bodyTextOf(draft.description.value_or(std::string())); !text.empty())
    body["description"] = text;
  if (const std::string text = bodyTextOf(draft.location.value_or(std::string())); !text.empty())
    body["location"] = text;
  body["timeZone"] = zoneOf(draft.timeZone.value_or(std::string()));
  return body;
}

Json calendarChangeBodyJson(const CalendarDraft& draft, const Json* cached) {
  Json body = Json::object();
  if (draft.name) body["summary"] = base::trim(*draft.name);
  setChangedText(body, "description", draft.description, cached);
  setChangedText(body, "location", draft.location, cached);
  if (draft.colorId) {
    body["colorId"] = std::to_string(*draft.colorId);
    body["selected"] = true;
  }
  if (draft.timeZone) body["timeZone"] = zoneOf(*draft.timeZone);
  // What the calendar has already is not sent again: a dialog closed
  // without a change sends nothing at all.
  if (cached && cached->is_object())
    for (auto it = body.begin(); it != body.end();)
      it = cached->contains(it.key()) && cached->at(it.key()) == it.value() ? body.erase(it) : std::next(it);
  return body;
}

std::string taskListTitleRefusal(const std::string& title) {
  if (googleTextLength(base::trim(title)) <= kMaxTaskListTitleLength) return {};
  return "할일 목록 이름은 1,024자를 넘을 수 없습니다.";
}

Json taskListBodyJson(const std::string& title, const std::string& id) {
  Json body = Json::object();
  if (!id.empty()) body["id"] = id;
  body["title"] = base::trim(title);
  return body;
}

Json taskEditBodyJson(const TaskDraft& draft, std::optional<bool> done, base::DateTime today, const Json* cached) {
  Json body = taskBodyJson(draft, cached);
  if (!done) return body;
  if (*done) {
    // Done in the cache means status "completed" with a non-empty completed time; then only the
    // status is written here and no new time is set.
    const bool wasDone = cachedText(cached, "status") == "completed" && !cachedText(cached, "completed").empty();
    body["status"] = "completed";
    if (!wasDone) body["completed"] = dateText(today) + "T00:00:00.000Z";
  } else {
    body["status"] = "needsAction";
    // Reopening removes any "completed" member the draft's body carried.
    body.erase("completed");
  }
  return body;
}

}  // namespace gsync
