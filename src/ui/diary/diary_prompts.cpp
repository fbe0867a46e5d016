/*
 * Asks the diary windows' questions through QMessageBox. askYesNoCancel adds three buttons with
 * Korean labels and maps the clicked one to an Answer. settleUnsavedText builds on askYesNoCancel,
 * and acceptLostCharacters builds on askConfirm.
 */
#include "ui/diary/diary_prompts.h"

#include <QMessageBox>
#include <QPushButton>

#include "diary/diary.h"
#include "ui/common/message.h"
#include "ui/common/skin.h"

namespace ui {

Answer askYesNoCancel(QWidget* owner, const QString& text) {
  QMessageBox box(QMessageBox::Information, messageTitle(owner), text, QMessageBox::NoButton, owner);
  // Plain-text format keeps a question that contains diary text or characters from being read as
  // markup.
  box.setTextFormat(Qt::PlainText);
  box.setObjectName(QStringLiteral("MessageBox"));
  box.setFont(koreanFont(9));
  box.setWindowModality(Qt::ApplicationModal);
  QPushButton* yes = box.addButton(QStringLiteral("예(&Y)"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("아니요(&N)"), QMessageBox::NoRole);
  QPushButton* cancel = box.addButton(QStringLiteral("취소"), QMessageBox::RejectRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == yes) return Answer::Yes;
  if (box.clickedButton() == no) return Answer::No;
  // Anything other than the two named buttons, including the escape button, counts as Cancel.
  return Answer::Cancel;
}

bool settleUnsavedText(QWidget* owner, bool modified, const std::function<bool()>& save) {
  if (!modified) return true;
  switch (askYesNoCancel(owner, QStringLiteral("고친 일기를 저장하시겠습니까?"))) {
    // Yes leaves the text only when save reports that it really saved.
    case Answer::Yes: return save();
    case Answer::No: return true;
    case Answer::Cancel: return false;
  }
  // An Answer outside the three cases keeps the caller where it is.
  return false;
}

bool acceptLostCharacters(QWidget* owner, const QString& text) {
  // Each character CP949 lacks comes back as its own string. They are listed with spaces between
  // them in the question.
  const std::vector<std::string> lacking = diary::charactersCp949Lacks(text.toStdString());
  if (lacking.empty()) return true;
  QStringList list;
  for (const std::string& ch : lacking) list << QString::fromStdString(ch);
  return askConfirm(owner, QStringLiteral("다음 글자는 일기에 저장할 수 없어 \"?\"로 바뀝니다: %1\n"
                                          "그래도 저장하시겠습니까? (\"아니요\"를 누르면 돌아가 고칠 수 있습니다.)")
                               .arg(list.join(QLatin1Char(' '))));
}

}  // namespace ui
