/*
 * Tests ui::NoticeWindow directly: its size and line layout, the slide-in on show, key handling
 * while focused, the auto-close timer and its what's-new mark, and closing when no slot is set.
 * Windows are built on the stack from lines(). Tests observe closing through QSignalSpy on
 * noticeClosed, or on SkinnedWindow::closed when no slot was set.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "app/settings.h"
#include "ui/common/notice_window.h"
#include "support/ui_test_support.h"

namespace {

// Gives count lines: one heading, then count - 1 lines that start with "[". For count 1 that is
// the heading alone.
QStringList lines(int count) {
  QStringList result{QStringLiteral("이번 주 일정입니다")};
  for (int i = 1; i < count; ++i) result << QStringLiteral("[ 오후 %1:00 ] 회의").arg(i);
  return result;
}

TEST(NoticeWindow, GrowsTwentyPixelsPerLineAndWithItsWidestLine) {
  uitest::application();
  ui::NoticeWindow one(lines(1));
  ui::NoticeWindow six(lines(6));
  EXPECT_EQ(one.windowTitle(), QStringLiteral("데이북 알림"));
  // A one-line notice has the base size of 250 by 168.
  EXPECT_EQ(one.size(), QSize(250, 168));
  // Six lines against one adds five lines at 20 pixels each: 5 × 20 = 100.
  EXPECT_EQ(six.height() - one.height(), 100);
  EXPECT_TRUE(six.windowFlags() & Qt::WindowStaysOnTopHint);

  // Line i sits 20 pixels below line i - 1; "[" lines are centred, others start at 15.
  ui::NoticeWindow mixed({QStringLiteral("오늘의 일정"), QStringLiteral("[ 오전 09:00 ]"), QStringLiteral("주간 회의")});
  // The first line goes into LblMain and only the others into LblLines, so three lines make two
  // extra labels.
  ASSERT_EQ(mixed.LblLines.size(), 2);
  EXPECT_EQ(mixed.LblLines[0]->y(), mixed.LblMain->y() + 20);
  EXPECT_EQ(mixed.LblLines[1]->y(), mixed.LblMain->y() + 40);
  EXPECT_TRUE(mixed.LblLines[0]->alignment() & Qt::AlignHCenter);
  EXPECT_EQ(mixed.LblLines[1]->x(), 15);
  // The OK button is placed below the bottom of the last line's label.
  EXPECT_GT(mixed.BtnOk->y(), mixed.LblLines[1]->geometry().bottom());

  const QString longLine = QStringLiteral("아주 긴 알림 문장이 들어가서 창이 넓어져야 하는 경우입니다");
  ui::NoticeWindow wide({longLine});
  const int labelWidth = QFontMetrics(wide.LblMain->font()).horizontalAdvance(longLine);
  EXPECT_GT(wide.width(), 250);
  // A line wider than the base width sets the window width to the text width plus 50 to 70 pixels
  // of margin.
  EXPECT_GE(wide.width(), labelWidth + 50);
  EXPECT_LE(wide.width(), labelWidth + 70);

  six.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&six));
  // Waits for the slide-in to finish so the screenshot shows the window at rest.
  QTest::qWait(300);
  uitest::saveScreenshot(&six, "notice_window");
}

TEST(NoticeWindow, SlidesInFromAbove) {
  uitest::application();
  ui::NoticeWindow notice(lines(1));
  notice.move(300, 400);
  notice.show();
  // Just after show, the window sits above the y given to move. The animation then has 2 seconds
  // to bring it exactly to (300, 400).
  EXPECT_LT(notice.y(), 400);
  EXPECT_TRUE(QTest::qWaitFor([&] { return notice.pos() == QPoint(300, 400); }, 2000)) << notice.y();
}

TEST(NoticeWindow, HandlesEnterAndEscapeOnlyWhileFocused) {
  uitest::application();
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    ui::NoticeWindow notice(lines(2));
    // The slot number set here is the value that noticeClosed carries.
    notice.setSlot(7);
    QSignalSpy closedSpy(&notice, &ui::NoticeWindow::noticeClosed);
    notice.show();
    QLineEdit other;
    other.show();
    // Moves focus to another window, so the keys typed below are delivered there.
    other.activateWindow();
    other.setFocus();
    // Keys typed into another window are that window's keys.
    QTest::keyClick(&other, Qt::Key_Return);
    QTest::keyClick(&other, Qt::Key_Escape);
    EXPECT_EQ(closedSpy.count(), 0);
    EXPECT_TRUE(notice.isVisible());

    QTest::keyClick(notice.BtnOk, key);
    ASSERT_EQ(closedSpy.count(), 1) << key;
    // The first argument of the single emission is the slot set above.
    EXPECT_EQ(closedSpy.at(0).at(0).toInt(), 7);
    EXPECT_FALSE(notice.isVisible());
    // A second press on the closing window reports nothing more.
    QTest::keyClick(&notice, key);
    EXPECT_EQ(closedSpy.count(), 1);
  }
}

TEST(NoticeWindow, TimerClosesLikeTheUserAndMarksTheWhatsNewNotice) {
  uitest::application();
  struct Case {
    bool noAccount;
    const char* text;
    int mark;
  } cases[] = {
      {true, "유튜브 저장 기능이 추가되었습니다", ui::NoticeWindow::kMarkWhatsNew},
      {false, "유튜브 저장 기능이 추가되었습니다", 0},
      {true, "오늘 일정이 없습니다", 0},
  };
  for (const Case& c : cases) {
    // noAccountStored is global settings state. It is reset to false after the loop so later tests
    // start from the default.
    app::settings().noAccountStored = c.noAccount;
    ui::NoticeWindow notice({QString::fromUtf8(c.text)});
    // Checks the default one-minute interval before shortening it to 20 ms, so the test does not
    // wait a minute.
    EXPECT_EQ(notice.TmrClose->interval(), 60'000);
    notice.setSlot(3);
    QSignalSpy closedSpy(&notice, &ui::NoticeWindow::noticeClosed);
    notice.TmrClose->setInterval(20);
    notice.show();
    ASSERT_TRUE(closedSpy.wait(2000)) << c.text;
    EXPECT_EQ(closedSpy.at(0).at(0).toInt(), 3);
    // Only the case with no stored account and the what's-new text gives kMarkWhatsNew; the other
    // two cases leave the mark at 0.
    EXPECT_EQ(notice.mark(), c.mark) << c.text << " " << c.noAccount;
  }
  app::settings().noAccountStored = false;
}

TEST(NoticeWindow, WithoutSlotOwnerItClosesItself) {
  uitest::application();
  ui::NoticeWindow notice(lines(1));
  // setSlot is never called here, so clicking OK emits the base SkinnedWindow::closed signal and
  // hides the window itself.
  QSignalSpy closedSpy(&notice, &ui::SkinnedWindow::closed);
  notice.show();
  notice.BtnOk->click();
  EXPECT_EQ(closedSpy.count(), 1);
  EXPECT_FALSE(notice.isVisible());
}

}  // namespace
