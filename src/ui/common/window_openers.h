// How the SMS compose window and the address book open each other without
// knowing each other's windows: each asks for the other through one of these,
// and the program's wiring (where both are known) hands over an implementation.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace ui {

// The SMS compose window for one person (the address book's double click on
// a person with a mobile number).
class SmsOpener {
 public:
  virtual ~SmsOpener() = default;
  virtual void openSms(QWidget* owner, const std::string& name, const std::string& mobile) = 0;
};

// The address book as the compose window uses it.
class AddressBookOpener {
 public:
  using Picked = std::function<void(const std::string& name, const std::string& mobile)>;
  virtual ~AddressBookOpener() = default;
  // The address book window, modal over `owner`; a double click on a person
  // with a mobile number hands the person to `picked` instead of opening
  // another compose window.  True when the user saved the book.
  virtual bool openAddressBook(QWidget* owner, const Picked& picked) = 0;
  // The contact editor for a new person with this number; true when the
  // person was added to the book and the book saved.
  virtual bool addContact(QWidget* owner, const std::string& number) = 0;
};

}  // namespace ui
