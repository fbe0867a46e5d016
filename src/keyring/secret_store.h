// Where the program keeps its secrets: one record per secret, found by its
// kind and the account it belongs to (the Google address, the OAuth client
// id, the portal user id with its carrier, the mail user).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace keyring {

enum class SecretKind {
  GoogleRefreshToken,
  GoogleAccessToken,
  OAuthClientSecret,
  SmsPassword,
  MailAppPassword,
};

// "google-refresh-token", "google-access-token", "oauth-client-secret",
// "sms-password", "mail-app-password": the `kind` attribute.
const char* kindName(SecretKind kind);

struct SecretKey {
  SecretKind kind = SecretKind::GoogleRefreshToken;
  std::string account;
  std::string carrier;  // the carrier number of a portal password, else empty

  bool operator<(const SecretKey& other) const {
    return std::tie(kind, account, carrier) < std::tie(other.kind, other.account, other.carrier);
  }
};

// The Korean label a keyring manager shows: "데이북 구글 로그인 (minji@example.com)".
std::string labelFor(const SecretKey& key);

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // nullopt when nothing is stored under the key (or the store cannot be read).
  virtual std::optional<std::string> lookup(const SecretKey& key) = 0;
  // False when the secret could not be kept.  An empty value removes it.
  virtual bool store(const SecretKey& key, const std::string& value) = 0;
  virtual bool remove(const SecretKey& key) = 0;
  // Whether what is stored survives the run.
  virtual bool persistent() const = 0;
  // Where the secrets live, for the user ("데스크톱 키링", a file's path).
  virtual std::string whereText() const = 0;
};

// Secrets held for this run only.
class MemorySecretStore final : public SecretStore {
 public:
  std::optional<std::string> lookup(const SecretKey& key) override;
  bool store(const SecretKey& key, const std::string& value) override;
  bool remove(const SecretKey& key) override;
  bool persistent() const override { return false; }
  std::string whereText() const override;

 private:
  std::map<SecretKey, std::string> values_;
};

}  // namespace keyring
