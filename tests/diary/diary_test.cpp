/*
 * Tests the diary store: pure helpers for the header (one line per day, newest first, day number
 * plus encoded title), day-file names, titles, CP949 coverage and search words. DiaryFolder is
 * then driven against a temporary program folder holding one encoded day file per date and
 * header.dat under diary/. The folder tests write, delete, backdate and damage those files
 * directly. They check that saveDay and entries() rebuild the header from the day files whenever
 * it is missing, unreadable or disagrees with them.
 */
#include "diary/diary.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "base/datetime.h"
#include "base/files.h"
#include "base/secret.h"
#include "base/text.h"
#include "support/temp_folder.h"

namespace {

using diary::DiaryFolder;
using diary::Entry;

// Day numbers are whole day counts from base::dayNumberOf; header lines store the same count, for
// example 45725.
int day(int y, int m, int d) { return base::dayNumberOf(y, m, d); }

class DiaryFolderTest : public ::testing::Test {
 protected:
  testsupport::TempFolder temp_;
  void SetUp() override {
    root_ = temp_.path();
  }

  // Each call builds a new DiaryFolder over the temporary root; separate objects see each other's
  // writes, so the state the tests check is on disk.
  DiaryFolder folder() const { return DiaryFolder::inProgramFolder(root_); }
  std::string path(const std::string& name) const { return root_ + "/diary/" + name; }
  // Reads header.dat raw, bypassing DiaryFolder; a missing file gives no titles. A line that does
  // not parse shows as "<bad>", so a damaged header fails comparisons visibly.
  std::vector<std::string> headerTitles() const {
    std::vector<std::string> out;
    for (const std::string& line : base::splitLines(base::readBytes(path("header.dat")).value_or("")))
      out.push_back(diary::parseHeaderLine(line).value_or(Entry{0, "<bad>"}).title);
    return out;
  }

