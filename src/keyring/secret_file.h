// The user's explicit choice to keep secrets in a file of the program folder
// ("secrets.dat", mode 0600) instead of a keyring: readable by anyone who can
// read the user's files, so the settings window warns about it.
#pragma once

#include <map>
#include <string>

#include "keyring/secret_store.h"

namespace keyring {

class FileSecretStore final : public SecretStore {
 public:
  explicit FileSecretStore(std::string path);

  std::optional<std::string> lookup(const SecretKey& key) override;
  bool store(const SecretKey& key, const std::string& value) override;
  bool remove(const SecretKey& key) override;
  bool persistent() const override { return true; }
  std::string whereText() const override { return path_; }

 private:
  std::map<SecretKey, std::string> read() const;
  bool write(const std::map<SecretKey, std::string>& values) const;

  std::string path_;
};

}  // namespace keyring
