// What the mail list window shows, without drawing: which entries it takes
// in its two forms, their order, the title and the cell texts.
#pragma once

#include <array>
#include <set>
#include <string>
#include <vector>

#include "mail/mail_list.h"

namespace mail {

enum class MailListForm { Full, Notification };

class MailListView {
 public:
  // Sortable columns of the grid: 1 reserved, 2 subject, 3 sender, 4 date.
  static constexpr int kReservedColumn = 1;
  static constexpr int kSubjectColumn = 2;
  static constexpr int kSenderColumn = 3;
  static constexpr int kDateColumn = 4;

  explicit MailListView(MailListForm form) : form_(form) {}

  // Takes every entry (full form) or the hot ones and those that were hot
  // earlier while the window was open (notification form), newest first.
  void fill(const std::vector<MailEntry>& shared);
  // Sorts by the column with its sign, then turns the sign round.
  void sortBy(int column);
  // Drops the entries with these keys (after the server deleted them).
  void remove(const std::set<std::string>& keys);
  // The reserved flags again after the conditions changed: a known sender
  // (`lookup`) stays reserved whatever the rules say.
  void refreshFlags(const MailAlarmRules& rules, const SenderLookup& lookup);

  MailListForm form() const { return form_; }
  const std::vector<MailEntry>& entries() const { return entries_; }
  // " 전체 메일 - N통" or " 새 예약메일 - N통".
  std::string title() const;

 private:
  MailListForm form_;
  std::vector<MailEntry> entries_;
  std::set<std::string> hotKeys_;
  std::array<int, 5> signs_{1, 1, 1, 1, 1};
};

// "\"name\" <address>", or the address alone when there is no name.
std::string senderText(const MailEntry& entry);
// "yyyy.mm.dd hh:nn:ss".
std::string mailDateText(base::DateTime date);

}  // namespace mail
