// Every kind of Google request against every failure the stand-in injects,
// over a real socket: no crash, a Korean message that names what happened,
// and a cache folder byte for byte as before a failed write.  Failures that
// pass (a rate limit, a short server trouble, an expired token) must leave
// the new state.  Prints the table kind x fault -> outcome.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/address_book.h"
#include "addressbook/address_editor.h"
#include "addressbook/google_sync.h"
#include "app/settings.h"
#include "base/datetime.h"
#include "base/files.h"
#include "base/http.h"
#include "base/text.h"
#include "mail/new_mail_event.h"
#include "standin.h"
#include "sync/cache_patch.h"
#include "sync/cache_text.h"
#include "sync/event_body.h"
#include "support/temp_folder.h"
#include "sync/google_session.h"

namespace {

namespace fs = std::filesystem;
namespace ab = addressbook;
using PlainJson = nlohmann::json;

// The primary calendar's id, also given to the store as its googleId; the kinds expect the seeded
// account to hold this calendar.
constexpr const char* kPrimary = "minji.kim@gmail.com";
// A second calendar of the seed, used by the event download and by the calendar update and delete
// kinds.
constexpr const char* kFamily = "c_1f8d4e6a9b2c3d5e7f0a1b2c3d4e5f6a@group.calendar.google.com";
// Task list ids taken as they stand from the seed: kTodo for the task kinds, kShopping below for
// the task list update and delete.
constexpr const char* kTodo = "MDk4NzY1NDMyMTA5ODc2NTQzMjE6MDow";
constexpr const char* kShopping = "ZkxxR1B4cTNCX2VKX0VvUg";
// The slow fault's timeout: that answer waits 1500 ms, so at 300 ms the request gives up well
// before it, and runCase wants the whole run under 1.2 s.
constexpr long kShortTimeoutMs = 300;

using Snapshot = std::map<std::string, std::string>;

// Maps each regular file's path, relative to root, to its bytes, so two snapshots compare byte for
// byte with ==; an unreadable file stays in as "<unreadable>" rather than dropping out. Cache and
// bees both lie under root, so both are covered.
Snapshot snapshot(const std::string& root) {
  Snapshot files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), root).string()] = base::readBytes(entry.path().string()).value_or("<unreadable>");
  return files;
}

// Whether the text holds a Hangul syllable (U+AC00 to U+D7A3).
bool hasHangul(const std::string& text) {
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if ((b0 & 0xF0) != 0xE0) continue;
    // UTF-8 decoding of three bytes: EA B0 80 gives 0xA000 | 0xC00 | 0 = 0xAC00, the lower end of
    // the range.
    const unsigned code = ((b0 & 0x0F) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                          (static_cast<unsigned char>(text[i + 2]) & 0x3F);
    if (code >= 0xAC00 && code <= 0xD7A3) return true;
  }
  return false;
}

std::string events(const std::string& calendarId) {
  // The events path of a calendar with its id passed through encodeId, the form used both for
  // fault patterns and for the direct server reads.
  return "/calendar/v3/calendars/" + gsync::encodeId(calendarId) + "/events";
}

