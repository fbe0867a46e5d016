/*
 * Runs one inbox check and stores its result in the cache folder. checkMailbox clears hot.dat,
 * fetches the inbox and hands the snapshot to recordInbox. recordInbox rewrites mails.dat and adds
 * newly found messages both to hot.dat and to the run's list in new.dat.
 */
#include "mail/mail_watch.h"

#include <set>

#include "base/datetime.h"
#include "base/files.h"
#include "base/text.h"
#include "mail/mail_list.h"

namespace mail {
namespace {

std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  // Each line ends with CRLF, including the last, and no lines give an empty string.
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

bool isRecent(base::DateTime date, base::DateTime now) {
  // DateTime counts days, so the truncated difference is zero when a message is less than a day
  // old: 0.5 days gives 0, while 1.2 gives 1. A date less than a day ahead of now also counts, and
  // a zero date never does.
  return date != 0 && static_cast<long long>(now - date) == 0;
}

}  // namespace

int resultCode(const ImapOutcome& outcome) {
  switch (outcome.status) {
    case ImapStatus::Ok: return 0;
    case ImapStatus::AuthRefused: return -2;
    case ImapStatus::Failed: break;
  }
  // Failed and any other status map to -1.
  return -1;
}

// Zero or negative minutes give 60000, and 5 minutes give 300000.
int checkIntervalMs(int minutes) { return (minutes < 1 ? 1 : minutes) * 60'000; }

ImapOutcome checkMailbox(const ImapAccount& account, const std::string& cacheFolder) {
  // A failed check leaves no notification of an earlier one behind.
  base::removeFile(base::joinPath(cacheFolder, kHotFile));
  InboxSnapshot inbox;
  ImapOutcome outcome = fetchInbox(account, inbox);
  if (!outcome.ok()) return outcome;
  // The fetch succeeded but the files could not be stored, so the check is reported as failed.
  if (!recordInbox(cacheFolder, inbox, base::now())) return {ImapStatus::Failed, "메일 목록을 저장하지 못했습니다."};
  return outcome;
}

MailEntry mailEntryOf(const InboxSnapshot& inbox, const ImapMessage& message) {
  MailEntry e;
  e.uidValidity = inbox.uidValidity;
  e.uid = message.uid;
  e.seen = message.seen;
  e.subject = message.subject;
  e.senderAddress = message.senderAddress;
  e.senderName = message.senderName;
  e.date = message.date;
  return e;
}

bool recordInbox(const std::string& cacheFolder, const InboxSnapshot& inbox, base::DateTime now) {
  const std::string newPath = base::joinPath(cacheFolder, kNewFile);
  const std::string hotPath = base::joinPath(cacheFolder, kHotFile);
  std::vector<std::string> reported;
  if (auto bytes = base::readBytes(newPath)) reported = base::splitLines(*bytes);
  // Holds the keys already reported in this run; a message found here is never made hot again.
  std::set<std::string> known(reported.begin(), reported.end());

  std::vector<std::string> mails, hot;
  for (const ImapMessage& m : inbox.messages) {
    const MailEntry e = mailEntryOf(inbox, m);
    mails.push_back(mailsLine(e));
    // A message becomes hot only when it is unread, not yet reported and recent.
    if (!e.seen && !known.count(e.key()) && isRecent(e.date, now)) {
      hot.push_back(e.key());
      reported.push_back(e.key());
      known.insert(e.key());
    }
  }
  // hot.dat before new.dat: a stop between the two reports a message once
  // more at the next check, never not at all.
  bool written = base::writeBytesAtomic(base::joinPath(cacheFolder, kMailsFile), joinLines(mails));
  // Each write is placed before the && so that a failed earlier write does not skip the later
  // ones, while the result stays false once any write fails.
  if (!hot.empty()) written = base::writeBytesAtomic(hotPath, joinLines(hot)) && written;
  if (!reported.empty()) written = base::writeBytesAtomic(newPath, joinLines(reported)) && written;
  return written;
}

}  // namespace mail
