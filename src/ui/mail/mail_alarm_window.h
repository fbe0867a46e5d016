// The alarm conditions window "이메일 알람 조건 설정": subject words that must
// and must not occur, sender domains, the check period and the phone alert.
// Nothing is stored until "확인(&O)"; then [MailAlarm] of the settings,
// include.dat, exclude.dat and domain.dat of the program folder, and the
// reserved flags of the shared mail list.
#pragma once

#include "ui/common/skinned_window.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace ui {

class MailAlarmWindow : public SkinnedWindow {
  Q_OBJECT
 public:
  explicit MailAlarmWindow(QWidget* parent = nullptr);
  // Shows the window modally; true after "확인(&O)".
  bool execModal();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // One word or domain list with its editor and buttons.
  struct WordList {
    QCheckBox* check = nullptr;
    QLineEdit* edit = nullptr;
    QPushButton* add = nullptr;
    QPushButton* del = nullptr;
    QListWidget* list = nullptr;
    const char* word = "";      // "포함단어"
    const char* particle = "";  // "를"
  };

  void createControls();
  void fillFromSettings();
  void updateButtons();
  void addItem(WordList& w);
  void deleteItems(WordList& w);
  bool refusedByOther(const WordList& w, const QString& text);
  void BtnOkClick();
  static QStringList items(const QListWidget* list);

  QCheckBox* ChkSubject = nullptr;
  QLineEdit* EdInclude = nullptr;
  QPushButton* BtnAddIn = nullptr;
  QPushButton* BtnDelIn = nullptr;
  QListWidget* LbInclude = nullptr;
  QLineEdit* EdExclude = nullptr;
  QPushButton* BtnAddEx = nullptr;
  QPushButton* BtnDelEx = nullptr;
  QListWidget* LbExclude = nullptr;
  QCheckBox* ChkDomain = nullptr;
  QLineEdit* EdDomain = nullptr;
  QPushButton* BtnAddDomain = nullptr;
  QPushButton* BtnDelDomain = nullptr;
  QListWidget* LbDomain = nullptr;
  QLineEdit* EdInterval = nullptr;
  QCheckBox* ChkSMS = nullptr;
  QPushButton* BtnOk = nullptr;

  WordList include_, exclude_, domain_;
  bool confirmed_ = false;
};

// Shows the conditions window over `owner`; true when the user stored them.
bool editMailConditions(QWidget* owner);

}  // namespace ui
