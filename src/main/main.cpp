// The program entry: one running copy, settings, where secrets live (and
// the move of an older version's secrets), splash, the main window, and the
// message loop.  The first sign-in happens in the connection window.
#include <QApplication>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <QMessageBox>
#include <QTimer>

#include "keyring/secrets.h"
#include "addressbook/address_book.h"
#include "app/event_extra.h"
#include "app/folder_lock.h"
#include "app/folders.h"
#include "app/settings.h"
#include "base/files.h"
#include "base/datetime.h"
#include "base/ini.h"
#include "mail/mail_account.h"
#include "mail/new_mail_event.h"
#include "platform/single_instance.h"
#include "platform/web/web_page.h"
#include "sms/accounts.h"
#include "sync/google_session.h"
#include "ui/addressbook/address_book_opener.h"
#include "ui/addressbook/address_services.h"
#include "ui/common/message.h"
#include "ui/common/resources.h"
#include "ui/common/skin.h"
#include "ui/common/splash.h"
#include "ui/google/navigate_window.h"
#include "ui/main/google_connection.h"
#include "ui/main/main_window.h"
#include "ui/main/upkeep_runner.h"
#include "ui/mail/mail_alarm_window.h"
#include "ui/mail/mail_services.h"
#include "app/secret_migration.h"
#include "sms/accounts.h"
#include "sync/accounts.h"
#include "ui/main/main_views.h"
#include "ui/simple/simple_window.h"
#include "ui/sms/sms_window.h"
#include "views/item_views.h"

namespace {

void loadSharedLists() {
  // Writers killed before their rename (a crash, a power cut) leave
  // temporary files; the start removes them.
  app::sweepStaleTemporaries(app::programFolder(), app::cacheFolder());
  app::AppSettings& s = app::settings();
  app::loadSettings(s, app::settingsPath());
  addressbook::loadAddressBook(app::programFolder(), s);
  app::eventExtras().load(app::programFolder() + "plan.dat");
}

// Chooses where secrets live and moves those an older version kept in
// daybook.ini; what the user must hear of comes back.
QStringList prepareSecrets() {
  keyring::chooseSecretStore(app::programFolder(), app::settings().secretsInFile);
  QStringList notices;
  const app::MigrationResult moved = app::migrateStoredSecrets(
      app::settingsPath(), keyring::secrets(), {gsync::moveLoginSecrets, sms::moveAccountSecrets});
  if (const std::string text = app::migrationText(moved); !text.empty()) notices << QString::fromStdString(text);
  if (const std::string text = keyring::takeNotRememberedNotice(); !text.empty())
    notices << QString::fromStdString(text);
  return notices;
}

// A carrier session's information message (the security characters to
// type): shown without stopping the session's waits.
void informAboutSession(const std::string& caption, const std::string& text) {
  auto* box = new QMessageBox(QMessageBox::Information, QString::fromStdString(caption),
                              QString::fromStdString(text), QMessageBox::Ok);
  box->setTextFormat(Qt::PlainText);  // the portal's words, never its markup
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->show();
}

}  // namespace

// As root the embedded browser runs without Chromium's sandbox; the window
// starts so only when asked to (DAYBOOK_ALLOW_ROOT=1, the demo on a bare
// machine).
bool refusedAsRoot() {
  if (::geteuid() != 0) return false;
  const char* allow = std::getenv("DAYBOOK_ALLOW_ROOT");
  if (allow && std::string(allow) == "1") return false;
  std::fputs("데이북 창은 root 권한으로 시작하지 않습니다: 내장 브라우저의 보안 샌드박스가 꺼지기 때문입니다.\n"
             "일반 사용자로 실행하세요. 꼭 root로 실행해야 하면 DAYBOOK_ALLOW_ROOT=1을 설정하세요.\n",
             stderr);
  return true;
}

