// tools/holidays/make_holiday_dat writes the bundled holiday.dat from the
// table tools/holidays/holidays.txt.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/files.h"
#include "base/text.h"

namespace {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class HolidayTool : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("holiday_tool_" + std::to_string(getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The tool's exit status for the table; its output goes to out().
  int run(const fs::path& table) {
    const std::string command = std::string("'") + MAKE_HOLIDAY_DAT + "' '" + table.string() +
                                "' '" + out().string() + "' 2>'" + (folder_ / "err").string() + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path out() const { return folder_ / "holiday.dat"; }
  std::string errors() const { return readBytes(folder_ / "err"); }

  fs::path folder_;
};

TEST_F(HolidayTool, RegeneratesTheBundledListByteForByte) {
  const fs::path source(DAYBOOK_SOURCE_DIR);
  ASSERT_EQ(run(source / "tools/holidays/holidays.txt"), 0) << errors();
  const std::string bundled = readBytes(source / "src/calendar/data/holiday.dat");
  const std::string made = readBytes(out());
  if (made == bundled) return;
  // Name the first line that differs, in UTF-8.
  const auto want = base::splitLines(bundled), got = base::splitLines(made);
  for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    const std::string w = i < want.size() ? base::cp949ToUtf8(want[i]) : "(none)";
    const std::string g = i < got.size() ? base::cp949ToUtf8(got[i]) : "(none)";
    if (w != g) FAIL() << "line " << i + 1 << ": bundled " << w << ", tool " << g;
  }
  FAIL() << "same lines, other bytes (line ends or encoding)";
}

// A day off written twice for the same date would leave only one of them in
// the calendar; the tool refuses the table instead of writing it.
TEST_F(HolidayTool, RefusesTwoDaysOffOnOneDate) {
  const fs::path table = folder_ / "table.txt";
  std::ofstream(table) << "years 2025 2025\n"
                          "holiday 광복절 8/15 1 - weekend@2021\n"
                          "day 2025-08-15 임시공휴일\n";
  EXPECT_NE(run(table), 0);
  EXPECT_NE(errors().find("2025/8/15"), std::string::npos) << errors();
  EXPECT_FALSE(fs::exists(out()));
}

}  // namespace
