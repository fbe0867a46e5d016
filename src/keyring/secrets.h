// The process's secret store, chosen once at start: the file the user opted
// into, else the desktop keyring when one answers, else memory for this run
// (the sign-in is then not remembered, which the program says once).
#pragma once

#include <memory>
#include <string>

#include "keyring/secret_store.h"

namespace keyring {

inline constexpr const char* kSecretsFileName = "secrets.dat";

enum class StoreChoice { Keyring, File, Memory };

// Chooses the store for `programFolder`; `inFile` is the user's opt-in
// ([Environment] SecretsInFile=1).  Called again, it chooses anew.
void chooseSecretStore(const std::string& programFolder, bool inFile);
// The chosen store (memory until a choice is made).
SecretStore& secrets();
StoreChoice secretStoreChoice();
// Tests and tools put a store of their own in place (null: memory again).
void installSecretStore(std::unique_ptr<SecretStore> store, StoreChoice choice);

// "로그인 정보를 저장할 키링을 찾지 못했습니다. ..." when the store is
// memory and the text has not been taken before; empty otherwise.  The
// window shows it once, the command-line tool prints it once.
std::string takeNotRememberedNotice();
std::string notRememberedText();
// The warning shown beside the opt-in to a file.
std::string fileStoreWarningText();

}  // namespace keyring
