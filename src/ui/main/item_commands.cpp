#include "ui/main/item_commands.h"

#include "ui/common/message.h"

namespace ui {

bool Prompter::ask(QWidget* owner, const QString& text) { return askConfirm(owner, text); }
void Prompter::refuse(QWidget* owner, const QString& text) { showWarning(owner, text); }

}  // namespace ui
