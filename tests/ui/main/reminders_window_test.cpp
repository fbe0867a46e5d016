// The reminders, notices, briefing and tray of the main window, on the
// offscreen platform with an injected clock.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaMethod>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

#include "app/lock_password.h"
#include "app/settings.h"
#include "base/datetime.h"
#include "base/ini.h"
#include "platform/single_instance.h"
#include "support/memory_month_source.h"
#include "support/ui_test_support.h"
#include "ui/common/notice_sound.h"
#include "ui/common/notice_window.h"
#include "ui/common/unlock_window.h"
#include "ui/main/main_window.h"
#include "ui/main/reminder_controller.h"
#include "ui/main/tray_controller.h"
#include "support/process_state.h"

namespace {

using uitest::application;

// QObject::isSignalConnected is protected; the probe only forwards the call.
struct SignalProbe : QObject {
  static bool connected(const QObject* object, const QMetaMethod& signal) {
    // The downcast only reaches the protected member; no SignalProbe state is used.
    return static_cast<const SignalProbe*>(object)->isSignalConnected(signal);
  }
};

base::DateTime at(int y, int m, int d, int h, int min) { return base::encodeDateTime(y, m, d, h, min); }

// A week around 31 March 2025 (a Monday) in memory.
class ReminderWindows : public ::testing::Test {
 protected:
  testsupport::FreshSharedRecords records_;
  void SetUp() override {
    application();
    // 31 March and 6 April 2025 are the Monday and the Sunday of the same week.
    source_.put(base::encodeDate(2025, 3, 31), {"call"});
    source_.put(base::encodeDate(2025, 4, 6), {"family"});
    gsync::ItemRecord& call = source_.addItem("call", -1, "거래처 통화");
    // Both items are timed, so their start times appear in the notices.
    call.timed = true;
    call.start = at(2025, 3, 31, 14, 5);
    call.end = at(2025, 3, 31, 15, 0);
    gsync::ItemRecord& family = source_.addItem("family", -1, "가족 모임");
    family.timed = true;
    family.start = at(2025, 4, 6, 18, 0);
    family.end = at(2025, 4, 6, 20, 0);
  }
  void TearDown() override {
    // Leftover notice windows are deleted, and the events are processed so deleteLater runs,
    // keeping one test's notices out of the next test's counts.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<ui::NoticeWindow*>(w)) w->deleteLater();
    QApplication::processEvents();
  }

  // True only when the whole frame, not just part of it, lies inside one screen's available area.
  static bool onAScreen(const QWidget* w) {
    for (const QScreen* screen : QGuiApplication::screens())
      if (screen->availableGeometry().contains(w->frameGeometry())) return true;
    return false;
  }

  uitest::MemoryMonthSource source_{{}};
};

TEST_F(ReminderWindows, TheBriefingShowsOnceAndTheSameTextOpensNoSecondNotice) {
  testsupport::FixedClock clock(at(2025, 3, 31, 8, 0));
  ui::ReminderController reminders(&source_);
  QSignalSpy shown(&reminders, &ui::ReminderController::noticeShown);
  // At 08:00 on the Monday, the briefing opens one notice listing today's call and Sunday's family
  // event, and the call becomes the current item.
  EXPECT_TRUE(reminders.buildBriefing(true));
  ASSERT_EQ(reminders.openNotices(), 1);
  EXPECT_EQ(reminders.currentItemId(), "call");
  EXPECT_TRUE(reminders.tickRunning());
  ui::NoticeWindow* notice = reminders.notice(0);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->lines(), (QStringList{"[ 오늘 ]", "14:05 거래처 통화", "", "[ 이번주 일요일 ]",
                                           "18:00 가족 모임"}));
  EXPECT_EQ(reminders.sound().playRequests(), 1);
  // Gives the notice time to slide into place before its position is checked.
  QTest::qWait(300);
  EXPECT_TRUE(onAScreen(notice));
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0][0].toString().startsWith("[ 오늘 ]"));
  uitest::saveScreenshot(notice, "briefing_notice");

  // Building the same briefing again returns true but opens no second notice and plays no second
  // sound.
  EXPECT_TRUE(reminders.buildBriefing(true));
  EXPECT_EQ(reminders.openNotices(), 1);
  EXPECT_EQ(reminders.sound().playRequests(), 1);
}

