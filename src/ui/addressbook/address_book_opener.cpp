/*
 * Implements the two address book actions offered to the SMS compose window. The first shows the
 * address book modally and turns its SMS double click into a callback that hands the chosen name
 * and mobile back to the caller. The second opens the contact editor filled in with a number. If
 * none of the entered numbers already belongs to someone in the shared book, it appends the new
 * person, saves the folder and only then replaces the shared book, so a failed save leaves memory
 * untouched.
 */
#include "ui/addressbook/address_book_opener.h"

#include <utility>
#include <vector>

#include "addressbook/address_book.h"
#include "base/datetime.h"
#include "base/record_ids.h"
#include "base/text.h"
#include "ui/addressbook/address_window.h"
#include "ui/addressbook/contact_editor.h"
#include "ui/common/message.h"

namespace ui {

AddressBookWindows::AddressBookWindows(std::string programFolder, AddressServices services)
    : programFolder_(std::move(programFolder)), services_(std::move(services)) {}

bool AddressBookWindows::openAddressBook(QWidget* owner, const Picked& picked) {
  AddressBookWindow::Options options;
  options.programFolder = programFolder_;
  options.services = services_;
  // Double-clicking a person inside the book reports that person to the caller instead of opening
  // a new compose window. picked is captured by value, and an empty one is skipped.
  options.services.openSms = [picked](QWidget*, const std::string& name, const std::string& mobile) {
    if (picked) picked(name, mobile);
  };
  AddressBookWindow book(std::move(options), owner);
  return book.execModal();
}

bool AddressBookWindows::addContact(QWidget* owner, const std::string& number) {
  const auto warn = [owner](const std::string& text) { showWarning(owner, QString::fromStdString(text)); };
  addressbook::AddressBook& shared = addressbook::sharedBook();
  const addressbook::AddressFolder folder = addressbook::AddressFolder::inProgramFolder(programFolder_);
  addressbook::AddressPerson person;
  (base::startsWith(number, "01") ? person.mobile : person.phone1) = number;
  ContactEditor editor(shared.groups, {}, services_, owner);
  editor.setPerson(person, QString::fromStdString(addressbook::formatPhone(number)));
  if (!editor.execModal()) return false;
  const addressbook::ContactInput input = editor.input();
  // Empty fields stay empty rather than being passed to the normaliser.
  const auto normalised = [](const std::string& n) { return n.empty() ? n : addressbook::normaliseNumber(n); };
  const std::vector<std::string> numbers = {normalised(input.mobile), normalised(input.phone1),
                                            normalised(input.phone2), normalised(input.fax)};
  // A non-negative clash means some stored person already has one of these numbers. which indexes
  // the numbers array (mobile, phone1, phone2, fax), so the warning can name the number that
  // clashed.
  if (const auto [which, clash] = addressbook::findPersonByNumbers(numbers, shared.persons); clash >= 0) {
    warn(base::format("'%s' 전화번호는 이미 존재합니다.",
                      addressbook::formatPhone(numbers[static_cast<std::size_t>(which)]).c_str()));
    return false;
  }
  person.id = base::nextRecordId(addressbook::idsOf(shared.persons), addressbook::kPersonPrefix);
  person.name = addressbook::fitField(base::trim(input.name), addressbook::kNameWidth);
  person.mobile = numbers[0];
  // If the first phone was left empty, the second moves up. For example, phone1 "" and phone2 "X"
  // become phone1 "X" and phone2 "". When both are filled they stay where they are.
  person.phone1 = numbers[1].empty() ? numbers[2] : numbers[1];
  person.phone2 = numbers[1].empty() ? std::string() : numbers[2];
  person.fax = numbers[3];
  person.position = addressbook::fitField(base::trim(input.position), addressbook::kPositionWidth);
  person.company = addressbook::fitField(base::trim(input.company), addressbook::kCompanyWidth);
  person.address = addressbook::fitField(base::trim(input.address), addressbook::kAddressWidth);
  person.email = addressbook::fitField(base::trim(input.email), addressbook::kEmailWidth);
  person.homepage = addressbook::fitField(base::trim(input.homepage), addressbook::kHomepageWidth);
  person.comment = addressbook::fitField(base::trim(input.comment), addressbook::kCommentWidth);
  person.registered = base::now();
  if (input.lookedUp) {
    person.mapX = input.lookedUp->first;
    person.mapY = input.lookedUp->second;
  }
  // Works on a copy. shared is replaced only after the folder exists, the save succeeds and any
  // chosen groups are recorded.
  addressbook::AddressBook book = shared;
  book.persons.push_back(person);
  // Group memberships are written only when the user picked at least one group. A failure at any
  // step means a warning and nothing kept in memory.
  if (!folder.ensureExists() || !folder.save(book, folder.loadMemberships(book.groups)) ||
      (!input.groupIds.empty() && !folder.setPersonGroups(book.groups, person.id, input.groupIds))) {
    warn("주소록을 저장하지 못했습니다.");
    return false;
  }
  shared = std::move(book);
  return true;
}

}  // namespace ui
