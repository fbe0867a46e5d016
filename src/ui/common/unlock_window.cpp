/*
 * Builds the lock password dialog in one of two layouts: unlock mode has one password box and a
 * flat button for a forgotten password, while set-password mode has two boxes. OK, Enter through
 * confirmed, Cancel and the forgot button all close the window. execModal clears the flags, runs
 * the modal loop, and returns the password only when OK was the way out.
 */
#include "ui/common/unlock_window.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "ui/common/skin.h"

namespace ui {
namespace {
const QColor kUnlockBarColour{0, 128, 192};
const QColor kTitleShadowColour{45, 45, 45};
}  // namespace

UnlockWindow::UnlockWindow(QWidget* parent, Mode mode)
    : SkinnedWindow(mode == Mode::Unlock ? QStringLiteral("잠금 해제") : QStringLiteral("잠금 암호 설정"),
                    kUnlockBarColour, kMainClientColour, kClose, nullptr) {
  setObjectName(QStringLiteral("TFrmUnlock"));
  setFont(koreanFont(9));
  resize(300, 197);
  const auto label = [this](const QString& text, int y) {
    auto* l = new QLabel(text, this);
    l->setFont(koreanFont(9));
    l->setGeometry(24, y, 96, 22);
  };
  label(QStringLiteral("잠금 암호:"), 52);
  EdPassword = passwordBox(52);
  // EdConfirm and BtnForgot stay null in the mode that does not create them, so callers must check
  // the mode or the pointer.
  if (mode == Mode::SetPassword) {
    label(QStringLiteral("암호 확인:"), 82);
    EdConfirm = passwordBox(82);
  } else {
    BtnForgot = new QPushButton(QStringLiteral("암호를 잊으셨나요? 구글 로그인으로 해제"), this);
    BtnForgot->setObjectName(QStringLiteral("BtnForgot"));
    BtnForgot->setFont(koreanFont(9));
    BtnForgot->setFlat(true);
    BtnForgot->setGeometry(24, 82, 252, 22);
    connect(BtnForgot, &QPushButton::clicked, this, [this] {
      // The window closes without accepted_, so execModal returns nothing; callers tell this apart
      // from a cancel through forgotten().
      forgotten_ = true;
      close();
    });
  }
  BtnOk = new QPushButton(QStringLiteral("확인(&O)"), this);
  BtnOk->setFont(koreanFont(9));
  BtnOk->setGeometry(62, 142, 84, 28);
  BtnCancel = new QPushButton(QStringLiteral("취소(&C)"), this);
  BtnCancel->setFont(koreanFont(9));
  BtnCancel->setGeometry(154, 142, 84, 28);
  connect(BtnOk, &QPushButton::clicked, this, &UnlockWindow::BtnOkClick);
  connect(BtnCancel, &QPushButton::clicked, this, &QWidget::close);
  connect(this, &SkinnedWindow::confirmed, this, &UnlockWindow::BtnOkClick);
  // The dialog is placed once, here: over the parent's window when it is visible, else centred on
  // the primary screen.
  if (parent && parent->window()->isVisible())
    move(parent->window()->frameGeometry().center() - rect().center());
  else if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

QLineEdit* UnlockWindow::passwordBox(int y) {
  auto* box = new QLineEdit(this);
  box->setFont(koreanFont(9));
  box->setEchoMode(QLineEdit::Password);
  box->setGeometry(120, y, 156, 22);
  box->setStyleSheet(QStringLiteral("QLineEdit { background: white; lineedit-password-character: 42; } "
                                    "QLineEdit:focus { background: rgb(223,254,143); }"));
  return box;
}

QString UnlockWindow::confirmation() const { return EdConfirm ? EdConfirm->text() : QString(); }

void UnlockWindow::repaintBackground() {
  // The whole background pixmap is rebuilt from the key icon, the caption and the current size;
  // paintEvent only draws it.
  skin_ = paintCaptionIcon(QStringLiteral("IMAGE_KEY"), captionTitle(), width(), height(), kUnlockBarColour,
                           kMainClientColour, kTitleShadowColour);
  update();
}

void UnlockWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, skin_);
}

void UnlockWindow::BtnOkClick() {
  accepted_ = true;
  close();
}

std::optional<QString> UnlockWindow::execModal() {
  // Both flags are cleared first, so a dialog shown again does not report an earlier outcome.
  accepted_ = false;
  forgotten_ = false;
  setWindowModality(Qt::ApplicationModal);
  runModal(EdPassword);
  if (!accepted_) return std::nullopt;
  return EdPassword->text();
}

}  // namespace ui
