// The main window's side of the mail watch: the timer TmrMail that checks the
// inbox every `Interval` minutes while AlarmEmail is on, and the "메일" button
// that checks at once and shows every mail.  A refused sign-in switches the
// watch off; an outage only waits for the next period.  The timer pauses
// while the main window is locked.
#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <optional>

#include "ui/mail/mail_services.h"

class QAbstractButton;
class QTimer;
class QWidget;

namespace ui {

class MailWatch : public QObject {
  Q_OBJECT
 public:
  // `button` is the main window's "메일"; it stays off until services come.
  MailWatch(QAbstractButton* button, QWidget* owner);

  // The program's servers: the button works and the timer runs with AlarmEmail.
  void setServices(MailServices services);
  bool available() const { return services_.ready(); }
  const MailServices& services() const { return services_; }
  QTimer* timer() const { return TmrMail; }

  // "메일" (and the tray's "메일(&M)"): check now, then the full mail list.
  void BtnMailClick();
  // TmrMail's tick: check, then the notification form for new reserved mails.
  void TmrMailTimer();
  // The settings changed: the timer follows AlarmEmail and Interval.
  void settingsChanged();
  // Lock mode: no check (and so no mail subjects on screen) while paused.  A
  // check that fell due meanwhile runs as soon as the pause ends; otherwise
  // the timer goes on with the time it had left.
  void setPaused(bool paused);
  bool paused() const { return paused_; }

 signals:
  // A check the user asked for finished.
  void requestedCheckDone();
  // A check of the watch timer finished.
  void periodicCheckDone();

 private:
  void showAllMails();
  void showNewMails();
  void restartTimer();
  void switchOff();
  void setBusy(bool busy);

  QAbstractButton* BtnMail;
  QWidget* owner_;
  QTimer* TmrMail = nullptr;
  MailServices services_;
  bool busy_ = false;
  bool paused_ = false;
  // While paused: when the stopped timer would have fired (none: it was off).
  std::optional<QDeadlineTimer> dueWhilePaused_;
};

}  // namespace ui
