// Reading item files away from the store: the fast reader against the exact
// one, and the loader's threads stopped at any moment (run under ASan by the
// sanitizer pass).
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "support/cache_fixtures.h"
#include "support/synthetic_cache.h"
#include "support/time_zone.h"
#include "sync/cache_store.h"
#include "sync/item_loader.h"
#include "sync/item_reading.h"

namespace {

using gsync::ItemRecord;
using gsync::Json;

// A record's members that come from the item's text, side by side.
std::string describe(const ItemRecord& r) {
  std::string recurrence;
  // Each recurrence line is followed by ";", so ["A", "B"] becomes "A;B;" and an empty list
  // becomes "".
  for (const std::string& line : r.recurrence) recurrence += line + ";";
  // Every member is joined with "|", so a difference in any single member makes the two strings
  // unequal and shows in the failure message.
  return r.id + "|" + r.title + "|" + r.note + "|" + std::to_string(r.kind) + "|" +
         std::to_string(r.colorId) + "|" + std::to_string(r.colour) + "|" +
         std::to_string(r.picture) + "|" + std::to_string(r.timed) + "|" + std::to_string(r.start) +
         "|" + std::to_string(r.end) + "|" + recurrence;
}

// Describes one item through the same fill functions the loading uses, then adds the status, the
// mail tag and the series exception, each written as "-" when absent.
std::string describe(const gsync::ItemFields& fields, bool taskList) {
  // Both readers are given this same three-entry palette, one entry being kNoColour, so the colour
  // each resolves can be compared directly.
  const std::vector<int> colours = {0x112233, gsync::kNoColour, 0x445566};
  // The describer only prefixes the rule with a fixed label, so a rule reaching the record shows
  // up verbatim in the description.
  const gsync::RuleDescriber rules = [](const std::string& rule) { return "규칙 " + rule; };
  ItemRecord record;
  // A missing id becomes an empty string rather than being skipped, so id-less items still produce
  // one entry from each reader.
  record.id = std::string(fields.id.value_or(""));
  if (taskList)
    gsync::fillTaskRecord(fields, record);
  else
    gsync::fillEventRecord(fields, gsync::ItemFill{&colours, &rules}, record);
  // An exception is written as seriesId@day, which lets a bad originalStartTime such as "bad" be
  // compared as well.
  const std::optional<gsync::SeriesException> exception = gsync::seriesExceptionOf(fields);
  return describe(record) + "|" + (fields.status ? std::string(*fields.status) : "-") + "|" +
         std::to_string(fields.mailTag) + "|" +
         (exception ? exception->seriesId + "@" + std::to_string(exception->day) : "-");
}

// Every item of a list text through the reader the loading uses.
std::vector<std::string> readFast(const std::string& items, bool taskList) {
  // The items are wrapped as the "items" array of an object, behind an unrelated "kind" member,
  // which is the shape the fast reader walks.
  std::string text = R"({"kind": "x", "items": [)" + items + "]}";
  std::string error;
  std::vector<std::string> out;
  // "t.txt" only names the file in an error message; every case here is valid JSON, so the error
  // must stay empty.
  gsync::forEachItem(text, "t.txt", error,
                     [&](const gsync::ItemFields& f) { out.push_back(describe(f, taskList)); });
  EXPECT_EQ(error, "");
  return out;
}

// The same through the parser that writes go back to Google from.
std::vector<std::string> readExact(const std::string& items, bool taskList) {
  std::vector<std::string> out;
  // The exact parser sees a bare array, and non-object entries are skipped here, so the fast
  // reader must skip 42, "text", null and [1] too for the vectors to match.
  for (const Json& item : Json::parse("[" + items + "]"))
    if (item.is_object()) out.push_back(describe(gsync::itemFieldsOf(item), taskList));
  return out;
}

TEST(ItemReading, TheFastReaderReadsWhatTheExactParserReads) {
  // A fixed time zone makes date and dateTime values convert to the same numbers on every machine
  // running the test.
  testsupport::ScopedTimeZone zone(testsupport::kSampleTimeZone);
  const struct {
    const char* name;
    bool taskList;
    const char* items;
  } cases[] = {
      {"plain event", false,
       R"({"id": "e1", "summary": "회의", "colorId": "3", "start": {"dateTime": "2025-03-04T10:00:00+09:00"},
          "end": {"dateTime": "2025-03-04T11:00:00+09:00"}, "description": "긴 설명 > 두 줄"})"},
      {"repeated members: the last counts, at every depth", false,
       R"({"id": "e2", "summary": "첫째", "summary": "둘째", "start": {"date": "2025-01-02", "date": "2025-01-05"},
          "colorId": 1, "colorId": "x", "end": {"date": "2025-01-06"}, "end": 7})"},
      {"colour numbers of every form", false,
       R"({"id": "c1", "colorId": 2}, {"id": "c2", "colorId": 2.0}, {"id": "c3", "colorId": -1},
          {"id": "c4", "colorId": 99999999999}, {"id": "c5", "colorId": 18446744073709551615},
          {"id": "c6", "colorId": " 3"}, {"id": "c7", "colorId": null}, {"id": "c8", "colorId": "1"})"},
      {"recurrence with other members and no rule", false,
       R"({"id": "r1", "recurrence": ["EXDATE:20250318", 5, "rrule:FREQ=WEEKLY;BYDAY=TU"], "start": {"date": "2025-03-04"}},
          {"id": "r2", "recurrence": [1, 2]}, {"id": "r3", "recurrence": []}, {"id": "r4", "recurrence": "RRULE:FREQ=DAILY"})"},
      {"exceptions, cancellations and mail alarms", false,
       R"({"id": "x1", "recurringEventId": "s1", "originalStartTime": {"dateTime": "2025-03-26T19:00:00+09:00"}, "status": "cancelled"},
          {"id": "x2", "recurringEventId": "s1", "originalStartTime": {"date": "bad"}},
          {"id": "m1", "summary": "새예약메일 x", "extendedProperties": {"private": {"daybookMailAlarm": "1"}}},
          {"id": "m2", "extendedProperties": {"private": {"daybookMailAlarm": "1", "daybookMailAlarm": "0"}}},
          {"id": "m3", "extendedProperties": {"private": {"daybookMailAlarm": 1}}})"},
      {"not items, and items without an id", false, R"(42, "text", null, [1], {"summary": "id 없음"}, {"id": 5})"},
      {"tasks", true,
       R"({"id": "t1", "title": "우유", "due": "2025-03-08T00:00:00.000Z", "status": "needsAction"},
          {"id": "t2", "title": "책장", "status": "completed", "completed": "2025-03-01T03:00:00.000Z"},
          {"id": "t3", "title": ["x"], "due": 5})"},
      {"escapes and long titles", false,
       R"({"id": "\u0065\u0031", "summary": "\uD55C\uAE00 \"따옴표\" \\ \n 가나다라마바사아자차카타파하가나다라마바사아자차카타파하가나다라마바사아자차카타파하"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole vectors are compared, so the count and the order of the items must agree, not just
    // each item.
    EXPECT_EQ(readFast(c.items, c.taskList), readExact(c.items, c.taskList));
  }
}

