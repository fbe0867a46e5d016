// Every call to Google goes through RequestLayer: it adds the bearer token
// and protocol headers, sends a body from a cache file, stores the answer in
// the cache text form in the file that belongs to the request's kind, and
// turns failures into RequestError with one of two Korean texts.
//
// Each operation has a kind number; the kind of the latest operation and its
// arguments are held, so that an operation that had to wait for the sign-in
// or for a token refresh is repeated by number (repeatHeld) once the token
// is there.  The held kind is released when its operation ends, so a later
// token tick repeats nothing.  A running operation keeps its own kind: its
// answers are stored for it even when another call holds a new kind in the
// meantime.  A 401 answer refreshes the access token once and sends the
// request again; rate limits and passing server trouble are sent again a
// few times after a bounded wait (RetryPolicy).  An answer that is not
// Google's JSON fails like a lost one.  Everything is synchronous: the windows run it on a worker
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
#include "sync/google_config.h"
#include "sync/retry_policy.h"

namespace gsync {

enum class RequestKind : int {
  None = 0,
  ContactsDownload = 1,
  GroupsUpload = 2,
  ContactsUpload = 3,
  CalendarListDownload = 4,
  TaskListsDownload = 5,
  ListItemsDownload = 6,
  CalendarColoursDownload = 7,
  EventColoursDownload = 8,
  CalendarInsert = 9,
  CalendarUpdate = 10,
  ItemsDelete = 11,
  TaskListInsert = 12,
  TaskListUpdate = 13,
  EventInsert = 14,
  EventUpdate = 15,
  OccurrencesDelete = 16,
  TaskInsert = 17,
  TaskUpdate = 18,
  MailEventInsert = 19,
  QueuedDeletions = 20,
};

// The arguments of the held operation; each kind uses its own few.
struct HeldArguments {
  std::string contactsStage;          // 1: "groups" or "contacts"
  int slot = -1;                      // 6: the slot number (names the detail file)
  std::string listId;                 // 6, 10, 11, 13, 14, 15, 17, 18, 19
  std::string itemId;                 // 15, 18
  bool taskList = false;              // 6, 11: the list is a task list
  bool deleteList = false;            // 11: delete the list after its items
  bool entryOnly = false;             // 10, 11: only the calendar-list entry (not the user's calendar)
  bool notify = false;                // 14, 15: ask Google to notify attendees
  int colourId = 0;                   // 9: colour of the new calendar list entry
  std::vector<std::string> itemIds;   // 11, 16; in a deletion's follow-up: the ids deleted
  std::string etag;                   // 15, 18: sent as If-Match when set
  bool patch = false;                 // 15: PATCH with the body's members only
};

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

// Where a listed item lives, for deletions by item id.
struct ItemLocation {
  std::string listId;
  bool taskList = false;
  std::string etag;  // sent as If-Match when set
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

// What follows an accepted request, in the main window and the cache store.
class FollowUps {
 public:
  virtual ~FollowUps() = default;
  // Called after the answer was stored, when the status line holds "200"
  // (kinds 11, 16 and 19 always).  The answer is in the kind's cache file.
  // For the deletions (11, 16) `itemIds` holds the ids that are gone from
  // the server (deleted now, or already gone: 404 and 410) and `deleteList`
  // whether the list went too; when a deletion fails part-way, the follow-up
  // runs for those before the error is raised.
  virtual void followUp(RequestKind, const HeldArguments&) {}
};

using QueryParameters = std::vector<std::pair<std::string, std::string>>;

class RequestLayer {
 public:
  RequestLayer(GoogleConfig config, std::string cacheFolder, TokenState& tokens,
               base::HttpClient& client, RequestHost& host);
  RequestLayer(const RequestLayer&) = delete;
  RequestLayer& operator=(const RequestLayer&) = delete;

