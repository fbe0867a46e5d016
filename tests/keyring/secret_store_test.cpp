// The stores against a real Secret Service (the test runs under its own
// session bus with gnome-keyring), the opt-in file and memory.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "base/files.h"
#include "keyring/secret_file.h"
#include "keyring/secret_service.h"
#include "keyring/secrets.h"
#include "support/temp_folder.h"

namespace {

using keyring::SecretKey;
using keyring::SecretKind;

// Covers every kind, plus two SmsPassword keys that differ only in their third field, so a store
// that ignored that field would mix them.
const std::vector<SecretKey>& everyKind() {
  static const std::vector<SecretKey> keys = {
      {SecretKind::GoogleRefreshToken, "minji.kim@gmail.com", {}},
      {SecretKind::GoogleAccessToken, "minji.kim@gmail.com", {}},
      {SecretKind::OAuthClientSecret, "123456789012-abc.apps.googleusercontent.com", {}},
      {SecretKind::SmsPassword, "minji-sms", "2"},
      {SecretKind::SmsPassword, "minji-sms", "0"},  // the same id at another carrier
      {SecretKind::MailAppPassword, "minji@example.org", {}},
  };
  return keys;
}

// Stores a distinct value under every kind, reads each back, replaces and
// removes them: the keys never mix.
void roundTrip(keyring::SecretStore& store) {
  int n = 0;
  for (const SecretKey& key : everyKind())
    ASSERT_TRUE(store.store(key, "값-" + std::to_string(n++) + " |=\n")) << keyring::kindName(key.kind);
  n = 0;
  // Restarting n pairs the i-th key with the i-th value stored above.
  for (const SecretKey& key : everyKind()) EXPECT_EQ(store.lookup(key), "값-" + std::to_string(n++) + " |=\n");
  // A key that differs only in its third field, or only in its account, must not be found.
  EXPECT_FALSE(store.lookup({SecretKind::SmsPassword, "minji-sms", "1"}));
  EXPECT_FALSE(store.lookup({SecretKind::GoogleRefreshToken, "other@gmail.com", {}}));
  ASSERT_TRUE(store.store(everyKind()[0], "new"));
  EXPECT_EQ(store.lookup(everyKind()[0]), "new");
  ASSERT_TRUE(store.store(everyKind()[1], ""));  // an empty value removes
  EXPECT_FALSE(store.lookup(everyKind()[1]));
  // Every key is still present after the replace and the emptying above, except the emptied one,
  // and remove must return true for all of them.
  for (const SecretKey& key : everyKind()) ASSERT_TRUE(store.remove(key));
  for (const SecretKey& key : everyKind()) EXPECT_FALSE(store.lookup(key));
}

std::string commandOutput(const std::string& command) {
  std::string out;
  // pclose is the deleter; a failed popen leaves a null pipe, and the loop then reads nothing.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::array<char, 256> buffer{};
  while (pipe && fgets(buffer.data(), buffer.size(), pipe.get())) out += buffer.data();
  return out;
}

TEST(SecretService, EveryKindRoundTripsAndOtherToolsFindItByItsAttributes) {
  ASSERT_TRUE(keyring::SecretServiceStore::reachable()) << "the test runs under tests/support/with_secret_service";
  keyring::SecretServiceStore store;
  roundTrip(store);
  // What the desktop's own tools see: the schema's attributes and the label.
  ASSERT_TRUE(store.store({SecretKind::GoogleRefreshToken, "minji.kim@gmail.com", {}}, "1//refresh-token"));
  // The desktop's tool finds the value by its kind and account attributes, with no trailing
  // newline.
  EXPECT_EQ(commandOutput("secret-tool lookup kind google-refresh-token account minji.kim@gmail.com"),
            "1//refresh-token");
  const std::string listed = commandOutput("secret-tool search --all kind google-refresh-token 2>&1");
  EXPECT_NE(listed.find("데이북 구글 로그인 (minji.kim@gmail.com)"), std::string::npos) << listed;
  EXPECT_NE(listed.find("io.github.daybook.Daybook"), std::string::npos) << listed;
}

// Both variables are saved and unset so that no bus can be found; only non-empty values are
// restored afterwards.
TEST(SecretService, WithoutASessionBusNothingAnswersAndNothingHangs) {
  const char* bus = getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string saved = bus ? bus : "";
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  const std::string savedRuntime = runtime ? runtime : "";
  unsetenv("XDG_RUNTIME_DIR");
  keyring::SecretServiceStore store;
  EXPECT_FALSE(keyring::SecretServiceStore::reachable());
  EXPECT_FALSE(store.store({SecretKind::GoogleRefreshToken, "a@b.c", {}}, "x"));
  EXPECT_FALSE(store.lookup({SecretKind::GoogleRefreshToken, "a@b.c", {}}));
  // Without a reachable service, and without opting into the file, the choice falls back to
  // memory.
  keyring::chooseSecretStore("/nonexistent", false);
  EXPECT_EQ(keyring::secretStoreChoice(), keyring::StoreChoice::Memory);
  EXPECT_FALSE(keyring::takeNotRememberedNotice().empty());
  // The notice is handed out once, and a second take finds it empty.
  EXPECT_TRUE(keyring::takeNotRememberedNotice().empty()) << "said once";
  if (!saved.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  if (!savedRuntime.empty()) setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
}

TEST(SecretFile, RoundTripsInAPrivateFileAndSkipsDamagedLines) {
  const testsupport::TempFolder folder;
  // Passing true opts into the file store, which gives no not-remembered notice.
  keyring::chooseSecretStore(folder.path(), true);
  ASSERT_EQ(keyring::secretStoreChoice(), keyring::StoreChoice::File);
  EXPECT_TRUE(keyring::takeNotRememberedNotice().empty());
  keyring::SecretStore& store = keyring::secrets();
  ASSERT_TRUE(store.persistent());
  ASSERT_TRUE(store.store({SecretKind::SmsPassword, "minji-sms", "2"}, "demo"));
  const std::string path = folder.file("secrets.dat");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Only the owner may read or write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A line damaged by hand costs that line only.
  std::string text = base::readBytes(path).value_or("");
  // Damaged lines are put both before and after the good ones; rereading must still find the
  // stored value and then round-trip normally.
  ASSERT_TRUE(base::writeBytesAtomic(path, "garbage|zz|\n" + text + "sms-password|01|\n", 0600));
  keyring::FileSecretStore reread(path);
  EXPECT_EQ(reread.lookup({SecretKind::SmsPassword, "minji-sms", "2"}), "demo");
  roundTrip(reread);
}

TEST(SecretMemory, RoundTripsForTheRunOnly) {
  keyring::MemorySecretStore store;
  // The memory store reports itself as not persistent.
  EXPECT_FALSE(store.persistent());
  roundTrip(store);
}

}  // namespace
