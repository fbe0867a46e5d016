/*
 * Runs three imitation SMS portals (SKT, Chollian and KT, in both KT's mobile and olleh internet
 * variants) on one local HTTP or HTTPS server, with in-memory accounts and sessions. Each
 * carrier's handler set logs users in with its own cookie, then serves its send pages and takes
 * posted sends. Each send splits the recipients into sent and refused numbers and lowers the
 * account's free count. All handlers and public methods share one mutex guarding the accounts,
 * sessions and log. Each login, send and KT logout is recorded both in memory and, when asked, as
 * a JSON line in a file. The constructor registers every route before binding and starts serving
 * on its own thread, and the destructor stops that thread.
 */
#include "portals.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <thread>

#include "pages.h"

namespace smsportals {
namespace {

// The SKT SMS page answers only with exactly these query values; the login redirect appends
// kSktSmsQuery to reach it.
constexpr const char* kSktSmsPath = "/normal.do";
constexpr const char* kSktSmsQuery = "?serviceId=S_ETC_0031&viewId=V_CENT0415";
constexpr const char* kChollianSmsPath = "/mjoy/cholon/mobile2.php";
constexpr const char* kKtMobileSmsPath = "/MustOllehWeb/msgSend/start.asp";
constexpr const char* kKtZoneSmsPath = "/smsNbell/sms.zone";
constexpr const char* kKtZoneSmsQuery = "?menuid=151000&wbResult=Y&wbResult=Y&cfmsvcadv=zone";
// The two after-send paths are passed to the question pop-up, and a route is registered for each
// at the end of ktRoutes.
constexpr const char* kKtMobileAfterSend = "/MustOllehWeb/msgSend/popup/blank.asp";
constexpr const char* kKtZoneAfterSend = "/MustOllehWeb/msgZone/send/sendAfter.asp";

std::string encodeQueryValue(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The search resumes after the inserted text, so a replacement that contains `from` is not
// rescanned.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// The message as the phone shows it: the rich-text area's HTML back to text.
std::string htmlToText(std::string html) {
  // The &amp; replacement comes last so that an escaped entity stays literal: "&amp;lt;" becomes
  // "&lt;", not "<". &nbsp; becomes the UTF-8 no-break space.
  html = replaceAll(std::move(html), "<br>", "\n");
  html = replaceAll(std::move(html), "&lt;", "<");
  html = replaceAll(std::move(html), "&gt;", ">");
  html = replaceAll(std::move(html), "&quot;", "\"");
  html = replaceAll(std::move(html), "&#39;", "'");
  html = replaceAll(std::move(html), "&nbsp;", "\xC2\xA0");
  return replaceAll(std::move(html), "&amp;", "&");
}

// The numbers of `to` the account refuses, and those it sends to.
struct Outcome {
  // Kept in the order of `to`.
  std::vector<std::string> sent, refused;
};
Outcome sendTo(const PortalAccount& account, const std::vector<std::string>& to) {
  Outcome out;
  for (const std::string& number : to) {
    // refuseSend refuses every number. Otherwise only the numbers listed in refuseNumbers are
    // refused. For example, with the list {"01022223333"}, sending to 01011112222 and 01022223333
    // gives one sent and one refused.
    const bool refused = account.refuseSend || std::find(account.refuseNumbers.begin(), account.refuseNumbers.end(),
                                                         number) != account.refuseNumbers.end();
    (refused ? out.refused : out.sent).push_back(number);
  }
  return out;
}

// "010-1111-2222" for eleven digits, as the portals show numbers.
std::string dashed(const std::string& number) {
  // Other lengths pass unchanged. For example, "0212345678" stays as it is.
  if (number.size() != 11) return number;
  return number.substr(0, 3) + "-" + number.substr(3, 4) + "-" + number.substr(7);
}

std::string joined(const std::vector<std::string>& numbers, const std::string& separator, bool withDashes) {
  std::string text;
  // The separator goes only between entries, so an empty list gives "".
  for (const std::string& number : numbers) text += (text.empty() ? "" : separator) + (withDashes ? dashed(number) : number);
  return text;
}

// Empty text gives no parts. Otherwise empty pieces are kept: "a,,b" gives "a", "", "b", and "a,"
// gives "a", "".
std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    const std::size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

// Spaces and semicolons before each pair are skipped, and the first pair that starts with "name="
// wins. A missing header or a missing cookie gives "".
std::string cookie(const httplib::Request& request, const std::string& name) {
  const std::string header = request.get_header_value("Cookie");
  const std::string key = name + "=";
  for (std::size_t at = 0; at < header.size();) {
    while (at < header.size() && (header[at] == ' ' || header[at] == ';')) ++at;
    const std::size_t end = header.find(';', at);
    const std::string pair = header.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (pair.rfind(key, 0) == 0) return pair.substr(key.size());
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return {};
}

void html(httplib::Response& response, const std::string& body) {
  response.set_content(body, "text/html; charset=utf-8");
}

}  // namespace

// Owns the server, its thread and all fixture state. The handlers capture `this`, so an Impl must
// outlive the server's thread.
struct Portals::Impl {
  Options options;
  std::unique_ptr<httplib::Server> http;
  std::thread thread;
  // The bound port; set by the constructor, and -1 or 0 there means binding failed.
  int port = 0;
  // The scheme, host and port, used for absolute redirects and page links.
  std::string base;
  mutable std::mutex mutex;
  // An account is found by carrier and then by id. addAccount replaces an account with the same
  // id.
  std::map<std::string, std::map<std::string, PortalAccount>> accounts;  // carrier -> id -> account
  // A session value is "carrier|id". newSession writes these entries and KT logout erases them.
  std::map<std::string, std::string> sessions;                           // cookie value -> carrier|id
  // Keyed by "carrier|id" and set once the SKT SMS page has been served with its notice pop-up.
  std::map<std::string, bool> noticeShown;
  std::map<std::string, std::vector<std::string>> chollianRefused;      // id -> numbers its last send refused                               // carrier|id -> notice pop-up opened
  std::vector<LogEntry> log;
  std::ofstream logFile;
  std::mt19937_64 random{std::random_device{}()};

  // The file line and the in-memory entry carry the same fields. Each line is flushed at once, so
  // the file is current while the server runs. Callers hold the mutex.
  void record(LogEntry entry) {
    if (logFile.is_open()) {
      nlohmann::json line = {{"carrier", entry.carrier}, {"kind", entry.kind},     {"id", entry.id},
                             {"accepted", entry.accepted}, {"sender", entry.sender}, {"recipients", entry.recipients},
                             {"text", entry.text}, {"refused", entry.refused}};
      logFile << line.dump() << '\n' << std::flush;
    }
    log.push_back(std::move(entry));
  }
  // The account of the request's session cookie for that carrier.
  PortalAccount* signedIn(const httplib::Request& request, const std::string& carrier) {
    // The session must both exist and belong to this carrier, so a session value created for
    // another carrier is not accepted here.
    const auto it = sessions.find(cookie(request, carrier + "_sid"));
    if (it == sessions.end() || it->second.rfind(carrier + "|", 0) != 0) return nullptr;
    // operator[] adds an empty map for a carrier with no accounts, which then simply finds
    // nothing.
    auto& list = accounts[carrier];
    const auto account = list.find(it->second.substr(carrier.size() + 1));
    return account == list.end() ? nullptr : &account->second;
  }
  std::string newSession(const std::string& carrier, const std::string& id) {
    // Two 64-bit draws written in decimal make up the session id.
    const std::string sid = std::to_string(random()) + std::to_string(random());
    sessions[sid] = carrier + "|" + id;
    // Returns a ready Set-Cookie value; the cookie name carries the carrier, so each carrier's
    // session is kept separately.
    return carrier + "_sid=" + sid + "; Path=/; HttpOnly";
  }
  // An accepted login, or nothing.
  PortalAccount* login(const std::string& carrier, const std::string& id, const std::string& password) {
    // Every attempt is recorded, accepted or not; the KT login route records its earlier refusals
    // itself.
    auto& list = accounts[carrier];
    const auto it = list.find(id);
    const bool ok = it != list.end() && it->second.password == password;
    record({carrier, "login", id, ok, "", {}, ""});
    return ok ? &it->second : nullptr;
  }
  void routes();
  void sktRoutes();
  void chollianRoutes();
  void ktRoutes();
  std::string ktLoginRedirect(const std::string& target) const {
    // The asked page travels percent-encoded as urlcd, and the login page posts it back so the
    // login can redirect there.
    return base + "/wamui/AthWeb.do?urlcd=" + encodeQueryValue(target);
  }
};

void Portals::Impl::sktRoutes() {
  http->Get(kSktSmsPath, [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    // Anything other than the exact serviceId and viewId is a 404, even for a signed-in account.
    if (request.get_param_value("serviceId") != "S_ETC_0031" || request.get_param_value("viewId") != "V_CENT0415") {
      response.status = 404;
      return;
    }
    PortalAccount* account = signedIn(request, "skt");
    if (!account) return response.set_redirect("/login.do");
    // An account that needs its identity check is sent to the check page, never to the SMS page.
    if (account->identityCheck) return response.set_redirect("/certify.do");
    bool& shown = noticeShown["skt|" + account->id];
    // The notice opens only on the first visit per account; the flag is set after the page is
    // built, so later visits skip it.
    html(response, pages::sktSmsPage(base, !shown));
    shown = true;
  });
  http->Get("/login.do", [this](const httplib::Request&, httplib::Response& response) {
    // This handler reads only the options, so it takes no lock.
    html(response, pages::sktLogin(options.captcha, ""));
  });
  http->Post("/login.do", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    // The captcha is checked before the credentials, so a wrong captcha never reaches login() and
    // is not logged.
    if (request.get_param_value("captcha") != options.captcha) {
      html(response, pages::sktLogin(options.captcha, "보안문자가 맞지 않습니다. 다시 입력해 주세요."));
      return;
    }
    PortalAccount* account = login("skt", request.get_param_value("login_id"), request.get_param_value("login_pw"));
    if (!account) {
      html(response, pages::sktLogin(options.captcha, "등록되지 않은 아이디이거나 비밀번호가 맞지 않습니다."));
      return;
    }
    response.set_header("Set-Cookie", newSession("skt", account->id));
    response.set_redirect(std::string(kSktSmsPath) + kSktSmsQuery);
  });
  http->Get("/certify.do", [](const httplib::Request&, httplib::Response& response) {
    html(response, pages::sktIdentityCheck());
  });
  http->Get("/sms/frame.do", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    PortalAccount* account = signedIn(request, "skt");
    if (!account) return response.set_redirect("/login.do");
    html(response, pages::sktFrame(account->phone, account->freeCount));
  });
  http->Post("/sms/send.do", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    PortalAccount* account = signedIn(request, "skt");
    if (!account) return response.set_redirect("/login.do");
    // Recipients come from the frame's comma-joined hidden field.
    const std::vector<std::string> to = splitList(request.get_param_value("recipients"));
    const Outcome outcome = sendTo(*account, to);
    // A send counts as sent when at least one number was reached.
    const bool sent = !outcome.sent.empty();
    record({"skt", "send", account->id, sent, request.get_param_value("sender"), outcome.sent,
            htmlToText(request.get_param_value("message")), outcome.refused});
    // Only the numbers reached are charged, and the count stops at zero: with 2 free and 3 sent it
    // becomes 0, not -1.
    account->freeCount = std::max(0, account->freeCount - static_cast<int>(outcome.sent.size()));
    // Refused numbers are shown dashed and separated by ", ".
    html(response, pages::sktSendAnswer(sent, account->freeCount, joined(outcome.refused, ", ", true)));
  });
  http->Get("/common/popup/popup_notice_pw.html", [](const httplib::Request&, httplib::Response& response) {
    html(response, pages::popup("비밀번호 변경 안내", "비밀번호를 바꾼 지 오래되었습니다."));
  });
  http->Get("/html/savemsg/popup.html", [](const httplib::Request&, httplib::Response& response) {
    html(response, pages::popup("문자 보관함", "보낸 문자를 보관함에 저장할 수 있습니다."));
  });
}

