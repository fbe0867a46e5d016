// The mail list "구글 메일" in its two forms: the full form after the "메일"
// button (every inbox message) and the notification form after a periodic
// check found new reserved mails (only those, on top, closing itself after
// three minutes).  While open it checks the inbox every 100 seconds.  From it
// the user deletes mails (they go to the trash mailbox), opens Gmail, turns
// the watch on or off and edits the alarm conditions.
#pragma once

#include <vector>

#include "mail/mail_view.h"
#include "ui/common/skinned_window.h"
#include "ui/mail/mail_services.h"

class QCheckBox;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QTableWidget;
class QTimer;

namespace ui {

class MailWindow : public SkinnedWindow {
  Q_OBJECT
 public:
  static constexpr int kWidth = 605;
  static constexpr int kHeight = 254;
  static constexpr int kFullHeight = 462;
  static constexpr int kReadMs = 100'000;
  static constexpr int kOffMs = 180'000;
  static constexpr int kSlideMs = 200;

  MailWindow(const MailServices& services, mail::MailListForm form, QWidget* parent = nullptr);

  // Takes the shared mail list's entries as the form says, newest first.
  void fillList();
  // Shows the window sliding open downwards and waits until it is closed.
  void execModal();
  const mail::MailListView& view() const { return view_; }
  // The title painted in the caption bar (" 전체 메일 - N통").
  QString titleText() const { return title_; }
  // What TmrRead does every 100 seconds: one check of the inbox.
  void checkNow();
  // The caption's minimise button: every window of the program goes down
  // (Qt has no application-wide minimise); restoring the owner brings this
  // window back with it.
  void minimiseApplication();

 signals:
  // The window's own timed check finished.
  void periodicCheckDone();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void createControls();
  void placeControls();
  void refreshGrid(bool selectFirst);
  void fillRow(int row, const mail::MailEntry& entry);
  void updateTitle();
  void slideOpen();
  void endSlide();
  void restartCheer();
  void mailChecked();
  void headerClicked(int column);
  void cellClicked(int row, int column);
  void CheckAllClick(bool checked);
  void BtnDeleteClick();
  void BtnGmailClick();
  void ChkEmailClick();
  void BtnConfigClick();
  void BtnOkClick();

  MailServices services_;
  mail::MailListView view_;
  std::vector<bool> checked_;
  QString title_;

  QPushButton* BtnDelete = nullptr;
  QLabel* ImgNotify = nullptr;
  QPushButton* BtnGmail = nullptr;
  QTableWidget* HygMail = nullptr;
  QCheckBox* CheckAll = nullptr;
  QCheckBox* ChkEmail = nullptr;
  QPushButton* BtnConfig = nullptr;
  QPushButton* BtnOk = nullptr;
  QTimer* TmrRead = nullptr;
  QTimer* TmrOff = nullptr;
  QPropertyAnimation* slide_ = nullptr;
  QRect slideEnd_;
};

// Opens the mail list modally.  The full form is 462 pixels high with its
// top-left corner at (x, y) kept within the work area; the notification form
// keeps its design size, centred and above other windows.
void showMailList(QWidget* owner, int x, int y, bool full, const MailServices& services);

}  // namespace ui