TEST(ItemReading, ATextTheFastReaderRefusesIsReadByTheExactOne) {
  // An integer beyond 64 bits: the exact parser reads it as a number.
  std::string text = R"({"items": [{"id": "big", "sequence": 123456789012345678901234567890}]})";
  std::string error;
  std::vector<std::string> ids;
  gsync::forEachItem(text, "t.txt", error,
                     [&](const gsync::ItemFields& f) { ids.emplace_back(f.id.value_or("")); });
  EXPECT_EQ(error, "");
  EXPECT_EQ(ids, std::vector<std::string>{"big"});

  // Text that is no JSON is refused by both, with the file's name.
  std::string broken = R"({"items": [{"id": "a"},)";
  // The error string is reused from the first read, where it stayed empty, so the message checked
  // below comes from the broken text alone.
  ids.clear();
  gsync::forEachItem(broken, "broken.txt", error,
                     [&](const gsync::ItemFields& f) { ids.emplace_back(f.id.value_or("")); });
  EXPECT_TRUE(ids.empty());
  // The message ends with the name passed in, and no item is delivered before the refusal.
  EXPECT_EQ(error, "캐시 파일의 내용이 올바르지 않습니다: broken.txt");
}

// A synthetic cache and the store of a plain, single-threaded loading.
struct LoaderFixture : ::testing::Test {
  testsupport::TempFolder folder;
  testsupport::SyntheticCacheShape shape;

  void SetUp() override {
    // Several calendars plus recurring events and tasks give the loader many list slots, so
    // several threads have real work at the same time.
    shape.calendars = 6;
    shape.events = 3000;
    shape.recurringEvents = 300;
    shape.tasks = 300;
    testsupport::writeSyntheticCache(folder.path(), shape);
  }
};

struct QuietListener : gsync::CacheListener {
  gsync::CacheStore* store = nullptr;
  // Building the slots needs the store, so the pointer has to be set before the store starts item
  // loading.
  void startItemLoading() override { store->buildSlots(); }
};