void Portals::Impl::chollianRoutes() {
  http->Get(kChollianSmsPath, [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    PortalAccount* account = signedIn(request, "chollian");
    // This path serves the login form itself rather than redirecting to it.
    if (!account) {
      html(response, pages::chollianLogin(""));
      return;
    }
    std::string upper = account->id;
    // The page greets the id in upper case; `toupper` is applied through unsigned char so bytes
    // above 127 are valid input.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    html(response, pages::chollianSmsPage(upper, account->phone, account->freeCount));
  });
  http->Post("/mjoy/cholon/login.php", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    PortalAccount* account = login("chollian", request.get_param_value("username"), request.get_param_value("passwd"));
    if (!account) {
      html(response, pages::chollianLogin("아이디 또는 비밀번호를 확인해 주세요."));
      return;
    }
    response.set_header("Set-Cookie", newSession("chollian", account->id));
    response.set_redirect(kChollianSmsPath);
  });
  http->Post("/mjoy/sms/send.php", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    PortalAccount* account = signedIn(request, "chollian");
    if (!account) {
      // Answers here are plain text; the page's script treats anything not starting with "OK" as
      // an error and shows it in an alert.
      response.set_content("ERR 로그인이 필요합니다.", "text/plain; charset=utf-8");
      return;
    }
    const std::vector<std::string> to = splitList(request.get_param_value("recv"));
    const Outcome outcome = sendTo(*account, to);
    record({"chollian", "send", account->id, !outcome.sent.empty(), request.get_param_value("phone"), outcome.sent,
            request.get_param_value("msg"), outcome.refused});
    // Stored before the empty check, so the confirmation pop-up always shows the last send's
    // refusals, even when nothing was sent.
    chollianRefused[account->id] = outcome.refused;
    if (outcome.sent.empty()) {
      response.set_content("ERR 발송 한도를 넘었습니다.", "text/plain; charset=utf-8");
      return;
    }
    account->freeCount = std::max(0, account->freeCount - static_cast<int>(outcome.sent.size()));
    response.set_content("OK", "text/plain; charset=utf-8");
  });
  http->Get("/mjoy/sms/confirm.php", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    PortalAccount* account = signedIn(request, "chollian");
    // Without a session the pop-up shows no failure list; numbers are dashed and separated by " /
    // ".
    html(response, pages::chollianConfirm(account ? joined(chollianRefused[account->id], " / ", true) : ""));
  });
}