TEST_F(ReminderWindows, TheTickAnnouncesOnceAndANewDayRebuildsTheBriefingSilently) {
  testsupport::FixedClock clock(at(2025, 3, 31, 13, 50));
  ui::ReminderController reminders(&source_);
  QSignalSpy briefings(&reminders, &ui::ReminderController::briefingStarting);
  // DateTime counts days, so 10.0 / 86400 is ten seconds. About a hundred ticks from 13:50 to
  // 14:06 pass 14:05, yet only one notice and one sound result.
  for (base::DateTime t = at(2025, 3, 31, 13, 50); t <= at(2025, 3, 31, 14, 6); t += 10.0 / 86400) {
    clock.set(t);
    reminders.TmrAlarmTimer();
  }
  ASSERT_EQ(reminders.openNotices(), 1);
  EXPECT_EQ(reminders.notice(0)->lines(), (QStringList{"[ 오후 02:05 ]", "거래처 통화"}));
  EXPECT_EQ(reminders.sound().playRequests(), 1);
  uitest::saveScreenshot(reminders.notice(0), "reminder_notice");

  // Two ticks just after midnight start one briefing for 1 April; it is silent, so no notice is
  // added.
  clock.set(at(2025, 4, 1, 0, 0) + 1.0 / 86400);
  reminders.TmrAlarmTimer();
  clock.set(at(2025, 4, 1, 0, 0) + 2.0 / 86400);
  reminders.TmrAlarmTimer();
  EXPECT_EQ(briefings.size(), 1);
  EXPECT_EQ(reminders.today(), base::encodeDate(2025, 4, 1));
  EXPECT_EQ(reminders.openNotices(), 1);  // the day's briefing is silent
  EXPECT_TRUE(reminders.tickRunning());
}

TEST_F(ReminderWindows, TheTwentyFirstReplacesTheOldestAndNoticesClosingTogetherAllClose) {
  ui::ReminderController reminders(&source_);
  // Shows 21 notices, numbered 0 to 20. Only 20 stay open, the newest is at index 0, and the
  // oldest is replaced.
  for (int i = 0; i <= 20; ++i) reminders.showNotice({QStringLiteral("알림 %1").arg(i)}, false);
  EXPECT_EQ(reminders.openNotices(), 20);
  EXPECT_EQ(reminders.notice(0)->lines().first(), QStringLiteral("알림 20"));
  QTest::qWait(300);  // the notices have slid into place
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(onAScreen(reminders.notice(i))) << i;
  QApplication::processEvents();  // the replaced notice goes

  QSignalSpy running(&reminders, &ui::ReminderController::remindersRunning);
  // Two notices are closed one after the other; both must be gone within 2 s, leaving 18 open.
  reminders.notice(3)->BtnOk->click();
  reminders.notice(4)->BtnOk->click();
  QTRY_COMPARE_WITH_TIMEOUT(reminders.openNotices(), 18, 2000);
  EXPECT_EQ(reminders.notice(3), nullptr);
  EXPECT_EQ(reminders.notice(4), nullptr);
  // noticesShown counts every notice ever shown, including the one that was replaced.
  EXPECT_EQ(reminders.noticesShown(), 21);
}

TEST_F(ReminderWindows, ANoticeTallerThanTheScreenScrolls) {
  ui::ReminderController reminders(&source_);
  QStringList lines;
  // 300 lines make the notice taller than the screen, so its lines must scroll while the window
  // itself stays on screen.
  for (int i = 0; i < 300; ++i) lines << QStringLiteral("일정 %1").arg(i);
  reminders.showNotice(lines, false);
  ui::NoticeWindow* notice = reminders.notice(0);
  ASSERT_NE(notice, nullptr);
  QTest::qWait(300);
  EXPECT_TRUE(onAScreen(notice));
  ASSERT_NE(notice->ScrLines, nullptr);
  EXPECT_GT(notice->ScrLines->widget()->height(), notice->ScrLines->height());
}

TEST_F(ReminderWindows, TodayWithAnEmptyWeekSaysSoAndOpensNoNotice) {
  testsupport::FixedClock clock(at(2030, 6, 3, 9, 0));
  ui::MainWindow window;
  QString said;
  // The handler is registered before the click because the message is modal; clicking OK ends the
  // modal loop.
  uitest::whenModal<ui::NoticeWindow>([&said](ui::NoticeWindow* message) {
    said = message->lines().join('\n');
    message->BtnOk->click();
  });
  uitest::child<QPushButton>(window, "BtnToday")->click();
  EXPECT_EQ(said, QStringLiteral("오늘 등록된 일정이 없습니다."));
  // The empty week produces only the message, not a notice.
  EXPECT_EQ(window.reminders()->openNotices(), 0);
}

TEST_F(ReminderWindows, ASecondStartRaisesTheHiddenWindowUntilTheNextTick) {
  QTemporaryDir folder;
  const QString key = folder.path();
  // Keying on a fresh temporary path keeps this pair separate from any other instance.
  platform::SingleInstance first(key);
  ASSERT_TRUE(first.tryBecomePrimary());
  ui::MainWindow window;
  QObject::connect(&first, &platform::SingleInstance::activationRequested, &window, &ui::MainWindow::activate);
  window.show();
  window.close();  // to the tray (or minimised without one)
  QApplication::processEvents();
  ASSERT_TRUE(!window.isVisible() || window.isMinimized());

  platform::SingleInstance second(key);
  // The key is already held by the first instance, so the second one cannot become primary.
  EXPECT_FALSE(second.tryBecomePrimary());
  // notifyPrimary runs on another thread so the GUI thread stays free to process the activation
  // while QTRY waits.
  std::thread asking([&second] { second.notifyPrimary(); });
  QTRY_VERIFY_WITH_TIMEOUT(window.isVisible() && !window.isMinimized(), 5000);
  asking.join();
  // Activation sets the topmost flag, and the next reminder tick clears it.
  EXPECT_TRUE(window.topmostAfterActivation());
  window.reminders()->TmrAlarmTimer();
  EXPECT_FALSE(window.topmostAfterActivation());
}

