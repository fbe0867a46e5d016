// The SMS settings window "환경설정": the user's own numbers and address
// ("내정보"), the free-SMS portal accounts with a test connection
// ("무료문자 계정") and the Google account ("구글 계정").  The accounts are
// edited as a copy; "확인(&O)" stores everything and replaces the run's
// account list.
#pragma once

#include <QDialog>
#include <QTableWidget>

#include <memory>
#include <string>
#include <vector>

#include "sms/account_rows.h"
#include "ui/addressbook/address_services.h"
#include "ui/common/editing_grid.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace app {
struct AppSettings;
}
namespace sms {
class SendCoordinator;
}

namespace ui {

class PhoneNumberEdit;

// The accounts grid: an open cell editor can be applied, and a row dropped
// on another swaps with it.
class AccountGrid : public EditingGrid {
  Q_OBJECT
 public:
  using EditingGrid::EditingGrid;
 signals:
  void rowDropped(int from, int to);

 protected:
  void dropEvent(QDropEvent* event) override;
};

struct SmsEnvContext {
  app::AppSettings& settings;  // in memory; settings.settingsFile is written
  sms::CarrierSessions& sessions;
  std::vector<sms::SmsAccount>& accounts;  // replaced when confirmed
  std::string programFolder;                // holds bees/ (the own record)
  AddressServices services;                 // map lookup and pages
  sms::PortalConfig portals;                // the carriers' account pages
  sms::SendCoordinator* compose = nullptr;  // the compose window's, when open
};

class SmsSettingsWindow : public QDialog {
  Q_OBJECT
 public:
  enum Tab { kMyInfo = 0, kAccounts = 1, kGoogle = 2 };
  SmsSettingsWindow(SmsEnvContext& context, int tab, QWidget* owner = nullptr);
  ~SmsSettingsWindow() override;

  // Behaviour the buttons and cells run, for callers and tests.
  const sms::AccountRows& accountRows() const { return rows_; }
  void chooseCarrier(int row, int carrierType);
  void testConnection(int row);
  void openSite(int row);
  void moveRow(int from, int to);
  void checkRow(int row, bool checked);
  void deleteRows();
  void addRow();
  bool save();
  QString statusText() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildMyInfo();
  QWidget* buildAccounts();
  QWidget* buildGoogle();
  void fill();
  void refreshGrid();
  QComboBox* carrierCombo(int r);
  void fillLogin(int r, const sms::AccountRow* row);
  void fillState(int r, const sms::AccountRow* row);
  void cellChanged(QTableWidgetItem* item);
  void cellClicked(int row, int column);
  void bindSessions();
  void sessionAlarm(sms::CarrierSession& session, int count);
  void sessionStatus(const std::string& text);
  void sessionError(sms::CarrierSession& session, const std::string& text);
  bool mobileIsValid() const;
  void checkMobile();
  void addressEdited();
  void showMap();
  void storeEnvironment(base::IniFile& ini);
  void storeAccounts(base::IniFile& ini);
  void warn(const QString& text);

  SmsEnvContext& context_;
  sms::AccountRows rows_;
  bool filling_ = false;

  QTabWidget* Tabs = nullptr;
  PhoneNumberEdit* EdtMyPhone = nullptr;
  PhoneNumberEdit* EdtCellPhone = nullptr;
  QLineEdit* EdtAddress = nullptr;
  QPushButton* BtnMap = nullptr;
  QCheckBox* ChkAutoExe = nullptr;
  AccountGrid* GrdAccount = nullptr;
  QCheckBox* ChkAll = nullptr;
  QPushButton* BtnDelete = nullptr;
  QPushButton* BtnAddRow = nullptr;
  QLabel* LblStatus = nullptr;
  QLineEdit* EdtGoogleId = nullptr;
  QPushButton* BtnOk = nullptr;
};

// Opens the window modally on tab 0, 1 or 2; true when "확인(&O)" closed it.
bool openSmsSettings(SmsEnvContext& context, QWidget* owner, int tab);

}  // namespace ui