  std::string root_;
};

// The header keeps one line per day, newest first, whatever order days are
// saved in; a line of the same day is replaced in place.
TEST(DiaryHeader, InsertReplaceAppendAndDelete) {
  // Starting header: day 9, then day 5. Day 12 goes first, day 7 between them, day 5 replaces its
  // own line, and day 1 is appended last.
  const int d1 = day(2025, 3, 1), d5 = day(2025, 3, 5), d9 = day(2025, 3, 9);
  const std::vector<std::string> start = {diary::headerLine(d9, "아홉"), diary::headerLine(d5, "다섯")};
  struct Case {
    const char* what;
    int day;
    std::vector<int> days;
    std::vector<std::string> titles;
  } cases[] = {
      {"newest goes first", day(2025, 3, 12), {day(2025, 3, 12), d9, d5}, {"새", "아홉", "다섯"}},
      {"between two days", day(2025, 3, 7), {d9, day(2025, 3, 7), d5}, {"아홉", "새", "다섯"}},
      {"same day replaced", d5, {d9, d5}, {"아홉", "새"}},
      {"older than every line is appended", d1, {d9, d5, d1}, {"아홉", "다섯", "새"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> lines = diary::headerWith(start, c.day, "새");
    ASSERT_EQ(lines.size(), c.days.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto entry = diary::parseHeaderLine(lines[i]);
      ASSERT_TRUE(entry);
      EXPECT_EQ(entry->day, c.days[i]);
      EXPECT_EQ(entry->title, c.titles[i]);
    }
  }
  // Removing a day not in the header leaves the header unchanged.
  EXPECT_EQ(diary::headerWithout(start, d9), std::vector<std::string>{start[1]});
  EXPECT_EQ(diary::headerWithout(start, d1), start);
  // The number is the whole day count; the title is the stored-secret encoding.
  EXPECT_EQ(diary::headerLine(45725, "제목"), "45725=" + base::encodeSecret("제목"));
}

TEST(DiaryHeader, UnreadableLinesAreRefused) {
  // Refused in turn: an empty line, no '=', a day that is not a number, a title that does not
  // decode, and a control byte after the encoded title.
  for (const char* line : {"", "45725", "abc=" , "45725=%%%%", "45725=QUJD\x01"})
    EXPECT_FALSE(diary::parseHeaderLine(line)) << line;
  // A number written with a fraction (the shortest decimal text) still reads.
  const auto entry = diary::parseHeaderLine("45725.0=" + base::encodeSecret("가"));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->day, 45725);
}

TEST(DiaryNames, OnlyEightDigitRealDatesAreDayFiles) {
  EXPECT_EQ(diary::dayFileName(day(2025, 3, 9)), "20250309.dat");
  EXPECT_EQ(diary::dayOfFileName("20250309.dat"), day(2025, 3, 9));
  EXPECT_EQ(diary::dayOfFileName("20240229.dat"), day(2024, 2, 29));
  // Refused: impossible dates (31 February, month 13), seven or nine digits, a wrong extension, a
  // dashed date, year zero, and a trailing '~'.
  for (const char* name : {"header.dat", "notes.dat", "20250231.dat", "20251301.dat", "2025039.dat",
                           "202503091.dat", "20250309.txt", "2025-3-9.dat", "00000101.dat", "20250309.dat~"})
    EXPECT_FALSE(diary::dayOfFileName(name)) << name;
}

TEST(DiaryText, TitleIsTheFirstNonEmptyLineCutTo80Characters) {
  // Blank and whitespace-only lines are skipped, and the chosen line is trimmed at both ends.
  EXPECT_EQ(diary::titleOf("\n   \n  봄 나들이 \n둘째 줄"), "봄 나들이");
  EXPECT_EQ(diary::titleOf(" \r\n\t"), "");
  const std::string longLine(100, 'a');
  // The cut counts characters, not bytes: 90 Hangul syllables of three UTF-8 bytes each keep 80
  // code points.
  EXPECT_EQ(diary::titleOf(longLine), std::string(80, 'a'));
  std::string korean;
  for (int i = 0; i < 90; ++i) korean += "가";
  EXPECT_EQ(base::toCodePoints(diary::titleOf(korean)).size(), 80u);
}

TEST(DiaryText, CharactersCp949LacksAreNamedOnce) {
  EXPECT_TRUE(diary::charactersCp949Lacks("오늘은 \"맑음\" ? 한자 漢字").empty());
  // Each missing character is listed once, in the order first seen, although one appears twice.
  EXPECT_EQ(diary::charactersCp949Lacks("웃음😀 또 😀 그리고 똠 ก"),
            (std::vector<std::string>{"😀", "ก"}));
}

TEST(DiarySearch, WordsSplitAtCommasElseBlanks) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"산책", {"산책"}},
      {" 산책  공원 ", {"산책", "공원"}},
      {"공원 산책, 친구", {"공원 산책", "친구"}},
      {",산책,,친구,", {"산책", "친구"}},
  };
  for (const Case& c : cases) EXPECT_EQ(diary::searchWords(c.text), c.words) << c.text;
}

TEST(DiarySearch, EveryWordMustBeInOneLine) {
  const std::string text = "아침에 공원 산책\n저녁에 친구와 Dinner";
  EXPECT_TRUE(diary::textMatches(text, diary::searchWords("공원,산책")));
  EXPECT_TRUE(diary::textMatches(text, diary::searchWords("친구 Dinner")));
  // The two words sit on different lines, so there is no match even though both appear in the
  // text.
  EXPECT_FALSE(diary::textMatches(text, diary::searchWords("공원,친구")));  // two lines
  EXPECT_FALSE(diary::textMatches(text, diary::searchWords("dinner")));    // case-sensitive
  // An empty word list matches any text.
  EXPECT_TRUE(diary::textMatches(text, {}));
}

