/*
 * Keeps a private copy of the shared address book for browsing and a separate attendee list for
 * the event. The view is a list of indexes into book_.persons. fillView rebuilds it through
 * showPersons from the current key, tab and search text, and showView then sorts it by name;
 * showView, showSearch and reloadBook each go through showView. Each sort call reverses a
 * per-column sign, so repeated calls alternate the direction. Attendees come from the
 * constructor's text, from view rows or from typed cells, and an e-mail found in the book takes
 * the book's name. resultText joins the e-mails, and addNewPersons saves new persons through the
 * folder before it changes the caller's book.
 */
#include "addressbook/attendee_picker.h"

#include <algorithm>

#include "addressbook/address_editor.h"
#include "addressbook/person_view.h"
#include "addressbook/spreadsheet.h"
#include "base/fields.h"
#include "base/record_ids.h"
#include "base/text.h"

namespace addressbook {
namespace {

// Three-way comparison of two persons on one grid column, giving a negative, zero or positive
// value. The registered value is turned into -1, 0 or 1 with < and >. Columns without a case, such
// as the check column and the numbers, compare equal, so a stable sort on them leaves the order
// unchanged.
int compareBy(int column, const AddressPerson& a, const AddressPerson& b) {
  switch (column) {
    case kPickName: return compareText(a.name, b.name);
    case kPickEmail: return compareText(a.email, b.email);
    case kPickAddress: return compareText(a.address, b.address);
    case kPickPosition: return compareText(a.position, b.position);
    case kPickCompany: return compareText(a.company, b.company);
    case kPickRegistered: return a.registered < b.registered ? -1 : (a.registered > b.registered ? 1 : 0);
    case kPickComment: return compareText(a.comment, b.comment);
    default: return 0;
  }
}

// An empty number gives an empty cell; only non-empty digits go through formatPhone.
std::string numberCell(const std::string& digits) { return digits.empty() ? std::string() : formatPhone(digits); }

}  // namespace

AttendeePicker::AttendeePicker(AddressFolder folder, const AddressBook& shared, std::string_view currentText)
    : folder_(std::move(folder)), book_(shared) {
  // signs_ starts as all zeros, and a zero sign would make every comparison in sortBy false, so
  // every column starts ascending with sign 1.
  signs_.fill(1);
  // Memberships must be loaded before the first showView, because fillView passes them to
  // showPersons.
  memberships_ = folder_.loadMemberships(book_.groups);
  showView("", 0);
  std::size_t start = 0;
  // Using <= lets the text after the last ';' be read; a missing ';' makes find return npos, which
  // the min turns into the end. For example, "a@x; bob ;c@y" yields "a@x", "bob" and "c@y", and
  // "bob" is dropped for having no "@".
  while (start <= currentText.size()) {
    const std::size_t end = std::min(currentText.find(';', start), currentText.size());
    const std::string part = base::trim(currentText.substr(start, end - start));
    if (base::contains(part, "@")) {
      Attendee a;
      a.email = fitField(part, kEmailWidth);
      a.name = bookName(a.email);
      // An e-mail the book does not know leaves the name empty, which marks the attendee as new so
      // that OK may add it as a person.
      a.isNew = a.name.empty();
      attendees_.push_back(std::move(a));
    }
    start = end + 1;
  }
}

// Returns the name of the book's person with this e-mail, or an empty string when there is none;
// callers treat that empty result as "not in the book".
std::string AttendeePicker::bookName(const std::string& email) const {
  const AddressPerson* p = findPersonByEmail(book_.persons, email);
  return p ? p->name : std::string();
}

// ------------------------------------------------------------ the view

void AttendeePicker::reloadBook(const AddressBook& shared) {
  book_ = shared;
  // The groups may have changed with the book, so memberships are reloaded. The view is then reset
  // to everyone on tab 0, while searchText_ is kept.
  memberships_ = folder_.loadMemberships(book_.groups);
  showView("", 0);
}

void AttendeePicker::fillView() {
  ShownPersons shown = showPersons(book_, memberships_, viewKey_, tab_, searchText_);
  view_ = std::move(shown.rows);
  groupStatus_ = std::move(shown.statusText);
}

void AttendeePicker::showView(const std::string& key, int tab) {
  viewKey_ = key;
  // An out-of-range tab is pulled into 0..15, for example 20 becomes 15 and -1 becomes 0.
  tab_ = std::clamp(tab, 0, kPickerTabCount - 1);
  fillView();
  if (!view_.empty()) {
    // Every new view is put into ascending name order: the sign is reset to 1, and sortBy then
    // flips it to -1, so the user's next sort by name runs descending.
    signs_[kPickName] = 1;
    sortBy(kPickName);
  }
}

void AttendeePicker::showSearch(const std::string& text) {
  searchText_ = text;
  // searchText_ is set before showView because fillView reads it under kSearchKey.
  showView(kSearchKey, 0);
}

const AddressPerson* AttendeePicker::personAt(int row) const {
  // A row outside the view gives null instead of indexing book_.persons.
  return row >= 0 && row < int(view_.size()) ? &book_.persons[view_[row]] : nullptr;
}

bool AttendeePicker::sortable(int column) {
  // Name, e-mail and the run from address to comment (which includes registered) are sortable; the
  // check column, mobile, the phones and fax are not.
  return column == kPickName || column == kPickEmail || (column >= kPickAddress && column <= kPickComment);
}

void AttendeePicker::sortBy(int column) {
  if (!sortable(column)) return;
  const int sign = signs_[column];
  // A stable sort keeps the earlier order among equal keys, and multiplying by the sign reverses
  // the order without a second comparator.
  std::stable_sort(view_.begin(), view_.end(), [&](int a, int b) {
    return compareBy(column, book_.persons[a], book_.persons[b]) * sign < 0;
  });
  signs_[column] = -sign;
}

std::string AttendeePicker::cellText(int row, int column) const {
  const AddressPerson* p = personAt(row);
  if (!p) return {};
  switch (column) {
    case kPickName: return p->name;
    case kPickEmail: return p->email;
    case kPickMobile: return numberCell(p->mobile);
    case kPickPhone1: return numberCell(p->phone1);
    case kPickPhone2: return numberCell(p->phone2);
    case kPickFax: return numberCell(p->fax);
    case kPickAddress: return p->address;
    case kPickPosition: return p->position;
    case kPickCompany: return p->company;
    case kPickRegistered: return formatRegistered(p->registered);
    case kPickComment: return p->comment;
    default: return {};
  }
}

std::vector<std::string> AttendeePicker::suggestions(const std::string& typed) const {
  return nameSuggestions(book_.persons, typed);
}

std::string AttendeePicker::groupOfFirstFound() const {
  if (viewKey_ != kSearchKey || view_.empty()) return {};
  return firstGroupListing(book_.groups, memberships_, book_.persons[view_.front()].id);
}

// ------------------------------------------------------------ the attendees

std::vector<std::string> AttendeePicker::addFromBook(const std::vector<int>& rows) {
  // Rows outside the view are ignored. Persons from the book enter with isNew false, in the order
  // the rows are given.
  std::vector<std::string> skipped;
  for (int row : rows) {
    const AddressPerson* p = personAt(row);
    if (!p) continue;
    if (p->email.empty())
      skipped.push_back(p->name);
    else
      attendees_.push_back({false, p->name, p->email});
  }
  return skipped;
}

std::string AttendeePicker::skippedText(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  // One skipped person is named in the message; two or more are reported only by their count.
  if (names.size() == 1) return base::format("'%s' 님은 이메일주소가 없어 추가할 수 없습니다.", names.front().c_str());
  return base::format("선택한 주소중 '%d개' 는 이메일주소가 없어 추가할 수 없습니다.", int(names.size()));
}

bool AttendeePicker::applyAttendeeCell(int row, int column, const std::string& text) {
  const std::string value = base::trim(text);
  // A blank text, a negative row or a column other than name or e-mail leaves the list unchanged
  // and returns false.
  if (value.empty() || row < 0 || (column != kPickName && column != kPickEmail)) return false;
  // Any row at or past the end appends one empty new attendee, and the text goes into it. For
  // example, row 7 with 3 attendees writes to row 3.
  if (row >= int(attendees_.size())) {
    attendees_.push_back({true, "", ""});
    row = int(attendees_.size()) - 1;
  }
  Attendee& a = attendees_[row];
  // A name typed onto an attendee keeps its isNew flag as it was.
  if (column == kPickName)
    a.name = fitField(value, kNameWidth);
  else
    a.email = fitField(value, kEmailWidth);
  // A typed address the book knows takes the book's name and is no new person.
  if (a.name.empty() && !a.email.empty()) {
    a.name = bookName(a.email);
    a.isNew = a.name.empty();
  }
  return true;
}

void AttendeePicker::removeAttendees(std::vector<int> rows) {
  // Duplicates are removed and the rows are erased from the highest index down, so an erase never
  // shifts a row still to be erased. For example, {3,1,3} becomes {1,3}, and row 3 is erased
  // before row 1; out-of-range rows are skipped.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  for (auto r = rows.rbegin(); r != rows.rend(); ++r)
    if (*r >= 0 && *r < int(attendees_.size())) attendees_.erase(attendees_.begin() + *r);
}

std::string AttendeePicker::removeQuestion(const std::vector<int>& rows) const {
  // Only a single valid row is named by its e-mail; otherwise the count given is rows.size(),
  // invalid rows included.
  if (rows.size() == 1 && rows.front() >= 0 && rows.front() < int(attendees_.size()))
    return base::format("'%s' 참석자를 삭제하시겠습니까?", attendees_[rows.front()].email.c_str());
  return base::format("'참석자 %d개'를 삭제하시겠습니까?", int(rows.size()));
}

void AttendeePicker::sortAttendees(int column) {
  // attendeeSigns_ is indexed by column, so only entries kPickName and kPickEmail are used.
  if (column != kPickName && column != kPickEmail) return;
  const int sign = attendeeSigns_[column];
  std::stable_sort(attendees_.begin(), attendees_.end(), [&](const Attendee& a, const Attendee& b) {
    const int c = column == kPickName ? compareText(a.name, b.name) : compareText(a.email, b.email);
    return c * sign < 0;
  });
  attendeeSigns_[column] = -sign;
}

std::string AttendeePicker::statusText() const {
  if (attendees_.empty()) return {};
  return base::format("추가된 참석자 전체 이메일 갯수는 %d개입니다.", int(attendees_.size()));
}

std::string AttendeePicker::resultText() const {
  std::string text;
  for (const Attendee& a : attendees_)
    if (base::contains(a.email, "@")) text += a.email + ";";
  return text;
}

std::vector<AddressPerson> AttendeePicker::personsToAdd(const std::vector<AddressPerson>& shared) const {
  std::vector<AddressPerson> added;
  std::vector<std::string> ids = idsOf(shared);
  for (const Attendee& a : attendees_) {
    // Only typed or unknown attendees that have both a name and an e-mail become persons.
    if (!a.isNew || a.name.empty() || a.email.empty()) continue;
    AddressPerson p;
    // Each new id is pushed onto ids below, so the next nextRecordId call steps past it as well as
    // past the shared list's ids.
    p.id = base::nextRecordId(ids, kPersonPrefix, 1);
    p.registered = base::now();
    p.name = a.name;
    p.email = a.email;
    ids.push_back(p.id);
    added.push_back(std::move(p));
  }
  return added;
}

bool AttendeePicker::addNewPersons(AddressBook& shared) const {
  const std::vector<AddressPerson> added = personsToAdd(shared.persons);
  if (added.empty()) return true;
  // The work is done on a copy, and the caller's book is replaced only after the folder exists and
  // the save succeeds; with nothing to add, nothing is written and the result is true.
  AddressBook book = shared;
  book.persons.insert(book.persons.end(), added.begin(), added.end());
  if (!folder_.ensureExists() || !folder_.save(book, folder_.loadMemberships(book.groups))) return false;
  shared = std::move(book);
  return true;
}

}  // namespace addressbook
