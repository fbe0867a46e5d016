#include "sync/request_layer.h"

#include <array>
#include <chrono>
#include <ctime>
#include <random>
#include <set>
#include <thread>

#include "base/files.h"
#include "base/text.h"
#include "sync/cache_store.h"
#include "sync/cache_text.h"
#include "sync/oauth.h"

namespace gsync {
namespace {

// The largest pages the APIs allow; further pages follow nextPageToken.
constexpr const char* kEventsPage = "2500";
constexpr const char* kCalendarListPage = "250";
constexpr const char* kTasksPage = "100";
constexpr const char* kTaskListsPage = "100";
constexpr double kSecondsPerDay = 86400.0;

// Spreads the retries of many clients apart.
double nextJitter() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

std::string queryText(const QueryParameters& parameters) {
  std::string query;
  for (const auto& [name, value] : parameters) {
    if (!query.empty()) query += '&';
    query += name + "=" + encodeId(value);
  }
  return query;
}

std::string formText(const QueryParameters& fields) {
  std::string text;
  for (const auto& [name, value] : fields) {
    if (!text.empty()) text += '&';
    text += encodeId(name) + "=" + encodeId(value);
  }
  return text;
}

std::optional<Json> parseJson(const std::string& text) {
  if (!base::jsonNestingWithin(text, kMaxJsonDepth)) return std::nullopt;
  Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  return json;
}

std::string stringMember(const Json& json, const char* name) {
  if (!json.is_object()) return {};
  const auto it = json.find(name);
  return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A GET that names a page size or a page is a list page, which may be
// large; every other answer is one item or a short status.
bool asksForListPage(const QueryParameters& parameters) {
  for (const auto& [name, value] : parameters)
    if (name == "maxResults" || name == "pageSize" || name == "pageToken" || name == "syncToken") return true;
  return false;
}

base::HttpHeaders ifMatch(const std::string& etag) {
  if (etag.empty()) return {};
  return {{"If-Match", etag}};
}

// Runs a request that is conditional when `etag` is set; the 412 of a
// conditional one carries the question for the user.
template <class Send>
void conditional(const std::string& etag, Send&& send) {
  try {
    send();
  } catch (const RequestError& error) {
    if (error.status() == 412 && !etag.empty()) throw RequestError(conflictText(), 412, /*conflict=*/true);
    throw;
  }
}

// Google answers a deletion with nothing (or JSON).  A page in its place
// (a sign-in portal's, a proxy's) did not come from the API: the item may
// still be there, so the deletion failed.
void requireDeletionAnswer(const std::string& body) {
  if (!base::trim(body).empty() && !parseJson(body)) throw RequestError(unreadableAnswerText());
}

}  // namespace

std::string withQuery(const std::string& url, const QueryParameters& parameters) {
  const std::string query = queryText(parameters);
  return query.empty() ? url : url + "?" + query;
}

std::string serverFailureText(int status, const std::string& answer) {
  return base::format("서버 요청 실패: %d - %s", status, answer.c_str());
}

std::string unknownFailureText() { return "알 수 없는 오류가 발생하였습니다."; }

std::string transportFailureText(base::HttpFailure failure) {
  const char* cause = "서버와의 연결이 응답 도중에 끊어졌습니다.";
  switch (failure) {
    case base::HttpFailure::TimedOut:
      cause = "서버가 제한 시간 안에 응답하지 않았습니다.";
      break;
    case base::HttpFailure::NoConnection:
      cause = "서버에 연결할 수 없습니다. 인터넷 연결을 확인해 주십시오.";
      break;
    case base::HttpFailure::Certificate:
      cause = "서버의 보안 인증서를 확인할 수 없습니다.";
      break;
    case base::HttpFailure::None:
    case base::HttpFailure::Broken:
    case base::HttpFailure::Refused:
      break;
  }
  return unknownFailureText() + "\n" + cause;
}

std::string unreadableAnswerText() { return unknownFailureText() + "\n서버의 응답을 읽을 수 없습니다."; }

std::string conflictText() {
  return "다른 곳에서 이 일정이 바뀌었습니다. 내 변경으로 덮어쓸까요? (아니요: 구글에서 다시 읽기)";
}

bool TokenState::reusable(base::DateTime now) const {
  return !authorizationCode.empty() && !accessToken.empty() && expiry > 0 && now <= expiry + 7;
}

void RequestHost::pause(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::string encodeId(const std::string& id) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : id) {
    if (std::isalnum(c) && c < 0x80) {
      out += static_cast<char>(c);
    } else if (std::string_view("!$'()*-.@_").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

RequestLayer::RequestLayer(GoogleConfig config, TokenState& tokens, base::HttpClient& client, RequestHost& host)
    : config_(std::move(config)), tokens_(tokens), client_(client), host_(host) {}

// ------------------------------------------------------------------ transport

base::HttpResponse RequestLayer::sendWithRetries(base::HttpClient& client, const base::HttpRequest& request,
                                                 bool repeatable) {
  for (int retry = 0;; ++retry) {
    base::HttpResponse response = client.send(request);
    if (!response.transportOk || retry >= retryPolicy_.maxRetries ||
        !retryableAnswer(response.status, response.body, repeatable))
      return response;
    waitBeforeRetry(retryDelayMs(retryPolicy_, retry, response.header("Retry-After"),
                                 static_cast<long long>(std::time(nullptr)), nextJitter()));
  }
}

void RequestLayer::waitBeforeRetry(int milliseconds) {
  if (retryWait_)
    retryWait_(milliseconds);
  else
    host_.pause(milliseconds);
}

RequestLayer::Answer RequestLayer::exchange(base::HttpClient& client, base::HttpRequest request, bool repeatable) {
  if (connectTimeoutMs_ > 0) request.connectTimeoutMs = connectTimeoutMs_;
  if (totalTimeoutMs_ > 0) request.totalTimeoutMs = totalTimeoutMs_;
  const base::HttpResponse response = sendWithRetries(client, request, repeatable);
  if (!response.transportOk)
    throw RequestError(response.failure == base::HttpFailure::Refused ? unknownFailureText() + "\n" + response.error
                                                                       : transportFailureText(response.failure));
  if (response.status < 200 || response.status >= 300)
    throw RequestError(serverFailureText(response.status, response.body), response.status);
  return Answer{response.statusLine, response.body, response.header("Date"), response.status};
}

RequestLayer::Answer RequestLayer::exchangeAuthorized(base::HttpClient& client, base::HttpRequest request) {
  // The APIs' POSTs insert (or run a batch); every other method sets or reads.
  const bool repeatable = request.method != "POST";
  const auto authorize = [&] {
    std::erase_if(request.headers, [](const auto& h) { return base::equalsIgnoreCaseAscii(h.first, "Authorization"); });
    request.headers.insert(request.headers.begin(), {"Authorization", "Bearer " + tokens_.accessToken});
  };
  authorize();
  try {
    return exchange(client, request, repeatable);
  } catch (const RequestError& error) {
    // An access token can be revoked or expire before its time: one refresh,
    // then the same request again.  A refused refresh ends the session.
    if (error.status() != 401) throw;
    if (tokens_.refreshToken.empty()) {
      tokens_.clear();
      host_.signInNeeded();
      throw;
    }
  }
  refreshToken(false);
  authorize();
  return exchange(client, std::move(request), repeatable);
}

std::string RequestLayer::jsonRequest(const std::string& method, const std::string& url, const Json* body,
                              const QueryParameters& parameters, const std::string& etag) {
  base::HttpRequest request;
  request.method = method;
  request.url = withQuery(url, parameters);
  request.headers = {{"GData-Version", "3.0"}};
  if (method == "GET" && asksForListPage(parameters)) request.maxBodyBytes = kListPageMaxBytes;
  if (body) {
    // JSON for every API, the People API included (its etags travel in the body).
    request.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    request.body = body->dump(1, ' ', false, Json::error_handler_t::replace);
  }
  if (!etag.empty()) request.headers.emplace_back("If-Match", etag);
  Answer answer;
  conditional(etag, [&] { answer = exchangeAuthorized(client_, std::move(request)); });
  // Every API answers JSON objects: anything else (a proxy's page, a cut
  // text) is a failed request.  Only an empty answer of another 2xx status
  // (no content) passes, as an empty object.
  if (answer.status != 200 && base::trim(answer.body).empty()) return {};
  const std::optional<Json> json = parseJson(answer.body);
  if (!json || !json->is_object()) throw RequestError(unreadableAnswerText());
  return answer.body;
}

namespace {
Json objectOf(const std::string& text) {
  if (text.empty()) return Json::object();
  return Json::parse(text, nullptr, false);
}
}  // namespace

Json RequestLayer::getJson(const std::string& url, const QueryParameters& parameters) {
  return objectOf(jsonRequest("GET", url, nullptr, parameters, {}));
}

std::string RequestLayer::getText(const std::string& url, const QueryParameters& parameters) {
  return jsonRequest("GET", url, nullptr, parameters, {});
}

Json RequestLayer::sendJson(const std::string& method, const std::string& url, const Json& body,
                            const QueryParameters& parameters, const std::string& etag) {
  return objectOf(jsonRequest(method, url, &body, parameters, etag));
}

std::string RequestLayer::sendForm(const std::string& url, const QueryParameters& fields) {
  base::HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = formText(fields);
  // The token endpoint hands out a token per post: asking twice does no harm.
  return exchange(client_, std::move(request), /*repeatable=*/true).body;
}

RequestLayer::ListAnswer RequestLayer::collectPages(const std::string& url, const std::string& maxResults,
                                                   const QueryParameters& extra) {
  const auto pageRequest = [&](const std::string& pageToken) {
    base::HttpRequest request;
    request.url = url;
    request.headers = {{"GData-Version", "3.0"}};
    QueryParameters parameters{{"maxResults", maxResults}};
    parameters.insert(parameters.end(), extra.begin(), extra.end());
    if (!pageToken.empty()) parameters.emplace_back("pageToken", pageToken);
    request.url += "?" + queryText(parameters);
    request.maxBodyBytes = kListPageMaxBytes;
    return request;
  };

  Answer first = exchangeAuthorized(client_, pageRequest({}));
  ListAnswer list;
  list.serverDate = first.date;
  std::optional<Json> merged = parseJson(first.body);
  // A list is a JSON object; anything else must not replace the cached list.
  if (!merged || !merged->is_object()) throw RequestError(unreadableAnswerText());
  std::string next = stringMember(*merged, "nextPageToken");
  if (next.empty()) {
    list.syncToken = stringMember(*merged, "nextSyncToken");
    list.body = std::move(first.body);
    return list;
  }
  if (!merged->contains("items") || !(*merged)["items"].is_array()) (*merged)["items"] = Json::array();
  Json& items = (*merged)["items"];
  std::set<std::string> seenTokens;
  for (int page = 1; !next.empty(); ++page) {
    // A server that keeps sending tokens (or the same one) must not keep us here.
    if (page >= pageLimit_ || !seenTokens.insert(next).second) throw RequestError(unknownFailureText());
    const Answer answer = exchangeAuthorized(client_, pageRequest(next));
    std::optional<Json> json = parseJson(answer.body);
    if (!json || !json->is_object()) throw RequestError(unreadableAnswerText());
    if (const auto it = json->find("items"); it != json->end() && it->is_array())
      for (Json& item : *it) items.push_back(std::move(item));
    next = stringMember(*json, "nextPageToken");
    if (next.empty() && json->contains("nextSyncToken")) (*merged)["nextSyncToken"] = (*json)["nextSyncToken"];
  }
  merged->erase("nextPageToken");
  list.syncToken = stringMember(*merged, "nextSyncToken");
  list.body = merged->dump(1, ' ', false, Json::error_handler_t::replace);
  return list;
}

RequestLayer::ListAnswer RequestLayer::fetchList(const std::string& path, ListPage page,
                                                 const QueryParameters& extra) {
  const char* size = kEventsPage;
  switch (page) {
    case ListPage::CalendarList: size = kCalendarListPage; break;
    case ListPage::TaskLists: size = kTaskListsPage; break;
    case ListPage::Events: size = kEventsPage; break;
    case ListPage::Tasks: size = kTasksPage; break;
  }
  return collectPages(api(path), size, extra);
}

// ------------------------------------------------------------------ operations

bool RequestLayer::operate(std::function<void()> operation) {
  std::function<void()> again = operation;
  return runOperation(operation, std::move(again), /*sameAgain=*/true);
}

bool RequestLayer::operate(const std::function<void()>& now, std::function<void()> again) {
  return runOperation(now, std::move(again), /*sameAgain=*/false);
}

bool RequestLayer::runOperation(const std::function<void()>& operation, std::function<void()> again,
                                bool sameAgain) {
  held_ = std::move(again);
  const unsigned serial = ++heldSerial_;
  const unsigned finishedBefore = finishedRuns_;
  // The gate may run the held operation itself, from a token refresh: the
  // same work then ran to its end.
  if (!passGate()) return sameAgain && finishedRuns_ != finishedBefore;
  const unsigned outer = std::exchange(runningSerial_, serial);
  try {
    operation();
  } catch (...) {
    runningSerial_ = outer;
    // An ended session keeps the operation for the sign-in.
    if (!sessionEnded() && heldSerial_ == serial) forgetHeld();
    throw;
  }
  runningSerial_ = outer;
  ++finishedRuns_;
  // Released before the connection window hides: a follow-up may have held
  // the next operation, which must stay.
  if (heldSerial_ == serial) forgetHeld();
  host_.closeConnectionWindow();
  return true;
}

void RequestLayer::holdRest(std::function<void()> rest) {
  if (runningSerial_ != 0 && heldSerial_ == runningSerial_) held_ = std::move(rest);
}

bool RequestLayer::passGate() {
  const bool skipExpiry = skipExpiryOnce_;
  skipExpiryOnce_ = false;
  if (tokens_.authorizationCode.empty()) {
    host_.signInNeeded();
    return false;
  }
  if (skipExpiry) return true;
  if (tokens_.refreshToken.empty() && tokens_.accessToken.empty()) {
    exchangeCode(true);
    return false;
  }
  if (base::now() > tokens_.expiry) {
    refreshToken(true);
    return false;
  }
  return true;
}

bool RequestLayer::deleteResource(const std::string& url, const std::string& etag, base::HttpClient* client) {
  base::HttpRequest request;
  request.method = "DELETE";
  request.url = url;
  // No "If-Match: *": it would turn the 404 of an item already gone into a
  // 412; the calendar and task APIs delete unconditionally without it.  The
  // item's own etag makes the deletion conditional: a 412 says it changed.
  request.headers = {{"GData-Version", "3.0"}};
  if (!etag.empty()) request.headers.emplace_back("If-Match", etag);
  try {
    conditional(etag, [&] { requireDeletionAnswer(exchangeAuthorized(client ? *client : client_, std::move(request)).body); });
  } catch (const RequestError& error) {
    if (error.status() == 404 || error.status() == 410) return false;
    throw;
  }
  return true;
}

void RequestLayer::repeatHeld() {
  if (!held_) return;
  skipExpiryOnce_ = true;
  // operate() holds it again (a copy: the running one may be replaced).
  const std::function<void()> operation = held_;
  try {
    operate(operation);
  } catch (...) {
    skipExpiryOnce_ = false;
    throw;
  }
  skipExpiryOnce_ = false;
}

// ------------------------------------------------------------------ tokens

void RequestLayer::takeTokenAnswer(const std::string& text, bool needRefreshToken) {
  const std::optional<Json> json = parseJson(text);
  const auto has = [&](const char* name) { return json && json->is_object() && json->contains(name); };
  const bool numberExpiry = has("expires_in") && (*json)["expires_in"].is_number();
  const std::string access = json ? stringMember(*json, "access_token") : std::string();
  const std::string refresh = json ? stringMember(*json, "refresh_token") : std::string();
  if (!numberExpiry || access.empty() || (needRefreshToken && refresh.empty()))
    throw RequestError(unknownFailureText());
  const double seconds = (*json)["expires_in"].get<double>();
  tokens_.expiry = base::now() + seconds / kSecondsPerDay;
  tokens_.accessToken = access;
  if (!refresh.empty()) tokens_.refreshToken = refresh;
  idToken_ = stringMember(*json, "id_token");
}

void RequestLayer::exchangeCode(bool repeat) {
  QueryParameters fields{{"code", tokens_.authorizationCode},
                         {"client_id", config_.clientId},
                         {"client_secret", config_.clientSecret},
                         {"redirect_uri", tokens_.redirectUri},
                         {"grant_type", "authorization_code"}};
  if (!tokens_.codeVerifier.empty()) fields.emplace_back("code_verifier", tokens_.codeVerifier);
  try {
    takeTokenAnswer(sendForm(config_.tokenUrl, fields), true);
  } catch (const RequestError& error) {
    // A code is good for one attempt: a refused one ends the session, so
    // the next request asks for a new sign-in instead of failing forever.
    if (error.status() == 400 || error.status() == 401) tokens_.clear();
    throw;
  }
  tokens_.codeVerifier.clear();
  if (repeat) repeatHeld();
}

void RequestLayer::refreshToken(bool repeat) {
  const QueryParameters fields{{"client_id", config_.clientId},
                               {"client_secret", config_.clientSecret},
                               {"refresh_token", tokens_.refreshToken},
                               {"grant_type", "refresh_token"}};
  try {
    takeTokenAnswer(sendForm(config_.tokenUrl, fields), false);
  } catch (const RequestError& error) {
    // A refused refresh token (revoked, or expired) cannot come back: the
    // session ends and the user signs in again.
    if (error.status() != 400 && error.status() != 401) throw;
    tokens_.clear();
    host_.signInNeeded();
    throw;
  }
  if (tokensRefreshed_) tokensRefreshed_();
  if (repeat) repeatHeld();
}

void RequestLayer::tokenTick() {
  if (!tokens_.authorizationCode.empty() && tokens_.refreshToken.empty()) {
    exchangeCode(true);
  } else if (!tokens_.refreshToken.empty() && (tokens_.accessToken.empty() || base::now() > tokens_.expiry)) {
    refreshToken(true);
  } else {
    repeatHeld();
  }
}

void RequestLayer::fetchIdentity() {
  std::optional<Identity> who = idToken_.empty() ? std::nullopt : identityFromIdToken(idToken_);
  if (!who || who->email.empty()) {
    base::HttpRequest request;
    request.url = config_.userInfoUrl();
    const std::optional<Json> json = parseJson(exchangeAuthorized(client_, std::move(request)).body);
    if (!json || stringMember(*json, "email").empty()) throw RequestError(unknownFailureText());
    who = Identity{stringMember(*json, "email"), stringMember(*json, "name")};
  }
  tokens_.signedInAddress = who->email;
  tokens_.myName = who->name;
}

}  // namespace gsync
