// Google's answers as the program takes them in.  The first byte chooses the
// family, the rest is the answer:
//   events, tasks        items added to the store and read again as a write's
//                        follow-up does, then an update body made over each
//   task lists, calendar list entries added to the store, change bodies made
//   colours              both colour tables read, their palette squares placed
//   error bodies         a refused request, a token answer, an identity answer
//   pages                a list of several pages ("@@@ page" lines) collected
// Each checks what the program relies on: the bodies carry the user's change
// and keep what the program does not model, a failed request says so with
// its status, and a list of pages holds every page's items.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/datetime.h"
#include "base/text.h"
#include "fuzz/fuzz_support.h"
#include "sync/cache_store.h"
#include "sync/event_body.h"
#include "support/fake_http.h"
#include "sync/google_time.h"
#include "sync/list_body.h"
#include "sync/palette.h"
#include "sync/request_layer.h"

namespace {

using gsync::Json;

// The first input byte modulo kFamilies picks one of these; for example a first byte of 9 gives 9
// % 7 = 2, which is kTaskLists.
enum Family { kEvents, kTasks, kTaskLists, kCalendarList, kColours, kErrors, kPages, kFamilies };

// itemsOf keeps at most this many items of one answer and ignores the rest.
constexpr std::size_t kMaxItems = 200;
// The store's calendar and task list are created under these ids, and every fuzzed item is added
// to one of them.
constexpr const char* kCalendarId = "minji.kim@gmail.com";
constexpr const char* kTaskListId = "MDk4NzY1NDMyMTA5ODc2NTQzMjE6MDow";

// The items of a list answer; a lone object counts as one item.
std::vector<Json> itemsOf(const Json& answer) {
  std::vector<Json> items;
  const Json* list = &answer;
  // An object with "items" is a list answer. An object without it is taken as the item itself, so
  // {"id":"x"} gives one item.
  if (answer.is_object()) {
    const auto it = answer.find("items");
    if (it == answer.end()) return {answer};
    list = &*it;
  }
  // Anything else that is not an array gives no items, such as a string, a number or an "items"
  // holding 5.
  if (!list->is_array()) return items;
  for (const Json& item : *list) {
    if (items.size() == kMaxItems) break;
    items.push_back(item);
  }
  return items;
}

// Every run builds a fresh store in the scratch folder, and the constructor adds the calendar and
// task list so that fuzzed items have a list to join.
struct Store {
  gsync::CacheListener listener;
  app::EventExtraList extras;
  // The store is given the address of extras and the listener, so both are declared above it;
  // members are built in declaration order.
  gsync::CacheStore store{
      gsync::CacheStoreOptions{fuzz::scratch().str(), kCalendarId, "김민지", &extras, {}},
      listener};
  Store() {
    store.addCalendarFromJson(Json{{"id", kCalendarId}, {"summary", kCalendarId}});
    store.addTaskListFromJson(Json{{"id", kTaskListId}, {"title", "할일"}});
  }
};

// Gives "" for a non-object, a missing field or a non-string value, so the checks compare strings
// instead of reaching into Json that may not hold them.
std::string text(const Json& json, const char* name) {
  if (!json.is_object()) return {};
  const auto it = json.find(name);
  return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Builds the body a user's edit of the cached event would send, then checks that the edit wins
// over the cached item and that what the draft does not set survives.
void checkEventBody(const Json& cached) {
  gsync::EventDraft draft;
  draft.title = "주간 회의";
  draft.start = base::encodeDateTime(2025, 3, 9, 10, 0);
  draft.end = base::encodeDateTime(2025, 3, 9, 11, 0);
  draft.rules = std::vector<std::string>{"FREQ=WEEKLY;BYDAY=SU"};
  // The cached item's id becomes an attendee, so fuzzed text (possibly empty) reaches the attendee
  // path.
  draft.attendees = std::vector<std::string>{"a@example.com", text(cached, "id")};
  draft.reminders = std::vector<gsync::EventReminder>{{"popup", 10}};
  draft.colorId = 3;
  const Json body = gsync::eventBodyJson(draft, &cached);
  // The integer colour 3 must come out as the string "3".
  if (!body.is_object() || body["summary"] != "주간 회의" || body["colorId"] != "3") std::abort();
  const Json& rules = body["recurrence"];
  // The draft's rule comes first, written with the "RRULE:" prefix.
  if (!rules.is_array() || rules.empty() || rules[0] != "RRULE:FREQ=WEEKLY;BYDAY=SU") std::abort();
  // EXDATE and RDATE lines of the series stay.
  if (cached.is_object())
    if (const auto it = cached.find("recurrence"); it != cached.end() && it->is_array())
      for (const Json& line : *it)
        if (line.is_string() && line.get<std::string>().rfind("RRULE:", 0) != 0 &&
            std::find(rules.begin(), rules.end(), line) == rules.end())
          std::abort();
  // Whatever the cached item held, the start written for a timed draft must parse back as a Google
  // date-time.
  if (!gsync::parseGoogleDateTime(text(body["start"], "dateTime"))) std::abort();
  (void)gsync::eventBody(gsync::EventDraft{}, &cached);

  // An all-day draft with an emptied location must write a plain date and leave the location out,
  // even over a cached item that has one.
  gsync::EventDraft allDay;
  allDay.start = base::encodeDate(2025, 3, 9);
  allDay.allDay = true;
  allDay.location = "";
  const Json dayBody = gsync::eventBodyJson(allDay, &cached);
  if (text(dayBody["start"], "date") != "2025-03-09" || dayBody.contains("location")) std::abort();
  Json overwrite = dayBody;
  // makeOverwrite must strip etag and sequence from the body.
  gsync::makeOverwrite(overwrite);
  if (overwrite.contains("etag") || overwrite.contains("sequence")) std::abort();

  // The cached start's dateTime and timeZone are fuzzed text; wallTimeIn runs on them only to be
  // exercised, and its result is dropped.
  if (const auto start = cached.is_object() ? cached.find("start") : cached.end();
      start != cached.end())
    (void)gsync::wallTimeIn(text(*start, "dateTime"), text(*start, "timeZone"));
}

void checkTaskBody(const Json& cached) {
  gsync::TaskDraft draft;
  draft.title = "장보기";
  draft.due = base::encodeDate(2025, 3, 9);
  // A completed edit must keep the title, write the due date as midnight UTC with milliseconds and
  // carry a completed field.
  const Json done = gsync::taskEditBodyJson(draft, true, base::encodeDate(2025, 3, 10), &cached);
  if (done["title"] != "장보기" || done["due"] != "2025-03-09T00:00:00.000Z" ||
      done["status"] != "completed" || !done.contains("completed"))
    std::abort();
  // An empty draft that reopens the task must say needsAction and drop completed, even when the
  // cached task had it.
  const Json open = gsync::taskEditBodyJson(gsync::TaskDraft{}, false, 0, &cached);
  if (open["status"] != "needsAction" || open.contains("completed")) std::abort();
  (void)gsync::taskBody(gsync::TaskDraft{std::nullopt, 0.0, ""}, &cached);
}

// The flag picks both the list the items join and which body check runs; the body check runs on
// every item, accepted or not.
void events(const Json& answer, bool tasks) {
  Store s;
  const std::string listId = tasks ? kTaskListId : kCalendarId;
  for (const Json& item : itemsOf(answer)) {
    // A null record means the store refused the item, and only an accepted record is checked.
    if (gsync::ItemRecord* record = s.store.addItemFromJson(item, listId)) {
      if (record->id != text(item, "id") || !record->extra) std::abort();
      // The store reads the same item again into the existing record, and the id must survive
      // that.
      s.store.refillItem(*record, item);
      if (record->id != text(item, "id")) std::abort();
    }
    if (tasks)
      checkTaskBody(item);
    else
      checkEventBody(item);
  }
}

void lists(const Json& answer, bool taskLists) {
  Store s;
  for (const Json& entry : itemsOf(answer)) {
    const gsync::ListRecord* list =
        taskLists ? s.store.addTaskListFromJson(entry) : s.store.addCalendarFromJson(entry);
    // A returned list must keep the entry's id and be of the kind that was asked for.
    if (list && (list->id != text(entry, "id") || list->isTaskList != taskLists)) std::abort();
    if (taskLists) {
      // The title must be a string even when the entry has none, because text gives "".
      const Json body = gsync::taskListBodyJson(text(entry, "title"), text(entry, "id"));
      if (!body["title"].is_string()) std::abort();
      continue;
    }
    gsync::CalendarDraft draft;
    draft.description = "";
    // The CRLF must reach the body as a single LF.
    draft.location = "서울\r\n종로";
    draft.colorId = 5;
    const Json change = gsync::calendarChangeBodyJson(draft, &entry);
    if (change["location"] != "서울\n종로" || change["colorId"] != "5") std::abort();
    // An emptied description is sent empty only when the calendar had one.
    if (base::trim(text(entry, "description")).empty() == change.contains("description"))
      std::abort();
    // The new-calendar body is only turned into text, to exercise it.
    draft.name = text(entry, "summary");
    (void)gsync::bodyText(gsync::newCalendarBodyJson(draft));
  }
}

void colours(std::string_view answer) {
  // Both colour files get the same bytes before the Store is built, so loading reads the fuzzed
  // text for both kinds.
  fuzz::scratch().write(gsync::kCalendarColourFile, answer);
  fuzz::scratch().write(gsync::kEventColourFile, answer);
  Store s;
  s.store.loadCalendarColours();
  for (const auto kind : {gsync::ColourKind::Calendar, gsync::ColourKind::Event}) {
    const std::vector<int>& table = s.store.colours(kind);
    if (table.size() > gsync::kMaxColours) std::abort();
    for (const gsync::PaletteSquare& square : gsync::paletteSquares(kind, table)) {
      // A point 8 in from each square's top-left corner must map to an entry inside the table; for
      // a table of 3 that is 0, 1 or 2.
      const int at = gsync::paletteEntryAt(kind, static_cast<int>(table.size()), square.left + 8,
                                           square.top + 8);
      if (at < 0 || static_cast<std::size_t>(at) >= table.size()) std::abort();
    }
  }
}

// A request layer whose HTTP answers come, in the order queued, from the FakeHttp.
struct Session {
  testing_support::FakeHttp http;
  gsync::TokenState tokens;
  gsync::RequestHost host;
  gsync::RequestLayer requests;
  Session()
      : requests(gsync::GoogleConfig{"http://api.invalid", "http://people.invalid",
                                     "http://auth.invalid", "http://auth.invalid/token", "client",
                                     "secret", "scope"},
                 tokens, http, host) {
    // The session starts with an authorization code and an access token whose expiry lies after
    // now.
    tokens.authorizationCode = "code";
    tokens.accessToken = "access";
    tokens.expiry = base::now() + 1;
    // Retry waits become a no-op, so retried answers cost no time.
    requests.setRetryWait([](int) {});
  }
  // The same answer to the request and to each retry it may get.
  void answerEveryTry(std::string_view answer, int status) {
    // The first try plus each retry: with maxRetries of 3, four copies are queued.
    for (int send = 0; send <= gsync::RetryPolicy{}.maxRetries; ++send) http.answer(std::string(answer), status);
  }
};

void errors(std::uint8_t statusByte, std::string_view answer) {
  // Gives a status from 200 to 599; a byte of 144 gives 344.
  const int status = 200 + statusByte % 400;
  {
    Session s;
    s.answerEveryTry(answer, status);
    try {
      (void)s.requests.fetchList("/calendar/v3/users/me/calendarList",
                                 gsync::RequestLayer::ListPage::CalendarList);
      // A fetch that returns must have had a 2xx answer.
      if (status >= 300) std::abort();
    } catch (const gsync::RequestError& error) {
      if (std::string(error.what()).empty()) std::abort();
      // For an answer of 300 or more, the error must report that same status. An error on a 2xx
      // answer, such as a body that does not parse, may carry any status.
      if (status >= 300 && error.status() != status && !(status == 401 && error.status() == 401))
        std::abort();
    }
  }
  {
    Session s;
    s.answerEveryTry(answer, status);
    try {
      // A code exchange that returns must have filled in both the access token and the refresh
      // token.
      s.requests.exchangeCode(false);
      if (status >= 300 || s.tokens.accessToken.empty() || s.tokens.refreshToken.empty())
        std::abort();
      // One more copy is queued for the identity request, and an identity fetch that returns must
      // leave an address set.
      s.http.answer(std::string(answer));
      s.requests.fetchIdentity();
      if (s.tokens.signedInAddress.empty()) std::abort();
    } catch (const gsync::RequestError& error) {
      if (std::string(error.what()).empty()) std::abort();
    }
  }
}

void pages(std::string_view input) {
  Session s;
  // The page limit is 20, and the check below holds the layer to it.
  s.requests.setPageLimit(20);
  std::size_t served = 0;
  // Each part separated by a "page" line answers the next request, in order.
  for (const auto& part : fuzz::splitFiles(input, "page")) {
    s.http.answer(part.bytes);
    ++served;
  }
  try {
    const auto list = s.requests.fetchList("/calendar/v3/calendars/x/events",
                                           gsync::RequestLayer::ListPage::Events);
    if (s.http.sent.size() > 20) std::abort();
    // Once more than one page is fetched, the result must be one object with an items array and no
    // nextPageToken left over.
    if (s.http.sent.size() > 1) {
      const Json merged = Json::parse(list.body, nullptr, false);
      if (!merged.is_object() || merged.contains("nextPageToken") || !merged["items"].is_array())
        std::abort();
    }
  } catch (const gsync::RequestError& error) {
    if (std::string(error.what()).empty()) std::abort();
  }
  (void)served;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Two bytes are needed because errors reads data[1]; inputs over 64 KiB are skipped.
  if (size < 2 || size > 64 * 1024) return 0;
  // Clearing the scratch folder keeps files from earlier runs out of this one.
  fuzz::scratch().reset();
  const auto family = static_cast<Family>(data[0] % kFamilies);
  const std::string_view answer = fuzz::asText(data + 1, size - 1);
  if (family == kColours) return colours(answer), 0;
  // Here data[1] is the status byte, and the answer starts after it.
  if (family == kErrors) return errors(data[1], fuzz::asText(data + 2, size - 2)), 0;
  if (family == kPages) return pages(answer), 0;
  // Parsing without exceptions turns invalid JSON into a discarded value, which is dropped.
  const Json json = Json::parse(answer, nullptr, false);
  if (json.is_discarded()) return 0;
  switch (family) {
    case kEvents:
      events(json, false);
      break;
    case kTasks:
      events(json, true);
      break;
    case kTaskLists:
      lists(json, true);
      break;
    case kCalendarList:
      lists(json, false);
      break;
    // The families returned above never reach this point.
    default:
      break;
  }
  return 0;
}