int main(int argc, char** argv) {
  if (refusedAsRoot()) return 1;
  // What the program and its libraries create (lock files, sockets, the
  // browser's profile) is the user's alone.
  ::umask(077);
  QApplication application(argc, argv);
  // The application name is also the class of every window on X11 (WM_CLASS
  // "daybook"), which the menu entry names as StartupWMClass; Wayland matches
  // windows to the entry by its file name.
  application.setApplicationName(QStringLiteral("daybook"));
  application.setDesktopFileName(QStringLiteral("io.github.daybook.Daybook"));
  // Every size of the program's icon for the task bar and the window switcher,
  // the same picture as the menu entry's icon.
  application.setWindowIcon(ui::loadIcon(QStringLiteral("IMAGE_GOOGLE")));
  application.setQuitOnLastWindowClosed(false);

  if (const std::string wrong = app::checkFolders(app::programFolder(), app::cacheFolder()); !wrong.empty()) {
    ui::showWarning(nullptr, QString::fromStdString(wrong));
    return 1;
  }
  platform::SingleInstance instance(QString::fromStdString(app::programFolder()));
  if (!instance.tryBecomePrimary()) {
    instance.notifyPrimary();
    return 0;
  }
  // One writer per folder: a daybook-cli command that writes is waited for
  // a while; the window then holds both folders for its run.
  app::makeCacheFolder(app::cacheFolder());
  app::FolderLock programLock, cacheLock;
  if (!programLock.take(app::programFolder(), app::kFolderWaitMs) ||
      !cacheLock.take(app::cacheFolder(), app::kFolderWaitMs)) {
    ui::showWarning(nullptr, QString::fromStdString(app::folderBusyText()));
    return 4;
  }

  loadSharedLists();
  const QStringList secretNotices = prepareSecrets();
  ui::installSettingsMapLookup();
  // The carrier sessions live for the run, with the stored portal accounts
  // that choose between them.
  platform::PortalSessionHost smsHost(QString(), informAboutSession);
  sms::CarrierSessions smsSessions(smsHost, sms::PortalConfig::fromEnvironment());
  std::vector<sms::SmsAccount> smsAccounts =
      sms::loadAccounts(base::IniFile(app::settingsPath()), &smsSessions);
  application.setFont(ui::koreanFont(9));
  ui::installHintStyle(application);
  {
    ui::SplashWindow splash;
    splash.showFor(500);
  }
  application.setApplicationDisplayName(QStringLiteral("데이북"));
  for (const QString& notice : secretNotices) ui::showWarning(nullptr, notice);

  // The Google session outlives the windows.  It owns the cache folder:
  // created here, removed when the session goes at exit unless the user
  // keeps it (the next start then shows it at once and reads what changed).
  gsync::GoogleSessionOptions sessionOptions;
  sessionOptions.settingsFile = app::settingsPath();
  sessionOptions.cacheFolder = app::cacheFolder();
  sessionOptions.config = gsync::googleConfigFor(app::settingsPath(), keyring::secrets());
  sessionOptions.removeCacheFolderAtEnd = !app::settings().keepCache;
  gsync::GoogleSession session(sessionOptions);
  ui::ConnectionWindow navigate(session);
  ui::MainWindow mainWindow;
  ui::CompactWindow compactView(mainWindow, mainWindow.monthSource(),
                             [&mainWindow] { return mainWindow.views()->store(); });
  QObject::connect(&instance, &platform::SingleInstance::activationRequested, &mainWindow,
                   &ui::MainWindow::activate);
  ui::GoogleConnection connection(mainWindow, navigate, session);
  // The compose window and the address book open each other.
  ui::AddressBookWindows addressBookWindows(app::programFolder(), ui::AddressServices::program());
  ui::SmsContext smsContext{smsSessions,
                            smsAccounts,
                            app::programFolder(),
                            app::settings().cellPhone,
                            app::settings().myPhone,
                            &app::settings(),
                            ui::AddressServices::program(),
                            sms::PortalConfig::fromEnvironment(),
                            &addressBookWindows};
  ui::SmsWindows smsWindows(smsContext);
  ui::setAddressBookSmsOpener(&smsWindows);
  connection.setSmsOpener([&smsContext, &mainWindow](const views::SmsDraft& draft) {
    ui::openSmsWindowForDraft(smsContext, &mainWindow, draft);
  });
  ui::UpkeepRunner upkeep(mainWindow, navigate, session);
  // The mail watch signs in with the session's token (or, with another
  // server, its app password) and writes its new-mail event through the session.
  ui::MailServices mailServices;
  mailServices.account = [&session, &mainWindow] {
    mail::ImapAccount account = mail::accountFor(app::settings(), &session);
    if (account.password.empty() && !mail::signsInWithGoogle(account.url))
      account.password = ui::askMailAppPassword(&mainWindow, account);
    return account;
  };
  mailServices.cacheFolder = session.cacheFolder();
  mailServices.sendEvent = [&session](const ui::MailCalendar& calendar, const std::vector<mail::MailEntry>& entries) {
    mail::sendNewMailEvent(session, calendar.id, calendar.timeZone, entries, base::now());
  };
  mainWindow.setMailServices(std::move(mailServices));
  mainWindow.show();
  QTimer::singleShot(0, &mainWindow, [&connection] { connection.start(); });
  return application.exec();
}