  void setFollowUps(FollowUps* followUps) { followUps_ = followUps; }
  // Finds a listed item by id (occurrence deletions).
  void setItemLookup(std::function<std::optional<ItemLocation>(const std::string& id)> lookup) {
    itemLookup_ = std::move(lookup);
  }
  // The contacts kinds (1 to 3) are run by the contacts synchronisation:
  // `operation` runs the step of the held kind again after a sign-in or a
  // token refresh (null: none installed).
  void setContactsOperation(std::function<void(RequestKind, const HeldArguments&)> operation) {
    contactsOperation_ = std::move(operation);
  }
  // The second client, used only for the queued deletions at exit.
  void setDeletionClient(base::HttpClient* client) { deletionClient_ = client; }
  void setCacheFolder(std::string folder);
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
  const std::string& cacheFolder() const { return cacheFolder_; }
  TokenState& tokens() { return tokens_; }

  // --- one request ---
  // Sends with the bearer token and `headers`; for every method but DELETE
  // the answer is stored in the file of `kind` (with `held` naming the slot
  // or the contacts stage).  `body` is UTF-8 (or none).
  void sendRequest(RequestKind kind, const HeldArguments& held, const std::string& method,
                   const std::string* body, const QueryParameters& parameters, const std::string& url,
                   const base::HttpHeaders& headers = {});
  // Posts a form; the answer text comes back as received and is not stored.
  std::string sendForm(const std::string& url, const QueryParameters& fields);
  const std::string& lastStatusLine() const { return lastStatusLine_; }
  const std::string& answer() const { return answer_; }
  // The cache file of a kind ("" when the kind stores nothing).
  std::string answerFile(RequestKind kind, const HeldArguments& held) const;

  // --- operations (each holds its kind and arguments first) ---
  void calendarListDownload();
  void taskListsDownload();
  void listItemsDownload(int slot, const std::string& listId, bool taskList);
  void calendarColoursDownload();
  void eventColoursDownload();
  void calendarInsert(int colourId);
  // With `entryOnly` (a calendar the user does not own) only the user's own
  // calendar-list entry is written: its colour.
  void calendarUpdate(const std::string& listId, bool entryOnly = false);
  void itemsDelete(const std::string& listId, bool deleteList, bool taskList,
                   const std::vector<std::string>& itemIds);
  // Kind 11 for a calendar the user does not own: its calendar-list entry is
  // deleted, so it leaves the user's list while it and its events stay on
  // Google for their owner.
  void calendarListRemove(const std::string& calendarId);
  void taskListInsert();
  void taskListUpdate(const std::string& listId);
  void eventInsert(const std::string& listId, bool notify);
  // With an etag the update is sent with If-Match: a 412 answer
  // (RequestError::conflict) means the event changed on the server.
  void eventUpdate(const std::string& listId, const std::string& itemId, bool notify,
                   const std::string& etag = {});
  // The same operation (kind 15) sending only the members in action.txt
  // (PATCH): the upkeep moves an event without touching the rest.
  void eventPatch(const std::string& listId, const std::string& itemId, bool notify,
                  const std::string& etag = {});
  void occurrencesDelete(const std::vector<std::string>& itemIds);
  void taskInsert(const std::string& listId);
  void taskUpdate(const std::string& listId, const std::string& itemId, const std::string& etag = {});
  void mailEventInsert(const std::string& calendarId);
  // One step of the contacts synchronisation (kinds 1 to 3, `stage`
  // "groups" or "contacts"): holds the kind and passes the gate like every
  // operation.  Without a session the sign-in comes first; an expired token
  // is refreshed first; in both cases `step` does not run here and false is
  // returned: the contacts operation runs the step again once the token is
  // there (during the refresh, before this returns).  `step` sends the
  // step's requests with sendRequest; a failure ends the step as for the
  // other kinds.
  bool contactsStep(RequestKind kind, const std::string& stage, const std::function<void()>& step);
  // Deletes every line of delevents.txt.  A line the server refuses is kept
  // in the file and the rest go on (an event already gone counts as
  // deleted); returns the number of refused lines.
  int queuedDeletions();

