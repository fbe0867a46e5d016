// The discovery checker finds what Google would refuse or ignore: each case
// is one request and the fault it must report (or none).
#include "support/discovery_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds the parsed discovery documents on the first call and gives every test the same instance,
// so the test data folder is read once per run. The second argument is the path that the cases
// below check as a form-encoded token request rather than as a discovery method.
const discovery::Documents& google() {
  static const discovery::Documents documents(std::string(DAYBOOK_SOURCE_DIR) + "/tests/data/google-discovery",
                                              "/o/oauth2/token");
  return documents;
}

// Puts each finding on its own line for failure messages. An empty vector gives an empty string,
// so a passing case adds nothing.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// Each case pairs an HTTP method and a path with the discovery method id it must resolve to. An
// empty id means no method matches. That covers both a path that no template fits and a path whose
// template exists only for other HTTP methods, as the DELETE on the calendar list shows.
TEST(DiscoveryCheck, AddressesNameTheirMethods) {
  struct Case {
    const char* method;
    const char* path;
    const char* id;
  };
  // An escaped "%40" and a bare "@" inside an id segment must each still fill one path parameter.
  // The literal "@me" segment of the tasks paths is matched as written.
  const Case cases[] = {
      {"GET", "/calendar/v3/users/me/calendarList", "calendar.calendarList.list"},
      {"PATCH", "/calendar/v3/users/me/calendarList/c_1%40group.calendar.google.com", "calendar.calendarList.patch"},
      {"GET", "/calendar/v3/calendars/minji.kim@gmail.com/events/e1", "calendar.events.get"},
      {"POST", "/calendar/v3/calendars/primary/events/quickAdd", "calendar.events.quickAdd"},
      {"POST", "/calendar/v3/calendars/primary/events", "calendar.events.insert"},
      {"PUT", "/tasks/v1/users/@me/lists/L1", "tasks.tasklists.update"},
      {"POST", "/tasks/v1/lists/L1/tasks/t1/move", "tasks.tasks.move"},
      // One template, told apart by the resource name's pattern.
      {"GET", "/v1/contactGroups/family", "people.contactGroups.get"},
      {"GET", "/v1/people/c123", "people.people.get"},
      {"GET", "/v1/people/me/connections", "people.people.connections.list"},
      {"PATCH", "/v1/people/c123:updateContact", "people.people.updateContact"},
      {"POST", "/v1/people:batchUpdateContacts", "people.people.batchUpdateContacts"},
      {"GET", "/v1/contactGroups:batchGet", "people.contactGroups.batchGet"},
      {"GET", "/calendar/v3/calendars/primary/events/e1/nothing", ""},
      {"DELETE", "/calendar/v3/users/me/calendarList", ""},
  };
  // The method and path are streamed into the failure message because this loop has no
  // SCOPED_TRACE. Without them a failure would not say which case it was.
  for (const Case& c : cases) EXPECT_EQ(google().methodId(c.method, c.path), c.id) << c.method << " " << c.path;
}

