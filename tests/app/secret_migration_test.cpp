// Secrets an older version kept in daybook.ini move to a real Secret Service
// (the test runs under its own gnome-keyring) in one write of the file, and
// the loaders find them there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/secret_migration.h"
#include "app/settings.h"
#include "base/files.h"
#include "base/ini.h"
#include "base/secret.h"
#include "keyring/secret_service.h"
#include "sms/accounts.h"
#include "keyring/secrets.h"
#include "sync/accounts.h"

namespace {

using keyring::SecretKind;

// Makes an empty folder named by the process id and the running test's name, removing a folder
// left by an earlier run.
std::string freshFolder() {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("daybook-migration-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

// What a previous version left: every secret under the stored-secret encoding.
void writeOldIni(const std::string& path) {
  base::IniFile ini(path);
  // Every value is written in the stored-secret encoding. An SMS entry packs a leading code, the
  // user id and the password, separated by bars.
  const auto enc = [](const std::string& text) { return base::encodeSecret(text); };
  ini.writeString("Login", "GoogleId", enc("minji.kim@gmail.com"));
  ini.writeString("Login", "LoginId", enc("minji.kim@gmail.com"));
  ini.writeString("Login", "GooglePw", enc("구글-비밀"));
  ini.writeString("Login", "AuthorizationCode", enc("4/code"));
  ini.writeString("Login", "AccessToken", enc("ya29.access"));
  ini.writeString("Login", "RefreshToken", enc("1//refresh"));
  ini.writeFloat("Login", "ExpireTime", 46000.5);
  ini.writeString("Login", "MyName", enc("김민지"));
  ini.writeInteger("Login", "Count", 2);
  ini.writeString("Login", "Id0", enc("minji.kim@gmail.com"));
  ini.writeString("Login", "Passwd0", enc("구글-비밀"));
  ini.writeString("Login", "Id1", enc("minji.work@gmail.com"));
  ini.writeString("Login", "Passwd1", enc("work-pw"));
  ini.writeString("Environment", "CellPhone", enc("01098765432"));
  ini.writeBool("Environment", "AutoExe", false);
  ini.writeInteger("SMS", "Count", 2);
  ini.writeString("SMS", "Account0", enc("2|minji-sms|demo"));
  ini.writeString("SMS", "Account1", enc("1|minji-kt|kt 비밀"));
  ASSERT_TRUE(app::saveSettingsFile(ini));
}

// The same file as this version writes it: no secret left, the rest kept.
std::string expectedIni(const std::string& folder) {
  // Builds the expected file by writing the old one again and applying the changes the test
  // expects. The Google password, both tokens and the numbered passwords are deleted. The SMS
  // entries keep their code and user id but lose the password. Saving with mode 0600 makes the
  // bytes comparable with the migrated file.
  const std::string path = folder + "/expected.ini";
  writeOldIni(path);
  base::IniFile ini(path);
  for (const char* key : {"GooglePw", "AccessToken", "RefreshToken", "Passwd0", "Passwd1"}) ini.deleteKey("Login", key);
  ini.writeString("SMS", "Account0", base::encodeSecret("2|minji-sms|"));
  ini.writeString("SMS", "Account1", base::encodeSecret("1|minji-kt|"));
  EXPECT_TRUE(ini.save(0600));
  return base::readBytes(path).value_or("");
}

// The migration gets both movers, one for login secrets and one for SMS account secrets.
const std::vector<app::SecretMover> kMovers = {gsync::moveLoginSecrets, sms::moveAccountSecrets};

// The first two store calls succeed and every later one fails, so the migration meets a refusal
// after some secrets are already stored. lookup always finds nothing.
class RefusingStore final : public keyring::SecretStore {
 public:
  std::optional<std::string> lookup(const keyring::SecretKey&) override { return std::nullopt; }
  bool store(const keyring::SecretKey&, const std::string&) override { return ++calls_ < 3; }
  bool remove(const keyring::SecretKey&) override { return true; }
  bool persistent() const override { return true; }
  std::string whereText() const override { return "refusing"; }

 private:
  int calls_ = 0;
};

TEST(SecretMigration, OldIniMovesToTheKeyringInOneWriteAndTheLoadersFindEverything) {
  ASSERT_TRUE(keyring::SecretServiceStore::reachable()) << "the test runs under tests/support/with_secret_service";
  const std::string folder = freshFolder();
  const std::string path = folder + "/daybook.ini";
  writeOldIni(path);
  keyring::SecretServiceStore keyring;

  // Moved comes with the secrets in the keyring and the file rewritten without them, matching the
  // expected bytes.
  ASSERT_EQ(app::migrateStoredSecrets(path, keyring, kMovers), app::MigrationResult::Moved);
  EXPECT_EQ(base::readBytes(path), expectedIni(folder));
  // Tokens and mail passwords are keyed by account address. SMS passwords are keyed by user id
  // plus the leading code of their entry.
  EXPECT_EQ(keyring.lookup({SecretKind::GoogleAccessToken, "minji.kim@gmail.com", {}}), "ya29.access");
  EXPECT_EQ(keyring.lookup({SecretKind::GoogleRefreshToken, "minji.kim@gmail.com", {}}), "1//refresh");
  EXPECT_EQ(keyring.lookup({SecretKind::MailAppPassword, "minji.kim@gmail.com", {}}), "구글-비밀");
  EXPECT_EQ(keyring.lookup({SecretKind::MailAppPassword, "minji.work@gmail.com", {}}), "work-pw");
  EXPECT_EQ(keyring.lookup({SecretKind::SmsPassword, "minji-sms", "2"}), "demo");
  EXPECT_EQ(keyring.lookup({SecretKind::SmsPassword, "minji-kt", "1"}), "kt 비밀");

  // Nothing is left to move; the file stays as it is.
  EXPECT_EQ(app::migrateStoredSecrets(path, keyring, kMovers), app::MigrationResult::NothingToMove);
  EXPECT_EQ(base::readBytes(path), expectedIni(folder));

  // No value of the file decodes to a secret any more.
  const base::IniFile ini(path);
  // Every value is checked both decoded and raw, so no secret survives in either form.
  for (const std::string& section : ini.sections())
    for (const std::string& key : ini.keys(section))
      for (const char* secret : {"ya29.access", "1//refresh", "구글-비밀", "work-pw", "demo", "kt 비밀"}) {
        EXPECT_EQ(base::decodeSecret(ini.readString(section, key)).find(secret), std::string::npos) << key;
        EXPECT_EQ(ini.readString(section, key).find(secret), std::string::npos) << key;
      }

  gsync::AccountList accounts;
  gsync::TokenState tokens;
  gsync::loadAccounts(ini, keyring, accounts, tokens);
  EXPECT_EQ(tokens.accessToken, "ya29.access");
  EXPECT_EQ(tokens.refreshToken, "1//refresh");
  EXPECT_EQ(tokens.authorizationCode, "4/code");
  ASSERT_EQ(accounts.size(), 2u);
  EXPECT_EQ(accounts.lines()[1].address, "minji.work@gmail.com");
  // With the passwords gone from the file, the loaders take them from the keyring. The SMS loader
  // is given no second argument here.
  const std::vector<sms::SmsAccount> portals = sms::loadAccounts(ini, nullptr, keyring);
  ASSERT_EQ(portals.size(), 2u);
  EXPECT_EQ(portals[0].Password, "demo");
  EXPECT_EQ(portals[1].UserId, "minji-kt");
  EXPECT_EQ(portals[1].Password, "kt 비밀");
}

TEST(SecretMigration, AStoreThatRefusesOrForgetsLeavesTheFileUntouched) {
  const std::string folder = freshFolder();
  const std::string path = folder + "/daybook.ini";
  writeOldIni(path);
  const std::optional<std::string> before = base::readBytes(path);
  RefusingStore refusing;
  // A refused store gives NotStored and leaves the file byte for byte as it was. The memory store
  // also ends in NotStored, again leaving the file unchanged.
  EXPECT_EQ(app::migrateStoredSecrets(path, refusing, kMovers), app::MigrationResult::NotStored);
  EXPECT_EQ(base::readBytes(path), before);
  keyring::MemorySecretStore memory;
  EXPECT_EQ(app::migrateStoredSecrets(path, memory, kMovers), app::MigrationResult::NotStored);
  EXPECT_EQ(base::readBytes(path), before);
  EXPECT_FALSE(app::migrationText(app::MigrationResult::NotStored).empty());
  // The old values still serve this run.
  gsync::AccountList accounts;
  gsync::TokenState tokens;
  // The unchanged file still holds the old encoded token, so loading finds the refresh token.
  gsync::loadAccounts(base::IniFile(path), memory, accounts, tokens);
  EXPECT_EQ(tokens.refreshToken, "1//refresh");
}

TEST(SecretMigration, SavingKeepsTokensOutOfTheFileAndNoTokenMeansNoStoredSession) {
  const std::string folder = freshFolder();
  base::IniFile ini(folder + "/daybook.ini");
  keyring::MemorySecretStore store;
  gsync::AccountList accounts;
  accounts.ensure("minji.kim@gmail.com");
  gsync::TokenState tokens;
  tokens.authorizationCode = "4/code";
  tokens.accessToken = "ya29.a";
  tokens.refreshToken = "1//r";
  // The refresh token goes to the store under the account's full address, and neither token key is
  // written to the file.
  ASSERT_TRUE(gsync::saveAccounts(ini, store, accounts, tokens, "minji.kim"));
  EXPECT_FALSE(ini.hasKey("Login", "AccessToken") || ini.hasKey("Login", "RefreshToken"));
  EXPECT_EQ(store.lookup({SecretKind::GoogleRefreshToken, "minji.kim@gmail.com", {}}), "1//r");

  // Another process without the tokens (no keyring) has no session to resume.
  keyring::MemorySecretStore empty;
  // A store holding no tokens leaves the loaded state empty, the authorization code included, so
  // nothing looks like a session to resume.
  gsync::TokenState loaded;
  gsync::loadAccounts(ini, empty, accounts, loaded);
  EXPECT_TRUE(loaded.authorizationCode.empty());
  EXPECT_TRUE(loaded.refreshToken.empty());
}

}  // namespace
