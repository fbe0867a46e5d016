// One Google session of the program: the known accounts and the stored
// tokens of one settings file (daybook.ini), the request layer over one
// cache folder, the download that fills a cache store, and the rule that
// only one operation runs at a time.  Windows and the command-line tool use
// a session; none of them assembles these pieces.  The session outlives the
// windows: the connection window only signs in through it.
//
// One operation at a time.  Windows wait for a request in a local event
// loop, where timers and queued calls still run.  A call that arrives while
// the session waits for an answer or a pause is refused with SessionBusy
// ("다른 작업이 진행 중입니다. 잠시 후 다시 시도하세요."): it must not send its
// requests in the middle of another operation.  A call made by the running
// operation itself (the load chain's next link, from a follow-up) is part of
// it and runs.  Work that must not be refused, such as the end of a sign-in
// that empties the cache folder, is queued with whenIdle() and runs as soon
// as the running operation has ended.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "base/http.h"
#include "sync/accounts.h"
#include "sync/cache_store.h"
#include "sync/download.h"
#include "sync/google_config.h"
#include "sync/oauth.h"
#include "sync/refresh.h"
#include "sync/request_layer.h"
#include "sync/write_handlers.h"

namespace base {
class IniFile;
}

namespace gsync {

// "다른 작업이 진행 중입니다. 잠시 후 다시 시도하세요."
std::string sessionBusyText();
// "새 로그인 정보를 저장하지 못했습니다. ..."
std::string tokensNotKeptText();
// A refreshed token that could not be kept is told once: the window through
// its RequestHost, the command-line tool by taking the notice when a
// command ends (empty when there is none).
void noteTokensNotKept(const std::string& text);
std::string takeTokensNotKeptNotice();

// A call refused because another operation is waiting for its answer.
class SessionBusy : public RequestError {
 public:
  SessionBusy() : RequestError(sessionBusyText()) {}
};

struct GoogleSessionOptions {
  std::string settingsFile;   // daybook.ini; empty: nothing is loaded or saved
  std::string cacheFolder;    // created when missing
  GoogleConfig config;
  base::HttpClient* http = nullptr;  // the transport; null: libcurl
  // The program's cache lives for one run: the folder goes with the session.
  bool removeCacheFolderAtEnd = false;
  // Where the tokens live; null: the process's store (keyring::secrets()).
  keyring::SecretStore* secrets = nullptr;
};

class GoogleSession final : private RequestHost, private base::HttpClient {
 public:
  // Loads the accounts and the stored tokens from the settings file.  `host`
  // is asked for sign-ins and pauses; without one a request that needs a
  // sign-in waits for a later one (held), and pauses sleep.
  explicit GoogleSession(GoogleSessionOptions options, RequestHost* host = nullptr);
  ~GoogleSession() override;
  GoogleSession(const GoogleSession&) = delete;
  GoogleSession& operator=(const GoogleSession&) = delete;

  const GoogleConfig& config() const { return options_.config; }
  const std::string& cacheFolder() const { return cacheFolder_; }
  const std::string& settingsFile() const { return options_.settingsFile; }
  AccountList& accounts() { return accounts_; }
  const AccountList& accounts() const { return accounts_; }
  TokenState& tokens() { return tokens_; }
  const TokenState& tokens() const { return tokens_; }
  // Direct use bypasses the one-operation rule: call through run().
  RequestLayer& requests() { return *requests_; }
  Download& download() { return *download_; }
  // Google's operations as typed calls (no cache).
  GoogleApi& api() { return *api_; }
  // The writes by kind of data, each with what follows Google's answer in
  // the cache and the store (the store set with setStore or buildStore).
  EventHandler& events() { return *events_; }
  TaskHandler& tasks() { return *tasks_; }
  ListHandler& lists() { return *lists_; }
  // Deletions of events and tasks together (the checked rows).
  ItemHandler& items() { return *events_; }
  // Who hears about the accepted writes and the refresh's changes.
  void setChangeListener(UploadListener* listener) { handlers_.listener = listener; }
  UploadListener* changeListener() const { return handlers_.listener; }

  void setHost(RequestHost* host) { host_ = host; }
  // Whether the cache folder goes with the session (the user's "keep cache").
  void setRemoveCacheFolderAtEnd(bool remove) { options_.removeCacheFolderAtEnd = remove; }
  // The transport given in the options (or libcurl); a window wraps it in
  // its waiting client and installs that with setClient (null: back to it).
  base::HttpClient& transport() { return *transport_; }
  void setClient(base::HttpClient* client) { client_ = client; }

