/*
 * Makes the default Prompter show the shared message boxes, and makes CommandHandlers refuse with
 * a notice any command its sink does not offer.
 */
#include "ui/main/item_commands.h"

#include "ui/common/message.h"

namespace ui {

bool Prompter::ask(QWidget* owner, const QString& text) { return askConfirm(owner, text); }
void Prompter::refuse(QWidget* owner, const QString& text) { showWarning(owner, text); }

bool CommandHandlers::available(ItemCommand command, QWidget* owner) const {
  if (offers(command)) return true;
  prompter().refuse(owner, QString::fromUtf8(kNotReadyText));
  return false;
}

}  // namespace ui
