// The carrier sessions, through the send coordinator the compose window uses,
// over portal pages that answer whatever the input says (see fuzzed_page.h
// for the page lines).  The other lines drive the run:
//   account C ID PW     an account: 0 SK Telecom, 1 KT mobile, 2 Chollian,
//                       3 KT olleh internet
//   ensure / connect N / force N / drop / close-session
//   send FROM|NUMBERS|TEXT   numbers split by ',' as the compose window does
//   counts LINE         a line of smscount.dat as the run begins
// Whatever the pages do, within bounded steps:
//  - no session is left logging in, verifying or sending once the clock has
//    run out, and a failed one has told the user why;
//  - a finished send names as refused only numbers it was given, and the
//    others as sent;
//  - every count the view was told is in smscount.dat for its account;
//  - the numbers and the message sent are what the compose window allows.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "base/text.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/web/fuzzed_page.h"
#include "sms/accounts.h"
#include "sms/chollian_session.h"
#include "sms/free_counts.h"
#include "sms/kt_session.h"
#include "sms/message.h"
#include "web/page_scripts.h"
#include "sms/send_coordinator.h"
#include "sms/skt_session.h"

namespace {

constexpr std::size_t kMaxInput = 16 * 1024;
constexpr int kMaxLoadsPerStep = 200;
constexpr int kMaxFiringsPerStep = 2000;
constexpr long long kRunOutMs = 4LL * 3600 * 1000;

sms::PortalConfig portals() {
  sms::PortalConfig config;
  config.skt = "http://skt.test";
  config.sktMessage = "http://msg.skt.test";
  config.chollian = "http://chol.test";
  config.chollianLogin = "http://login.chol.test";
  config.kt = "http://www.kt.test";
  config.ktLogin = "http://login.kt.test";
  config.ktMobile = "http://message.kt.test";
  config.ktZone = "http://zone.kt.test";
  return config;
}

class Host : public web::SessionHost {
 public:
  explicit Host(fuzzpage::Pages& pages) : pages_(pages) {}
  std::unique_ptr<web::WebPage> openPage(int) override { return pages_.open(); }
  int startTimer(int ms, std::function<void()> callback) override { return clock.start(ms, std::move(callback)); }
  void stopTimer(int id) override { clock.stop(id); }
  void inform(const std::string&, const std::string&) override {}
  void forgetLogin(int) override {}

  fuzzpage::Clock clock;

 private:
  fuzzpage::Pages& pages_;
};

struct CountKey {
  int carrierType;
  std::string userId;
  auto operator<=>(const CountKey&) const = default;
};

// The compose window's side: what it was told, checked as it is told.
class View : public sms::SendView {
 public:
  explicit View(const sms::SendCoordinator*& coordinator) : coordinator_(coordinator) {}
  void showRemaining(const std::string&) override {}
  void showStatus(const std::string&) override {}
  void showProgress(const std::string&) override {}
  void warn(const std::string&) override {}
  void openAccountSettings() override {}
  void loginFinished(sms::CarrierSession& session) override { remember(session, session.iAvailable); }
  void sendFinished(sms::CarrierSession& session, int remaining) override {
    remember(session, remaining);
    // Every number given is either sent or refused, never both.
    const sms::SendCoordinator& c = *coordinator_;
    for (const std::string& n : c.Refused)
      if (std::find(sending.begin(), sending.end(), n) == sending.end() ||
          std::find(c.SentTo.begin(), c.SentTo.end(), n) != c.SentTo.end())
        std::abort();
    if (c.SentTo.size() + c.Refused.size() != sending.size()) std::abort();
  }
  void sendAbandoned() override {}
  void resumeSend() override {}

  std::vector<std::string> sending;
  std::map<CountKey, int> counts;  // the last count told for each account

