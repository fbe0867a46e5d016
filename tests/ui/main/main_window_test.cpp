/*
 * Drives a real ui::MainWindow and checks its outer shell. It covers the title, the 1008x625 base
 * size, button texts and rectangles, scaling on resize, and closing to the tray. It also checks
 * that every enabled control is wired to something, that a held-up holiday server does not delay
 * the window, and that the diary button opens a modal window. Each test calls application() before
 * building its own window so a QApplication exists. Tests that set DAYBOOK_WEB_BASE or
 * DAYBOOK_HOME unset them afterwards and put the shared holiday list back, because both outlive a
 * single test.
 */
#include "ui/main/main_window.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMenu>
#include <QMetaMethod>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/settings.h"
#include "calendar/holidays.h"
#include "support/ui_test_support.h"
#include "ui/common/skin.h"

namespace {

using uitest::application;
using uitest::child;
using uitest::screenshotFolder;

}  // namespace

TEST(MainWindow, ShellHasTitleSizeAndButtons) {
  // Qt widgets cannot be created before a QApplication exists, so this call must come before the
  // window is constructed.
  application();
  ui::MainWindow window;
  window.show();
  // Geometry and pixel checks are only meaningful on an exposed window; the ASSERT stops the test
  // instead of comparing against one that was never laid out or painted.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("하루빛"));
  EXPECT_EQ(window.size(), QSize(1008, 625));
  EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);

  // Each row pairs a button looked up by object name with its text and its rectangle at the base
  // 1008x625 size.
  struct Expected {
    QAbstractButton* button;
    const char* text;
    QRect geometry;
  } buttons[] = {
      {child<QAbstractButton>(window, "BtnListDel"), "삭제", {90, 37, 55, 25}},
      {child<QAbstractButton>(window, "BtnToday"), "오늘", {217, 37, 55, 25}},
      {child<QAbstractButton>(window, "BtnDiary"), "일기장", {274, 37, 66, 25}},
      {child<QAbstractButton>(window, "BtnAddress"), "주소록", {342, 37, 66, 25}},
      {child<QAbstractButton>(window, "BtnMail"), "메일", {410, 37, 55, 25}},
      {child<QAbstractButton>(window, "BtnItemEdit"), "수정", {829, 37, 55, 25}},
      {child<QAbstractButton>(window, "BtnItemDel"), "삭제", {886, 37, 55, 25}},
      {child<QAbstractButton>(window, "BtnSms"), "문자", {943, 37, 55, 25}},
      {child<QAbstractButton>(window, "BtnSimple"), "간편 보기", {10, 581, 85, 25}},
      {child<QAbstractButton>(window, "BtnExit"), "종료(&X)", {467, 581, 74, 25}},
      {child<QAbstractButton>(window, "BtnLogin"), "로그인", {797, 581, 66, 25}},
      {child<QAbstractButton>(window, "BtnYoutube"), "유튜브관리", {865, 581, 85, 25}},
  };
  for (const Expected& e : buttons) {
    EXPECT_EQ(e.button->text(), QString::fromUtf8(e.text));
    // The text is streamed with a geometry failure so the button can be identified, although two
    // buttons share the same delete label.
    EXPECT_EQ(e.button->geometry(), e.geometry) << e.text;
  }
  // The leading space is part of the expected label.
  EXPECT_EQ(child<QAbstractButton>(window, "BtnListAdd")->text(), QStringLiteral(" 추가"));
  EXPECT_TRUE(
      child<QAbstractButton>(window, "BtnEnv")->toolTip().startsWith(QStringLiteral("환경설정")));
  EXPECT_EQ(child<QAbstractButton>(window, "BtnFind")->toolTip(), QStringLiteral("일정 찾기"));
  EXPECT_TRUE(child<QAbstractButton>(window, "BtnSimple")
                  ->toolTip()
                  .startsWith(QStringLiteral("간단화면으로")));
  EXPECT_EQ(child<QAbstractButton>(window, "ChkLock")->text(), QStringLiteral("잠금"));
  EXPECT_EQ(child<QComboBox>(window, "CbYear")->count(), 4);
  EXPECT_EQ(window.closeButton()->toolTip(), QStringLiteral("종료"));
  // The close button is placed 21 pixels in from the right edge: at width 1008 its x is 987, and
  // the resize test checks the same offset at 2016.
  EXPECT_EQ(window.closeButton()->pos(), QPoint(1008 - 21, 10));
  EXPECT_FALSE(child<QWidget>(window, "LstSuggest")->isVisible());
  EXPECT_FALSE(child<QWidget>(window, "PnlVideo")->isVisible());

  // The caption bar and the client area carry the skin colours.
  const QImage shot = window.grab().toImage();
  // Row 2 lies in the caption bar and column 1 on the left border, both in the bar colour; (5,
  // 620) near the bottom-left corner is client area.
  EXPECT_EQ(QColor(shot.pixel(500, 2)), ui::kMainBarColour);
  EXPECT_EQ(QColor(shot.pixel(1, 300)), ui::kMainBarColour);
  EXPECT_EQ(QColor(shot.pixel(5, 620)), ui::kMainClientColour);
  // The screenshot must save successfully, so screenshotFolder() has to name a writable folder.
  EXPECT_TRUE(shot.save(screenshotFolder() + "/main_window.png"));
}

