#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <set>
#include <sstream>

#include "impl.h"

namespace standin {
namespace {

using namespace std::chrono;

// Today's date at UTC+9: the clock is moved nine hours ahead before being floored to whole days.
sys_days todayInSeoul() { return floor<days>(system_clock::now() + hours(9)); }

bool needsBearer(const std::string& path) {
  return path.starts_with("/calendar/") || path.starts_with("/tasks/") || path.starts_with("/oauth2/") ||
         path.starts_with("/v1/");
}

// "*" stands for any run of characters, "/" included.
bool globMatch(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool matches(const Fault& fault, const httplib::Request& request) {
  // An empty method matches every method.
  if (!fault.method.empty() && fault.method != request.method) return false;
  return globMatch(fault.path, request.path);
}

// The scopes of which a token needs one for the request; empty: any token.
std::vector<std::string> scopesFor(const httplib::Request& request) {
  // Holding any one scope is enough. A GET on "/calendar/v3/calendars/x/events" accepts calendar,
  // calendar.events, calendar.readonly or calendar.events.readonly; a write there accepts only the
  // first two. Paths outside the three families need no scope.
  const std::string google = "https://www.googleapis.com/auth/";
  const bool read = request.method == "GET";
  if (request.path.starts_with("/calendar/")) {
    const bool events = request.path.starts_with("/calendar/v3/calendars/") &&
                        request.path.find("/events") != std::string::npos;
    std::vector<std::string> scopes = {google + "calendar"};
    if (events) scopes.push_back(google + "calendar.events");
    if (read) scopes.push_back(google + "calendar.readonly");
    if (read && events) scopes.push_back(google + "calendar.events.readonly");
    return scopes;
  }
  if (request.path.starts_with("/tasks/")) {
    std::vector<std::string> scopes = {google + "tasks"};
    if (read) scopes.push_back(google + "tasks.readonly");
    return scopes;
  }
  if (request.path.starts_with("/v1/")) {
    std::vector<std::string> scopes = {google + "contacts"};
    if (read) scopes.push_back(google + "contacts.readonly");
    return scopes;
  }
  return {};
}

void insufficientScope(httplib::Response& response, const std::vector<std::string>& scopes) {
  std::string wanted;
  // Scopes are joined with single spaces for the header's scope parameter.
  for (const std::string& scope : scopes) wanted += (wanted.empty() ? "" : " ") + scope;
  response.set_header("WWW-Authenticate", "Bearer realm=\"https://accounts.google.com/\", error=\"insufficient_scope\", "
                                          "scope=\"" + wanted + "\"");
  Json body = googleErrorBody(403, "insufficientPermissions", "Insufficient Permission");
  // The body keeps Google's reason, but its message is replaced.
  body["error"]["message"] = "Request had insufficient authentication scopes.";
  sendGoogleError(response, 403, body);
}

std::string queryText(const httplib::Request& request) {
  // The raw query after "?", not decoded, as it is logged.
  const size_t mark = request.target.find('?');
  return mark == std::string::npos ? std::string() : request.target.substr(mark + 1);
}

// A body for the log: a form's secret values are masked (the log may be a
// file), the field names stay; bytes that are not UTF-8 become U+FFFD, so
// that the log can always be written as JSON.
std::string loggedBody(const httplib::Request& request) {
  // Non-form bodies go through a JSON string dump with the replace handler, which swaps invalid
  // UTF-8 for U+FFFD, and are parsed back into a plain string.
  if (!request.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded"))
    return Json::parse(Json(request.body).dump(-1, ' ', false, Json::error_handler_t::replace)).get<std::string>();
  static const std::set<std::string> secret = {"code", "code_verifier", "client_secret", "refresh_token",
                                               "access_token", "token"};
  std::string logged;
  std::stringstream fields(request.body);
  std::string field;
  // Fields are split on "&" and names are compared undecoded. A secret keeps its name, so
  // "grant_type=x&code=abc" logs as "grant_type=x&code=masked". A field with no "=" is kept whole.
  while (std::getline(fields, field, '&')) {
    const std::size_t eq = field.find('=');
    if (!logged.empty()) logged += '&';
    logged += eq != std::string::npos && secret.contains(field.substr(0, eq)) ? field.substr(0, eq + 1) + "masked"
                                                                              : field;
  }
  return logged;
}

Json readSeedFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the seed file " + path);
  std::stringstream text;
  text << in.rdbuf();
  try {
    return Json::parse(text.str());
  } catch (const Json::exception& error) {
    throw std::runtime_error("the seed file " + path + " is not JSON: " + error.what());
  }
}

// The headers go out, then the connection closes before the promised body.
constexpr const char* kCutMark = "X-Standin-Cut";

// The content provider promises 4096 bytes, writes 11 and returns false, so httplib drops the
// connection with the body unfinished. kCutMark lets the post-routing hook log the request with
// status 0.
void cutConnection(httplib::Response& response) {
  response.status = 200;
  response.set_header(kCutMark, "1");
  response.set_content_provider(
      4096, "application/json; charset=UTF-8", [](size_t, size_t, httplib::DataSink& sink) {
        sink.write("{\"items\": [", 11);
        return false;
      });
}

// A fault's answer in place of the route's: its status with Google's error
// body, its own JSON body or its raw text, and its extra headers.
void answerFault(httplib::Response& response, const Fault& fault) {
  // Set first, so that a fault's own headers, applied last, can replace it.
  if (fault.status == 401) response.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
  if (fault.text) {
    response.status = fault.status;
    response.set_content(*fault.text, fault.contentType);
  } else {
    sendGoogleError(response, fault.status, fault.body ? *fault.body : googleErrorBody(fault.status));
  }
  for (const auto& [name, value] : fault.headers) response.set_header(name, value);
}

void unauthorized(httplib::Response& response) {
  response.set_header("WWW-Authenticate", "Bearer realm=\"https://accounts.google.com/\", error=\"invalid_token\"");
  sendGoogleError(response, 401,
                  googleErrorBody(401, "authError",
                                  "Request had invalid authentication credentials. Expected OAuth 2 access "
                                  "token, login cookie or other valid authentication credential."));
}

}  // namespace

void sendJson(httplib::Response& response, int status, const Json& body) {
  response.status = status;
  response.set_content(body.dump(2), "application/json; charset=UTF-8");
}

void sendGoogleError(httplib::Response& response, int status, const Json& body) { sendJson(response, status, body); }

Query queryOf(const httplib::Request& request) {
  Query query;
  for (const auto& [name, value] : request.params) query.emplace(name, value);  // first value wins
  return query;
}

Json parseBody(const httplib::Request& request) {
  try {
    // An empty or malformed body answers 400 parseError.
    return Json::parse(request.body);
  } catch (const Json::exception&) {
    throw badRequest("parseError", "Parse Error");
  }
}

namespace {

// "Sat, 12 Dec 2026 16:19:05 GMT"
std::string httpDate(std::chrono::system_clock::time_point when) {
  // Day and month names come from fixed English tables, so the format does not depend on the
  // locale; gmtime_r gives UTC.
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&t, &utc);
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[utc.tm_wday], utc.tm_mday,
                months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return buffer;
}

// The route's answer to the request, or Google's error body for what it threw.
void answerUnderLock(const Handler& handler, const httplib::Request& request, httplib::Response& response) {
  // ApiError keeps its own status and reason. A Json exception, such as at() on a missing member,
  // becomes 400 invalid. Anything else becomes 500.
  try {
    handler(request, response);
  } catch (const ApiError& error) {
    sendGoogleError(response, error.status, googleErrorBody(error));
  } catch (const Json::exception&) {
    sendGoogleError(response, 400, googleErrorBody(400, "invalid", "Invalid Value"));
  } catch (const std::exception&) {
    sendGoogleError(response, 500, googleErrorBody(500));
  }
}

}  // namespace

httplib::Server::Handler guarded(Server::Impl& impl, Handler handler) {
  // The route and the lookup of faults marked apply happen under one lock hold, so no other
  // request's faults or data change in between.
  return [&impl, handler](const httplib::Request& request, httplib::Response& response) {
    std::optional<Fault> lost;
    {
      std::lock_guard lock(impl.mutex);
      answerUnderLock(handler, request, response);
      if (!request.path.starts_with("/__standin/")) lost = impl.takeFault(request, true);
    }
    // The request took effect; its answer is slowed, cut or replaced (outside
    // the lock, so that a slow answer holds up no other request).
    if (!lost) return;
    // A fault with neither cut nor status only delays the route's own answer.
    if (lost->delayMs > 0) std::this_thread::sleep_for(milliseconds(lost->delayMs));
    if (lost->cut) {
      // The route's body is dropped first, so only the cut stub is sent.
      response.body.clear();
      cutConnection(response);
    } else if (lost->status > 0) {
      answerFault(response, *lost);
    }
  };
}

void Server::Impl::loadSeed() {
  // The account loads first, then contacts from the seed's "contacts" member. The OAuth client and
  // token lifetime come last, taken from what the account just loaded.
  reseedIds(20240101);
  account.load(seed, today, baseUrl);
  people.load(seed.value("contacts", Json::object()));
  const Json& oauth = account.seedOAuth();
  grants.setClient(oauth.value("clientId", ""), oauth.value("clientSecret", ""));
  grants.setLifetime(account.tokenLifetimeSeconds());
}

Identity Server::Impl::identityFor(const std::string& email) const {
  const Json& profile = account.profile();
  if (email == account.email())
    return {email, profile["name"], profile["givenName"], profile["familyName"]};
  // Any other email gets its part before "@" as name, with empty given and family names.
  return {email, email.substr(0, email.find('@')), "", ""};
}

std::optional<Fault> Server::Impl::takeFault(const httplib::Request& request, bool applied) {
  // The first fault whose phase and pattern match wins. after skips matching requests first: after
  // 2 lets two pass and hits the third. A count above 0 is spent on each hit and the fault is
  // erased at zero; a count of 0 never erases it here.
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if (it->apply != applied || !matches(*it, request)) continue;
    if (it->after > 0) {
      --it->after;
      continue;
    }
    Fault fault = *it;
    if (it->count > 0 && --it->count == 0) faults.erase(it);
    return fault;
  }
  return std::nullopt;
}

