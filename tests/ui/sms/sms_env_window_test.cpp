#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <filesystem>

#include "addressbook/address_book.h"
#include "app/settings.h"
#include "keyring/secrets.h"
#include "base/files.h"
#include "base/http.h"
#include "base/ini.h"
#include "base/secret.h"
#include "geo_standin.h"
#include "platform/autostart.h"
#include "platform/web/web_page.h"
#include "portals.h"
#include "support/ui_test_support.h"
#include "ui/sms/phone_edit.h"
#include "ui/sms/sms_env_window.h"
#include "ui/sms/sms_window.h"
#include "support/temp_folder.h"
#include "support/process_state.h"

namespace {

namespace fs = std::filesystem;

// Grid columns the tests read or type into: user id, password and remaining-message count; the
// other columns are reached only through window methods.
enum { kColId = 2, kColPassword = 3, kColCount = 4 };

// Answers every message box with "예" or "확인", keeping its text.
class Answerer {
 public:
  // The timer fires from the event loop, so a box opened by a modal exec() inside a window call is
  // still seen and answered while that call is blocked; every 20 ms the active modal widget is
  // checked.
  Answerer() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts.push_back(box->text().toStdString());
        // The first button is the fallback, so every box is dismissed even without a "예" or "확인"
        // button; when several match, the last one in the list is clicked.
        QAbstractButton* yes = box->buttons().front();
        for (QAbstractButton* b : box->buttons())
          if (b->text().startsWith("예") || b->text().startsWith("확인")) yes = b;
        yes->click();
      }
    });
    timer_.start();
  }
  // Texts of the answered boxes in the order they appeared; tests compare the whole vector, so an
  // unexpected extra box makes them fail.
  std::vector<std::string> texts;

 private:
  // Owned by the Answerer, so polling stops when it leaves scope, which the block around the
  // failing save() relies on.
  QTimer timer_;
};

class SmsEnvWindowTest : public ::testing::Test {
 protected:
  // Declared first, so these three are constructed before, and destroyed after, the fields further
  // down.
  testsupport::FreshSharedRecords records_;
  testsupport::ScopedEnvironment environment_;
  testsupport::TempFolder temp_;
  static void SetUpTestSuite() { uitest::application(); }
  void SetUp() override {
    folder = temp_.folder();
    // Keeps per-user configuration written during the test, such as the autostart entry, inside
    // the temporary folder.
    environment_.set("XDG_CONFIG_HOME", folder + "config");
    ASSERT_TRUE(standin.start());
    // Settings are written to an ini file in the temporary folder, which the first test seeds and
    // reads back directly.
    settings.settingsFile = folder + "daybook.ini";
    settings.myPhone = "025551234";
    settings.cellPhone = "01098765432";
    settings.googleId = "me@gmail.com";
    // Secrets for this test are kept in a store under the temporary folder.
    keyring::chooseSecretStore(folder, false);
    settings.autoExe = true;
    // The callback ignores both string arguments it is given.
    host = std::make_unique<platform::PortalSessionHost>(QString(), [](const std::string&, const std::string&) {});
    const std::string base = portals().baseUrl();
    // The sessions reach the fixture portals through their base URL and use the shortened timing
    // below.
    sessions = std::make_unique<sms::CarrierSessions>(*host, sms::PortalConfig::at(base), timing());
  }
  void TearDown() override {
    // Sessions are reset before the host they were built on.
    sessions.reset();
    host.reset();
    standin.stop();
  }
  // One Portals object is shared by every test and never deleted, so accounts added by one test
  // remain for the later ones.
  static smsportals::Portals& portals() {
    static smsportals::Portals* shared = new smsportals::Portals();
    return *shared;
  }
  // Short login-watch intervals keep logins quick in tests, while pages still get 15000 ms to
  // load.
  static sms::SessionTiming timing() {
    sms::SessionTiming t;
    t.loginWatchMs = 200;
    t.loginWatchBlankMs = 200;
    t.loginWatchPolls = 10;
    t.pageWaitMs = 15000;
    return t;
  }
  ui::AddressServices services() {
    ui::AddressServices s;
    s.geoConfig.apiBase = standin.base();
    s.geoConfig.key = "env-key";
    s.geoConfig.mapBase = "http://map.test";
    const addressbook::GeoConfig config = s.geoConfig;
    // Captures a copy of the config, so the function does not depend on s after services()
    // returns.
    s.geocode = [config](const std::string& address) {
      base::CurlHttpClient http;
      return addressbook::geocodeAddress(address, config, http);
    };
    s.openUrl = [this](const QString& url) { opened << url; };
    return s;
  }
  ui::SmsEnvContext context() {
    return {settings, *sessions, accounts, folder, services(), sms::PortalConfig::at("https://skt.test")};
  }
  // Types into a grid cell through its editor, as the user does.
  static void typeIntoCell(QTableWidget* grid, int row, int column, const QString& text) {
    // Opens the cell's line editor, replaces its text by simulated key clicks and commits it with
    // Return, so the window's commit handling runs as for a user; the ASSERT_NE ends only this
    // helper, not the test.
    grid->setCurrentCell(row, column);
    grid->editItem(grid->item(row, column));
    auto* editor = grid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // Lets queued signals from the commit run before the caller checks the result.
    QTest::qWait(10);
  }

