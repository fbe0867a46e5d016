// The keyboard's input mode where text is typed: names in Korean, e-mail
// addresses and the like in Latin letters.  Qt cannot choose the language
// of the desktop's input method (an IBus or Fcitx engine keeps the
// Hangul/English state the user toggled), so Korean input leaves the input
// method on for the editor, and Latin input turns it off for the editor:
// keys then arrive as typed, never composed into Hangul, whatever state the
// input method is in.
#pragma once

#include <Qt>

class QWidget;

namespace ui {

// The input method is on and no Latin letters are asked for.
void setKoreanInput(QWidget* editor);
// The input method is off; `hints` tell on-screen keyboards what is typed.
void setLatinInput(QWidget* editor, Qt::InputMethodHints hints = Qt::ImhPreferLatin);

}  // namespace ui
