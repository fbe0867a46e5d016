// The known Google accounts of the connection window and the stored session.
// Section "Login" of daybook.ini keeps what is not secret (Count, Id%d,
// GoogleId, AuthorizationCode, ExpireTime, MyName); the access and refresh
// tokens live in the secret store under the account's address.
#pragma once

#include <string>
#include <vector>

#include "app/secret_migration.h"
#include "keyring/secret_store.h"
#include "sync/request_layer.h"

namespace base {
class IniFile;
}

namespace gsync {

struct AccountLine {
  std::string address;
};

// The account addresses, in the order of the id box.
class AccountList {
 public:
  const std::vector<AccountLine>& lines() const { return lines_; }
  std::size_t size() const { return lines_.size(); }
  int indexOf(const std::string& address) const;  // -1 when missing
  // Appends the address when it is missing; returns its index.
  int ensure(const std::string& address);
  void remove(const std::string& address);

 private:
  std::vector<AccountLine> lines_;
};

// The account list and the session of the account in use (GoogleId).  The
// tokens come from `store`; an older file's encoded tokens count while the
// store has none (until the start moves them).  Without any token there is
// no stored session: the spent authorization code is dropped too.
// Tokens are used only with the issuer that handed them out ([Login]
// TokenIssuer): when `issuer` (the configured token endpoint's origin) is
// another, none is loaded and the stored issuer is returned, so that the
// user signs in anew; empty otherwise.  Tokens stored without an issuer
// count as `issuer`'s; an empty `issuer` checks nothing.
std::string loadAccounts(const base::IniFile& ini, keyring::SecretStore& store, AccountList& accounts,
                         TokenState& tokens, const std::string& issuer = {});
// Writes the account in use, the session's plain part and every account
// address; the tokens go to `store` under `googleId` (the signed-in address
// when none is set) and `issuer` beside them in the file; tokens of another
// issuer that this run neither used nor replaced stay as they are.  Keys of
// older versions that held secrets go.  False when the store did not keep the
// tokens.
bool saveAccounts(base::IniFile& ini, keyring::SecretStore& store, const AccountList& accounts,
                  const TokenState& tokens, const std::string& googleId, const std::string& issuer = {});
// The issuer the stored tokens belong to ([Login] TokenIssuer); empty for
// tokens of an older version.
std::string storedIssuer(const base::IniFile& ini);
void bindIssuer(base::IniFile& ini, const std::string& issuer);

// The account in use (GoogleId, with the mail domain); empty when none.
std::string storedAccount(const base::IniFile& ini);
// The session's tokens into the store under `account`; false when refused.
bool keepTokens(keyring::SecretStore& store, const TokenState& tokens, const std::string& account);

// The secrets an older version kept in section "Login": the tokens (under
// GoogleId) and the Google passwords (GooglePw, Passwd%d), which were last
// used to sign in to the mail server, as mail app passwords of their address.
void moveLoginSecrets(base::IniFile& ini, std::vector<app::PendingSecret>& secrets);

}  // namespace gsync
