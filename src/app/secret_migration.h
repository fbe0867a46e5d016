// Secrets that older versions kept in daybook.ini under the stored-secret
// encoding move to the secret store once: every mover takes its keys out of
// the file (in memory) and names the secrets to keep; only when every secret
// was kept is the file written, in one atomic write.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "keyring/secret_store.h"

namespace base {
class IniFile;
}

namespace app {

struct PendingSecret {
  keyring::SecretKey key;
  std::string value;
};

// Takes the old keys of one area out of `ini` and appends their secrets.
using SecretMover = std::function<void(base::IniFile& ini, std::vector<PendingSecret>& secrets)>;

enum class MigrationResult {
  NothingToMove,
  Moved,
  NotStored,    // the store refused a secret (or keeps nothing): the file is unchanged
  NotWritten,   // the secrets are kept but the file could not be written
};

MigrationResult migrateStoredSecrets(const std::string& settingsFile, keyring::SecretStore& store,
                                     const std::vector<SecretMover>& movers);

// The Korean sentence for a result the user should hear of; empty otherwise.
std::string migrationText(MigrationResult result);

}  // namespace app
