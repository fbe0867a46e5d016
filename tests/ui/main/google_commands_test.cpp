// The main window's commands that need no editor window, sent to the Google
// stand-in over real sockets: the window, the connection window, the session
// and the connection are put together as the program does, the stored
// session loads the demo account, and the test clicks.
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/settings.h"
#include "base/datetime.h"
#include "base/http.h"
#include "support/standin_config.h"
#include "standin.h"
#include "support/signed_in_main_window.h"
#include "support/ui_test_support.h"
#include "sync/google_session.h"
#include "ui/google/navigate_window.h"
#include "ui/main/google_connection.h"
#include "ui/main/main_views.h"
#include "ui/main/main_window.h"
#include "ui/month/month_calendar.h"
#include "ui/main/tray_controller.h"
#include "ui/main/reminder_controller.h"
#include "ui/main/calendar_tree.h"
#include "ui/main/schedule_list.h"
#include "ui/media/song_list_window.h"
#include "ui/common/notice_sound.h"
#include <QTextBrowser>
#include "ui/common/env_window.h"
#include "ui/common/notice_window.h"
#include <QAction>
#include <QSpinBox>
#include <QCheckBox>
#include "views/item_views.h"
#include "ui/calendar/event_window.h"
#include "support/process_state.h"
#include <QLineEdit>

namespace {

using uitest::child;

const std::string kFamily = "c_1f8d4e6a9b2c3d5e7f0a1b2c3d4e5f6a@group.calendar.google.com";
const std::string kFamilyMeeting = "6f8h0j2l4n6p8r0t2v4a6c8e0g";  // "가족 모임"
const std::string kWork = "c_7a3e9b1d5f2c8e4a6b0d2f4e6a8c0e2b@group.calendar.google.com";

using uitest::AnsweringPrompter;

class GoogleCommandsTest : public uitest::SignedInMainWindowTest {
 protected:
  void SetUp() override {
    SignedInMainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    grid_ = child<QTableWidget>(*main_, "HygPlan");
    tree_ = child<QTreeWidget>(*main_, "TvList");
  }

  // Someone changes the family meeting elsewhere: its etag on Google moves on.
  void changeOnServer(const QString& title) {
    base::CurlHttpClient client;
    base::HttpRequest request;
    request.method = "PATCH";
    request.url = server_->baseUrl() + "/calendar/v3/calendars/" + kFamily + "/events/" + kFamilyMeeting;
    request.headers = {{"Authorization", "Bearer " + token_}, {"Content-Type", "application/json"}};
    request.body = "{\"summary\": \"" + title.toStdString() + "\"}";
    ASSERT_EQ(client.send(request).status, 200);
  }

  int rowOf(const QString& title) const {
    for (int r = 0; r < grid_->rowCount(); ++r)
      if (const QTableWidgetItem* cell = grid_->item(r, 2); cell && cell->text() == title) return r;
    return -1;
  }

  void clickCell(int row, int column) {
    const QRect rect = grid_->visualRect(grid_->model()->index(row, column));
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, rect.center());
  }

  QTreeWidgetItem* nodeNamed(const QString& name) const {
    const QList<QTreeWidgetItem*> found = tree_->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
  }

  std::string taskId(const std::string& title) const {
    for (const auto& item : main_->views()->store()->items())
      if (item->title == title && item->list && item->list->isTaskList) return item->id;
    return {};
  }

  QTableWidget* grid_ = nullptr;
  QTreeWidget* tree_ = nullptr;
};

// The month calendar shows a mark for the item.
bool marksItem(const ui::MonthCalendar& month, const std::string& id) {
  for (const std::string& entry : month.cellItems())
    if (entry.size() > id.size() && entry.compare(entry.size() - id.size(), id.size(), id) == 0 &&
        entry[entry.size() - id.size() - 1] == '=')
      return true;
  return false;
}

