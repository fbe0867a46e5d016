// Process-wide state the program keeps for its whole run, set for one test
// and put back when the guard goes, even when the test stops half-way on a
// failed ASSERT: the clock behind base::now(), the records every window
// shares, environment variables.  A fixture holds the guards as its first
// members, so that they outlive the windows and sessions it builds.
// FreshSharedRecords needs daybook_app, daybook_addressbook and daybook_mail
// linked; the other guards only daybook_base.
#pragma once

#include <stdlib.h>

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "addressbook/address_book.h"
#include "app/event_extra.h"
#include "app/settings.h"
#include "base/datetime.h"
#include "mail/mail_list.h"

namespace testsupport {

// base::now() answers `at` (or what set() gave it last) until the object goes,
// then the system clock again.
class FixedClock {
 public:
  explicit FixedClock(base::DateTime at) : now_(at) {
    base::setClock([this] { return now_.load(); });
  }
  ~FixedClock() { base::setClock({}); }
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;

  void set(base::DateTime at) { now_ = at; }

 private:
  // Servers and sessions read the clock on threads of their own.
  std::atomic<base::DateTime> now_;
};

// The records every window shares (the settings, the address book, the mail
// list, the event extras) as a fresh start has them, for the test and again
// after it: nothing one test left there shows up in the next one's windows.
class FreshSharedRecords {
 public:
  FreshSharedRecords() { reset(); }
  ~FreshSharedRecords() { reset(); }
  FreshSharedRecords(const FreshSharedRecords&) = delete;
  FreshSharedRecords& operator=(const FreshSharedRecords&) = delete;

 private:
  static void reset() {
    app::settings() = app::AppSettings{};
    addressbook::sharedBook() = addressbook::AddressBook{};
    mail::sharedMailList() = mail::MailList{};
    app::eventExtras().clear();
  }
};

// Environment variables set or removed for the test; each gets back the value
// it had before (or stays unset) when the object goes.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  void set(const std::string& name, const std::string& value) {
    save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    save(name);
    ::unsetenv(name.c_str());
  }
  // Left as it is now, and put back so whatever the test does with it.
  void save(const std::string& name) {
    const char* value = ::getenv(name.c_str());
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace testsupport
