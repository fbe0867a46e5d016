// What the address book windows need from outside: the map lookup (run so
// that the window keeps painting), opening a web page, and the settings
// record of the user's own position.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "addressbook/geocoder.h"
#include "ui/common/window_openers.h"

namespace app {
struct AppSettings;
}
namespace gsync {
class GoogleSession;
}

namespace ui {

struct AddressServices {
  std::function<addressbook::GeoResult(const std::string& address)> geocode;
  std::function<void(const QString& url)> openUrl;
  addressbook::GeoConfig geoConfig;
  app::AppSettings* settings = nullptr;
  // Google contacts: the session, and how a call of it runs (the program's
  // wait and error display; false when it failed).  No session: the Google
  // buttons stay off.
  gsync::GoogleSession* session = nullptr;
  std::function<bool(const std::function<void()>&)> runRequest;
  // Double-clicking a person with a mobile number: the SMS compose window
  // for that person.  None: a double click edits the cell.
  std::function<void(QWidget* owner, const std::string& name, const std::string& mobile)> openSms;

  // The program's: the lookup over the environment's configuration on a
  // worker thread while a local event loop runs, pages in the desktop's
  // browser, the process-wide settings.
  static AddressServices program();
};

// The program's Google session for the address book windows (set once the
// connection window exists).
void setAddressBookSession(gsync::GoogleSession* session,
                           std::function<bool(const std::function<void()>&)> runRequest);

// The program's SMS compose window for the address book's double click (it
// outlives the address book windows).
void setAddressBookSmsOpener(SmsOpener* opener);

// The settings window's address lookup: a stored address gets its position
// (SettingsWindow::setAddressLocator) and "약도" shows the address on the map page.
void installSettingsMapLookup();

}  // namespace ui
