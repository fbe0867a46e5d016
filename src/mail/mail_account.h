// The IMAP sign-in of the program's account: the Google session's access
// token (refreshed first when it has expired) with Google's mail server, the
// app password kept in the secret store with any other server.
#pragma once

#include "app/settings.h"
#include "mail/imap_client.h"
#include "keyring/secret_store.h"
#include "mail/mail_list.h"

namespace gsync {
class GoogleSession;
}

namespace mail {

// Whether the server at `imapUrl` takes the Google session's token.
bool signsInWithGoogle(const std::string& imapUrl);
// Where the app password of `user` for another server is kept.
keyring::SecretKey appPasswordKey(const std::string& user);
// `session` may be null (no token).  A failed token refresh leaves the token
// out, and the server refuses the sign-in.
ImapAccount accountFor(const app::AppSettings& settings, gsync::GoogleSession* session);

// Sender names from the shared address book (a person with exactly this address).
SenderLookup addressBookLookup();
// The alarm conditions of the program folder with the settings' switches.
MailAlarmRules programRules(const app::AppSettings& settings);
// loadMailList of the program: cache folder, conditions and address book.
MailList loadProgramMailList(const app::AppSettings& settings, const std::string& cacheFolder);

}  // namespace mail
