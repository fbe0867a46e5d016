// The id and the password reach a page only at the carrier's own login
// address, over https or on this machine; every other page that shows the
// same login form gets nothing and the login fails naming its host.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "base/text.h"
#include "sms/chollian_session.h"
#include "sms/kt_session.h"
#include "web/page_scripts.h"
#include "sms/skt_session.h"
#include "support/scripted_page.h"

namespace {

namespace js = web::scripts;
using sms::SessionState;
using Answers = std::map<std::string, std::optional<std::string>>;

// Distinct values, so a plain substring search finds any script or key that carries them.
constexpr const char* kId = "login-id-7";
constexpr const char* kPassword = "pass-word-9";

// Every carrier host apart, so that a page of one of the carrier's other
// hosts is told from its login host.
sms::PortalConfig remotePortals() {
  return {"https://www.skt.test",  "https://msg.skt.test",     "https://m.chol.test",
          "https://login.chol.test", "https://www.kt.test",      "https://login.kt.test",
          "https://message.kt.test", "https://zone.kt.test"};
}

// The local fixture portals: every host at one loopback address.
constexpr const char* kLocalBase = "http://127.0.0.1:8123";

// True when the text holds the id or the password. It is applied to the typed keys and to every
// script the page ran.
bool mentionsLogin(const std::string& text) {
  return text.find(kId) != std::string::npos || text.find(kPassword) != std::string::npos;
}

// A carrier's session, and its login form as a page shows it.
struct Carrier {
  // Appears in failure messages and is the key for carrierNamed and the login-host map.
  const char* name;
  // Builds the session under test for a host and a portal config.
  std::function<std::unique_ptr<sms::CarrierSession>(web::SessionHost&, const sms::PortalConfig&)> make;
  // Maps each exact script text to what the page answers: the body the page shows, then each
  // script the carrier runs to fill its form.
  Answers loginForm;
  int msAfterLoad = 0;  // KT types its keys after the load
};

// SktSession sets both fields by id. ChollianSession sets them by name and calls the submit
// function. KtMobileSession focuses each field and reads the fields back, and the page answers
// with the id and password as if they had been typed.
std::vector<Carrier> carriers() {
  return {
      {"SK 텔레콤",
       [](web::SessionHost& h, const sms::PortalConfig& p) { return std::make_unique<sms::SktSession>(h, p); },
       {{js::bodyHtml(), "<input id=\"login_id\"><input id=\"login_pw\">"},
        {js::setValueById({}, "login_id", kId), "1"},
        {js::setValueById({}, "login_pw", kPassword), "1"}}},
      {"천리안",
       [](web::SessionHost& h, const sms::PortalConfig& p) { return std::make_unique<sms::ChollianSession>(h, p); },
       {{js::bodyHtml(), "<form><input name=\"username\"><input name=\"passwd\"></form>"},
        {js::setInputByName("username", kId), "1"},
        {js::setInputByName("passwd", kPassword), "1"},
        {js::callFunction({}, "ExecuteSubmit"), "1"}}},
      {"KT",
       [](web::SessionHost& h, const sms::PortalConfig& p) { return std::make_unique<sms::KtMobileSession>(h, p); },
       {{js::bodyHtml(), "<form name=\"authWebOlleh\"><input name=\"password1\"></form>"},
        {js::focusEmptyFormField("authWebOlleh", "userId"), "1"},
        {js::focusEmptyFormField("authWebOlleh", "password1"), "1"},
        {js::focusFormField("authWebOlleh", "captcha"), "1"},
        {js::formFieldValue("authWebOlleh", "userId"), kId},
        {js::formFieldValue("authWebOlleh", "password1"), kPassword}},
       2 * sms::SessionTiming{}.typingPollMs},
  };
}

// The name must be in the list, because the found iterator is dereferenced without a check.
const Carrier& carrierNamed(const std::vector<Carrier>& all, const std::string& name) {
  return *std::find_if(all.begin(), all.end(), [&name](const Carrier& c) { return c.name == name; });
}

struct Outcome {
  std::vector<std::string> errors;
  // Stays Idle until the session's state is read after the load.
  SessionState state = SessionState::Idle;
  bool loginReachedPage = false;  // a script or a key carried the id or the password
};

// Logs in and shows the carrier's login form at `url`.
Outcome showLoginFormAt(const Carrier& carrier, const sms::PortalConfig& portals, const std::string& url) {
  // A fresh host for each call, so no page or timer carries over from one case to the next.
  smstest::ManualHost host;
  Outcome outcome;
  const std::unique_ptr<sms::CarrierSession> session = carrier.make(host, portals);
  session->OnError = [&outcome](sms::CarrierSession&, const std::string& text) { outcome.errors.push_back(text); };
  // Login opens the session's page on host. lastPage() is taken as that page, and the load below
  // shows the login form at url on it.
  session->Login(kId, kPassword);
  smstest::ScriptedPage& page = host.lastPage();
  page.load(url, "로그인", carrier.loginForm);
  // Runs the timers that come due, so KtMobileSession's delayed typing happens. The delay is 0 for
  // the other carriers.
  host.advance(carrier.msAfterLoad);
  outcome.state = session->state();
  outcome.loginReachedPage = mentionsLogin(page.typed);
  // The |= keeps the flag true once any script has carried the id or the password.
  for (const std::string& script : page.ran) outcome.loginReachedPage |= mentionsLogin(script);
  return outcome;
}

// Each carrier meets every case. Its login host is accepted over https, in any letter case and
// with the default port written out, and a local portal is accepted over http. Any other scheme,
// host, port or user part is refused, and the error names the host the page was really at.
TEST(LoginPageTest, OnlyTheCarriersLoginHostOverHttpsOrThisMachineGetsTheLogin) {
  const sms::PortalConfig remote = remotePortals();
  // Every portal sits at one loopback base address.
  const sms::PortalConfig local = sms::PortalConfig::at(kLocalBase);
  struct Case {
    const char* name;
    const sms::PortalConfig& portals;
    std::string url;
    std::string refusedHost;  // "" when the login is typed
  };
  // The host each carrier's session accepts as its login host among remotePortals.
  const std::map<std::string, std::string> loginHosts = {
      {"SK 텔레콤", "www.skt.test"}, {"천리안", "m.chol.test"}, {"KT", "login.kt.test"}};
  for (const Carrier& carrier : carriers()) {
    const std::string host = loginHosts.at(carrier.name);
    const Case cases[] = {
        {"the login host over https", remote, "https://" + host + "/login?next=/sms", ""},
        {"written with capitals and the https port", remote, "https://" + base::toUpperAscii(host) + ":443/login", ""},
        {"the local portal", local, std::string(kLocalBase) + "/login", ""},
        {"the local portal by name", sms::PortalConfig::at("http://localhost:8123"), "http://localhost:8123/login",
         ""},
        {"the login host over plain http", remote, "http://" + host + "/login", host},
        {"plain http on the https port", remote, "http://" + host + ":443/login", host},
        {"a redirect to an advert", remote, "https://ads.example.net/login", "ads.example.net"},
        {"a look-alike host", remote, "https://" + host + ".evil.net/login", host + ".evil.net"},
        {"a look-alike host in front", remote, "https://evil-" + host + "/login", "evil-" + host},
        {"the login host as a user part", remote, "https://" + host + "@ads.example.net/login", "ads.example.net"},
        {"a user part before the login host", remote, "https://ads.example.net@" + host + "/login", host},
        {"the login host on another port", remote, "https://" + host + ":8443/login", host},
        {"another program on this machine", local, "http://127.0.0.1:9999/login", "127.0.0.1"},
    };
    for (const Case& c : cases) {
      const Outcome outcome = showLoginFormAt(carrier, c.portals, c.url);
      const std::string what = std::string(carrier.name) + ": " + c.name;
      if (c.refusedHost.empty()) {
        EXPECT_TRUE(outcome.loginReachedPage) << what;
        // gtest evaluates the streamed message only when the check fails, so errors.front() runs
        // only when the list is not empty.
        EXPECT_TRUE(outcome.errors.empty()) << what << ": " << outcome.errors.front();
        EXPECT_NE(outcome.state, SessionState::Failed) << what;
      } else {
        EXPECT_FALSE(outcome.loginReachedPage) << what;
        // Exactly one error: the fixed text followed by the host, without its port.
        EXPECT_EQ(outcome.errors, std::vector<std::string>{"로그인 페이지가 아닙니다: " + c.refusedHost}) << what;
        EXPECT_EQ(outcome.state, SessionState::Failed) << what;
      }
    }
  }
}

// A carrier's other hosts serve its SMS and message pages, never its login.
TEST(LoginPageTest, EachCarrierTypesOnlyIntoItsOwnLoginHosts) {
  // A carrier's message and zone hosts, its main host and other carriers' login hosts are all
  // refused. ChollianSession accepts login.chol.test as well as m.chol.test.
  struct Case {
    const char* carrier;
    std::string url;
    bool typed;
  } cases[] = {
      {"SK 텔레콤", "https://msg.skt.test/login", false},
      {"SK 텔레콤", "https://login.kt.test/login", false},
      {"천리안", "https://login.chol.test/mjoy/cholon/login.php", true},
      {"천리안", "https://www.skt.test/login", false},
      {"KT", "https://message.kt.test/MustOllehWeb/msgSend/start.asp", false},
      {"KT", "https://zone.kt.test/smsNbell/sms.zone", false},
      {"KT", "https://www.kt.test/", false},
  };
  const std::vector<Carrier> all = carriers();
  for (const Case& c : cases) {
    const Outcome outcome = showLoginFormAt(carrierNamed(all, c.carrier), remotePortals(), c.url);
    // Each case expects either typing and no error, or no typing and an error.
    EXPECT_EQ(outcome.loginReachedPage, c.typed) << c.carrier << " " << c.url;
    EXPECT_EQ(outcome.errors.empty(), c.typed) << c.carrier << " " << c.url;
  }
}

// KT types the id and the password one after the other; a page that moved on
// in between gets no password.
TEST(LoginPageTest, KtTypesNoPasswordIntoAPageThatLeftTheLoginAfterTheId) {
  // The page first shows the form at the real login address. Before the password is typed, it
  // shows the same form at another host.
  smstest::ManualHost host;
  const sms::SessionTiming timing;
  sms::KtMobileSession session(host, remotePortals(), timing);
  std::vector<std::string> errors;
  session.OnError = [&errors](sms::CarrierSession&, const std::string& text) { errors.push_back(text); };
  session.Login(kId, kPassword);
  smstest::ScriptedPage& page = host.lastPage();
  const Answers loginForm = carrierNamed(carriers(), "KT").loginForm;
  // Right after the load only the id has been typed. The password waits for a later timer poll.
  page.load(session.loginPageUrl(), "로그인", loginForm);
  EXPECT_EQ(page.typed, kId);
  // The same form, now at an advert's address.
  page.load("https://ads.example.net/wamui/AthWeb.do", "로그인", loginForm);
  // Runs the whole typing budget, typingPollMs times typingPolls, so a pending password would have
  // every chance to be typed.
  host.advance(timing.typingPollMs * timing.typingPolls);
  EXPECT_EQ(page.typed, kId) << "no key after the id";
  for (const std::string& script : page.ran) EXPECT_EQ(script.find(kPassword), std::string::npos) << script;
  EXPECT_EQ(errors, std::vector<std::string>{"로그인 페이지가 아닙니다: ads.example.net"});
  EXPECT_EQ(session.state(), SessionState::Failed);
  // The failed session leaves no timer on the host.
  EXPECT_TRUE(host.timers.empty()) << "nothing keeps typing";
}

// hostAndPortOf lowercases the host and fills in 443 or 80 from the scheme. It drops a leading
// zero from the port and ignores the path and the query, even an escaped address in it. It yields
// nullopt for a user part, a backslash, a scheme other than http or https, text with no host, and
// a port above 65535.
TEST(LoginPageTest, HostAndPortOfAnAddress) {
  struct Case {
    std::string url;
    std::optional<std::string> hostAndPort;
  } cases[] = {
      {"https://Login.KT.test/wamui/AthWeb.do?urlcd=https%3A%2F%2Fzone.kt.test", "login.kt.test:443"},
      {"http://127.0.0.1:8123", "127.0.0.1:8123"},
      {"http://localhost/a b?q=한글", "localhost:80"},
      {"http://[::1]:8123/login", "[::1]:8123"},
      {"https://login.kt.test:0443/", "login.kt.test:443"},
      {"https://user@login.kt.test/", std::nullopt},
      {"https://evil.test\\@login.kt.test/", std::nullopt},
      {"ftp://login.kt.test/", std::nullopt},
      {"about:blank", std::nullopt},
      {"", std::nullopt},
      {"https://login.kt.test:99999/", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(sms::hostAndPortOf(c.url), c.hostAndPort) << c.url;
}

}  // namespace
