/*
 * Runs the briefing command in-process against the sample account's copied cache and checks the
 * lines it prints. SampleAccount prepares the temporary home and cache, and run stores the stdout
 * lines in out_ and stderr in err_. ScopedTimeZone fixes the zone so that the printed times do not
 * depend on the machine.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_test_support.h"
#include "support/time_zone.h"

namespace {

using BriefingCli = clitest::SampleAccount;
using Lines = std::vector<std::string>;

// 1 May 2025 is a Thursday: the week runs into the next Monday to Wednesday,
// and the family trip of 3 to 5 May is listed on each of its days.
TEST_F(BriefingCli, PrintsTheWeekFromTheGivenDay) {
  testsupport::ScopedTimeZone zone(testsupport::kSampleTimeZone);
  ASSERT_EQ(run({"briefing", "--today", "2025-05-01", "--cache", cache_}), 0) << err_;
  // Each listed day has a heading, then its items, then a blank line before the next heading;
  // there is no blank line after the last day.
  EXPECT_EQ(out_, (Lines{"[ 오늘 ]", "19:30 요가 수업", "", "[ 내일 ]", "15:00 격주 코드 리뷰", "",
                         "[ 모레 ]", "제주도 가족 여행", "18:00 가족 모임", "어린이날 선물 사기", "",
                         "[ 이번주 일요일 ]", "제주도 가족 여행", "", "[ 다음주 월요일 ]",
                         "제주도 가족 여행", "", "[ 다음주 화요일 ]", "19:30 요가 수업", "",
                         "[ 다음주 수요일 ]", "07:00 영어 회화 스터디"}));
  EXPECT_EQ(err_, "");
}

TEST_F(BriefingCli, AnEmptyWeekSaysSoWithStatusOne) {
  testsupport::ScopedTimeZone zone(testsupport::kSampleTimeZone);
  // A week with nothing in it prints one message line and returns status 1.
  EXPECT_EQ(run({"briefing", "--today", "2020-01-01", "--cache", cache_}), 1);
  EXPECT_EQ(out_, (Lines{"오늘 등록된 일정이 없습니다."}));
}

TEST_F(BriefingCli, RejectsBadArguments) {
  // Usage errors give status 2: a missing value, 30 February, an unpadded date, an extra word and
  // an unknown option.
  for (const Lines& args : {Lines{"briefing", "--today"}, Lines{"briefing", "--today", "2025-02-30"},
                            Lines{"briefing", "--today", "2025-5-1"}, Lines{"briefing", "extra"},
                            Lines{"briefing", "--cash", cache_}})
    EXPECT_EQ(run(args), 2) << args.back();
  // A missing cache folder or holiday file is a failure with status 1, not a usage error.
  EXPECT_EQ(run({"briefing", "--cache", root_ + "/none"}), 1);
  EXPECT_EQ(run({"briefing", "--cache", cache_, "--holidays", root_ + "/none.dat"}), 1);
}

}  // namespace