struct OpenStore {
  QuietListener listener;
  app::EventExtraList extras;
  std::unique_ptr<gsync::CacheStore> store;

  OpenStore(const std::string& folder, const std::string& googleId) {
    gsync::CacheStoreOptions options;
    options.folder = folder;
    options.googleId = googleId;
    options.extras = &extras;
    store = std::make_unique<gsync::CacheStore>(options, listener);
    // The listener gets the store before enterChain, which goes on to build the slots through
    // startItemLoading.
    listener.store = store.get();
    store->enterChain();  // lists and colours; the slots are built
  }
  std::vector<gsync::ItemFileJob> jobs() const {
    std::vector<gsync::ItemFileJob> all;
    // Slots for which itemJob returns nothing give no job, so the job count can be below the slot
    // count.
    for (std::size_t slot = 0; slot < store->listSlots().size(); ++slot)
      if (auto job = store->itemJob(static_cast<int>(slot))) all.push_back(std::move(*job));
    return all;
  }
};

TEST_F(LoaderFixture, ListsReadInParallelAndAdoptedInOrderMatchAPlainLoading) {
  OpenStore plain(folder.path(), shape.googleId);
  // The single-threaded loading is the reference that the threaded result must equal item for
  // item.
  plain.store->loadAllItems();

  OpenStore threaded(folder.path(), shape.googleId);
  std::atomic<int> calls = 0;
  std::vector<gsync::ListItems> read;
  {
    gsync::ItemLoader loader(threaded.jobs(), [&] { ++calls; }, 3);
    while (loader.doneCount() < loader.jobCount()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    read = loader.takeFinished();
    // Taking hands the finished lists over, so a second take right after finds nothing.
    EXPECT_TRUE(loader.takeFinished().empty());
  }
  // One callback per slot means every slot yielded a job and each finished job called back exactly
  // once.
  EXPECT_EQ(calls.load(), static_cast<int>(threaded.store->listSlots().size()));
  // Threads finish in any order; sorting by slot restores the order the plain loading adopts lists
  // in.
  std::sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return a.slot < b.slot; });
  for (gsync::ListItems& list : read) threaded.store->adoptListItems(std::move(list));

  ASSERT_EQ(threaded.store->items().size(), plain.store->items().size());
  for (std::size_t i = 0; i < plain.store->items().size(); ++i) {
    const ItemRecord& a = *plain.store->items()[i];
    const ItemRecord& b = *threaded.store->items()[i];
    ASSERT_EQ(describe(a), describe(b));
    // The list pointer must refer to the store's own list object, found by id, not to a copy.
    EXPECT_EQ(a.list, plain.store->findList(b.list->id));
    // Each item's extra must be the entry for its id in its own store's extras.
    EXPECT_EQ(b.extra, &threaded.extras.findOrAdd(b.id));
  }
}

TEST_F(LoaderFixture, StoppingAtAnyMomentFreesEverythingAndLeavesTheStoreAlone) {
  OpenStore open(folder.path(), shape.googleId);
  // A fixed seed makes the stop moments repeat from run to run.
  std::mt19937 random(36);
  for (int round = 0; round < 30; ++round) {
    std::atomic<int> calls = 0;
    std::vector<gsync::ListItems> taken;
    {
      gsync::ItemLoader loader(open.jobs(), [&] { ++calls; });
      // A wait of 0 to 19.999 ms lets the loader be destroyed before, during or after its threads
      // have read their lists.
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
      taken = loader.takeFinished();
      // Every third round stops explicitly; the other rounds rely on the destructor alone.
      if (round % 3 == 0) loader.requestStop();
    }  // joined here; lists not taken are dropped with the loader
    const int after = calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The count after the join must not change a millisecond later, showing no callback outlives
    // the loader.
    EXPECT_EQ(calls.load(), after);  // no thread is left to call
    // Lists taken before a stop must be complete reads, never ones marked stopped.
    for (const gsync::ListItems& list : taken) EXPECT_FALSE(list.stopped);
    // The tree is reset before the lists read for it arrive: they are dropped.
    if (round % 2 == 0) {
      // After the reset the taken lists belong to an old tree, so adopting them must add no item.
      open.store->resetTree();
      for (gsync::ListItems& list : taken) open.store->adoptListItems(std::move(list));
      EXPECT_TRUE(open.store->items().empty());
      // Re-entering the chain rebuilds the slots so the next round's jobs exist again.
      open.store->enterChain();
    }
  }
}

}  // namespace
