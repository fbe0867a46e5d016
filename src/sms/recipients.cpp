/*
 * Keeps an ordered list of at most ten recipients, each stored as digits only with a display name
 * cut to 20 CP949 bytes. The name is the one given, or else the optional lookup's result for the
 * number. Each edit that takes a number validates it first, then checks for duplicates, so the
 * list never holds the same number twice.
 */
#include "sms/recipients.h"

#include <algorithm>

#include "base/text.h"
#include "sms/message.h"

namespace sms {
namespace {


constexpr std::size_t kFieldBytes = 20;

}  // namespace

AddResult Recipients::add(const std::string& name, const std::string& number) {
  const std::string digits = digitsOnly(number);
  // Checks run in this order: validity (9 to 20 digits, starting "01"), then duplicate, then full.
  // A repeated number on a full list therefore reports Duplicate.
  if (digits.size() <= 8 || digits.size() > kFieldBytes || !base::startsWith(digits, "01")) return AddResult::NotANumber;
  for (const Recipient& r : list_)
    if (r.number == digits) return AddResult::Duplicate;
  if (list_.size() >= 10) return AddResult::Full;
  std::string shown = base::trim(name);
  // The lookup is used only for an empty trimmed name and may itself return "".
  if (shown.empty() && nameOf_) shown = nameOf_(digits);
  list_.push_back({base::cutToCp949Width(shown, kFieldBytes), digits});
  return AddResult::Added;
}

AddResult Recipients::replaceNumber(std::size_t row, const std::string& number) {
  // A row past the end adds a new entry with no name, so Full or Duplicate can come back.
  if (row >= list_.size()) return add({}, number);
  const std::string digits = digitsOnly(number);
  if (digits.size() <= 8 || digits.size() > kFieldBytes || !base::startsWith(digits, "01")) return AddResult::NotANumber;
  // The row being replaced is skipped, so entering its own number again succeeds.
  for (std::size_t i = 0; i < list_.size(); ++i)
    if (i != row && list_[i].number == digits) return AddResult::Duplicate;
  list_[row].number = digits;
  // The name is always replaced: with the lookup's result even when that is empty, or with "" when
  // there is no lookup.
  list_[row].name = nameOf_ ? base::cutToCp949Width(nameOf_(digits), kFieldBytes) : std::string();
  return AddResult::Added;
}

void Recipients::remove(std::vector<std::size_t> rows) {
  // Sorting and removing repeats, then erasing from the highest row down, keeps the lower indices
  // valid. Example: rows {1,3,1} on four entries erase 3, then 1. Out-of-range rows are ignored.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    if (*it < list_.size()) list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(*it));
}

void Recipients::refreshNames() {
  if (!nameOf_) return;
  for (Recipient& r : list_)
    if (const std::string found = nameOf_(r.number); !found.empty()) r.name = base::cutToCp949Width(found, kFieldBytes);
}

void Recipients::sortByName(bool ascending) {
  // The sort is stable, so equal names keep their order. Only ASCII letters are folded; other
  // bytes compare raw.
  std::stable_sort(list_.begin(), list_.end(), [ascending](const Recipient& a, const Recipient& b) {
    const std::string x = base::toLowerAscii(a.name), y = base::toLowerAscii(b.name);
    return ascending ? x < y : y < x;
  });
}

std::vector<std::string> Recipients::numbers() const {
  std::vector<std::string> out;
  for (const Recipient& r : list_) out.push_back(r.number);
  return out;
}

std::string recipientsLabel(std::size_t count) {
  return count == 0 ? std::string("받는 사람:") : base::format("받는 사람: %zu명", count);
}

}  // namespace sms
