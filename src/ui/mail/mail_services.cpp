/*
 * Connects the mail windows to the mail layer. Blocking server calls (a check, a move to the
 * trash) run on a worker thread while a local event loop keeps painting without taking input.
 * Other helpers ask once per run for an app password and keep it in the keyring, replace the
 * shared mail list from the last check, and announce new mail. Most of what the program provides
 * arrives as optional callbacks in MailServices, and notifyNewMail tests each callback it uses
 * before calling it.
 */
#include "ui/mail/mail_services.h"

#include <QEventLoop>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QThread>

#include "app/settings.h"
#include "base/datetime.h"
#include "keyring/secrets.h"
#include "mail/mail_account.h"
#include "mail/mail_watch.h"
#include "mail/new_mail_event.h"
#include "ui/common/notice_sound.h"

namespace ui {
namespace {

// Runs `work` on a worker thread while a local event loop keeps the windows
// painted; user input waits until the work is done.
void runWithoutInput(const std::function<void()>& work) {
  QEventLoop loop;
  // finished is emitted on the worker thread and queued to this thread's loop, so it quits the
  // loop even when the work ends before exec starts.
  QThread* worker = QThread::create(work);
  QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
  worker->start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  // exec returns once finished has been delivered; wait lets the thread wind down completely
  // before it is deleted.
  worker->wait();
  delete worker;
}

}  // namespace

mail::ImapOutcome runMailCheck(const MailServices& services) {
  // The account is read on the calling thread before the worker starts.
  const mail::ImapAccount account = services.account();
  mail::ImapOutcome outcome;
  // The worker writes outcome, and it is read only after runWithoutInput has waited for the
  // thread.
  runWithoutInput([&] { outcome = mail::checkMailbox(account, services.cacheFolder); });
  return outcome;
}

mail::ImapOutcome runMoveToTrash(const MailServices& services, std::uint32_t uidValidity,
                                 const std::vector<std::uint32_t>& uids) {
  const mail::ImapAccount account = services.account();
  mail::ImapOutcome outcome;
  runWithoutInput([&] { outcome = mail::moveToTrash(account, uidValidity, uids); });
  return outcome;
}

std::string askMailAppPassword(QWidget* owner, const mail::ImapAccount& account) {
  // The static flag limits the prompt to once per run, even when the user cancels it. An account
  // with no user returns empty without asking.
  static bool asked = false;
  if (asked || account.user.empty()) return {};
  asked = true;
  bool ok = false;
  const QString typed = QInputDialog::getText(
      owner, QStringLiteral("메일 앱 비밀번호"),
      QStringLiteral("메일 서버 %1에 %2 계정으로 로그인할 앱 비밀번호를 입력하세요.\n"
                     "비밀번호는 키링에 저장됩니다.")
          .arg(QString::fromStdString(account.url), QString::fromStdString(account.user)),
      QLineEdit::Password, QString(), &ok);
  if (!ok || typed.isEmpty()) return {};
  const std::string password = typed.toStdString();
  // If the keyring refuses the password, it is still returned, so this check can use it.
  if (!keyring::secrets().store(mail::appPasswordKey(account.user), password))
    QMessageBox::warning(owner, QStringLiteral("메일 앱 비밀번호"),
                         QStringLiteral("앱 비밀번호를 키링에 저장하지 못했습니다. 이번 확인에만 씁니다."));
  return password;
}

int loadSharedMailList(const MailServices& services) {
  // Replaces the whole shared list. The returned count is the list's own newReservedCount.
  mail::sharedMailList() = mail::loadProgramMailList(app::settings(), services.cacheFolder);
  return mail::sharedMailList().newReservedCount;
}

void notifyNewMail(const MailServices& services, int count) {
  const QString hint = QString::fromStdString(mail::newMailHint(count));
  if (services.announce) services.announce(hint.trimmed());
  const app::AppSettings& s = app::settings();
  if (s.alarmSound && services.sound) services.sound->play(NoticeSound::soundUrl(QStringLiteral("mail.mp3")));
  // The phone alert needs AlarmSMS together with both the calendar and the sendEvent callbacks,
  // and it stops quietly when no calendar is available.
  if (!s.alarmSms || !services.calendar || !services.sendEvent) return;
  const std::optional<MailCalendar> calendar = services.calendar();
  if (!calendar) return;
  try {
    services.sendEvent(*calendar, mail::sharedMailList().entries);
  } catch (const std::exception& error) {
    if (services.announce)
      services.announce(QStringLiteral("새메일 알림 일정을 만들지 못했습니다: ") + QString::fromUtf8(error.what()));
  }
}

QUrl gmailInboxUrl(const std::string& googleId) {
  QUrl url(QStringLiteral("https://mail.google.com/mail/"));
  // With an empty googleId the URL has no query.
  if (!googleId.empty()) url.setQuery(QStringLiteral("authuser=") + QString::fromStdString(googleId));
  return url;
}

}  // namespace ui