  // The store the load chain fills (the main window's); null: none.
  void setStore(CacheStore* store);
  // A store of the session's own, driven by a DownloadingChain (the
  // command-line tool): every missing file is downloaded.  The folder is the
  // session's cache folder when the options name none.
  CacheStore& buildStore(CacheStoreOptions options);
  DownloadingChain* chain() { return chain_.get(); }
  // Reads one list of the session's own store again from Google (its cached
  // item file is replaced): after a conflict, the user's "read it again".
  void reloadList(const std::string& listId);

  // Reads what changed on the server since the store's lists were read and
  // applies it to the cache and the store; the upload's listener hears the
  // changes.  A refresh never starts inside another operation (SessionBusy,
  // also while that one shows a question); a failed one changes nothing.
  std::vector<RefreshChange> refresh();

  // --- one operation at a time ---
  // Runs `operation` (which calls the request layer or the download).
  // Throws SessionBusy when another operation waits for an answer or a
  // pause; errors of the operation pass through.
  void run(const std::function<void()>& operation);
  // An operation is under way / waits for an answer or a pause.
  bool running() const { return depth_ > 0; }
  bool waiting() const { return waiting_ > 0; }
  // Runs `task` now when no operation is under way, else right after the
  // running one ends.  A task handles its own failures: whatever it throws
  // is dropped, so it never lands in the operation that happened to run it.
  void whenIdle(std::function<void()> task);

  // --- sign-in ---
  // The end of a sign-in: the code exchange and the identity check (as one
  // operation).  When the identity cannot be read the tokens are dropped.
  void completeSignIn(const AuthorizationRequest& request, const std::string& code);
  // Empties the cache folder (another account); waits for the running
  // operation to end first.
  void resetCacheFolder();

  // --- stored session ---
  // A stored sign-in to continue: a code and a token.
  bool hasStoredSession() const;
  // Why there is none although tokens are stored: they were handed out by
  // another server than the one configured now (issuerChangedText); empty
  // otherwise.
  std::string whyNoStoredSession() const;
  // The current account, the session and every account address into `ini`;
  // the tokens into the secret store.  False when the store refused them.
  bool saveAccounts(base::IniFile& ini, const std::string& googleId) const;
  // The same into the settings file, keeping its other keys.  False when
  // the tokens or the file could not be kept.
  bool saveAccounts(const std::string& googleId) const;
  keyring::SecretStore& secrets() const;
  // The OAuth client the user set up while the program runs.
  void setOAuthClient(const std::string& id, const std::string& secret);

 private:
  // RequestHost: forwarded to the user's host; pauses count as waiting.
  void signInNeeded() override;
  void closeConnectionWindow() override;
  void pause(int milliseconds) override;
  // HttpClient: forwarded to the installed client; sending counts as waiting.
  base::HttpResponse send(const base::HttpRequest& request) override;
  void runIdleTasks();
  // A refreshed token goes to the secret store (and its expiry to the
  // settings file) at once: a run that ends without its exit keeps it.
  void keepRefreshedTokens();

  GoogleSessionOptions options_;
  std::string cacheFolder_;
  std::unique_ptr<base::HttpClient> ownTransport_;
  base::HttpClient* transport_ = nullptr;
  base::HttpClient* client_ = nullptr;
  RequestHost* host_ = nullptr;
  AccountList accounts_;
  TokenState tokens_;
  mutable std::string account_;  // the account the stored tokens belong to
  std::string otherIssuer_;      // the issuer of stored tokens not used in this run
  std::unique_ptr<RequestLayer> requests_;
  std::unique_ptr<Download> download_;
  HandlerContext handlers_;
  std::unique_ptr<GoogleApi> api_;
  std::unique_ptr<EventHandler> events_;
  std::unique_ptr<TaskHandler> tasks_;
  std::unique_ptr<ListHandler> lists_;
  std::unique_ptr<DownloadingChain> chain_;
  std::unique_ptr<CacheStore> ownStore_;
  CacheStore* store_ = nullptr;
  int depth_ = 0;
  int waiting_ = 0;
  bool drainingIdle_ = false;
  std::deque<std::function<void()>> idleTasks_;
};

}  // namespace gsync