void Server::Impl::record(const httplib::Request& request, int status) {
  // Control requests under "/__standin/" are never logged.
  if (request.path.starts_with("/__standin/")) return;
  LogEntry entry{rfc3339(nowMillis()), request.method, request.path, queryText(request), status,
                 loggedBody(request)};
  if (logFile.is_open()) {
    const Json line = {{"time", entry.time}, {"method", entry.method}, {"path", entry.path},
                       {"query", entry.query}, {"status", entry.status}, {"body", entry.body}};
    // One JSON object per line, flushed after every line.
    logFile << line.dump() << '\n' << std::flush;
  }
  log.push_back(std::move(entry));
}

Server::Server(Options options) : impl_(std::make_unique<Impl>()) { impl_->options = std::move(options); }

Server::~Server() { stop(); }

void Server::start() {
  Impl& impl = *impl_;
  const Options& options = impl.options;
  // Either a certificate or a key file selects TLS.
  if (!options.certFile.empty() || !options.keyFile.empty()) {
    auto server = std::make_unique<httplib::SSLServer>(options.certFile.c_str(), options.keyFile.c_str());
    if (!server->is_valid()) throw std::runtime_error("cannot use the certificate " + options.certFile);
    impl.http = std::move(server);
  } else {
    impl.http = std::make_unique<httplib::Server>();
  }
  // Port 0 asks for any free port and stores the one chosen. A failed bind to a named port stores
  // -1, and any port of 0 or below after binding throws.
  impl.port = options.port == 0 ? impl.http->bind_to_any_port(options.host)
                                : (impl.http->bind_to_port(options.host, options.port) ? options.port : -1);
  if (impl.port <= 0) throw std::runtime_error("cannot listen on " + options.host + ":" + std::to_string(options.port));
  const bool tls = !options.certFile.empty();
  impl.baseUrl = std::string(tls ? "https://" : "http://") + options.host + ":" + std::to_string(impl.port);

  {
    std::lock_guard lock(impl.mutex);
    // Seed precedence: JSON given in the options first; otherwise a minimal account when no file
    // is named; otherwise the file.
    impl.seed = options.seedJson ? *options.seedJson
                : options.seedFile.empty() ? Json{{"account", {{"email", "user@gmail.com"}}}}
                                           : readSeedFile(options.seedFile);
    impl.today = todayInSeoul();
    // --today overrides the date that every relative seed date is resolved against.
    if (!options.today.empty()) {
      const auto day = parseIsoDate(options.today);
      if (!day) throw std::runtime_error("--today needs YYYY-MM-DD");
      impl.today = *day;
    }
    impl.loadSeed();
    if (!options.logFile.empty()) {
      impl.logFile.open(options.logFile, std::ios::app);
      if (!impl.logFile) throw std::runtime_error("cannot write the log file " + options.logFile);
    }
  }

  impl.http->set_pre_routing_handler([&impl](const httplib::Request& request, httplib::Response& response) {
    std::optional<Fault> fault;
    {
      std::lock_guard lock(impl.mutex);
      // Faults not marked apply answer before the route runs, so the request has no effect. The
      // delay is slept outside the lock.
      if (!request.path.starts_with("/__standin/")) fault = impl.takeFault(request, false);
    }
    if (fault) {
      if (fault->delayMs > 0) std::this_thread::sleep_for(milliseconds(fault->delayMs));
      if (fault->cut) {
        cutConnection(response);
        return httplib::Server::HandlerResponse::Handled;
      }
      if (fault->status > 0) {
        answerFault(response, *fault);
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    // A fault with only a delay falls through to here. The token follows "Bearer "; an unknown one
    // answers 401, and a known one holding none of the listed scopes answers 403.
    if (needsBearer(request.path)) {
      const std::string header = request.get_header_value("Authorization");
      std::lock_guard lock(impl.mutex);
      const Grant* grant = header.starts_with("Bearer ") ? impl.grants.bearer(header.substr(7)) : nullptr;
      if (!grant) {
        unauthorized(response);
        return httplib::Server::HandlerResponse::Handled;
      }
      const std::vector<std::string> scopes = scopesFor(request);
      const bool allowed = scopes.empty() || std::any_of(scopes.begin(), scopes.end(), [&](const std::string& scope) {
                             return grantHasScope(grant->scope, scope);
                           });
      if (!allowed) {
        insufficientScope(response, scopes);
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  impl.http->set_error_handler([](const httplib::Request&, httplib::Response& response) {
    // Only fills bodies left empty, such as the 404 for an unmatched path.
    if (response.body.empty()) sendGoogleError(response, response.status, googleErrorBody(response.status));
  });
  impl.http->set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
    // An exception escaping a handler answers 500 with Google's error body.
    sendGoogleError(response, 500, googleErrorBody(500));
  });
  // Recorded when the answer is final but before it goes out, so that a
  // client's next request can never be logged ahead of this one.
  impl.http->set_post_routing_handler([&impl](const httplib::Request& request, httplib::Response& response) {
    // Google stamps every answer; clients read what changed since that moment.
    if (!response.has_header("Date")) response.set_header("Date", httpDate(std::chrono::system_clock::now()));
    std::lock_guard lock(impl.mutex);
    // A cut connection is logged with status 0: no answer arrived whole.
    impl.record(request, response.has_header(kCutMark) ? 0 : response.status);
  });

  addOAuthRoutes(impl);
  addCalendarRoutes(impl);
  addTasksRoutes(impl);
  addPeopleRoutes(impl);
  addControlRoutes(impl);

  // All routes are registered before listening starts on its own thread, and start returns at
  // once.
  impl.thread = std::thread([&impl] { impl.http->listen_after_bind(); });
}

void Server::setContactsPageSize(int size) {
  std::lock_guard lock(impl_->mutex);
  impl_->people.setPageSize(size);
}

Json Server::contacts() const {
  std::lock_guard lock(impl_->mutex);
  Json groups = Json::array(), people = Json::array();
  // A copy taken under the lock, in resource-name order.
  for (const auto& [name, g] : impl_->people.groups()) groups.push_back(g);
  for (const auto& [name, p] : impl_->people.people()) people.push_back(p);
  return {{"groups", groups}, {"people", people}};
}

void Server::stop() {
  // Returns at once when the server was never started or was already stopped, since http is reset
  // at the end; the destructor relies on this.
  if (!impl_ || !impl_->http) return;
  impl_->http->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->http.reset();
}

int Server::port() const { return impl_->port; }
std::string Server::baseUrl() const { return impl_->baseUrl; }

// Reloads from the seed and today chosen at start, then clears the log and faults.
void Server::reset() {
  std::lock_guard lock(impl_->mutex);
  impl_->loadSeed();
  impl_->log.clear();
  impl_->faults.clear();
}

std::vector<LogEntry> Server::log() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

void Server::clearLog() {
  std::lock_guard lock(impl_->mutex);
  impl_->log.clear();
}

void Server::addFault(const Fault& fault) {
  std::lock_guard lock(impl_->mutex);
  impl_->faults.push_back(fault);
}

void Server::clearFaults() {
  std::lock_guard lock(impl_->mutex);
  impl_->faults.clear();
}

std::string Server::issueAccessToken(const std::string& scope) {
  std::lock_guard lock(impl_->mutex);
  const Identity identity = impl_->identityFor(impl_->account.email());
  // Issued for the account's own identity with a fixed client string, without any OAuth exchange.
  return impl_->grants.issueAccessToken({identity, "standin", scope});
}

void Server::setPageSizes(const std::vector<int>& sizes) {
  std::lock_guard lock(impl_->mutex);
  try {
    impl_->account.setPageSizes(sizes);
  } catch (const ApiError& error) {
    // ApiError becomes runtime_error, so callers of this C++ interface see a plain exception.
    throw std::runtime_error(error.what());
  }
}

void Server::expireSyncTokens() {
  std::lock_guard lock(impl_->mutex);
  impl_->account.expireSyncTokens();
}

void Server::expireAccessTokens() {
  std::lock_guard lock(impl_->mutex);
  impl_->grants.expireAccessTokens();
}

void Server::setTokenLifetime(int seconds) {
  std::lock_guard lock(impl_->mutex);
  impl_->grants.setLifetime(seconds);
}

bool Server::addEvents(const std::string& calendarId, const std::vector<Json>& events) {
  std::lock_guard lock(impl_->mutex);
  return impl_->account.appendEvents(calendarId, events);
}

}  // namespace standin
