// The mail windows on the offscreen platform: the alarm conditions window,
// the mail list in both forms against a private Dovecot (sorting, deleting
// through the trash mailbox, the periodic check), the new-mail notification,
// and the main window's mail timer writing its event to the Google stand-in.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "addressbook/address_book.h"
#include "app/lock_password.h"
#include "app/settings.h"
#include "base/files.h"
#include "base/text.h"
#include "support/dovecot_server.h"
#include "mail/mail_list.h"
#include "mail/new_mail_event.h"
#include "support/signed_in_main_window.h"
#include "support/time_zone.h"
#include "support/ui_test_support.h"
#include "sync/cache_store.h"
#include "sync/cache_text.h"
#include "ui/common/notice_sound.h"
#include "ui/mail/mail_alarm_window.h"
#include "ui/mail/mail_services.h"
#include "ui/mail/mail_watch_timer.h"
#include "ui/common/info_window.h"
#include "ui/common/notice_window.h"
#include "ui/common/unlock_window.h"
#include "ui/mail/mail_window.h"
#include "ui/main/reminder_controller.h"
#include "support/process_state.h"
#include "support/temp_folder.h"

namespace {

using uitest::child;

// Dovecot's sockets need a short folder (socket paths have a small limit).
std::string dovecotFolder() { return "/tmp/dbm-" + std::to_string(getpid()); }

// RFC 5322 date of the local time `hoursAgo` hours before now.
std::string mailDate(double hoursAgo) {
  // Subtracts whole seconds from now, truncating the product, so fractional hours work: 0.5 gives
  // 1800 seconds and 0.2 gives 720.
  const time_t t = time(nullptr) - static_cast<time_t>(hoursAgo * 3600);
  char buf[64];
  std::tm tm{};
  // Converts in the process's local zone, so the %z offset and the day of the Date header follow
  // whatever zone is in force while the test runs.
  localtime_r(&t, &tm);
  strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S %z", &tm);
  return buf;
}

// Builds an RFC 2047 encoded-word with Base64, so Korean names and subjects travel as plain ASCII
// in headers and are decoded back by the program's mail parser.
std::string encoded(const std::string& utf8) {
  return "=?UTF-8?B?" + QByteArray::fromStdString(utf8).toBase64().toStdString() + "?=";
}

// The static counter gives each message built in the process its own Message-ID; headers end with
// an empty CRLF line before the one-line body, as RFC 5322 requires.
std::string message(const std::string& from, const std::string& subject, double hoursAgo) {
  static int serial = 0;
  return "From: " + from + "\r\nTo: user@gmail.com\r\nSubject: " + encoded(subject) + "\r\nDate: " +
         mailDate(hoursAgo) + "\r\nMessage-ID: <" + std::to_string(++serial) + "@example.com>\r\n\r\nbody\r\n";
}

// Answers the next message boxes in turn with the buttons whose text starts
// with the given words, keeping what each box said.
void answerBoxes(std::vector<QString> buttons, std::vector<QString>* texts) {
  // Ends the chain once every word has been used; no handler is left waiting for a further box.
  if (buttons.empty()) return;
  // The lambda is mutable because it pops words from its own copy of the list; the caller's vector
  // is not touched.
  uitest::whenModal<QMessageBox>([buttons, texts](QMessageBox* box) mutable {
    texts->push_back(box->text());
    const QString wanted = buttons.front();
    buttons.erase(buttons.begin());
    for (QAbstractButton* b : box->buttons())
      if (b->text().startsWith(wanted)) {
        // The click is queued with a zero timer rather than made inside the handler, so it reaches
        // the box once its event loop is running; if no button text starts with the word, nothing
        // is clicked.
        QTimer::singleShot(0, b, &QAbstractButton::click);
        break;
      }
    // Re-arms for the next box with the remaining words, so {"아니요", "예"} answers two boxes in
    // succession, the first with No and the second with Yes.
    answerBoxes(buttons, texts);
  });
}

// An empty cell has no item; it reads as an empty string instead of dereferencing null.
QString cellText(QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text() : QString();
}

void clickCell(QTableWidget* grid, int row, int column) {
  // Clicks the centre of the cell's visual rectangle in viewport coordinates, so the click passes
  // through the view's normal mouse handling.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, column)).center());
}

void clickHeader(QTableWidget* grid, int column) {
  QHeaderView* header = grid->horizontalHeader();
  // Aims at the middle of the section horizontally and 8 pixels down, which lands inside the
  // header as long as it is taller than that.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, 8));
}

// Every height a mail list window is given, in order.
class MailListHeights : public QObject {
 public:
  // Filters on the application so that resize events of every widget pass through here; the
  // destructor removes the filter so no event reaches a destroyed object.
  MailListHeights() { qApp->installEventFilter(this); }
  ~MailListHeights() override { qApp->removeEventFilter(this); }
  std::vector<int> heights;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only resizes of a MailWindow are recorded; returning false lets every event carry on to its
    // target.
    if (event->type() == QEvent::Resize && qobject_cast<ui::MailWindow*>(watched))
      heights.push_back(static_cast<QResizeEvent*>(event)->size().height());
    return false;
  }
};

