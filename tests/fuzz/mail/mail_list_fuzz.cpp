// The mail watch's files from one input: mails.dat first, then hot.dat,
// new.dat and the alarm conditions include.dat, exclude.dat and domain.dat
// after "@@@ name" lines.  Every entry read must give a line that reads back
// as itself, the conditions must survive a save, and the new-mail event's
// body must be built for whatever the entries hold.
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "mail/mail_list.h"
#include "mail/new_mail_event.h"

namespace {

constexpr std::size_t kMaxInput = 64 * 1024;

bool sameRules(const mail::MailAlarmRules& a, const mail::MailAlarmRules& b) {
  return a.include == b.include && a.exclude == b.exclude && a.domains == b.domains;
}

void checkLineRoundTrip(const mail::MailEntry& entry) {
  const std::string line = mail::mailsLine(entry);
  if (line.find_first_of("\r\n") != std::string::npos) std::abort();
  const std::optional<mail::MailEntry> again = mail::parseMailsLine(line);
  if (!again || again->key() != entry.key() || again->seen != entry.seen) std::abort();
  if (mail::mailsLine(*again) != line) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  fuzz::writeFiles(fuzz::asText(data, size), mail::kMailsFile);
  const std::string folder = fuzz::scratch().str();

  const mail::MailAlarmRules rules = mail::loadAlarmRules(folder, true, true);
  const mail::SenderLookup lookup = [&rules](std::string_view address) -> std::optional<std::string> {
    if (!rules.domains.empty() && address == rules.domains.front()) return std::string("아는 사람");
    return std::nullopt;
  };
  mail::MailList list = mail::loadMailList(folder, rules, lookup);
  for (const mail::MailEntry& e : list.entries) checkLineRoundTrip(e);
  mail::refreshMailFlags(list.entries, rules);
  (void)mail::newMailEventBody(mail::newMailSummary(list.entries), 45725.5, "Asia/Seoul");

  // (An input may make a condition file a folder, which cannot be saved.)
  if (mail::saveAlarmRules(folder, rules) && !sameRules(mail::loadAlarmRules(folder, true, true), rules))
    std::abort();
  return 0;
}
