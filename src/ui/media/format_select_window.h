// The file-type choice of a video save (FormatSelectWindow): the caption on its
// header, one radio button per item ("Radio%d", the first checked) and
// "확인(&O)".  Closing it answers no choice.
#pragma once

#include <QList>
#include <QStringList>

#include "ui/common/skinned_window.h"

class QPushButton;
class QRadioButton;

namespace ui {

class FormatSelectWindow : public SkinnedWindow {
  Q_OBJECT
 public:
  FormatSelectWindow(const QString& caption, const QStringList& items, QWidget* parent = nullptr);

  // Shows the window modally; the position of the checked item, or -1 when
  // the window was closed without "확인".
  int execModal();

  QList<QRadioButton*> Radios;
  QPushButton* BtnOk = nullptr;

 private:
  void BtnOkClick();
  bool accepted_ = false;
};

}  // namespace ui