// A program folder and a settings file of the test's own; the shared lists empty.
class MailWindowBase : public ::testing::Test {
 protected:
  // Members are built in declaration order and destroyed in reverse, so the time zone declared
  // last is restored before the folder and environment are undone.
  testsupport::FreshSharedRecords records_;
  testsupport::ScopedEnvironment environment_;
  testsupport::TempFolder temp_;
  void SetUp() override {
    // The application object must exist before any widget is created in SetUp or the test body.
    uitest::application();
    root_ = temp_.path();
    std::filesystem::create_directories(root_ / "home");
    std::filesystem::create_directories(root_ / "cache");
    // The program looks for its home files here, so include.dat, exclude.dat and domain.dat are
    // read from and written to the temporary folder.
    environment_.set("DAYBOOK_HOME", (root_ / "home").string());
    app::settings().settingsFile = (root_ / "home" / "daybook.ini").string();
    app::settings().googleId = testsupport::DovecotServer::kUser;
    // Sound is off by default, which several tests rely on when they expect zero play requests.
    app::settings().alarmSound = false;
  }

  std::string home(const char* file) const { return (root_ / "home" / file).string(); }
  void writeLines(const char* file, const std::vector<std::string>& lines) {
    // An ASSERT inside a helper returns only from the helper; the test body carries on after a
    // failed write.
    ASSERT_TRUE(base::writeLines(home(file), lines));
  }

  std::filesystem::path root_;
  testsupport::ScopedTimeZone zone_{"Asia/Seoul"};
};

