#include "app/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/folder_lock.h"
#include "base/files.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

int modeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

struct CacheFolder : ::testing::Test {
  testsupport::TempFolder temp_;
  std::string root;
  mode_t umaskBefore = 0;
  void SetUp() override {
    root = temp_.path();
    // A permissive umask shows that the mode does not depend on it.
    umaskBefore = ::umask(0002);
  }
  void TearDown() override {
    ::umask(umaskBefore);
  }
};

// The cache holds the user's calendars and request bodies: only the user
// may enter it, however it comes to be created.
TEST_F(CacheFolder, IsCreatedForTheUserOnly) {
  // Every folder the program makes is the user's own, missing parents too.
  const std::string cache = root + "/xdg-cache/daybook/google/";
  ASSERT_TRUE(app::makeCacheFolder(cache));
  EXPECT_EQ(modeOf(root + "/xdg-cache/daybook/google"), 0700);
  EXPECT_EQ(modeOf(root + "/xdg-cache/daybook"), 0700);

  // Created again after the account changed: still 0700, and empty.
  ASSERT_TRUE(base::writeBytesAtomic(cache + "calendar.txt", "{}"));
  ::chmod(cache.c_str(), 0755);
  ASSERT_TRUE(app::renewCacheFolder(cache));
  EXPECT_EQ(modeOf(cache), 0700);
  EXPECT_FALSE(base::fileExists(cache + "calendar.txt"));

  // An existing folder of the user's is closed as well, its files kept.
  ASSERT_TRUE(base::writeBytesAtomic(cache + "calendar.txt", "{}"));
  ::chmod(cache.c_str(), 0755);
  ASSERT_TRUE(app::makeCacheFolder(cache));
  EXPECT_EQ(modeOf(cache), 0700);
  EXPECT_TRUE(base::fileExists(cache + "calendar.txt"));
}

TEST_F(CacheFolder, APathThatIsNoFolderFails) {
  ASSERT_TRUE(base::writeBytesAtomic(root + "/file", "x"));
  EXPECT_FALSE(app::makeCacheFolder(root + "/file"));
  EXPECT_FALSE(app::makeCacheFolder(root + "/file/cache"));
  EXPECT_FALSE(app::makeCacheFolder(""));
  EXPECT_EQ(base::readBytes(root + "/file"), "x");  // left as it was
}

