/*
 * Tests the functions that patch the cache's list files in place: adding an item to a list,
 * replacing or removing one by its id, and queuing an event for deletion. Every test starts from a
 * fresh temporary folder holding a copy of the sample cache, so one test's patches never reach the
 * next. Results are read back with readCacheJson and checked item by item, so only the touched
 * item may change, and the raw bytes are checked for CR LF lines and UTF-8 text kept as it was.
 * Further cases cover missing, item-less and broken files, ids that look like file names, the year
 * index files a patch removes, and a final load of the patched files through CacheStore.
 */
#include <gtest/gtest.h>

#include "base/files.h"
#include "support/cache_fixtures.h"
#include "sync/cache_patch.h"
#include "sync/cache_store.h"

namespace {

using gsync::Json;
using testsupport::TempFolder;

// Names both a calendar and its item file, kPrimary + ".txt"; kTaskList is a task list of the
// sample that holds four tasks.
const std::string kPrimary = "minji.kim@gmail.com";
const std::string kTaskList = "MDk4NzY1NDMyMTA5ODc2NTQzMjE6MDow";

struct PatchFixture : ::testing::Test {
  TempFolder folder;
  void SetUp() override { testsupport::copySampleCache(folder.path()); }

  // A file that cannot be read fails the check and gives a null Json, so the test goes on and
  // reports what differs.
  Json read(const std::string& name) {
    std::string error;
    auto json = gsync::readCacheJson(folder.file(name), error);
    EXPECT_TRUE(json) << error;
    return json.value_or(Json());
  }
  // Writing through writeCacheFile stores the text in the cache's own form, the same form the
  // patch functions read.
  void write(const std::string& name, const std::string& json) {
    ASSERT_TRUE(gsync::writeCacheFile(folder.file(name), json));
  }
};

Json newEvent(const std::string& id) {
  // The summary has a blank after ">", which the insert test expects to read back unchanged.
  return Json::parse(R"({"kind": "calendar#event", "etag": "\"1\"", "id": ")" + id +
                     R"(", "status": "confirmed", "summary": "새 일정 > 확인",
                     "start": {"dateTime": "2025-04-01T09:00:00+09:00"},
                     "end": {"dateTime": "2025-04-01T10:00:00+09:00"}})");
}

// Every line of a cache file ends with CR LF.
void expectCrLfLines(const std::string& path) {
  const std::string bytes = base::readBytes(path).value_or("");
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n') {
      // i > 0 keeps bytes[i - 1] in range and makes a file that begins with a bare LF fail.
      ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << path << " at " << i;
    }
}

TEST_F(PatchFixture, InsertAppendsTheAnswerAndKeepsEverythingElse) {
  const std::string file = kPrimary + ".txt";
  const Json before = read(file);
  ASSERT_TRUE(gsync::insertCachedItem(folder.path(), kPrimary, newEvent("newevent01")));
  const Json after = read(file);

  // One more item, with every earlier item equal at the same index, shows the new event was
  // appended at the end.
  ASSERT_EQ(after["items"].size(), before["items"].size() + 1);
  for (std::size_t i = 0; i < before["items"].size(); ++i)
    EXPECT_EQ(after["items"][i], before["items"][i]) << "item " << i;
  // The stored answer reads back the same, the blank after ">" included.
  EXPECT_EQ(after["items"].back(), newEvent("newevent01"));
  // Members other than items stay, in their order.
  Json head = after;
  head.erase("items");
  Json headBefore = before;
  headBefore.erase("items");
  EXPECT_EQ(head.dump(), headBefore.dump());
  expectCrLfLines(folder.file(file));
}

