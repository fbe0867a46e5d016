/*
 * Reads the number out of record ids and picks the next free one.
 */
#include "base/record_ids.h"

#include <algorithm>

#include "base/text.h"

namespace base {

long long idNumber(std::string_view id, std::string_view prefix) {
  std::string rest(id);
  // The first occurrence of the prefix is removed wherever it stands; an empty prefix removes
  // nothing.
  const std::size_t at = rest.find(prefix);
  if (at != std::string::npos) rest.erase(at, prefix.size());
  long long value = 0;
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  if (rest.empty() || !std::all_of(rest.begin(), rest.end(), isDigit) || !parseInt64(rest, value)) return 0;
  return value;
}

std::string nextRecordId(const std::vector<std::string>& ids, std::string_view prefix, long long floor) {
  long long next = 1;
  // ids {"me00012", "me0x"} with floor 1 give max(1, 12, 0) + 1 = 13, so "me00013"; no ids give 1
  // whatever the floor.
  if (!ids.empty()) {
    long long largest = std::max(floor, 0LL);
    for (const std::string& id : ids) largest = std::max(largest, idNumber(id, prefix));
    next = largest + 1;
  }
  return std::string(prefix) + format("%05lld", next);
}

}  // namespace base