TEST_F(MailWindowBase, AlarmConditionsWindowKeepsWordsApartAndStoresEverything) {
  addressbook::AddressPerson known;
  known.name = "김철수";
  known.email = "kim@example.com";
  // Kim is added to the address book so that his mail stays reserved, whatever the word rules say.
  addressbook::sharedBook().persons.push_back(known);
  mail::MailEntry seminar, cancelled, friendMail;
  seminar.subject = "세미나 안내";
  cancelled.subject = "세미나 취소 안내";
  friendMail.subject = "점심";
  friendMail.senderAddress = "kim@example.com";
  // This entry starts out reserved; the window's recomputation on OK must keep it so.
  friendMail.reserved = true;
  mail::sharedMailList().entries = {seminar, cancelled, friendMail};

  ui::MailAlarmWindow window;
  window.show();
  auto* chkSubject = child<QCheckBox>(window, "ChkSubject");
  auto* edInclude = child<QLineEdit>(window, "EdInclude");
  auto* edExclude = child<QLineEdit>(window, "EdExclude");
  auto* edDomain = child<QLineEdit>(window, "EdDomain");
  auto* addIn = child<QPushButton>(window, "BtnAddIn");
  auto* addEx = child<QPushButton>(window, "BtnAddEx");
  auto* addDomain = child<QPushButton>(window, "BtnAddDomain");
  auto* delDomain = child<QPushButton>(window, "BtnDelDomain");
  auto* lbInclude = child<QListWidget>(window, "LbInclude");
  auto* lbExclude = child<QListWidget>(window, "LbExclude");
  auto* lbDomain = child<QListWidget>(window, "LbDomain");
  // The word boxes stay disabled until the subject rule is switched on.
  EXPECT_FALSE(edInclude->isEnabled()) << "the subject rule is off";

  chkSubject->click();
  // Surrounding spaces are trimmed before the word is added, and the box is cleared after adding.
  edInclude->setText(QStringLiteral("  세미나 "));
  ASSERT_TRUE(addIn->isEnabled());
  addIn->click();
  EXPECT_EQ(lbInclude->count(), 1);
  EXPECT_EQ(lbInclude->item(0)->text(), QStringLiteral("세미나"));
  EXPECT_TRUE(edInclude->text().isEmpty());
  edExclude->setText(QStringLiteral("취소"));
  QTest::keyClick(edExclude, Qt::Key_Return);
  EXPECT_EQ(lbExclude->count(), 1);
  EXPECT_TRUE(window.isVisible()) << "Enter in a word box adds the word, it does not confirm";

  std::vector<QString> said;
  // The answer is armed before the click, because the modal box would otherwise block the click
  // until it was closed.
  answerBoxes({QStringLiteral("확인")}, &said);
  // A word already in the include list is refused for the exclude list; the box explains and the
  // list stays at one word.
  edExclude->setText(QStringLiteral("세미나"));
  addEx->click();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], QStringLiteral("포함단어 리스트에 이미 있는 단어입니다."));
  EXPECT_EQ(lbExclude->count(), 1);

  child<QCheckBox>(window, "ChkDomain")->click();
  edDomain->setText(QStringLiteral("corp"));
  // The add button stays disabled until the text contains a dot.
  EXPECT_FALSE(addDomain->isEnabled()) << "a domain without a dot";
  edDomain->setText(QStringLiteral("corp.co.kr"));
  ASSERT_TRUE(addDomain->isEnabled());
  addDomain->click();
  edDomain->setText(QStringLiteral("shop.com"));
  addDomain->click();
  ASSERT_EQ(lbDomain->count(), 2);
  EXPECT_EQ(lbDomain->item(1)->text(), QStringLiteral("shop.com")) << "domains keep their entry order";
  uitest::saveScreenshot(&window, QStringLiteral("mail_alarm_window"));

  said.clear();
  // The first answer is No for a deletion covering both domains, so nothing goes; the second, Yes,
  // removes only the selected one.
  answerBoxes({QStringLiteral("아니요"), QStringLiteral("예")}, &said);
  lbDomain->selectAll();
  delDomain->click();
  EXPECT_EQ(lbDomain->count(), 2);
  lbDomain->clearSelection();
  lbDomain->item(1)->setSelected(true);
  delDomain->click();
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0], QStringLiteral("'도메인 2개'을 삭제하시겠습니까?"));
  EXPECT_EQ(said[1], QStringLiteral("'shop.com' 도메인을 삭제하시겠습니까?"));
  ASSERT_EQ(lbDomain->count(), 1);

  // Text that is not a number is stored as a period of 10.
  child<QLineEdit>(window, "EdInterval")->setText(QStringLiteral("자주"));
  child<QPushButton>(window, "BtnOk")->click();
  EXPECT_FALSE(window.isVisible());

  const app::AppSettings& s = app::settings();
  EXPECT_EQ(s.mailInterval, 10) << "a period that is not a number";
  EXPECT_TRUE(s.mailSubject);
  EXPECT_TRUE(s.mailDomain);
  // Word files are written in CP949 with CRLF line ends.
  EXPECT_EQ(*base::readBytes(home("include.dat")), base::utf8ToCp949("세미나") + "\r\n");
  EXPECT_EQ(*base::readBytes(home("exclude.dat")), base::utf8ToCp949("취소") + "\r\n");
  EXPECT_EQ(*base::readBytes(home("domain.dat")), "corp.co.kr\r\n");
  app::AppSettings reread;
  // Reading the settings file again shows that the values were written to disk, not only to
  // memory.
  app::loadSettings(reread, s.settingsFile);
  EXPECT_EQ(reread.mailInterval, 10);
  EXPECT_TRUE(reread.mailSubject);
  EXPECT_TRUE(reread.mailDomain);
  const std::vector<mail::MailEntry>& shared = mail::sharedMailList().entries;
  // On OK the reserved flags are worked out again: the first subject holds the include word, the
  // second also holds the exclude word, and the third keeps its flag through its sender.
  EXPECT_TRUE(shared[0].reserved) << "세미나 안내";
  EXPECT_FALSE(shared[1].reserved) << "세미나 취소 안내";
  EXPECT_TRUE(shared[2].reserved) << "a sender of the address book stays reserved";

  // The subject rule with no word left is stored as off.
  std::filesystem::remove(home("include.dat"));
  // With both word files gone, the new window opens with the rule checked but no words, and OK
  // stores the rule as off.
  std::filesystem::remove(home("exclude.dat"));
  ui::MailAlarmWindow again;
  again.show();
  EXPECT_TRUE(child<QCheckBox>(again, "ChkSubject")->isChecked());
  EXPECT_EQ(child<QListWidget>(again, "LbInclude")->count(), 0);
  child<QPushButton>(again, "BtnOk")->click();
  EXPECT_FALSE(app::settings().mailSubject);
}

// Calls to the new-mail event and the tray, as the program would make them.
struct Recorded {
  // Texts passed to the tray announcement, in call order.
  std::vector<QString> announced;
  // Summaries of the entries each calendar event would be built from.
  std::vector<std::string> summaries;
  // Addresses the window asked to open in a browser.
  std::vector<QUrl> opened;
};

class MailListWindowTest : public MailWindowBase {
 protected:
  void SetUp() override {
    MailWindowBase::SetUp();
    // The server lives in the short per-process folder that TearDown removes.
    server_ = std::make_unique<testsupport::DovecotServer>(dovecotFolder());
    // Points the program at the server's certificate authority file, so the mail connection
    // accepts the server's certificate.
    environment_.set("DAYBOOK_CA_FILE", server_->caFile());
    app::settings().mailSubject = true;
    // With this word and the subject rule on, only subjects that contain it are reserved.
    writeLines("include.dat", {"세미나"});
    // The account is built on each call, so it always reads the current server URL.
    services_.account = [this] {
      mail::ImapAccount a;
      a.url = server_->url();
      a.user = testsupport::DovecotServer::kUser;
      a.password = testsupport::DovecotServer::kPassword;
      // A short timeout keeps the stopped-server case quick.
      a.timeoutSeconds = 5;
      return a;
    };
    services_.cacheFolder = (root_ / "cache").string();
    services_.announce = [this](const QString& text) { recorded_.announced.push_back(text); };
    services_.sound = &sound_;
    services_.calendar = [] { return std::optional<ui::MailCalendar>(ui::MailCalendar{"primary", "Asia/Seoul"}); };
    // Records only the summary text; no calendar request is made.
    services_.sendEvent = [this](const ui::MailCalendar&, const std::vector<mail::MailEntry>& entries) {
      recorded_.summaries.push_back(mail::newMailSummary(entries));
    };
    services_.openUrl = [this](const QUrl& url) { recorded_.opened.push_back(url); };
  }
  void TearDown() override {
    // The server is shut down before its folder is removed.
    server_.reset();
    std::filesystem::remove_all(dovecotFolder());
  }

