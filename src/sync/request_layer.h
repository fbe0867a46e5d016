// Every call to Google goes through RequestLayer, the transport: it adds the
// bearer token and protocol headers, sends a JSON body given as a value,
// returns the parsed answer, and turns failures into RequestError with one of
// two Korean texts.  What an answer means for the cache is the business of
// the handlers (sync/write_handlers.h) and the download.
//
// An operation (one user action: an insert and its follow-up, a download
// link) runs through operate(): it is held as a closure first, so that an
// operation that had to wait for the sign-in or for a token refresh runs
// again once the token is there.  The held operation is released when it
// ends, so a later token tick repeats nothing; a running operation that is
// replaced meanwhile (another call held) keeps running as it is.  A 401
// answer refreshes the access token once and sends the request again; rate
// limits and passing server trouble are sent again a few times after a
// bounded wait (RetryPolicy).  An answer that is not Google's JSON fails like
// a lost one.  Everything is synchronous: the windows run it on a worker
// thread through their HttpClient and pause function (gsync::GoogleSession
// runs one operation at a time).
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/datetime.h"
#include "base/http.h"
#include "sync/cache_text.h"
#include "sync/google_config.h"
#include "sync/retry_policy.h"

namespace gsync {

// The largest answers taken: a list page of Google's largest page size
// with room, and any other answer.  A larger one fails the request.
inline constexpr std::size_t kListPageMaxBytes = 16u << 20;
inline constexpr std::size_t kAnswerMaxBytes = 1u << 20;

// A failed request.  what() is the text shown to the user.
class RequestError : public std::runtime_error {
 public:
  explicit RequestError(const std::string& text, int status = 0, bool conflict = false)
      : std::runtime_error(text), status_(status), conflict_(conflict) {}
  // The HTTP status of a refused request; 0 when no usable answer came.
  int status() const { return status_; }
  // A 412 on a write sent with the item's etag: the item changed on the
  // server since its etag was read.  A 412 on a write without an etag is a
  // plain refusal.
  bool conflict() const { return conflict_; }

 private:
  int status_;
  bool conflict_;
};

// "서버 요청 실패: %d - %s" and "알 수 없는 오류가 발생하였습니다."
std::string serverFailureText(int status, const std::string& answer);
std::string unknownFailureText();
// The unknown-failure text followed by what went wrong on the way: no answer
// in time, no connection, an untrusted certificate, a connection cut off.
std::string transportFailureText(base::HttpFailure failure);
// The unknown-failure text for an answer that is not what the API sends (a
// portal's HTML page, broken JSON).
std::string unreadableAnswerText();
// The text of a 412 on a conditional write: the item changed elsewhere; the
// user may overwrite it with the change or read it again from Google.
std::string conflictText();

// The user's Google session.  The first five fields live in daybook.ini;
// the rest belong to one sign-in.
struct TokenState {
  std::string authorizationCode;
  std::string accessToken;
  std::string refreshToken;
  base::DateTime expiry = 0;
  std::string myName;           // display name of the account

  std::string codeVerifier;     // PKCE verifier of the sign-in that gave the code
  std::string redirectUri;      // loopback address of that sign-in
  std::string signedInAddress;  // address the tokens belong to

  // A stored session is reused until its expiry plus 7 days.
  bool reusable(base::DateTime now) const;
  void clear() { *this = TokenState{}; }
};

// What the request layer asks of the windows.
class RequestHost {
 public:
  virtual ~RequestHost() = default;
  // No session: show the connection window on top and let the user sign in;
  // the held operation runs again afterwards.
  virtual void signInNeeded() {}
  // An operation ended: the connection window hides.
  virtual void closeConnectionWindow() {}
  // The pause between deletions.
  virtual void pause(int milliseconds);
  // A refreshed token could not be kept (the keyring or the settings file
  // refused it): the next start may have to sign in again.
  virtual void tokensNotKept(const std::string& /*text*/) {}
};

using QueryParameters = std::vector<std::pair<std::string, std::string>>;

class RequestLayer {
 public:
  RequestLayer(GoogleConfig config, TokenState& tokens, base::HttpClient& client, RequestHost& host);
  RequestLayer(const RequestLayer&) = delete;
  RequestLayer& operator=(const RequestLayer&) = delete;

