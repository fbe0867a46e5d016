/*
 * Tests ui::showMessage, ui::showWarning and ui::askConfirm. Each test first arms
 * uitest::whenModal with a callback that inspects and dismisses the dialog once it opens, then
 * makes the blocking call. The callback saves what it saw into locals, and the test checks them
 * after the call returns. The callback must close the dialog itself, or the blocking call never
 * returns.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "ui/common/message.h"
#include "ui/common/notice_window.h"
#include "support/ui_test_support.h"

namespace {

// Builds a single shown window on first use and shares it among the tests here, so caption checks
// have an owner with a known title. It is never deleted and lives until the process exits.
QWidget* ownerWindow() {
  static QWidget* owner = [] {
    auto* w = new QWidget;
    w->setWindowTitle(QStringLiteral("주소록"));
    w->resize(400, 300);
    w->show();
    return w;
  }();
  return owner;
}

// Matches the exact button text, mnemonic marker included, and returns nullptr when no button has
// it so the caller can assert on that.
QAbstractButton* buttonNamed(QMessageBox* box, const QString& text) {
  for (QAbstractButton* b : box->buttons())
    if (b->text() == text) return b;
  return nullptr;
}

TEST(ShowMessage, IsAModalNoticeWithoutShadowClosedByItsKeys) {
  uitest::application();
  // Both keys must dismiss the notice. A fresh whenModal is armed on each pass because each
  // showMessage call opens a new window.
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    bool seen = false;
    uitest::whenModal<ui::NoticeWindow>([&seen, key](ui::NoticeWindow* notice) {
      seen = true;
      EXPECT_EQ(notice->mode(), ui::NoticeWindow::Mode::Message);
      EXPECT_EQ(notice->windowTitle(), QStringLiteral("데이북 알림"));
      EXPECT_EQ(notice->LblMain->text(), QStringLiteral("저장하였습니다."));
      // In message mode the auto-close timer stays off, so only the keys close this notice.
      EXPECT_FALSE(notice->TmrClose->isActive());
      // Takes the screenshot on the first pass only, so the second pass does not overwrite it.
      if (key == Qt::Key_Return) uitest::saveScreenshot(notice, "message_notice");
      QTest::keyClick(notice->BtnOk, key);
    });
    ui::showMessage(ownerWindow(), QStringLiteral("저장하였습니다."));
    // seen proves the callback ran, which means showMessage opened a NoticeWindow modally rather
    // than some other dialog.
    EXPECT_TRUE(seen);
  }
}

TEST(ShowMessage, LongTextWidensTheWindow) {
  uitest::application();
  const QString text = QStringLiteral("주소를 찾지 못했습니다. 시, 구, 동을 띄어 쓴 주소로 다시 입력하세요.");
  int width = 0, labelWidth = 0;
  uitest::whenModal<ui::NoticeWindow>([&](ui::NoticeWindow* notice) {
    width = notice->width();
    labelWidth = QFontMetrics(notice->LblMain->font()).horizontalAdvance(text);
    notice->BtnOk->click();
  });
  ui::showMessage(nullptr, text);
  // The width must be the message's text width plus a margin of 68 to 80 pixels; a range is
  // checked, not one exact value.
  EXPECT_GE(width, labelWidth + 68);
  EXPECT_LE(width, labelWidth + 80);
}

TEST(ShowWarning, CarriesTheOwnersCaptionAndAnExclamation) {
  uitest::application();
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  uitest::whenModal<QMessageBox>([&](QMessageBox* box) {
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    uitest::saveScreenshot(box, "warning_message");
    QTest::keyClick(box, Qt::Key_Escape);
  });
  ui::showWarning(ownerWindow(), QStringLiteral("이름을 입력하세요."));
  // The warning takes its caption from the owner window, which ownerWindow titled.
  EXPECT_EQ(title, QStringLiteral("주소록"));
  EXPECT_EQ(text, QStringLiteral("이름을 입력하세요."));
  EXPECT_EQ(icon, QMessageBox::Warning);
}

TEST(AskConfirm, OnlyYesProceeds) {
  uitest::application();
  struct Case {
    const char* button;  // nullptr: Escape
    bool proceeds;
  } cases[] = {{"예(&Y)", true}, {"아니요(&N)", false}, {"취소", false}, {nullptr, false}};
  for (const Case& c : cases) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    uitest::whenModal<QMessageBox>([&](QMessageBox* box) {
      icon = box->icon();
      title = box->windowTitle();
      // Returning the void keyClick call ends the callback early in the Escape case.
      if (!c.button) return QTest::keyClick(box, Qt::Key_Escape);
      QAbstractButton* b = buttonNamed(box, QString::fromUtf8(c.button));
      // ASSERT_NE returns only from the lambda, so a missing button stops this case before the
      // click.
      ASSERT_NE(b, nullptr) << c.button;
      b->click();
    });
    // Only the Yes button gives true; No, Cancel and Escape all give false. With a null owner the
    // box carries the default caption checked below.
    EXPECT_EQ(ui::askConfirm(nullptr, QStringLiteral("삭제하시겠습니까?")), c.proceeds)
        << (c.button ? c.button : "Escape");
    EXPECT_EQ(icon, QMessageBox::Information);
    EXPECT_EQ(title, QStringLiteral("데이북"));
  }
}

}  // namespace
