#include "mail/mail_account.h"

#include "addressbook/address_book.h"
#include "app/folders.h"
#include "base/datetime.h"
#include "sync/google_session.h"
#include "sync/request_layer.h"

namespace mail {

ImapAccount accountFor(const app::AppSettings& settings, gsync::GoogleSession* session) {
  ImapAccount account;
  account.url = defaultImapUrl();
  account.user = settings.googleId;
  account.password = settings.googlePw;
  if (!session) return account;
  gsync::TokenState& tokens = session->tokens();
  if (!tokens.refreshToken.empty() && (tokens.accessToken.empty() || tokens.expiry <= base::now())) {
    try {
      session->run([&] { session->requests().refreshToken(false); });
    } catch (...) {
      // The password remains; the check reports what the server says.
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