void Portals::Impl::ktRoutes() {
  http->Get("/", [](const httplib::Request&, httplib::Response& response) { html(response, pages::ktMain()); });
  http->Get("/main/banner.html", [](const httplib::Request&, httplib::Response& response) {
    html(response, pages::popup("olleh", "올레와 함께하세요."));
  });
  http->Get("/main/gnb.html", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    // The logout link returns to this server's root through single sign-on.
    html(response, pages::ktMainMenu(signedIn(request, "kt") != nullptr,
                                     base + "/wamui/ComSSOLogout.do?urlcd=" + encodeQueryValue(base + "/")));
  });
  // Someone logged in with the member kind of the asked page goes there at
  // once; with the other kind the portal shows its main page.
  http->Get("/wamui/AthWeb.do", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    const std::string urlcd = request.get_param_value("urlcd");
    if (PortalAccount* account = signedIn(request, "kt")) {
      // A URL counts as the zone page when it contains the zone SMS path. For example, an internet
      // member asking for the mobile start.asp gets zone false, which differs from internetMember
      // true, so they are sent to the main page.
      const bool zone = urlcd.find(kKtZoneSmsPath) != std::string::npos;
      return response.set_redirect(urlcd.empty() || zone != account->internetMember ? base + "/" : urlcd);
    }
    // Without a KT session the login page is shown, carrying urlcd so the post can return there.
    html(response, pages::ktLogin(urlcd, options.captcha, "", options.ktPerson));
  });
  http->Post("/wamui/AthWeb.do", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    const std::string urlcd = request.get_param_value("urlcd");
    const std::string id = request.get_param_value("userId");
    auto again = [&](const std::string& alert) {
      html(response, pages::ktLogin(urlcd, options.captcha, alert, options.ktPerson));
    };
    // The checks run in the order keyed, captcha, then credentials. The first two are recorded
    // here with the reason in the entry's text, because login() is reached only after both pass.
    if (request.get_param_value("keyed") != "1") {
      record({"kt", "login", id, false, "", {}, "not typed"});
      return again("아이디와 비밀번호는 키보드로 입력해 주세요.");
    }
    if (request.get_param_value("captcha") != options.captcha) {
      record({"kt", "login", id, false, "", {}, "captcha"});
      return again("보안문자가 맞지 않습니다.");
    }
    PortalAccount* account = login("kt", id, request.get_param_value("password1"));
    if (!account) return again("아이디 또는 비밀번호가 맞지 않습니다.");
    response.set_header("Set-Cookie", newSession("kt", account->id));
    // A mobile member's login carries the phone number for the pages' scripts.
    if (!account->internetMember) response.set_header("Set-Cookie", "kt_phonenum=" + account->phone + "; Path=/");
    // Without urlcd the login lands on the main page.
    response.set_redirect(urlcd.empty() ? base + "/" : urlcd);
  });
  http->Get("/wamui/ComSSOLogout.do", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    // The logout is recorded only when a valid session was present, but the cookie's entry is
    // erased and both cookies are cleared either way.
    if (PortalAccount* account = signedIn(request, "kt")) record({"kt", "logout", account->id, true, "", {}, ""});
    sessions.erase(cookie(request, "kt_sid"));
    response.set_header("Set-Cookie", "kt_sid=; Max-Age=0; Path=/");
    response.set_header("Set-Cookie", "kt_phonenum=; Max-Age=0; Path=/");
    const std::string urlcd = request.get_param_value("urlcd");
    response.set_redirect(urlcd.empty() ? base + "/" : urlcd);
  });
  http->Get(kKtMobileSmsPath, [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    PortalAccount* account = signedIn(request, "kt");
    // Without a session, the login redirect carries this page as urlcd, so a successful login
    // comes back here.
    if (!account) return response.set_redirect(ktLoginRedirect(base + kKtMobileSmsPath));
    // On the mobile page the full-member notice shows for olleh internet members.
    html(response, pages::ktMobileSmsPage(
                       pages::ktSendForm(account->phone, account->freeCount, account->internetMember, false)));
  });
  http->Get(kKtZoneSmsPath, [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    // Only menuid 151000 is served; the other query values are not checked.
    if (request.get_param_value("menuid") != "151000") {
      response.status = 404;
      return;
    }
    if (!signedIn(request, "kt"))
      return response.set_redirect(ktLoginRedirect(base + kKtZoneSmsPath + kKtZoneSmsQuery));
    html(response, pages::ktZoneSmsPage());
  });
  http->Get("/smsNbell/frame.zone", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    PortalAccount* account = signedIn(request, "kt");
    if (!account) return response.set_redirect(ktLoginRedirect(base + kKtZoneSmsPath + kKtZoneSmsQuery));
    // The frame shows the guide instead of the form for accounts that are not olleh internet
    // members.
    html(response, pages::ktZoneFrame(pages::ktSendForm(account->phone, account->freeCount, false, true),
                                      !account->internetMember));
  });
  http->Get("/MustOllehWeb/msgSend/editor.asp", [](const httplib::Request&, httplib::Response& response) {
    html(response, pages::ktEditor());
  });
  http->Get("/MustOllehWeb/msgSend/MsgBeforeCheck.asp", [this](const httplib::Request& request,
                                                               httplib::Response& response) {
    std::lock_guard lock(mutex);
    PortalAccount* account = signedIn(request, "kt");
    // Without a session the pop-up is redirected to the main page rather than to the login page.
    if (!account) return response.set_redirect(base + "/");
    const bool zone = request.get_param_value("zone") == "1";
    // An account that needs its identity check gets the phone-code page, from which nothing can be
    // sent.
    html(response, pages::ktBeforeCheck(account->identityCheck, zone ? kKtZoneAfterSend : kKtMobileAfterSend));
  });
  http->Post("/MustOllehWeb/msgSend/send.asp", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    PortalAccount* account = signedIn(request, "kt");
    if (!account) {
      response.set_content("ERR 로그인이 필요합니다.", "text/plain; charset=utf-8");
      return;
    }
    const std::vector<std::string> to = splitList(request.get_param_value("recv"));
    const Outcome outcome = sendTo(*account, to);
    // The sender logged is the account's own phone, not a posted value; the message is the
    // editor's HTML turned back into text.
    record({"kt", "send", account->id, !outcome.sent.empty(), account->phone, outcome.sent,
            htmlToText(request.get_param_value("msg")), outcome.refused});
    if (outcome.sent.empty()) {
      response.set_content("ERR 발송 한도를 넘었습니다.", "text/plain; charset=utf-8");
      return;
    }
    account->freeCount = std::max(0, account->freeCount - static_cast<int>(outcome.sent.size()));
    // Refused numbers are undashed and comma-joined after "fail=". The pop-up's script copies that
    // part into the after-send URL's query.
    response.set_content(outcome.refused.empty() ? "OK" : "OK fail=" + joined(outcome.refused, ",", false),
                         "text/plain; charset=utf-8");
  });
  // Both after-send paths serve the same page; the query they may receive is not read.
  for (const char* path : {kKtMobileAfterSend, kKtZoneAfterSend})
    http->Get(path, [](const httplib::Request&, httplib::Response& response) { html(response, pages::ktAfterSend()); });
}

