// The lock password dialogs: "잠금 해제" asks for the lock password before
// the main window leaves lock mode (or offers a sign-in to Google instead
// when it is forgotten); "잠금 암호 설정" asks for a new one, twice.
#pragma once

#include <optional>

#include "ui/common/skinned_window.h"

class QLineEdit;
class QPushButton;

namespace ui {

class UnlockWindow : public SkinnedWindow {
  Q_OBJECT
 public:
  enum class Mode { Unlock, SetPassword };
  explicit UnlockWindow(QWidget* parent = nullptr, Mode mode = Mode::Unlock);

  // Shows the dialog modally (centred over the parent); the typed password,
  // or nothing when the dialog was cancelled (or the user forgot it).
  std::optional<QString> execModal();
  // "암호를 잊으셨나요?" was chosen: sign in to Google instead.
  bool forgotten() const { return forgotten_; }
  // The second box of "잠금 암호 설정" (empty in the unlock dialog).
  QString confirmation() const;

  QLineEdit* EdPassword = nullptr;
  QLineEdit* EdConfirm = nullptr;  // only when setting a password
  QPushButton* BtnForgot = nullptr;  // only when unlocking
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnCancel = nullptr;

 protected:
  void repaintBackground() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void BtnOkClick();

  QLineEdit* passwordBox(int y);

  QPixmap skin_;
  bool accepted_ = false;
  bool forgotten_ = false;
};

}  // namespace ui