// Hundreds of cache folders are written and dropped: in memory when the
// machine has a memory file system, so that the atomic writes' syncs cost nothing.
fs::path scratchRoot() {
  std::error_code error;
  // The error_code overload keeps a missing /dev/shm from throwing; without write access there,
  // the system temp folder is used.
  if (fs::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return fs::temp_directory_path();
}

struct QuietHost final : gsync::RequestHost {
  int signIns = 0;
  // Counts sign-in requests for the SessionEnds check; pause returns at once, so no case blocks.
  void signInNeeded() override { ++signIns; }
  void pause(int) override {}
};

// One kind x fault run: a fresh account on the stand-in, a fresh cache
// folder read whole from it, a session whose retry waits are only written down.
struct Case {
  standin::Server& server;
  // Declaration order matters: folder is built first, and root, cache and bees are then derived
  // from its path in that order.
  testsupport::TempFolder folder{scratchRoot()};
  std::string root = folder.folder(), cache = root + "cache/", bees = root + "bees/";
  QuietHost host;
  std::unique_ptr<gsync::GoogleSession> session;
  gsync::CacheStore* store = nullptr;
  app::EventExtraList extras;
  std::vector<int> waits;
  std::string token;
  // What the kind keeps between its preparation and its run.
  std::string itemId;
  // What deleteQueued returns: 0 is wanted after success and 1 when the queued line was refused.
  int refused = 0;
  app::AppSettings settings;
  ab::AddressBook shared;
  std::unique_ptr<ab::AddressEditor> editor;
  std::unique_ptr<ab::ContactsSyncRun> contacts;

  explicit Case(standin::Server& s) : server(s) {
    fs::create_directories(cache);
    fs::create_directories(bees);
    server.reset();
    token = server.issueAccessToken();
    gsync::GoogleSessionOptions options;
    options.cacheFolder = cache;
    options.config.apiBase = server.baseUrl();
    options.config.tokenUrl = server.baseUrl() + "/o/oauth2/token";
    options.config.clientId = "daybook-test";
    options.config.clientSecret = "secret";
    session = std::make_unique<gsync::GoogleSession>(options, &host);
    // The stored tokens make the session count as signed in, with an expiry ahead of now, so the
    // first request goes out without a refresh and only a 401 fault forces one.
    gsync::TokenState& tokens = session->tokens();
    tokens.authorizationCode = "stored";
    tokens.accessToken = token;
    tokens.refreshToken = "stored-refresh";
    tokens.expiry = base::now() + 1.0 / 24;
    // Retry waits are recorded, not slept: a 429 leaves {1000}, and a repeatable kind under a 5xx
    // leaves three entries.
    session->requests().setRetryWait([this](int ms) { waits.push_back(ms); });
    gsync::CacheStoreOptions storeOptions;
    storeOptions.googleId = kPrimary;
    storeOptions.myName = "김민지";
    storeOptions.extras = &extras;
    store = &session->buildStore(storeOptions);
    session->run([&] { store->enterChain(); });
    if (!session->chain()->failures.empty()) throw std::runtime_error("load: " + session->chain()->failures.front());
  }
  ~Case() {
    // contacts is built over *session, so it is released first; both go while folder, destroyed
    // after them, still holds its files.
    contacts.reset();
    session.reset();
  }

  void requests(const std::function<void(gsync::RequestLayer&)>& operation) {
    session->run([&] { operation(session->requests()); });
  }
  // A change made on Google meanwhile is told as the conflict it is, as the
  // command line without --force tells it.
  struct RaiseConflict final : gsync::WritePrompter {
    // Answers the overwrite question by throwing a 412 marked as conflict, so a conditional kind
    // under a 412 ends with conflict() true and the conflict text.
    bool overwrite(const std::string& question) override { throw gsync::RequestError(question, 412, true); }
  } raiseConflict;
  gsync::Json body;  // the write's body, made before the snapshot
  PlainJson cached(const std::string& listId, const std::string& id) const {
    // Reads the item from the cache files rather than the store and converts it through its text
    // into nlohmann json; a missing item gives a null json, which the deletion checks test with
    // is_null.
    const std::optional<gsync::Json> item = gsync::cachedItem(cache, listId, id);
    return item ? PlainJson::parse(item->dump()) : PlainJson();
  }
  std::string etagOf(const std::string& listId, const std::string& id) const {
    // An item without an etag gives an empty string, which the conditional kinds then send.
    return cached(listId, id).value("etag", "");
  }
  // The server's answer for a path, read with a token of its own.
  base::HttpResponse get(const std::string& path) const {
    base::HttpRequest request;
    request.url = server.baseUrl() + path;
    // Sent on a fresh client with the case's own token, outside the session, so none of its
    // retries, waits or token handling apply; runCase clears the faults before the verify lambdas
    // call this.
    request.headers = {{"Authorization", "Bearer " + token}};
    return base::CurlHttpClient().send(request);
  }
  PlainJson getJson(const std::string& path) const {
    // Parsed without exceptions: a body that is not JSON gives a discarded value instead of
    // throwing.
    return PlainJson::parse(get(path).body, nullptr, false);
  }
  // An event of the primary calendar that is neither a series nor part of one.
  std::string plainEvent() const {
    // Walks the store in its own order and returns the first primary-calendar event with a timed
    // start and no recurrence; a seed without one makes the case throw.
    for (const auto& item : store->items()) {
      if (!item->list || item->list->id != kPrimary) continue;
      const PlainJson json = cached(kPrimary, item->id);
      if (json.contains("recurrence") || json.contains("recurringEventId") || !json.contains("start")) continue;
      if (!json["start"].contains("dateTime")) continue;
      return item->id;
    }
    throw std::runtime_error("no plain event in the seed");
  }
  std::string firstTask(const std::string& listId) const {
    // The first task the store holds for the list; throws when the list has none.
    for (const auto& item : store->items())
      if (item->list && item->list->id == listId) return item->id;
    throw std::runtime_error("no task in the seed");
  }
  bool eventGoneOnServer(const std::string& calendarId, const std::string& id) const {
    const base::HttpResponse answer = get(events(calendarId) + "/" + gsync::encodeId(id));
    // 404 and 410 count as gone, and so does an event the server still returns with status
    // "cancelled".
    if (answer.status == 404 || answer.status == 410) return true;
    return PlainJson::parse(answer.body, nullptr, false).value("status", "") == "cancelled";
  }
};

// One request kind of the matrix; runCase calls prepare, then path (which may read the itemId that
// prepare set), then run and, on success, verifyDone.
struct Kind {
  std::string name;
  std::string method;
  std::function<std::string(Case&)> path;  // the first request of the kind (a fault pattern)
  std::function<void(Case&)> prepare;      // before the snapshot
  std::function<void(Case&)> run;
  std::function<void(Case&)> verifyDone;   // the new state once the request went through
  bool deletion = false;                   // 404 and 410: already gone, done
  bool conditional = false;                // sent with the item's etag: a 412 is a conflict
  bool queued = false;                     // refusals keep the line and raise nothing
  std::string scratch;                     // a file the kind may leave behind (none any more)
};

std::vector<Kind> kinds() {
  std::vector<Kind> list;
  const auto none = [](Case&) {};

  // Downloading the calendar list starts with this GET, so the fault lands on the download's first
  // request.
  list.push_back({"download: calendar list", "GET", [](Case&) { return std::string("/calendar/v3/users/me/calendarList"); },
                  none, [](Case& c) { c.session->run([&] { c.session->download().downloadLink(gsync::ChainLink::CalendarList); }); },
                  [](Case& c) {
                    ASSERT_NE(c.store->findList(kFamily), nullptr);
                    EXPECT_FALSE(gsync::cachedItem(c.cache, gsync::kCalendarListName, kFamily) == std::nullopt);
                  }});
  list.push_back({"download: events", "GET", [](Case&) { return events(kFamily); }, none,
                  [](Case& c) {
                    // Finds the family calendar's slot and downloads only its events; with no such
                    // slot the case fails.
                    for (const gsync::ListSlot& slot : c.store->listSlots())
                      if (slot.list && slot.list->id == kFamily) {
                        c.session->run([&] { c.session->download().downloadItems(slot); });
                        return;
                      }
                    FAIL() << "no slot";
                  },
                  [](Case& c) {
                    int items = 0;
                    for (const auto& item : c.store->items()) items += item->list && item->list->id == kFamily;
                    EXPECT_GT(items, 0);
                  }});

  // What changed elsewhere since the load; a change made on the phone is waiting.
  list.push_back({"refresh", "GET", [](Case&) { return std::string("/calendar/v3/users/me/calendarList"); },
                  [](Case& c) {
                    // The change is made straight on the server with the case's token, before the
                    // snapshot, so the refresh has one remote change to bring in; the fault sits
                    // on the calendar list GET the refresh starts with.
                    c.itemId = c.plainEvent();
                    base::HttpRequest request;
                    request.method = "PATCH";
                    request.url = c.server.baseUrl() + events(kPrimary) + "/" + gsync::encodeId(c.itemId);
                    request.headers = {{"Authorization", "Bearer " + c.token}, {"Content-Type", "application/json"}};
                    request.body = R"({"summary": "휴대폰에서 바꿈"})";
                    if (!base::CurlHttpClient().send(request).success()) throw std::runtime_error("no change made");
                  },
                  [](Case& c) { c.session->refresh(); },
                  [](Case& c) {
                    // The phone's title must reach both the store and the cache files.
                    EXPECT_EQ(c.store->findItem(c.itemId)->title, "휴대폰에서 바꿈");
                    EXPECT_EQ(c.cached(kPrimary, c.itemId).value("summary", ""), "휴대폰에서 바꿈");
                  }});
  list.push_back({"event insert", "POST", [](Case&) { return events(kPrimary); },
                  [](Case& c) {
                    // The all-day draft becomes a request body during prepare, so nothing of it is
                    // built after the snapshot.
                    gsync::EventDraft draft;
                    draft.title = "매트릭스 일정";
                    draft.allDay = true;
                    draft.start = base::encodeDate(2025, 3, 20);
                    c.body = gsync::eventBodyJson(draft);
                  },
                  [](Case& c) { c.session->run([&] { c.session->events().insert({kPrimary, c.body, false, {}}); }); },
                  [](Case& c) {
                    ASSERT_FALSE(c.store->items().empty());
                    // The new event is taken as the store's last item; its title must match in the
                    // store, on the server and in the cache under the same id.
                    const gsync::ItemRecord& added = *c.store->items().back();
                    EXPECT_EQ(added.title, "매트릭스 일정");
                    EXPECT_EQ(c.getJson(events(kPrimary) + "/" + gsync::encodeId(added.id)).value("summary", ""),
                              "매트릭스 일정");
                    EXPECT_EQ(c.cached(kPrimary, added.id).value("summary", ""), "매트릭스 일정");
                  }});
  list.push_back({"event update", "PUT", [](Case& c) { return events(kPrimary) + "/" + gsync::encodeId(c.itemId); },
                  [](Case& c) {
                    c.itemId = c.plainEvent();
                    // The body is the cached event with only its summary changed; run reads the
                    // etag and sends it along, so a 412 reaches RaiseConflict.
                    PlainJson body = c.cached(kPrimary, c.itemId);
                    body["summary"] = "바뀐 제목";
                    c.body = gsync::Json::parse(body.dump());
                  },
                  [](Case& c) {
                    const std::string etag = c.etagOf(kPrimary, c.itemId);
                    c.session->run([&] {
                      c.session->events().update({kPrimary, c.itemId, c.body, false, etag, false}, c.raiseConflict);
                    });
                  },
                  [](Case& c) {
                    EXPECT_EQ(c.store->findItem(c.itemId)->title, "바뀐 제목");
                    EXPECT_EQ(c.cached(kPrimary, c.itemId).value("summary", ""), "바뀐 제목");
                    EXPECT_EQ(c.getJson(events(kPrimary) + "/" + gsync::encodeId(c.itemId)).value("summary", ""),
                              "바뀐 제목");
                  },
                  false, true});
  list.push_back({"event move", "PATCH", [](Case& c) { return events(kPrimary) + "/" + gsync::encodeId(c.itemId); },
                  [](Case& c) {
                    c.itemId = c.plainEvent();
                    // A body holding only start and end, an hour apart; unlike event update, the
                    // last flag of the update call is true and the fault's method is PATCH.
                    c.body = gsync::Json::parse(R"({"start": {"dateTime": "2025-03-27T10:00:00+09:00"},)"
                                                R"( "end": {"dateTime": "2025-03-27T11:00:00+09:00"}})");
                  },
                  [](Case& c) {
                    const std::string etag = c.etagOf(kPrimary, c.itemId);
                    c.session->run([&] {
                      c.session->events().update({kPrimary, c.itemId, c.body, false, etag, true}, c.raiseConflict);
                    });
                  },
                  [](Case& c) {
                    const PlainJson server = c.getJson(events(kPrimary) + "/" + gsync::encodeId(c.itemId));
                    EXPECT_TRUE(server["start"].value("dateTime", "").starts_with("2025-03-27T10:00")) << server.dump();
                    // The cached start must equal the server's whole start object, not only its
                    // date.
                    EXPECT_EQ(c.cached(kPrimary, c.itemId)["start"], server["start"]);
                  },
                  false, true});
  // Shared check of a removed event: gone from the store and from the cache files.
  const auto eventDeleted = [](Case& c) {
    EXPECT_EQ(c.store->findItem(c.itemId), nullptr);
    EXPECT_TRUE(c.cached(kPrimary, c.itemId).is_null());
  };
  list.push_back({"event delete (etag)", "DELETE",
                  [](Case& c) { return events(kPrimary) + "/" + gsync::encodeId(c.itemId); },
                  [](Case& c) { c.itemId = c.plainEvent(); },
                  [](Case& c) { c.session->run([&] { c.session->items().remove({c.itemId}, c.raiseConflict); }); },
                  eventDeleted, true, true});
  // The tasks path of a list, its id encoded like the calendar ids.
  const auto tasks = [](const std::string& listId) { return "/tasks/v1/lists/" + gsync::encodeId(listId) + "/tasks"; };
  list.push_back({"task insert", "POST", [=](Case&) { return tasks(kTodo); },
                  [](Case& c) {
                    gsync::TaskDraft draft;
                    draft.title = "매트릭스 할일";
                    c.body = gsync::taskBodyJson(draft);
                  },
                  [](Case& c) { c.session->run([&] { c.session->tasks().insert(kTodo, c.body); }); },
                  [](Case& c) {
                    // As with the event insert, the new task is taken as the store's last item.
                    const gsync::ItemRecord& added = *c.store->items().back();
                    EXPECT_EQ(added.title, "매트릭스 할일");
                    EXPECT_EQ(c.cached(kTodo, added.id).value("title", ""), "매트릭스 할일");
                  }});
  list.push_back({"task update", "PUT", [=](Case& c) { return tasks(kTodo) + "/" + gsync::encodeId(c.itemId); },
                  [](Case& c) {
                    c.itemId = c.firstTask(kTodo);
                    PlainJson body = c.cached(kTodo, c.itemId);
                    body["title"] = "바뀐 할일";
                    c.body = gsync::Json::parse(body.dump());
                  },
                  [](Case& c) {
                    const std::string etag = c.etagOf(kTodo, c.itemId);
                    // For tasks the etag is the last argument, after the prompter, unlike in
                    // events().update.
                    c.session->run([&] { c.session->tasks().update(kTodo, c.itemId, c.body, c.raiseConflict, etag); });
                  },
                  [=](Case& c) {
                    EXPECT_EQ(c.store->findItem(c.itemId)->title, "바뀐 할일");
                    EXPECT_EQ(c.getJson(tasks(kTodo) + "/" + gsync::encodeId(c.itemId)).value("title", ""), "바뀐 할일");
                  },
                  false, true});
  list.push_back({"task delete", "DELETE", [=](Case& c) { return tasks(kTodo) + "/" + gsync::encodeId(c.itemId); },
                  [](Case& c) { c.itemId = c.firstTask(kTodo); },
                  [](Case& c) {
                    c.session->run([&] { c.session->items().remove({c.itemId}, c.raiseConflict); });
                  },
                  [](Case& c) {
                    EXPECT_EQ(c.store->findItem(c.itemId), nullptr);
                    EXPECT_TRUE(c.cached(kTodo, c.itemId).is_null());
                  },
                  true});

  // Finds a list by its display name among the task lists or the calendars; inserted lists get
  // their ids from the server, so the name is the only key the test knows beforehand.
  const auto listNamed = [](Case& c, const std::string& name, bool taskList) -> const gsync::ListRecord* {
    for (const auto& l : taskList ? c.store->taskLists() : c.store->calendars())
      if (l->name == name) return l.get();
    return nullptr;
  };
  list.push_back({"calendar insert", "POST", [](Case&) { return std::string("/calendar/v3/calendars"); },
                  none,
                  [](Case& c) {
                    c.session->run([&] { c.session->lists().insertCalendar(gsync::Json::parse(R"({"summary": "매트릭스 캘린더"})"), 3); });
                  },
                  [=](Case& c) {
                    const gsync::ListRecord* added = listNamed(c, "매트릭스 캘린더", false);
                    ASSERT_NE(added, nullptr);
                    // The new calendar must also appear in the cached calendar list under the id
                    // the store learned.
                    EXPECT_EQ(c.cached(gsync::kCalendarListName, added->id).value("summary", ""), "매트릭스 캘린더");
                  }});
  list.push_back({"calendar update", "PATCH",
                  [](Case&) { return "/calendar/v3/calendars/" + gsync::encodeId(kFamily); },
                  none,
                  [](Case& c) {
                    c.session->run([&] { c.session->lists().updateCalendar(kFamily, gsync::Json::parse(R"({"summary": "우리 집"})"), false); });
                  },
                  [](Case& c) { EXPECT_EQ(c.store->findList(kFamily)->name, "우리 집"); }});
  list.push_back({"calendar delete", "DELETE",
                  [](Case&) { return "/calendar/v3/calendars/" + gsync::encodeId(kFamily); }, none,
                  [](Case& c) { c.session->run([&] { c.session->lists().removeList(kFamily, false, {}); }); },
                  [](Case& c) {
                    EXPECT_EQ(c.store->findList(kFamily), nullptr);
                    EXPECT_TRUE(c.cached(gsync::kCalendarListName, kFamily).is_null());
                  },
                  true});
  list.push_back({"task list insert", "POST", [](Case&) { return std::string("/tasks/v1/users/@me/lists"); },
                  none,
                  [](Case& c) { c.session->run([&] { c.session->lists().insertTaskList(gsync::Json::parse(R"({"title": "매트릭스 목록"})")); }); },
                  [=](Case& c) { EXPECT_NE(listNamed(c, "매트릭스 목록", true), nullptr); }});
  list.push_back({"task list update", "PUT",
                  [](Case&) { return "/tasks/v1/users/@me/lists/" + gsync::encodeId(kShopping); },
                  none,
                  [](Case& c) {
                    c.session->run([&] { c.session->lists().updateTaskList(kShopping, gsync::Json::parse(R"({"title": "장보기 목록"})")); });
                  },
                  [](Case& c) { EXPECT_EQ(c.store->findList(kShopping)->name, "장보기 목록"); }});
  list.push_back({"task list delete", "DELETE",
                  [](Case&) { return "/tasks/v1/users/@me/lists/" + gsync::encodeId(kShopping); }, none,
                  [](Case& c) { c.session->run([&] { c.session->lists().removeList(kShopping, true, {}); }); },
                  [](Case& c) { EXPECT_EQ(c.store->findList(kShopping), nullptr); },
                  true});

  // deletion true, conditional false; queued, the last field, is set after the braces.
  Kind queued{"queued deletions", "DELETE",
              [](Case& c) { return events(kPrimary) + "/" + gsync::encodeId(c.itemId); },
              [](Case& c) {
                c.itemId = c.plainEvent();
                // The queue file holds one line, calendar id and event id joined by "|"; run
                // drains it with deleteQueued, and the verify wants the file gone and nothing
                // refused.
                gsync::writeCacheLines(c.cache + gsync::kDeletionQueueFile, {std::string(kPrimary) + "|" + c.itemId});
              },
              [](Case& c) { c.session->run([&] { c.refused = c.session->events().deleteQueued(); }); },
              [](Case& c) {
                EXPECT_EQ(c.refused, 0);
                EXPECT_FALSE(base::fileExists(c.cache + gsync::kDeletionQueueFile));
              },
              true};
  // With queued set, a refused line is an expected outcome without an error: runCase then wants
  // refused to be 1 and the folder unchanged.
  queued.queued = true;
  list.push_back(queued);

  const auto setUpBook = [](Case& c) {
    // An empty book: the read brings Google's, and a write then sends only the change made.
    base::writeLines(c.bees + "group.dat", {});
    base::writeLines(c.bees + "person.dat", {});
    c.settings.settingsFile.clear();
    ab::AddressFolder(c.bees).load(c.shared, c.settings);
    c.editor = std::make_unique<ab::AddressEditor>(ab::AddressFolder(c.bees), c.shared, nullptr);
    // The sync run is built over the case's session, so it meets the same faults and token state
    // as the calendar kinds.
    c.contacts = std::make_unique<ab::ContactsSyncRun>(*c.session);
  };
  list.push_back({"contacts read", "GET", [](Case&) { return std::string("/v1/contactGroups"); }, setUpBook,
                  [](Case& c) {
                    // A false read means a sign-in is pending, which the case treats as an error,
                    // not as an outcome.
                    if (!c.contacts->read(*c.editor)) throw std::runtime_error("the read waits for a sign-in");
                  },
                  [](Case& c) {
                    EXPECT_TRUE(c.contacts->sync().hasState());
                    // At least three persons must have come from the seed.
                    EXPECT_GE(c.editor->persons().size(), 3u);
                  }});
  list.push_back({"contacts write", "POST", [](Case&) { return std::string("/v1/people:batchUpdateContacts"); },
                  [=](Case& c) {
                    setUpBook(c);
                    if (!c.contacts->read(*c.editor)) throw std::runtime_error("no read");
                    // Changes the company cell of the seeded person with this name, so the batch
                    // update carries a single change.
                    for (const ab::AddressPerson& p : c.editor->persons())
                      if (p.name == "이하늘") c.editor->applyCell(c.editor->rowOfPerson(p.id), ab::kColCompany, "새 회사");
                  },
                  [](Case& c) {
                    // nullopt means the write waits for a sign-in; otherwise no person may have
                    // failed.
                    const std::optional<ab::WriteOutcome> outcome = c.contacts->write(*c.editor);
                    if (!outcome) throw std::runtime_error("the write waits for a sign-in");
                    EXPECT_TRUE(outcome->failures.empty());
                  },
                  [](Case& c) {
                    bool found = false;
                    const standin::Json contacts = c.server.contacts();
                    for (const auto& p : contacts["people"])
                      if (p["names"][0]["displayName"] == "이하늘") {
                        found = true;
                        EXPECT_EQ(p["organizations"][0]["name"], "새 회사") << p.dump();
                      }
                    EXPECT_TRUE(found);
                  }});

  // No deletion or conditional flags; the first request is the POST of an event to the primary
  // calendar.
  Kind mailEvent{"mail event", "POST", [](Case&) { return events(kPrimary); }, none,
                 [](Case& c) {
                   mail::MailEntry entry;
                   entry.senderAddress = "kim@example.com";
                   entry.senderName = "김철수";
                   entry.hot = true;
                   entry.reserved = true;
                   // One entry marked hot and reserved, sent at the current time in the store's
                   // time zone.
                   mail::sendNewMailEvent(*c.session, kPrimary, c.store->timeZone(), {entry}, base::now());
                 },
                 [](Case& c) {
                   const auto lines = gsync::readCacheLines(c.cache + gsync::kDeletionQueueFile);
                   ASSERT_TRUE(lines && lines->size() == 1u);
                   // The one queue line holds the new event's id after the '|'; the event must
                   // still be on the server, listed for a later deletion rather than deleted now.
                   const std::string id = lines->front().substr(lines->front().find('|') + 1);
                   EXPECT_FALSE(c.eventGoneOnServer(kPrimary, id));
                 }};
  list.push_back(mailEvent);
  return list;
}

enum class Expect {
  Refused,     // an error with "서버 요청 실패: <status>"
  Unknown,     // an error with the unknown-failure text (no usable answer)
  Recovers,    // sent again (retry or a fresh token) and done
  SessionEnds  // the refresh is refused: an error, a sign-in asked for, the tokens gone
};

struct Fault {
  std::string name;
  Expect expect;
  int status;  // the status the message names (Refused, SessionEnds)
  std::function<void(Case&, const std::string& path, const std::string& method)> inject;
  bool slow = false;
};

// A fault for one path and method with a status; every other field keeps standin::Fault's default.
standin::Fault at(const std::string& path, const std::string& method, int status) {
  standin::Fault fault;
  fault.path = path;
  fault.method = method;
  fault.status = status;
  return fault;
}

// Shaped like Google's error answer; the reason rateLimitExceeded is what makes the 403 below a
// rate limit that recovers, while plain(403) is refused.
standin::Json googleError(int code, const std::string& reason) {
  return {{"error",
           {{"errors", standin::Json::array({{{"domain", "usageLimits"}, {"reason", reason}, {"message", "x"}}})},
            {"code", code},
            {"message", "x"}}}};
}

std::vector<Fault> faults() {
  // plain(status) builds a fault that sets only the status on the kind's path and method.
  const auto plain = [](int status) {
    return [status](Case& c, const std::string& path, const std::string& method) {
      c.server.addFault(at(path, method, status));
    };
  };
  // Faults the token endpoint instead of the request's own path, with a given status and body.
  const auto tokenAnswer = [](Case& c, int status, const standin::Json& body) {
    standin::Fault token = at("/o/oauth2/token", "POST", status);
    token.body = body;
    c.server.addFault(token);
  };
  std::vector<Fault> list;
  // A 400 is refused, and the message names that status.
  list.push_back({"400", Expect::Refused, 400, plain(400)});
  // The request gets a 401, the token endpoint hands out a fresh token, and the request goes out
  // again with it, giving the ok+token cell.
  list.push_back({"401+refresh", Expect::Recovers, 0, [=](Case& c, const std::string& path, const std::string& method) {
                    c.server.addFault(at(path, method, 401));
                    tokenAnswer(c, 200, {{"access_token", c.server.issueAccessToken()}, {"expires_in", 3599},
                                         {"token_type", "Bearer"}});
                  }});
  // The refresh is refused with invalid_grant, so the session ends; the 400 named is the token
  // endpoint's status.
  list.push_back({"401+refused", Expect::SessionEnds, 400, [=](Case& c, const std::string& path, const std::string& method) {
                    c.server.addFault(at(path, method, 401));
                    tokenAnswer(c, 400, {{"error", "invalid_grant"}, {"error_description", "Token has been revoked."}});
                  }});
  list.push_back({"403 rate", Expect::Recovers, 0, [](Case& c, const std::string& path, const std::string& method) {
                    standin::Fault fault = at(path, method, 403);
                    fault.body = googleError(403, "rateLimitExceeded");
                    c.server.addFault(fault);
                  }});
  list.push_back({"403 perm", Expect::Refused, 403, plain(403)});
  list.push_back({"404", Expect::Refused, 404, plain(404)});
  list.push_back({"409", Expect::Refused, 409, plain(409)});
  list.push_back({"410", Expect::Refused, 410, plain(410)});
  list.push_back({"412", Expect::Refused, 412, plain(412)});
  list.push_back({"429", Expect::Recovers, 0, [](Case& c, const std::string& path, const std::string& method) {
                    standin::Fault fault = at(path, method, 429);
                    fault.headers = {{"Retry-After", "1"}};
                    c.server.addFault(fault);
                  }});
  // 500 and 503 recover after a retry, but they keep their status, so expected() can turn them
  // into refusals for POST kinds, which are not sent again.
  list.push_back({"500", Expect::Recovers, 500, plain(500)});
  list.push_back({"503", Expect::Recovers, 503, plain(503)});
  list.push_back({"503 x4", Expect::Refused, 503, [](Case& c, const std::string& path, const std::string& method) {
                    standin::Fault fault = at(path, method, 503);
                    // Four 503s: the first send and three retries all meet one, so a repeatable
                    // kind records three waits and then fails naming 503.
                    fault.count = 4;
                    c.server.addFault(fault);
                  }});
  list.push_back({"cut", Expect::Unknown, 0, [](Case& c, const std::string& path, const std::string& method) {
                    standin::Fault fault = at(path, method, 0);
                    // The connection is cut, so there is no status to report.
                    fault.cut = true;
                    c.server.addFault(fault);
                  }});
  list.push_back({"lost answer", Expect::Unknown, 0, [](Case& c, const std::string& path, const std::string& method) {
                    // The request takes effect on the server; its answer never arrives.
                    standin::Fault fault = at(path, method, 0);
                    fault.cut = true;
                    // apply lets the request change the server before the cut, so the client
                    // cannot know it went through.
                    fault.apply = true;
                    c.server.addFault(fault);
                  }});
  list.push_back({"slow", Expect::Unknown, 0,
                  [](Case& c, const std::string& path, const std::string& method) {
                    // Refused after the wait, so the late request changes nothing.
                    standin::Fault fault = at(path, method, 400);
                    // 1500 ms against the 300 ms timeout runCase sets for slow faults.
                    fault.delayMs = 1500;
                    c.server.addFault(fault);
                  },
                  true});
  list.push_back({"bad JSON", Expect::Unknown, 0, [](Case& c, const std::string& path, const std::string& method) {
                    standin::Fault fault = at(path, method, 200);
                    // A 200 with a JSON content type and a body cut off mid-array.
                    fault.text = R"({"kind": "calendar#event", "id": "abc", "items": [{"id": )";
                    fault.contentType = "application/json; charset=UTF-8";
                    c.server.addFault(fault);
                  }});
  list.push_back({"HTML 200", Expect::Unknown, 0, [](Case& c, const std::string& path, const std::string& method) {
                    standin::Fault fault = at(path, method, 200);
                    // A 200 carrying an HTML page instead of JSON, as a Wi-Fi login portal
                    // answers.
                    fault.text = "<!DOCTYPE html><html><body><h1>Wi-Fi 로그인</h1></body></html>";
                    c.server.addFault(fault);
                  }});
  return list;
}

// The message of a failure without a usable answer says what happened.
std::string unknownTextFor(const Fault& fault) {
  // Timed out for the slow fault, broken for cut and lost answer, and the unreadable-answer text
  // for the bad JSON and HTML faults.
  if (fault.slow) return gsync::transportFailureText(base::HttpFailure::TimedOut);
  if (fault.name == "cut" || fault.name == "lost answer") return gsync::transportFailureText(base::HttpFailure::Broken);
  return gsync::unreadableAnswerText();
}

// An insert may have taken effect before server trouble: it is not sent again.
bool repeatable(const Kind& kind) { return kind.method != "POST"; }

// What a kind should come to under a fault.
Expect expected(const Kind& kind, const Fault& fault) {
  // Event insert under 503 gives Refused, so it is not resent and no wait is recorded; under 429
  // or 403 rate the status is 0, so an insert still recovers.
  if (!repeatable(kind) && fault.status >= 500) return Expect::Refused;
  // For a deletion a 404 or 410 means the item is already gone, and the kind counts as done.
  if (kind.deletion && (fault.status == 404 || fault.status == 410) && fault.expect == Expect::Refused)
    return Expect::Recovers;  // already gone: done
  return fault.expect;
}

std::string outcomeCell(const Kind& kind, const Fault& fault, Expect expect, bool threw, const Case& c) {
  if (!threw) {
    // The checks run in this order: kept, gone, ok+retry, ok+token, ok; a 401+refresh that also
    // recorded a wait would show as ok+retry.
    if (kind.queued && c.refused > 0) return "kept";
    if (expect == Expect::Recovers && (fault.status == 404 || fault.status == 410)) return "gone";
    if (!c.waits.empty()) return "ok+retry";
    if (fault.name == "401+refresh") return "ok+token";
    return "ok";
  }
  switch (expect) {
    case Expect::SessionEnds: return "sign-in";
    case Expect::Unknown: return "unknown";
    // Only conditional kinds turn a 412 into a conflict; every other error is a refusal.
    default: return kind.conditional && fault.status == 412 ? "conflict" : "refused";
  }
}

class FaultMatrixTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    standin::Options options;
    // DAYBOOK_SOURCE_DIR comes from the build.
    options.seedFile = std::string(DAYBOOK_SOURCE_DIR) + "/tools/google-standin/seed/demo-account.json";
    options.today = "2025-03-12";
    server_ = new standin::Server(options);
    server_->start();
  }
  static void TearDownTestSuite() {
    server_->stop();
    delete server_;
    server_ = nullptr;
  }
  static standin::Server* server_;
};

