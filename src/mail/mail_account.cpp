#include "mail/mail_account.h"

#include <cstdlib>

#include "addressbook/address_book.h"
#include "app/folders.h"
#include "base/datetime.h"
#include "base/http.h"
#include "base/text.h"
#include "keyring/secrets.h"
#include "sync/google_config.h"
#include "sync/google_session.h"
#include "sync/request_layer.h"

namespace mail {

bool signsInWithGoogle(const std::string& imapUrl) {
  // The session's token goes only to a mail server of the issuer that
  // handed it out: Gmail's for Google's sign-in, one on this machine for the
  // local stand-ins.
  return gsync::issuerServes(gsync::googleConfigFromEnvironment().tokenIssuer(), base::urlHost(imapUrl));
}

keyring::SecretKey appPasswordKey(const std::string& user) {
  return {keyring::SecretKind::MailAppPassword, user, {}};
}

ImapAccount accountFor(const app::AppSettings& settings, gsync::GoogleSession* session) {
  ImapAccount account;
  account.url = defaultImapUrl();
  account.user = settings.googleId;
  if (!signsInWithGoogle(account.url)) {
    // Another server: its app password, never the Google session's token.
    account.password = keyring::secrets().lookup(appPasswordKey(account.user)).value_or("");
    return account;
  }
  if (!session) return account;
  gsync::TokenState& tokens = session->tokens();
  if (!tokens.refreshToken.empty() && (tokens.accessToken.empty() || tokens.expiry <= base::now())) {
    try {
      session->run([&] { session->requests().refreshToken(false); });
    } catch (...) {
      // The check reports what the server says without a token.
    }
  }
  if (!tokens.accessToken.empty() && tokens.expiry > base::now()) account.accessToken = tokens.accessToken;
  return account;
}
SenderLookup addressBookLookup() {
  return [](std::string_view address) -> std::optional<std::string> {
    if (address.empty()) return std::nullopt;
    const addressbook::AddressPerson* p = addressbook::findPersonByEmail(addressbook::sharedBook().persons, address);
    if (!p) return std::nullopt;
    return p->name;
  };
}

MailAlarmRules programRules(const app::AppSettings& settings) {
  return loadAlarmRules(app::programFolder(), settings.mailSubject, settings.mailDomain);
}

MailList loadProgramMailList(const app::AppSettings& settings, const std::string& cacheFolder) {
  return loadMailList(cacheFolder, programRules(settings), addressBookLookup());
}

}  // namespace mail
