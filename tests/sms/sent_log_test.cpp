#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "base/files.h"
#include "base/text.h"
#include "sms/free_counts.h"
#include "sms/sent_log.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class SentLog : public ::testing::Test {
 protected:
  testsupport::TempFolder temp_;
  void SetUp() override {
    root = temp_.folder();
    out = root + "smsout";
  }
  std::string root, out;
};

TEST_F(SentLog, SentFromNumbersAreDigitsAndNeverTwice) {
  EXPECT_TRUE(sms::loadSentFrom(root).empty());
  EXPECT_TRUE(sms::addSentFrom(root, "010-1234-5678"));
  EXPECT_TRUE(sms::addSentFrom(root, "01012345678"));
  EXPECT_TRUE(sms::addSentFrom(root, "02-555-1234"));
  EXPECT_EQ(sms::loadSentFrom(root), (std::vector<std::string>{"01012345678", "025551234"}));
}

// A confirmed send is logged whole, or the caller hears that it was not.
TEST_F(SentLog, AConfirmedSendThatCannotBeLoggedIsTold) {
  EXPECT_TRUE(sms::logConfirmedSend(root, "010-1234-5678", {"01011112222"}, 45725.5, "안녕"));
  EXPECT_EQ(sms::loadSentFrom(root), std::vector<std::string>{"01012345678"});
  fs::remove_all(out);
  ASSERT_TRUE(base::writeBytesAtomic(out, "not a folder"));  // smsout cannot be made
  EXPECT_FALSE(sms::logConfirmedSend(root, "010-1234-5678", {"01011112222"}, 45725.6, "안녕"));
  EXPECT_FALSE(sms::sentButNotLoggedText().empty());
}

// smscount.dat keeps a count per account; an id a line cannot hold whole
// (a separator, a control byte such as NUL) is not written at all.
TEST_F(SentLog, FreeCountsKeepOnlyIdsALineCanHold) {
  ASSERT_TRUE(sms::recordFreeCount(root, 2, "minji-sms", 30, 45725.5));
  ASSERT_TRUE(sms::recordFreeCount(root, 2, "minji-sms", 28, 45725.6));
  for (const std::string& id : {std::string("a|b"), std::string("se\x11\0cret", 8), std::string("tab\tid")})
    EXPECT_FALSE(sms::recordFreeCount(root, 0, id, 5, 45725.6)) << id;
  const std::vector<sms::FreeCount> counts = sms::loadFreeCounts(root);
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(counts[0].userId, "minji-sms");
  EXPECT_EQ(counts[0].count, 28);
}

TEST_F(SentLog, HistoryKeysTextsAndListsRoundTrip) {
  EXPECT_TRUE(sms::loadHistory(out).empty());
  // One number: no list file; "<br>" line breaks are stored as real ones.
  EXPECT_EQ(sms::appendHistory(out, {"01011112222"}, 45000.5, "첫 줄<br>둘째 줄"), "ca00001");
  EXPECT_EQ(sms::appendHistory(out, {"01033334444", "01055556666"}, 45001.25, "둘\n셋"), "ca00002");
  EXPECT_FALSE(base::fileExists(out + "/ca00001.lst"));
  EXPECT_EQ(*base::readBytes(out + "/ca00001.dat"), base::utf8ToCp949("첫 줄\r\n둘째 줄"));

  const auto entries = sms::loadHistory(out, [](const std::string& n) { return n == "01033334444" ? "김철수" : ""; });
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].key, "ca00002");  // newest first
  EXPECT_TRUE(entries[0].hasList);
  EXPECT_EQ(entries[0].name, "김철수");
  EXPECT_EQ(entries[0].text, "둘\n셋");
  EXPECT_DOUBLE_EQ(entries[0].time, 45001.25);
  EXPECT_EQ(entries[1].text, "첫 줄\n둘째 줄");
  EXPECT_EQ(sms::loadRecipientList(out, "ca00002"), (std::vector<std::string>{"01033334444", "01055556666"}));

  // Deleting the highest key lets the next message reuse its number.
  ASSERT_TRUE(sms::deleteHistory(out, {entries[0]}));
  EXPECT_FALSE(base::fileExists(out + "/ca00002.lst"));
  EXPECT_EQ(sms::appendHistory(out, {"01077778888"}, 45002, "넷"), "ca00002");
}

TEST_F(SentLog, DeletingRemovesOnlyTheLineOfTheKeyAndSkipsBadLines) {
  ASSERT_TRUE(base::makeDirectories(out));
  // ca00001's key also appears inside the note of another line.
  ASSERT_TRUE(base::writeLines(out + "/call.dat", {"ca00001|0|01011112222|45000", "ca00002|0|01033334444|45001|ca00001",
                                                   "broken line", "ca00003|0|010|not a time"}));
  auto entries = sms::loadHistory(out);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].text, "");  // no .dat file
  ASSERT_TRUE(sms::deleteHistory(out, {entries[1]}));
  entries = sms::loadHistory(out);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].key, "ca00002");
}

// An append stopped before call.dat named its key leaves the key's files;
// the next append takes the key over whole, recipient list included.
TEST_F(SentLog, AppendTakesOverFilesOfAnUnfinishedOneAndNeverAKeyInUse) {
  ASSERT_TRUE(base::makeDirectories(out));
  ASSERT_TRUE(base::writeLines(out + "/call.dat", {"ca00001|0|01011112222|45000", "ca00003|0|010|not a time"}));
  ASSERT_TRUE(base::writeTextFile(out + "/ca00003.dat", "시간이 망가진 줄의 글"));
  ASSERT_TRUE(base::writeTextFile(out + "/ca00004.dat", "끝나지 않은 전송"));
  ASSERT_TRUE(base::writeLines(out + "/ca00004.lst", {"01033334444", "01055556666"}));

  EXPECT_EQ(sms::appendHistory(out, {"01077778888"}, 45002, "새 글"), "ca00004");
  EXPECT_EQ(base::readTextFile(out + "/ca00003.dat"), "시간이 망가진 줄의 글");
  EXPECT_FALSE(base::fileExists(out + "/ca00004.lst"));
  const auto entries = sms::loadHistory(out);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].key, "ca00004");
  EXPECT_FALSE(entries[0].hasList);
  EXPECT_EQ(entries[0].text, "새 글");
}

TEST_F(SentLog, KeysThatAreNoFileNamesAreSkippedAndNothingOutsideIsDeleted) {
  ASSERT_TRUE(base::makeDirectories(out));
  ASSERT_TRUE(base::writeTextFile(root + "daybook.dat", "바깥"));
  ASSERT_TRUE(base::writeLines(out + "/call.dat", {"../daybook|0|01011112222|45000", "a/b|0|010|45000",
                                                   "ca00001|0|01033334444|45001"}));
  const auto entries = sms::loadHistory(out);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].key, "ca00001");
  EXPECT_TRUE(sms::loadRecipientList(out, "../daybook").empty());

  sms::HistoryEntry outside;
  outside.key = "../daybook";
  ASSERT_TRUE(sms::deleteHistory(out, {outside, entries[0]}));
  EXPECT_EQ(base::readTextFile(root + "daybook.dat"), "바깥");
}

TEST(HistoryTime, IsTheShortestDecimalForm) {
  EXPECT_EQ(sms::formatHistoryTime(45000.5), "45000.5");
  EXPECT_EQ(sms::formatHistoryTime(45000), "45000");
}

}  // namespace