  std::string folder;
  app::AppSettings settings;
  std::vector<sms::SmsAccount> accounts;
  QStringList opened;
  geostandin::GeoStandin standin{"env-key", {{"부산광역시 해운대구 우동", 129.158927591458, 35.1631139674063}}};
  std::unique_ptr<platform::PortalSessionHost> host;
  std::unique_ptr<sms::CarrierSessions> sessions;
};

TEST_F(SmsEnvWindowTest, SavesMyInfoAccountsAndGoogleAndShowsThemAgain) {
  // Seeds the file with four old encoded accounts and a stored MyPhone, so the save must drop the
  // extra entries and remove the key.
  base::IniFile before(settings.settingsFile);
  before.writeInteger("SMS", "Count", 4);
  for (int i = 0; i < 4; ++i) before.writeString("SMS", "Account" + std::to_string(i), base::encodeSecret("0|old|pw"));
  before.writeString("Environment", "MyPhone", base::encodeSecret("025551234"));
  ASSERT_TRUE(before.save(0600));
  // Autostart is switched on first, so unchecking ChkAutoExe can be shown to remove its file.
  ASSERT_TRUE(platform::setAutostart(true, "/usr/bin/daybook"));
  accounts = {{0, 0, "skt-user", "secret", sessions->forCarrierType(0)},
              {0, 2, "chol", "chol-pw", sessions->forCarrierType(2)}};

  ui::SmsEnvContext ctx = context();
  // Opened on the accounts tab, which the tab widget reports as index 1.
  auto window = std::make_unique<ui::SmsSettingsWindow>(ctx, ui::SmsSettingsWindow::kAccounts);
  window->show();
  EXPECT_EQ(window->windowTitle(), "환경설정");
  EXPECT_EQ(uitest::child<QTabWidget>(*window, "TabEnv")->currentIndex(), 1);
  auto* grid = uitest::child<QTableWidget>(*window, "GrdAccount");
  ASSERT_EQ(grid->rowCount(), 3) << "two accounts and the empty row";
  // Passwords are masked with one star per character, six for "secret", and the count shows "-"
  // until a connection test.
  EXPECT_EQ(grid->item(0, kColPassword)->text(), "******");
  EXPECT_EQ(grid->item(0, kColCount)->text(), "-");
  uitest::saveScreenshot(window.get(), "sms_env_accounts");

  // The empty row: a second SK Telecom account is refused, a KT one is taken.
  typeIntoCell(grid, 2, kColId, "kt-user");
  // Carrier type 0 is already used by row 0, so choosing it for the empty row adds nothing; type 1
  // is accepted and the row joins the accounts.
  window->chooseCarrier(2, 0);
  EXPECT_EQ(window->accountRows().size(), 2u);
  window->chooseCarrier(2, 1);
  ASSERT_EQ(window->accountRows().size(), 3u);
  EXPECT_EQ(window->accountRows().rows()[2].Account.UserId, "kt-user");
  // Accepting the row appends a fresh empty row, making four.
  EXPECT_EQ(grid->rowCount(), 4);

  // A new password that happens to begin with "*" is taken as typed; the
  // other rows keep theirs although their cells show only stars.
  typeIntoCell(grid, 0, kColPassword, "*new*pw");
  // Seven characters give seven stars; the stored password is the typed text and is never taken
  // back from a masked cell.
  EXPECT_EQ(grid->item(0, kColPassword)->text(), "*******");
  EXPECT_EQ(window->accountRows().rows()[0].Account.Password, "*new*pw");
  EXPECT_EQ(window->accountRows().rows()[1].Account.Password, "chol-pw");

  // Rows swap by dragging one onto another.
  window->moveRow(0, 1);
  EXPECT_EQ(window->accountRows().rows()[0].Account.UserId, "chol");

  // Row 1 now holds the carrier-type-0 account, whose site link starts with the context's base.
  window->openSite(1);
  EXPECT_EQ(opened.value(0),
            "https://skt.test/normal.do?serviceId=S_CERT0001&viewId=V_CERT0000&UP_CD=INIT&SiteCd=est");

  // 내정보: an emptied number is cleared, a wrong mobile number is refused.
  auto* tabs = uitest::child<QTabWidget>(*window, "TabEnv");
  tabs->setCurrentIndex(0);
  // An emptied number must make the save remove MyPhone rather than keep the old value.
  uitest::child<ui::PhoneNumberEdit>(*window, "EdtMyPhone")->setNumber("");
  auto* mobile = uitest::child<ui::PhoneNumberEdit>(*window, "EdtCellPhone");
  // A number that does not start like a mobile one makes save() fail with a single box.
  mobile->setNumber("0212345678");
  {
    // Scoped so its timer stops before the following steps.
    Answerer answers;
    EXPECT_FALSE(window->save());
    EXPECT_EQ(answers.texts, std::vector<std::string>{"전화 번호 입력 오류입니다."});
  }
  mobile->setNumber("01022223333");
  auto* address = uitest::child<QLineEdit>(*window, "EdtAddress");
  address->clear();
  // The old wording is rewritten while typing; the full form set afterwards is what the save
  // stores and geocodes.
  uitest::typeText(address, "부산직할시 해운대구 우동");
  EXPECT_EQ(address->text(), "부산 해운대구 우동") << "the old word for metropolitan cities goes";
  address->setText("부산광역시 해운대구 우동");
  uitest::child<QCheckBox>(*window, "ChkAutoExe")->setChecked(false);
  uitest::saveScreenshot(window.get(), "sms_env_my_info");
  tabs->setCurrentIndex(2);
  // The account is shown, never typed, and no box asks for its password.
  EXPECT_TRUE(uitest::child<QLineEdit>(*window, "EdtGoogleId")->isReadOnly());
  EXPECT_EQ(uitest::child<QLineEdit>(*window, "EdtGoogleId")->text(), "me@gmail.com");
  for (const QLineEdit* edit : window->findChildren<QLineEdit*>())
    EXPECT_FALSE(edit->objectName().contains("GooglePw")) << edit->objectName().toStdString();
  ASSERT_TRUE(window->save());
  window.reset();

  // What a fresh start reads.
  app::AppSettings read;
  // A fresh AppSettings checks what the file holds, not the settings object the window changed in
  // memory.
  app::loadSettings(read, settings.settingsFile, "gmail.com");
  EXPECT_EQ(read.myPhone, "");
  EXPECT_EQ(read.cellPhone, "01022223333");
  EXPECT_EQ(read.myAddress, "부산광역시 해운대구 우동");
  EXPECT_DOUBLE_EQ(read.longitude, 129.158927591458);
  EXPECT_DOUBLE_EQ(read.latitude, 35.1631139674063);
  const auto [x, y] = geostandin::toCongnamul(129.158927591458, 35.1631139674063);
  EXPECT_NEAR(std::stod(read.mapX), x, 1.0);
  EXPECT_NEAR(std::stod(read.mapY), y, 1.0);
  EXPECT_FALSE(read.autoExe);
  EXPECT_FALSE(fs::exists(platform::autostartFilePath().toStdString())) << "start at login removed";
  EXPECT_EQ(read.googleId, "");  // the window does not write the account
  const base::IniFile after(settings.settingsFile);
  EXPECT_FALSE(after.hasKey("Environment", "MyPhone"));
  EXPECT_EQ(after.readInteger("SMS", "Count", -1), 2) << "the KT row has no password";
  // The passwords went to the keyring; the file keeps carrier and id.
  EXPECT_EQ(base::decodeSecret(after.readString("SMS", "Account0")), "2|chol|");
  // Each entry decodes to "type|id|" with the password field left empty; the order is the grid's
  // after the swap.
  EXPECT_EQ(base::decodeSecret(after.readString("SMS", "Account1")), "0|skt-user|");
  // The keyring entry is keyed by kind, user id and carrier type as text.
  EXPECT_EQ(keyring::secrets().lookup({keyring::SecretKind::SmsPassword, "skt-user", "0"}), "*new*pw");
  EXPECT_FALSE(after.hasKey("SMS", "Account2"));
  EXPECT_FALSE(after.hasKey("SMS", "Account3"));
  // Loading the written file gives back the same two accounts.
  EXPECT_EQ(sms::loadAccounts(after, sessions.get()).size(), 2u);
  ASSERT_EQ(accounts.size(), 2u) << "the run's account list is replaced";
  // Index 1 is "skt-user" after the swap, now with the typed password.
  EXPECT_EQ(accounts[1].Password, "*new*pw");
  EXPECT_EQ(settings.cellPhone, "01022223333");
  // The own record of the address book follows.
  const addressbook::AddressPerson* me = addressbook::findPersonByNumber(addressbook::sharedBook().persons, "01022223333");
  ASSERT_NE(me, nullptr);
  EXPECT_EQ(me->id, addressbook::kOwnId);

  // Opened again, it shows what was stored.
  ui::SmsSettingsWindow again(ctx, ui::SmsSettingsWindow::kMyInfo);
  again.show();
  // The edit shows the stored digits with hyphens.
  EXPECT_EQ(uitest::child<ui::PhoneNumberEdit>(again, "EdtCellPhone")->text(), "010-2222-3333");
  EXPECT_EQ(uitest::child<ui::PhoneNumberEdit>(again, "EdtMyPhone")->text(), "");
  EXPECT_FALSE(uitest::child<QCheckBox>(again, "ChkAutoExe")->isChecked());
  // Three rows: the two saved accounts plus the empty row.
  EXPECT_EQ(uitest::child<QTableWidget>(again, "GrdAccount")->rowCount(), 3);
}