Portals::Portals(Options options) : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  impl.options = std::move(options);
  // A certificate file switches to HTTPS. A certificate or key that cannot be loaded throws, so no
  // object is constructed.
  if (!impl.options.certFile.empty()) {
    auto server = std::make_unique<httplib::SSLServer>(impl.options.certFile.c_str(), impl.options.keyFile.c_str());
    if (!server->is_valid()) throw std::runtime_error("cannot use the certificate " + impl.options.certFile);
    impl.http = std::move(server);
  } else {
    impl.http = std::make_unique<httplib::Server>();
  }
  // The log file is opened in append mode, so lines from earlier runs are kept.
  if (!impl.options.logFile.empty()) impl.logFile.open(impl.options.logFile, std::ios::app);
  // All routes are registered before binding, so no request can arrive before its handler exists.
  impl.sktRoutes();
  impl.chollianRoutes();
  impl.ktRoutes();
  // Port 0 asks for any free port, which bind_to_any_port returns. Otherwise the given port is
  // used, or -1 if it cannot be bound.
  impl.port = impl.options.port == 0 ? impl.http->bind_to_any_port(impl.options.host)
                                     : (impl.http->bind_to_port(impl.options.host, impl.options.port) ? impl.options.port : -1);
  if (impl.port <= 0) throw std::runtime_error("cannot listen on " + impl.options.host);
  impl.base = std::string(impl.options.certFile.empty() ? "http://" : "https://") + impl.options.host + ":" +
              std::to_string(impl.port);
  // The lambda captures a reference to the heap-allocated Impl, which stays at the same address
  // while impl_ owns it; the destructor joins the thread before it is freed.
  impl.thread = std::thread([&impl] { impl.http->listen_after_bind(); });
}

Portals::~Portals() {
  // stop() ends listen_after_bind, so the join below can return.
  impl_->http->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void Portals::addAccount(const std::string& carrier, PortalAccount account) {
  std::lock_guard lock(impl_->mutex);
  // Takes the lock because handlers may be running on the server's thread.
  impl_->accounts[carrier][account.id] = std::move(account);
}

std::string Portals::baseUrl() const { return impl_->base; }

std::vector<LogEntry> Portals::log() const {
  std::lock_guard lock(impl_->mutex);
  // Returns a copy taken under the lock, so the caller's vector does not change with later
  // requests.
  return impl_->log;
}

int Portals::freeCount(const std::string& carrier, const std::string& id) const {
  std::lock_guard lock(impl_->mutex);
  // An unknown carrier gets an empty account map added by operator[]; an unknown id gives -1.
  const auto& list = impl_->accounts[carrier];
  const auto it = list.find(id);
  return it == list.end() ? -1 : it->second.freeCount;
}

}  // namespace smsportals
