/*
 * Maps each secret kind to its attribute name and keyring label, and keeps a map-backed store that
 * lasts only for the run.
 */
#include "keyring/secret_store.h"

namespace keyring {

const char* kindName(SecretKind kind) {
  switch (kind) {
    case SecretKind::GoogleRefreshToken: return "google-refresh-token";
    case SecretKind::GoogleAccessToken: return "google-access-token";
    case SecretKind::OAuthClientSecret: return "oauth-client-secret";
    case SecretKind::SmsPassword: return "sms-password";
    case SecretKind::MailAppPassword: return "mail-app-password";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer.
  return "unknown";
}

std::string labelFor(const SecretKey& key) {
  const char* what = "";
  switch (key.kind) {
    case SecretKind::GoogleRefreshToken: what = "데이북 구글 로그인"; break;
    case SecretKind::GoogleAccessToken: what = "데이북 구글 액세스 토큰"; break;
    case SecretKind::OAuthClientSecret: what = "데이북 구글 OAuth 클라이언트 보안 비밀"; break;
    case SecretKind::SmsPassword: what = "데이북 문자 포털 비밀번호"; break;
    case SecretKind::MailAppPassword: what = "데이북 메일 앱 비밀번호"; break;
  }
  // For a GoogleRefreshToken under account "acct" this gives "데이북 구글 로그인 (acct)"; a kind outside
  // the switch leaves only " (acct)".
  return std::string(what) + " (" + key.account + ")";
}

std::optional<std::string> MemorySecretStore::lookup(const SecretKey& key) {
  const auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

bool MemorySecretStore::store(const SecretKey& key, const std::string& value) {
  // An empty value erases the entry and still answers true.
  if (value.empty()) return remove(key);
  values_[key] = value;
  return true;
}

bool MemorySecretStore::remove(const SecretKey& key) {
  // Erasing a key that is absent does nothing, so removal always succeeds.
  values_.erase(key);
  return true;
}

std::string MemorySecretStore::whereText() const { return "이번 실행의 메모리 (저장되지 않음)"; }

}  // namespace keyring
