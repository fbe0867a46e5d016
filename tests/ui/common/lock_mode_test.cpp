/*
 * Tests the main window's lock mode. The fixture stores a hash of "secret" in the shared settings,
 * shows a MainWindow and clicks ChkLock to lock it. It checks that lockVideoStartRequested fired
 * once, and TearDown clears the hash. Unlocking is tried by clicking ChkLock again, which opens
 * ui::UnlockWindow modally. answerUnlock registers that handler beforehand, with a nested
 * QMessageBox handler to capture any message shown after Return. Tests check the visibility of
 * named parts, the try limit, the sign-in path for a forgotten password, tray actions refused
 * while locked, and the layout restored on unlock.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "app/lock_password.h"
#include "app/settings.h"
#include "support/ui_test_support.h"
#include "ui/common/unlock_window.h"
#include "ui/main/main_window.h"
#include "ui/main/tray_controller.h"

namespace {

// Answers the unlock dialog with `password` (nullptr: cancel) and records
// the text of the message shown afterwards, if any.
void answerUnlock(const char* password, QString* message) {
  uitest::whenModal<ui::UnlockWindow>([password, message](ui::UnlockWindow* dialog) {
    // Cancelling returns before the message handler is registered, so `message` stays empty when
    // no box appears.
    if (!password) return dialog->BtnCancel->click();
    dialog->EdPassword->setText(QString::fromUtf8(password));
    // This is registered before Return so that the box raised by the password check is answered,
    // with its first button.
    uitest::whenModal<QMessageBox>([message](QMessageBox* box) {
      *message = box->windowTitle() + "|" + box->text();
      box->buttons().first()->click();
    });
    QTest::keyClick(dialog->EdPassword, Qt::Key_Return);
  });
}

class LockMode : public ::testing::Test {
 protected:
  void SetUp() override {
    uitest::application();
    // app::settings() is shared across tests, which is why TearDown clears the hash again.
    app::settings().lockHash = app::hashLockPassword("secret");
    window_ = std::make_unique<ui::MainWindow>();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    // The spy is created before the click so that it counts the single emission.
    QSignalSpy started(window_.get(), &ui::MainWindow::lockVideoStartRequested);
    part<QAbstractButton>("ChkLock")->click();
    ASSERT_TRUE(window_->isLocked());
    EXPECT_EQ(started.count(), 1);
  }
  void TearDown() override { app::settings().lockHash.clear(); }

  // The window's controls by their object names.
  template <class T>
  T* part(const char* name) const {
    // findChild searches the whole widget tree by object name. EXPECT_NE only records a miss, so
    // callers then dereference null.
    T* found = window_->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  std::unique_ptr<ui::MainWindow> window_;
};

TEST_F(LockMode, TurnsTheWindowIntoAMaximisedPlayer) {
  ui::MainWindow& w = *window_;
  // isHidden checks the widget's own hidden flag, so the result does not depend on whether its
  // parent is shown.
  for (QWidget* hidden : std::initializer_list<QWidget*>{
           part<QWidget>("PnlMain"), part<QWidget>("BtnToday"), part<QWidget>("BtnDiary"),
           part<QWidget>("EdSearch"), part<QWidget>("BtnSms"), part<QWidget>("BtnLogin"),
           part<QWidget>("BtnYoutube"), part<QWidget>("BtnItemAdd"), part<QWidget>("BtnEnv")})
    EXPECT_TRUE(hidden->isHidden()) << hidden->metaObject()->className();
  for (QWidget* shown : std::initializer_list<QWidget*>{
           part<QWidget>("PnlVideo"), part<QWidget>("CbSongs"),
           part<QAbstractButton>("ChkNext"), part<QWidget>("BtnYoutubeTop")})
    EXPECT_FALSE(shown->isHidden());
  EXPECT_TRUE(w.isMaximized());
  // While locked, the maximise button is disabled and its tooltip offers the normal size.
  EXPECT_FALSE(w.maximiseButton()->isEnabled());
  EXPECT_EQ(w.maximiseButton()->toolTip(), QStringLiteral("원래 화면크기로"));
  // The lock box sits next to the video list.
  EXPECT_EQ(part<QAbstractButton>("ChkLock")->y(), part<QWidget>("CbSongs")->y());
  EXPECT_LT(part<QAbstractButton>("ChkLock")->geometry().right(), part<QWidget>("CbSongs")->x());
  EXPECT_GT(part<QAbstractButton>("ChkLock")->geometry().right(),
            part<QWidget>("CbSongs")->x() - 20);
  uitest::saveScreenshot(&w, "main_window_locked");
}

TEST_F(LockMode, WrongOrEmptyPasswordKeepsTheLock) {
  // "Secret" differs from the password only in case, and the empty string gets the same refusal.
  // The lock box stays checked in both cases.
  for (const char* wrong : {"Secret", ""}) {
    QString message;
    answerUnlock(wrong, &message);
    part<QAbstractButton>("ChkLock")->click();
    EXPECT_EQ(message, QStringLiteral("하루빛|잠금 암호가 맞지 않습니다.")) << wrong;
    EXPECT_TRUE(window_->isLocked());
    EXPECT_TRUE(part<QAbstractButton>("ChkLock")->isChecked());
    EXPECT_TRUE(part<QWidget>("PnlMain")->isHidden());
  }
}

// Five wrong tries and the dialog is not even shown for 30 seconds; the
// right password then waits too.
TEST_F(LockMode, FiveWrongTriesMakeTheNextTryWait) {
  // Each of the five tries answers a fresh unlock window with a wrong password.
  for (int i = 0; i < 5; ++i) {
    QString message;
    answerUnlock("wrong", &message);
    part<QAbstractButton>("ChkLock")->click();
  }
  QString message;
  // No UnlockWindow handler is registered here. The sixth click must raise only a message box, and
  // only part of its text is matched.
  uitest::whenModal<QMessageBox>([&message](QMessageBox* box) {
    message = box->text();
    box->buttons().first()->click();
  });
  part<QAbstractButton>("ChkLock")->click();
  EXPECT_TRUE(message.contains(QStringLiteral("초 후에 다시 시도하세요"))) << message.toStdString();
  EXPECT_TRUE(window_->isLocked());
}

// A forgotten password: a sign-in to Google unlocks, and the next lock asks
// for a new password.
TEST_F(LockMode, ForgottenPasswordIsReplacedByASignIn) {
  QSignalSpy asked(window_.get(), &ui::MainWindow::signInToUnlockRequested);
  // The forgot button emits signInToUnlockRequested and the window stays locked. unlockAfterSignIn
  // is what unlocks it and empties the stored hash.
  uitest::whenModal<ui::UnlockWindow>([](ui::UnlockWindow* dialog) { dialog->BtnForgot->click(); });
  part<QAbstractButton>("ChkLock")->click();
  ASSERT_EQ(asked.count(), 1);
  EXPECT_TRUE(window_->isLocked());
  window_->unlockAfterSignIn();
  EXPECT_FALSE(window_->isLocked());
  EXPECT_TRUE(app::settings().lockHash.empty());

  // The next lock sets a password first; two different ones are refused.
  QString warning;
  // With an empty hash, the next lock opens the window in set-password mode with EdConfirm. A
  // mismatch shows the warning, then reopens the window.
  uitest::whenModal<ui::UnlockWindow>([&warning](ui::UnlockWindow* dialog) {
    ASSERT_NE(dialog->EdConfirm, nullptr);
    dialog->EdPassword->setText(QStringLiteral("새 암호"));
    dialog->EdConfirm->setText(QStringLiteral("다른 암호"));
    uitest::whenModal<QMessageBox>([&warning](QMessageBox* box) {
      warning = box->text();
      box->buttons().first()->click();
      // This is registered inside the message box handler so that it is waiting when the window
      // reopens after the mismatch. Matching entries then store the new hash and lock.
      uitest::whenModal<ui::UnlockWindow>([](ui::UnlockWindow* again) {
        again->EdPassword->setText(QStringLiteral("새 암호"));
        again->EdConfirm->setText(QStringLiteral("새 암호"));
        again->BtnOk->click();
      });
    });
    dialog->BtnOk->click();
  });
  part<QAbstractButton>("ChkLock")->click();
  EXPECT_EQ(warning, QStringLiteral("두 암호가 같지 않습니다. 다시 입력하세요."));
  EXPECT_TRUE(window_->isLocked());
  EXPECT_TRUE(app::lockPasswordMatches(app::settings().lockHash, "새 암호"));
  // The new password unlocks the window.
  uitest::whenModal<ui::UnlockWindow>([](ui::UnlockWindow* dialog) {
    dialog->EdPassword->setText(QStringLiteral("새 암호"));
    dialog->BtnOk->click();
  });
  part<QAbstractButton>("ChkLock")->click();
  EXPECT_FALSE(window_->isLocked());
}

TEST_F(LockMode, TrayEntriesThatOpenWindowsWaitForTheUnlock) {
  ui::TrayController& tray = *window_->tray();
  for (QAction* action : {tray.ActDiary, tray.ActAddress, tray.ActEnv, tray.ActToday}) {
    SCOPED_TRACE(action->text().toStdString());
    QString message;
    uitest::whenModal<QMessageBox>([&message](QMessageBox* box) {
      message = box->text();
      box->buttons().first()->click();
    });
    // Enabling the action first lets trigger reach its handler even if the tray had disabled it.
    // The handler must refuse with the message and open no other top-level window.
    action->setEnabled(true);
    action->trigger();
    EXPECT_EQ(message, QStringLiteral("잠금 모드에서는 쓸 수 없습니다.\r\n먼저 잠금을 해제하세요."));
    // Any visible top-level window other than the main window counts as one the action opened.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != window_.get() && w->isVisible()) ADD_FAILURE() << "opened " << w->metaObject()->className();
    EXPECT_TRUE(window_->isLocked());
  }
}

TEST_F(LockMode, CancelKeepsTheLockQuietly) {
  QString message;
  answerUnlock(nullptr, &message);
  part<QAbstractButton>("ChkLock")->click();
  EXPECT_TRUE(message.isEmpty());
  EXPECT_TRUE(window_->isLocked());
  EXPECT_TRUE(part<QAbstractButton>("ChkLock")->isChecked());
}

TEST_F(LockMode, RightPasswordRestoresTheCalendar) {
  // The right password emits playerStopRequested once and restores the calendar panels. LstSuggest
  // stays hidden because it was hidden before locking.
  QSignalSpy stopped(window_.get(), &ui::MainWindow::playerStopRequested);
  QString message;
  answerUnlock("secret", &message);
  part<QAbstractButton>("ChkLock")->click();
  EXPECT_TRUE(message.isEmpty());
  ui::MainWindow& w = *window_;
  EXPECT_FALSE(w.isLocked());
  EXPECT_FALSE(part<QAbstractButton>("ChkLock")->isChecked());
  EXPECT_EQ(stopped.count(), 1);
  EXPECT_FALSE(part<QWidget>("PnlMain")->isHidden());
  EXPECT_FALSE(part<QWidget>("BtnToday")->isHidden());
  EXPECT_TRUE(part<QWidget>("PnlVideo")->isHidden());
  EXPECT_TRUE(part<QWidget>("CbSongs")->isHidden());
  EXPECT_TRUE(part<QWidget>("LstSuggest")->isHidden());  // was hidden before the lock and stays so
  EXPECT_FALSE(w.isMaximized());
  EXPECT_TRUE(w.maximiseButton()->isEnabled());
  // Unlocking leaves the window unmaximised at 940×625. ChkLock moves back to the right of
  // BtnYoutube.
  EXPECT_EQ(w.size(), QSize(940, 625));
  EXPECT_GT(part<QAbstractButton>("ChkLock")->x(),
            part<QWidget>("BtnYoutube")->geometry().right());  // back in the lower row
}

}  // namespace