  int check() {
    // Runs one check against the server and then loads the shared list; in these tests the count
    // returned is 1, the single unread mail whose subject holds the include word.
    const mail::ImapOutcome outcome = ui::runMailCheck(services_);
    EXPECT_TRUE(outcome.ok()) << outcome.reason;
    return ui::loadSharedMailList(services_);
  }

  std::vector<std::string> inboxSubjects() {
    mail::InboxSnapshot inbox;
    // Reads the inbox directly from the server, independent of what the window shows.
    EXPECT_TRUE(mail::fetchInbox(services_.account(), inbox).ok());
    std::vector<std::string> subjects;
    for (const auto& m : inbox.messages) subjects.push_back(m.subject);
    return subjects;
  }

  std::unique_ptr<testsupport::DovecotServer> server_;
  ui::MailServices services_;
  ui::NoticeSound sound_;
  Recorded recorded_;
};

TEST_F(MailListWindowTest, FullFormSortsAndDeletesThroughTheTrash) {
  server_->addMessage("1", message(encoded("김철수") + " <kim@example.com>", "세미나 안내", 1), false);
  server_->addMessage("2", message("lee@example.com", "지난 소식", 48), false);
  server_->addMessage("3", message("park@corp.co.kr", "읽은 메일", 3), true);
  // Only the first subject holds the include word, so one reserved mail is counted.
  EXPECT_EQ(check(), 1);

  ui::MailWindow window(services_, mail::MailListForm::Full);
  // The window is sized to its full-form height before the rows are filled.
  window.resize(ui::MailWindow::kWidth, ui::MailWindow::kFullHeight);
  window.fillList();
  window.show();
  auto* grid = child<QTableWidget>(window, "HygMail");
  EXPECT_EQ(window.titleText(), QStringLiteral(" 전체 메일 - 3통"));
  ASSERT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(cellText(grid, 0, 2), QStringLiteral("세미나 안내")) << "newest first";
  // A sender with a display name is shown with the name in quotes before the address.
  EXPECT_EQ(cellText(grid, 0, 3), QStringLiteral("\"김철수\" <kim@example.com>"));
  EXPECT_TRUE(grid->item(0, 2)->font().bold()) << "new today";
  EXPECT_FALSE(grid->item(0, 1)->icon().isNull()) << "reserved by the subject rule";
  EXPECT_EQ(cellText(grid, 1, 3), QStringLiteral("park@corp.co.kr"));
  EXPECT_FALSE(grid->item(1, 2)->font().bold());
  EXPECT_EQ(cellText(grid, 2, 2), QStringLiteral("지난 소식"));
  EXPECT_FALSE(grid->item(2, 2)->font().bold()) << "two days old is never new";
  uitest::saveScreenshot(&window, QStringLiteral("mail_window_full"));

  // Column 4 is the date: the first click keeps the newest first and the second reverses the
  // order.
  clickHeader(grid, 4);
  EXPECT_EQ(cellText(grid, 0, 2), QStringLiteral("세미나 안내")) << "the first click keeps newest first";
  clickHeader(grid, 4);
  EXPECT_EQ(cellText(grid, 0, 2), QStringLiteral("지난 소식"));
  // Sorting by subject orders the Hangul syllables 세, 읽, 지, so the seminar mail comes first again.
  clickHeader(grid, 2);
  EXPECT_EQ(cellText(grid, 0, 2), QStringLiteral("세미나 안내")) << "subjects in order";

  child<QPushButton>(window, "BtnGmail")->click();
  ASSERT_EQ(recorded_.opened.size(), 1u);
  EXPECT_EQ(recorded_.opened[0].host(), QStringLiteral("mail.google.com"));

  // Rows 0 and 2 checked ("세미나 안내", "지난 소식"), asked once, moved to the trash.
  const int last = grid->rowCount() - 1;
  // A click in column 0 toggles that row's check mark; both marked rows go in a single deletion.
  clickCell(grid, 0, 0);
  clickCell(grid, last, 0);
  std::vector<QString> said;
  answerBoxes({QStringLiteral("예")}, &said);
  child<QPushButton>(window, "BtnDelete")->click();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], QStringLiteral("'2개 메일'을 삭제하시겠습니까?"));
  // After the move to the trash, the title and the grid drop to the one remaining mail.
  EXPECT_EQ(window.titleText(), QStringLiteral(" 전체 메일 - 1통"));
  EXPECT_EQ(cellText(grid, 0, 2), QStringLiteral("읽은 메일"));
  EXPECT_EQ(inboxSubjects(), std::vector<std::string>{"읽은 메일"});

  // With the server gone the row stays and the reason is told.
  server_->stop();
  said.clear();
  answerBoxes({QStringLiteral("예"), QStringLiteral("확인")}, &said);
  child<QPushButton>(window, "BtnDelete")->click();
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0], QStringLiteral("메일을 삭제하시겠습니까?"));
  EXPECT_EQ(said[1], QStringLiteral("메일 서버에 연결할 수 없습니다."));
  EXPECT_EQ(window.titleText(), QStringLiteral(" 전체 메일 - 1통"));
  EXPECT_EQ(grid->rowCount(), 1);
}

