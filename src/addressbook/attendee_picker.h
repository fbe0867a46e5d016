// What the attendee picker "참석자 이메일 추가" does, without drawing: it
// browses the shared address book read-only (group, search, initial-consonant
// tab, sort), keeps the attendee list that the user fills from the book or by
// typing, and at OK gives the attendee text ("a@x;b@y;") and adds the
// attendees typed with a new name to the address book, writing person.dat at
// once so that a later reload keeps them.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "addressbook/address_book.h"

namespace addressbook {

// Columns of the picker's person grid.
enum PickerColumn {
  kPickCheck = 0, kPickName, kPickEmail, kPickMobile, kPickPhone1, kPickPhone2, kPickFax, kPickAddress,
  kPickPosition, kPickCompany, kPickRegistered, kPickComment, kPickColumnCount
};
inline constexpr int kPickerTabCount = 16;  // "전체", "가" … "하", "A"

struct Attendee {
  bool isNew = false;  // no name from the address book, or typed in
  std::string name;    // at most 20 bytes
  std::string email;   // at most 80 bytes
  bool operator==(const Attendee&) const = default;
};

class AttendeePicker {
 public:
  // `currentText`: the event's attendee text; only its parts with "@" are kept.
  AttendeePicker(AddressFolder folder, const AddressBook& shared, std::string_view currentText);

  // ---- the person view (reads the book, changes nothing)
  // Takes the book again (after the address book window saved) and shows everyone.
  void reloadBook(const AddressBook& shared);
  const std::vector<AddressGroup>& groups() const { return book_.groups; }
  const std::vector<AddressPerson>& persons() const { return book_.persons; }
  // key: "" (everyone), a group id, or "g" (the last search); tab 0 to 15.
  void showView(const std::string& key, int tab);
  void showSearch(const std::string& text);
  const std::string& viewKey() const { return viewKey_; }
  int tab() const { return tab_; }
  int viewSize() const { return int(view_.size()); }
  const AddressPerson* personAt(int row) const;
  std::string cellText(int row, int column) const;
  static bool sortable(int column);
  void sortBy(int column);
  std::vector<std::string> suggestions(const std::string& typed) const;
  const std::string& groupStatusText() const { return groupStatus_; }
  // After a search: the first group whose membership file lists the first
  // person found; empty for none.
  std::string groupOfFirstFound() const;

  // ---- the attendees
  const std::vector<Attendee>& attendees() const { return attendees_; }
  // Adds the persons of the view rows (in view order) that have an e-mail;
  // returns the names of those skipped for having none.
  std::vector<std::string> addFromBook(const std::vector<int>& rows);
  // The warning for persons skipped by addFromBook ("" when none).
  static std::string skippedText(const std::vector<std::string>& names);
  // A typed attendee cell (column kPickName or kPickEmail of the attendee
  // grid); a row beyond the list appends a new attendee.  A blank text
  // changes nothing; true when it changed the list.
  bool applyAttendeeCell(int row, int column, const std::string& text);
  void removeAttendees(std::vector<int> rows);
  // The question before removing these rows.
  std::string removeQuestion(const std::vector<int>& rows) const;
  // Sorts by name or e-mail, case-insensitive; each call reverses the direction.
  void sortAttendees(int column);
  std::string statusText() const;
  // Every attendee e-mail with "@", each followed by ";".
  std::string resultText() const;

  // The persons OK adds: new attendees with a name and an e-mail, ids after
  // the shared list's.
  std::vector<AddressPerson> personsToAdd(const std::vector<AddressPerson>& shared) const;
  // Appends them to the shared list and writes person.dat; false when the
  // file could not be written (the shared list is left as it was then).
  bool addNewPersons(AddressBook& shared) const;

 private:
  void fillView();
  std::string bookName(const std::string& email) const;

  AddressFolder folder_;
  AddressBook book_;
  Memberships memberships_;
  std::vector<int> view_;
  std::string viewKey_;
  int tab_ = 0;
  std::string searchText_;
  std::string groupStatus_;
  std::array<int, kPickColumnCount> signs_{};
  std::vector<Attendee> attendees_;
  int attendeeSigns_[3] = {1, 1, 1};
};

}  // namespace addressbook