  // --- reading changes (the refresh) ---
  // The pages of a list merged into one answer, with `extra` query
  // parameters on every page.  Nothing is held or stored: the refresh reads
  // what changed since its last reading and applies it itself.  Errors are
  // raised as RequestError with the server's status.
  enum class ListPage { CalendarList, TaskLists, Events, Tasks };
  struct ListAnswer {
    std::string body;
    std::string serverDate;  // "Date" of the first page ("" when none came)
    std::string syncToken;   // "nextSyncToken" of the last page ("" when none)
  };
  ListAnswer fetchList(const std::string& path, ListPage page, const QueryParameters& extra = {});
  // "Date" of the first page of the latest list download (the moment the
  // answer reflects, for the next reading of what changed since).
  const std::string& lastListDate() const { return lastListDate_; }
  // "nextSyncToken" of the latest list download ("" when it had none).
  const std::string& lastListSyncToken() const { return lastListSyncToken_; }

  RequestKind heldKind() const { return heldKind_; }
  const HeldArguments& heldArguments() const { return held_; }
  // Runs the held operation again with the held arguments; nothing when
  // the last operation has ended.
  void repeatHeld();
  void forgetHeld() { heldKind_ = RequestKind::None; held_ = {}; }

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
  // One run of an operation: its kind and arguments, kept for its whole
  // run, and the number that tells whether the held kind is still its own.
  struct Call {
    RequestKind kind = RequestKind::None;
    HeldArguments held;
    unsigned serial = 0;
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
  Call hold(RequestKind kind, HeldArguments arguments);
  void release(const Call& call);
  bool passGate();
  // Runs the body of an operation that passed the gate: a failure releases
  // the held kind unless the session ended (the sign-in repeats it then).
  template <class Body>
  void perform(const Call& call, Body&& body);
  void finishOperation(const Call& call);
  std::string api(const std::string& path) const { return config_.apiBase + path; }
  std::string actionBody(const char* file) const;
  void downloadList(const Call& call, const std::string& url, const std::string& maxResults);
  // Every page of a list from `url`, merged.
  ListAnswer collectPages(const std::string& url, const std::string& maxResults, const QueryParameters& extra);
  void storeAnswer(const Call& call);
  void runHeld();
  // False when the item was already gone (404, 410).  With an etag the
  // deletion is conditional: a 412 is raised as a conflict.
  bool deleteOne(base::HttpClient& client, const std::string& url, const std::string& etag);
  struct DeletionTarget {
    std::string url;
    std::string id;
    std::string etag;
  };
  // The deletions of kinds 11 and 16: each target in order, a pause after
  // each; the follow-up gets the ids that are gone, also when one fails
  // (then the error is raised after it).
  void deleteRun(const Call& call, const std::vector<DeletionTarget>& targets, const std::string& listUrl);
  void takeTokenAnswer(const std::string& text, bool needRefreshToken);
  // Kind 15, PUT or PATCH as the arguments say.
  void sendEventUpdate(HeldArguments arguments);

  GoogleConfig config_;
  std::string cacheFolder_;
  TokenState& tokens_;
  base::HttpClient& client_;
  base::HttpClient* deletionClient_ = nullptr;
  RequestHost& host_;
  FollowUps* followUps_ = nullptr;
  std::function<std::optional<ItemLocation>(const std::string&)> itemLookup_;
  std::function<void(RequestKind, const HeldArguments&)> contactsOperation_;
  int pageLimit_ = 1000;
  RetryPolicy retryPolicy_;
  std::function<void(int)> retryWait_;
  std::function<void()> tokensRefreshed_;
  long connectTimeoutMs_ = 0;
  long totalTimeoutMs_ = 0;

  RequestKind heldKind_ = RequestKind::None;
  HeldArguments held_;
  unsigned heldSerial_ = 0;
  std::string answer_;
  std::string lastStatusLine_;
  std::string idToken_;
  std::string lastListDate_;
  std::string lastListSyncToken_;
  bool skipExpiryOnce_ = false;
};

// Percent-encoding of an id in an address: letters, digits and ! $ ' ( ) *
// - . @ _ kept, space as "+", every other byte as "%" and two lower-case
// hexadecimal digits.
std::string encodeId(const std::string& id);

}  // namespace gsync
