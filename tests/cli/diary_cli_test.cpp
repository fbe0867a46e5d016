/*
 * Runs the diary command in-process with DAYBOOK_HOME set to a fresh temporary folder. Text is
 * written from standard input and kept per day as diary/YYYYMMDD.dat, one encoded line per text
 * line, each ending with CR LF. The tests write, show, list, search and delete entries, then check
 * that refusals and damaged files exit with status 1.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "base/files.h"
#include "base/secret.h"
#include "cli_test_support.h"
#include "support/process_state.h"
#include "support/temp_folder.h"

namespace {

using clitest::run;

class DiaryCli : public ::testing::Test {
 protected:
  testsupport::ScopedEnvironment environment_;
  testsupport::TempFolder temp_;
  void SetUp() override {
    home_ = temp_.path();
    environment_.set("DAYBOOK_HOME", home_);
  }
  std::string home_;
};

TEST_F(DiaryCli, WriteShowListSearchAndDelete) {
  // Quotes and the blank line are kept just as typed.
  ASSERT_EQ(run({"diary", "write", "2025-03-09"}, "봄 산책\n공원에서 \"친구\"를 만났다\n\n끝\n").status, 0);
  ASSERT_EQ(run({"diary", "write", "2025-03-01"}, "삼일절\n공원 산책, 태극기\n").status, 0);
  ASSERT_EQ(run({"diary", "write", "2024-12-25"}, "성탄절 친구 모임\n").status, 0);
  // A stray file in the diary folder is no diary day.
  ASSERT_TRUE(base::writeBytesAtomic(home_ + "/diary/notes.dat", base::encodeSecret("메모") + "\r\n"));

  const clitest::Outcome shown = run({"diary", "show", "2025-03-09"});
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.out, "봄 산책\n공원에서 \"친구\"를 만났다\n\n끝\n");

  // Newest first, the date written with dots, and the first line as the title.
  EXPECT_EQ(run({"diary", "list"}).lines(),
            (std::vector<std::string>{"2025.03.09\t봄 산책", "2025.03.01\t삼일절", "2024.12.25\t성탄절 친구 모임"}));
  // Words separated by blanks, or by a comma; all of them in one line.
  EXPECT_EQ(run({"diary", "search", "공원", "산책"}).lines(), (std::vector<std::string>{"2025.03.01\t삼일절"}));
  EXPECT_EQ(run({"diary", "search", "친구"}).lines(),
            (std::vector<std::string>{"2025.03.09\t봄 산책", "2024.12.25\t성탄절 친구 모임"}));
  EXPECT_EQ(run({"diary", "search", "공원 산책,태극기"}).lines(), (std::vector<std::string>{"2025.03.01\t삼일절"}));
  // No single line holds all three words.
  EXPECT_TRUE(run({"diary", "search", "공원,친구,모임"}).lines().empty());

  // Empty text deletes the day and its line.
  ASSERT_EQ(run({"diary", "write", "2025-03-09"}, "  \n").status, 0);
  EXPECT_FALSE(base::fileExists(home_ + "/diary/20250309.dat"));
  EXPECT_EQ(run({"diary", "list"}).lines(),
            (std::vector<std::string>{"2025.03.01\t삼일절", "2024.12.25\t성탄절 친구 모임"}));
  // A day with no entry shows nothing and returns status 0.
  const clitest::Outcome empty = run({"diary", "show", "2025-03-09"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "");
}

TEST_F(DiaryCli, RefusalsExitOneWithAKoreanMessage) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string message;
  } cases[] = {
      {{"diary", "show", "2025-02-30"}, "", "날짜는 YYYY-MM-DD로 쓰세요"},
      {{"diary", "write", "20250309"}, "글", "날짜는 YYYY-MM-DD로 쓰세요"},
      {{"diary", "write", "2025-03-09"}, "웃음 😀\n", "일기에 저장할 수 없는 글자가 있습니다: 😀"},
      {{"diary", "search", " "}, "", "찾을 단어를 쓰세요"},
      {{"diary"}, "", "사용법"},
  };
  for (const Case& c : cases) {
    const clitest::Outcome outcome = run(c.args, c.input);
    EXPECT_EQ(outcome.status, 1) << c.message;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
  }
  // Nothing was written by the refused write.
  EXPECT_FALSE(base::fileExists(home_ + "/diary/20250309.dat"));

  // A damaged day shows what can be read and says the rest could not be.
  ASSERT_TRUE(std::filesystem::create_directories(home_ + "/diary"));
  // One readable encoded line, then raw text that does not decode.
  ASSERT_TRUE(base::writeBytesAtomic(home_ + "/diary/20250310.dat",
                                     base::encodeSecret("남은 줄") + "\r\n!!broken!!\r\n"));
  const clitest::Outcome damaged = run({"diary", "show", "2025-03-10"});
  // The status is 1, yet the readable line still reaches stdout.
  EXPECT_EQ(damaged.status, 1);
  EXPECT_EQ(damaged.out, "남은 줄\n");
  EXPECT_NE(damaged.err.find("읽을 수 없는"), std::string::npos);
}

}  // namespace
