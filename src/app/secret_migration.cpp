/*
 * Runs every mover over an in-memory copy of the settings file and compares it with a second,
 * untouched copy to see whether anything must change. Non-empty secrets go to the store first. The
 * file is saved only after all of them were accepted, so a refusal leaves the file as it was.
 */
#include "app/secret_migration.h"

#include "app/settings.h"
#include "base/files.h"
#include "base/ini.h"

namespace app {

MigrationResult migrateStoredSecrets(const std::string& settingsFile, keyring::SecretStore& store,
                                     const std::vector<SecretMover>& movers) {
  if (settingsFile.empty() || !base::fileExists(settingsFile)) return MigrationResult::NothingToMove;
  base::IniFile ini(settingsFile);
  const base::IniFile before(settingsFile);
  std::vector<PendingSecret> secrets;
  for (const SecretMover& mover : movers) mover(ini, secrets);
  bool changed = !secrets.empty();
  // A mover may only remove keys without naming a secret; any key present before but missing now
  // still makes the file worth writing.
  for (const std::string& section : before.sections())
    for (const std::string& key : before.keys(section))
      if (!ini.hasKey(section, key)) changed = true;
  if (!changed) return MigrationResult::NothingToMove;
  // A store that keeps nothing beyond the run would lose them with the file.
  if (!store.persistent()) return MigrationResult::NotStored;
  for (const PendingSecret& secret : secrets)
    if (!secret.value.empty() && !store.store(secret.key, secret.value)) return MigrationResult::NotStored;
  return saveSettingsFile(ini) ? MigrationResult::Moved : MigrationResult::NotWritten;
}

std::string migrationText(MigrationResult result) {
  switch (result) {
    case MigrationResult::NotStored:
      return "설정 파일에 저장된 로그인 정보와 비밀번호를 키링으로 옮기지 못했습니다. 설정 파일은 바꾸지 "
             "않았습니다.";
    case MigrationResult::NotWritten:
      return "로그인 정보와 비밀번호를 키링으로 옮겼지만 설정 파일에서 지우지 못했습니다.";
    default: return {};
  }
}

}  // namespace app
