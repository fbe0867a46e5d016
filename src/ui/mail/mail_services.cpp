#include "ui/mail/mail_services.h"

#include <QEventLoop>
#include <QThread>

#include "app/settings.h"
#include "base/datetime.h"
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
  QThread* worker = QThread::create(work);
  QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
  worker->start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker->wait();
  delete worker;
}

}  // namespace

mail::ImapOutcome runMailCheck(const MailServices& services) {
  const mail::ImapAccount account = services.account();
  mail::ImapOutcome outcome;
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

int loadSharedMailList(const MailServices& services) {
  mail::sharedMailList() = mail::loadProgramMailList(app::settings(), services.cacheFolder);
  return mail::sharedMailList().newReservedCount;
}

void notifyNewMail(const MailServices& services, int count) {
  const QString hint = QString::fromStdString(mail::newMailHint(count));
  if (services.announce) services.announce(hint.trimmed());
  const app::AppSettings& s = app::settings();
  if (s.alarmSound && services.sound) services.sound->play(NoticeSound::soundUrl(QStringLiteral("mail.mp3")));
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
  if (!googleId.empty()) url.setQuery(QStringLiteral("authuser=") + QString::fromStdString(googleId));
  return url;
}

}  // namespace ui
