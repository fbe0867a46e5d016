// A phone-number box: takes digits (and spaces and control keys), shows the
// number with hyphens as it is typed, and reads back as digits.
#pragma once

#include <QLineEdit>

namespace ui {

class PhoneNumberEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit PhoneNumberEdit(QWidget* parent = nullptr);
  // The text without its hyphens.
  QString number() const;
  void setNumber(const QString& number);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  void reformat();
  bool formatting_ = false;
};

}  // namespace ui
