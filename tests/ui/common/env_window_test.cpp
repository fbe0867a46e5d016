/*
 * Tests the settings window against a settings file and a config directory that both live in a
 * per-test temporary directory. The autostart entry is written inside it too. Tests build
 * ui::SettingsWindow from an app::AppSettings and drive its public widget members. They then press
 * OK through confirm and read the ini file back, using base::decodeSecret for the address and
 * app::loadSettings for the full reload. Modal prompts are answered by uitest::whenModal handlers
 * registered before the action that opens them. The static address locator is reset to nullptr
 * after the one test that installs it.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include "app/settings.h"
#include "base/ini.h"
#include "base/secret.h"
#include "platform/autostart.h"
#include "ui/common/env_window.h"
#include "ui/common/notice_window.h"
#include "support/ui_test_support.h"

namespace {

class SettingsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    uitest::application();
    ASSERT_TRUE(dir_.isValid());
    // This is set before any window is built, so platform::autostartFilePath resolves under the
    // temporary directory and not the user's real configuration.
    qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
    settings_.settingsFile = dir_.filePath("daybook.ini").toStdString();
  }
  // The temporary directory itself is removed when the fixture is destroyed, because QTemporaryDir
  // auto-removes by default.
  void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }

  // Fills the boxes, presses "확인(&O)" and returns whether the window closed.
  bool confirm(ui::SettingsWindow& window) {
    window.show();
    QTest::mouseClick(window.BtnOk, Qt::LeftButton);
    // A window still visible after OK means it refused to close, and confirm then returns false.
    return !window.isVisible();
  }

  QTemporaryDir dir_;
  app::AppSettings settings_;
};

TEST_F(SettingsWindow, ShowsStoredValuesAndEnablesButtonsByContent) {
  settings_.googleId = "hong@gmail.com";
  settings_.myAddress = "서울특별시 종로구 세종로";
  settings_.alarmEmail = false;
  settings_.alarmSound = true;
  settings_.autoExe = false;
  ui::SettingsWindow window(settings_);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  EXPECT_EQ(window.windowTitle(), QStringLiteral("환경설정"));
  EXPECT_EQ(window.size(), QSize(551, 301));
  EXPECT_EQ(window.EdGoogle->text(), QStringLiteral("hong@gmail.com"));
  // The account box is read-only.
  EXPECT_TRUE(window.EdGoogle->isReadOnly());  // the account comes from the sign-in
  EXPECT_FALSE(window.ChkSecretsInFile->isChecked());
  EXPECT_EQ(window.EdAddress->text(), QStringLiteral("서울특별시 종로구 세종로"));
  EXPECT_FALSE(window.ChkAlarmEmail->isChecked());
  EXPECT_TRUE(window.ChkAlarmSound->isChecked());
  EXPECT_FALSE(window.ChkAutoExe->isChecked());
  EXPECT_EQ(window.ChkAutoExe->text(), QStringLiteral("컴퓨터를 시작할 때 자동실행"));

  // "약도" needs an address, "이메일 설정" the mail alarm, "지금 동기화" a
  // Google session (the main window's settings button offers one).
  EXPECT_FALSE(window.BtnSyncNow->isEnabled());
  // The disabled sync button carries a tooltip.
  EXPECT_FALSE(window.BtnSyncNow->toolTip().isEmpty());
  EXPECT_TRUE(window.BtnMap->isEnabled());
  EXPECT_FALSE(window.BtnMailSetting->isEnabled());
  uitest::saveScreenshot(&window, "settings_window");
  // The buttons follow the boxes live: clearing the address disables the map button, and ticking
  // the mail alarm enables the mail settings button.
  window.EdAddress->clear();
  EXPECT_FALSE(window.BtnMap->isEnabled());
  window.ChkAlarmEmail->click();
  EXPECT_TRUE(window.BtnMailSetting->isEnabled());
}

TEST_F(SettingsWindow, ConfirmWritesEncodedKeysAndStartAtLogin) {
  settings_.googleId = "hong@gmail.com";
  ui::SettingsWindow window(settings_);
  window.EdAddress->setText(QStringLiteral("부산광역시 해운대구 우동"));
  window.ChkAlarmEmail->setChecked(false);
  window.ChkAlarmSound->setChecked(true);
  window.ChkAutoExe->setChecked(true);
  window.ChkKeepCache->setChecked(true);
  window.SpnSyncMinutes->setValue(15);
  ASSERT_TRUE(confirm(window));

  const base::IniFile ini(settings_.settingsFile);
  // No GooglePw key is written to the file.
  EXPECT_FALSE(ini.hasKey("Login", "GooglePw"));
  // The address keeps the stored position until a geocoder is installed.
  EXPECT_EQ(base::decodeSecret(ini.readString("Environment", "MyAddress")),
            "부산광역시 해운대구 우동|127.053904129352|37.526685139144|513068|1108038");
  // Booleans are stored as "0" and "1".
  EXPECT_EQ(ini.readString("Environment", "AlarmEmail"), "0");
  EXPECT_EQ(ini.readString("Environment", "AlarmSound"), "1");
  EXPECT_EQ(ini.readString("Environment", "AutoExe"), "1");
  EXPECT_EQ(ini.readString("Environment", "KeepCache"), "1");
  EXPECT_EQ(ini.readString("Environment", "SyncMinutes"), "15");
  // The settings file must carry neither group nor other read permission.
  EXPECT_EQ(QFile(QString::fromStdString(settings_.settingsFile)).permissions() &
                (QFile::ReadOther | QFile::ReadGroup),
            QFile::Permissions());

  // The next start reads back what the window wrote.
  app::AppSettings loaded;
  app::loadSettings(loaded, settings_.settingsFile);
  EXPECT_EQ(loaded.myAddress, "부산광역시 해운대구 우동");
  EXPECT_FALSE(loaded.alarmEmail);
  EXPECT_TRUE(loaded.autoExe);
  EXPECT_TRUE(loaded.keepCache);
  EXPECT_EQ(loaded.syncMinutes, 15);

  // The autostart entry lies under the XDG_CONFIG_HOME set in SetUp and names the running test
  // executable.
  QFile autostart(platform::autostartFilePath());
  ASSERT_TRUE(autostart.open(QIODevice::ReadOnly));
  EXPECT_TRUE(autostart.fileName().startsWith(dir_.filePath("config")));
  EXPECT_TRUE(QString::fromUtf8(autostart.readAll()).contains(QCoreApplication::applicationFilePath()));
  autostart.close();

  // Cleared, the entry goes away.
  ui::SettingsWindow again(settings_);
  again.ChkAutoExe->setChecked(false);
  ASSERT_TRUE(confirm(again));
  EXPECT_FALSE(QFile::exists(platform::autostartFilePath()));
  EXPECT_EQ(base::IniFile(settings_.settingsFile).readString("Environment", "AutoExe"), "0");
}

TEST_F(SettingsWindow, InstalledLocatorGivesTheAddressItsPosition) {
  // On OK the locator fills longitude, latitude, mapX and mapY, which then appear in the encoded
  // address in that order.
  ui::SettingsWindow::setAddressLocator([](app::AppSettings& s) {
    s.longitude = 129.1603;
    s.latitude = 35.1631;
    s.mapX = "1";
    s.mapY = "2";
  });
  ui::SettingsWindow window(settings_);
  window.EdAddress->setText(QStringLiteral("부산광역시 해운대구 우동"));
  ASSERT_TRUE(confirm(window));
  // Resetting the static locator keeps it from leaking into later tests.
  ui::SettingsWindow::setAddressLocator(nullptr);
  EXPECT_EQ(base::decodeSecret(base::IniFile(settings_.settingsFile).readString("Environment", "MyAddress")),
            "부산광역시 해운대구 우동|129.1603|35.1631|1|2");
}

// Keeping the sign-in in a file is the user's explicit choice after the
// warning; declining the warning leaves the box off.
TEST_F(SettingsWindow, SecretsInAFileOnlyAfterTheWarningIsAccepted) {
  for (const bool accept : {false, true}) {
    ui::SettingsWindow window(settings_);
    window.show();
    QString warning;
    // The handler clicks the Yes-role button when accepting and the No-role button when declining.
    // If no button has that role, it clicks the last button.
    uitest::whenModal<QMessageBox>([&warning, accept](QMessageBox* box) {
      warning = box->text();
      for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == (accept ? QMessageBox::YesRole : QMessageBox::NoRole)) return b->click();
      box->buttons().last()->click();
    });
    window.ChkSecretsInFile->click();
    EXPECT_TRUE(warning.contains(QStringLiteral("secrets.dat"))) << warning.toStdString();
    EXPECT_EQ(window.ChkSecretsInFile->isChecked(), accept);
    // A changed choice says it counts from the next start.
    bool told = false;
    // The notice about the next start is expected only when the choice changed. `told` shows it
    // appeared.
    if (accept)
      uitest::whenModal<ui::NoticeWindow>([&told](ui::NoticeWindow* notice) {
        told = true;
        notice->close();
      });
    ASSERT_TRUE(confirm(window));
    // readBool falls back to false when the key is missing.
    EXPECT_EQ(base::IniFile(settings_.settingsFile).readBool("Environment", "SecretsInFile", false), accept);
    EXPECT_EQ(told, accept);
  }
}

TEST_F(SettingsWindow, JikhalsiIsRemovedAsItIsTyped) {
  ui::SettingsWindow window(settings_);
  window.show();
  window.EdAddress->clear();
  uitest::typeText(window.EdAddress, QStringLiteral("대구직할시 중구"));
  EXPECT_EQ(window.EdAddress->text(), QStringLiteral("대구 중구"));
  // Typed in the middle: the cursor stays where the user was typing.
  window.EdAddress->setText(QStringLiteral("광주 동구"));
  // The text is typed at position 2. The typed characters are removed and the cursor stays at 2.
  window.EdAddress->setCursorPosition(2);
  uitest::typeText(window.EdAddress, QStringLiteral("직할시"));
  EXPECT_EQ(window.EdAddress->text(), QStringLiteral("광주 동구"));
  EXPECT_EQ(window.EdAddress->cursorPosition(), 2);
  // A lone character that does not complete the word is kept.
  uitest::typeText(window.EdAddress, QStringLiteral("시"));
  EXPECT_EQ(window.EdAddress->text(), QStringLiteral("광주시 동구"));

  // Every occurrence is removed, but the spaces around it stay, so two spaces are left between the
  // city and the district.
  EXPECT_EQ(ui::withoutJikhalsi(QStringLiteral("인천직할시 직할시 남구")), QStringLiteral("인천  남구"));
}

TEST_F(SettingsWindow, MapButtonShowsTheHintThenAsksForTheMap) {
  ui::SettingsWindow window(settings_);
  window.EdAddress->setText(QStringLiteral("서울 중구"));
  window.show();
  QString shown;
  // The notice's first line is recorded and it is closed with OK. The map request is emitted only
  // after that.
  uitest::whenModal<ui::NoticeWindow>([&shown](ui::NoticeWindow* notice) {
    shown = notice->lines().value(0);
    notice->BtnOk->click();
  });
  QString asked;
  // mapRequested carries the address text as it is in the box.
  QObject::connect(&window, &ui::SettingsWindow::mapRequested, [&asked](const QString& a) { asked = a; });
  window.BtnMap->click();
  EXPECT_EQ(shown, QStringLiteral("지도에서 주소를 클릭한후 '지도공유 -> 지도 퍼가기'를 선택하세요."));
  EXPECT_EQ(asked, QStringLiteral("서울 중구"));
}

}  // namespace