TEST(MainWindow, ResizingScalesTheLayoutAndKeepsCaptionButtonsRight) {
  application();
  ui::MainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Both sides are doubled (1008x625 to 2016x1250), so every laid-out rectangle doubles too:
  // BtnSms goes from (943,37,55,25) to (1886,74,110,50).
  window.resize(2016, 1250);
  // Delivers the resize event so the layout is applied before any geometry is read.
  QApplication::processEvents();
  EXPECT_EQ(child<QAbstractButton>(window, "BtnSms")->geometry(), QRect(1886, 74, 110, 50));
  EXPECT_EQ(child<QWidget>(window, "HygPlan")->parentWidget()->geometry(),
            QRect(18, 134, 1978, 1018));
  // The close button is not scaled; it keeps its 21-pixel offset from the new right edge.
  EXPECT_EQ(window.closeButton()->pos(), QPoint(2016 - 21, 10));
  // BtnExit stays horizontally centred: its midpoint equals half the window width, 1008.
  EXPECT_EQ(child<QAbstractButton>(window, "BtnExit")->x() +
                child<QAbstractButton>(window, "BtnExit")->width() / 2,
            2016 / 2);
  window.resize(1008, 625);
  QApplication::processEvents();
  // Shrinking back must restore the base rectangle exactly, so repeated resizes do not drift.
  EXPECT_EQ(child<QAbstractButton>(window, "BtnSms")->geometry(), QRect(943, 37, 55, 25));
}

TEST(MainWindow, CloseHidesInsteadOfExiting) {
  application();
  ui::MainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.close();
  QApplication::processEvents();
  // Without a tray the window is minimised; with one it is hidden.  Either way
  // the program is still running and the window object is intact.
  EXPECT_TRUE(!window.isVisible() || window.isMinimized());
  // Restoring must both show the window and clear the minimised state, whichever of the two the
  // close produced.
  window.restoreFromTray();
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.isMinimized());
}

namespace {

// QObject::isSignalConnected is protected; the probe only forwards the call.
struct SignalProbe : QObject {
  static bool connected(const QObject* object, const QMetaMethod& signal) {
    // The downcast only reaches the protected member through a derived type; no SignalProbe state
    // is touched.
    return static_cast<const SignalProbe*>(object)->isSignalConnected(signal);
  }
};

// Counts a button as live when any of its clicked, pressed, released or toggled signals has a
// receiver. A button with none of those still counts if it opens a non-empty drop-down menu or is
// checkable.
bool buttonDoesSomething(const QAbstractButton* button) {
  for (const QMetaMethod& signal : {QMetaMethod::fromSignal(&QAbstractButton::clicked),
                                    QMetaMethod::fromSignal(&QAbstractButton::pressed),
                                    QMetaMethod::fromSignal(&QAbstractButton::released),
                                    QMetaMethod::fromSignal(&QAbstractButton::toggled)})
    if (SignalProbe::connected(button, signal)) return true;
  // A drop-down button opens its menu; a check box holds a setting.
  const auto* tool = qobject_cast<const QToolButton*>(button);
  // A tool button whose menu exists but holds no actions still counts as doing nothing.
  return (tool && tool->menu() && !tool->menu()->actions().isEmpty()) || button->isCheckable();
}

}  // namespace