bool goneOrCancelled(const base::HttpResponse& answer) {
  return answer.status == 404 || answer.status == 410 ||
         answer.body.find("\"cancelled\"") != std::string::npos;
}

// The connection carries out the deletions, the task toggle and, through the
// editor windows, new and changed items and lists; the text message button
// stays off with the hint until a compose window is given.
TEST_F(GoogleCommandsTest, OfferedCommandsAreOnAndTheOthersSayWhyNot) {
  const QString notReady = QString::fromUtf8(ui::MainWindow::kNotReadyHint);
  for (const char* name : {"BtnListAdd", "BtnListDel", "BtnItemDel", "BtnItemAdd", "BtnItemEdit"}) {
    const auto* button = child<QAbstractButton>(*main_, name);
    EXPECT_TRUE(button->isEnabled()) << name;
    EXPECT_FALSE(button->toolTip().contains(notReady)) << name;
  }
  for (const char* name : {"BtnSms"}) {
    const auto* button = child<QAbstractButton>(*main_, name);
    EXPECT_FALSE(button->isEnabled()) << name;
    EXPECT_TRUE(button->toolTip().contains(notReady)) << name;
  }
}

// The "문자" button hands the selected event to the compose window; the event
// window's "문자" hands over its attendees.
TEST_F(GoogleCommandsTest, TextMessageButtonsOpenTheComposeWindowWithTheItem) {
  std::vector<views::SmsDraft> drafts;
  connection_->setSmsOpener([&drafts](const views::SmsDraft& draft) { drafts.push_back(draft); });
  auto* sms = child<QPushButton>(*main_, "BtnSms");
  EXPECT_TRUE(sms->isEnabled());
  clickCell(rowOf(QStringLiteral("가족 모임")), 2);
  sms->click();
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_NE(drafts[0].text.find("[가족 모임]"), std::string::npos) << drafts[0].text;

  uitest::whenModal<ui::EventWindow>([](ui::EventWindow* window) {
    child<QLineEdit>(*window, "EdAttendee")->setText("a@example.com; b@example.com");
    auto* button = child<QPushButton>(*window, "BtnSMS");
    EXPECT_TRUE(button->isEnabled());
    button->click();
    window->close();
  });
  child<QPushButton>(*main_, "BtnItemEdit")->click();
  ASSERT_EQ(drafts.size(), 2u);
  EXPECT_EQ(drafts[1].attendeeEmails, (std::vector<std::string>{"a@example.com", "b@example.com"}));
  EXPECT_EQ(drafts[1].text.rfind("[가족 모임]", 0), 0u) << drafts[1].text;
}

TEST_F(GoogleCommandsTest, DeletingAnEventRemovesItsRowAndTheServersEvent) {
  ASSERT_EQ(get("/calendar/v3/calendars/" + kFamily + "/events/" + kFamilyMeeting).status, 200);
  auto* month = child<ui::MonthCalendar>(*main_, "ImgSchedule");
  month->showMonth(main_->views()->store()->findItem(kFamilyMeeting)->start);
  ASSERT_TRUE(marksItem(*month, kFamilyMeeting));
  const int row = rowOf(QStringLiteral("가족 모임"));
  ASSERT_GE(row, 0);
  clickCell(row, 2);
  ASSERT_EQ(grid_->currentRow(), row);

  child<QPushButton>(*main_, "BtnItemDel")->click();

  ASSERT_EQ(prompter_.asked.size(), 1u);
  EXPECT_TRUE(warnings_.empty()) << warnings_.front().toStdString();
  EXPECT_EQ(rowOf(QStringLiteral("가족 모임")), -1);
  EXPECT_EQ(main_->views()->store()->findItem(kFamilyMeeting), nullptr);
  EXPECT_TRUE(goneOrCancelled(get("/calendar/v3/calendars/" + kFamily + "/events/" + kFamilyMeeting)));
  EXPECT_FALSE(marksItem(*month, kFamilyMeeting));  // the month was built again
  // The other rows are still there, and nothing points at the removed record.
  EXPECT_GE(rowOf(QStringLiteral("관리비 납부")), 0);
  EXPECT_NE(grid_->currentItem(), nullptr);
}

