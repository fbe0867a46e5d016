/*
 * Runs the inbox checks, both periodic (TmrMail) and on demand (BtnMailClick). busy_ prevents
 * overlapping checks and keeps the button disabled meanwhile. paused_ stops the timer and keeps
 * its deadline in dueWhilePaused_. A successful check emits a signal whose slot loads the shared
 * list, shows the mail window, then clears busy_ and restarts the timer. A failed check clears
 * busy_ and restarts the timer directly.
 */
#include "ui/mail/mail_watch_timer.h"

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

#include "app/settings.h"
#include "mail/mail_watch.h"
#include "ui/common/info_window.h"
#include "ui/common/message.h"
#include "ui/mail/mail_window.h"

namespace ui {

MailWatch::MailWatch(QAbstractButton* button, QWidget* owner) : QObject(owner), BtnMail(button), owner_(owner) {
  TmrMail = new QTimer(this);
  TmrMail->setObjectName(QStringLiteral("TmrMail"));
  // These connections are between signals and slots of this same object, so showAllMails and
  // showNewMails run inside the emit, before the emitting method returns.
  connect(TmrMail, &QTimer::timeout, this, &MailWatch::TmrMailTimer);
  connect(this, &MailWatch::requestedCheckDone, this, &MailWatch::showAllMails);
  connect(this, &MailWatch::periodicCheckDone, this, &MailWatch::showNewMails);
}

void MailWatch::setServices(MailServices services) {
  services_ = std::move(services);
  // The button is enabled only when the services carry an account callback.
  BtnMail->setEnabled(available());
  restartTimer();
}

void MailWatch::setBusy(bool busy) {
  busy_ = busy;
  BtnMail->setEnabled(!busy && available());
}

void MailWatch::restartTimer() {
  const app::AppSettings& s = app::settings();
  // The timer runs only when AlarmEmail is on, services are available and the program is not
  // closing.
  const bool on = s.alarmEmail && available() && !s.closing;
  if (paused_) {
    dueWhilePaused_.reset();
    // While paused nothing is started. A full interval is kept as the deadline, so resuming waits
    // that whole interval.
    if (on) dueWhilePaused_ = QDeadlineTimer(mail::checkIntervalMs(s.mailInterval));
    return;
  }
  if (on)
    TmrMail->start(mail::checkIntervalMs(s.mailInterval));
  else
    TmrMail->stop();
}

void MailWatch::setPaused(bool paused) {
  if (paused == paused_) return;
  if (paused) {
    dueWhilePaused_.reset();
    // Keeps the time left. Example: a 10-minute timer with 3 minutes left restarts at 3 minutes
    // when the pause ends.
    if (TmrMail->isActive()) dueWhilePaused_ = QDeadlineTimer(TmrMail->remainingTime());
    TmrMail->stop();
    paused_ = true;
    return;
  }
  paused_ = false;
  // A due check runs from the event loop, not inside the unlock.
  if (dueWhilePaused_) TmrMail->start(static_cast<int>(dueWhilePaused_->remainingTime()));
  dueWhilePaused_.reset();
}

void MailWatch::settingsChanged() {
  // While a check is running, its finishing path restarts the timer anyway.
  if (!busy_) restartTimer();
}

// A refused sign-in would be refused again at every period.
void MailWatch::switchOff() {
  TmrMail->stop();
  // Only the in-memory setting changes; nothing is written to the settings file here.
  app::settings().alarmEmail = false;
}

void MailWatch::TmrMailTimer() {
  // runMailCheck runs a local event loop, so the timer is stopped first to keep it from firing
  // again during the check.
  TmrMail->stop();
  if (paused_) dueWhilePaused_ = QDeadlineTimer(0);  // runs when the pause ends
  if (busy_ || paused_ || !available()) return;
  if (app::settings().closing) return;
  setBusy(true);
  const mail::ImapOutcome outcome = runMailCheck(services_);
  // On success busy_ stays set until showNewMails clears it.
  if (outcome.ok()) {
    emit periodicCheckDone();
  } else {
    // No box from a timer: an outage waits for the next period.
    if (mail::resultCode(outcome) == -2) switchOff();
    setBusy(false);
    restartTimer();
  }
}

void MailWatch::BtnMailClick() {
  if (busy_ || !available()) return;
  // Stops the periodic check while this one runs; every path ends with restartTimer.
  TmrMail->stop();
  setBusy(true);
  const mail::ImapOutcome outcome = runMailCheck(services_);
  if (outcome.ok()) {
    emit requestedCheckDone();
    return;
  }
  // A result code of -2 switches the watch off and shows the reason through the notice window, or
  // a warning box when there is none, followed by the Gmail help. Any other failure shows only the
  // reason.
  if (mail::resultCode(outcome) == -2) {
    switchOff();
    const QString reason = QString::fromStdString(outcome.reason);
    if (services_.notice)
      services_.notice(reason);
    else
      showWarning(owner_, reason);
    showGmailHelp(services_.openUrl);
  } else {
    showWarning(owner_, QString::fromStdString(outcome.reason));
  }
  setBusy(false);
  restartTimer();
}

void MailWatch::showAllMails() {
  loadSharedMailList(services_);
  if (!mail::sharedMailList().entries.empty()) {
    // The full list opens at a fixed offset from the button's screen position.
    const QPoint corner = BtnMail->mapToGlobal(QPoint(0, 0)) + QPoint(-287, 25);
    showMailList(owner_, corner.x(), corner.y(), true, services_);
  } else {
    showWarning(owner_, QStringLiteral("받은 메일이 없습니다."));
  }
  setBusy(false);
  restartTimer();
}

void MailWatch::showNewMails() {
  const int count = loadSharedMailList(services_);
  // The notification window and the announcement appear only when the loaded list reports new
  // reserved mail.
  if (count != 0) {
    notifyNewMail(services_, count);
    showMailList(owner_, 0, 0, false, services_);
  }
  setBusy(false);
  restartTimer();
}

}  // namespace ui
