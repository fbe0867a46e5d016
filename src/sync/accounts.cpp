/*
 * Loads and saves the Google account list and the signed-in session, splitting them between
 * section Login of the ini file and the secret store. Tokens are filed in the store under the
 * account's address with the mail domain added. The ini keeps the account, the issuer, the
 * authorization code, the expiry, the display name and the numbered ids, most of them through the
 * secret encoding. loadAccounts and saveAccounts both compare the configured issuer with the
 * stored TokenIssuer, so tokens of another issuer are neither used nor overwritten.
 * moveLoginSecrets moves the secrets an older file kept in the ini into a pending list and deletes
 * their keys.
 */
#include "sync/accounts.h"

#include "app/settings.h"
#include "base/ini.h"
#include "base/secret.h"
#include "base/text.h"

namespace gsync {
namespace {

constexpr const char* kLogin = "Login";

std::string readEncoded(const base::IniFile& ini, const std::string& key) {
  return base::decodeSecret(ini.readString(kLogin, key));
}

void writeEncoded(base::IniFile& ini, const std::string& key, const std::string& value) {
  ini.writeString(kLogin, key, base::encodeSecret(value));
}

// The key's third part is empty, so the kind and the address alone tell tokens apart.
keyring::SecretKey tokenKey(keyring::SecretKind kind, const std::string& address) { return {kind, address, {}}; }

}  // namespace

std::string storedAccount(const base::IniFile& ini) { return app::withMailDomain(readEncoded(ini, "GoogleId")); }

bool keepTokens(keyring::SecretStore& store, const TokenState& tokens, const std::string& account) {
  // The refresh result is held in a variable, so both stores run even when one fails; the result
  // is true only when both tokens were kept.
  const bool refresh = store.store(tokenKey(keyring::SecretKind::GoogleRefreshToken, account), tokens.refreshToken);
  return store.store(tokenKey(keyring::SecretKind::GoogleAccessToken, account), tokens.accessToken) && refresh;
}

// Exact text match, first hit; ensure never adds an address twice.
int AccountList::indexOf(const std::string& address) const {
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].address == address) return static_cast<int>(i);
  return -1;
}

int AccountList::ensure(const std::string& address) {
  const int at = indexOf(address);
  if (at >= 0) return at;
  lines_.push_back({address});
  return static_cast<int>(lines_.size()) - 1;
}

void AccountList::remove(const std::string& address) {
  const int at = indexOf(address);
  // Removing an address that is not listed does nothing.
  if (at >= 0) lines_.erase(lines_.begin() + at);
}

std::string storedIssuer(const base::IniFile& ini) { return ini.readString(kLogin, "TokenIssuer"); }

void bindIssuer(base::IniFile& ini, const std::string& issuer) {
  // An empty issuer deletes the key, which later reads as tokens of no issuer.
  if (issuer.empty())
    ini.deleteKey(kLogin, "TokenIssuer");
  else
    ini.writeString(kLogin, "TokenIssuer", issuer);
}

std::string loadAccounts(const base::IniFile& ini, keyring::SecretStore& store, AccountList& accounts,
                         TokenState& tokens, const std::string& issuer) {
  const std::string account = storedAccount(ini);
  const std::string boundTo = storedIssuer(ini);
  // Tokens count as another issuer's only when both the configured and the stored issuer are known
  // and differ; an empty configured issuer checks nothing.
  const bool otherIssuer = !issuer.empty() && !boundTo.empty() && boundTo != issuer;
  // The code is read in every case, but it is cleared below when no token was found.
  tokens.authorizationCode = readEncoded(ini, "AuthorizationCode");
  if (otherIssuer) {
    // The user signs in anew with the configured server.
  } else if (!account.empty()) {
    tokens.accessToken = store.lookup(tokenKey(keyring::SecretKind::GoogleAccessToken, account)).value_or("");
    tokens.refreshToken = store.lookup(tokenKey(keyring::SecretKind::GoogleRefreshToken, account)).value_or("");
  }
  // Older files kept the tokens encoded in the ini; those count only when the store had neither
  // token, so the store wins.
  if (!otherIssuer && tokens.accessToken.empty() && tokens.refreshToken.empty()) {
    tokens.accessToken = readEncoded(ini, "AccessToken");
    tokens.refreshToken = readEncoded(ini, "RefreshToken");
  }
  // Without any token the authorization code is spent, so no session is restored.
  if (tokens.accessToken.empty() && tokens.refreshToken.empty()) tokens.authorizationCode.clear();
  tokens.expiry = ini.readFloat(kLogin, "ExpireTime", 0);
  tokens.myName = readEncoded(ini, "MyName");
  const int count = ini.readInteger(kLogin, "Count", 0);
  // Empty addresses are skipped and ensure drops repeats, so the list may end up shorter than
  // Count.
  for (int i = 0; i < count; ++i) {
    const std::string address = readEncoded(ini, base::format("Id%d", i));
    if (!address.empty()) accounts.ensure(address);
  }
  return otherIssuer ? boundTo : std::string();
}