standin::Server* FaultMatrixTest::server_ = nullptr;

// One kind under one fault; returns the table cell ("!" marks a broken check).
std::string runCase(standin::Server& server, const Kind& kind, const Fault& fault) {
  const std::string label = kind.name + " x " + fault.name;
  SCOPED_TRACE(label);
  // Failure count before the case; a higher count after marks the cell with "!".
  const int failuresBefore = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
  Case c(server);
  kind.prepare(c);
  const Snapshot before = snapshot(c.root);
  // Only the slow fault shortens a timeout; both are set back to 0 after the run.
  if (fault.slow) c.session->requests().setTimeouts(5000, kShortTimeoutMs);
  // Faults are added after prepare and the snapshot, so the constructor's load and the
  // preparation's own requests meet none; path is called now, after prepare set itemId.
  fault.inject(c, kind.path(c), kind.method);
  const Expect expect = expected(kind, fault);

  bool threw = false;
  std::string message;
  bool conflict = false;
  const auto started = std::chrono::steady_clock::now();
  try {
    kind.run(c);
  } catch (const gsync::RequestError& error) {
    threw = true;
    message = error.what();
    conflict = error.conflict();
  } catch (const std::exception& error) {
    threw = true;
    message = error.what();
    ADD_FAILURE() << "not a request error: " << message;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The slow case must end within 1.2 s despite the 1.5 s delay, the others within 5 s.
  EXPECT_LT(seconds, fault.slow ? 1.2 : 5.0) << "the request hung";
  c.session->requests().setTimeouts(0, 0);
  // Clearing the faults before the checks lets verifyDone's own server reads get real answers.
  c.server.clearFaults();

  Snapshot after = snapshot(c.root);
  // Both snapshots drop kind.scratch, a file a kind may leave behind; no kind sets it now.
  Snapshot beforeCompared = before;
  if (!kind.scratch.empty()) {
    after.erase(kind.scratch);
    beforeCompared.erase(kind.scratch);
  }
  // A queued kind under a fault that is neither recovered nor ending the session.
  const bool refusedQueue = kind.queued && expect != Expect::Recovers && expect != Expect::SessionEnds;
  if (expect == Expect::Recovers) {
    EXPECT_FALSE(threw) << message;
    if (!threw) kind.verifyDone(c);
    if (fault.name == "429") {
      // The 1 s Retry-After becomes exactly one wait of 1000 ms.
      EXPECT_EQ(c.waits, std::vector<int>{1000});  // the server's Retry-After
    }
  } else if (refusedQueue) {
    // At exit: a refused line stays queued for the next exit, nothing is raised.
    EXPECT_FALSE(threw) << message;
    EXPECT_EQ(c.refused, 1);
    // The refused line must stay queued, so the folder is as it was.
    EXPECT_EQ(after, beforeCompared);
  } else {
    EXPECT_TRUE(threw) << "a failure reported as success";
    EXPECT_FALSE(message.empty());
    // Every failure message must be Korean text.
    EXPECT_TRUE(hasHangul(message)) << message;
    EXPECT_EQ(after, beforeCompared) << "the cache changed after a failed request";
    if (expect == Expect::Unknown) {
      // Unknown outcomes must carry exactly the text for their cause.
      EXPECT_EQ(message, unknownTextFor(fault));
    } else if (kind.conditional && fault.status == 412) {
      EXPECT_TRUE(conflict);
      EXPECT_EQ(message, gsync::conflictText());
    } else {
      EXPECT_FALSE(conflict) << "a refusal asked as a conflict";
      // Plain refusals start with the refused prefix, the status, then " - ".
      EXPECT_TRUE(message.starts_with("서버 요청 실패: " + std::to_string(fault.status) + " - ")) << message;
    }
    if (expect == Expect::SessionEnds) {
      EXPECT_GE(c.host.signIns, 1);
      // The ended session has cleared the stored authorization code.
      EXPECT_TRUE(c.session->tokens().authorizationCode.empty());
    }
    if (fault.status >= 500) {
      // Under a 5xx a repeatable kind waits three times, four sends in all, while a POST kind is
      // not resent and records none.
      EXPECT_EQ(c.waits.size(), repeatable(kind) ? 3u : 0u);
    }
  }
  const int failuresAfter = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
  std::string cell = outcomeCell(kind, fault, expect, threw, c);
  // Any check that failed during this case marks its cell with "!".
  if (failuresAfter != failuresBefore) cell += "!";
  return cell;
}

TEST_F(FaultMatrixTest, EveryRequestKindUnderEveryFault) {
  // One row per kind, one column per fault, built case by case.
  const std::vector<Kind> allKinds = kinds();
  const std::vector<Fault> allFaults = faults();
  std::vector<std::string> header{"kind"};
  for (const Fault& fault : allFaults) header.push_back(fault.name);
  std::vector<std::vector<std::string>> table{header};
  for (const Kind& kind : allKinds) {
    std::vector<std::string> row{kind.name};
    for (const Fault& fault : allFaults) {
      try {
        row.push_back(runCase(*server_, kind, fault));
      } catch (const std::exception& error) {
        ADD_FAILURE() << kind.name << " x " << fault.name << ": " << error.what();
        row.push_back("ERROR!");
      }
    }
    table.push_back(row);
  }

  // The table for the notes: one row per kind, one column per fault.
  std::vector<std::size_t> widths(header.size(), 0);
  const auto width = [](const std::string& text) {
    std::size_t n = 0;
    // Counts code points by skipping UTF-8 continuation bytes: a six-byte two-syllable text counts
    // as 2.
    for (const unsigned char ch : text) n += (ch & 0xC0) != 0x80;
    return n;
  };
  for (const auto& row : table)
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], width(row[i]));
  for (const auto& row : table) {
    std::string line = "|";
    for (std::size_t i = 0; i < row.size(); ++i)
      line += " " + row[i] + std::string(widths[i] - width(row[i]), ' ') + " |";
    std::printf("%s\n", line.c_str());
  }
  // The legend names the unknown-failure text as the program shows it.
  std::printf(
      "ok+retry: done after a retry; ok+token: done after a token refresh; gone: a deletion found the item\n"
      "already gone and took it out of the cache; kept: the queued line stays for the next exit;\n"
      "refused: \"서버 요청 실패: N - ...\"; conflict: the overwrite question of a conditional write;\n"
      "unknown: \"%s\" and the cause (time-out, cut, unreadable answer);\n"
      "sign-in: the refresh was refused, the session ended and a sign-in was asked for;\n"
      "failures leave the cache folder byte for byte as before; \"!\" marks a broken check.\n",
      gsync::unknownFailureText().c_str());
}

}  // namespace

