// Secrets in the desktop's Secret Service (GNOME Keyring, KWallet) through
// libsecret, under the schema "io.github.daybook.Daybook" with the
// attributes `kind`, `account` and, for portal passwords, `carrier`.
#pragma once

#include "keyring/secret_store.h"

namespace keyring {

inline constexpr const char* kSchemaName = "io.github.daybook.Daybook";

class SecretServiceStore final : public SecretStore {
 public:
  // Whether a Secret Service answers on the session bus (a read that fails
  // for another reason than a missing secret says no).
  static bool reachable();

  std::optional<std::string> lookup(const SecretKey& key) override;
  bool store(const SecretKey& key, const std::string& value) override;
  bool remove(const SecretKey& key) override;
  bool persistent() const override { return true; }
  std::string whereText() const override;
};

}  // namespace keyring
