// One check of the inbox: envelopes to mails.dat, and the unread messages of
// the last day that no earlier check of this run reported to hot.dat (and
// new.dat).  Nothing is written when the check fails.
#pragma once

#include <string>

#include "base/datetime.h"
#include "mail/imap_client.h"
#include "mail/mail_list.h"

namespace mail {

// 0 on success, -1 for an outage, a time-out or an untrusted certificate,
// -2 when the server refused the sign-in.
int resultCode(const ImapOutcome& outcome);

ImapOutcome checkMailbox(const ImapAccount& account, const std::string& cacheFolder);
// The writing half of a successful check: mails.dat, hot.dat and new.dat
// from the inbox read at `now`.  False when a file could not be written.
bool recordInbox(const std::string& cacheFolder, const InboxSnapshot& inbox, base::DateTime now);

// The mails.dat record of a message of the inbox.
MailEntry mailEntryOf(const InboxSnapshot& inbox, const ImapMessage& message);

// The watch's timer period: minutes from the settings, at least one.
int checkIntervalMs(int minutes);

}  // namespace mail
