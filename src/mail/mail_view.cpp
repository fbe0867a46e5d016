/*
 * Turns the shared mail entries into what the list window displays. fill picks the entries for the
 * window's form, remembers hot keys across refills in hotKeys_, and sorts them newest first.
 * sortBy then toggles each column's direction through signs_, which is indexed by the column
 * numbers 1 to 4.
 */
#include "mail/mail_view.h"

#include <algorithm>

#include "base/text.h"

namespace mail {
namespace {

// Case-insensitive for ASCII only, and returns -1, 0 or 1.
int compareText(const std::string& a, const std::string& b) {
  const std::string la = base::toLowerAscii(a), lb = base::toLowerAscii(b);
  return la < lb ? -1 : (lb < la ? 1 : 0);
}

int compareBy(int column, const MailEntry& a, const MailEntry& b) {
  switch (column) {
    // Under a positive sign, entries that are not reserved sort before reserved ones.
    case MailListView::kReservedColumn: return int(a.reserved) - int(b.reserved);
    case MailListView::kSubjectColumn: return compareText(a.subject, b.subject);
    case MailListView::kSenderColumn: return compareText(a.senderAddress, b.senderAddress);
    case MailListView::kDateColumn: return a.date < b.date ? -1 : (b.date < a.date ? 1 : 0);
    default: return 0;
  }
}

}  // namespace

void MailListView::fill(const std::vector<MailEntry>& shared) {
  entries_.clear();
  for (const MailEntry& e : shared) {
    // In the notification form an entry is kept only if it is hot now or was hot in an earlier
    // fill, so its messages stay listed after a later check no longer marks them hot.
    if (form_ == MailListForm::Notification && !e.hot && !hotKeys_.count(e.key())) continue;
    if (e.hot) hotKeys_.insert(e.key());
    entries_.push_back(e);
  }
  // Entries that were hot in any earlier fill stay marked hot in both forms.
  for (MailEntry& e : entries_) e.hot = hotKeys_.count(e.key()) > 0;
  // Newest first; the next click on the date column sorts the same way.
  signs_[kDateColumn] = -1;
  std::stable_sort(entries_.begin(), entries_.end(), [](const MailEntry& a, const MailEntry& b) {
    // Negating the comparison puts the later date first.
    return -compareBy(kDateColumn, a, b) < 0;
  });
}

void MailListView::sortBy(int column) {
  // Rejects 0 and out-of-range columns, which also keeps the signs_ index in bounds.
  if (column < kReservedColumn || column > kDateColumn) return;
  const int sign = signs_[column];
  std::stable_sort(entries_.begin(), entries_.end(),
                   [&](const MailEntry& a, const MailEntry& b) { return sign * compareBy(column, a, b) < 0; });
  // A sign of 1 sorts ascending, so two clicks on the subject column give A to Z, then Z to A. The
  // stable sort keeps the previous order among equal keys.
  signs_[column] = -sign;
}

void MailListView::remove(const std::set<std::string>& keys) {
  std::erase_if(entries_, [&](const MailEntry& e) { return keys.count(e.key()) > 0; });
}

void MailListView::refreshFlags(const MailAlarmRules& rules, const SenderLookup& lookup) {
  // The rules go first because they overwrite the flag; the lookup then only sets it.
  refreshMailFlags(entries_, rules);
  if (!lookup) return;
  for (MailEntry& e : entries_)
    if (lookup(e.senderAddress)) e.reserved = true;
}

std::string MailListView::title() const {
  const int n = static_cast<int>(entries_.size());
  return form_ == MailListForm::Full ? base::format(" 전체 메일 - %d통", n) : base::format(" 새 예약메일 - %d통", n);
}

std::string senderText(const MailEntry& entry) {
  if (entry.senderName.empty()) return entry.senderAddress;
  return "\"" + entry.senderName + "\" <" + entry.senderAddress + ">";
}

std::string mailDateText(base::DateTime date) {
  const base::Date d = base::decodeDate(date);
  const base::Time t = base::decodeTime(date);
  return base::format("%04d.%02d.%02d %02d:%02d:%02d", d.year, d.month, d.day, t.hour, t.minute, t.second);
}

}  // namespace mail
