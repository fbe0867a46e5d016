#include "app/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace
