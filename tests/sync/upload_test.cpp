// The follow-ups of the writes over a GoogleSession and the stand-in on a
// real socket: lists created, changed and deleted, partial deletions, a
// refused write, the mail event and the queued deletions at exit.
#include "sync/upload.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "base/datetime.h"
#include "base/files.h"
#include "base/http.h"
#include "standin.h"
#include "sync/cache_patch.h"
#include "sync/event_body.h"
#include "sync/google_session.h"
#include "sync/standin_session.h"

namespace fs = std::filesystem;

namespace {

using gsync::Json;
using PlainJson = nlohmann::json;
using synctest::kPrimary;

// Uses the shared fixture unchanged; each test here drives the writes through the session's
// request layer.
class UploadTest : public synctest::StandinSessionTest {};

// Each step checks the store, the cached entry and the listener against the server's own answer,
// so the cache must hold the entry exactly as the server returns it.
TEST_F(UploadTest, ACalendarCreatedRenamedFilledAndDeletedFollowsGooglesAnswers) {
  gsync::CacheStore& store = load();
  action(R"({"summary": "새 \"캘린더\""})");
  run([](gsync::RequestLayer& r) { r.calendarInsert(5); });
  // Only listAdded is heard, and the name keeps the quotes escaped in the JSON body.
  ASSERT_EQ(heard_.events, std::vector<std::string>{"listAdded 새 \"캘린더\""});
  // The new calendar is expected last in the store's calendar list.
  const std::string id = store.calendars().back()->id;
  EXPECT_EQ(cached("calendar", id), get("/calendar/v3/users/me/calendarList/" + gsync::encodeId(id)));
  // Creating a calendar also creates its own item file in the cache folder.
  EXPECT_TRUE(base::fileExists(folder_ + gsync::itemFileName(id)));

  action(R"({"summary": "이름 바꿈"})");
  run([&](gsync::RequestLayer& r) { r.calendarUpdate(id); });
  EXPECT_EQ(store.findList(id)->name, "이름 바꿈");
  EXPECT_EQ(cached("calendar", id), get("/calendar/v3/users/me/calendarList/" + gsync::encodeId(id)));

  // The first event gives the calendar's item file its "items".
  gsync::EventDraft draft;
  draft.title = "첫 일정";
  draft.allDay = true;
  draft.start = base::encodeDate(2025, 3, 20);
  action(gsync::eventBody(draft));
  run([&](gsync::RequestLayer& r) { r.eventInsert(id, false); });
  // The inserted event is expected last among the store's items.
  const gsync::ItemRecord* item = store.items().back().get();
  ASSERT_EQ(item->title, "첫 일정");
  const std::string eventId = item->id;
  EXPECT_EQ(cached(id, eventId), get(events(id) + "/" + gsync::encodeId(eventId)));

  // Deleting the calendar with its one event removes the list, the event, the calendar's cache
  // entry and its item file; the last callback is listRemoved.
  run([&](gsync::RequestLayer& r) { r.itemsDelete(id, true, false, {eventId}); });
  EXPECT_EQ(store.findList(id), nullptr);
  EXPECT_EQ(store.findItem(eventId), nullptr);
  EXPECT_TRUE(cached("calendar", id).is_null());
  EXPECT_FALSE(base::fileExists(folder_ + gsync::itemFileName(id)));
  EXPECT_EQ(heard_.events.back(), "listRemoved " + id);
}

