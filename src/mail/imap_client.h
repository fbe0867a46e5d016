// The inbox over IMAP: one connection per call, implicit TLS with certificate
// verification (system store plus $DAYBOOK_CA_FILE), a time-out on the
// connection and on every command.  Sign-in with XOAUTH2 when an access token
// is given (a refused token is not followed by a password), LOGIN with the
// password otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/datetime.h"

struct mailimap;
struct _mailstream_low;  // libetpan's mailstream_low
struct clist_s;

namespace mail {

struct ImapAccount {
  std::string url = "imaps://imap.gmail.com:993";  // $DAYBOOK_IMAP_URL overrides
  std::string user;
  std::string password;
  std::string accessToken;
  int timeoutSeconds = 20;
};

// The server named by $DAYBOOK_IMAP_URL, or Gmail's.
std::string defaultImapUrl();

enum class ImapStatus { Ok, Failed, AuthRefused };

struct ImapOutcome {
  ImapStatus status = ImapStatus::Failed;
  std::string reason;  // Korean, for the user
  bool ok() const { return status == ImapStatus::Ok; }
};

struct ImapMessage {
  std::uint32_t uid = 0;
  bool seen = false;
  std::string subject;        // decoded to UTF-8
  std::string senderAddress;  // mailbox@host
  std::string senderName;     // decoded to UTF-8
  base::DateTime date = 0;    // local time; 0 when the message has no readable date
};

struct InboxSnapshot {
  std::uint32_t uidValidity = 0;
  std::vector<ImapMessage> messages;  // server order
};

// Reads the envelopes and flags of every INBOX message in one UID FETCH.
ImapOutcome fetchInbox(const ImapAccount& account, InboxSnapshot& out);
// The same over a session already signed in (the connection stays the
// caller's): SELECT INBOX, then the UID FETCH turned into records.
ImapOutcome readInbox(struct mailimap* imap, InboxSnapshot& out);
// The server's side of `inner` as the parser may read it: lines that would
// crash it are made harmless first.  Owns `inner`; null when out of memory
// (`inner` is then freed).
_mailstream_low* guardedStream(_mailstream_low* inner);
// The records of a parsed UID FETCH answer (a list of message attributes);
// messages without a UID are left out.
std::vector<ImapMessage> messagesOfFetch(struct clist_s* fetched);

// Moves the messages to the mailbox with the \Trash special use: copy, then
// \Deleted and EXPUNGE only after the copy succeeded.  Refused when the
// mailbox's UIDVALIDITY is no longer `uidValidity` (the uids would name other
// messages).
ImapOutcome moveToTrash(const ImapAccount& account, std::uint32_t uidValidity,
                        const std::vector<std::uint32_t>& uids);

// RFC 2047 words (UTF-8, EUC-KR and ks_c_5601-1987 read as CP949, B and Q) to
// UTF-8; undecodable text comes back as it was.
std::string decodeHeaderText(const std::string& raw);
// An RFC 5322 date to local time; nothing readable gives 0.
base::DateTime parseMailDate(const std::string& raw);

}  // namespace mail
