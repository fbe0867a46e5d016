// The writes by kind of data over a GoogleSession and the stand-in on a
// real socket: lists created, changed and deleted, partial deletions, a
// refused write, a change that meets one made on Google, the mail event and
// the queued deletions at exit.
#include "sync/write_handlers.h"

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

// Uses the shared fixture unchanged; each write goes through the session's handlers by kind of
// data: lists, events, tasks and items.
class WriteHandlersTest : public synctest::StandinSessionTest {};

TEST_F(WriteHandlersTest, ACalendarCreatedRenamedFilledAndDeletedFollowsGooglesAnswers) {
  gsync::CacheStore& store = load();
  // insertCalendar takes the body as Json directly, with the same listener and cache checks after
  // it.
  session_->run([&] { session_->lists().insertCalendar(Json::parse(R"({"summary": "새 \"캘린더\""})"), 5); });
  ASSERT_EQ(heard_.events, std::vector<std::string>{"listAdded 새 \"캘린더\""});
  const std::string id = store.calendars().back()->id;
  EXPECT_EQ(cached("calendar", id), get("/calendar/v3/users/me/calendarList/" + gsync::encodeId(id)));
  EXPECT_TRUE(base::fileExists(folder_ + gsync::itemFileName(id)));

  session_->run([&] { session_->lists().updateCalendar(id, Json::parse(R"({"summary": "이름 바꿈"})"), false); });
  EXPECT_EQ(store.findList(id)->name, "이름 바꿈");
  EXPECT_EQ(cached("calendar", id), get("/calendar/v3/users/me/calendarList/" + gsync::encodeId(id)));

  // The first event gives the calendar's item file its "items".
  gsync::EventDraft draft;
  draft.title = "첫 일정";
  draft.allDay = true;
  draft.start = base::encodeDate(2025, 3, 20);
  // The NewEvent carries the calendar id, the body built from the draft, false and empty
  // attributes.
  session_->run([&] { session_->events().insert({id, gsync::eventBodyJson(draft), false, {}}); });
  const gsync::ItemRecord* item = store.items().back().get();
  ASSERT_EQ(item->title, "첫 일정");
  const std::string eventId = item->id;
  EXPECT_EQ(cached(id, eventId), get(events(id) + "/" + gsync::encodeId(eventId)));

  // removeList takes the ids of the list's items so they leave the store with it; the flag is
  // false here and true for the task list.
  session_->run([&] { session_->lists().removeList(id, false, {eventId}); });
  EXPECT_EQ(store.findList(id), nullptr);
  EXPECT_EQ(store.findItem(eventId), nullptr);
  EXPECT_TRUE(cached("calendar", id).is_null());
  EXPECT_FALSE(base::fileExists(folder_ + gsync::itemFileName(id)));
  EXPECT_EQ(heard_.events.back(), "listRemoved " + id);
}

TEST_F(WriteHandlersTest, ATaskListCreatedRenamedFilledAndDeletedFollowsGooglesAnswers) {
  gsync::CacheStore& store = load();
  session_->run([&] { session_->lists().insertTaskList(Json::parse(R"({"title": "여행 준비"})")); });
  const std::string id = store.taskLists().back()->id;
  EXPECT_EQ(store.taskLists().back()->name, "여행 준비");
  EXPECT_EQ(cached("tasklist", id), get("/tasks/v1/users/@me/lists/" + gsync::encodeId(id)));

  session_->run([&] { session_->lists().updateTaskList(id, Json::parse(R"({"title": "여행 준비물"})")); });
  EXPECT_EQ(store.findList(id)->name, "여행 준비물");
  EXPECT_EQ(cached("tasklist", id), get("/tasks/v1/users/@me/lists/" + gsync::encodeId(id)));

  gsync::TaskDraft task;
  task.title = "여권";
  // tasks().insert takes the list id and the task body; the new task is expected last among the
  // store's items.
  session_->run([&] { session_->tasks().insert(id, gsync::taskBodyJson(task)); });
  const std::string taskId = store.items().back()->id;
  EXPECT_EQ(store.items().back()->kind, gsync::kTask);
  EXPECT_EQ(cached(id, taskId), get("/tasks/v1/lists/" + gsync::encodeId(id) + "/tasks/" + gsync::encodeId(taskId)));

  // With true and the task's id, the task is reported through itemsRemoved before the list through
  // listRemoved.
  session_->run([&] { session_->lists().removeList(id, true, {taskId}); });
  EXPECT_EQ(store.findList(id), nullptr);
  EXPECT_TRUE(cached("tasklist", id).is_null());
  EXPECT_EQ(heard_.events, (std::vector<std::string>{"listAdded 여행 준비", "listChanged 여행 준비물",
                                                     "itemAdded 여권", "itemsRemoved " + taskId,
                                                     "listRemoved " + id}));
}

// Only what the server reports as deleted leaves the cache; what it
// refused stays in the file and the store.
TEST_F(WriteHandlersTest, ADeletionThatFailsPartWayRemovesOnlyWhatWasDeleted) {
  // Three events are seeded before load(), so the store and cache hold all three before the
  // deletion.
  ASSERT_TRUE(server_->addEvents(kPrimary, {Json::parse(R"({"id":"part0001","summary":"a","start":{"date":"2025-04-01"},"end":{"date":"2025-04-02"}})"),
                                            Json::parse(R"({"id":"part0002","summary":"b","start":{"date":"2025-04-01"},"end":{"date":"2025-04-02"}})"),
                                            Json::parse(R"({"id":"part0003","summary":"c","start":{"date":"2025-04-01"},"end":{"date":"2025-04-02"}})")}));
  gsync::CacheStore& store = load();
  standin::Fault refused;
  refused.path = events(kPrimary) + "/part0002";
  refused.method = "DELETE";
  refused.status = 403;
  server_->addFault(refused);
  // items().remove takes an answer object as its second argument; here a FixedAnswer built with
  // false.
  gsync::FixedAnswer never(false);
  EXPECT_THROW(session_->run([&] { session_->items().remove({"part0001", "part0002", "part0003"}, never); }),
               gsync::RequestError);
  EXPECT_EQ(store.findItem("part0001"), nullptr);
  EXPECT_TRUE(cached(kPrimary, "part0001").is_null());
  for (const char* kept : {"part0002", "part0003"}) {
    EXPECT_NE(store.findItem(kept), nullptr) << kept;
    EXPECT_FALSE(cached(kPrimary, kept).is_null()) << kept;
  }
  // Only part0001 is reported removed; the refused part0002 and the following part0003 stay in the
  // store and cache.
  EXPECT_EQ(heard_.events, std::vector<std::string>{"itemsRemoved part0001"});
}

// A refused insert leaves the cache and the store as they were, and its
// local attributes go nowhere.
TEST_F(WriteHandlersTest, ARefusedInsertChangesNothingLocally) {
  gsync::CacheStore& store = load();
  const std::size_t items = store.items().size();
  const std::optional<std::string> file = base::readBytes(folder_ + gsync::itemFileName(kPrimary));
  // Here the attributes travel inside the NewEvent, so the size of extras_ is what must stay
  // unchanged after the refusal.
  const std::size_t extras = extras_.size();
  standin::Fault refused;
  refused.path = events(kPrimary);
  refused.method = "POST";
  refused.status = 403;
  server_->addFault(refused);
  gsync::EventDraft draft;
  draft.title = "결제";
  draft.allDay = true;
  draft.start = base::encodeDate(2025, 3, 25);
  // The same NewEvent, with a payment-day category and its date, is sent twice: refused, then
  // accepted.
  const gsync::EventHandler::NewEvent payment{kPrimary, gsync::eventBodyJson(draft), false,
                                              app::EventExtra{{}, app::kPaymentDay, false, base::encodeDate(2025, 3, 25)}};
  // Refused: item count, item file, extras_ and listener all stay as before.
  EXPECT_THROW(session_->run([&] { session_->events().insert(payment); }), gsync::RequestError);
  EXPECT_EQ(store.items().size(), items);
  EXPECT_EQ(base::readBytes(folder_ + gsync::itemFileName(kPrimary)), file);
  EXPECT_EQ(extras_.size(), extras);
  EXPECT_TRUE(heard_.events.empty());

  // Accepted, the attributes go to the new event.
  gsync::EventHandler::Inserted inserted;
  // The fault is not cleared in between, yet the second insert is expected to succeed; the
  // returned id is the new store item's id.
  session_->run([&] { inserted = session_->events().insert(payment); });
  const gsync::ItemRecord* added = store.items().back().get();
  EXPECT_EQ(added->id, inserted.id);
  ASSERT_NE(added->extra, nullptr);
  EXPECT_EQ(added->extra->category, app::kPaymentDay);
  EXPECT_EQ(added->extra->date, base::encodeDate(2025, 3, 25));
}

// An update that meets a change made on Google asks the prompter: keeping
// Google's version leaves the cache and the store as they were; overwriting
// sends the change over it.  Deletions ask the same.
TEST_F(WriteHandlersTest, AChangeMadeOnGoogleMeanwhileIsTheUsersToDecide) {
  // One event is seeded and loaded, then changed on the server through send, so the cached copy
  // and its etag are from before that change.
  ASSERT_TRUE(server_->addEvents(kPrimary, {Json::parse(R"({"id":"meet0001","summary":"회의","start":{"date":"2025-04-01"},"end":{"date":"2025-04-02"}})")}));
  gsync::CacheStore& store = load();
  const Json before = *store.cachedItem(kPrimary, "meet0001");
  send("PATCH", events(kPrimary) + "/meet0001", {{"summary", "폰에서 바꿈"}});
  gsync::EventDraft draft;
  draft.title = "창에서 바꿈";
  // The Change is built on the cached copy and carries its etag, so the update goes out against
  // the version that predates the server-side edit.
  const gsync::EventHandler::Change change{kPrimary, "meet0001", gsync::eventBodyJson(draft, &before), false,
                                           before.value("etag", std::string()), false};
  // A prompter that records every question it is asked and gives the same fixed answer each time.
  struct Answer final : gsync::WritePrompter {
    explicit Answer(bool yes) : yes(yes) {}
    bool overwrite(const std::string& question) override {
      questions.push_back(question);
      return yes;
    }
    bool yes;
    std::vector<std::string> questions;
  };

  Answer keep(false);
  gsync::WriteResult result = gsync::WriteResult::Done;
  session_->run([&] { result = session_->events().update(change, keep); });
  // Answering no gives KeptTheirs after exactly one question, the conflict text; the server keeps
  // the server-side summary, and the cache and store still hold the loaded version, not even that
  // summary.
  EXPECT_EQ(result, gsync::WriteResult::KeptTheirs);
  EXPECT_EQ(keep.questions, std::vector<std::string>{gsync::conflictText()});
  EXPECT_EQ(get(events(kPrimary) + "/meet0001")["summary"], "폰에서 바꿈");
  EXPECT_EQ(*store.cachedItem(kPrimary, "meet0001"), before);
  EXPECT_EQ(store.findItem("meet0001")->title, "회의");

  Answer overwrite(true);
  session_->run([&] { result = session_->events().update(change, overwrite); });
  // The same Change answered yes gives Done: the server, the store and the cached entry all carry
  // the local title.
  EXPECT_EQ(result, gsync::WriteResult::Done);
  EXPECT_EQ(get(events(kPrimary) + "/meet0001")["summary"], "창에서 바꿈");
  EXPECT_EQ(store.findItem("meet0001")->title, "창에서 바꿈");
  EXPECT_EQ(cached(kPrimary, "meet0001"), get(events(kPrimary) + "/meet0001"));

  // A deletion of an event changed since: kept, nothing goes.
  send("PATCH", events(kPrimary) + "/meet0001", {{"summary", "또 바꿈"}});
  // A second edit on the server makes the store's copy stale again before the deletion.
  Answer keepAgain(false);
  gsync::ItemHandler::Deletion deletion;
  session_->run([&] { deletion = session_->items().remove({"meet0001"}, keepAgain); });
  // Declining keeps the event: result KeptTheirs, the changed list reported as kPrimary, nothing
  // removed, and the server's event not cancelled.
  EXPECT_EQ(deletion.result, gsync::WriteResult::KeptTheirs);
  EXPECT_EQ(deletion.changedListId, kPrimary);
  EXPECT_TRUE(deletion.removed.empty());
  EXPECT_NE(store.findItem("meet0001"), nullptr);
  EXPECT_NE(get(events(kPrimary) + "/meet0001")["status"], "cancelled");
  Answer deleteAnyway(true);
  // Answering yes deletes it on the server and in the store, and removed names it.
  session_->run([&] { deletion = session_->items().remove({"meet0001"}, deleteAnyway); });
  EXPECT_EQ(deletion.removed, std::vector<std::string>{"meet0001"});
  EXPECT_EQ(store.findItem("meet0001"), nullptr);
  EXPECT_EQ(get(events(kPrimary) + "/meet0001")["status"], "cancelled");
}

// The queued deletions at exit go on past a line the server refuses; the
// deleted lines leave the file, the refused one stays for the next exit.
TEST_F(WriteHandlersTest, QueuedDeletionsGoOnPastARefusedLine) {
  load();
  // A mail event is queued by its follow-up.
  session_->run([&] {
    // insertMailEvent takes the body directly and queues the event's deletion itself, giving the
    // one queue line checked below.
    session_->events().insertMailEvent(kPrimary, Json::parse(R"({"summary":"새예약메일 알림","start":{"dateTime":"2025-03-12T10:00:00+09:00"},"end":{"dateTime":"2025-03-12T10:01:00+09:00"}})"));
  });
  ASSERT_EQ(queueLines().size(), 1u);
  const std::string mailLine = queueLines()[0];
  EXPECT_EQ(heard_.events, std::vector<std::string>{std::string("queued ") + kPrimary});

  ASSERT_TRUE(server_->addEvents(kPrimary, {Json::parse(R"({"id":"queued0002","summary":"x","start":{"date":"2025-04-01"},"end":{"date":"2025-04-02"}})"),
                                            Json::parse(R"({"id":"queued0003","summary":"y","start":{"date":"2025-04-01"},"end":{"date":"2025-04-02"}})")}));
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
  // deleteQueued returns the count of refused lines: of the three queued, one.
  session_->run([&] { refusedCount = session_->events().deleteQueued(); });
  EXPECT_EQ(refusedCount, 1);
  EXPECT_EQ(queueLines(), std::vector<std::string>{refusedLine});
  const std::string mailId = mailLine.substr(mailLine.find('|') + 1);
  EXPECT_EQ(get(events(kPrimary) + "/" + gsync::encodeId(mailId))["status"], "cancelled");
  EXPECT_EQ(get(events(kPrimary) + "/queued0003")["status"], "cancelled");
  EXPECT_NE(get(events(kPrimary) + "/queued0002")["status"], "cancelled");

  // The next exit sends the kept line; done, the file goes.
  server_->clearFaults();
  // With the faults cleared, the kept line is sent, none is refused, and the emptied queue file is
  // removed.
  session_->run([&] { refusedCount = session_->events().deleteQueued(); });
  EXPECT_EQ(refusedCount, 0);
  EXPECT_FALSE(base::fileExists(folder_ + gsync::kDeletionQueueFile));
  EXPECT_EQ(get(events(kPrimary) + "/queued0002")["status"], "cancelled");
}

}  // namespace
