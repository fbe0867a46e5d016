#include "ui/common/input_mode.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodQueryEvent>
#include <QWidget>

namespace ui {
namespace {

constexpr const char* kLatinFilterName = "LatinInput";

// Answers the input method's questions for the editor with "not enabled",
// the rest as the editor answers them: line edits say "enabled" whenever
// they are editable, whatever their input-method attribute.
class LatinInput final : public QObject {
 public:
  explicit LatinInput(QWidget* editor) : QObject(editor), editor_(editor) {
    setObjectName(QString::fromLatin1(kLatinFilterName));
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != editor_ || event->type() != QEvent::InputMethodQuery) return false;
    auto* query = static_cast<QInputMethodQueryEvent*>(event);
    for (int bit = 0; bit < 32; ++bit) {
      const auto q = static_cast<Qt::InputMethodQuery>(int(query->queries()) & (1 << bit));
      if (q) query->setValue(q, q == Qt::ImEnabled ? QVariant(false) : editor_->inputMethodQuery(q));
    }
    query->accept();
    return true;
  }

 private:
  QWidget* editor_;
};

void tell(QWidget* editor) {
  // An editor that already has the focus tells the input method at once.
  if (editor->hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImHints);
}

}  // namespace

void setKoreanInput(QWidget* editor) {
  if (!editor) return;
  delete editor->findChild<LatinInput*>(QString::fromLatin1(kLatinFilterName), Qt::FindDirectChildrenOnly);
  editor->setAttribute(Qt::WA_InputMethodEnabled, true);
  editor->setInputMethodHints(editor->inputMethodHints() & ~(Qt::ImhPreferLatin | Qt::ImhLatinOnly));
  tell(editor);
}

void setLatinInput(QWidget* editor, Qt::InputMethodHints hints) {
  if (!editor) return;
  if (!editor->findChild<LatinInput*>(QString::fromLatin1(kLatinFilterName), Qt::FindDirectChildrenOnly))
    editor->installEventFilter(new LatinInput(editor));
  editor->setAttribute(Qt::WA_InputMethodEnabled, false);
  editor->setInputMethodHints(hints | Qt::ImhPreferLatin);
  tell(editor);
}

}  // namespace ui