// The event changed on Google after it was read: the deletion sent with the
// cached etag is refused (412) and the user is asked; "yes" deletes it all
// the same.
TEST_F(GoogleCommandsTest, ChangedEventIsDeletedWhenTheUserChoosesToOverwrite) {
  changeOnServer(QStringLiteral("가족 모임 (장소 변경)"));
  clickCell(rowOf(QStringLiteral("가족 모임")), 2);

  child<QPushButton>(*main_, "BtnItemDel")->click();

  ASSERT_EQ(prompter_.asked.size(), 2u);  // the deletion, then the conflict
  EXPECT_EQ(prompter_.asked[1].toStdString(), gsync::conflictText());
  EXPECT_TRUE(warnings_.empty()) << warnings_.front().toStdString();
  EXPECT_EQ(rowOf(QStringLiteral("가족 모임")), -1);
  EXPECT_TRUE(goneOrCancelled(get("/calendar/v3/calendars/" + kFamily + "/events/" + kFamilyMeeting)));
}

// "No" keeps the server's event and reads the calendar again from Google.
TEST_F(GoogleCommandsTest, ChangedEventIsReadAgainWhenTheUserDeclines) {
  changeOnServer(QStringLiteral("가족 모임 (장소 변경)"));
  clickCell(rowOf(QStringLiteral("가족 모임")), 2);
  struct DeclineConflict : AnsweringPrompter {
    bool ask(QWidget* owner, const QString& text) override {
      AnsweringPrompter::ask(owner, text);
      return asked.size() == 1;  // yes to the deletion, no to the overwrite
    }
  } prompter;
  main_->views()->setPrompter(&prompter);
  server_->clearLog();

  child<QPushButton>(*main_, "BtnItemDel")->click();
  main_->views()->setPrompter(&prompter_);

  ASSERT_EQ(prompter.asked.size(), 2u);
  EXPECT_EQ(get("/calendar/v3/calendars/" + kFamily + "/events/" + kFamilyMeeting).status, 200);
  bool reread = false;
  for (const standin::LogEntry& entry : server_->log())
    reread |= entry.method == "GET" && entry.path == "/calendar/v3/calendars/" + kFamily + "/events";
  EXPECT_TRUE(reread);
  // The row shows what Google holds now.
  EXPECT_NE(main_->views()->store()->findItem(kFamilyMeeting), nullptr);
  EXPECT_EQ(rowOf(QStringLiteral("가족 모임")), -1);
  EXPECT_GE(rowOf(QStringLiteral("가족 모임 (장소 변경)")), 0);
}

// A refused deletion is shown in Korean and changes nothing here.
TEST_F(GoogleCommandsTest, RefusedDeletionIsShownAndKeepsTheRow) {
  standin::Fault refused;
  refused.path = "/calendar/v3/calendars/*/events/" + kFamilyMeeting;
  refused.method = "DELETE";
  refused.status = 403;
  server_->addFault(refused);
  clickCell(rowOf(QStringLiteral("가족 모임")), 2);

  child<QPushButton>(*main_, "BtnItemDel")->click();

  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_TRUE(warnings_.front().startsWith(QStringLiteral("서버 요청 실패: 403"))) << warnings_.front().toStdString();
  EXPECT_EQ(prompter_.asked.size(), 1u);  // no conflict question
  EXPECT_GE(rowOf(QStringLiteral("가족 모임")), 0);
  EXPECT_NE(main_->views()->store()->findItem(kFamilyMeeting), nullptr);
  EXPECT_EQ(get("/calendar/v3/calendars/" + kFamily + "/events/" + kFamilyMeeting).status, 200);
  EXPECT_TRUE(child<QPushButton>(*main_, "BtnItemDel")->isEnabled());
}

