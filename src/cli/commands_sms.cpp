// daybook-cli sms: the stored portal accounts, and sending one message
// through the same carrier session and account choice as the compose window.
// The session drives the portal in Qt WebEngine (offscreen without a display).
// daybook-cli itself links no browser: it lists the accounts and hands a send
// or a count to the helper daybook-sms (this file built with the browser),
// which the window's package installs; without the helper it says so.
#include <istream>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>

#include "addressbook/address_book.h"
#include "app/folders.h"
#include "base/ini.h"
#include "base/text.h"
#include "cli/command.h"
#include "sms/accounts.h"
#include "sms/free_counts.h"
#include "sms/kt_session.h"
#include "sms/message.h"
#include "sms/refusal.h"
#include "sms/send_coordinator.h"
#include "sms/sent_log.h"
#include "base/datetime.h"

#ifdef DAYBOOK_CLI_WEB
#include <QApplication>
#include <QTimer>

#include "platform/web/web_page.h"
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

// The process environment. helperEnvironment copies it for the helper.
extern char** environ;
#endif

namespace cli {
namespace {

// Printed for every usage error of sms, which exits 1.
constexpr const char* kUsage =
    "사용법: daybook-cli sms send --carrier skt|kt|kt-internet|chollian --to 01012345678[,010...] [--from NUMBER] "
    "TEXT|-\n"
    "        (TEXT \"-\": the message from standard input)\n"
    "        daybook-cli sms accounts [--count]\n"
    "  kt: KT 올레 모바일, kt-internet: KT 올레 인터넷 (둘 다 KT 계정으로 로그인합니다)\n";

// A carrier as the command names it: the stored accounts' carrier type, and
// for KT which of its two portals.
struct CarrierChoice {
  // Stays -1 until a known name is given, and send rejects a choice still at -1.
  int carrierType = -1;
  // Set only for kt-internet, to pick KT's internet portal session rather than the one for the
  // carrier type.
  bool ollehInternet = false;
};

// Maps skt to 0, kt and kt-mobile to 1, kt-internet to 1 with the internet flag, and chollian to
// 2. Any other name gives the default, so send reports a usage error.
CarrierChoice carrierOf(const std::string& name) {
  if (name == "skt") return {0, false};
  if (name == "kt" || name == "kt-mobile") return {1, false};
  if (name == "kt-internet") return {1, true};
  if (name == "chollian") return {2, false};
  return {};
}

// Declared early because each build defines its own. The browser build logs in; the other build
// only explains that it can't.
int countAccounts(const std::vector<sms::SmsAccount>& accounts, Io& io);

// A null count prints "-" in both count columns. Each line is flushed, so it appears while later
// logins are still running.
void printAccount(Io& io, const sms::SmsAccount& account, const sms::FreeCount* count) {
  io.out << sms::carrierNameOf(account.CarrierType) << '\t' << account.UserId << '\t'
         << (count ? std::to_string(count->count) : "-") << '\t' << (count ? count->readAt : "-") << '\n'
         << std::flush;
}

// Carrier, id, and the free count last read from the portal with the time it
// was read ("-" when none was).  With `count`, each account logs in first.
int listAccounts(bool count, Io& io) {
  const base::IniFile ini(app::settingsPath());
  const std::vector<sms::SmsAccount> accounts = sms::loadAccounts(ini, nullptr);
  // With --count each account logs in instead of showing the stored counts.
  if (count) return countAccounts(accounts, io);
  const std::vector<sms::FreeCount> counts = sms::loadFreeCounts(app::programFolder());
  for (const sms::SmsAccount& account : accounts)
    printAccount(io, account, sms::findFreeCount(counts, account.CarrierType, account.UserId));
  return 0;
}

// By the time sendMessage gets the request, its numbers have passed splitRecipients and its text
// has been cut to the carrier's limit.
struct SendRequest {
  CarrierChoice carrier;
  std::vector<std::string> numbers;
  std::string from;
  std::string text;
};

#ifdef DAYBOOK_CLI_WEB

// Every wait of a session is bounded; this only guards against a portal
// that keeps its page loading for ever.
constexpr int kCommandGuardMs = 15 * 60 * 1000;

// The session that serves an account of the choice.
sms::CarrierSession* sessionFor(const sms::CarrierSessions& sessions, const CarrierChoice& choice) {
  // The internet portal serves only kt-internet. Every other choice gets the session for its
  // carrier type, which may be null.
  if (choice.ollehInternet) return &sessions.ktInternet();
  return sessions.forCarrierType(choice.carrierType);
}

// Prints what the compose window would show and ends the command's loop with
// the outcome.
class PrintingView : public sms::SendView {
 public:
  // Adapts SendView to the terminal: text goes to io, and finish leaves the loop with a status.
  // sendMessage fills resume, logSend and refused before the send starts.
  PrintingView(Io& io, QEventLoop& loop) : io_(io), loop_(loop) {}
  std::function<void()> resume;
  std::function<void()> logSend;
  // Stays 1 unless sendFinished reports that every number was sent.
  int status = 1;

