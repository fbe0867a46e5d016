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

constexpr const char* kMailFile = "mail.txt";
constexpr const char* kMemberFile = "member.txt";
constexpr const char* kGroupFile = "group.txt";
// The largest pages the APIs allow; further pages follow nextPageToken.
constexpr const char* kEventsPage = "2500";
constexpr const char* kCalendarListPage = "250";
constexpr const char* kTasksPage = "100";
constexpr const char* kTaskListsPage = "100";
constexpr int kDeletionPauseMs = 100;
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

bool isJsonObject(const std::string& text) {
  const std::optional<Json> json = parseJson(text);
  return json && json->is_object();
}

// Google answers a deletion with nothing (or JSON).  A page in its place
// (a sign-in portal's, a proxy's) did not come from the API: the item may
// still be there, so the deletion failed.
void requireDeletionAnswer(const std::string& body) {
  if (!base::trim(body).empty() && !parseJson(body)) throw RequestError(unreadableAnswerText());
}

// A calendar's body splits in two: the calendar's own members, which every
// user of the calendar sees, and the members of the user's own calendar-list
// entry (its colour, whether it is shown), which only the entry takes.
constexpr std::array<const char*, 4> kCalendarMembers = {"summary", "description", "location", "timeZone"};
constexpr std::array<const char*, 8> kCalendarListEntryMembers = {
    "colorId", "backgroundColor", "foregroundColor", "hidden", "selected", "summaryOverride", "defaultReminders",
    "notificationSettings"};

// The members of `body` with these names (an empty object when none).
template <std::size_t N>
Json calendarMembersOf(const Json& body, const std::array<const char*, N>& names) {
  Json part = Json::object();
  for (const char* name : names)
    if (const auto it = body.find(name); it != body.end()) part[name] = *it;
  return part;
}

}  // namespace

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

RequestLayer::RequestLayer(GoogleConfig config, std::string cacheFolder, TokenState& tokens,
                           base::HttpClient& client, RequestHost& host)
    : config_(std::move(config)), tokens_(tokens), client_(client), host_(host) {
  setCacheFolder(std::move(cacheFolder));
}

void RequestLayer::setCacheFolder(std::string folder) {
  cacheFolder_ = base::withTrailingSlash(folder);
}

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
  lastStatusLine_ = response.statusLine;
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