TEST_F(UploadTest, ATaskListCreatedRenamedFilledAndDeletedFollowsGooglesAnswers) {
  gsync::CacheStore& store = load();
  action(R"({"title": "여행 준비"})");
  run([](gsync::RequestLayer& r) { r.taskListInsert(); });
  const std::string id = store.taskLists().back()->id;
  EXPECT_EQ(store.taskLists().back()->name, "여행 준비");
  EXPECT_EQ(cached("tasklist", id), get("/tasks/v1/users/@me/lists/" + gsync::encodeId(id)));

  action(R"({"title": "여행 준비물"})");
  run([&](gsync::RequestLayer& r) { r.taskListUpdate(id); });
  EXPECT_EQ(store.findList(id)->name, "여행 준비물");
  EXPECT_EQ(cached("tasklist", id), get("/tasks/v1/users/@me/lists/" + gsync::encodeId(id)));

  gsync::TaskDraft task;
  task.title = "여권";
  action(gsync::taskBody(task));
  run([&](gsync::RequestLayer& r) { r.taskInsert(id); });
  const std::string taskId = store.items().back()->id;
  // An item inserted into a task list is recorded with kind kTask.
  EXPECT_EQ(store.items().back()->kind, gsync::kTask);
  EXPECT_EQ(cached(id, taskId), get("/tasks/v1/lists/" + gsync::encodeId(id) + "/tasks/" + gsync::encodeId(taskId)));

  // The third argument is true here, where the calendar deletion passes false.
  run([&](gsync::RequestLayer& r) { r.itemsDelete(id, true, true, {taskId}); });
  EXPECT_EQ(store.findList(id), nullptr);
  EXPECT_TRUE(cached("tasklist", id).is_null());
  // The expected sequence has the removed task reported before the list it belonged to.
  EXPECT_EQ(heard_.events, (std::vector<std::string>{"listAdded 여행 준비", "listChanged 여행 준비물",
                                                     "itemAdded 여권", "itemsRemoved " + taskId,
                                                     "listRemoved " + id}));
}

// Only what the server reports as deleted leaves the cache; what it
// refused stays in the file and the store.
TEST_F(UploadTest, ADeletionThatFailsPartWayRemovesOnlyWhatWasDeleted) {
  // Three events are put on the server before load(), so the cache and the store already hold
  // them.
  ASSERT_TRUE(server_->addEvents(kPrimary, {Json::parse(R"({"id":"part0001","summary":"a","start":{"date":"2025-04-01"},"end":{"date":"2025-04-02"}})"),
                                            Json::parse(R"({"id":"part0002","summary":"b","start":{"date":"2025-04-01"},"end":{"date":"2025-04-02"}})"),
                                            Json::parse(R"({"id":"part0003","summary":"c","start":{"date":"2025-04-01"},"end":{"date":"2025-04-02"}})")}));
  gsync::CacheStore& store = load();
  standin::Fault refused;
  // Only the DELETE of part0002 is refused, with 403.
  refused.path = events(kPrimary) + "/part0002";
  refused.method = "DELETE";
  refused.status = 403;
  server_->addFault(refused);
  // The refusal surfaces as RequestError; part0001, deleted before it, leaves the store and the
  // cache, while part0002 and part0003 stay in both.
  EXPECT_THROW(run([](gsync::RequestLayer& r) { r.occurrencesDelete({"part0001", "part0002", "part0003"}); }),
               gsync::RequestError);
  EXPECT_EQ(store.findItem("part0001"), nullptr);
  EXPECT_TRUE(cached(kPrimary, "part0001").is_null());
  for (const char* kept : {"part0002", "part0003"}) {
    EXPECT_NE(store.findItem(kept), nullptr) << kept;
    EXPECT_FALSE(cached(kPrimary, kept).is_null()) << kept;
  }
  // A single itemsRemoved call, naming only part0001.
  EXPECT_EQ(heard_.events, std::vector<std::string>{"itemsRemoved part0001"});
}

// A refused insert leaves the cache, the store and the pending local
// attributes as they were.
TEST_F(UploadTest, ARefusedInsertChangesNothingLocally) {
  gsync::CacheStore& store = load();
  // The item count and the item file's bytes are taken before the refused insert so both can be
  // compared after it.
  const std::size_t items = store.items().size();
  const std::optional<std::string> file = base::readBytes(folder_ + gsync::itemFileName(kPrimary));
  // A pending attribute record (category, flag, date) is written to the cache folder before the
  // insert that should pick it up.
  ASSERT_TRUE(gsync::writePendingEventExtra(folder_, app::kPaymentDay, false, base::encodeDate(2025, 3, 25)));
  standin::Fault refused;
  refused.path = events(kPrimary);
  refused.method = "POST";
  refused.status = 403;
  server_->addFault(refused);
  gsync::EventDraft draft;
  draft.title = "결제";
  draft.allDay = true;
  draft.start = base::encodeDate(2025, 3, 25);
  action(gsync::eventBody(draft));
  // The POST to the primary calendar's events is refused: item count, file bytes, pending file and
  // listener all stay as before.
  EXPECT_THROW(run([](gsync::RequestLayer& r) { r.eventInsert(kPrimary, false); }), gsync::RequestError);
  EXPECT_EQ(store.items().size(), items);
  EXPECT_EQ(base::readBytes(folder_ + gsync::itemFileName(kPrimary)), file);
  EXPECT_TRUE(base::fileExists(folder_ + gsync::kPendingExtraFile));
  EXPECT_TRUE(heard_.events.empty());

  // Accepted, the pending attributes go to the new event and the file goes.
  action(gsync::eventBody(draft));
  // The fault is not cleared in between, yet this insert is expected to succeed.
  run([](gsync::RequestLayer& r) { r.eventInsert(kPrimary, false); });
  const gsync::ItemRecord* added = store.items().back().get();
  // The new item carries the pending category and date, and the pending file is then gone.
  ASSERT_NE(added->extra, nullptr);
  EXPECT_EQ(added->extra->category, app::kPaymentDay);
  EXPECT_EQ(added->extra->date, base::encodeDate(2025, 3, 25));
  EXPECT_FALSE(base::fileExists(folder_ + gsync::kPendingExtraFile));
}