  // The lists download follows next-page tokens up to this many pages.
  void setPageLimit(int pages) { pageLimit_ = pages; }
  // Rate limits and passing server trouble are sent again (RetryPolicy);
  // the wait before each retry goes to `wait` (null: RequestHost::pause).
  void setRetryPolicy(const RetryPolicy& policy) { retryPolicy_ = policy; }
  void setRetryWait(std::function<void(int milliseconds)> wait) { retryWait_ = std::move(wait); }
  // Told after each refreshed access token, so that it is kept at once.
  void setTokensRefreshed(std::function<void()> kept) { tokensRefreshed_ = std::move(kept); }
  // Connect and total time-outs of every request (0: the client's defaults).
  void setTimeouts(long connectMs, long totalMs) {
    connectTimeoutMs_ = connectMs;
    totalTimeoutMs_ = totalMs;
  }

  const GoogleConfig& config() const { return config_; }
  // The OAuth client the user set up while the program runs.
  void setOAuthClient(const std::string& id, const std::string& secret) {
    config_.clientId = id;
    config_.clientSecret = secret;
  }
  TokenState& tokens() { return tokens_; }
  // The address of an API path ("/calendar/v3/...").
  std::string api(const std::string& path) const { return config_.apiBase + path; }

  // --- operations ---
  // Holds `operation` and runs it when the session allows: without a
  // session the sign-in comes first (RequestHost::signInNeeded), an expired
  // token is refreshed first; then it runs from the sign-in's end or during
  // the refresh, before this returns.  Returns whether it ran to its end
  // (here or during the refresh); false: it waits for the sign-in.  A
  // failure releases the held operation unless the session ended (the
  // sign-in runs it again then); the error passes through.  After a run
  // that ended well the connection window hides.
  bool operate(std::function<void()> operation);
  // The same, running `now` here but holding `again` for the sign-in (a
  // step that must start over from its beginning).  Returns whether `now`
  // ran here: false also when `again` ran during a token refresh.
  bool operate(const std::function<void()>& now, std::function<void()> again);
  // Inside a running operation: what a sign-in should run instead of the
  // whole operation (a deletion that ended with the session keeps only the
  // rest).  Nothing when another operation was held meanwhile.
  void holdRest(std::function<void()> rest);
  // The pause between deletions, and other pauses of an operation.
  void pause(int milliseconds) { host_.pause(milliseconds); }
  // An operation waits for a sign-in or a token.
  bool holding() const { return static_cast<bool>(held_); }
  // Runs the held operation again; nothing when the last one has ended.
  void repeatHeld();
  void forgetHeld() { held_ = nullptr; }
  // The session ended during the running operation (a refused refresh token).
  bool sessionEnded() const { return tokens_.authorizationCode.empty(); }

  // --- one request ---
  // A GET of one resource; its JSON object comes back (as received: text).
  Json getJson(const std::string& url, const QueryParameters& parameters = {});
  std::string getText(const std::string& url, const QueryParameters& parameters = {});
  // POST, PUT or PATCH of `body`; the answer's JSON object comes back (an
  // empty object for a 2xx without content).  With an etag the write is
  // sent with If-Match: a 412 answer is raised as RequestError::conflict.
  Json sendJson(const std::string& method, const std::string& url, const Json& body,
                const QueryParameters& parameters = {}, const std::string& etag = {});
  // DELETE; false when the item was already gone (404, 410).  With an etag
  // the deletion is conditional: a 412 is raised as a conflict.  `client`
  // replaces the layer's own (the deletions at exit).
  bool deleteResource(const std::string& url, const std::string& etag = {}, base::HttpClient* client = nullptr);
  // Posts a form; the answer text comes back as received.
  std::string sendForm(const std::string& url, const QueryParameters& fields);

