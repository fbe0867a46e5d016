// The guards every test leans on: a leak here shows up as a stray folder in
// /tmp or as one test's settings in the next one's.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/process_state.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Gives "<unset>" for a variable that is absent, so a check can tell an unset variable from one
// set to the empty string.
std::string envOf(const char* name) {
  const char* value = ::getenv(name);
  return value ? value : "<unset>";
}

// Two folders made under the same TMPDIR must differ, sit directly in it and have mode 0700;
// masking with 07777 keeps the setuid, setgid and sticky bits, so any extra bit fails the check.
TEST(TempFolder, IsPrivateUnderTmpdirAndGoesWithEverythingInIt) {
  const testsupport::TempFolder parent;
  std::string kept;
  {
    // std::filesystem::temp_directory_path reads TMPDIR on POSIX, so the default-constructed
    // folders below are made inside parent.
    testsupport::ScopedEnvironment environment;
    environment.set("TMPDIR", parent.path());
    const testsupport::TempFolder folder;
    const testsupport::TempFolder other;
    kept = folder.path();
    EXPECT_NE(folder.path(), other.path());
    EXPECT_EQ(fs::path(folder.path()).parent_path(), fs::path(parent.path()));
    struct stat info {};
    ASSERT_EQ(::stat(folder.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(folder.folder(), folder.path() + "/");
    // A subfolder the test took its own rights away from still goes.
    fs::create_directories(folder.file("a/b"));
    std::ofstream(folder.file("a/b/c.dat")) << "x";
    // With every right taken from "a", the destructor's first remove_all fails, so the folder can
    // only be gone after the scope if the destructor gives owner rights back and removes again.
    fs::permissions(folder.file("a"), fs::perms::none);
  }
  // kept outlives the folders, and parent still exists here, so only folder's own destructor can
  // have removed it.
  EXPECT_FALSE(fs::exists(kept));
}

TEST(TempFolder, ANamedParentThatCannotHoldItSaysSo) {
  // mkdtemp cannot create anything under a parent that does not exist, and the constructor turns
  // that failure into std::runtime_error.
  EXPECT_THROW(testsupport::TempFolder("/nonexistent/daybook"), std::runtime_error);
}

TEST(ScopedEnvironment, PutsBackWhatEachVariableWasEvenWhenSetTwice) {
  ::setenv("DAYBOOK_SUPPORT_A", "before", 1);
  ::unsetenv("DAYBOOK_SUPPORT_B");
  ::setenv("DAYBOOK_SUPPORT_C", "kept", 1);
  {
    testsupport::ScopedEnvironment environment;
    environment.set("DAYBOOK_SUPPORT_A", "one");
    // A second set of the same variable must not overwrite the saved value: the scope's end still
    // brings back "before", not "one".
    environment.set("DAYBOOK_SUPPORT_A", "two");
    environment.set("DAYBOOK_SUPPORT_B", "new");
    // save records C's value without changing it, so the unsetenv by hand below is undone when the
    // scope ends.
    environment.save("DAYBOOK_SUPPORT_C");
    ::unsetenv("DAYBOOK_SUPPORT_C");  // by hand, as a test may
    EXPECT_EQ(envOf("DAYBOOK_SUPPORT_A"), "two");
    EXPECT_EQ(envOf("DAYBOOK_SUPPORT_B"), "new");
  }
  EXPECT_EQ(envOf("DAYBOOK_SUPPORT_A"), "before");
  // B was absent before the scope, so putting it back means unsetting it, not leaving it empty.
  EXPECT_EQ(envOf("DAYBOOK_SUPPORT_B"), "<unset>");
  EXPECT_EQ(envOf("DAYBOOK_SUPPORT_C"), "kept");
  ::unsetenv("DAYBOOK_SUPPORT_A");
  ::unsetenv("DAYBOOK_SUPPORT_C");
}

TEST(FixedClock, HoldsTheTimeUntilItGoes) {
  const base::DateTime at = base::encodeDateTime(2025, 3, 9, 14, 30);
  {
    testsupport::FixedClock clock(at);
    EXPECT_EQ(base::now(), at);
    clock.set(at + 1);
    EXPECT_EQ(base::now(), at + 1);
  }
  EXPECT_GT(base::now(), at + 2) << "the system clock again";
}

TEST(FreshSharedRecords, EmptiesWhatTheLastTestLeft) {
  app::settings().googleId = "left@example.com";
  addressbook::sharedBook().groups = {{"gr00001", "가족"}};
  {
    // The guard empties the settings and the address book on construction and again on
    // destruction, so what was set inside the scope does not reach the next test.
    const testsupport::FreshSharedRecords records;
    EXPECT_TRUE(app::settings().googleId.empty());
    EXPECT_TRUE(addressbook::sharedBook().groups.empty());
    app::settings().googleId = "during@example.com";
  }
  EXPECT_TRUE(app::settings().googleId.empty());
}

}  // namespace
