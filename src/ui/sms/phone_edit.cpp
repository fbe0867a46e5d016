/*
 * Keeps a line edit to phone-number input: key and input-method text that refused() flags is
 * dropped, and after each change the text is rewritten in hyphenated form. number() strips the
 * hyphens again, so "010-1234-5678" reads as "01012345678".
 */
#include "ui/sms/phone_edit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

#include "addressbook/address_book.h"

namespace ui {
namespace {

// Printable characters other than digits and the space are dropped.
bool refused(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    // Digits (48 to 57), the space and control characters pass. Every other printable ASCII
    // character, including the hyphen, is refused, as is anything above 127.
    if ((u >= 33 && u <= 47) || (u >= 58 && u <= 126) || u > 127) return true;
  }
  return false;
}

}  // namespace

PhoneNumberEdit::PhoneNumberEdit(QWidget* parent) : QLineEdit(parent) {
  setMaxLength(20);
  connect(this, &QLineEdit::textChanged, this, [this] { reformat(); });
}

QString PhoneNumberEdit::number() const { return text().remove(QLatin1Char('-')); }

void PhoneNumberEdit::setNumber(const QString& number) { setText(number); }

void PhoneNumberEdit::keyPressEvent(QKeyEvent* event) {
  // Keys held with Control pass, so shortcuts such as copy and paste still work.
  if (!event->text().isEmpty() && refused(event->text()) && !(event->modifiers() & Qt::ControlModifier)) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void PhoneNumberEdit::inputMethodEvent(QInputMethodEvent* event) {
  // Any composition in progress is refused, so input-method text never enters the box.
  if (refused(event->commitString()) || !event->preeditString().isEmpty()) {
    event->accept();
    return;
  }
  QLineEdit::inputMethodEvent(event);
}

void PhoneNumberEdit::reformat() {
  // setText below fires textChanged again; the flag stops that nested call.
  if (formatting_) return;
  formatting_ = true;
  const QString formatted = QString::fromStdString(addressbook::formatPhone(text().toStdString()));
  if (formatted != text()) setText(formatted);
  // The cursor always goes to the end after formatting, wherever the edit was made.
  setCursorPosition(static_cast<int>(text().size()));
  formatting_ = false;
}

}  // namespace ui
