/*
 * Checks EventExtraList, which keeps a category, a lunar flag and a date per event id. It saves
 * them as one id=category|lunar|date line per record, in list order. Tests build lists with add,
 * then save and reload them in a folder of their own, and check that order, long ids and ids
 * holding a NUL byte come back whole. They also check that lookups return the first record of an
 * id, that an empty list leaves the file alone, and that malformed lines parse with zeroed fields.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/event_extra.h"
#include "base/datetime.h"
#include "base/files.h"
#include "base/text.h"

using namespace app;

namespace {
// Makes an empty folder named by the process id and the running test's name. It first removes any
// folder left by an earlier run, so no test sees another's files.
std::string freshFolder() {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("daybook-extra-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}
}  // namespace

TEST(EventExtra, PlanFileRoundTripsInListOrder) {
  const std::string path = base::joinPath(freshFolder(), "plan.dat");
  EventExtraList list;
  EventExtra& lunar = list.add("evt_lunar");
  lunar.category = 3;
  lunar.lunar = true;
  lunar.date = base::encodeDate(2014, 8, 15);
  EventExtra& pay = list.add("evt_pay");
  pay.category = 4;
  pay.date = base::encodeDateTime(2026, 12, 25, 13, 30);
  list.add("plain");
  ASSERT_TRUE(list.save(path));
  // The lunar record is written as category 3, lunar 1 and its encoded date, 41866 for 15 August
  // 2014.
  EXPECT_EQ(base::readLines(path)->at(0), "evt_lunar=3|1|41866");

  EventExtraList back;
  back.load(path);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back.records()[0].id, "evt_lunar");
  EXPECT_TRUE(back.records()[0].lunar);
  EXPECT_EQ(back.records()[1].category, 4);
  EXPECT_DOUBLE_EQ(back.records()[1].date, pay.date);  // shortest text reads back exactly
  EXPECT_EQ(back.records()[2].category, 0);
  // find returns a pointer into records(), so it equals the stored element's address.
  EXPECT_EQ(back.find("evt_pay"), &back.records()[1]);
  EXPECT_EQ(back.find("EVT_PAY"), nullptr);  // ids are case-sensitive
}

// Google's event ids run to 1,024 characters; ids that share a long
// beginning are different events.
TEST(EventExtra, LongIdsAreKeptWhole) {
  const std::string path = base::joinPath(freshFolder(), "plan.dat");
  const std::string mailId = std::string(100, 'm') + "0123456789";  // events made from mail: about 110
  const std::string longest = std::string(1000, 'x') + "_20250311T010000Z" + "abcdefg";
  EventExtraList list;
  list.add(mailId).category = 2;
  // The 80-character prefix of the mail id is a separate record, so lookups must match whole ids,
  // not shared beginnings.
  list.add(mailId.substr(0, 80)).category = 1;
  list.add(longest).lunar = true;
  ASSERT_EQ(list.find(mailId)->id, mailId);
  EXPECT_EQ(list.find(mailId)->category, 2);
  ASSERT_TRUE(list.save(path));

  EventExtraList back;
  back.load(path);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back.records()[0].id, mailId);
  EXPECT_EQ(back.records()[2].id, longest);
  EXPECT_EQ(back.find(mailId)->category, 2);
  EXPECT_EQ(back.find(mailId.substr(0, 80))->category, 1);
  EXPECT_TRUE(back.find(longest)->lunar);
  // findOrAdd on an id already present returns that record and adds none, so the size stays at 3.
  EXPECT_EQ(&back.findOrAdd(longest), back.find(longest));
  EXPECT_EQ(back.size(), 3u);
}

// An id is written whole even past a NUL byte (an id Google sent with
// "\u0000"): the reloaded record still belongs to its event.
TEST(EventExtra, IdWithANulByteIsWrittenWhole) {
  const std::string path = base::joinPath(freshFolder(), "plan.dat");
  // The length argument keeps the NUL and the letters after it. Built from a plain C string, the
  // id would stop at abc.
  const std::string id("abc\0def", 7);
  EventExtraList list;
  list.add(id).category = 4;
  ASSERT_TRUE(list.save(path));
  EventExtraList back;
  back.load(path);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back.records()[0].id, id);
  EXPECT_EQ(back.records()[0].category, 4);
}

TEST(EventExtra, LookupFindsTheFirstRecordOfAnId) {
  const std::string path = base::joinPath(freshFolder(), "plan.dat");
  // Duplicate ids load as separate records; find returns the earlier one, with category 1.
  base::writeLines(path, {"dup=1|0|0", "other=3|0|0", "dup=2|0|0"});
  EventExtraList list;
  list.load(path);
  ASSERT_NE(list.find("dup"), nullptr);
  EXPECT_EQ(list.find("dup")->category, 1);
  EXPECT_EQ(&list.findOrAdd("other"), list.find("other"));
  // findOrAdd on an unknown id appends a zeroed record, taking the three loaded records to four.
  EXPECT_EQ(list.findOrAdd("new").category, 0);
  EXPECT_EQ(list.size(), 4u);
  list.clear();
  EXPECT_EQ(list.find("dup"), nullptr);
}

// Saving an empty list reports success and leaves the existing line untouched.
TEST(EventExtra, EmptyListLeavesTheFileAlone) {
  const std::string path = base::joinPath(freshFolder(), "plan.dat");
  base::writeLines(path, {"kept=1|0|0"});
  EventExtraList empty;
  ASSERT_TRUE(empty.save(path));
  EXPECT_EQ(*base::readLines(path), std::vector<std::string>{"kept=1|0|0"});
}

// A field that fails to read becomes zero or false while the others keep their values, and a
// missing field counts as failed. For example, "yes" is not a lunar flag, and a date of "abc"
// reads as 0.
TEST(EventExtra, MalformedLinesReadAsZeroedFields) {
  struct Case {
    const char* line;
    int category;
    bool lunar;
    double date;
  } cases[] = {{"a=x|1|12.5", 0, true, 12.5},
               {"a=2|yes|", 2, false, 0},
               {"a=2", 2, false, 0},
               {"a=1|1|abc", 1, true, 0},
               {"id=with=equals|1|1", 0, true, 1}};  // the id ends at the first "="
  for (const Case& c : cases) {
    const EventExtra e = parseEventExtraLine(c.line);
    EXPECT_EQ(e.category, c.category) << c.line;
    EXPECT_EQ(e.lunar, c.lunar) << c.line;
    EXPECT_DOUBLE_EQ(e.date, c.date) << c.line;
  }
}