TEST_F(MailListWindowTest, NotificationFormKeepsEarlierNewMailsAndChecksAgain) {
  server_->addMessage("1", message("kim@example.com", "세미나 안내", 1), false);
  server_->addMessage("2", message("ad@shop.com", "오늘의 특가", 2), true);
  // Only the unread seminar mail is counted; the sale mail's subject lacks the include word.
  ASSERT_EQ(check(), 1);

  ui::MailWindow window(services_, mail::MailListForm::Notification);
  window.fillList();
  window.show();
  auto* grid = child<QTableWidget>(window, "HygMail");
  // The notification form lists only the new reserved mails.
  EXPECT_EQ(window.titleText(), QStringLiteral(" 새 예약메일 - 1통"));
  ASSERT_EQ(grid->rowCount(), 1);

  // The next check finds one more; the first is no longer new but stays listed.
  server_->addMessage("3", message("lee@example.com", "세미나 2부", 0.5), false);
  // Runs another check from within the open window, which adds the newly found mail to the list it
  // already shows.
  window.checkNow();
  EXPECT_EQ(window.titleText(), QStringLiteral(" 새 예약메일 - 2통"));
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(cellText(grid, 0, 2), QStringLiteral("세미나 2부"));
  EXPECT_TRUE(grid->item(1, 2)->font().bold()) << "new while the window was open";
  // The shared list no longer marks the earlier mail hot, but the window keeps it bold because it
  // arrived while the window was open.
  EXPECT_FALSE(mail::sharedMailList().entries[0].hot) << "the check itself no longer marks it";
  EXPECT_EQ(recorded_.announced, std::vector<QString>{QStringLiteral("새예약메일 - 1통")});
  // A sender without a display name appears in the summary by address.
  EXPECT_EQ(recorded_.summaries, std::vector<std::string>{"새예약메일 1통(lee@example.com)"});
  EXPECT_EQ(sound_.playRequests(), 0) << "AlarmSound is off";
  // Closed here so that showMailList below opens a window of its own.
  window.close();

  // Opened as the timer opens it: on top, centred, with its two timers,
  // sliding open downwards from its caption bar.
  bool seen = false;
  // Created before the window is shown, so the first height of the slide is captured.
  MailListHeights sizes;
  // The handler runs once the window is up; showMailList returns only after the handler has closed
  // it.
  uitest::whenModal<ui::MailWindow>([&](ui::MailWindow* shown) {
    seen = true;
    EXPECT_TRUE(shown->windowFlags() & Qt::WindowStaysOnTopHint);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Waits up to two seconds for the sliding animation to reach the full height.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown->height() == ui::MailWindow::kHeight; }, 2000));
    EXPECT_EQ(shown->geometry().center(), screen.center()) << "ends where it would stand without sliding";
    EXPECT_TRUE(child<QLabel>(*shown, "ImgNotify")->isVisible());
    // The off timer still has more than 170 seconds left.
    EXPECT_EQ(child<QTimer>(*shown, "TmrOff")->remainingTime() > 170'000, true);
    EXPECT_TRUE(child<QTimer>(*shown, "TmrRead")->isActive());
    uitest::saveScreenshot(shown, QStringLiteral("mail_window_notification"));
    shown->close();
  });
  ui::showMailList(nullptr, 0, 0, false, services_);
  EXPECT_TRUE(seen);
  ASSERT_GE(sizes.heights.size(), 2u);
  // The first recorded height is under half the final one, and the heights never shrink on the
  // way.
  EXPECT_LT(sizes.heights.front(), ui::MailWindow::kHeight / 2) << "starts closed";
  EXPECT_EQ(sizes.heights.back(), ui::MailWindow::kHeight);
  EXPECT_TRUE(std::is_sorted(sizes.heights.begin(), sizes.heights.end())) << "grows downwards only";
}

