// The address book windows behind the opener the SMS compose window uses:
// the book itself, and the contact editor for a number not yet in it.
#pragma once

#include <string>

#include "ui/addressbook/address_services.h"
#include "ui/common/window_openers.h"

namespace ui {

class AddressBookWindows : public AddressBookOpener {
 public:
  // `programFolder` holds the book's files (with its trailing separator).
  AddressBookWindows(std::string programFolder, AddressServices services);

  bool openAddressBook(QWidget* owner, const Picked& picked) override;
  bool addContact(QWidget* owner, const std::string& number) override;

 private:
  std::string programFolder_;
  AddressServices services_;
};

}  // namespace ui