TEST_F(PatchFixture, InsertIntoEmptyMissingOrItemlessLists) {
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file
    const char* expected;
  };
  // The expected texts are compact dumps: an item-less object gets an items array after its own
  // members, and a missing file becomes an object holding only items.
  const Case cases[] = {
      {"empty items", R"({"kind": "calendar#events", "items": []})",
       R"({"kind":"calendar#events","items":[{"id":"n1"}]})"},
      {"no items", R"({"kind": "calendar#calendarListEntry", "id": "x"})",
       R"({"kind":"calendar#calendarListEntry","id":"x","items":[{"id":"n1"}]})"},
      {"no file", nullptr, R"({"items":[{"id":"n1"}]})"},
  };
  for (const Case& c : cases) {
    // Each case starts without list.txt, so the "no file" case really has none.
    base::removeFile(folder.file("list.txt"));
    if (c.content) write("list.txt", c.content);
    ASSERT_TRUE(gsync::insertCachedItem(folder.path(), "list", Json::parse(R"({"id": "n1"})"))) << c.name;
    EXPECT_EQ(read("list.txt").dump(), c.expected) << c.name;
  }
  // A list file made from scratch says what it lists.
  base::removeFile(folder.file("list.txt"));
  // An item of kind "calendar#event" makes the new file say "calendar#events"; the bare {"id":
  // "n1"} above carried no kind, and its file got none.
  ASSERT_TRUE(gsync::insertCachedItem(folder.path(), "list", newEvent("n2")));
  EXPECT_EQ(read("list.txt")["kind"], "calendar#events");
}

TEST_F(PatchFixture, ReplaceSwapsOnlyTheItemWithThatId) {
  const std::string file = kPrimary + ".txt";
  const std::string series = "4kq1v0b9m2c7d8e3f5g6h7i8j9";
  // Put an occurrence of the series first: its id begins with the series id
  // but it is not the series.
  Json list = read(file);
  // Item 5 is an occurrence whose id begins with the series id; moving it to the front leaves the
  // series at index 4, so a replace that matched only a prefix would hit the occurrence first.
  Json occurrence = list["items"][5];
  ASSERT_EQ(occurrence["recurringEventId"], series);
  list["items"].erase(list["items"].begin() + 5);
  list["items"].insert(list["items"].begin(), occurrence);
  write(file, list.dump(1));
  const Json before = read(file);

  Json changed = before["items"][4];
  ASSERT_EQ(changed["id"], series);
  changed["summary"] = "영어 회화 스터디 (화상)";
  changed["sequence"] = 2;
  ASSERT_TRUE(gsync::replaceCachedItem(folder.path(), kPrimary, series, changed));
  const Json after = read(file);
  ASSERT_EQ(after["items"].size(), before["items"].size());
  for (std::size_t i = 0; i < before["items"].size(); ++i)
    EXPECT_EQ(after["items"][i], i == 4 ? changed : before["items"][i]) << "item " << i;

  // No such item: the file stays as it was, byte for byte.
  const std::string bytes = *base::readBytes(folder.file(file));
  // An id that matches no item gives false and no write, so the file stays the same byte for byte.
  EXPECT_FALSE(gsync::replaceCachedItem(folder.path(), kPrimary, "nosuchid", changed));
  EXPECT_EQ(*base::readBytes(folder.file(file)), bytes);
}

TEST_F(PatchFixture, RemoveTakesTheItemAndEmptyItemsGo) {
  const std::string file = kTaskList + ".txt";
  const Json before = read(file);
  // The second of the four tasks goes; the other three keep their order.
  ASSERT_TRUE(gsync::removeCachedItem(folder.path(), kTaskList, "MTA0NTc4OTIzNDU2Nzg5MDEyMzQ6MDoyMDAw"));
  Json after = read(file);
  ASSERT_EQ(after["items"].size(), 3u);
  EXPECT_EQ(after["items"][0], before["items"][0]);
  EXPECT_EQ(after["items"][1], before["items"][2]);
  EXPECT_EQ(after["items"][2], before["items"][3]);

  // When the last task goes, the file drops the items member altogether but keeps its kind.
  for (const Json& item : after["items"])
    ASSERT_TRUE(gsync::removeCachedItem(folder.path(), kTaskList, item["id"].get<std::string>()));
  after = read(file);
  EXPECT_FALSE(after.contains("items"));
  EXPECT_EQ(after["kind"], "tasks#tasks");
}

TEST_F(PatchFixture, RemovingAListDeletesItsItemFileOnly) {
  ASSERT_TRUE(base::fileExists(folder.file(kPrimary + ".txt")));
  // Under the list name "calendar" the item id is a calendar id: its entry leaves calendar.txt,
  // which keeps 4 entries, and its own item file is deleted.
  ASSERT_TRUE(gsync::removeCachedItem(folder.path(), "calendar", kPrimary));
  EXPECT_FALSE(base::fileExists(folder.file(kPrimary + ".txt")));
  const Json calendars = read("calendar.txt");
  ASSERT_EQ(calendars["items"].size(), 4u);
  for (const Json& entry : calendars["items"]) EXPECT_NE(entry["id"], kPrimary);

  // An event whose id happens to name a cache file leaves that file alone.
  EXPECT_FALSE(gsync::removeCachedItem(folder.path(), kTaskList, "calendar"));
  EXPECT_FALSE(gsync::removeCachedItem(folder.path(), "tasklist", "../calendar"));
  EXPECT_TRUE(base::fileExists(folder.file("calendar.txt")));
}

TEST_F(PatchFixture, BrokenFilesAreReportedAndLeftAlone) {
  const std::string file = kPrimary + ".txt";
  const std::string bytes = *base::readBytes(folder.file(file));
  std::string error;
  // An unterminated items array cannot be parsed: the insert fails, names the file in the error
  // and writes nothing.
  write("broken.txt", "{\"items\": [");
  EXPECT_FALSE(gsync::insertCachedItem(folder.path(), "broken", newEvent("n1"), &error));
  EXPECT_NE(error.find("broken.txt"), std::string::npos);
  // The file is compared with toCacheText of the same text because write stored it in cache form.
  EXPECT_EQ(*base::readBytes(folder.file("broken.txt")), gsync::toCacheText("{\"items\": ["));
}

TEST_F(PatchFixture, PatchesDropTheYearIndex) {
  // Any insert deletes the year index files, while calendar.txt, which lists the calendars, stays.
  for (const char* name : {"2024.tmp", "2025.tmp"}) base::writeBytesAtomic(folder.file(name), "x");
  ASSERT_TRUE(gsync::insertCachedItem(folder.path(), kPrimary, newEvent("n1")));
  EXPECT_FALSE(base::fileExists(folder.file("2024.tmp")));
  EXPECT_FALSE(base::fileExists(folder.file("2025.tmp")));
  EXPECT_TRUE(base::fileExists(folder.file("calendar.txt")));

  // Also when nothing matched.
  base::writeBytesAtomic(folder.file("2026.tmp"), "x");
  // A remove that matches nothing still deletes the index.
  EXPECT_FALSE(gsync::removeCachedItem(folder.path(), kPrimary, "nosuchid"));
  EXPECT_FALSE(base::fileExists(folder.file("2026.tmp")));
}

TEST_F(PatchFixture, DeletionQueueKeepsOneLinePerPair) {
  // The repeated (kPrimary, e1) pair adds no line, while the same event id in another calendar
  // counts as a new pair; lines read "calendar|event" with CR LF, in the order first queued.
  gsync::queueEventDeletion(folder.path(), kPrimary, "e1");
  gsync::queueEventDeletion(folder.path(), kPrimary, "e2");
  gsync::queueEventDeletion(folder.path(), kPrimary, "e1");
  gsync::queueEventDeletion(folder.path(), "other@group.calendar.google.com", "e1");
  EXPECT_EQ(*base::readBytes(folder.file("delevents.txt")),
            kPrimary + "|e1\r\n" + kPrimary + "|e2\r\nother@group.calendar.google.com|e1\r\n");
}

// The cache is UTF-8 end to end: what Google sent is what a patch keeps and
// what a body built from the cache sends back.
TEST_F(PatchFixture, PatchesKeepEveryCharacter) {
  // Mixes emoji, Hangul, Han characters, a diaeresis, a curly apostrophe and the numero sign, to
  // cover several UTF-8 lengths.
  const std::string title = "🎂 생일 祝賀 Zoë’s café №5";
  Json event = newEvent("newevent01");
  event["summary"] = title;
  ASSERT_TRUE(gsync::insertCachedItem(folder.path(), kPrimary, event));
  EXPECT_EQ(read(kPrimary + ".txt")["items"].back()["summary"], title);
  EXPECT_NE(base::readBytes(folder.file(kPrimary + ".txt"))->find("\"summary\": \"" + title + "\""),
            std::string::npos);

  event["summary"] = title + " ✔";
  ASSERT_TRUE(gsync::replaceCachedItem(folder.path(), kPrimary, "newevent01", event));
  const Json after = read(kPrimary + ".txt");
  EXPECT_EQ(after["items"].back()["summary"], title + " ✔");
  // The emoji the sample's own event holds is still there too.
  EXPECT_NE(after["items"][0]["description"].get<std::string>().find("🎉"), std::string::npos);
}

TEST_F(PatchFixture, DeletionQueueKeepsIdsWhole) {
  // 1000 characters plus an occurrence suffix: cutting the id at any fixed width would change the
  // line, and the repeated call must still count as the same pair and add nothing.
  const std::string longId = std::string(1000, 'x') + "_20250311T010000Z";
  ASSERT_TRUE(gsync::queueEventDeletion(folder.path(), kPrimary, longId));
  ASSERT_TRUE(gsync::queueEventDeletion(folder.path(), kPrimary, longId));
  EXPECT_EQ(*base::readBytes(folder.file("delevents.txt")), kPrimary + "|" + longId + "\r\n");
}

TEST_F(PatchFixture, PatchedFilesLoadAgain) {
  ASSERT_TRUE(gsync::insertCachedItem(folder.path(), kPrimary, newEvent("newevent01")));
  // Removes a sample event, so the load below must both find the inserted item and miss the
  // removed one.
  ASSERT_TRUE(gsync::removeCachedItem(folder.path(), kPrimary, "7hq2c9v1bn4m6k8j0l3p5r7t9v"));

  gsync::CacheListener quiet;
  app::EventExtraList extras;
  gsync::CacheStoreOptions options;
  options.folder = folder.path();
  options.extras = &extras;
  gsync::CacheStore store(options, quiet);
  store.loadCalendars();  // the quiet listener does not start the items
  // Slots are built from the loaded calendars before loadAllItems reads each slot's file.
  store.buildSlots();
  store.loadAllItems();
  EXPECT_NE(store.findItem("newevent01"), nullptr);
  EXPECT_EQ(store.findItem("7hq2c9v1bn4m6k8j0l3p5r7t9v"), nullptr);
  // The title read from the patched file still holds "> " as it was inserted.
  EXPECT_EQ(store.findItem("newevent01")->title, "새 일정 > 확인");
}

}  // namespace
