// The IMAP sign-in of the program's account: the Google session's access
// token (refreshed first when it has expired) and the stored password.
#pragma once

#include "app/settings.h"
#include "mail/imap_client.h"
#include "mail/mail_list.h"

namespace gsync {
class GoogleSession;
}

namespace mail {

// `session` may be null (password only).  A failed token refresh leaves the
// token out; the password is still tried.
ImapAccount accountFor(const app::AppSettings& settings, gsync::GoogleSession* session);

// Sender names from the shared address book (a person with exactly this address).
SenderLookup addressBookLookup();
// The alarm conditions of the program folder with the settings' switches.
MailAlarmRules programRules(const app::AppSettings& settings);
// loadMailList of the program: cache folder, conditions and address book.
MailList loadProgramMailList(const app::AppSettings& settings, const std::string& cacheFolder);

}  // namespace mail