namespace {

// Server trouble may come after the insert took effect: sending it again
// would put the event there twice.  It is told instead; the next reading
// brings the event into the cache.
TEST_F(FaultMatrixTest, AnInsertAnsweredWithServerTroubleIsNotSentTwice) {
  Case c(*server_);
  gsync::EventDraft draft;
  draft.title = "한 번만";
  draft.allDay = true;
  draft.start = base::encodeDate(2025, 3, 21);
  standin::Fault fault = at(events(kPrimary), "POST", 503);
  // apply makes the server store the event and still answer 503, so the client cannot tell that
  // the insert took effect.
  fault.apply = true;
  server_->addFault(fault);
  try {
    c.session->run([&] { c.session->events().insert({kPrimary, gsync::eventBodyJson(draft), false, {}}); });
    FAIL() << "no error";
  } catch (const gsync::RequestError& error) {
    EXPECT_EQ(error.status(), 503);
  }
  int onServer = 0;
  // maxResults=2500 so that every event of the calendar comes back in one page.
  const PlainJson listed = c.getJson(events(kPrimary) + "?maxResults=2500");
  for (const auto& item : listed["items"]) onServer += item.value("summary", "") == "한 번만";
  // Exactly one copy: the insert was not sent again.
  EXPECT_EQ(onServer, 1);
  // No retry wait was recorded for the insert.
  EXPECT_TRUE(c.waits.empty());
}

}  // namespace