// The minimise button takes the program's windows down together; the list
// comes back with its owner, which it would otherwise leave blocked.
TEST_F(MailListWindowTest, MinimiseTakesTheOwnerAlongAndComesBackWithIt) {
  QWidget owner;
  owner.resize(300, 200);
  owner.show();
  ui::MailWindow window(services_, mail::MailListForm::Full, &owner);
  window.fillList();
  window.show();
  // The test stops here if the window has no minimise button.
  ASSERT_TRUE(window.minimiseButton());
  window.minimiseButton()->click();
  EXPECT_TRUE(owner.isMinimized());
  EXPECT_TRUE(window.isMinimized());
  // Restoring the owner also restores the list, which ends up visible and not minimised.
  owner.showNormal();
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(window.isVisible());
}

// Sound, phone alert and calendar: what each combination sends.
TEST_F(MailWindowBase, NotifyNewMailSoundAndEventFollowTheSettings) {
  mail::MailEntry e;
  e.senderAddress = "kim@example.com";
  e.hot = e.reserved = true;
  mail::sharedMailList().entries = {e};
  // Each case gives the settings and the calendar answer, then the sounds and events expected.
  struct Case {
    bool sound, sms, calendar;
    int plays, events;
  };
  // An event is sent only when the phone alert is on and a calendar is available; the sound
  // follows its own setting alone, and the announcement comes every time.
  for (const Case c : {Case{false, true, true, 0, 1}, Case{true, true, false, 1, 0}, Case{true, false, true, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << c.sound << c.sms << c.calendar);
    app::settings().alarmSound = c.sound;
    app::settings().alarmSms = c.sms;
    ui::NoticeSound sound;
    int events = 0;
    std::vector<QString> announced;
    ui::MailServices services;
    services.announce = [&](const QString& t) { announced.push_back(t); };
    services.sound = &sound;
    services.calendar = [&]() -> std::optional<ui::MailCalendar> {
      if (!c.calendar) return std::nullopt;
      return ui::MailCalendar{"primary", "Asia/Seoul"};
    };
    services.sendEvent = [&](const ui::MailCalendar&, const std::vector<mail::MailEntry>&) { ++events; };
    // One new reserved mail, so every case announces a count of one.
    ui::notifyNewMail(services, 1);
    EXPECT_EQ(sound.playRequests(), c.plays);
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(announced, std::vector<QString>{QStringLiteral("새예약메일 - 1통")});
  }
  // A refused event is told in the tray, not in a box.
  ui::MailServices refusing;
  std::vector<QString> announced;
  refusing.announce = [&](const QString& t) { announced.push_back(t); };
  refusing.calendar = [] { return std::optional<ui::MailCalendar>(ui::MailCalendar{"primary", "Asia/Seoul"}); };
  refusing.sendEvent = [](const ui::MailCalendar&, const std::vector<mail::MailEntry>&) {
    throw std::runtime_error("서버 요청 실패: 403 - forbidden");
  };
  app::settings().alarmSms = true;
  ui::notifyNewMail(refusing, 1);
  // The first announcement is the new mail; the second carries the server's refusal text.
  ASSERT_EQ(announced.size(), 2u);
  EXPECT_TRUE(announced[1].contains(QStringLiteral("403")));
}

// The main window signed in to the stand-in, its mail watch on a Dovecot.
class MainWindowMailTest : public uitest::SignedInMainWindowTest {
 protected:
  void SetUp() override {
    // The home folder is set before the base fixture builds the main window, so the window reads
    // its files from it.
    home_ = homeFolder_.path();
    environment_.set("DAYBOOK_HOME", home_);
    SignedInMainWindowTest::SetUp();
    server_ = std::make_unique<testsupport::DovecotServer>(dovecotFolder());
    // One file trusts both the stand-in's and Dovecot's throw-away authorities.
    const std::string both = (root_ / "both-ca.pem").string();
    // The two PEM files are joined into one, so one trust file covers both servers.
    std::ofstream(both) << *base::readBytes(getenv("DAYBOOK_CA_FILE")) << *base::readBytes(server_->caFile());
    environment_.set("DAYBOOK_CA_FILE", both);
    ASSERT_TRUE(base::writeLines(home_ + "/include.dat", {"세미나"}));
    app::AppSettings& s = app::settings();
    s.mailSubject = true;
    s.alarmEmail = true;
    s.alarmSound = false;
    s.alarmSms = true;
    // A period of 1 gives the 60000 ms interval the tests check.
    s.mailInterval = 1;
    // Empties the shared list, so no entries from earlier tests count as known mail.
    mail::sharedMailList() = mail::MailList{};
    ui::MailServices services;
    services.account = [this] {
      mail::ImapAccount a;
      a.url = server_->url();
      a.user = testsupport::DovecotServer::kUser;
      // The password is read on each call, so tests can make sign-in fail and then succeed again.
      a.password = password_;
      a.timeoutSeconds = 5;
      return a;
    };
    services.cacheFolder = session_->cacheFolder();
    services.openUrl = [this](const QUrl& url) { opened_.push_back(url); };
    services.sendEvent = [this](const ui::MailCalendar& calendar, const std::vector<mail::MailEntry>& entries) {
      // Sends a real event through the signed-in session, using the calendar's id and time zone.
      mail::sendNewMailEvent(*session_, calendar.id, calendar.timeZone, entries, base::now());
    };
    main_->setMailServices(std::move(services));
  }
  void TearDown() override {
    server_.reset();
    std::filesystem::remove_all(dovecotFolder());
    SignedInMainWindowTest::TearDown();
  }

  ui::MailWatch& watch() { return *main_->mailWatch(); }

  testsupport::TempFolder homeFolder_;
  std::string home_;
  std::string password_ = testsupport::DovecotServer::kPassword;
  std::vector<QUrl> opened_;
  std::unique_ptr<testsupport::DovecotServer> server_;
  testsupport::ScopedTimeZone zone_{"Asia/Seoul"};
};

TEST_F(MainWindowMailTest, TimerNotifiesWritesTheEventAndSurvivesFailures) {
  auto* button = child<QPushButton>(*main_, "BtnMail");
  EXPECT_TRUE(button->isEnabled());
  EXPECT_TRUE(button->toolTip().isEmpty());
  ASSERT_TRUE(watch().timer()->isActive());
  EXPECT_EQ(watch().timer()->interval(), 60'000);

  // A refused sign-in switches the watch off, without a box from the timer.
  password_ = "wrong";
  // A refused sign-in turns the mail setting off and stops the timer, without showing a box.
  watch().TmrMailTimer();
  EXPECT_FALSE(app::settings().alarmEmail);
  EXPECT_FALSE(watch().timer()->isActive());
  EXPECT_TRUE(button->isEnabled());
  password_ = testsupport::DovecotServer::kPassword;
  app::settings().alarmEmail = true;
  // After the setting is switched back on, a settings change restarts the timer.
  watch().settingsChanged();
  ASSERT_TRUE(watch().timer()->isActive());

  server_->addMessage("1", message(encoded("김철수") + " <kim@example.com>", "세미나 안내", 0.2), false);
  QString title;
  uitest::whenModal<ui::MailWindow>([&](ui::MailWindow* shown) {
    title = shown->titleText();
    shown->close();
  });
  // Taken before the check, so the event's start can be matched against either side of a minute
  // boundary.
  const base::DateTime before = base::now();
  // The count already includes the chime played at load, so equality later means this check played
  // nothing.
  const int sounds = main_->reminders()->sound().playRequests();  // the briefing's chime at load
  watch().TmrMailTimer();
  EXPECT_EQ(title, QStringLiteral(" 새 예약메일 - 1통"));
  EXPECT_EQ(main_->reminders()->sound().playRequests(), sounds) << "AlarmSound is off";
  EXPECT_TRUE(watch().timer()->isActive());
  EXPECT_TRUE(button->isEnabled());

  // The event is on the first calendar, tagged, two minutes ahead.
  const auto queued = gsync::readCacheLines(session_->cacheFolder() + "/delevents.txt");
  ASSERT_TRUE(queued && queued->size() == 1u) << "the event is queued for deletion at exit";
  const std::string line = queued->front();
  const std::string calendar = line.substr(0, line.find('|'));
  const std::string id = line.substr(line.find('|') + 1);
  const base::HttpResponse answer = get("/calendar/v3/calendars/" + calendar + "/events/" + id);
  ASSERT_EQ(answer.status, 200) << answer.body;
  const nlohmann::json event = nlohmann::json::parse(answer.body);
  EXPECT_EQ(event["summary"], "새예약메일 1통(김철수)");
  EXPECT_EQ(event["extendedProperties"]["private"][gsync::kMailEventTag], "1");
  EXPECT_EQ(event["reminders"]["overrides"][0]["minutes"], 1);
  const std::string start = event["start"]["dateTime"];
  std::vector<std::string> expected;
  for (double at : {before, base::now()}) {
    // DateTime counts in days, so 2.0/1440 adds two minutes; for example 10:59:30 becomes
    // 11:01:30, which gives the prefix "…T11:01".
    const base::DateTime t = at + 2.0 / 1440;
    const base::Date d = base::decodeDate(t);
    const base::Time tm = base::decodeTime(t);
    expected.push_back(base::format("%04d-%02d-%02dT%02d:%02d", d.year, d.month, d.day, tm.hour, tm.minute));
  }
  // rfind with position 0 tests for a prefix, so either candidate minute is accepted.
  EXPECT_TRUE(start.rfind(expected[0], 0) == 0 || start.rfind(expected[1], 0) == 0) << start;

  // "메일": the full form below the button.
  uitest::whenModal<ui::MailWindow>([&](ui::MailWindow* shown) {
    title = shown->titleText();
    EXPECT_FALSE(shown->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown->height() == ui::MailWindow::kFullHeight; }, 2000));
    shown->close();
  });
  // The button opens the full form, which is not kept on top and slides to its full height.
  button->click();
  EXPECT_EQ(title, QStringLiteral(" 전체 메일 - 1통"));
  EXPECT_TRUE(watch().timer()->isActive());

  // An outage: no box, the watch stays on and tries at the next period.
  server_->stop();
  // An outage keeps the setting and the timer on, so the watch tries again at the next period.
  watch().TmrMailTimer();
  EXPECT_TRUE(app::settings().alarmEmail);
  EXPECT_TRUE(watch().timer()->isActive());
  EXPECT_TRUE(button->isEnabled());
}