TEST_F(DiaryFolderTest, DayTextRoundTripsThroughEncodedCrLfLines) {
  // Covers a leading empty line, a trailing newline, both quote kinds, a tab and '=' signs, all of
  // which must survive the encoding.
  const std::string text = "\n첫 줄에 \"따옴표\"와 'quote'\n\n  들여쓴 줄\t탭\n끝=줄==\n";
  ASSERT_EQ(folder().saveDay(day(2025, 3, 9), text), diary::SaveResult::Saved);
  const diary::DayText read = folder().readDay(day(2025, 3, 9));
  EXPECT_TRUE(read.exists);
  EXPECT_FALSE(read.damaged);
  EXPECT_EQ(read.text, text);

  // On disk: one encoded line per text line, CR LF after each.
  const std::string bytes = base::readBytes(path("20250309.dat")).value();
  // Expected bytes are built from diary::textLines: each line encoded separately and followed by
  // CR LF.
  const std::vector<std::string> expected = diary::textLines(text);
  std::string written;
  for (const std::string& line : expected) written += base::encodeSecret(line) + "\r\n";
  EXPECT_EQ(bytes, written);
  // The header title is the first non-empty line, not the empty first line.
  EXPECT_EQ(headerTitles(), std::vector<std::string>{"첫 줄에 \"따옴표\"와 'quote'"});
}

TEST_F(DiaryFolderTest, SavingInAnyOrderKeepsTheHeaderNewestFirstAndEmptyTextDeletes) {
  const DiaryFolder f = folder();
  ASSERT_EQ(f.saveDay(day(2025, 3, 5), "다섯"), diary::SaveResult::Saved);
  ASSERT_EQ(f.saveDay(day(2025, 3, 9), "아홉"), diary::SaveResult::Saved);
  ASSERT_EQ(f.saveDay(day(2025, 2, 1), "이월"), diary::SaveResult::Saved);  // older than all
  // Saving day 5 again replaces its title in place; the order stays newest first.
  ASSERT_EQ(f.saveDay(day(2025, 3, 5), "다섯 고침"), diary::SaveResult::Saved);
  EXPECT_EQ(headerTitles(), (std::vector<std::string>{"아홉", "다섯 고침", "이월"}));

  // Whitespace-only text counts as empty: saving it reports Deleted, removes the day file and
  // drops its header line.
  ASSERT_EQ(f.saveDay(day(2025, 3, 9), "  \n \n"), diary::SaveResult::Deleted);
  EXPECT_FALSE(base::fileExists(path("20250309.dat")));
  EXPECT_EQ(headerTitles(), (std::vector<std::string>{"다섯 고침", "이월"}));
  EXPECT_EQ(f.readDay(day(2025, 3, 9)).exists, false);
}

TEST_F(DiaryFolderTest, HeaderIsRebuiltFromDayFilesIgnoringStrayNames) {
  const DiaryFolder f = folder();
  ASSERT_TRUE(f.ensureExists());
  // Writes files in the day-file format directly, so no header line is made for them.
  const auto put = [&](const std::string& name, const std::vector<std::string>& lines) {
    std::string data;
    for (const std::string& l : lines) data += base::encodeSecret(l) + "\r\n";
    ASSERT_TRUE(base::writeBytesAtomic(path(name), data));
  };
  put("20250301.dat", {"", "삼월 첫날"});
  put("20241225.dat", {"성탄절"});
  put("notes.dat", {"메모"});
  put("20250231.dat", {"없는 날"});
  put("2025031.dat", {"짧은 이름"});

  const std::vector<Entry> expected = {{day(2025, 3, 1), "삼월 첫날"}, {day(2024, 12, 25), "성탄절"}};
  // With no header, entries() lists only the valid day-file names, newest first, skipping the
  // stray names, and writes header.dat from them.
  EXPECT_EQ(f.entries(), expected);  // no header yet
  EXPECT_EQ(headerTitles(), (std::vector<std::string>{"삼월 첫날", "성탄절"}));

  // A header line that cannot be read makes the header be built anew.
  ASSERT_TRUE(base::writeBytesAtomic(path("header.dat"), "45717=" + base::encodeSecret("삼월 첫날") +
                                                              "\r\nnot a line\r\n"));
  EXPECT_EQ(f.entries(), expected);
  EXPECT_EQ(headerTitles(), (std::vector<std::string>{"삼월 첫날", "성탄절"}));

  // Saving while the header is missing also rebuilds it whole.
  ASSERT_TRUE(base::removeFile(path("header.dat")));
  // Saving while header.dat is missing writes a header listing every day file, not only the saved
  // day.
  ASSERT_EQ(f.saveDay(day(2025, 1, 1), "새해"), diary::SaveResult::Saved);
  EXPECT_EQ(headerTitles(), (std::vector<std::string>{"삼월 첫날", "새해", "성탄절"}));
}