TEST_F(GoogleCommandsTest, ClickingATasksDoneMarkCompletesItOnTheServer) {
  const std::string id = taskId("보고서 초안 작성");
  ASSERT_FALSE(id.empty());
  const std::string list = main_->views()->store()->findItem(id)->list->id;
  const std::string path = "/tasks/v1/lists/" + list + "/tasks/" + id;
  ASSERT_EQ(get(path).body.find("\"completed\""), std::string::npos);

  clickCell(rowOf(QStringLiteral("보고서 초안 작성")), 3);

  EXPECT_TRUE(warnings_.empty()) << warnings_.front().toStdString();
  const base::HttpResponse after = get(path);
  EXPECT_EQ(after.status, 200);
  EXPECT_NE(after.body.find("\"completed\""), std::string::npos) << after.body;
  EXPECT_TRUE(views::isDone(*main_->views()->store()->findItem(id)));

  // A second click opens it again.
  clickCell(rowOf(QStringLiteral("보고서 초안 작성")), 3);
  EXPECT_NE(get(path).body.find("\"needsAction\""), std::string::npos);
}

TEST_F(GoogleCommandsTest, DeletingACalendarRemovesItFromTheTreeAndTheServer) {
  QTreeWidgetItem* node = nodeNamed(QStringLiteral("회사 일정"));
  ASSERT_NE(node, nullptr);
  ASSERT_GE(rowOf(QStringLiteral("월간 전체 회의")), 0);
  QTest::mouseClick(tree_->viewport(), Qt::LeftButton, {}, tree_->visualItemRect(node).center());
  ASSERT_EQ(tree_->currentItem(), node);

  child<QPushButton>(*main_, "BtnListDel")->click();

  ASSERT_EQ(prompter_.asked.size(), 1u);
  EXPECT_TRUE(warnings_.empty()) << warnings_.front().toStdString();
  EXPECT_EQ(nodeNamed(QStringLiteral("회사 일정")), nullptr);
  EXPECT_EQ(main_->views()->store()->findList(kWork), nullptr);
  EXPECT_EQ(rowOf(QStringLiteral("월간 전체 회의")), -1);
  EXPECT_GE(rowOf(QStringLiteral("가족 모임")), 0);
  EXPECT_EQ(get("/calendar/v3/calendars/" + kWork).status, 404);
  EXPECT_EQ(get("/calendar/v3/users/me/calendarList/" + kWork).status, 404);
}

// Changes made on the phone or the web reach the rows and the month marks
// with the next refresh, without reading everything again.
TEST_F(GoogleCommandsTest, ChangesMadeElsewhereArriveWithTheNextRefresh) {
  EXPECT_TRUE(connection_->syncTimer().started());
  changeOnServer(QStringLiteral("가족 모임 (장소 변경)"));
  ASSERT_TRUE(server_->addEvents(kFamily, {{{"id", "kimjang2025"},
                                           {"summary", "김장 나눔"},
                                           {"start", {{"date", "2025-03-22"}}},
                                           {"end", {{"date", "2025-03-23"}}}}}));
  server_->clearLog();
  QSignalSpy refreshed(&connection_->syncTimer(), &ui::SyncTimer::refreshed);

  ASSERT_TRUE(connection_->syncTimer().refreshNow());
  ASSERT_EQ(refreshed.count(), 1);
  EXPECT_EQ(refreshed.front().front().toInt(), 2);
  EXPECT_GE(rowOf(QStringLiteral("가족 모임 (장소 변경)")), 0);
  EXPECT_GE(rowOf(QStringLiteral("김장 나눔")), 0);
  auto* month = child<ui::MonthCalendar>(*main_, "ImgSchedule");
  month->showMonth(base::encodeDate(2025, 3, 1));
  EXPECT_TRUE(marksItem(*month, "kimjang2025"));
  for (const standin::LogEntry& entry : server_->log())
    if (entry.path.size() > 7 && entry.path.compare(entry.path.size() - 7, 7, "/events") == 0)
      EXPECT_NE(entry.query.find("syncToken="), std::string::npos) << entry.path;
}