  // showRemaining and showProgress go through print's repeat check; empty statuses are dropped.
  void showRemaining(const std::string& text) override { print(text); }
  void showStatus(const std::string& text) override {
    if (!text.empty()) print(text);
  }
  void showProgress(const std::string& text) override { print(text); }
  // Every warning ends the command with 1. resume also uses it to stop when no sending number is
  // known.
  void warn(const std::string& text) override {
    io_.err << text << '\n';
    finish(1);
  }
  void openAccountSettings() override {}
  void loginFinished(sms::CarrierSession&) override {}
  std::function<std::vector<std::string>()> refused;
  // logSend runs before the refusals are checked, so a confirmed send is logged even when some
  // numbers were refused. Any refused number makes the exit 1, shown through formatPhone.
  void sendFinished(sms::CarrierSession&, int) override {
    if (logSend) logSend();
    const std::vector<std::string> notSent = refused ? refused() : std::vector<std::string>{};
    if (notSent.empty()) {
      print("문자발송이 완료되었습니다.");
      finish(0);
      return;
    }
    std::vector<std::string> labels;
    for (const std::string& number : notSent) labels.push_back(addressbook::formatPhone(number));
    io_.err << sms::refusedText(labels) << '\n';
    finish(1);
  }
  void sendAbandoned() override { finish(1); }
  // Posted with a zero timer, so resume runs from the event loop and not inside the callback that
  // asked for it.
  void resumeSend() override { QTimer::singleShot(0, &loop_, [this] { resume(); }); }
  // The quit is posted, not called. A finish reached before loop.exec, such as a warn from the
  // Ready branch of sendMessage, still ends the loop once it starts.
  void finish(int code) {
    status = code;
    QTimer::singleShot(0, &loop_, [this] { loop_.quit(); });
  }

 private:
  // The same text twice in a row is printed once.
  void print(const std::string& text) {
    if (text == last_) return;
    last_ = text;
    io_.out << text << '\n' << std::flush;
  }
  Io& io_;
  QEventLoop& loop_;
  std::string last_;
};

// Reuses an existing QApplication or creates one. With none of DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM set, it first picks the offscreen platform. argc and argv are static because
// QApplication keeps referring to them, and the app is never deleted.
QApplication& application() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "daybook-cli";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Logs in to each account in turn and waits on a local loop for its count or error. A count is
// recorded with the current time, and an account left without one makes the exit 1 while the rest
// go on.
int countAccounts(const std::vector<sms::SmsAccount>& accounts, Io& io) {
  application();
  platform::PortalSessionHost host(QString(), [&io](const std::string&, const std::string& text) {
    io.err << text << '\n' << std::flush;
  });
  sms::CarrierSessions sessions(host, sms::PortalConfig::fromEnvironment());
  const std::string folder = app::programFolder();
  int status = 0;
  for (const sms::SmsAccount& account : accounts) {
    std::optional<int> count;
    if (sms::CarrierSession* session = sessions.forCarrierType(account.CarrierType)) {
      QEventLoop loop;
      bool done = false;
      // done covers a callback that fires during Login itself, before exec, so the loop isn't
      // entered after it has already been asked to quit.
      session->OnAlarm = [&](sms::CarrierSession&, int n) {
        count = n;
        done = true;
        loop.quit();
      };
      session->OnError = [&](sms::CarrierSession&, const std::string& text) {
        io.err << text << '\n';
        done = true;
        loop.quit();
      };
      // The guard only ends the wait; the count stays unset, so the account counts as failed.
      QTimer guard;
      guard.setSingleShot(true);
      QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
        io.err << base::format("%s: '%s' 시간이 초과되었습니다.\n", session->carrierName().c_str(),
                               account.UserId.c_str());
        loop.quit();
      });
      guard.start(kCommandGuardMs);
      session->Login(account.UserId, account.Password);
      if (!done) loop.exec();
      // The callbacks are cleared before the locals they capture go out of scope, and the session
      // is closed before the next account.
      session->OnAlarm = nullptr;
      session->OnError = nullptr;
      session->CloseSession();
    } else {
      io.err << base::format("'%s' 계정의 통신사(%d)를 알 수 없습니다.\n", account.UserId.c_str(), account.CarrierType);
    }
    if (count) {
      sms::recordFreeCount(folder, account.CarrierType, account.UserId, *count, base::now());
    } else {
      status = 1;
    }
    // The counts are re-read after recording so that the printed time is the stored one. Without a
    // new count, known is null and "-" is printed even if an older count is on file.
    const std::vector<sms::FreeCount> counts = sms::loadFreeCounts(folder);
    const sms::FreeCount* known = count ? sms::findFreeCount(counts, account.CarrierType, account.UserId) : nullptr;
    printAccount(io, account, known);
  }
  return status;
}

