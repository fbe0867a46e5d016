// daybook-cli mail check: one check of the inbox with the program folder's
// settings and the stored Google session, then the list as the mail window
// reads it.  Exit 0, 1 (no connection, time-out, untrusted certificate) or 2
// (the server refused the sign-in).
#include <ostream>

#include "keyring/secrets.h"
#include "addressbook/address_book.h"
#include "app/folders.h"
#include "app/settings.h"
#include "base/datetime.h"
#include "base/files.h"
#include "cli/command.h"
#include "mail/mail_account.h"
#include "mail/mail_watch.h"
#include "sync/google_config.h"
#include "sync/google_session.h"

namespace cli {
namespace {

// Printed for a usage error of mail, which exits 2.
constexpr const char* kUsage = "사용법: daybook-cli mail check [--cache DIR]\n";

// The session's host. signInNeeded does nothing here, because there is no window to ask the user
// in.
class QuietHost final : public gsync::RequestHost {
 public:
  void signInNeeded() override {}
};

// Tab, CR and LF become spaces, so that each mail stays one line of tab-separated columns.
std::string tsvField(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return text;
}

int check(const std::vector<std::string>& args, Io& io) {
  std::string cache;
  // Starts at 1 because args[0] is "check". Only --cache DIR is accepted, and a later --cache
  // replaces an earlier one.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--cache" && i + 1 < args.size()) {
      cache = args[++i];
    } else {
      io.err << kUsage;
      return 2;
    }
  }
  // Without --cache the app's cache folder is used. A trailing slash is added before the folder is
  // created and passed on.
  if (cache.empty()) cache = app::cacheFolder();
  cache = base::withTrailingSlash(cache);
  if (!app::makeCacheFolder(cache)) {
    io.err << "캐시 폴더를 만들 수 없습니다: " << cache << "\n";
    return 1;
  }
  app::AppSettings settings;
  app::loadSettings(settings, app::settingsPath());
  // The settings and the address book are loaded before the account is chosen and the list is
  // built.
  addressbook::loadAddressBook(app::programFolder(), settings);

  QuietHost host;
  gsync::GoogleSessionOptions options;
  options.settingsFile = app::settingsPath();
  options.cacheFolder = cache;
  options.config = gsync::googleConfigFor(app::settingsPath(), keyring::secrets());
  gsync::GoogleSession session(options, &host);
  // accountFor gets the session only when one is stored, and nullptr otherwise.
  const mail::ImapAccount account = mail::accountFor(settings, session.hasStoredSession() ? &session : nullptr);
  // The session's accounts are saved under the settings' googleId only when a session is stored.
  if (session.hasStoredSession()) session.saveAccounts(settings.googleId);

  const mail::ImapOutcome outcome = mail::checkMailbox(account, cache);
  if (!outcome.ok()) {
    io.err << outcome.reason << "\n";
    // A result code of -2 gives exit 2, and every other failure gives 1; the reason goes to stderr
    // either way.
    return mail::resultCode(outcome) == -2 ? 2 : 1;
  }
  const mail::MailList list = mail::loadProgramMailList(settings, cache);
  // Columns are hot, reserved and seen as 0 or 1, then the uid, sender address, sender name, date
  // to the minute and subject.
  for (const mail::MailEntry& e : list.entries)
    io.out << (e.hot ? 1 : 0) << '\t' << (e.reserved ? 1 : 0) << '\t' << (e.seen ? 1 : 0) << '\t' << e.uid << '\t'
           << tsvField(e.senderAddress) << '\t' << tsvField(e.senderName) << '\t'
           << base::formatDateMinute(e.date) << '\t' << tsvField(e.subject) << '\n';
  return 0;
}

// mail password: the app password of another mail server (DAYBOOK_IMAP_URL),
// one line from standard input, kept in the keyring under the account.
int storeAppPassword(Io& io) {
  app::AppSettings settings;
  app::loadSettings(settings, app::settingsPath());
  if (settings.googleId.empty()) {
    io.err << "계정이 없습니다. 먼저 구글 계정으로 로그인하세요.\n";
    return 2;
  }
  // A mail server that signs in with Google needs no app password, so this exits 1 without reading
  // input.
  if (mail::signsInWithGoogle(mail::defaultImapUrl())) {
    io.err << "구글 메일은 로그인한 구글 계정으로 읽으므로 앱 비밀번호가 필요 없습니다.\n";
    return 1;
  }
  std::string password;
  // Only the first line is read, without its trailing CR or LF. An empty password is a usage error
  // and exits 2.
  std::getline(io.in, password);
  while (!password.empty() && (password.back() == '\r' || password.back() == '\n')) password.pop_back();
  if (password.empty()) {
    io.err << "앱 비밀번호를 표준 입력으로 주세요.\n";
    return 2;
  }
  // The password is stored under a keyring key derived from the account's googleId.
  if (!keyring::secrets().store(mail::appPasswordKey(settings.googleId), password)) {
    io.err << "앱 비밀번호를 키링에 저장하지 못했습니다.\n";
    return 1;
  }
  if (!keyring::secrets().persistent()) io.err << keyring::notRememberedText() << "\n";
  return 0;
}

const Registration mailCommand{{"mail", "mail check [--cache DIR] | mail password (app password on stdin)",
                                [](const std::vector<std::string>& args, Io& io) {
                                  // "password" must stand alone. Anything that doesn't start with
                                  // "check" prints the usage and exits 2; check parses the rest.
                                  if (args.size() == 1 && args[0] == "password") return storeAppPassword(io);
                                  if (args.empty() || args[0] != "check") {
                                    io.err << kUsage;
                                    return 2;
                                  }
                                  return check(args, io);
                                }}};

}  // namespace
}  // namespace cli
