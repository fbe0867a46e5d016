// One writer per folder: a command meets a folder another copy holds, waits
// for it a while, and gives up with exit 4 and the Korean message.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/folder_lock.h"
#include "cli_test_support.h"

namespace {

class FolderLockCli : public clitest::SampleAccount {};

TEST_F(FolderLockCli, ACommandWaitsForTheHolderAndGivesUpWithExitFour) {
  // The window (another copy) holds the program folder for a moment.
  app::FolderLock window;
  ASSERT_TRUE(window.take(home_, 0));
  std::thread closing([&window] {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    window.release();
  });
  const clitest::Outcome waited = clitest::run({"items", "--cache", cache_});
  closing.join();
  EXPECT_EQ(waited.status, 0) << waited.err;
  EXPECT_FALSE(waited.out.empty());

  // Held for good (here: the cache folder): the command gives up.
  app::FolderLock other;
  ASSERT_TRUE(other.take(cache_, 0));
  const auto start = std::chrono::steady_clock::now();
  const clitest::Outcome refused = clitest::run({"items", "--cache", cache_});
  EXPECT_EQ(refused.status, 4);
  EXPECT_EQ(refused.err, "다른 데이북이 이 폴더를 쓰고 있습니다.\n");
  EXPECT_TRUE(refused.out.empty());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(app::kFolderWaitMs));
  // Commands that touch no folder are not held up.
  EXPECT_EQ(clitest::run({"describe-rule", "FREQ=DAILY"}).status, 0);
}

}  // namespace