// Each case names a request and a fragment of the single finding it must produce. The finding only
// has to contain the fragment, not equal it.
TEST(DiscoveryCheck, EachFaultIsReportedAndConformingRequestsPass) {
  struct Case {
    const char* name;
    discovery::Request request;
    const char* fault;  // a part of the one line expected; "" for none
  };
  // The end time has no offset but does carry timeZone, which the checker accepts; the later case
  // that has neither is refused. The body also has recurrence, reminders, attendees and extended
  // properties, so this one passing case covers most members of the event schema.
  const std::string event =
      R"({"summary": "회의", "start": {"dateTime": "2025-03-20T10:00:00+09:00", "timeZone": "Asia/Seoul"},
          "end": {"dateTime": "2025-03-20T11:00:00", "timeZone": "Asia/Seoul"},
          "attendees": [{"email": "a@example.com", "responseStatus": "accepted"}],
          "reminders": {"useDefault": false, "overrides": [{"method": "popup", "minutes": 10}]},
          "recurrence": ["RRULE:FREQ=WEEKLY;BYDAY=WE", "EXDATE;TZID=Asia/Seoul:20250326T100000"],
          "colorId": "5", "extendedProperties": {"private": {"a": "b"}}})";
  // Builds six popup overrides whose minutes run 0 to 5. After the fifth item (i == 4) the text so
  // far is copied into fiveOverrides, so the two lists differ only by the last override.
  std::string fiveOverrides, sixOverrides;
  for (int i = 0; i < 6; ++i) {
    // The separator is added only when i is non-zero, so the list has no leading comma: i = 0
    // writes one object, and each later i appends ", " and the next one.
    sixOverrides += (i ? ", " : "") + std::string(R"({"method": "popup", "minutes": )") + std::to_string(i) + "}";
    if (i == 4) fiveOverrides = sixOverrides;
  }
  // Wraps a list of overrides in an all-day event that is otherwise valid, so the count is the
  // only fault in the six-override case.
  const auto reminders = [](const std::string& overrides) {
    return R"({"start": {"date": "2025-03-20"}, "end": {"date": "2025-03-21"},
               "reminders": {"useDefault": false, "overrides": [)" + overrides + "]}}";
  };
  // In the long-title case, 1,023 letters plus one four-byte character make 1,024 code points but
  // 1,025 UTF-16 units. The refusal therefore shows that the limit is counted in units.
  const Case cases[] = {
      {"a list with its paging", {"GET", "/calendar/v3/users/me/calendarList", "maxResults=250&pageToken=abc", ""}, ""},
      {"a common parameter", {"GET", "/calendar/v3/colors", "fields=calendar", ""}, ""},
      {"an event with everything", {"POST", "/calendar/v3/calendars/primary/events", "sendUpdates=all", event}, ""},
      {"five override reminders", {"POST", "/calendar/v3/calendars/primary/events", "", reminders(fiveOverrides)}, ""},
      {"six override reminders", {"POST", "/calendar/v3/calendars/primary/events", "", reminders(sixOverrides)},
       "reminders.overrides: 6 items, at most 5"},
      {"the deprecated notification switch",
       {"POST", "/calendar/v3/calendars/primary/events", "sendNotifications=true", event}, "?sendNotifications: deprecated"},
      {"a value outside the enum", {"DELETE", "/calendar/v3/calendars/primary/events/e1", "sendUpdates=yes", ""},
       "\"yes\" is not one of the allowed values"},
      {"a page over the maximum", {"GET", "/tasks/v1/lists/L1/tasks", "maxResults=101", ""}, "101 is above 100"},
      {"not an integer", {"GET", "/tasks/v1/users/@me/lists", "maxResults=ten", ""}, "is not an integer"},
      {"not a boolean", {"GET", "/tasks/v1/lists/L1/tasks", "showHidden=yes", ""}, "is not true or false"},
      {"an undeclared parameter", {"GET", "/tasks/v1/users/@me/lists", "showDeleted=true", ""},
       "?showDeleted: not a parameter of the method"},
      {"a sync token with showDeleted=false",
       {"GET", "/calendar/v3/calendars/primary/events", "syncToken=t&showDeleted=false", ""},
       "showDeleted=false is not allowed with it"},
      {"a sync token with a time bound",
       {"GET", "/calendar/v3/calendars/primary/events", "syncToken=t&timeMin=2025-03-01T00:00:00Z", ""},
       "cannot be given with timeMin"},
      {"an event time without offset or zone",
       {"PUT", "/calendar/v3/calendars/c1/events/e1", "",
        R"({"start": {"dateTime": "2025-03-20T10:00:00"}, "end": {"date": "2025-03-21"}})"},
       "start.dateTime: \"2025-03-20T10:00:00\" has no offset and no timeZone"},
      {"a time without offset in the address",
       {"GET", "/calendar/v3/calendars/primary/events", "timeMin=2025-03-01T00:00:00", ""}, "is not an RFC 3339 time"},
      {"a field mask with an unknown field",
       {"GET", "/v1/people/me/connections", "personFields=names,nicknamez&pageSize=1000", ""},
       "\"nicknamez\" is not a field of the mask"},
      {"colour members sent to the calendar",
       {"PATCH", "/calendar/v3/calendars/c1", "", R"({"summary": "회사", "colorId": "3"})"},
       "body.colorId: not a member of the request schema"},
      {"an empty patch", {"PATCH", "/calendar/v3/users/me/calendarList/c1", "", "{}"}, "an empty patch"},
      {"a member of the wrong type", {"PATCH", "/calendar/v3/users/me/calendarList/c1", "", R"({"selected": "true"})"},
       "string where true or false belongs"},
      {"an unknown member deep in an array",
       {"PUT", "/calendar/v3/calendars/c1/events/e1", "",
        R"({"start": {"date": "2025-03-20"}, "end": {"date": "2025-03-21"}, "attendees": [{"email": "a@example.com", "mail": "x"}]})"},
       "attendees[0].mail: not a member"},
      {"an attendee that is no address",
       {"POST", "/calendar/v3/calendars/c1/events", "",
        R"({"start": {"date": "2025-03-20"}, "end": {"date": "2025-03-21"}, "attendees": [{"email": "김민지 <m@example.com>"}]})"},
       "is not an e-mail address"},
      {"a reminder without minutes",
       {"POST", "/calendar/v3/calendars/c1/events", "",
        R"({"start": {"date": "2025-03-20"}, "end": {"date": "2025-03-21"}, "reminders": {"overrides": [{"method": "popup"}]}})"},
       "overrides[0].minutes: required and missing"},
      {"an insert without an end",
       {"POST", "/calendar/v3/calendars/c1/events", "", R"({"start": {"date": "2025-03-20"}})"}, "body.end: required"},
      {"a recurring event without a zone",
       {"POST", "/calendar/v3/calendars/c1/events", "",
        R"({"start": {"dateTime": "2025-03-20T10:00:00+09:00"}, "end": {"dateTime": "2025-03-20T11:00:00+09:00", "timeZone": "Asia/Seoul"}, "recurrence": ["RRULE:FREQ=DAILY"]})"},
       "start.timeZone: required for a recurring event"},
      {"a start line in the recurrence",
       {"POST", "/calendar/v3/calendars/c1/events", "",
        R"({"start": {"date": "2025-03-20"}, "end": {"date": "2025-03-21"}, "recurrence": ["DTSTART:20250320"]})"},
       "is not one of the allowed lines"},
      {"a task title over 1,024 UTF-16 units",
       {"PATCH", "/tasks/v1/lists/L1/tasks/t1", "", R"({"title": ")" + std::string(1023, 'x') + "\xF0\x9F\x93\x9D\"}"},
       "title: longer than 1024 characters"},
      {"a task status outside its values", {"PUT", "/tasks/v1/lists/L1/tasks/t1", "", R"({"status": "done"})"},
       "\"done\" is not one of the allowed values"},
      {"a body sent where none is taken", {"POST", "/tasks/v1/lists/L1/clear", "", "{}"}, "takes none"},
      {"a body that is not JSON", {"POST", "/tasks/v1/users/@me/lists", "", "title=x"}, "not JSON"},
      {"an unknown address", {"GET", "/calendar/v3/nothing", "", ""}, "no method of the documents"},
      {"a refresh",
       {"POST", "/o/oauth2/token", "", "client_id=a&client_secret=masked&refresh_token=masked&grant_type=refresh_token"},
       ""},
      {"a refresh without its token", {"POST", "/o/oauth2/token", "", "client_id=a&grant_type=refresh_token"},
       "refresh_token missing"},
      {"a grant with an unknown field",
       {"POST", "/o/oauth2/token", "",
        "code=masked&client_id=a&redirect_uri=http%3A%2F%2F127.0.0.1%3A1%2F&grant_type=authorization_code&scope=x"},
       "scope is not a field of the grant"},
      {"the user info", {"GET", "/oauth2/v3/userinfo", "", ""}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // check returns every finding for the request; a conforming request gives an empty vector.
    const std::vector<std::string> found = google().check(c.request);
    if (std::string(c.fault).empty()) {
      EXPECT_TRUE(found.empty()) << joined(found);
    } else {
      // Exactly one finding is required, so each case must provoke only the fault it names. ASSERT
      // leaves the test before found[0] is read when the vector is empty, which also skips the
      // remaining cases.
      ASSERT_EQ(found.size(), 1u) << joined(found);
      // Only a substring has to match, so the wording around the fragment can change without
      // breaking the case.
      EXPECT_NE(found[0].find(c.fault), std::string::npos) << found[0];
    }
  }
}

// utf16Length counts UTF-16 code units of UTF-8 input. ASCII letters and each three-byte Hangul
// syllable count one; the four-byte sequence counts two, as a surrogate pair.
TEST(DiscoveryCheck, LengthsCountUtf16CodeUnits) {
  EXPECT_EQ(discovery::utf16Length(""), 0u);
  EXPECT_EQ(discovery::utf16Length("abc"), 3u);
  EXPECT_EQ(discovery::utf16Length("한글"), 2u);
  EXPECT_EQ(discovery::utf16Length("\xF0\x9F\x93\x9D"), 2u);
}

}  // namespace