TEST_F(SmsEnvWindowTest, DeletingAsksFirstAndClosesTheSessionsOfTheDeletedRows) {
  // Two type-0 accounts and one type-2 account; only the type-2 session's closes are counted.
  accounts = {{0, 0, "a", "1", sessions->forCarrierType(0)},
              {0, 2, "b", "2", sessions->forCarrierType(2)},
              {0, 0, "c", "3", sessions->forCarrierType(0)}};
  int closed = 0;
  sessions->forCarrierType(2)->OnClose = [&closed](sms::CarrierSession&) { ++closed; };
  ui::SmsEnvContext ctx = context();
  ui::SmsSettingsWindow window(ctx, ui::SmsSettingsWindow::kAccounts);
  window.show();
  Answerer answers;
  // Deleting the single checked row asks with a question naming that account and then closes its
  // session once; with two rows checked the question gives the count instead.
  window.checkRow(1, true);
  window.deleteRows();
  EXPECT_EQ(answers.texts, std::vector<std::string>{"'천리안 계정'을 삭제하시겠습니까?"});
  EXPECT_EQ(closed, 1);
  window.checkRow(0, true);
  window.checkRow(1, true);
  window.deleteRows();
  EXPECT_EQ(answers.texts.back(), "'2개 계정'을 삭제하시겠습니까?");
  // Every row is gone, and delete is disabled with nothing left to delete.
  EXPECT_EQ(window.accountRows().size(), 0u);
  EXPECT_FALSE(uitest::child<QPushButton>(window, "BtnDelete")->isEnabled());
  // Cleared because the callback captures the local counter, which goes out of scope at the end of
  // the test.
  sessions->forCarrierType(2)->OnClose = nullptr;
}