// Points every account at the one session for the chosen carrier and gives the send to
// SendCoordinator. When EnsureSession is Ready the send starts at once; when NotReady it starts
// when the view's resumeSend fires. The loop ends through view.finish, at the latest when the
// guard timer fires.
int sendMessage(const SendRequest& request, std::vector<sms::SmsAccount> accounts, Io& io) {
  application();
  QEventLoop loop;
  PrintingView view(io, loop);
  platform::PortalSessionHost host(QString(), [&io](const std::string&, const std::string& text) {
    io.out << text << '\n' << std::flush;
  });
  sms::CarrierSessions sessions(host, sms::PortalConfig::fromEnvironment());
  for (sms::SmsAccount& account : accounts) account.Session = sessionFor(sessions, request.carrier);
  sms::SendCoordinator coordinator(accounts, sessions, view);
  coordinator.CountFolder = app::programFolder();
  view.resume = [&] {
    sms::CarrierSession* session = coordinator.CurrentSession;
    // --from wins when given; otherwise the session's sending number is used, and for KT the
    // account's number overrides both.
    std::string from = !request.from.empty() ? request.from : session ? session->SendPhoneNum : std::string();
    if (session && session->carrierIndex() == sms::kCarrierKt && !session->SendPhoneNum.empty()) {
      // KT sends from the account's own number only.
      if (!request.from.empty() && request.from != session->SendPhoneNum)
        io.err << base::format("KT는 계정의 번호(%s)로 보냅니다.\n", session->SendPhoneNum.c_str());
      from = session->SendPhoneNum;
    }
    if (from.empty()) {
      view.warn("보내는 번호를 입력하세요.");
      return;
    }
    io.out << "문자를 발송합니다...\n" << std::flush;
    // A false return from send is reported through warn, which ends the command with 1.
    if (!coordinator.send(request.numbers, from, request.text)) view.warn("무료 문자 접속이 끊어졌습니다.");
  };
  // Only a send the portal confirmed goes into the history and sent.dat.
  view.logSend = [&] {
    if (!sms::logConfirmedSend(app::programFolder(), coordinator.SendingFrom, coordinator.SentTo, base::now(),
                               request.text))
      io.err << sms::sentButNotLoggedText() << "\n";
  };
  // Reads coordinator.Refused when sendFinished calls it, not when this lambda is set.
  view.refused = [&] { return coordinator.Refused; };
  coordinator.PendingText = request.text;
  switch (coordinator.EnsureSession()) {
    // Failed returns before the loop starts, and no guard timer is set then.
    case sms::Readiness::Failed: return 1;
    case sms::Readiness::Ready: view.resume(); break;
    case sms::Readiness::NotReady: break;
  }
  // After kCommandGuardMs, which is 15 minutes, the send is abandoned with exit 1.
  QTimer::singleShot(kCommandGuardMs, &loop, [&] {
    io.err << "시간이 초과되어 문자전송을 취소합니다.\n";
    view.finish(1);
  });
  loop.exec();
  return view.status;
}

