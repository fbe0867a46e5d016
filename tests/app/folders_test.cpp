#include "app/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/files.h"

namespace fs = std::filesystem;

namespace {

int modeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

struct CacheFolder : ::testing::Test {
  std::string root;
  mode_t umaskBefore = 0;
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "daybook-folders-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    // A permissive umask shows that the mode does not depend on it.
    umaskBefore = ::umask(0002);
  }
  void TearDown() override {
    ::umask(umaskBefore);
    fs::remove_all(root);
  }
};

// The cache holds the user's calendars and request bodies: only the user
// may enter it, however it comes to be created.
TEST_F(CacheFolder, IsCreatedForTheUserOnly) {
  // Missing parents are ordinary shared folders; the cache folder is 0700.
  const std::string cache = root + "/xdg-cache/daybook/google/";
  ASSERT_TRUE(app::makeCacheFolder(cache));
  EXPECT_EQ(modeOf(root + "/xdg-cache/daybook/google"), 0700);
  EXPECT_EQ(modeOf(root + "/xdg-cache/daybook"), 0775);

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

}  // namespace
