/*
 * Reads and writes the mail watch's cache lines and alarm condition files, and builds the list the
 * windows show. mailsLine and parseMailsLine are the two directions of one
 * "key=seen|address|name|date|subject" record, and cleanField keeps server text from breaking the
 * separators. loadMailList parses mails.dat and marks each entry reserved from the sender lookup
 * or the alarm rules. It then marks hot the keys listed in hot.dat and counts the entries that are
 * both hot and reserved.
 */
#include "mail/mail_list.h"

#include <algorithm>
#include <set>

#include "base/files.h"
#include "base/text.h"

namespace mail {
namespace {

// Yields one trimmed item per non-blank line. A file that cannot be read yields an empty list, so
// a missing condition file means no conditions.
std::vector<std::string> readItems(const std::string& path) {
  std::vector<std::string> items;
  if (auto lines = base::readLines(path))
    for (const std::string& line : *lines)
      if (std::string t = base::trim(line); !t.empty()) items.push_back(t);
  return items;
}

// Both sides are lowered with ASCII rules only, so letters outside ASCII must match exactly.
bool containsIgnoreCase(std::string_view text, std::string_view word) {
  return base::contains(base::toLowerAscii(text), base::toLowerAscii(word));
}

// Accepts "validity:uid" with validity in 0..4294967295 and uid in 1..4294967295. Inputs such as
// "7:0", "-1:3" or "7" return false and leave both outputs untouched.
bool parseKey(std::string_view text, std::uint32_t& validity, std::uint32_t& uid) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  long long v = 0, u = 0;
  if (!base::parseInt64(text.substr(0, colon), v) || !base::parseInt64(text.substr(colon + 1), u)) return false;
  if (v < 0 || v > 0xffffffffLL || u <= 0 || u > 0xffffffffLL) return false;
  validity = static_cast<std::uint32_t>(v);
  uid = static_cast<std::uint32_t>(u);
  return true;
}

std::vector<std::string> readCacheLines(const std::string& path) {
  auto bytes = base::readBytes(path);
  return bytes ? base::splitLines(*bytes) : std::vector<std::string>{};
}

}  // namespace

std::string MailEntry::key() const { return std::to_string(uidValidity) + ":" + std::to_string(uid); }

// Keeps one record on one line and the field count fixed: a subject "a|b" is stored with the
// full-width bar, and a tab or newline becomes a blank. Bytes from 0x80 up pass unchanged, so
// multi-byte text survives.
std::string cleanField(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '|')
      out += "｜";
    else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      out += ' ';
    else
      out += c;
  }
  return out;
}

std::string mailsLine(const MailEntry& e) {
  return e.key() + "=" + (e.seen ? "1" : "0") + "|" + cleanField(e.senderAddress) + "|" +
         cleanField(e.senderName) + "|" + base::formatShortest(e.date) + "|" + cleanField(e.subject);
}

// For example, "5:17=0|x@y|Name|45000.5|Hi" gives validity 5, uid 17, unread, date 45000.5 and
// subject "Hi". A bad key, fewer than five fields or an unparsable date drops the line, and any
// seen field other than "1" reads as unread.
std::optional<MailEntry> parseMailsLine(std::string_view line) {
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  MailEntry e;
  if (!parseKey(line.substr(0, eq), e.uidValidity, e.uid)) return std::nullopt;
  std::vector<std::string> f = base::split(line.substr(eq + 1), '|');
  if (f.size() < 5) return std::nullopt;
  e.seen = f[0] == "1";
  e.senderAddress = f[1];
  e.senderName = f[2];
  if (!base::parseDouble(f[3], e.date)) return std::nullopt;
  // The subject is the rest of the line (an older writer may have left a "|").
  std::string subject = f[4];
  // Rejoins the extra fields with "|", so "…|45000.5|a|b" keeps the subject "a|b".
  for (std::size_t i = 5; i < f.size(); ++i) subject += "|" + f[i];
  e.subject = subject;
  return e;
}

MailAlarmRules loadAlarmRules(const std::string& programFolder, bool subjectOn, bool domainOn) {
  MailAlarmRules r;
  r.subjectOn = subjectOn;
  r.domainOn = domainOn;
  r.include = readItems(base::joinPath(programFolder, "include.dat"));
  r.exclude = readItems(base::joinPath(programFolder, "exclude.dat"));
  r.domains = readItems(base::joinPath(programFolder, "domain.dat"));
  return r;
}

// The && chain stops at the first file that fails, leaving the later files as they were.
bool saveAlarmRules(const std::string& programFolder, const MailAlarmRules& rules) {
  return base::writeLines(base::joinPath(programFolder, "include.dat"), rules.include) &&
         base::writeLines(base::joinPath(programFolder, "exclude.dat"), rules.exclude) &&
         base::writeLines(base::joinPath(programFolder, "domain.dat"), rules.domains);
}

// The trimmed subject must contain at least one include word and no exclude word, so an empty
// include list never matches. Empty words are ignored on both sides.
bool matchesSubjectRule(const MailAlarmRules& rules, std::string_view subject) {
  const std::string s = base::trim(subject);
  if (!rules.subjectOn || s.empty()) return false;
  auto occurs = [&](const std::string& w) { return !w.empty() && containsIgnoreCase(s, w); };
  return std::any_of(rules.include.begin(), rules.include.end(), occurs) &&
         std::none_of(rules.exclude.begin(), rules.exclude.end(), occurs);
}

// A plain, case-sensitive substring test anywhere in the address.
bool matchesDomainRule(const MailAlarmRules& rules, std::string_view address) {
  if (!rules.domainOn) return false;
  return std::any_of(rules.domains.begin(), rules.domains.end(),
                     [&](const std::string& d) { return !d.empty() && base::contains(address, d); });
}

// Overwrites the flag, dropping a reserved mark set by a sender lookup; callers that honour known
// senders must set it again afterwards.
void refreshMailFlags(std::vector<MailEntry>& entries, const MailAlarmRules& rules) {
  for (MailEntry& e : entries)
    e.reserved = matchesSubjectRule(rules, e.subject) || matchesDomainRule(rules, e.senderAddress);
}

MailList loadMailList(const std::string& cacheFolder, const MailAlarmRules& rules, const SenderLookup& lookup) {
  MailList list;
  for (const std::string& line : readCacheLines(base::joinPath(cacheFolder, kMailsFile))) {
    std::optional<MailEntry> e = parseMailsLine(line);
    if (!e) continue;
    // A known sender wins over the rules, and its address book name replaces the name from the
    // server.
    std::optional<std::string> known = lookup ? lookup(e->senderAddress) : std::nullopt;
    if (known) {
      e->senderName = *known;
      e->reserved = true;
    } else {
      e->reserved = matchesSubjectRule(rules, e->subject) || matchesDomainRule(rules, e->senderAddress);
    }
    list.entries.push_back(std::move(*e));
  }
  std::set<std::string> hot;
  // Lines are trimmed so that stray blanks or carriage returns do not break the key match.
  for (const std::string& line : readCacheLines(base::joinPath(cacheFolder, kHotFile)))
    hot.insert(base::trim(line));
  for (MailEntry& e : list.entries) {
    // Keys in hot.dat with no matching mails.dat entry are ignored.
    if (!hot.count(e.key())) continue;
    e.hot = true;
    if (e.reserved) ++list.newReservedCount;
  }
  return list;
}

MailList& sharedMailList() {
  // One list for the whole process, created on the first call; loadMailList does not touch it.
  static MailList list;
  return list;
}

}  // namespace mail
