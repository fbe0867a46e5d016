#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include "base/files.h"
#include "base/ini.h"
#include "base/secret.h"
#include "base/text.h"
#include "cli/command.h"
#include "cli_test_support.h"
#include "support/time_zone.h"
#include "sync/cache_text.h"

namespace fs = std::filesystem;

namespace {

// The sample account's times are Seoul times.
struct ItemsCli : clitest::SampleAccount {
  testsupport::ScopedTimeZone zone{testsupport::kSampleTimeZone};
};

TEST_F(ItemsCli, PrintsEveryItemInLoadOrder) {
  ASSERT_EQ(run({"items", "--cache", cache_}), 0) << err_;
  EXPECT_EQ(err_, "");
  ASSERT_EQ(out_.size(), 28u);
  EXPECT_EQ(out_[0],
            "김민지\tminji.kim@gmail.com\t-1\t7hq2c9v1bn4m6k8j0l3p5r7t9v\t팀 주간 회의\t\t1\t"
            "2025-03-10 10:00\t2025-03-10 11:00");
  const std::vector<std::string> task = base::split(out_[22], '\t');
  ASSERT_EQ(task.size(), 9u);
  EXPECT_EQ(task[0], "할일");
  EXPECT_EQ(task[2], "-2");
  EXPECT_EQ(task[5], "진행중");
  EXPECT_EQ(task[7], "2025-03-20 00:00");
  // Recurring events carry a short description of their rule.
  const std::vector<std::string> weekly = base::split(out_[2], '\t');
  EXPECT_EQ(weekly[4], "요가 수업");
  EXPECT_EQ(weekly[2], "1");
  EXPECT_FALSE(weekly[5].empty());
  EXPECT_LE(base::cp949Width(weekly[5]), 20u);
}

// Ids are printed whole, times in the machine's zone.
TEST_F(ItemsCli, PrintsWholeIdsAndLocalTimes) {
  const std::string cache = root_ + "/long/";
  fs::create_directories(cache);
  const std::string calendarId = std::string(90, 'c') + "@group.calendar.google.com";
  const std::string eventId = std::string(100, 'e') + "mail123456";  // events made from mail: about 110
  const std::string taskId = std::string(1000, 't') + "_end";
  auto write = [&](const std::string& name, const std::string& json) {
    ASSERT_TRUE(gsync::writeCacheFile(cache + name, json));
  };
  write("calendar.txt", R"({"items": [{"id": ")" + calendarId + R"(", "summary": "회의실"}]})");
  write("tasklist.txt", R"({"items": [{"id": "L1", "title": "장보기"}]})");
  write("clr_calendar.txt", R"({"calendar": {}})");
  write("clr_event.txt", R"({"event": {}})");
  write(calendarId + ".txt", R"({"items": [{"id": ")" + eventId + R"(", "summary": "주간 회의 🗓",
    "start": {"dateTime": "2014-04-01T09:00:00Z"}, "end": {"dateTime": "2014-04-01T10:30:00-04:00"}}]})");
  write("L1.txt", R"({"items": [{"id": ")" + taskId + R"(", "title": "우유", "status": "completed",
    "due": "2025-03-09T00:00:00.000Z", "completed": "2025-03-09T03:00:00.000Z"},
    {"id": "open", "title": "달걀", "status": "needsAction"}]})");

  struct Case {
    const char* zone;
    const char* eventTimes;
    const char* taskTimes;
  };
  const Case cases[] = {
      {"Asia/Seoul", "2014-04-01 18:00\t2014-04-01 23:30", "2025-03-09 00:00\t2025-03-09 12:00"},
      {"America/New_York", "2014-04-01 05:00\t2014-04-01 10:30", "2025-03-09 00:00\t2025-03-08 22:00"},
  };
  for (const Case& c : cases) {
    testsupport::ScopedTimeZone scoped(c.zone);
    ASSERT_EQ(run({"items", "--cache", cache}), 0) << err_;
    ASSERT_EQ(out_.size(), 3u) << c.zone;
    EXPECT_EQ(out_[0], "회의실\t" + calendarId + "\t-1\t" + eventId + "\t주간 회의 🗓\t\t1\t" + c.eventTimes);
    EXPECT_EQ(out_[1], "장보기\tL1\t-2\t" + taskId + "\t우유\t완료\t0\t" + c.taskTimes);
    // A task without a due date has no times to print.
    EXPECT_EQ(out_[2], "장보기\tL1\t-2\topen\t달걀\t진행중\t0\t\t");
  }
}

TEST_F(ItemsCli, UnreadableFilesAreNamedAndTheRestLoads) {
  fs::remove(cache_ + "/clr_event.txt");
  base::writeBytesAtomic(cache_ + "/ZkxxR1B4cTNCX2VKX0VvUg.txt", "{\"items\": [");
  EXPECT_EQ(run({"items", "--cache", cache_}), 1);
  EXPECT_NE(err_.find("clr_event.txt"), std::string::npos) << err_;
  EXPECT_NE(err_.find("ZkxxR1B4cTNCX2VKX0VvUg.txt"), std::string::npos) << err_;
  EXPECT_EQ(out_.size(), 26u);  // all but the two tasks of the broken list
}

TEST_F(ItemsCli, RejectsUnknownArguments) {
  EXPECT_EQ(run({"items", "--cash", cache_}), 2);
  EXPECT_EQ(run({"items", "--cache", root_ + "/none"}), 1);
  EXPECT_NE(err_.find("none"), std::string::npos);
}

}  // namespace