// The queued deletions at exit go on past a line the server refuses; the
// deleted lines leave the file, the refused one stays for the next exit.
TEST_F(UploadTest, QueuedDeletionsGoOnPastARefusedLine) {
  load();
  // A mail event is queued by its follow-up.
  ASSERT_TRUE(base::writeBytesAtomic(folder_ + "mail.txt", R"({"summary":"새예약메일 알림","start":{"dateTime":"2025-03-12T10:00:00+09:00"},"end":{"dateTime":"2025-03-12T10:01:00+09:00"}})"));
  run([](gsync::RequestLayer& r) { r.mailEventInsert(kPrimary); });
  // After the insert, the deletion queue holds exactly one line, for the mail event, and the
  // listener heard "queued" with the calendar id.
  ASSERT_EQ(queueLines().size(), 1u);
  const std::string mailLine = queueLines()[0];
  EXPECT_EQ(heard_.events, std::vector<std::string>{std::string("queued ") + kPrimary});

  ASSERT_TRUE(server_->addEvents(kPrimary, {Json::parse(R"({"id":"queued0002","summary":"x","start":{"date":"2025-04-01"},"end":{"date":"2025-04-02"}})"),
                                            Json::parse(R"({"id":"queued0003","summary":"y","start":{"date":"2025-04-01"},"end":{"date":"2025-04-02"}})")}));
  // A queue line is the calendar id, '|', then the event id, as this line and the mailId split
  // below rely on.
  const std::string refusedLine = std::string(kPrimary) + "|queued0002";
  ASSERT_TRUE(gsync::queueEventDeletion(folder_, kPrimary, "queued0002"));
  ASSERT_TRUE(gsync::queueEventDeletion(folder_, kPrimary, "queued0003"));
  standin::Fault refused;
  refused.path = events(kPrimary) + "/queued0002";
  refused.method = "DELETE";
  refused.status = 403;
  refused.count = -1;
  server_->addFault(refused);

  int refusedCount = -1;
  // Three lines are queued (the mail event, queued0002, queued0003); the return value counts the
  // refused ones, so 1.
  session_->run([&] { refusedCount = session_->requests().queuedDeletions(); });
  EXPECT_EQ(refusedCount, 1);
  // Only the refused line remains in the queue file, in its original form.
  EXPECT_EQ(queueLines(), std::vector<std::string>{refusedLine});
  const std::string mailId = mailLine.substr(mailLine.find('|') + 1);
  // A deleted event still answers get, with status "cancelled".
  EXPECT_EQ(get(events(kPrimary) + "/" + gsync::encodeId(mailId))["status"], "cancelled");
  EXPECT_EQ(get(events(kPrimary) + "/queued0003")["status"], "cancelled");
  EXPECT_NE(get(events(kPrimary) + "/queued0002")["status"], "cancelled");

  // The next exit sends the kept line; done, the file goes.
  server_->clearFaults();
  // With the faults cleared, the kept line is sent, none is refused, and the emptied queue file is
  // removed.
  session_->run([&] { refusedCount = session_->requests().queuedDeletions(); });
  EXPECT_EQ(refusedCount, 0);
  EXPECT_FALSE(base::fileExists(folder_ + gsync::kDeletionQueueFile));
  EXPECT_EQ(get(events(kPrimary) + "/queued0002")["status"], "cancelled");
}

}  // namespace
