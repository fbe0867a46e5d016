// Changes made elsewhere reach a loaded cache through the session's refresh,
// against the stand-in on a real socket: only what changed is read, the list
// files end equal to the server's items, and a failed refresh changes nothing.
#include "sync/refresh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "base/text.h"
#include "sync/standin_session.h"

namespace {

using gsync::RefreshChange;
using synctest::kPrimary;
using synctest::PlainJson;

// Ids of two calendars, a task list and a recurring series that the server holds after load; they
// are used as they stand in paths and in compared records.
constexpr const char* kFamily = "c_1f8d4e6a9b2c3d5e7f0a1b2c3d4e5f6a@group.calendar.google.com";
constexpr const char* kCompany = "c_7a3e9b1d5f2c8e4a6b0d2f4e6a8c0e2b@group.calendar.google.com";
constexpr const char* kShopping = "ZkxxR1B4cTNCX2VKX0VvUg";
constexpr const char* kWeeklySeries = "3kq9c1v5m7n2p4r6s8t0u1a2b4";

class RefreshTest : public synctest::StandinSessionTest {
 protected:
  // Path of a task list's items; the id goes through encodeId, as it does in every path here.
  static std::string tasks(const std::string& listId) {
    return "/tasks/v1/lists/" + gsync::encodeId(listId) + "/tasks";
  }
  // Reads a list from the server and returns the id of the first item whose summary matches, or
  // whose title matches when it has no summary. A miss records a failure and returns an empty id,
  // so the later checks fail too.
  std::string idOf(const std::string& path, const std::string& title) {
    const PlainJson list = get(path);
    for (const PlainJson& item : list["items"])
      if (item.value("summary", item.value("title", "")) == title) return item["id"];
    ADD_FAILURE() << title << " not found";
    return {};
  }
  // Snapshot of every file in the cache folder, by name, with its bytes, or an empty text when
  // unreadable. Two equal snapshots show that nothing was written in between.
  std::map<std::string, std::string> files() {
    std::map<std::string, std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
      all[entry.path().filename()] = base::readBytes(entry.path().string()).value_or("");
    return all;
  }
  bool heard(const std::string& line) {
    return std::find(heard_.events.begin(), heard_.events.end(), line) != heard_.events.end();
  }
  static bool has(const std::vector<RefreshChange>& changes, const RefreshChange& change) {
    return std::find(changes.begin(), changes.end(), change) != changes.end();
  }
};

TEST_F(RefreshTest, ChangesMadeElsewhereArriveAndOnlyWhatChangedIsRead) {
  gsync::CacheStore& store = load();
  // These writes go to the server directly, not through the session, so the loaded cache can learn
  // of them only through refresh.
  const PlainJson added = send("POST", events(kFamily),
                               {{"summary", "김장 나눔"},
                                {"start", {{"dateTime", "2025-03-22T10:00:00+09:00"}}},
                                {"end", {{"dateTime", "2025-03-22T12:00:00+09:00"}}}});
  const std::string changed = idOf(events(kCompany), "보안 교육");
  send("PATCH", events(kCompany) + "/" + gsync::encodeId(changed), {{"summary", "보안 교육 (온라인)"}});
  const std::string deleted = idOf(events(kCompany), "팀 회식");
  send("DELETE", events(kCompany) + "/" + gsync::encodeId(deleted));
  // The weekly report moves one Monday to Wednesday and drops another.
  server_->addEvents(kPrimary, {{{"id", "moved0331"},
                                 {"summary", "주간 보고 (수요일로 변경)"},
                                 {"recurringEventId", kWeeklySeries},
                                 {"originalStartTime", {{"dateTime", "2025-03-31T09:30:00+09:00"}}},
                                 {"start", {{"dateTime", "2025-04-02T14:00:00+09:00"}}},
                                 {"end", {{"dateTime", "2025-04-02T15:00:00+09:00"}}}},
                                {{"id", "cancelled0407"},
                                 {"recurringEventId", kWeeklySeries},
                                 {"originalStartTime", {{"dateTime", "2025-04-07T09:30:00+09:00"}}},
                                 {"status", "cancelled"}}});
  const std::string task = idOf(tasks(kShopping), "세탁 세제");
  send("PATCH", tasks(kShopping) + "/" + gsync::encodeId(task), {{"status", "completed"}});
  // Cleared so that the log and the events checked below hold only what the refresh itself did.
  heard_.events.clear();
  server_->clearLog();

  const std::vector<RefreshChange> changes = session_->refresh();

  // Items were asked for only with a sync token or an update time.
  for (const standin::LogEntry& entry : server_->log()) {
    SCOPED_TRACE(entry.path + "?" + entry.query);
    // Calendars are read with their sync token. Task lists are read with updatedMin, plus
    // showDeleted and showHidden, so that deleted and hidden tasks come back too.
    if (base::endsWith(entry.path, "/events")) EXPECT_TRUE(base::contains(entry.query, "syncToken="));
    if (base::endsWith(entry.path, "/tasks")) {
      EXPECT_TRUE(base::contains(entry.query, "updatedMin="));
      EXPECT_TRUE(base::contains(entry.query, "showDeleted=true"));
      EXPECT_TRUE(base::contains(entry.query, "showHidden=true"));
    }
  }
  // The access token is unchanged: the refresh needed no new sign-in and no token refresh.
  EXPECT_TRUE(session_->requests().tokens().accessToken == token_);

  // A change is its kind, id and title: '+' for added, '~' for changed, '-' for removed. The moved
  // occurrence counts as added.
  EXPECT_TRUE(has(changes, {'+', added["id"], "김장 나눔"}));
  EXPECT_TRUE(has(changes, {'~', changed, "보안 교육 (온라인)"}));
  EXPECT_TRUE(has(changes, {'-', deleted, "팀 회식"}));
  EXPECT_TRUE(has(changes, {'+', "moved0331", "주간 보고 (수요일로 변경)"}));
  EXPECT_TRUE(has(changes, {'~', task, "세탁 세제"}));

  // The records follow, and the series loses both occurrences.
  ASSERT_NE(store.findItem(added["id"]), nullptr);
  EXPECT_EQ(store.findItem(changed)->title, "보안 교육 (온라인)");
  EXPECT_EQ(store.findItem(deleted), nullptr);
  // The task completed elsewhere shows in its record's note.
  EXPECT_EQ(store.findItem(task)->note, "완료");
  ASSERT_NE(store.findItem("moved0331"), nullptr);
  // Each occurrence that was moved or cancelled excludes its original start from the series; the
  // following week's start stays in it.
  EXPECT_TRUE(store.isExcluded(kWeeklySeries, base::encodeDate(2025, 3, 31)));
  EXPECT_TRUE(store.isExcluded(kWeeklySeries, base::encodeDate(2025, 4, 7)));
  EXPECT_FALSE(store.isExcluded(kWeeklySeries, base::encodeDate(2025, 4, 14)));

  // The cached lists hold what the server holds.
  EXPECT_EQ(cached(kFamily, added["id"]), get(events(kFamily) + "/" + gsync::encodeId(added["id"])));
  // Each cached entry equals the item JSON the server returns when asked afresh.
  EXPECT_EQ(cached(kCompany, changed), get(events(kCompany) + "/" + gsync::encodeId(changed)));
  // A deleted event leaves the cached list, whereas the cancelled occurrence checked below stays
  // there with status cancelled.
  EXPECT_TRUE(cached(kCompany, deleted).is_null());
  EXPECT_EQ(cached(kShopping, task), get(tasks(kShopping) + "/" + gsync::encodeId(task)));
  EXPECT_EQ(cached(kPrimary, "cancelled0407")["status"], "cancelled");

  // Removals are announced by id, changes by title.
  EXPECT_TRUE(heard("itemsRemoved " + deleted));
  EXPECT_TRUE(heard("itemChanged 보안 교육 (온라인)"));
  EXPECT_TRUE(session_->refresh().empty());  // nothing new: nothing to tell
}

TEST_F(RefreshTest, AnExpiredTokenReadsThatListAloneAgainAndListsComeAndGo) {
  gsync::CacheStore& store = load();
  // Between load and refresh, the server gains a calendar with an event and a task list, and the
  // company calendar leaves the user's calendar list.
  const std::string club = send("POST", "/calendar/v3/calendars", {{"summary", "독서 모임"}})["id"];
  const std::string book = send("POST", events(club),
                                {{"summary", "3월 책 토론"},
                                 {"start", {{"date", "2025-03-29"}}},
                                 {"end", {{"date", "2025-03-30"}}}})["id"];
  send("DELETE", "/calendar/v3/users/me/calendarList/" + gsync::encodeId(kCompany));
  const std::string trip = send("POST", "/tasks/v1/users/@me/lists", {{"title", "여행 준비"}})["id"];
  // The family calendar's events path answers 410, the Calendar API's answer for a sync token it
  // no longer accepts.
  standin::Fault expired;
  expired.path = events(kFamily);
  expired.status = 410;
  server_->addFault(expired);
  server_->clearLog();

  const std::vector<RefreshChange> changes = session_->refresh();

  // Counts the reads of the family calendar's events, and how many of them went without a sync
  // token.
  int familyReads = 0, familyWhole = 0;
  for (const standin::LogEntry& entry : server_->log()) {
    if (entry.path != events(kFamily)) continue;
    ++familyReads;
    familyWhole += !base::contains(entry.query, "syncToken=");
  }
  // Two reads, one of them whole: after the 410, that list is read once more without a token.
  EXPECT_EQ(familyReads, 2);
  EXPECT_EQ(familyWhole, 1);
  // Read whole, the unchanged family calendar brings no change.
  for (const RefreshChange& change : changes) {
    // The whole read returns the list's items again, yet no reported change may belong to that
    // calendar, since nothing in it changed.
    const gsync::ItemRecord* item = store.findItem(change.id);
    EXPECT_FALSE(item && item->list->id == kFamily) << change.id;
  }

  EXPECT_TRUE(has(changes, {'+', club, "독서 모임"}));
  EXPECT_TRUE(has(changes, {'+', book, "3월 책 토론"}));
  // The removed calendar is reported under its id, with the title it had in the cache.
  EXPECT_TRUE(has(changes, {'-', kCompany, "회사 일정"}));
  EXPECT_TRUE(has(changes, {'+', trip, "여행 준비"}));
  ASSERT_NE(store.findList(club), nullptr);
  EXPECT_EQ(store.findItem(book)->list->id, club);
  // Removing the calendar drops its list record, every item record in it, and its item file from
  // the cache folder.
  EXPECT_EQ(store.findList(kCompany), nullptr);
  EXPECT_TRUE(std::none_of(store.items().begin(), store.items().end(),
                           [](const auto& item) { return item->list->id == kCompany; }));
  EXPECT_FALSE(base::fileExists(folder_ + gsync::itemFileName(kCompany)));
  EXPECT_TRUE(heard("listRemoved " + std::string(kCompany)));
  EXPECT_TRUE(heard("listAdded 독서 모임"));
  // The calendar list file holds the new calendar's entry, equal to the server's calendarList
  // entry.
  EXPECT_EQ(cached("calendar", club), get("/calendar/v3/users/me/calendarList/" + gsync::encodeId(club)));

  // Every list has its next starting point again.
  const auto state = gsync::readSyncState(folder_);
  // readSyncState maps list ids to their next starting points. The list that got the 410 and the
  // new lists each have one; the removed calendar has none.
  for (const std::string& id : {std::string(kFamily), club, trip}) EXPECT_TRUE(state.count(id)) << id;
  EXPECT_FALSE(state.count(kCompany));
}

TEST_F(RefreshTest, AFailedRefreshChangesNothingAndTheNextOneCatchesUp) {
  gsync::CacheStore& store = load();
  const std::string changed = idOf(events(kFamily), "가족 모임");
  send("PATCH", events(kFamily) + "/" + gsync::encodeId(changed), {{"summary", "가족 모임 (장소 변경)"}});
  const std::map<std::string, std::string> before = files();
  heard_.events.clear();
  // The last list read fails: the changes read before it are not applied.
  standin::Fault fault;
  fault.path = tasks(kShopping);
  fault.status = 403;
  server_->addFault(fault);

  // The refresh throws RequestError and leaves files, records and events as they were, even though
  // the family change was read before the failing list.
  EXPECT_THROW(session_->refresh(), gsync::RequestError);
  EXPECT_EQ(files(), before);
  EXPECT_EQ(store.findItem(changed)->title, "가족 모임");
  EXPECT_TRUE(heard_.events.empty());

  // The second refresh still finds the family change, so the failed one moved no starting point
  // forward; the fault answered only once.
  const std::vector<RefreshChange> changes = session_->refresh();
  EXPECT_TRUE(has(changes, {'~', changed, "가족 모임 (장소 변경)"}));
  EXPECT_EQ(store.findItem(changed)->title, "가족 모임 (장소 변경)");
}

// A window's timer can fire while a write waits for its answer, or while
// its question is shown: the refresh is refused then, and tried later.
TEST_F(RefreshTest, ARefreshNeverRunsInsideAnotherOperation) {
  load();
  // HTTP client that, on a DELETE, calls refresh from inside the request, as a window timer could.
  // It counts each SessionBusy refusal, then sends the request itself over curl.
  class Probe final : public base::HttpClient {
   public:
    explicit Probe(gsync::GoogleSession& session) : session_(session) {}
    base::HttpResponse send(const base::HttpRequest& request) override {
      if (request.method == "DELETE") {
        try {
          session_.refresh();
        } catch (const gsync::SessionBusy&) {
          ++refused;
        }
      }
      return base::CurlHttpClient().send(request);
    }
    int refused = 0;

   private:
    gsync::GoogleSession& session_;
  } probe(*session_);
  // The session sends through the probe until it is set back to null below.
  session_->setClient(&probe);
  const std::string doomed = idOf(events(kFamily), "이사 준비");
  // The removal gets a fixed false answer to any question it asks; it still sends its DELETE,
  // since the probe sees one.
  gsync::FixedAnswer never(false);
  session_->run([&] { session_->items().remove({doomed}, never); });
  // Exactly one refusal: the refresh tried during the one DELETE was turned down instead of run.
  EXPECT_EQ(probe.refused, 1);
  session_->setClient(nullptr);

  // Inside run, refresh throws SessionBusy at once instead of waiting.
  session_->run([&] { EXPECT_THROW(session_->refresh(), gsync::SessionBusy); });
  EXPECT_TRUE(session_->refresh().empty());  // the deletion's follow-up already applied it
}

}  // namespace
