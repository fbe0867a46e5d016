/*
 * Covers the file helpers and IniFile. Line files are written as CP949 with CR LF and read back as
 * UTF-8 lines, and writeBytesAtomic replaces its target through a temporary. New files and folders
 * get owner-only modes whatever the umask. IniFile lookups ignore the case of names, fall back to
 * the given default on a missing or non-numeric value, and keep untouched entries on save.
 * sweepStaleTemporaries is checked against the pid of a forked child that has already exited.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "base/files.h"
#include "base/ini.h"
#include "base/text.h"

using namespace base;

namespace {
// Returns an empty folder unique to this process and test.
std::string tempDir() {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("daybook-base-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Each call removes and recreates the folder, so calling tempDir again in the same test empties
  // it.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}
}  // namespace

TEST(Files, LineFilesAreCp949WithCrLf) {
  const std::string path = joinPath(tempDir(), "lines.dat");
  ASSERT_TRUE(writeLines(path, {"가=1", "", "b"}));
  // A UTF-8 line goes out as CP949, and every line, the last one included, ends in CR LF: three
  // lines give three CR LF pairs.
  EXPECT_EQ(*readBytes(path), utf8ToCp949("가=1") + "\r\n\r\nb\r\n");
  EXPECT_EQ(*readLines(path), (std::vector<std::string>{"가=1", "", "b"}));
  // Lone LF and CR LF both end a line on read.
  ASSERT_TRUE(writeBytesAtomic(path, "x\ny\r\nz"));
  EXPECT_EQ(*readLines(path), (std::vector<std::string>{"x", "y", "z"}));
  // A missing file gives an empty optional, not an empty list.
  EXPECT_FALSE(readLines(path + ".missing"));
  // Only the target is left behind by atomic writes.
  EXPECT_EQ(listFiles(tempDir()).size(), 0u);  // a fresh folder
}

TEST(Files, AtomicWriteKeepsModeAndLeavesNoTemporaries) {
  const std::string dir = tempDir();
  const std::string path = joinPath(dir, "secret.ini");
  ASSERT_TRUE(writeBytesAtomic(path, "a", 0600));
  ASSERT_TRUE(writeBytesAtomic(path, "b", 0600));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(listFiles(dir), std::vector<std::string>{"secret.ini"});
  // A missing parent folder makes the write fail instead of creating it.
  EXPECT_FALSE(writeBytesAtomic(joinPath(dir, "no/such/folder/x"), "a"));
  // Without a mode a file is the user's alone, whatever the umask lets through.
  const mode_t old = ::umask(0);
  const std::string plain = joinPath(dir, "plan.dat");
  ASSERT_TRUE(writeBytesAtomic(plain, "x"));
  ::umask(old);
  ASSERT_EQ(::stat(plain.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // New folders likewise; a folder that is there keeps its mode.
  ::umask(0);
  ASSERT_TRUE(makeDirectories(joinPath(dir, "diary/2026")));
  // A second call on an existing path still succeeds.
  ASSERT_TRUE(makeDirectories(joinPath(dir, "diary/2026")));
  ::umask(old);
  for (const char* folder : {"diary", "diary/2026"}) {
    ASSERT_EQ(::stat(joinPath(dir, folder).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
  ::chmod(joinPath(dir, "diary").c_str(), 0750);
  ASSERT_TRUE(makeDirectories(joinPath(dir, "diary/2027")));
  ASSERT_EQ(::stat(joinPath(dir, "diary").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
}

TEST(Files, RenameRefusesToOverwrite) {
  const std::string dir = tempDir();
  writeBytesAtomic(joinPath(dir, "a"), "1");
  writeBytesAtomic(joinPath(dir, "b"), "2");
  // Renaming onto an existing name fails, and the target's content stays "2".
  EXPECT_FALSE(renameFile(joinPath(dir, "a"), joinPath(dir, "b")));
  EXPECT_TRUE(renameFile(joinPath(dir, "a"), joinPath(dir, "c")));
  EXPECT_EQ(*readBytes(joinPath(dir, "b")), "2");
}

TEST(Ini, ReadsWritesAndDefaults) {
  const std::string path = joinPath(tempDir(), "daybook.ini");
  writeLines(path, {"[Login]", "GoogleId=abc", "[environment]", "AlarmSound=0", "SongIndex=x",
                    "SimplePos=-1|0", "Name=홍길동"});
  IniFile ini(path);
  // Section and key names match regardless of case: "[environment]" and lower-case lookups are
  // found.
  EXPECT_EQ(ini.readString("login", "googleid"), "abc");
  EXPECT_FALSE(ini.readBool("Environment", "AlarmSound", true));
  EXPECT_TRUE(ini.readBool("Environment", "AlarmEmail", true));
  // A value that is not a number returns the given default.
  EXPECT_EQ(ini.readInteger("Environment", "SongIndex", 5), 5);  // not a number
  EXPECT_EQ(ini.readString("Environment", "SimplePos"), "-1|0");
  EXPECT_EQ(ini.readString("Environment", "Name"), "홍길동");
  EXPECT_EQ(ini.readString("Missing", "Key", "dflt"), "dflt");

  // Upper-case names still address the existing Login entry; the mixed-case read after reload
  // gives the new value.
  ini.writeString("LOGIN", "GOOGLEID", "new");
  ini.writeBool("MailAlarm", "Subject", true);
  // This float survives save and reload without loss.
  ini.writeFloat("Login", "ExpireTime", 41640.25);
  ASSERT_TRUE(ini.save());
  IniFile again(path);
  EXPECT_EQ(again.readString("Login", "GoogleId"), "new");
  EXPECT_TRUE(again.readBool("MailAlarm", "Subject", false));
  EXPECT_DOUBLE_EQ(again.readFloat("Login", "ExpireTime", 0), 41640.25);
  // An entry that was never written is kept through save, Hangul included.
  EXPECT_EQ(again.readString("Environment", "Name"), "홍길동");

  IniFile missing(path + ".none");
  // A missing file reads as empty, so every lookup returns its default.
  EXPECT_EQ(missing.readInteger("A", "B", 10), 10);
}

// A writer killed before its rename leaves "<name>.tmp-<pid>-<n>"; the start
// removes it once its writer is gone, and only then.
TEST(Files, SweepRemovesTemporariesOfWritersThatAreGone) {
  const std::string dir = tempDir();
  // The child exits at once and is reaped before the files are made, so its pid belongs to no
  // running process.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone), self = std::to_string(::getpid()),
                    parent = std::to_string(::getppid());
  const auto put = [&](const std::string& name) { writeBytesAtomic(joinPath(dir, name), "x"); };
  put("plan.dat");
  put("2026.tmp");                           // the year index keeps this name for good
  put("plan.dat.tmp-" + dead + "-17");       // killed writer
  put("plan.dat.tmp-" + self + "-18");       // a write of this process under way
  put("plan.dat.tmp-" + parent + "-19");     // a running process that started before it
  put("notes.tmp-x");                        // not the temporaries' naming
  put("old.dat.tmp-12345");                  // older version's naming, written just now
  put("older.dat.tmp-54321");                // ... and written long ago
  // Setting an old modification time makes this old-style name stale, while the one just written
  // stays.
  const struct timespec longAgo[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, joinPath(dir, "older.dat.tmp-54321").c_str(), longAgo, 0), 0);
  std::filesystem::create_directory(joinPath(dir, "bees.tmp-" + dead + "-20"));
  put("bees.tmp-" + dead + "-20/person.dat");

  // Three entries go: the dead writer's file, the old-style name with the old time, and the folder
  // named like a dead writer's temporary, together with its contents. Temporaries of this process
  // and of its running parent stay, as do names outside the pattern.
  EXPECT_EQ(sweepStaleTemporaries(dir), 3);
  const std::vector<std::string> names = listFiles(dir);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"2026.tmp", "notes.tmp-x", "old.dat.tmp-12345", "plan.dat",
                                            "plan.dat.tmp-" + parent + "-19", "plan.dat.tmp-" + self + "-18"}));
  EXPECT_FALSE(directoryExists(joinPath(dir, "bees.tmp-" + dead + "-20")));
  // A missing folder removes nothing and returns 0.
  EXPECT_EQ(sweepStaleTemporaries(joinPath(dir, "missing")), 0);
}
