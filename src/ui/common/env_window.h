// The settings window "환경설정": the Google account in use (shown, not
// typed), where the sign-in is kept, my address, the mail alarm, the
// reminder sound and start at login.
#pragma once

#include <functional>

#include "ui/common/skinned_window.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace app {
struct AppSettings;
}

namespace ui {

class SettingsWindow : public SkinnedWindow {
  Q_OBJECT
 public:
  // Shows and, when confirmed, stores the values of `settings` (the
  // process-wide record by default) and its settings file.
  explicit SettingsWindow(app::AppSettings& settings, QWidget* parent = nullptr);
  explicit SettingsWindow(QWidget* parent = nullptr);

  QString googleId() const;
  // Shows the window modally (centred); true when confirmed.
  bool execModal();

  // Looks up the position of settings.myAddress (longitude, latitude, map X
  // and Y).  Until a geocoder is installed the stored position is kept.
  static void setAddressLocator(std::function<void(app::AppSettings&)> locator);

  // "지금 동기화" works only where a Google session is there to read from.
  void setSyncAvailable(bool available);
  // Shows an address on the map ("약도"); until one is installed the button
  // only tells what to do on the map page.
  static void setMapOpener(std::function<void(QWidget* owner, const QString& address)> opener);

  QLabel* LblCaption = nullptr;
  QLineEdit* EdGoogle = nullptr;
  QCheckBox* ChkSecretsInFile = nullptr;
  QLineEdit* EdAddress = nullptr;
  QPushButton* BtnMap = nullptr;
  QCheckBox* ChkAlarmEmail = nullptr;
  QPushButton* BtnMailSetting = nullptr;
  QCheckBox* ChkAlarmSound = nullptr;
  QCheckBox* ChkAutoExe = nullptr;
  QCheckBox* ChkKeepCache = nullptr;
  QSpinBox* SpnSyncMinutes = nullptr;
  QPushButton* BtnSyncNow = nullptr;
  QPushButton* BtnOk = nullptr;

 signals:
  // "약도": the user wants to see the address on the map.
  void mapRequested(const QString& address);
  // "이메일 설정": the mail alarm conditions window.
  void mailSettingsRequested();
  // "지금 동기화": read what changed on Google now.
  void syncRequested();

 protected:
  void closeButtonClicked() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void createControls();
  void fillFromSettings();
  void updateButtons();
  void EdAddressChange();
  void BtnMapClick();
  void BtnOkClick();
  void ChkSecretsInFileClick(bool on);
  void storeSettings();

  app::AppSettings& settings_;
  QLabel* LblMessage = nullptr;
  bool confirmed_ = false;
};

// The address without the word "직할시" (old names of metropolitan cities).
QString withoutJikhalsi(const QString& address);

}  // namespace ui