// A real login against the fixture portal: the count goes to the row that
// was tested, and a second test waits for the first.
TEST_F(SmsEnvWindowTest, TestConnectionShowsTheCountOnTheTestedRow) {
  // The fixture portal reports 12 remaining messages and this number for the tested account.
  portals().addAccount("chollian", {"chol-tested", "pw", 12, "01024681357"});
  accounts = {{0, 2, "chol-other", "x", sessions->forCarrierType(2)},
              {0, 2, "chol-tested", "pw", sessions->forCarrierType(2)}};
  ui::SmsEnvContext ctx = context();
  ui::SmsSettingsWindow window(ctx, ui::SmsSettingsWindow::kAccounts);
  window.show();
  auto* grid = uitest::child<QTableWidget>(window, "GrdAccount");
  Answerer answers;
  // The login for row 1 runs asynchronously; its count cell reads "0" while it runs.
  window.testConnection(1);
  EXPECT_EQ(grid->item(1, kColCount)->text(), "0");
  // A second test while the first is running is refused with one box, and row 0 keeps "-".
  window.testConnection(0);
  EXPECT_EQ(answers.texts,
            std::vector<std::string>{"현재 '천리안' 사이트 접속중입니다.\r\n잠시후 접속시도해주시기 바랍니다."});
  // Waits up to 60 s for the login to finish; on timeout the status text is printed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.accountRows().busy(); }, 60000)) << window.statusText().toStdString();
  EXPECT_EQ(grid->item(1, kColCount)->text(), "12");
  EXPECT_EQ(grid->item(0, kColCount)->text(), "-");
  EXPECT_EQ(window.statusText(), "전체 남은 문자: 12");
  // A successful login leaves the account's State at 1.
  EXPECT_EQ(window.accountRows().rows()[1].Account.State, 1);
  uitest::saveScreenshot(&window, "sms_env_connected");
  // Closes the logged-in session explicitly before the fixture resets the sessions.
  sessions->forCarrierType(2)->CloseSession();
}

}  // namespace