#else

constexpr const char* kInstallWindowText = " 문자 포털을 여는 daybook 패키지를 설치하세요.";

int countAccounts(const std::vector<sms::SmsAccount>&, Io& io) {
  io.err << "이 daybook-cli는 웹 페이지를 열 수 없어 남은 문자를 읽을 수 없습니다." << kInstallWindowText << '\n';
  return 1;
}

int sendMessage(const SendRequest&, std::vector<sms::SmsAccount>, Io& io) {
  io.err << "이 daybook-cli는 웹 페이지를 열 수 없어 문자를 보낼 수 없습니다." << kInstallWindowText << '\n';
  return 1;
}

// The browser helper: beside this program in a build folder, in
// ../libexec/daybook/ of an installed one.  Empty when neither is there.
std::string browserHelper() {
  // Empty when the executable path is unknown. The candidates are tried in order and the first
  // executable one wins: for /opt/x/bin/daybook-cli, first /opt/x/bin/daybook-sms, then
  // /opt/x/libexec/daybook/daybook-sms.
  const std::string self = app::executablePath();
  if (self.empty()) return {};
  const std::filesystem::path folder = std::filesystem::path(self).parent_path();
  for (const std::filesystem::path& candidate :
       {folder / "daybook-sms", folder.parent_path() / "libexec" / "daybook" / "daybook-sms"}) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

bool needsBrowser(const std::vector<std::string>& args) {
  // Only send and "accounts --count" need the browser; a plain "accounts" runs in this process.
  return !args.empty() && (args[0] == "send" || (args[0] == "accounts" && args.size() == 2 && args[1] == "--count"));
}

// This process's environment with the folders it chose, so that the helper
// (installed elsewhere, maybe without a daybook.ini beside it) uses the same.
std::vector<std::string> helperEnvironment() {
  // DAYBOOK_HOME and DAYBOOK_CACHE are set to this process's folders, and inherited copies are
  // dropped, so each appears once.
  std::vector<std::string> environment{"DAYBOOK_HOME=" + app::programFolder(), "DAYBOOK_CACHE=" + app::cacheFolder()};
  for (char** entry = environ; *entry; ++entry) {
    const std::string line(*entry);
    if (!base::startsWith(line, "DAYBOOK_HOME=") && !base::startsWith(line, "DAYBOOK_CACHE=")) environment.push_back(line);
  }
  return environment;
}

// Pointers into texts, ending in nullptr as posix_spawn expects. texts must outlive the list and
// must not be changed while it is in use.
std::vector<char*> nullTerminated(std::vector<std::string>& texts) {
  std::vector<char*> list;
  for (std::string& text : texts) list.push_back(text.data());
  list.push_back(nullptr);
  return list;
}

// Runs "daybook-sms ARGS..." with this program's folders and streams, and
// returns its exit status.
int runBrowserHelper(const std::string& helper, const std::vector<std::string>& args, Io& io) {
  std::vector<std::string> environment = helperEnvironment();
  std::vector<std::string> arguments{helper};
  arguments.insert(arguments.end(), args.begin(), args.end());
  std::vector<char*> argv = nullTerminated(arguments);
  std::vector<char*> envp = nullTerminated(environment);
  // Flushed first so that text already buffered comes out before the helper's; the helper inherits
  // this process's descriptors.
  io.out << std::flush;
  io.err << std::flush;
  pid_t child = 0;
  // A helper that can't be started exits 1.
  if (::posix_spawn(&child, helper.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
    io.err << helper << ": 실행할 수 없습니다.\n";
    return 1;
  }
  int status = 0;
  pid_t waited = 0;
  // waitpid is retried when a signal interrupts it. A failed wait or an abnormal end gives 1;
  // otherwise the helper's own exit status is returned.
  do {
    waited = ::waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  return waited == child && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

#endif

// args[0] is "send". --to may repeat and take commas. --from keeps only digits, so "010-1234-5678"
// becomes "01012345678". The first word that isn't an option is the text, and a second word or an
// unknown option is a usage error.
int send(const std::vector<std::string>& args, Io& io) {
  SendRequest request;
  std::vector<std::string> given;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--carrier" && i + 1 < args.size()) {
      request.carrier = carrierOf(args[++i]);
    } else if (a == "--to" && i + 1 < args.size()) {
      for (const std::string& n : base::split(args[++i], ',')) given.push_back(n);
    } else if (a == "--from" && i + 1 < args.size()) {
      for (char c : args[++i])
        if (c >= '0' && c <= '9') request.from += c;
    } else if (request.text.empty() && !base::startsWith(a, "--")) {
      request.text = a;
    } else {
      io.err << kUsage;
      return 1;
    }
  }
  // "-": the message comes from standard input, so that it shows in no
  // process list.
  if (request.text == "-") {
    request.text.assign(std::istreambuf_iterator<char>(io.in), std::istreambuf_iterator<char>());
    // Trailing CR and LF are stripped from a piped message.
    while (!request.text.empty() && (request.text.back() == '\n' || request.text.back() == '\r'))
      request.text.pop_back();
  }
  // A known carrier, at least one number and a non-empty text are all required.
  if (request.carrier.carrierType < 0 || given.empty() || request.text.empty()) {
    io.err << kUsage;
    return 1;
  }
  // The compose window's rule: the message is cut to the carrier's limit.
  const std::size_t limit = sms::messageLimit(request.carrier.carrierType);
  const std::string text = sms::clampMessage(request.text, limit);
  // Clamping with no limit gives the whole text in the same form, so a mismatch shows what the
  // limit cut. The cut tail is only reported, and the send goes on.
  const std::string whole = sms::clampMessage(request.text, std::string::npos);
  if (text != whole)
    io.err << base::format("문자는 %zu바이트까지 보낼 수 있어 뒷부분 \"%s\"을(를) 잘랐습니다.\n", limit,
                           whole.substr(text.size()).c_str());
  request.text = text;
  // More valid numbers than kMaxRecipients stops the send. Rejected numbers only warn, unless no
  // valid number is left.
  const sms::RecipientSplit split = sms::splitRecipients(given);
  if (split.numbers.size() > sms::kMaxRecipients) {
    io.err << "최대 10개까지 동시전송이 가능합니다.\n";
    return 1;
  }
  if (!split.rejected.empty()) {
    std::string list;
    for (const std::string& n : split.rejected) list += (list.empty() ? "" : ", ") + n;
    io.err << "'" << list << "' -> 잘못된 전화번호입니다.\n";
  }
  if (split.numbers.empty()) {
    io.err << "보낼 번호가 없어 문자전송을 취소합니다.\n";
    return 1;
  }
  request.numbers = split.numbers;

  const base::IniFile ini(app::settingsPath());
  std::vector<sms::SmsAccount> accounts;
  // Only accounts of the chosen carrier type are kept, so kt and kt-internet draw on the same
  // accounts.
  for (sms::SmsAccount& account : sms::loadAccounts(ini, nullptr))
    if (account.CarrierType == request.carrier.carrierType) accounts.push_back(std::move(account));
  if (accounts.empty()) {
    io.err << sms::kNoAccountText << '\n';
    return 1;
  }
  return sendMessage(request, std::move(accounts), io);
}

int smsCommand(const std::vector<std::string>& args, Io& io) {
#ifndef DAYBOOK_CLI_WEB
  if (needsBrowser(args))
    if (const std::string helper = browserHelper(); !helper.empty()) return runBrowserHelper(helper, args, io);
#endif
  const std::string sub = args.empty() ? "" : args[0];
  if (sub == "accounts" && args.size() == 1) return listAccounts(false, io);
  if (sub == "accounts" && args.size() == 2 && args[1] == "--count") return listAccounts(true, io);
  if (sub == "send") return send(args, io);
  io.err << kUsage;
  return 1;
}

// Built during static initialisation with the command name, its help line and smsCommand.
const Registration registration{
    {"sms",
     "sms send --carrier skt|kt|kt-internet|chollian --to NUMBER[,NUMBER...] [--from NUMBER] TEXT | sms accounts "
     "[--count]",
     smsCommand}};

}  // namespace
}  // namespace cli
