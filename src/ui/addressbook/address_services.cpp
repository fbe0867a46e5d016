/*
 * Puts together the address book's outside services from process-wide state. The setters store the
 * Google session, the request runner and the SMS opener in file-level variables, and every
 * AddressServices::program() call copies them into a fresh struct. A setter called later therefore
 * affects only services built after it. The same geocoding is also plugged into the settings
 * window, both for locating the user's stored address and for opening the map page.
 */
#include "ui/addressbook/address_services.h"

#include <QDesktopServices>
#include <QUrl>

#include "app/settings.h"
#include "base/http.h"
#include "ui/common/env_window.h"
#include "ui/common/message.h"
#include "ui/google/network_wait.h"

namespace ui {
namespace {

// Stays null until setAddressBookSession runs; services built before then have no session, so the
// window keeps its Google read button off.
gsync::GoogleSession* programSession = nullptr;
std::function<bool(const std::function<void()>&)> programRunner;
SmsOpener* programSmsOpener = nullptr;

}  // namespace

void setAddressBookSession(gsync::GoogleSession* session, std::function<bool(const std::function<void()>&)> runRequest) {
  programSession = session;
  programRunner = std::move(runRequest);
}

void setAddressBookSmsOpener(SmsOpener* opener) { programSmsOpener = opener; }

AddressServices AddressServices::program() {
  AddressServices services;
  services.geoConfig = addressbook::GeoConfig::fromEnvironment();
  // Copied so the lambda carries its own configuration, independent of the struct it is returned
  // in.
  const addressbook::GeoConfig config = services.geoConfig;
  services.geocode = [config](const std::string& address) {
    EventLoopHttpClient http(base::httpClient());
    return addressbook::geocodeAddress(address, config, http);
  };
  services.openUrl = [](const QString& url) {
    const QUrl target(url);
    // Only http and https addresses are passed to the desktop; anything else is dropped silently.
    if (target.scheme() == QLatin1String("http") || target.scheme() == QLatin1String("https"))
      QDesktopServices::openUrl(target);
  };
  services.settings = &app::settings();
  services.session = programSession;
  services.runRequest = programRunner;
  // With no opener registered, openSms stays empty, and a double click in the grid edits the cell
  // instead.
  if (SmsOpener* opener = programSmsOpener)
    services.openSms = [opener](QWidget* owner, const std::string& name, const std::string& mobile) {
      opener->openSms(owner, name, mobile);
    };
  return services;
}

void installSettingsMapLookup() {
  SettingsWindow::setAddressLocator([](app::AppSettings& s) {
    const AddressServices services = AddressServices::program();
    // The geocode result, found or not, is handed to applyToSettings, which decides what to write
    // into the settings record.
    addressbook::applyToSettings(services.geocode(s.myAddress), s);
  });
  SettingsWindow::setMapOpener([](QWidget* owner, const QString& address) {
    const AddressServices services = AddressServices::program();
    const addressbook::GeoResult found = services.geocode(address.toStdString());
    // When the lookup fails, the user gets the failure text and no page is opened.
    if (!found.found()) {
      showWarning(owner, QString::fromStdString(addressbook::geoFailureText(found, address.toStdString())));
      return;
    }
    services.openUrl(QString::fromStdString(
        addressbook::mapPageUrl(services.geoConfig, found.latitude, found.longitude)));
  });
}

}  // namespace ui