// "지금 동기화" in the tray menu reads the changes at once and says what came;
// the settings window's choices reach the timer.
TEST_F(GoogleCommandsTest, SyncOnDemandSaysWhatCameAndTheSettingsReachTheTimer) {
  QAction* sync = main_->tray()->ActSync;
  ASSERT_TRUE(sync->isEnabled());
  changeOnServer(QStringLiteral("가족 모임 (온라인)"));
  QString said;
  uitest::whenModal<ui::NoticeWindow>([&said](ui::NoticeWindow* message) {
    said = message->lines().join('\n');
    message->BtnOk->click();
  });
  sync->trigger();
  EXPECT_EQ(said, QStringLiteral("구글에서 바뀐 내용 1건을 반영하였습니다."));
  EXPECT_GE(rowOf(QStringLiteral("가족 모임 (온라인)")), 0);

  // A failure is told, and nothing changes.
  standin::Fault down;
  down.path = "/calendar/v3/users/me/calendarList";
  down.status = 403;
  server_->addFault(down);
  sync->trigger();
  ASSERT_EQ(prompter_.refused.size(), 1u);
  EXPECT_TRUE(prompter_.refused.front().startsWith(QStringLiteral("서버 요청 실패: 403")));

  // The settings window: no periodic reading, and the cache kept at exit.
  uitest::whenModal<ui::SettingsWindow>([](ui::SettingsWindow* settings) {
    EXPECT_TRUE(settings->BtnSyncNow->isEnabled());
    settings->SpnSyncMinutes->setValue(0);
    settings->ChkKeepCache->setChecked(true);
    settings->BtnOk->click();
  });
  child<QAbstractButton>(*main_, "BtnEnv")->click();
  EXPECT_EQ(connection_->syncTimer().minutes(), 0);
  EXPECT_FALSE(connection_->syncTimer().active());
  EXPECT_TRUE(app::settings().keepCache);
}

// The settings window, however it closes, reads the calendars again: nothing
// while they are loaded, the calendar list from Google when its file is gone.
TEST_F(GoogleCommandsTest, ClosingTheSettingsWindowReadsTheCalendarListOnlyWhenItsFileIsMissing) {
  const std::filesystem::path calendarFile =
      std::filesystem::path(main_->views()->store()->folder()) / "calendar.txt";
  ASSERT_TRUE(std::filesystem::exists(calendarFile));
  const std::size_t leaves = child<ui::CalendarTree>(*main_, "TvList")->leaves().size();
  const auto listRequests = [this] {
    int n = 0;
    for (const standin::LogEntry& entry : server_->log()) n += entry.path == "/calendar/v3/users/me/calendarList";
    return n;
  };
  const auto openAndClose = [this] {
    uitest::whenModal<ui::SettingsWindow>([](ui::SettingsWindow* settings) { QTest::keyClick(settings, Qt::Key_Escape); });
    child<QAbstractButton>(*main_, "BtnEnv")->click();
  };
  const int before = listRequests();
  openAndClose();
  EXPECT_EQ(listRequests(), before);

  std::filesystem::remove(calendarFile);
  openAndClose();
  EXPECT_EQ(listRequests(), before + 1);
  EXPECT_TRUE(std::filesystem::exists(calendarFile));
  EXPECT_EQ(child<ui::CalendarTree>(*main_, "TvList")->leaves().size(), leaves);
  EXPECT_TRUE(prompter_.refused.empty());
}

// The stand-in's today on the program's clock, for the briefing.
struct StandinToday : testsupport::FixedClock {
  StandinToday() : FixedClock(base::encodeDateTime(2025, 3, 12, 9, 0)) {}
};