 private:
  // Only ids a line of smscount.dat can hold: CP949 text without the
  // separator or a control byte.
  void remember(sms::CarrierSession& session, int count) {
    const std::string& id = session.UserId;
    const auto control = [](unsigned char c) { return c < 0x20 || c == 0x7f; };
    if (!id.empty() && id.find('|') == std::string::npos && std::none_of(id.begin(), id.end(), control) &&
        base::cp949Lossy(id) == id)
      counts[{session.carrierIndex(), id}] = count;
  }
  const sms::SendCoordinator*& coordinator_;
};

sms::CarrierSession* sessionOf(const sms::CarrierSessions& sessions, long long carrier) {
  switch (carrier) {
    case 0: return &sessions.skt();
    case 1: return &sessions.ktMobile();
    case 2: return &sessions.chollian();
    case 3: return &sessions.ktInternet();
    default: return nullptr;
  }
}

// "FROM|NUMBERS|TEXT" as the compose window would send it.
void send(sms::SendCoordinator& coordinator, View& view, const std::string& rest) {
  const std::vector<std::string> parts = base::split(rest, '|');
  // The compose window offers its send button to a session that is ready.
  if (parts.size() < 3 || !coordinator.CurrentSession || coordinator.CurrentSession->state() != sms::SessionState::Ready)
    return;
  sms::RecipientSplit split = sms::splitRecipients(base::split(parts[1], ','));
  if (split.numbers.size() > sms::kMaxRecipients) split.numbers.resize(sms::kMaxRecipients);
  for (const std::string& n : split.numbers)
    if (n != sms::digitsOnly(n) || !base::startsWith(n, "01") || std::count(split.numbers.begin(), split.numbers.end(), n) != 1)
      std::abort();
  const std::size_t limit = sms::messageLimit(coordinator.CurrentSession->carrierIndex());
  const std::string text = sms::clampMessage(fuzzpage::unescape(parts[2]), limit);
  if (base::cp949Width(text) > limit) std::abort();
  view.sending = split.numbers;
  coordinator.send(split.numbers, sms::digitsOnly(parts[0]), text);
}

void run(std::string_view input) {
  const std::string folder = fuzz::scratch().str() + "/";
  fuzzpage::Pages pages(web::scripts::bodyHtml(), kMaxLoadsPerStep);
  Host host(pages);
  std::vector<sms::SmsAccount> accounts;
  const sms::SendCoordinator* watched = nullptr;
  View view(watched);
  const sms::CarrierSessions sessions(host, portals(), {});
  sms::SendCoordinator coordinator(accounts, sessions, view);
  watched = &coordinator;
  coordinator.CountFolder = folder;
  // Which sessions told the user of a failure.
  std::set<const sms::CarrierSession*> told;
  for (sms::CarrierSession* session : sessions.all()) {
    session->OnError = [&told, inner = session->OnError](sms::CarrierSession& s, const std::string& text) {
      told.insert(&s);
      inner(s, text);
    };
  }
  const std::vector<fuzzpage::Line> lines = fuzzpage::linesOf(input);
  std::string countLines;
  for (const fuzzpage::Line& line : lines)
    if (line.word == "counts") countLines += line.rest + "\n";
  fuzz::scratch().write("smscount.dat", countLines);

  auto settle = [&] { pages.settle(); };
  for (const fuzzpage::Line& line : lines) {
    pages.nextStep();
    if (pages.take(line, host.clock, kMaxFiringsPerStep)) continue;
    const std::vector<std::string> args = fuzzpage::words(line.rest);
    if (line.word == "account" && args.size() >= 2 && accounts.size() < 8) {
      const long long carrier = fuzzpage::numberOr(args[0], -1);
      sms::CarrierSession* session = sessionOf(sessions, carrier);
      accounts.push_back({0, carrier == 3 ? 1 : static_cast<int>(carrier), args[1], args.size() > 2 ? args[2] : "",
                          session});
    } else if (line.word == "ensure") {
      coordinator.EnsureSession();
    } else if (line.word == "connect" || line.word == "force") {
      coordinator.ConnectAccount(static_cast<std::size_t>(fuzzpage::numberOr(line.rest, 0)), line.word == "force");
    } else if (line.word == "drop") {
      coordinator.dropCurrentSession();
    } else if (line.word == "close-session") {
      if (coordinator.CurrentSession) coordinator.CurrentSession->CloseSession();
    } else if (line.word == "send") {
      send(coordinator, view, line.rest);
    }
    settle();
  }
  // The clock runs out: every wait of every session ends.
  pages.nextStep();
  host.clock.advance(kRunOutMs, kMaxFiringsPerStep, settle);
  for (const sms::CarrierSession* session : sessions.all()) {
    switch (session->state()) {
      case sms::SessionState::LoggingIn:
      case sms::SessionState::Verifying:
      case sms::SessionState::Sent:
        std::abort();  // a wait without end
      case sms::SessionState::Failed:
        if (!told.count(session)) std::abort();
        break;
      default:
        break;
    }
  }
  const std::vector<sms::FreeCount> stored = sms::loadFreeCounts(folder);
  for (const auto& [key, count] : view.counts) {
    const sms::FreeCount* found = sms::findFreeCount(stored, key.carrierType, key.userId);
    if (!found || found->count != count) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  fuzz::scratch().reset();
  run(fuzz::asText(data, size));
  return 0;
}
