/*
 * Keeps the last read free counts in smscount.dat as "carrier|id|count|time" lines.
 * recordFreeCount reads the file, replaces the account's line and writes the file back whole.
 */
#include "sms/free_counts.h"

#include <algorithm>

#include "base/fields.h"
#include "base/files.h"
#include "base/text.h"

namespace sms {
namespace {

constexpr const char* kFile = "smscount.dat";

}  // namespace

std::vector<FreeCount> loadFreeCounts(const std::string& folder) {
  std::vector<FreeCount> counts;
  // A missing or unreadable file gives an empty list.
  for (const std::string& line : base::readLines(folder + kFile).value_or(std::vector<std::string>{})) {
    std::string rest = line;
    FreeCount entry;
    const std::string type = base::takeField("|", rest);
    entry.userId = base::takeField("|", rest);
    const std::string count = base::takeField("|", rest);
    // readAt is whatever follows the third field, so it may be empty or hold "|".
    entry.readAt = rest;
    if (!base::parseInt(type, entry.carrierType) || entry.userId.empty() || !base::parseInt(count, entry.count))
      continue;
    counts.push_back(std::move(entry));
  }
  return counts;
}

bool recordFreeCount(const std::string& folder, int carrierType, const std::string& userId, int count,
                     base::DateTime at) {
  // A line holds no separator and no control byte (a NUL would cut the id).
  const auto control = [](unsigned char c) { return c < 0x20 || c == 0x7f; };
  if (userId.empty() || base::contains(userId, "|") || std::any_of(userId.begin(), userId.end(), control))
    return false;
  std::vector<std::string> lines;
  // Damaged lines dropped by loadFreeCounts vanish here, and the account's new line goes last
  // whatever the old one's place.
  for (const FreeCount& c : loadFreeCounts(folder))
    if (c.carrierType != carrierType || c.userId != userId)
      lines.push_back(base::format("%d|%s|%d|%s", c.carrierType, c.userId.c_str(), c.count, c.readAt.c_str()));
  lines.push_back(
      base::format("%d|%s|%d|%s", carrierType, userId.c_str(), count, base::formatDateMinute(at).c_str()));
  return base::writeLines(folder + kFile, lines);
}

const FreeCount* findFreeCount(const std::vector<FreeCount>& counts, int carrierType, const std::string& userId) {
  // The first match is answered; the pointer lives only as long as counts is unchanged.
  for (const FreeCount& c : counts)
    if (c.carrierType == carrierType && c.userId == userId) return &c;
  return nullptr;
}

}  // namespace sms
