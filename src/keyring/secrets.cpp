/*
 * Holds the process's one secret store in a function-local static guarded by a mutex.
 * chooseSecretStore picks the file, the keyring or memory and puts it in place through
 * installSecretStore. Each install also resets the once-only flag that takeNotRememberedNotice
 * reads.
 */
#include "keyring/secrets.h"

#include <mutex>

#include "base/files.h"
#include "keyring/secret_file.h"
#include "keyring/secret_service.h"

namespace keyring {
namespace {

struct Chosen {
  std::mutex mutex;
  // Starts as memory, so secrets() works before any choice is made.
  std::unique_ptr<SecretStore> store = std::make_unique<MemorySecretStore>();
  StoreChoice choice = StoreChoice::Memory;
  bool noticeTaken = false;
};

Chosen& chosen() {
  static Chosen value;
  return value;
}

}  // namespace

void chooseSecretStore(const std::string& programFolder, bool inFile) {
  if (inFile) {
    installSecretStore(
        std::make_unique<FileSecretStore>(base::joinPath(programFolder, kSecretsFileName)), StoreChoice::File);
    return;
  }
  // The keyring is probed on every call, and only when the file was not chosen.
  if (SecretServiceStore::reachable()) {
    installSecretStore(std::make_unique<SecretServiceStore>(), StoreChoice::Keyring);
    return;
  }
  // Memory again keeps what this run has signed in so far.
  if (secretStoreChoice() != StoreChoice::Memory) installSecretStore(nullptr, StoreChoice::Memory);
}

// The reference points into the currently installed store; a later install destroys that store.
SecretStore& secrets() { return *chosen().store; }

StoreChoice secretStoreChoice() { return chosen().choice; }

void installSecretStore(std::unique_ptr<SecretStore> store, StoreChoice choice) {
  Chosen& c = chosen();
  const std::lock_guard<std::mutex> lock(c.mutex);
  // A null store falls back to memory whatever choice was passed, so the choice and the store
  // always match.
  c.choice = store ? choice : StoreChoice::Memory;
  c.store = store ? std::move(store) : std::make_unique<MemorySecretStore>();
  // Reset so that after memory is installed again the notice can be taken once more.
  c.noticeTaken = false;
}

std::string notRememberedText() {
  return "로그인 정보를 저장할 키링(Secret Service)을 찾지 못했습니다. 이번 실행 동안에만 로그인 상태가 "
         "유지되며, 다음에 시작할 때 다시 로그인해야 합니다.";
}

std::string fileStoreWarningText() {
  return "로그인 정보와 비밀번호가 프로그램 폴더의 secrets.dat 파일에 저장됩니다. 이 파일을 읽을 수 있는 "
         "사람은 누구나 구글 계정에 접근할 수 있으므로, 키링을 쓸 수 없을 때에만 사용하세요.";
}

std::string takeNotRememberedNotice() {
  Chosen& c = chosen();
  const std::lock_guard<std::mutex> lock(c.mutex);
  // Empty for the keyring or the file, and empty on every call after the first until the next
  // install.
  if (c.choice != StoreChoice::Memory || c.noticeTaken) return {};
  c.noticeTaken = true;
  return notRememberedText();
}

}  // namespace keyring