// A save or delete stopped between the day file and the header leaves them
// disagreeing; the next reading rebuilds the header from the day files.
TEST_F(DiaryFolderTest, HeaderThatDisagreesWithTheDayFilesIsRebuilt) {
  const int d1 = day(2025, 3, 1), d2 = day(2025, 3, 2);
  const auto outdate = [&](const std::string& name) {
    // Sets both file times to 1000 seconds after the epoch, so the header looks older than the day
    // file rewritten just before it.
    const struct timespec longAgo[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path(name).c_str(), longAgo, 0), 0);
  };
  const auto encoded = [](const std::string& text) { return base::encodeSecret(text) + "\r\n"; };
  struct Case {
    const char* what;
    std::function<void()> stop;
    std::vector<std::string> titles;
  } cases[] = {
      {"day file rewritten after the header",
       [&] {
         ASSERT_TRUE(base::writeBytesAtomic(path("20250301.dat"), encoded("고친 첫날")));
         outdate("header.dat");
       },
       {"둘째 날", "고친 첫날"}},
      {"day file without its line",
       [&] { ASSERT_TRUE(base::writeBytesAtomic(path("20250303.dat"), encoded("셋째 날"))); },
       {"셋째 날", "둘째 날", "첫날"}},
      {"line without its day file", [&] { ASSERT_TRUE(base::removeFile(path("20250302.dat"))); }, {"첫날"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty diary folder, so the header and day files are not carried
    // over between cases.
    std::filesystem::remove_all(root_ + "/diary");
    const DiaryFolder f = folder();
    ASSERT_EQ(f.saveDay(d1, "첫날"), diary::SaveResult::Saved);
    ASSERT_EQ(f.saveDay(d2, "둘째 날"), diary::SaveResult::Saved);
    c.stop();
    std::vector<std::string> titles;
    for (const Entry& e : f.entries()) titles.push_back(e.title);
    EXPECT_EQ(titles, c.titles);
    EXPECT_EQ(headerTitles(), c.titles);
  }
}

TEST_F(DiaryFolderTest, UndecodableDayFileIsReportedAndTheRestStillOpens) {
  const DiaryFolder f = folder();
  ASSERT_EQ(f.saveDay(day(2025, 3, 2), "멀쩡한 날"), diary::SaveResult::Saved);
  ASSERT_TRUE(base::writeBytesAtomic(path("20250303.dat"),
                                     base::encodeSecret("읽히는 줄") + "\r\n@@not base64@@\r\n\x01\x02\r\n"));
  // With the header gone, entries() must read the damaged day file itself.
  ASSERT_TRUE(base::removeFile(path("header.dat")));

  const diary::DayText broken = f.readDay(day(2025, 3, 3));
  EXPECT_TRUE(broken.exists);
  EXPECT_TRUE(broken.damaged);
  // The readable lines are kept as the text, and the day is flagged as damaged.
  EXPECT_EQ(broken.text, "읽히는 줄");
  const std::vector<Entry> entries = f.entries();
  ASSERT_EQ(entries.size(), 2u);
  // The damaged day, 3 March, is newest and comes first, flagged as damaged.
  EXPECT_TRUE(entries[0].damaged);
  EXPECT_EQ(entries[1], (Entry{day(2025, 3, 2), "멀쩡한 날"}));
  EXPECT_EQ(f.search(diary::searchWords("멀쩡한")), (std::vector<Entry>{entries[1]}));
}

}  // namespace
