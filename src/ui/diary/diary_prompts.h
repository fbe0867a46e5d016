// The questions the diary windows ask before text could be lost or changed.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace ui {

enum class Answer { Yes, No, Cancel };

// "예", "아니요", "취소" (information icon, the owner's caption); Escape
// and closing the box answer Cancel.
Answer askYesNoCancel(QWidget* owner, const QString& text);

// Before the edited text of a day is left: Yes saves it, No drops it,
// Cancel stays.  `save` returns false when saving did not happen (the user
// went back from the characters question, or the write failed); the answer
// is then Cancel.
bool settleUnsavedText(QWidget* owner, bool modified, const std::function<bool()>& save);

// When the text holds characters CP949 cannot keep, says which and asks
// whether to save them as "?"; true when there are none or the user agrees.
bool acceptLostCharacters(QWidget* owner, const QString& text);

}  // namespace ui