// Where the program keeps daybook.ini and plan.dat, by where it was started.
struct ProgramFolder : CacheFolder {
  std::string homeBefore;
  void SetUp() override {
    CacheFolder::SetUp();
    if (const char* home = std::getenv("HOME")) homeBefore = home;
    unsetenv("DAYBOOK_HOME");
    setenv("XDG_DATA_HOME", (root + "/xdg-data").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("DAYBOOK_HOME");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", homeBefore.c_str(), 1);
    CacheFolder::TearDown();
  }
  // An executable in `folder`, with a daybook.ini beside it when asked.
  std::string programIn(const std::string& folder, bool withIni) {
    EXPECT_TRUE(base::makeDirectories(root + "/" + folder));
    EXPECT_TRUE(base::writeBytesAtomic(root + "/" + folder + "/daybook", "#!/bin/sh\n"));
    if (withIni) {
      EXPECT_TRUE(base::writeBytesAtomic(root + "/" + folder + "/daybook.ini", "[Login]\r\n"));
    }
    return root + "/" + folder + "/daybook";
  }
};

TEST_F(ProgramFolder, PortableCopyKeepsItsFilesBesideTheProgram) {
  EXPECT_EQ(app::programFolderFor(programIn("portable", true)), root + "/portable/");
  // Without daybook.ini beside it, the user's data folder.
  EXPECT_EQ(app::programFolderFor(programIn("build", false)), root + "/xdg-data/daybook/");
  // DAYBOOK_HOME comes before both.
  setenv("DAYBOOK_HOME", (root + "/home").c_str(), 1);
  EXPECT_EQ(app::programFolder(), root + "/home/");
  EXPECT_EQ(app::programFolderFor(programIn("portable", true)), root + "/home/");
}

// An installed program never writes beside itself, even when a daybook.ini lies there.
TEST_F(ProgramFolder, InstalledProgramUsesTheUsersDataFolder) {
  EXPECT_EQ(app::programFolderFor(programIn("prefix/bin", true)), root + "/xdg-data/daybook/");
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", (root + "/user").c_str(), 1);
  EXPECT_EQ(app::programFolderFor(programIn("usr/bin", true)), root + "/user/.local/share/daybook/");

  // A folder the user may not write to is a system folder (root may write anywhere).
  const std::string exe = programIn("opt/daybook", true);
  ASSERT_EQ(::chmod((root + "/opt/daybook").c_str(), 0555), 0);
  if (::geteuid() != 0) {
    EXPECT_EQ(app::programFolderFor(exe), root + "/user/.local/share/daybook/");
  }
  ::chmod((root + "/opt/daybook").c_str(), 0755);
}

// Without HOME there is no folder to fall back on: nothing under /tmp.
TEST_F(ProgramFolder, WithoutHomeThereIsNoFolderAndTheStartIsRefused) {
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CACHE_HOME");
  unsetenv("DAYBOOK_CACHE");
  unsetenv("HOME");
  EXPECT_EQ(app::programFolderFor(programIn("build", false)), "");
  EXPECT_EQ(app::cacheFolder(), "");
  EXPECT_EQ(app::settingsPath(), "");
  EXPECT_NE(app::checkFolders(app::programFolder(), app::cacheFolder()).find("HOME"), std::string::npos);
}

// The start tightens the user's own folders without a word and refuses a
// cache that is a link or another user's folder, leaving what they hold.
TEST_F(CacheFolder, StartChecksOwnerLinksAndModes) {
  const std::string program = root + "/home/", cache = root + "/cache/";
  ASSERT_TRUE(base::makeDirectories(program + "diary"));
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((program + "diary").c_str(), 0755), 0);
  EXPECT_EQ(app::checkFolders(program, cache), "");
  EXPECT_EQ(modeOf(program), 0700);
  EXPECT_EQ(modeOf(program + "diary"), 0700);
  EXPECT_FALSE(fs::exists(cache)) << "made by the session, not by the check";

  // A cache folder that is a link to a folder of files.
  ASSERT_TRUE(base::makeDirectories(root + "/precious"));
  ASSERT_TRUE(base::writeBytesAtomic(root + "/precious/thesis.txt", "x"));
  fs::create_directory_symlink(root + "/precious", root + "/cache");
  EXPECT_NE(app::checkFolders(program, cache).find("심볼릭 링크"), std::string::npos);
  EXPECT_FALSE(app::makeCacheFolder(cache));
  EXPECT_TRUE(app::renewCacheFolder(cache));  // the link goes, never what it points to
  EXPECT_TRUE(base::fileExists(root + "/precious/thesis.txt"));
  EXPECT_FALSE(fs::is_symlink(root + "/cache"));

  // Another user's folder (root can make one).
  if (::geteuid() == 0) {
    const std::string other = root + "/other-cache";
    ASSERT_TRUE(base::makeDirectories(other));
    ASSERT_TRUE(base::writeBytesAtomic(other + "/theirs.txt", "y"));
    ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
    EXPECT_NE(app::checkFolders(program, other).find("다른 사용자"), std::string::npos);
    EXPECT_FALSE(app::makeCacheFolder(other));
    EXPECT_TRUE(base::fileExists(other + "/theirs.txt"));
  }
}

// One writer per folder, whatever name it goes by; the lock goes with its
// holder and a waiter gets it then.
TEST_F(CacheFolder, OneFolderLockHolderAtATime) {
  ASSERT_TRUE(base::makeDirectories(root + "/home"));
  fs::create_directory_symlink(root + "/home", root + "/alias");
  app::FolderLock first, second;
  ASSERT_TRUE(first.take(root + "/home/", 0));
  EXPECT_FALSE(second.take(root + "/alias", 200));
  EXPECT_FALSE(second.take(root + "/home/../home", 0));
  std::thread releaser([&first] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    first.release();
  });
  EXPECT_TRUE(second.take(root + "/alias", 5000));
  releaser.join();
  EXPECT_TRUE(second.held());
  app::FolderLock missing;
  EXPECT_TRUE(missing.take(root + "/not-there", 0));
  EXPECT_FALSE(missing.held());
}

}  // namespace