// Locked: no check runs, so no subject reaches the screen; the check that
// fell due meanwhile runs once the lock is off.
TEST_F(MainWindowMailTest, LockPausesTheWatchAndTheDueCheckRunsAtUnlock) {
  server_->addMessage("1", message("kim@example.com", "세미나 안내", 0.2), false);
  const std::string mailsFile = session_->cacheFolder() + "/mails.dat";
  // With a lock password set, unlocking goes through the password window.
  app::settings().lockHash = app::hashLockPassword("pw");
  auto* lock = child<QCheckBox>(*main_, "ChkLock");
  // The password answer is armed before the lock box is clicked, since the window is modal.
  const auto unlock = [&] {
    uitest::whenModal<ui::UnlockWindow>([](ui::UnlockWindow* dialog) {
      dialog->EdPassword->setText(QStringLiteral("pw"));
      dialog->BtnOk->click();
    });
    lock->click();
    ASSERT_FALSE(main_->isLocked());
  };

  // Not yet due: the timer goes on with the time it had left.
  ASSERT_TRUE(watch().timer()->isActive());
  lock->click();
  ASSERT_TRUE(main_->isLocked());
  EXPECT_TRUE(watch().paused());
  EXPECT_FALSE(watch().timer()->isActive());
  unlock();
  EXPECT_TRUE(watch().timer()->isActive());
  // More than 50 seconds left shows the timer went on with the time it had left rather than
  // restarting from zero.
  EXPECT_GT(watch().timer()->remainingTime(), 50'000);

  QString title;
  uitest::whenModal<ui::MailWindow>([&](ui::MailWindow* shown) {
    title = shown->titleText();
    shown->close();
  });
  // A 50 ms period makes the check fall due while the screen is locked.
  watch().timer()->start(50);
  lock->click();
  // 300 ms is well past the due time, so a check would have written the mail cache by now.
  QTest::qWait(300);
  EXPECT_FALSE(std::filesystem::exists(mailsFile)) << "no check while locked";
  EXPECT_TRUE(title.isEmpty()) << "no mail list over the locked screen";
  unlock();
  // The due check runs after unlocking; the wait allows up to ten seconds for it to reach the
  // server.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !title.isEmpty(); }, 10'000));
  EXPECT_EQ(title, QStringLiteral(" 새 예약메일 - 1통"));
  EXPECT_TRUE(std::filesystem::exists(mailsFile));
  // After the pending check, the timer returns to the full 60000 ms period.
  EXPECT_EQ(watch().timer()->interval(), 60'000) << "back to the whole period";
}

// "메일" refused by the server: the reason in a notice, then the Gmail help
// with the account security page; no box.
TEST_F(MainWindowMailTest, RefusedSignInIsToldInANoticeThenTheHelp) {
  password_ = "wrong";
  std::vector<QString> boxes;
  // Polls every 10 ms for a modal message box, notes its text and rejects it, so an unexpected box
  // cannot block the click.
  QTimer boxWatch;  // a box would block the click: note it and close it
  boxWatch.setInterval(10);
  QObject::connect(&boxWatch, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxes.push_back(box->text());
      box->reject();
    }
  });
  boxWatch.start();
  child<QPushButton>(*main_, "BtnMail")->click();
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(app::settings().alarmEmail) << "the watch is off";
  EXPECT_FALSE(watch().timer()->isActive());

  const ui::ReminderController& reminders = *main_->reminders();
  QStringList noticed;
  // Collects the text of every notice slot that is in use, each joined into one line.
  for (int slot = 0; slot < views::NoticeSlots::kCount; ++slot)
    if (const ui::NoticeWindow* notice = reminders.notice(slot)) noticed << notice->lines().join(QChar(' '));
  EXPECT_TRUE(noticed.join(QChar('\n')).contains(QStringLiteral("로그인을 거부했습니다"))) << noticed.join(QChar('\n')).toStdString();

  ui::InfoWindow* help = nullptr;
  // Picks the visible help window among the top-level widgets.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* info = qobject_cast<ui::InfoWindow*>(w); info && info->isVisible()) help = info;
  ASSERT_NE(help, nullptr);
  // The account security page is the only address opened.
  EXPECT_EQ(opened_, std::vector<QUrl>{QUrl(ui::accountSecurityPage())});
  help->close();
}

}  // namespace
