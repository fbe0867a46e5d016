// The mail watch's records and files.  The cache folder holds the last check:
// mails.dat (every inbox message), new.dat (every message reported new during
// the run) and hot.dat (the messages first found new by the last check); the
// program folder holds the alarm conditions include.dat, exclude.dat and
// domain.dat.  A message is known by its UID with the mailbox's UIDVALIDITY.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/datetime.h"

namespace mail {

struct MailEntry {
  bool hot = false;       // first found new by the last check
  bool reserved = false;  // a known sender, or an alarm condition matches
  bool seen = false;
  std::uint32_t uidValidity = 0;
  std::uint32_t uid = 0;
  std::string subject;
  std::string senderAddress;
  std::string senderName;
  base::DateTime date = 0;

  std::string key() const;  // "uidvalidity:uid"
};

struct MailAlarmRules {
  bool subjectOn = false;
  bool domainOn = false;
  std::vector<std::string> include;
  std::vector<std::string> exclude;
  std::vector<std::string> domains;
};

// The condition files of the program folder (CP949, one item a line; a
// missing file has no lines).
MailAlarmRules loadAlarmRules(const std::string& programFolder, bool subjectOn, bool domainOn);
bool saveAlarmRules(const std::string& programFolder, const MailAlarmRules& rules);

bool matchesSubjectRule(const MailAlarmRules& rules, std::string_view subject);
bool matchesDomainRule(const MailAlarmRules& rules, std::string_view address);
// Sets every entry's reserved flag from the rules alone (after they changed).
void refreshMailFlags(std::vector<MailEntry>& entries, const MailAlarmRules& rules);

// The display name of a sender the user knows (address book), or nothing.
using SenderLookup = std::function<std::optional<std::string>(std::string_view address)>;

struct MailList {
  std::vector<MailEntry> entries;
  int newReservedCount = 0;  // entries both hot and reserved
};

// Reads mails.dat and hot.dat; lines that cannot be read are skipped.
MailList loadMailList(const std::string& cacheFolder, const MailAlarmRules& rules, const SenderLookup& lookup);

// The process-wide list that loadMailList's callers replace and the windows read.
MailList& sharedMailList();

// File lines (exposed for the watch and its tests).
std::string mailsLine(const MailEntry& entry);
std::optional<MailEntry> parseMailsLine(std::string_view line);
// A server text made safe for a "|"-separated line: "|" becomes "｜", control
// characters (CR, LF, tab …) become blanks.
std::string cleanField(std::string_view text);

inline constexpr const char* kMailsFile = "mails.dat";
inline constexpr const char* kNewFile = "new.dat";
inline constexpr const char* kHotFile = "hot.dat";

}  // namespace mail
