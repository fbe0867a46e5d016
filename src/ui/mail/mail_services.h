// What the mail windows need of the program: the IMAP sign-in, the cache
// folder of the checks, the tray, the sound and the calendar that carries
// the new-mail alert to the phone.  The main window and the program's entry
// fill it; tests give their own servers.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mail/imap_client.h"
#include "mail/mail_list.h"

class QWidget;

namespace ui {

class NoticeSound;

// The calendar that receives the new-mail event: the first of the list.
struct MailCalendar {
  std::string id;
  std::string timeZone;
};

struct MailServices {
  // The account of one check or deletion (the session's token, the password).
  std::function<mail::ImapAccount()> account;
  std::string cacheFolder;
  // The tray's hint and balloon.
  std::function<void(const QString&)> announce;
  // The reminder notice window, for what the user must read (a refused
  // sign-in); a warning box when empty.
  std::function<void(const QString&)> notice;
  NoticeSound* sound = nullptr;
  // The first calendar of the calendar list; none while the list is empty.
  std::function<std::optional<MailCalendar>()> calendar;
  // Inserts the new-mail event; throws with a Korean text when Google refuses.
  std::function<void(const MailCalendar&, const std::vector<mail::MailEntry>&)> sendEvent;
  // Opens a web page ("구글메일로"); the desktop's browser by default.
  std::function<void(const QUrl&)> openUrl;

  bool ready() const { return static_cast<bool>(account); }
};

// One check of the inbox into the cache folder; the window waits without
// taking user input while the server answers.
mail::ImapOutcome runMailCheck(const MailServices& services);
// Moves messages to the trash mailbox, waiting the same way.
mail::ImapOutcome runMoveToTrash(const MailServices& services, std::uint32_t uidValidity,
                                 const std::vector<std::uint32_t>& uids);
// Replaces the shared mail list from the last check; the count of new
// reserved mails.
int loadSharedMailList(const MailServices& services);

// The tray balloon " 새예약메일 - N통", the mail sound (with AlarmSound) and,
// with AlarmSMS and a calendar, the short event that alerts the phone.  A
// refused event is told in the tray, never in a box (this runs from timers).
void notifyNewMail(const MailServices& services, int count);

// Another mail server than Google's (DAYBOOK_IMAP_URL) signs in with an app
// password: asked once a run when none is kept, then kept in the keyring.
// Empty when the user gave none.
std::string askMailAppPassword(QWidget* owner, const mail::ImapAccount& account);

// Gmail's web inbox of the account.
QUrl gmailInboxUrl(const std::string& googleId);

}  // namespace ui