// No control silently does nothing: an enabled one has a handler, a disabled
// one says in its hint that its feature is still to come.
TEST(MainWindow, EveryEnabledControlHasAHandlerAndTheOthersSayWhyNot) {
  application();
  ui::MainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QString notReady = QString::fromUtf8(ui::MainWindow::kNotReadyHint);
  QStringList disabled;
  // findChildren searches recursively by default, so buttons nested in panels are checked as well
  // as top-level ones.
  for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    // Unnamed buttons are reported by their text so a failure still says which one it was.
    const QString name = button->objectName().isEmpty() ? button->text() : button->objectName();
    if (button->isEnabled()) {
      EXPECT_TRUE(buttonDoesSomething(button)) << name.toStdString();
    } else {
      disabled << name;
      // The log-in button waits for the items; its feature exists.
      const bool waiting = button->objectName() == QStringLiteral("BtnLogin");
      EXPECT_TRUE(waiting || button->toolTip().contains(notReady)) << name.toStdString();
    }
  }
  // Without a command sink the list and item commands are off, with the hint.
  for (const char* name :
       {"BtnMail", "BtnSimple", "BtnListAdd",
        "BtnListDel", "BtnItemAdd", "BtnItemEdit", "BtnItemDel", "BtnSms"})
    EXPECT_TRUE(disabled.contains(QString::fromLatin1(name))) << name;

  // Separators, actions that only carry a submenu, and disabled actions are skipped; every other
  // action must have a triggered receiver.
  for (const QAction* action : window.findChildren<QAction*>()) {
    if (action->isSeparator() || action->menu() || !action->isEnabled()) continue;
    EXPECT_TRUE(SignalProbe::connected(action, QMetaMethod::fromSignal(&QAction::triggered)))
        << action->text().toStdString();
  }
}

// The holiday list comes from the program's web server; one that does not
// answer must not hold the window back.  The bundled list serves meanwhile
// and the server's list replaces it when it comes.
TEST(MainWindow, ASlowHolidayServerDoesNotHoldTheWindow) {
  application();
  httplib::Server server;
  std::atomic<bool> asked{false}, release{false};
  // The handler records that a request arrived, then holds its reply until release is set, for at
  // most 2000 x 10 ms = 20 s. It then serves one line carrying the token ho09999.
  server.Get(".*", [&](const httplib::Request&, httplib::Response& response) {
    asked = true;
    // The cap lets the server thread finish even if the test fails before setting release.
    for (int i = 0; i < 2000 && !release; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    response.set_content("ho09999=0|1|7/7|Served|0\r\n", "text/plain");
  });
  // Binding to any free loopback port keeps parallel runs from colliding on a fixed port.
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  // listen_after_bind blocks, so it runs on its own thread while the GUI thread builds the window.
  std::thread serving([&] { server.listen_after_bind(); });
  // Set before the window is built, so that the window's holiday request reaches this local
  // server.
  qputenv("DAYBOOK_WEB_BASE", QByteArray("http://127.0.0.1:") + QByteArray::number(port));

  QElapsedTimer clock;
  clock.start();
  {
    ui::MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The window must be exposed within 3 s even though the server may hold its reply for up to 20
    // s.
    EXPECT_LT(clock.elapsed(), 3000);
    // The bundled list is already in place while the request is outstanding.
    EXPECT_FALSE(calendar::holidayList().empty());
    QTRY_VERIFY_WITH_TIMEOUT(asked.load(), 3000);
    // While the reply is held back, the served token must not be in the list yet.
    EXPECT_EQ(calendar::findHoliday(calendar::holidayList(), "ho09999"), nullptr);
    release = true;
    // After release, the served list must replace the bundled one within 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(calendar::findHoliday(calendar::holidayList(), "ho09999") != nullptr,
                             10000);
  }
  qunsetenv("DAYBOOK_WEB_BASE");
  server.stop();
  serving.join();
  // holidayList() is shared state, so it is reset to the bundled list to keep the served entry out
  // of later tests.
  calendar::holidayList() = calendar::bundledHolidays();
}

// "일기장" opens the diary modally over the program folder's diary.
TEST(MainWindow, DiaryButtonOpensTheDiary) {
  application();
  // The process id in the path keeps concurrent runs from sharing a folder.
  const QString home = QDir::tempPath() + QStringLiteral("/daybook-main-diary-") + QString::number(QCoreApplication::applicationPid());
  // The folder is removed first so that the diary folder found afterwards proves the click created
  // it.
  QDir(home).removeRecursively();
  qputenv("DAYBOOK_HOME", home.toUtf8());
  {
    ui::MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* button = child<QPushButton>(window, "BtnDiary");
    ASSERT_TRUE(button->isEnabled());
    QString title;
    // The handler is registered before the click because click() does not return until the modal
    // window closes. The handler records the title and closes the window to end the modal loop.
    uitest::whenModal<QWidget>([&title](QWidget* diary) {
      title = diary->windowTitle();
      diary->close();
    });
    button->click();
    EXPECT_EQ(title, QStringLiteral("나의 일기장"));
    EXPECT_TRUE(QDir(home + QStringLiteral("/diary")).exists());
  }
  qunsetenv("DAYBOOK_HOME");
  // Unsets the variable and removes the folder so later tests start from a clean home.
  QDir(home).removeRecursively();
}