TEST_F(ReminderWindows, TheSessionEndRunsTheExitActionOnceAndLetsTheSessionGo) {
  QTemporaryDir folder;
  // Pointing settings at a temporary file keeps the saved values out of any real settings file.
  app::settings().settingsFile = (folder.path() + "/daybook.ini").toStdString();
  app::settings().simpleGrade = 180;
  ui::MainWindow window;
  window.show();
  QSignalSpy exits(&window, &ui::MainWindow::exitRequested);
  // The application's about-to-quit, as the end of the session brings it.
  QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
  window.sessionEnding();
  // The quit signal and the session end come one after the other, yet the exit action runs once.
  EXPECT_EQ(exits.size(), 1);
  EXPECT_TRUE(app::settings().closing);
  EXPECT_FALSE(window.isVisible());
  const base::IniFile ini(app::settings().settingsFile);
  // 180 is read back from the file, proving the settings were saved on the way out.
  EXPECT_EQ(ini.readInteger("Environment", "SimpleGrade", 0), 180);
  // The closing program announces nothing more.
  window.reminders()->TmrAlarmTimer();
  // After closing, a tick does not restart the reminders.
  EXPECT_FALSE(window.reminders()->tickRunning());
}

TEST_F(ReminderWindows, LockModePausesTheReminders) {
  testsupport::FixedClock clock(at(2025, 3, 31, 8, 0));
  // The lock password is set to "pw" so the unlock window can accept it.
  app::settings().lockHash = app::hashLockPassword("pw");
  ui::MainWindow window;
  window.show();
  window.reminders()->buildBriefing(false);
  ASSERT_TRUE(window.reminders()->tickRunning());
  uitest::child<QCheckBox>(window, "ChkLock")->click();
  EXPECT_TRUE(window.isLocked());
  EXPECT_FALSE(window.reminders()->tickRunning());
  // Unlocking goes through the modal unlock window; the handler types the password and confirms
  // before the second click returns.
  uitest::whenModal<ui::UnlockWindow>([](ui::UnlockWindow* unlock) {
    unlock->EdPassword->setText(QStringLiteral("pw"));
    unlock->BtnOk->click();
  });
  uitest::child<QCheckBox>(window, "ChkLock")->click();
  EXPECT_FALSE(window.isLocked());
  EXPECT_TRUE(window.reminders()->tickRunning());
}

TEST_F(ReminderWindows, TheTrayMenuHasEveryEntryInOrder) {
  ui::MainWindow window;
  QMenu* menu = window.tray()->menu();
  QStringList texts;
  // Separators are recorded as "-" so their positions are checked too.
  for (const QAction* action : menu->actions()) texts << (action->isSeparator() ? "-" : action->text());
  EXPECT_EQ(texts, (QStringList{"데이북 열기(&O)", "-", "다른 아이디 로그인(&L)", "-", "오늘(&T)",
                                "지금 동기화(&S)", "다이어리(&D)", "주소록(&A)", "메일(&M)", "환경 설정(&E)", "-",
                                "홈페이지(&H)", "-", "종료(&X)"}));
  EXPECT_EQ(menu->defaultAction(), window.tray()->ActOpen);
  // Logging in with another account is off until setLoginEnabled(true).
  EXPECT_FALSE(window.tray()->ActLogin->isEnabled());
  window.setLoginEnabled(true);
  EXPECT_TRUE(window.tray()->ActLogin->isEnabled());
  // Every enabled entry does something; the others say why not.
  for (const QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    if (action->isEnabled())
      EXPECT_TRUE(SignalProbe::connected(action, QMetaMethod::fromSignal(&QAction::triggered)))
          << action->text().toStdString();
    else
      EXPECT_FALSE(action->toolTip().isEmpty()) << action->text().toStdString();
  }
  // The menu is popped up only so the screenshot shows it; it is hidden again afterwards.
  menu->popup(QPoint(100, 100));
  QApplication::processEvents();
  uitest::saveScreenshot(menu, "tray_menu");
  menu->hide();

  // The busy indication cycles through its eight pictures and stops.
  ui::TrayController& tray = *window.tray();
  tray.busyIndication(true, QStringLiteral("구글에 보내는 중"));
  EXPECT_TRUE(tray.busy());
  // The picture index must reach 3 within 3 s while busy; turning busy off ends the cycle.
  QTRY_COMPARE_WITH_TIMEOUT(tray.busyPicture(), 3, 3000);
  tray.busyIndication(false);
  EXPECT_FALSE(tray.busy());
}

}  // namespace