// A deletion builds the briefing again without a notice or a sound: the
// current item is the week's first one left.
TEST_F(GoogleCommandsTest, ADeletionRebuildsTheBriefingSilently) {
  StandinToday today;
  ui::ReminderController& reminders = *main_->reminders();
  reminders.reset();
  reminders.firstLoadFinished();
  const std::string first = reminders.currentItemId();
  ASSERT_FALSE(first.empty());
  const int shown = reminders.noticesShown();
  const int sounds = reminders.sound().playRequests();

  main_->views()->schedule().deleteOne(main_->views()->store()->findItem(first));
  ASSERT_EQ(main_->views()->store()->findItem(first), nullptr);
  EXPECT_NE(reminders.currentItemId(), first);
  EXPECT_EQ(reminders.noticesShown(), shown);
  EXPECT_EQ(reminders.sound().playRequests(), sounds);
  EXPECT_TRUE(reminders.tickRunning());
}

// Google accepted a new event: it becomes the current item, the month
// moves to it, and its row is selected 100 ms later.
TEST_F(GoogleCommandsTest, ANewEventBecomesTheCurrentItemAndItsRowIsSelected) {
  auto* month = child<ui::MonthCalendar>(*main_, "ImgSchedule");
  month->showMonth(base::encodeDate(2025, 3, 12));
  month->dayClick(views::cellOfDay(month->monthLayout(), 20));
  month->showMonth(base::encodeDate(2024, 7, 1));  // the user looks elsewhere meanwhile
  const QString title = QStringLiteral("치과 예약");
  uitest::whenModal<ui::EventWindow>([&title](ui::EventWindow* editor) {
    child<QLineEdit>(*editor, "EdName")->setText(title);
    editor->confirm();
  });
  main_->views()->schedule().addEvent(false);
  ASSERT_TRUE(warnings_.empty()) << warnings_.front().toStdString();

  const std::string id = main_->reminders()->currentItemId();
  ASSERT_FALSE(id.empty());
  const gsync::ItemRecord* item = main_->views()->store()->findItem(id);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(QString::fromStdString(item->title), title);
  EXPECT_EQ(base::monthOf(month->shownDate()), 3);
  EXPECT_TRUE(marksItem(*month, id));
  QTRY_COMPARE_WITH_TIMEOUT(grid_->currentRow(), rowOf(title), 2000);
  EXPECT_TRUE(child<QTextBrowser>(*main_, "MemDetail")->toPlainText().contains(title));
  // Current but not marked: "삭제" takes the row the user points at next.
  EXPECT_FALSE(static_cast<ui::ScheduleGrid*>(grid_)->mark(rowOf(title)));
}

// A user without a stored account hears about saving videos once the
// account is loaded; closing that notice opens the video list.
class WhatsNewTest : public uitest::SignedInMainWindowTest {
 protected:
  void beforeStart() override { app::settings().noAccountStored = true; }
};

TEST_F(WhatsNewTest, ClosingTheWhatsNewNoticeOpensTheVideoList) {
  ui::ReminderController& reminders = *main_->reminders();
  ui::NoticeWindow* whatsNew = nullptr;
  for (int slot = 0; slot < 20; ++slot)
    if (ui::NoticeWindow* notice = reminders.notice(slot); notice && notice->lines().contains("[ 유튜브 저장 기능 추가 ]"))
      whatsNew = notice;
  ASSERT_NE(whatsNew, nullptr);
  bool listOpened = false;
  uitest::whenModal<ui::SongListWindow>([&listOpened](ui::SongListWindow* list) {
    listOpened = true;
    QTest::keyClick(list, Qt::Key_Escape);
  });
  whatsNew->BtnOk->click();
  QTRY_VERIFY_WITH_TIMEOUT(listOpened, 5000);
  EXPECT_FALSE(app::settings().noAccountStored);
}

}  // namespace