  // --- reading lists ---
  // The pages of a list merged into one answer, with `extra` query
  // parameters on every page.  Errors are raised as RequestError with the
  // server's status.
  enum class ListPage { CalendarList, TaskLists, Events, Tasks };
  struct ListAnswer {
    std::string body;
    std::string serverDate;  // "Date" of the first page ("" when none came)
    std::string syncToken;   // "nextSyncToken" of the last page ("" when none)
  };
  ListAnswer fetchList(const std::string& path, ListPage page, const QueryParameters& extra = {});

  // --- tokens ---
  // Exchanges the authorization code for tokens; with `repeat`, the held
  // operation runs afterwards.  An answer that lacks a token field is a
  // failed request.
  void exchangeCode(bool repeat = true);
  // A new access token from the refresh token, then the held operation.  A
  // refused refresh token (400 or 401) ends the session and asks for a
  // sign-in (RequestHost::signInNeeded) before the error is raised.
  void refreshToken(bool repeat = true);
  // The token timer and the sign-in message: exchanges a fresh code,
  // refreshes an expired token, else repeats the held operation.
  void tokenTick();
  // Fills myName and signedInAddress from the ID token of the last exchange
  // or, without one, from the user-info endpoint.
  void fetchIdentity();

 private:
  struct Answer {
    std::string statusLine;
    std::string body;
    std::string date;  // the server's "Date" header
    int status = 0;
  };
  // `repeatable`: the request may reach the server twice without harm (not
  // an insert); server trouble is then sent again too, not only rate limits.
  Answer exchange(base::HttpClient& client, base::HttpRequest request, bool repeatable);
  // The answer of `request`, sent again while RetryPolicy says so.
  base::HttpResponse sendWithRetries(base::HttpClient& client, const base::HttpRequest& request, bool repeatable);
  void waitBeforeRetry(int milliseconds);
  // exchange() for a request to the APIs: the bearer token is set, and a 401
  // answer refreshes the token once and sends the request again.
  Answer exchangeAuthorized(base::HttpClient& client, base::HttpRequest request);
  // The answer's text, checked to be a JSON object ("" for a 2xx without
  // content).
  std::string jsonRequest(const std::string& method, const std::string& url, const Json* body,
                          const QueryParameters& parameters, const std::string& etag);
  bool passGate();
  bool runOperation(const std::function<void()>& operation, std::function<void()> again, bool sameAgain);
  ListAnswer collectPages(const std::string& url, const std::string& maxResults, const QueryParameters& extra);
  void takeTokenAnswer(const std::string& text, bool needRefreshToken);

  GoogleConfig config_;
  TokenState& tokens_;
  base::HttpClient& client_;
  RequestHost& host_;
  int pageLimit_ = 1000;
  RetryPolicy retryPolicy_;
  std::function<void(int)> retryWait_;
  std::function<void()> tokensRefreshed_;
  long connectTimeoutMs_ = 0;
  long totalTimeoutMs_ = 0;

  std::function<void()> held_;
  unsigned heldSerial_ = 0;    // counts holds: tells whether the held one is still a run's own
  unsigned runningSerial_ = 0; // the hold of the innermost running operation
  unsigned finishedRuns_ = 0;  // operations that ended well
  std::string idToken_;
  bool skipExpiryOnce_ = false;
};

// `url` with the query of `parameters` ("?" only when there are some).
std::string withQuery(const std::string& url, const QueryParameters& parameters);

// Percent-encoding of an id in an address: letters, digits and ! $ ' ( ) *
// - . @ _ kept, space as "+", every other byte as "%" and two lower-case
// hexadecimal digits.
std::string encodeId(const std::string& id);

}  // namespace gsync
