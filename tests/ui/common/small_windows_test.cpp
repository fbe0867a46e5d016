/*
 * Tests the small windows. ui::showProgress and ui::closeProgress drive one shared progress
 * window, the mail-help InfoWindow closes on a key, and the UnlockWindow dialog runs in both its
 * modes. Message boxes and notices must show server text as plain text. Modal dialogs are answered
 * by a uitest::whenModal callback armed before the blocking call.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "ui/common/info_window.h"
#include "ui/common/message.h"
#include "ui/common/notice_window.h"
#include "ui/common/progress_window.h"
#include "ui/common/unlock_window.h"
#include "support/ui_test_support.h"

namespace {

TEST(ProgressWindow, IsReusedAndShowsPositionOfCount) {
  uitest::application();
  // showProgress creates the window when none exists and reuses it afterwards. progressWindow()
  // returns it, or nullptr once closed.
  ui::showProgress(nullptr, QStringLiteral("주소록 동기화"), 3, 12);
  ui::ProgressWindow* window = ui::progressWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->size(), QSize(227, 87));
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(window->LblText->text(), QStringLiteral("주소록 동기화(3/12)"));
  // The bar shows position over count as a percentage: 3 of 12 is 25.
  EXPECT_EQ(window->PrgBar->value(), 25);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  uitest::saveScreenshot(window, "progress_window");

  ui::showProgress(nullptr, QStringLiteral("주소록 동기화"), 2, 3);  // 66.7 % rounds up
  // The same pointer after a second call shows the window was reused, not rebuilt.
  EXPECT_EQ(ui::progressWindow(), window);
  EXPECT_EQ(window->PrgBar->value(), 67);
  ui::showProgress(nullptr, QStringLiteral("준비 중"), 5, 0);  // no count: text alone, bar kept
  EXPECT_EQ(window->LblText->text(), QStringLiteral("준비 중"));
  EXPECT_EQ(window->PrgBar->value(), 67);

  ui::closeProgress();
  // closeProgress clears the shared pointer at once.
  EXPECT_EQ(ui::progressWindow(), nullptr);
  ui::closeProgress();  // twice is harmless
}

TEST(ProgressWindow, ClickClosesIt) {
  uitest::application();
  ui::showProgress(nullptr, QStringLiteral("불러오는 중"), 1, 2);
  // A QPointer becomes null when the window is deleted, so the wait below proves the click deleted
  // it rather than just hiding it.
  QPointer<ui::ProgressWindow> window = ui::progressWindow();
  ASSERT_TRUE(window);
  QTest::mouseClick(window, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window; }, 2000));
  EXPECT_EQ(ui::progressWindow(), nullptr);
}

TEST(InfoWindow, ShowsTheMailPictureAndClosesOnAnyKey) {
  uitest::application();
  QPointer<ui::InfoWindow> window = new ui::InfoWindow;
  EXPECT_EQ(window->windowTitle(), QStringLiteral("지메일 설정"));
  // The 999 by 279 window frames the 995 by 247 mail picture at (2, 30).
  EXPECT_EQ(window->size(), QSize(999, 279));
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(window->ImgWarning->geometry(), QRect(2, 30, 995, 247));
  EXPECT_FALSE(window->ImgWarning->pixmap().isNull());
  // Only the scheme of the security page address is checked.
  EXPECT_TRUE(ui::accountSecurityPage().startsWith("https://"));
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  uitest::saveScreenshot(window, "gmail_help_window");
  // Any key closes the window; A is used here.
  QTest::keyClick(window, Qt::Key_A);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window; }, 2000));  // deleted on close
}

TEST(UnlockWindow, GivesTheTypedPasswordOrNothing) {
  uitest::application();
  {
    ui::UnlockWindow dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("잠금 해제"));
    EXPECT_EQ(dialog.size(), QSize(300, 197));
    EXPECT_EQ(dialog.EdPassword->echoMode(), QLineEdit::Password);
    // Unlock mode has no confirm field but does have a forgot button. SetPassword mode has the
    // reverse.
    EXPECT_EQ(dialog.EdConfirm, nullptr);
    ASSERT_NE(dialog.BtnForgot, nullptr);
    uitest::whenModal<ui::UnlockWindow>([](ui::UnlockWindow* d) {
      uitest::typeText(d->EdPassword, QStringLiteral("비밀123"));
      uitest::saveScreenshot(d, "unlock_window");
      QTest::keyClick(d->EdPassword, Qt::Key_Return);
    });
    // Return in the password field accepts, and execModal hands back the typed text.
    EXPECT_EQ(dialog.execModal(), std::optional<QString>(QStringLiteral("비밀123")));
  }
  {
    ui::UnlockWindow dialog;
    uitest::whenModal<ui::UnlockWindow>([](ui::UnlockWindow* d) {
      uitest::typeText(d->EdPassword, QStringLiteral("abc"));
      QTest::keyClick(d->EdPassword, Qt::Key_Escape);
    });
    // Escape discards the typed text, so execModal returns nullopt.
    EXPECT_EQ(dialog.execModal(), std::nullopt);
  }
  {
    ui::UnlockWindow dialog;
    uitest::whenModal<ui::UnlockWindow>([](ui::UnlockWindow* d) { d->BtnCancel->click(); });
    EXPECT_EQ(dialog.execModal(), std::nullopt);
    // Cancelling does not count as a forgotten password.
    EXPECT_FALSE(dialog.forgotten());
  }
  // Setting a password asks for it twice and offers no way around it.
  ui::UnlockWindow setting(nullptr, ui::UnlockWindow::Mode::SetPassword);
  EXPECT_EQ(setting.windowTitle(), QStringLiteral("잠금 암호 설정"));
  ASSERT_NE(setting.EdConfirm, nullptr);
  EXPECT_EQ(setting.EdConfirm->echoMode(), QLineEdit::Password);
  EXPECT_EQ(setting.BtnForgot, nullptr);
  uitest::whenModal<ui::UnlockWindow>([](ui::UnlockWindow* d) {
    // The two fields differ here, yet OK still accepts: execModal returns the first field and
    // confirmation() returns the second.
    d->EdPassword->setText(QStringLiteral("a"));
    d->EdConfirm->setText(QStringLiteral("b"));
    uitest::saveScreenshot(d, "lock_password_window");
    d->BtnOk->click();
  });
  EXPECT_EQ(setting.execModal(), std::optional<QString>(QStringLiteral("a")));
  EXPECT_EQ(setting.confirmation(), QStringLiteral("b"));
}

}  // namespace

namespace {

// A server's or a portal's words are shown as text: markup stays visible,
// links never become live.
TEST(Messages, ServerTextIsShownAsPlainText) {
  uitest::application();
  // The text holds both markup and a link, so plain text can be told apart from rendered rich
  // text.
  const QString server = QStringLiteral("<b>오류</b> <a href=\"https://evil.example/\">여기를 누르세요</a>");
  QString shown;
  Qt::TextFormat format = Qt::AutoText;
  uitest::whenModal<QMessageBox>([&](QMessageBox* box) {
    shown = box->text();
    format = box->textFormat();
    // The warning's first button is clicked, whichever it is.
    box->buttons().first()->click();
  });
  ui::showWarning(nullptr, server);
  EXPECT_EQ(shown, server);
  // The warning keeps the exact string and uses PlainText format, so the tags show as characters.
  EXPECT_EQ(format, Qt::PlainText);

  ui::NoticeWindow notice({QStringLiteral("알림"), server}, ui::NoticeWindow::Mode::Message);
  // Only labels showing the whole server string are checked for plain-text format.
  for (const QLabel* label : notice.findChildren<QLabel*>())
    if (label->text() == server) EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

}  // namespace