bool saveAccounts(base::IniFile& ini, keyring::SecretStore& store, const AccountList& accounts,
                  const TokenState& tokens, const std::string& googleId, const std::string& issuer) {
  // googleId wins over the signed-in address; when the result is empty, no tokens are stored and
  // kept stays true.
  const std::string account = app::withMailDomain(googleId.empty() ? tokens.signedInAddress : googleId);
  const bool hasTokens = !tokens.accessToken.empty() || !tokens.refreshToken.empty();
  // Tokens of another issuer, not used in this run, stay for a run that is
  // configured for it again: only a sign-in replaces them.
  const bool otherIssuersTokens =
      !issuer.empty() && !hasTokens && !storedIssuer(ini).empty() && storedIssuer(ini) != issuer;
  const bool kept = account.empty() || otherIssuersTokens || keepTokens(store, tokens, account);
  // Without tokens, and with no other issuer's tokens to keep, the issuer is unbound because
  // nothing of it is left.
  if (!issuer.empty() && !otherIssuersTokens) bindIssuer(ini, hasTokens ? issuer : std::string());
  writeEncoded(ini, "GoogleId", account);
  writeEncoded(ini, "LoginId", account);
  // These keys of older versions go even when the store refused the tokens; the false result
  // reports that refusal.
  ini.deleteKey(kLogin, "GooglePw");
  ini.deleteKey(kLogin, "AccessToken");
  ini.deleteKey(kLogin, "RefreshToken");
  // For another issuer's untouched tokens, the code and the expiry in the file are theirs and
  // stay.
  if (!otherIssuersTokens) {
    writeEncoded(ini, "AuthorizationCode", tokens.authorizationCode);
    ini.writeFloat(kLogin, "ExpireTime", tokens.expiry);
  }
  writeEncoded(ini, "MyName", tokens.myName);
  const int oldCount = ini.readInteger(kLogin, "Count", 0);
  // The loop runs up to the larger of the old and new counts: every Passwd line goes, and Id lines
  // past the new count go, so 5 old and 3 new accounts drop Id3 and Id4.
  for (int i = 0; i < std::max(oldCount, static_cast<int>(accounts.size())); ++i) {
    ini.deleteKey(kLogin, base::format("Passwd%d", i));
    if (i >= static_cast<int>(accounts.size())) ini.deleteKey(kLogin, base::format("Id%d", i));
  }
  ini.writeInteger(kLogin, "Count", static_cast<int>(accounts.size()));
  for (std::size_t i = 0; i < accounts.size(); ++i)
    writeEncoded(ini, base::format("Id%zu", i), accounts.lines()[i].address);
  return kept;
}

void moveLoginSecrets(base::IniFile& ini, std::vector<app::PendingSecret>& secrets) {
  using keyring::SecretKind;
  const std::string account = storedAccount(ini);
  // A token without an account to file it under stays where it is; a
  // password line of no listed account has nobody to belong to and goes.
  const auto take = [&](const std::string& key, SecretKind kind, const std::string& owner) {
    if (!ini.hasKey(kLogin, key)) return;
    const std::string value = readEncoded(ini, key);
    // A token is moved only when it has an owner, and one without an owner keeps its key; a
    // password line without an owner falls through and is deleted unmoved.
    if (owner.empty() && !value.empty() && kind != SecretKind::MailAppPassword) return;
    // Empty values are not moved, but their keys are still deleted.
    if (!value.empty() && !owner.empty()) secrets.push_back({{kind, owner, {}}, value});
    ini.deleteKey(kLogin, key);
  };
  take("AccessToken", SecretKind::GoogleAccessToken, account);
  take("RefreshToken", SecretKind::GoogleRefreshToken, account);
  take("GooglePw", SecretKind::MailAppPassword, account);
  const int count = ini.readInteger(kLogin, "Count", 0);
  for (const std::string& key : ini.keys(kLogin)) {
    if (!base::startsWith(key, "Passwd")) continue;
    int n = -1;
    // The text after the six letters of Passwd must be a number from 0 to Count-1: with Count 5,
    // Passwd3 belongs to the address in Id3, while Passwd7 has no owner and is deleted.
    const bool numbered = base::parseInt(key.substr(6), n) && n >= 0 && n < count;
    take(key, SecretKind::MailAppPassword, numbered ? app::withMailDomain(readEncoded(ini, base::format("Id%d", n))) : "");
  }
}

}  // namespace gsync