void RequestLayer::sendRequest(RequestKind kind, const HeldArguments& held, const std::string& method,
                               const std::string* body, const QueryParameters& parameters,
                               const std::string& url, const base::HttpHeaders& headers) {
  base::HttpRequest request;
  request.method = method;
  request.url = url;
  request.headers = {{"GData-Version", "3.0"}};
  const std::string query = queryText(parameters);
  if (method == "GET") {
    request.url += "?" + query;
    if (asksForListPage(parameters)) request.maxBodyBytes = kListPageMaxBytes;
  } else if (method == "POST" || method == "PUT" || method == "PATCH") {
    // JSON for every API, the People API included (its etags travel in the body).
    request.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    if (!query.empty()) request.url += "?" + query;
    if (body) request.body = *body;
  }
  for (const auto& header : headers) request.headers.push_back(header);
  answer_.clear();
  const Answer answer = exchangeAuthorized(client_, std::move(request));
  if (method == "DELETE") {
    requireDeletionAnswer(answer.body);
    return;
  }
  // Every API answers JSON objects: anything else (a proxy's page, a cut
  // text) is a failed request and must not replace the kind's file.  Only
  // an empty answer of another 2xx status (no content: no follow-up) passes.
  const bool noContent = answer.status != 200 && base::trim(answer.body).empty();
  if (!noContent && !isJsonObject(answer.body)) throw RequestError(unreadableAnswerText());
  answer_ = answer.body;
  storeAnswer(Call{kind, held, 0});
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

std::string RequestLayer::answerFile(RequestKind kind, const HeldArguments& held) const {
  switch (kind) {
    case RequestKind::CalendarListDownload: return cacheFolder_ + kCalendarFile;
    case RequestKind::TaskListsDownload: return cacheFolder_ + kTaskListFile;
    case RequestKind::ListItemsDownload: return cacheFolder_ + detailFileName(held.slot);
    case RequestKind::CalendarColoursDownload: return cacheFolder_ + kCalendarColourFile;
    case RequestKind::EventColoursDownload: return cacheFolder_ + kEventColourFile;
    case RequestKind::MailEventInsert: return cacheFolder_ + kMailFile;
    case RequestKind::ContactsDownload:
    case RequestKind::GroupsUpload:
    case RequestKind::ContactsUpload:
      return cacheFolder_ + (held.contactsStage == "contacts" ? kMemberFile : kGroupFile);
    case RequestKind::None: return {};
    default: return cacheFolder_ + kActionFile;
  }
}

void RequestLayer::storeAnswer(const Call& call) {
  const std::string path = answerFile(call.kind, call.held);
  if (path.empty()) return;
  if (!writeCacheFile(path, answer_)) throw RequestError(unknownFailureText());
}

// A list answer of several pages is stored as one answer whose "items" hold
// every page; "maxResults" is sent with each page all the same.  A short or
// empty page with a token is followed like any other.
void RequestLayer::downloadList(const Call& call, const std::string& url, const std::string& maxResults) {
  answer_.clear();
  ListAnswer list = collectPages(url, maxResults, {});
  lastListDate_ = std::move(list.serverDate);
  lastListSyncToken_ = std::move(list.syncToken);
  answer_ = std::move(list.body);
  storeAnswer(call);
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

RequestLayer::Call RequestLayer::hold(RequestKind kind, HeldArguments arguments) {
  heldKind_ = kind;
  held_ = arguments;
  return Call{kind, std::move(arguments), ++heldSerial_};
}

void RequestLayer::release(const Call& call) {
  if (heldSerial_ == call.serial) forgetHeld();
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

template <class Body>
void RequestLayer::perform(const Call& call, Body&& body) {
  try {
    body();
  } catch (...) {
    if (!tokens_.authorizationCode.empty()) release(call);
    throw;
  }
}

void RequestLayer::finishOperation(const Call& call) {
  // Released before the follow-up: the follow-up may start the next
  // operation, whose held kind must stay.
  release(call);
  if (base::contains(lastStatusLine_, "200") && followUps_) followUps_->followUp(call.kind, call.held);
  host_.closeConnectionWindow();
}

// Bodies are UTF-8 in the cache folder and are sent byte for byte.
std::string RequestLayer::actionBody(const char* file) const {
  return base::readBytes(cacheFolder_ + file).value_or(std::string());
}

void RequestLayer::calendarListDownload() {
  const Call call = hold(RequestKind::CalendarListDownload, {});
  if (!passGate()) return;
  perform(call, [&] { downloadList(call, api("/calendar/v3/users/me/calendarList"), kCalendarListPage); });
  finishOperation(call);
}

void RequestLayer::taskListsDownload() {
  const Call call = hold(RequestKind::TaskListsDownload, {});
  if (!passGate()) return;
  perform(call, [&] { downloadList(call, api("/tasks/v1/users/@me/lists"), kTaskListsPage); });
  finishOperation(call);
}

void RequestLayer::listItemsDownload(int slot, const std::string& listId, bool taskList) {
  HeldArguments arguments;
  arguments.slot = slot;
  arguments.listId = listId;
  arguments.taskList = taskList;
  const Call call = hold(RequestKind::ListItemsDownload, std::move(arguments));
  if (!passGate()) return;
  perform(call, [&] {
    if (taskList)
      downloadList(call, api("/tasks/v1/lists/" + encodeId(listId) + "/tasks"), kTasksPage);
    else
      downloadList(call, api("/calendar/v3/calendars/" + encodeId(listId) + "/events"), kEventsPage);
  });
  finishOperation(call);
}

void RequestLayer::calendarColoursDownload() {
  const Call call = hold(RequestKind::CalendarColoursDownload, {});
  if (!passGate()) return;
  perform(call, [&] { sendRequest(call.kind, call.held, "GET", nullptr, {{"fields", "calendar"}}, api("/calendar/v3/colors")); });
  finishOperation(call);
}

void RequestLayer::eventColoursDownload() {
  const Call call = hold(RequestKind::EventColoursDownload, {});
  if (!passGate()) return;
  perform(call, [&] { sendRequest(call.kind, call.held, "GET", nullptr, {{"fields", "event"}}, api("/calendar/v3/colors")); });
  finishOperation(call);
}

void RequestLayer::calendarInsert(int colourId) {
  HeldArguments arguments;
  arguments.colourId = colourId;
  const Call call = hold(RequestKind::CalendarInsert, std::move(arguments));
  if (!passGate()) return;
  perform(call, [&] {
    const std::string body = actionBody(kActionFile);
    sendRequest(call.kind, call.held, "POST", &body, {}, api("/calendar/v3/calendars"));
    const std::optional<Json> created = parseJson(answer_);
    const std::string id = created ? stringMember(*created, "id") : std::string();
    if (id.empty()) throw RequestError(unknownFailureText());
    // Google adds the new calendar to the list by itself; only the colour
    // and the selection are written, the entry's other settings stay.
    const std::string colour =
        base::format("{\r\n \"colorId\": \"%d\",\r\n \"selected\": true\r\n}", call.held.colourId);
    sendRequest(call.kind, call.held, "PATCH", &colour, {},
                api("/calendar/v3/users/me/calendarList/" + encodeId(id)));
  });
  finishOperation(call);
}

void RequestLayer::calendarUpdate(const std::string& listId, bool entryOnly) {
  HeldArguments arguments;
  arguments.listId = listId;
  arguments.entryOnly = entryOnly;
  const Call call = hold(RequestKind::CalendarUpdate, std::move(arguments));
  if (!passGate()) return;
  bool sent = false;
  perform(call, [&] {
    // The dialog's one body serves both requests (the first answer overwrites
    // action.txt).  A patch: what the dialog did not write stays as it is (an
    // unedited name is not sent, so the primary calendar keeps its title, and
    // the entry keeps the user's reminders and notification settings).
    const std::optional<Json> draft = parseJson(actionBody(kActionFile));
    if (!draft || !draft->is_object()) throw RequestError(unknownFailureText());
    const Json calendar = call.held.entryOnly ? Json::object() : calendarMembersOf(*draft, kCalendarMembers);
    const Json entry = calendarMembersOf(*draft, kCalendarListEntryMembers);
    const std::string entryUrl = api("/calendar/v3/users/me/calendarList/" + encodeId(listId));
    if (!calendar.empty()) {
      const std::string body = calendar.dump(1, ' ', false, Json::error_handler_t::replace);
      sendRequest(call.kind, call.held, "PATCH", &body, {}, api("/calendar/v3/calendars/" + encodeId(listId)));
      sent = true;
    }
    if (!entry.empty()) {
      const std::string body = entry.dump(1, ' ', false, Json::error_handler_t::replace);
      sendRequest(call.kind, call.held, "PATCH", &body, {}, entryUrl);
      sent = true;
    } else if (sent) {
      // The follow-up files the list entry, not the calendar the patch answered with.
      sendRequest(call.kind, call.held, "GET", nullptr, {}, entryUrl);
    }
  });
  if (!sent) {
    // Nothing changed: nothing is sent and nothing follows.
    release(call);
    host_.closeConnectionWindow();
    return;
  }
  finishOperation(call);
}

bool RequestLayer::deleteOne(base::HttpClient& client, const std::string& url, const std::string& etag) {
  base::HttpRequest request;
  request.method = "DELETE";
  request.url = url;
  // No "If-Match: *": it would turn the 404 of an item already gone into a
  // 412; the calendar and task APIs delete unconditionally without it.  The
  // item's own etag makes the deletion conditional: a 412 says it changed.
  request.headers = {{"GData-Version", "3.0"}};
  if (!etag.empty()) request.headers.emplace_back("If-Match", etag);
  try {
    requireDeletionAnswer(exchangeAuthorized(client, std::move(request)).body);
  } catch (const RequestError& error) {
    if (error.status() == 404 || error.status() == 410) return false;
    // Without an etag nothing was asked about the item's state: a 412 then
    // is a plain refusal, not a change made elsewhere.
    if (error.status() == 412 && !etag.empty()) throw RequestError(conflictText(), 412, /*conflict=*/true);
    throw;
  }
  return true;
}

void RequestLayer::deleteRun(const Call& call, const std::vector<DeletionTarget>& targets,
                             const std::string& listUrl) {
  HeldArguments done = call.held;
  done.itemIds.clear();
  done.deleteList = false;
  std::size_t next = 0;
  try {
    for (; next < targets.size(); ++next) {
      deleteOne(client_, targets[next].url, targets[next].etag);
      done.itemIds.push_back(targets[next].id);
      host_.pause(kDeletionPauseMs);
    }
    if (!listUrl.empty()) {
      deleteOne(client_, listUrl, {});
      done.deleteList = true;
    }
  } catch (const RequestError&) {
    if (tokens_.authorizationCode.empty() && heldSerial_ == call.serial) {
      // The session ended: after the sign-in only the rest is sent again.
      held_.itemIds.clear();
      for (std::size_t i = next; i < targets.size(); ++i) held_.itemIds.push_back(targets[i].id);
    } else {
      release(call);
    }
    // What is gone from the server leaves the cache too, then the error is shown.
    if (!done.itemIds.empty() && followUps_) followUps_->followUp(call.kind, done);
    throw;
  }
  release(call);
  if (followUps_) followUps_->followUp(call.kind, done);
  host_.closeConnectionWindow();
}

void RequestLayer::calendarListRemove(const std::string& calendarId) {
  HeldArguments arguments;
  arguments.listId = calendarId;
  arguments.deleteList = true;
  arguments.entryOnly = true;
  const Call call = hold(RequestKind::ItemsDelete, std::move(arguments));
  if (!passGate()) return;
  deleteRun(call, {}, api("/calendar/v3/users/me/calendarList/" + encodeId(calendarId)));
}

void RequestLayer::itemsDelete(const std::string& listId, bool deleteList, bool taskList,
                               const std::vector<std::string>& itemIds) {
  HeldArguments arguments;
  arguments.listId = listId;
  arguments.deleteList = deleteList;
  arguments.taskList = taskList;
  arguments.itemIds = itemIds;
  const Call call = hold(RequestKind::ItemsDelete, std::move(arguments));
  if (!passGate()) return;
  const std::string list = encodeId(listId);
  std::vector<DeletionTarget> targets;
  for (const std::string& id : call.held.itemIds)
    targets.push_back({taskList ? api("/tasks/v1/lists/" + list + "/tasks/" + encodeId(id))
                                : api("/calendar/v3/calendars/" + list + "/events/" + encodeId(id)),
                       id, {}});
  deleteRun(call, targets,
            !deleteList ? std::string()
                        : taskList ? api("/tasks/v1/users/@me/lists/" + list) : api("/calendar/v3/calendars/" + list));
}

void RequestLayer::taskListInsert() {
  const Call call = hold(RequestKind::TaskListInsert, {});
  if (!passGate()) return;
  perform(call, [&] {
    const std::string body = actionBody(kActionFile);
    sendRequest(call.kind, call.held, "POST", &body, {}, api("/tasks/v1/users/@me/lists"));
  });
  finishOperation(call);
}

void RequestLayer::taskListUpdate(const std::string& listId) {
  HeldArguments arguments;
  arguments.listId = listId;
  const Call call = hold(RequestKind::TaskListUpdate, std::move(arguments));
  if (!passGate()) return;
  perform(call, [&] {
    const std::string body = actionBody(kActionFile);
    sendRequest(call.kind, call.held, "PUT", &body, {}, api("/tasks/v1/users/@me/lists/" + encodeId(listId)));
  });
  finishOperation(call);
}

void RequestLayer::eventInsert(const std::string& listId, bool notify) {
  HeldArguments arguments;
  arguments.listId = listId;
  arguments.notify = notify;
  const Call call = hold(RequestKind::EventInsert, std::move(arguments));
  if (!passGate()) return;
  perform(call, [&] {
    const std::string body = actionBody(kActionFile);
    QueryParameters parameters;
    if (notify) parameters.emplace_back("sendUpdates", "all");
    sendRequest(call.kind, call.held, "POST", &body, parameters,
                api("/calendar/v3/calendars/" + encodeId(listId) + "/events"));
  });
  finishOperation(call);
}

// The held arguments of an event update (kind 15), sent whole or as a patch.
static HeldArguments eventArguments(const std::string& listId, const std::string& itemId, bool notify,
                                    const std::string& etag, bool patch) {
  HeldArguments arguments;
  arguments.listId = listId;
  arguments.itemId = itemId;
  arguments.notify = notify;
  arguments.etag = etag;
  arguments.patch = patch;
  return arguments;
}

void RequestLayer::eventUpdate(const std::string& listId, const std::string& itemId, bool notify,
                               const std::string& etag) {
  sendEventUpdate(eventArguments(listId, itemId, notify, etag, /*patch=*/false));
}

void RequestLayer::eventPatch(const std::string& listId, const std::string& itemId, bool notify,
                              const std::string& etag) {
  sendEventUpdate(eventArguments(listId, itemId, notify, etag, /*patch=*/true));
}

void RequestLayer::sendEventUpdate(HeldArguments arguments) {
  const Call call = hold(RequestKind::EventUpdate, std::move(arguments));
  if (!passGate()) return;
  const HeldArguments& a = call.held;
  perform(call, [&] {
    const std::string body = actionBody(kActionFile);
    QueryParameters parameters;
    if (a.notify) parameters.emplace_back("sendUpdates", "all");
    conditional(a.etag, [&] {
      sendRequest(call.kind, call.held, a.patch ? "PATCH" : "PUT", &body, parameters,
                  api("/calendar/v3/calendars/" + encodeId(a.listId) + "/events/" + encodeId(a.itemId)),
                  ifMatch(a.etag));
    });
  });
  finishOperation(call);
}

void RequestLayer::occurrencesDelete(const std::vector<std::string>& itemIds) {
  HeldArguments arguments;
  arguments.itemIds = itemIds;
  const Call call = hold(RequestKind::OccurrencesDelete, std::move(arguments));
  if (!passGate()) return;
  std::vector<DeletionTarget> targets;
  for (const std::string& id : call.held.itemIds) {
    const std::optional<ItemLocation> where = itemLookup_ ? itemLookup_(id) : std::nullopt;
    if (!where) continue;  // not in the store any more: nothing to delete
    const std::string list = encodeId(where->listId);
    targets.push_back({where->taskList ? api("/tasks/v1/lists/" + list + "/tasks/" + encodeId(id))
                                       : api("/calendar/v3/calendars/" + list + "/events/" + encodeId(id)),
                       id, where->etag});
  }
  deleteRun(call, targets, {});
}

void RequestLayer::taskInsert(const std::string& listId) {
  HeldArguments arguments;
  arguments.listId = listId;
  const Call call = hold(RequestKind::TaskInsert, std::move(arguments));
  if (!passGate()) return;
  perform(call, [&] {
    const std::string body = actionBody(kActionFile);
    sendRequest(call.kind, call.held, "POST", &body, {}, api("/tasks/v1/lists/" + encodeId(listId) + "/tasks"));
  });
  finishOperation(call);
}

void RequestLayer::taskUpdate(const std::string& listId, const std::string& itemId, const std::string& etag) {
  HeldArguments arguments;
  arguments.listId = listId;
  arguments.itemId = itemId;
  arguments.etag = etag;
  const Call call = hold(RequestKind::TaskUpdate, std::move(arguments));
  if (!passGate()) return;
  perform(call, [&] {
    const std::string body = actionBody(kActionFile);
    conditional(etag, [&] {
      sendRequest(call.kind, call.held, "PUT", &body, {},
                  api("/tasks/v1/lists/" + encodeId(listId) + "/tasks/" + encodeId(itemId)), ifMatch(etag));
    });
  });
  finishOperation(call);
}

void RequestLayer::mailEventInsert(const std::string& calendarId) {
  HeldArguments arguments;
  arguments.listId = calendarId;
  const Call call = hold(RequestKind::MailEventInsert, std::move(arguments));
  if (!passGate()) return;
  perform(call, [&] {
    const std::string body = actionBody(kMailFile);
    sendRequest(call.kind, call.held, "POST", &body, {},
                api("/calendar/v3/calendars/" + encodeId(calendarId) + "/events"));
  });
  release(call);
  if (followUps_) followUps_->followUp(call.kind, call.held);
}

int RequestLayer::queuedDeletions() {
  const std::string path = cacheFolder_ + kDeletionQueueFile;
  if (!base::fileExists(path)) return 0;
  const Call call = hold(RequestKind::QueuedDeletions, {});
  if (!passGate()) return 0;
  base::HttpClient& client = deletionClient_ ? *deletionClient_ : client_;
  std::vector<std::string> lines = readCacheLines(path).value_or(std::vector<std::string>{});
  std::vector<std::string> kept;
  int refused = 0;
  std::size_t next = 0;
  // The file keeps what is not done, also when the run ends early (the
  // session ended): nothing deleted is sent again, nothing left is lost.
  struct Rewrite {
    const std::string& path;
    std::vector<std::string>& kept;
    std::vector<std::string>& lines;
    std::size_t& next;
    ~Rewrite() {
      kept.insert(kept.end(), lines.begin() + static_cast<std::ptrdiff_t>(next), lines.end());
      if (kept.empty())
        base::removeFile(path);
      else
        writeCacheLines(path, kept);
    }
  };
  {
    Rewrite rewrite{path, kept, lines, next};
    for (; next < lines.size(); ++next) {
      const std::string& line = lines[next];
      const std::size_t bar = line.find('|');
      if (bar == std::string::npos) continue;
      try {
        deleteOne(client, api("/calendar/v3/calendars/" + encodeId(line.substr(0, bar)) + "/events/" +
                              encodeId(line.substr(bar + 1))),
                  {});
      } catch (const RequestError&) {
        if (tokens_.authorizationCode.empty()) throw;  // no session any more
        // One refused line must not stop the exit; it stays queued for the next one.
        kept.push_back(line);
        ++refused;
      }
      host_.pause(kDeletionPauseMs);
    }
  }
  release(call);
  return refused;
}

bool RequestLayer::contactsStep(RequestKind kind, const std::string& stage, const std::function<void()>& step) {
  HeldArguments arguments;
  arguments.contactsStage = stage;
  const Call call = hold(kind, std::move(arguments));
  if (!passGate()) return false;
  perform(call, step);
  release(call);
  host_.closeConnectionWindow();
  return true;
}

void RequestLayer::repeatHeld() {
  skipExpiryOnce_ = true;
  runHeld();
  skipExpiryOnce_ = false;
}

void RequestLayer::runHeld() {
  const HeldArguments a = held_;
  switch (heldKind_) {
    case RequestKind::None: break;
    case RequestKind::ContactsDownload:
    case RequestKind::GroupsUpload:
    case RequestKind::ContactsUpload:
      if (contactsOperation_) contactsOperation_(heldKind_, a);
      break;
    case RequestKind::CalendarListDownload: calendarListDownload(); break;
    case RequestKind::TaskListsDownload: taskListsDownload(); break;
    case RequestKind::ListItemsDownload: listItemsDownload(a.slot, a.listId, a.taskList); break;
    case RequestKind::CalendarColoursDownload: calendarColoursDownload(); break;
    case RequestKind::EventColoursDownload: eventColoursDownload(); break;
    case RequestKind::CalendarInsert: calendarInsert(a.colourId); break;
    case RequestKind::CalendarUpdate: calendarUpdate(a.listId, a.entryOnly); break;
    case RequestKind::ItemsDelete:
      if (a.entryOnly)
        calendarListRemove(a.listId);
      else
        itemsDelete(a.listId, a.deleteList, a.taskList, a.itemIds);
      break;
    case RequestKind::TaskListInsert: taskListInsert(); break;
    case RequestKind::TaskListUpdate: taskListUpdate(a.listId); break;
    case RequestKind::EventInsert: eventInsert(a.listId, a.notify); break;
    case RequestKind::EventUpdate:
      if (a.patch)
        eventPatch(a.listId, a.itemId, a.notify, a.etag);
      else
        eventUpdate(a.listId, a.itemId, a.notify, a.etag);
      break;
    case RequestKind::OccurrencesDelete: occurrencesDelete(a.itemIds); break;
    case RequestKind::TaskInsert: taskInsert(a.listId); break;
    case RequestKind::TaskUpdate: taskUpdate(a.listId, a.itemId, a.etag); break;
    case RequestKind::MailEventInsert: mailEventInsert(a.listId); break;
    case RequestKind::QueuedDeletions: queuedDeletions(); break;
  }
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
