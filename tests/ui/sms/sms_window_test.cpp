/*
 * Drives the SMS compose window, its pickers, the phone-number edit and draftRecipients against a
 * shared address book of three persons, a temporary program folder and fixture SMS portals. Each
 * test gets fresh carrier sessions and address-book windows in SetUp, while one Portals object
 * lives for the whole suite. Sends run either through the fixture portal with real page loading,
 * or through a ManualHost whose scripted page answers each script the session runs, with time
 * advanced by hand. An Answerer polls on a timer, accepting message boxes and closing notices
 * while recording their texts for the checks.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QListWidget>
#include <QMimeData>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTableWidget>
#include <QTest>

#include <filesystem>

#include "addressbook/address_book.h"
#include "app/settings.h"
#include "base/files.h"
#include "platform/web/web_page.h"
#include "portals.h"
#include "sms/chollian_session.h"
#include "web/page_scripts.h"
#include "support/scripted_page.h"
#include "sms/sent_log.h"
#include "support/ui_test_support.h"
#include "ui/common/notice_window.h"
#include "ui/addressbook/address_book_opener.h"
#include "ui/addressbook/contact_editor.h"
#include "ui/sms/phone_edit.h"
#include "ui/sms/pickers.h"
#include "ui/sms/sms_env_window.h"
#include "ui/sms/sms_window.h"
#include "views/item_views.h"
#include "support/temp_folder.h"
#include "support/process_state.h"

namespace {

namespace fs = std::filesystem;

// Sets only id, name, mobile and first phone; an empty string stands for no such number.
addressbook::AddressPerson person(const char* id, const char* name, const char* mobile, const char* phone1) {
  addressbook::AddressPerson p;
  p.id = id;
  p.name = name;
  p.mobile = mobile;
  p.phone1 = phone1;
  return p;
}

// Besides the login values, sets the send-confirmation waits; the scripted test advances its clock
// by 2 × afterSendMs plus frameWaitMs × frameWaitPolls, with frameWaitPolls left at its default.
sms::SessionTiming shortTiming() {
  sms::SessionTiming t;
  t.loginWatchMs = 200;
  t.loginWatchBlankMs = 200;
  t.loginWatchPolls = 10;
  t.afterSendMs = 300;
  t.confirmPolls = 15;
  t.frameWaitMs = 200;
  t.pageWaitMs = 15000;
  return t;
}

// Answers every message box with "예" or "확인" and closes every notice,
// keeping their texts.
class Answerer {
 public:
  // Besides message boxes, closes any NoticeWindow and records just "notice", since its text is
  // not read.
  Answerer() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        texts.push_back(box->text().toStdString());
        // The first button is the fallback, so a box without "예" or "확인" is still dismissed.
        QAbstractButton* yes = box->buttons().front();
        for (QAbstractButton* b : box->buttons())
          if (b->text().startsWith("예") || b->text().startsWith("확인")) yes = b;
        yes->click();
      } else if (auto* notice = qobject_cast<ui::NoticeWindow*>(modal)) {
        texts.push_back("notice");
        notice->close();
      }
    });
    timer_.start();
  }
  std::vector<std::string> texts;

 private:
  QTimer timer_;
};

class SmsWindowTest : public ::testing::Test {
 protected:
  testsupport::FreshSharedRecords records_;
  testsupport::TempFolder temp_;
  // The Portals object is created once per suite and deleted in TearDownTestSuite, so accounts
  // added by one test remain for the later ones.
  static void SetUpTestSuite() {
    uitest::application();
    portals = new smsportals::Portals();
  }
  static void TearDownTestSuite() {
    delete portals;
    portals = nullptr;
  }
  void SetUp() override {
    folder = temp_.folder();
    // p1 has only a mobile, p2 a mobile and a landline, p3 only a landline; the tests rely on
    // these numbers and on p3 having no mobile.
    addressbook::sharedBook().persons = {person("p1", "홍길동", "01011112222", ""),
                                         person("p2", "김영희", "01033334444", "0212345678"),
                                         person("p3", "이사무", "", "0311234567")};
    host = std::make_unique<platform::PortalSessionHost>(QString(), [](const std::string&, const std::string&) {});
    const std::string base = portals->baseUrl();
    sessions = std::make_unique<sms::CarrierSessions>(*host, sms::PortalConfig::at(base), shortTiming());
    // Built with empty services; tests that need URLs set them on their context instead.
    addressBook = std::make_unique<ui::AddressBookWindows>(folder, ui::AddressServices{});
  }
  void TearDown() override {
    sessions.reset();
    host.reset();
  }
  ui::SmsContext context() {
    // The user's mobile and phone are passed with hyphens, and settings by pointer, so a test can
    // change the settings before opening the window.
    return {*sessions, accounts, folder, "010-9876-5432", "02-555-1234", &settings, {}, {}, addressBook.get()};
  }

  static smsportals::Portals* portals;
  std::string folder;
  std::unique_ptr<platform::PortalSessionHost> host;
  std::unique_ptr<sms::CarrierSessions> sessions;
  std::unique_ptr<ui::AddressBookWindows> addressBook;
  std::vector<sms::SmsAccount> accounts;
  app::AppSettings settings;
};

smsportals::Portals* SmsWindowTest::portals = nullptr;

TEST_F(SmsWindowTest, CollectsRecipientsFromTheAddressBookAndTheHistoryAndCountsBytes) {
  // A non-empty result means the entry was written; its second number is p1's mobile.
  ASSERT_FALSE(sms::appendHistory(folder + "smsout", {"01055556666", "01011112222"}, 45000.5, "지난 문자").empty());
  ui::SmsContext ctx = context();
  ui::SmsWindow window(ctx);
  window.show();
  EXPECT_EQ(window.windowTitle(), "문자전송");
  // The sender is the context's mobile without hyphens, while the From box shows it with them.
  EXPECT_EQ(window.sender(), "01098765432") << "the user's mobile number";
  EXPECT_EQ(uitest::child<QLineEdit>(window, "EdtFrom")->text(), "010-9876-5432");
  // An empty message counts 0 of 80 bytes, and send stays disabled with no recipient and no text.
  EXPECT_EQ(window.bytesText(), "0/80 Bytes");
  EXPECT_EQ(window.statusText(0), "남은 문자: 0");
  auto* send = uitest::child<QPushButton>(window, "BtnSend");
  EXPECT_FALSE(send->isEnabled());

  // The member search and "추가(&A)".
  window.findPersons("영희");
  // The search leaves 김영희 as the current member, and the button adds that member's mobile.
  uitest::child<QPushButton>(window, "BtnAddMember")->click();
  ASSERT_EQ(window.recipients().size(), 1u);
  EXPECT_EQ(window.recipients()[0].name, "김영희");
  EXPECT_EQ(window.recipients()[0].number, "01033334444");
  EXPECT_EQ(uitest::child<QLabel>(window, "LblTo")->text(), "받는 사람: 1명");

  // A number typed into a free row of the grid gets its address-book name.
  auto* grid = uitest::child<QTableWidget>(window, "GrdTo");
  // With one recipient, row 1 is the free row; putting a number into column 2 looks it up, names
  // it 홍길동 and keeps the hyphenated text.
  grid->item(1, 2)->setText("010-1111-2222");
  QTest::qWait(10);
  ASSERT_EQ(window.recipients().size(), 2u);
  EXPECT_EQ(window.recipients()[1].name, "홍길동");
  EXPECT_EQ(grid->item(1, 2)->text(), "010-1111-2222");

  // The history entry with a list brings its numbers (one already there).
  ASSERT_EQ(window.history().size(), 1u);
  EXPECT_TRUE(window.history()[0].hasList);
  // Adds the entry's numbers except 01011112222, already listed, so 2 + 1 = 3, and copies its text
  // into the message.
  window.takeFromHistory({0});
  EXPECT_EQ(window.recipients().size(), 3u);
  EXPECT_EQ(window.message(), "지난 문자");
  EXPECT_TRUE(send->isEnabled());

  // 81 characters: cut to 80 without a session; a trailing space may be typed.
  window.setMessage(QString(81, 'a'));
  EXPECT_EQ(window.message(), QString(80, 'a'));
  EXPECT_EQ(window.bytesText(), "80/80 Bytes");
  window.setMessage("줄1\n줄2\n줄3 ");
  EXPECT_EQ(window.message(), "줄1\n줄2\n줄3 ");
  // "줄1\n줄2\n줄3 " counts 12: three syllables at 2 bytes, three digits, two line breaks and the
  // space at 1 byte each.
  EXPECT_EQ(window.bytesText(), "12/80 Bytes");
  uitest::saveScreenshot(&window, "sms_compose");

  // The special characters go in at the caret.
  window.insertSpecialCharacter(ui::SpecialCharPicker::table()[0][0]);
  EXPECT_TRUE(window.message().startsWith("★")) << "the caret is at the start after the text was set";

  // Deleting asks first; "예" deletes.
  Answerer answers;
  // Rows 0 and 2 are 김영희 and 01055556666, so only 홍길동 remains.
  window.deleteRecipients({0, 2});
  EXPECT_EQ(answers.texts, std::vector<std::string>{"'번호 2개'를 삭제하시겠습니까?"});
  ASSERT_EQ(window.recipients().size(), 1u);
  EXPECT_EQ(window.recipients()[0].name, "홍길동");

  // No account: the send says so, nothing is sent, and the settings window
  // opens on its accounts tab.
  int settingsTab = -1;
  // Registered before send() opens the settings window modally; the handler records its tab and
  // rejects it.
  uitest::whenModal<ui::SmsSettingsWindow>([&settingsTab](ui::SmsSettingsWindow* env) {
    settingsTab = env->findChild<QTabWidget*>("TabEnv")->currentIndex();
    env->reject();
  });
  // With no account the send shows kNoAccountText, opens the settings window and leaves the
  // history as it was.
  window.send();
  EXPECT_EQ(answers.texts.back(), sms::kNoAccountText);
  EXPECT_TRUE(QTest::qWaitFor([&settingsTab] { return settingsTab >= 0; }, 5000));
  EXPECT_EQ(settingsTab, ui::SmsSettingsWindow::kAccounts);
  EXPECT_TRUE(window.history().size() == 1u);

  // Removing the entry also deletes its list file from smsout.
  window.deleteHistoryEntries({0});
  EXPECT_TRUE(window.history().empty());
  EXPECT_FALSE(base::fileExists(folder + "smsout/ca00001.lst"));
}

// The name header sorts ascending on a window's first click, whatever an
// earlier window was left at.
TEST_F(SmsWindowTest, EachWindowSortsItsRecipientsByNameAscendingOnTheFirstClick) {
  // The same context serves both windows; only the second round clicks twice to see the order
  // flip.
  ui::SmsContext ctx = context();
  for (int round = 0; round < 2; ++round) {
    ui::SmsWindow window(ctx);
    window.show();
    ASSERT_TRUE(window.addRecipient("홍길동", "01011112222"));
    ASSERT_TRUE(window.addRecipient("김영희", "01033334444"));
    QHeaderView* header = uitest::child<QTableWidget>(window, "GrdTo")->horizontalHeader();
    // 5 px into the header section of column 1, the name column.
    const QPoint name(header->sectionViewportPosition(1) + 5, 5);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, name);
    EXPECT_EQ(window.recipients().front().name, "김영희") << "window " << round;
    if (round == 1) {
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, name);
      EXPECT_EQ(window.recipients().front().name, "홍길동") << "the second click turns the order round";
    }
  }
}

TEST_F(SmsWindowTest, AddressTabBrowsesGroupsInitialsAndSearchesAndRecipientsArriveByDrag) {
  // Group gr00001 holds p1 and p3 through its list file; the two history entries make the later
  // one row 0.
  addressbook::sharedBook().groups = {{"gr00001", "가족"}};
  ASSERT_TRUE(base::makeDirectories(folder + "bees"));
  ASSERT_TRUE(base::writeLines(folder + "bees/gr00001.dat", {"p1", "p3"}));
  ASSERT_FALSE(sms::appendHistory(folder + "smsout", {"01077778888"}, 45000.5, "지난 문자").empty());
  ASSERT_FALSE(sms::appendHistory(folder + "smsout", {"01099990000", "01011112222"}, 45001.5, "둘째\n안부 문자").empty());
  ui::SmsContext ctx = context();
  QStringList opened;
  ctx.services.openUrl = [&opened](const QString& url) { opened << url; };
  ctx.services.geoConfig.mapBase = "http://map.test";
  settings.latitude = 35.5;
  settings.longitude = 129.25;
  ui::SmsWindow window(ctx);
  window.show();
  // The information pages open in the browser; the map is at the user's address.
  window.openInfoPage(ui::SmsWindow::kWeather);
  window.openInfoPage(ui::SmsWindow::kMyMap);
  // Weather opens a fixed address; the map joins mapBase, "/link/map/" and latitude,longitude from
  // the settings.
  EXPECT_EQ(opened, (QStringList{"https://www.weather.go.kr", "http://map.test/link/map/35.5,129.25"}));

  auto* tree = uitest::child<QTreeWidget>(window, "TreeGroups");
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "전체");
  ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
  EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "가족");
  // All members in name order: 김영희, 이사무, 홍길동.
  EXPECT_EQ(window.memberNames(), (QStringList{"김영희", "이사무", "홍길동"}));
  // A member's numbers: the mobile one is checked, a single number is.
  auto* members = uitest::child<QTableWidget>(window, "GrdMembers");
  // For 김영희 the mobile is checked and the landline is not; for 이사무 the only number, a landline, is
  // checked and the second box is hidden.
  members->setCurrentCell(0, 0);  // 김영희
  auto* first = uitest::child<QCheckBox>(window, "ChkNumber0");
  auto* second = uitest::child<QCheckBox>(window, "ChkNumber1");
  EXPECT_EQ(first->text(), "010-3333-4444");
  EXPECT_TRUE(first->isChecked());
  EXPECT_EQ(second->text(), "02-1234-5678");
  EXPECT_FALSE(second->isChecked());
  members->setCurrentCell(1, 0);  // 이사무
  EXPECT_EQ(first->text(), "031-123-4567");
  EXPECT_TRUE(first->isChecked());
  EXPECT_TRUE(second->isHidden());
  window.showGroup("gr00001");
  EXPECT_EQ(window.memberNames(), (QStringList{"이사무", "홍길동"}));
  // The initials tab at index 14 keeps the names under "하", here only 홍길동.
  window.showGroup("", 14);  // "하"
  EXPECT_EQ(window.memberNames(), QStringList{"홍길동"});
  EXPECT_EQ(uitest::child<QTabBar>(window, "TabInitials")->currentIndex(), 14);

  // Suggestions while typing; the search lists and shows the group.
  EXPECT_EQ(window.suggestNames("길"), QStringList{"홍길동"});
  auto* suggest = uitest::child<QListWidget>(window, "LbSuggest");
  EXPECT_FALSE(suggest->isHidden());
  // With suggestions open, reject() hides them and keeps the window open.
  window.reject();  // Escape closes the suggestions first
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(suggest->isHidden());
  // Searching selects the group containing the person found and resets the initials tab to 0.
  window.findPersons("홍");
  EXPECT_EQ(window.memberNames(), QStringList{"홍길동"});
  EXPECT_EQ(tree->currentItem()->text(0), "가족");
  EXPECT_EQ(uitest::child<QTabBar>(window, "TabInitials")->currentIndex(), 0);

  // A group brings its members with a mobile number.
  window.addGroupMembers("gr00001");
  ASSERT_EQ(window.recipients().size(), 1u);
  EXPECT_EQ(window.recipients()[0].name, "홍길동");

  // A history row dropped on the recipient grid brings all its numbers.
  ASSERT_EQ(window.history().size(), 2u);
  // Row 0 is the later entry, whose text has a line break.
  EXPECT_EQ(window.history()[0].text, "둘째\n안부 문자");
  {
    // The caller owns the drag data; dropping it adds 01099990000 and skips 01011112222, already
    // listed.
    std::unique_ptr<QMimeData> dragged(window.historyDrag(0));
    ASSERT_NE(dragged, nullptr);
    window.dropOnRecipients(*dragged);
  }
  ASSERT_EQ(window.recipients().size(), 2u) << "홍길동 is there already";
  EXPECT_EQ(window.recipients()[1].number, "01099990000");
  window.showGroup("");
  EXPECT_EQ(std::unique_ptr<QMimeData>(window.memberDrag(1)), nullptr) << "이사무 has no mobile number";
  // The whole-book group adds only 김영희: 홍길동 is already listed and 이사무 has no mobile.
  std::unique_ptr<QMimeData> group(window.groupDrag(""));
  window.dropOnRecipients(*group);
  EXPECT_EQ(window.recipients().size(), 3u) << "김영희 joins";

  // The history search jumps to the message found.
  EXPECT_EQ(window.suggestHistory("안부"), QStringList{"[23.03.16] 둘째 안부 문자"});
  window.jumpToHistory(0);
  EXPECT_EQ(window.currentHistoryRow(), 0);
  EXPECT_EQ(window.suggestHistory("지난"), QStringList{"[23.03.15] 지난 문자"});
  window.jumpToHistory(0);
  EXPECT_EQ(window.currentHistoryRow(), 1);
  uitest::saveScreenshot(&window, "sms_compose_address_tab");

  // A recipient without a name: the contact editor adds the person.
  ASSERT_TRUE(window.recipients()[1].name.empty());
  uitest::whenModal<ui::ContactEditor>([](ui::ContactEditor* editor) {
    // The editor gets a name in its first row and is confirmed with OK.
    auto* cells = editor->findChild<QTableWidget*>("HygMember");
    cells->item(0, ui::ContactEditor::kName)->setText("새친구");
    editor->findChild<QPushButton*>("BtnOk")->click();
  });
  window.addContactFor(1);
  EXPECT_EQ(window.recipients()[1].name, "새친구");
  const addressbook::AddressPerson* added =
      addressbook::findPersonByNumber(addressbook::sharedBook().persons, "01099990000");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->name, "새친구");
  addressbook::AddressBook stored;
  // Reloads from the program folder to show that the new person was saved, not only added in
  // memory.
  addressbook::AddressFolder::inProgramFolder(folder).load(stored, settings);
  EXPECT_NE(addressbook::findPersonByNumber(stored.persons, "01099990000"), nullptr) << "written to person.dat";
}

TEST_F(SmsWindowTest, PickersChooseCharactersAndSentFromNumbers) {
  // The stored number comes first, then the context's numbers as plain digits.
  ASSERT_TRUE(sms::addSentFrom(folder, "01077778888"));
  ui::SenderNumberPicker list(nullptr, folder, {"010-9876-5432", "02-555-1234"}, "01077778888");
  list.show();
  EXPECT_EQ(list.numbers(), (std::vector<std::string>{"01077778888", "01098765432", "025551234"}));
  uitest::saveScreenshot(&list, "sms_sent_from");
  {
    Answerer answers;
    list.check(0, true);
    list.check(2, true);
    // With rows 0 and 2 checked, the stored list keeps only the unchecked number.
    list.deleteChecked();
    EXPECT_EQ(answers.texts, std::vector<std::string>{"'번호 2개'를 삭제하시겠습니까?"});
  }
  EXPECT_EQ(sms::loadSentFrom(folder), (std::vector<std::string>{"01098765432"}));
  // The chosen number is returned with hyphens.
  list.choose(0);
  EXPECT_EQ(list.chosen(), "010-9876-5432");

  ui::SpecialCharPicker chars(nullptr);
  chars.show();
  uitest::saveScreenshot(&chars, "sms_special_chars");
  // Row 3, column 10 of the character table.
  chars.choose(3, 10);
  EXPECT_EQ(chars.chosen(), "◐");

  // The lookup names only 01011112222; the chosen entry comes back with hyphens.
  ui::RecipientListWindow together(nullptr, {"01011112222", "01099990000"},
                                 [](const std::string& n) { return n == "01011112222" ? "홍길동" : ""; });
  together.show();
  uitest::saveScreenshot(&together, "sms_recipient_list");
  together.choose(1);
  EXPECT_EQ(together.chosen(), "010-9999-0000");
}

TEST_F(SmsWindowTest, DraftsGoToAttendeesWithAMobileOrElseToTheUser) {
  // p1 gets an e-mail and a mobile; p3 gets an e-mail but has no mobile.
  addressbook::sharedBook().persons[0].email = "hong@example.com";
  addressbook::sharedBook().persons[2].email = "lee@example.com";  // no mobile
  const ui::SmsContext ctx = context();
  views::SmsDraft draft;
  draft.attendeeEmails = {"lee@example.com", "hong@example.com", "nobody@example.com"};
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // lee has no mobile and nobody is not in the book, so only 홍길동 is kept.
  EXPECT_EQ(ui::draftRecipients(ctx, draft), (Pairs{{"홍길동", "01011112222"}}));
  draft.attendeeEmails = {"lee@example.com"};
  // When no attendee has a mobile, the user's own number is used with an empty name.
  EXPECT_EQ(ui::draftRecipients(ctx, draft), (Pairs{{"", "010-9876-5432"}}));
  // toSelf sends to the user even though hong has a mobile.
  draft.toSelf = true;
  draft.attendeeEmails = {"hong@example.com"};
  EXPECT_EQ(ui::draftRecipients(ctx, draft), (Pairs{{"", "010-9876-5432"}}));
}

TEST(PhoneEdit, FormatsWhileTypingAndTakesOnlyDigits) {
  uitest::application();
  ui::PhoneNumberEdit edit;
  edit.show();
  // Hyphens come in as the number grows; lengths without a rule show it as typed.
  const char* steps[] = {"0",         "01",         "010",         "010-1",        "010-12",       "010-123",
                         "010-123-4", "010-123-45", "010-123-456", "010-123-4567", "010-1234-5678"};
  const QString digits = "01012345678";
  for (int i = 0; i < digits.size(); ++i) {
    // Each digit is followed by a letter and a hyphen, both dropped, so number() holds exactly the
    // digits typed so far.
    QTest::keyClick(&edit, digits[i].toLatin1());
    QTest::keyClick(&edit, 'x');  // letters and punctuation are dropped
    QTest::keyClick(&edit, '-');
    EXPECT_EQ(edit.text().toStdString(), steps[i]);
    EXPECT_EQ(edit.number(), digits.left(i + 1));
  }
}

TEST_F(SmsWindowTest, SendsThroughChollianAndLogsTheConfirmedSend) {
  // The portal reports 12 remaining messages and this number for the account.
  portals->addAccount("chollian", {"chol-window", "pw", 12, "01024681357"});
  accounts = {{0, 2, "chol-window", "pw", sessions->forCarrierType(2)}};
  ui::SmsContext ctx = context();
  ui::SmsWindow window(ctx);
  window.show();
  // An empty sender makes the portal's own number fill it.
  window.setSender("");
  window.addRecipient("", "010-1111-2222");
  window.addRecipient("", "01055556666");
  // The leading and trailing spaces are trimmed before sending; quotes, tags and the line break
  // are kept as they are.
  window.setMessage("  안녕 \"하세요\" <b>굵게</b>\n둘째 줄 ");
  Answerer answers;
  window.send();  // logs in first; the send follows when the login reports
  // Waits for a logged send or for more than one box, so a failure ends the wait early and its
  // last text is printed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.history().empty() || answers.texts.size() > 1; }, 60000))
      << window.statusText(1).toStdString();
  ASSERT_EQ(window.history().size(), 1u) << (answers.texts.empty() ? "" : answers.texts.back());
  // The count falls from 12 to 10 after two recipients.
  EXPECT_EQ(window.statusText(0), "[천리안] 남은 문자: 10");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !answers.texts.empty(); }, 2000));
  EXPECT_EQ(answers.texts, std::vector<std::string>{"notice"}) << "문자발송이 완료되었습니다.";
  const std::string sent = "안녕 \"하세요\" <b>굵게</b>\n둘째 줄";
  bool found = false;
  for (const smsportals::LogEntry& e : portals->log()) {
    if (e.kind != "send" || e.id != "chol-window") continue;
    found = true;
    EXPECT_EQ(e.text, sent);
    EXPECT_EQ(e.recipients, (std::vector<std::string>{"01011112222", "01055556666"}));
    EXPECT_EQ(e.sender, "01024681357") << "the portal's number fills an empty sender box";
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(window.history()[0].text, sent);
  EXPECT_EQ(window.history()[0].name, "홍길동");
  EXPECT_TRUE(window.history()[0].hasList);
  // A confirmed send clears recipients and message and stores the sender in the sent-from list.
  EXPECT_TRUE(window.recipients().empty());
  EXPECT_TRUE(window.message().isEmpty());
  EXPECT_EQ(sms::loadSentFrom(folder), (std::vector<std::string>{"01024681357"}));
  uitest::saveScreenshot(&window, "sms_compose_sent");
}

// A scripted Chollian portal: the window's send goes through the real
// session and coordinator, the pages answer from the script.
TEST_F(SmsWindowTest, APartialRefusalKeepsWhoDidNotGetItWithTheMessageAndSaysSo) {
  namespace js = web::scripts;
  // Pages opened by the session become scripted pages, and time moves only through advance().
  smstest::ManualHost scripted;
  sms::PortalConfig config = sms::PortalConfig::at("https://kt.test");
  config.chollian = "https://chol.test";
  config.chollianLogin = "https://login.chol.test";
  sms::CarrierSessions local(scripted, config, shortTiming());
  std::vector<sms::SmsAccount> localAccounts = {{0, 2, "user1", "pw", &local.chollian()}};
  // Built directly on the local sessions, with no address-book windows.
  ui::SmsContext ctx{local, localAccounts, folder, "010-9876-5432", "02-555-1234", &settings, {}, {}, nullptr};
  ui::SmsWindow window(ctx);
  window.show();
  window.setSender("0105551234");
  window.addRecipient("", "010-1111-2222");
  window.addRecipient("", "01033334444");
  window.setMessage("안녕");
  Answerer answers;
  window.send();  // logs in first
  // The send logs in first, opening exactly one page.
  ASSERT_EQ(scripted.pages.size(), 1u);
  smstest::ScriptedPage& page = scripted.lastPage();
  const std::string url = local.chollian().smsPageUrl();
  // The login page shows the form; the session fills user and password and submits, each script
  // answered "1".
  page.load(url, "천리안 SMS 로그인",
            {{js::bodyHtml(), "<form><input name=\"username\"><input name=\"passwd\"></form>"},
             {js::setInputByName("username", "user1"), "1"},
             {js::setInputByName("passwd", "pw"), "1"},
             {js::callFunction({}, "ExecuteSubmit"), "1"}});
  // The logged-in page reports 9 remaining messages and the sender's number.
  page.load(url, "천리안 SMS",
            {{js::bodyHtml(), "<b>USER1</b>님 <input name=\"remainFree\" value=\"9\">"},
             {js::inputByName("phone"), "0105551234"},
             {js::inputByName("remainFree"), "9"}});
  // Moving past one login-watch interval lets the session read the page and report the login.
  scripted.advance(shortTiming().loginWatchMs);
  // The scripts the send must run, each answered "1", are registered before the send resumes.
  page.answers = {{js::setTextAreaByName("msg", "안녕"), "1"},
                  {js::setInputByName("recv_temp", "01011112222"), "1"},
                  {js::setInputByName("recv_temp", "01033334444"), "1"},
                  {js::callFunction({}, "addRecv1"), "1"},
                  {js::setInputByName("phone", "0105551234"), "1"},
                  {js::callNumbers("sendMsg", {1, 1, 0}), "1"}};
  // The login's report presses send again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.ranScript(js::callNumbers("sendMsg", {1, 1, 0})); }, 2000));
  // The confirmation popup lists one refused number.
  page.openPopup()->load(config.chollian + "/mjoy/sms/confirm.php", "",
                         {{js::bodyHtml(), "문자가 전송되었습니다."}, {js::innerHtmlById({}, "failList"), "010-3333-4444"}});
  // Advances past the after-send and frame waits so the session reads the confirmation.
  scripted.advance(2 * shortTiming().afterSendMs + shortTiming().frameWaitMs * shortTiming().frameWaitPolls);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.texts.empty(); }, 2000));
  // The refused number is named with its address-book name.
  EXPECT_EQ(answers.texts,
            std::vector<std::string>{"다음 받는 사람에게는 문자가 전송되지 않았습니다: 김영희(010-3333-4444)"});
  ASSERT_EQ(window.history().size(), 1u);
  // The history keeps only the number that got the message, so it carries no list.
  EXPECT_EQ(window.history()[0].number, "01011112222");
  EXPECT_FALSE(window.history()[0].hasList) << "one number got it";
  // The refused recipient and the message stay for sending again.
  ASSERT_EQ(window.recipients().size(), 1u);
  EXPECT_EQ(window.recipients()[0].number, "01033334444");
  EXPECT_EQ(window.message(), "안녕") << "kept for sending again";
  // The count shows 8 where the page reported 9.
  EXPECT_EQ(window.statusText(0), "[천리안] 남은 문자: 8");
  uitest::saveScreenshot(&window, "sms_compose_refused");
}

}  // namespace
