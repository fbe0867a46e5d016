/*
 * Holds the signed-in session. The constructor loads stored accounts and tokens, then wires up the
 * request layer, download, API and handlers, with the session itself acting as the layer's HTTP
 * client and host. Operations go through run(), which counts nesting in depth_ and refuses to
 * start while a send or pause is waiting in waiting_; work queued with whenIdle runs once depth_
 * is back to zero. send() screens every request before it reaches the transport. Refreshed tokens
 * are written to the secret store and the settings file, and a failed write leaves a notice for
 * the next caller to take.
 */
#include "sync/google_session.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>
#include <thread>

#include "app/folders.h"
#include "app/settings.h"
#include "base/files.h"
#include "base/ini.h"
#include "base/text.h"
#include "keyring/secrets.h"
#include "sync/sign_in.h"

namespace gsync {
namespace {

// Counts a stretch of time in which the event loop of a window may run.
struct Waiting {
  int& count;
  // The count rises for the object's lifetime and falls again even when the wrapped send or pause
  // throws.
  explicit Waiting(int& c) : count(c) { ++count; }
  ~Waiting() { --count; }
};

// The response carries Refused and the reason text, and the request never reaches the transport.
base::HttpResponse refusal(const std::string& why) {
  base::HttpResponse refused;
  refused.failure = base::HttpFailure::Refused;
  refused.error = why;
  return refused;
}

// Header names are compared ignoring ASCII case, and the value is lowercased before the prefix
// check, so valueStart must be lower case; "Application/X-WWW-Form-Urlencoded; charset=utf-8"
// passes the form check. With no valueStart, any value matches.
bool hasHeader(const base::HttpRequest& request, std::string_view header, std::string_view valueStart = {}) {
  for (const auto& [name, value] : request.headers)
    if (base::equalsIgnoreCaseAscii(name, header) && base::startsWith(base::toLowerAscii(value), valueStart)) return true;
  return false;
}

// Any Authorization header counts, whatever its scheme.
bool carriesBearerToken(const base::HttpRequest& request) { return hasHeader(request, "Authorization"); }

// A form with a refresh token, a client secret or an authorization code
// (the token endpoint's forms).
bool carriesGrant(const base::HttpRequest& request) {
  // Only form bodies are searched. A field counts at the start or after "&", so "xcode=1" does not
  // match "code=".
  if (!hasHeader(request, "Content-Type", "application/x-www-form-urlencoded")) return false;
  for (const char* field : {"refresh_token=", "client_secret=", "code="})
    if (base::startsWith(request.body, field) || base::contains(request.body, std::string("&") + field)) return true;
  return false;
}

}  // namespace

namespace {
// Shared by whichever threads note or take the notice; only the latest text is kept.
std::mutex noticeMutex;
std::string pendingNotice;
}  // namespace

std::string tokensNotKeptText() {
  return "새 로그인 정보를 저장하지 못했습니다. 다음에 시작할 때 다시 로그인해야 할 수 있습니다.";
}

void noteTokensNotKept(const std::string& text) {
  const std::lock_guard lock(noticeMutex);
  pendingNotice = text;
}

std::string takeTokensNotKeptNotice() {
  const std::lock_guard lock(noticeMutex);
  // Returns the notice and clears it, so each notice is taken once.
  return std::exchange(pendingNotice, std::string());
}

std::string sessionBusyText() { return "다른 작업이 진행 중입니다. 잠시 후 다시 시도하세요."; }

GoogleSession::GoogleSession(GoogleSessionOptions options, RequestHost* host)
    : options_(std::move(options)), host_(host) {
  cacheFolder_ = base::withTrailingSlash(options_.cacheFolder);
  app::makeCacheFolder(cacheFolder_);
  transport_ = options_.http;
  // Without an injected client, the session creates and owns a curl client; transport_ points at
  // whichever one is used.
  if (!transport_) {
    ownTransport_ = std::make_unique<base::CurlHttpClient>();
    transport_ = ownTransport_.get();
  }
  if (!options_.settingsFile.empty()) {
    base::IniFile ini(options_.settingsFile);
    const std::string issuer = options_.config.tokenIssuer();
    // otherIssuer_ feeds only whyNoStoredSession.
    otherIssuer_ = loadAccounts(ini, secrets(), accounts_, tokens_, issuer);
    account_ = storedAccount(ini);
    // Tokens of an older version belong to the server this start finds.
    if (hasStoredSession() && storedIssuer(ini).empty()) {
      bindIssuer(ini, issuer);
      app::saveSettingsFile(ini);
    }
  }
  // The layer sends through this session rather than the transport, so every request passes the
  // checks in send(). The objects below are built in order because each one holds references to
  // objects built before it.
  requests_ = std::make_unique<RequestLayer>(options_.config, tokens_,
                                             static_cast<base::HttpClient&>(*this),
                                             static_cast<RequestHost&>(*this));
  download_ = std::make_unique<Download>(*requests_, cacheFolder_);
  handlers_.cacheFolder = cacheFolder_;
  api_ = std::make_unique<GoogleApi>(*requests_);
  events_ = std::make_unique<EventHandler>(*api_, handlers_);
  tasks_ = std::make_unique<TaskHandler>(*api_, handlers_);
  lists_ = std::make_unique<ListHandler>(*api_, handlers_);
  // The callback is registered once the layer exists, so each token refresh is written out.
  requests_->setTokensRefreshed([this] { keepRefreshedTokens(); });
}

GoogleSession::~GoogleSession() {
  if (options_.removeCacheFolderAtEnd) base::removeDirectoryTree(cacheFolder_);
}

void GoogleSession::setStore(CacheStore* store) {
  store_ = store;
  download_->setStore(store);
  handlers_.store = store;
}

// The old store is detached from download and handlers before it is destroyed, so no pointer to it
// outlives it. The chain gets the new store only after the store is built, because the store's
// constructor takes the chain.
CacheStore& GoogleSession::buildStore(CacheStoreOptions options) {
  if (options.folder.empty()) options.folder = cacheFolder_;
  download_->setStore(nullptr);
  handlers_.store = nullptr;
  ownStore_.reset();
  store_ = nullptr;
  chain_ = std::make_unique<DownloadingChain>(*download_);
  ownStore_ = std::make_unique<CacheStore>(std::move(options), *chain_);
  chain_->setStore(ownStore_.get());
  download_->setStore(ownStore_.get());
  handlers_.store = ownStore_.get();
  store_ = ownStore_.get();
  return *ownStore_;
}

void GoogleSession::reloadList(const std::string& listId) {
  // Does nothing for a store given through setStore, which has no chain. A slot comes back only
  // when the list was dropped, and its reload runs under run().
  if (!ownStore_ || !chain_) return;
  if (const std::optional<int> slot = ownStore_->dropListForReading(listId))
    run([&] { chain_->loadOne(*slot); });
}

std::vector<RefreshChange> GoogleSession::refresh() {
  // Refused while another operation runs; with no store the result is empty.
  if (running()) throw SessionBusy();
  if (!store_) return {};
  std::vector<RefreshChange> changes;
  run([&] { changes = Refresh(*requests_, *store_, handlers_.listener).run(); });
  return changes;
}

// ---------------------------------------------------------------- one at a time

void GoogleSession::run(const std::function<void()>& operation) {
  // Nesting is allowed and counted by depth_, but nothing starts while a send or pause is waiting,
  // since a window's event loop may be running during that wait.
  if (waiting_ > 0) throw SessionBusy();
  ++depth_;
  try {
    operation();
  } catch (...) {
    --depth_;
    runIdleTasks();
    throw;
  }
  --depth_;
  runIdleTasks();
}

void GoogleSession::whenIdle(std::function<void()> task) {
  // Inside an operation the task is queued; outside one it runs at once. Either way its exceptions
  // are swallowed, so the caller never sees them.
  if (depth_ > 0) {
    idleTasks_.push_back(std::move(task));
    return;
  }
  try {
    task();
  } catch (...) {
  }
}

void GoogleSession::runIdleTasks() {
  // drainingIdle_ keeps a task that calls run() from starting a second drain inside the first, and
  // the loop re-checks depth_ on each round.
  if (depth_ > 0 || drainingIdle_) return;
  drainingIdle_ = true;
  while (!idleTasks_.empty() && depth_ == 0) {
    // The task is moved out and popped before it runs, so any tasks it queues are appended behind
    // it and run in the same drain.
    std::function<void()> task = std::move(idleTasks_.front());
    idleTasks_.pop_front();
    try {
      task();
    } catch (...) {
    }
  }
  drainingIdle_ = false;
}

void GoogleSession::signInNeeded() {
  if (host_) host_->signInNeeded();
}

void GoogleSession::closeConnectionWindow() {
  if (host_) host_->closeConnectionWindow();
}

void GoogleSession::pause(int milliseconds) {
  // Without a host, the thread just sleeps; with one, the host decides how to wait. waiting_ marks
  // the stretch so that run() refuses new operations meanwhile.
  const Waiting waiting(waiting_);
  if (host_)
    host_->pause(milliseconds);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

base::HttpResponse GoogleSession::send(const base::HttpRequest& request) {
  // Tokens and bodies travel only over https (plain http only to this
  // machine's stand-ins), an access token only to the servers of the
  // issuer that handed it out, a grant only to its token endpoint; never
  // after a redirect, and no answer may grow without end.
  const std::string host = base::urlHost(request.url);
  // Checks run in order: the URL rule first, then the bearer-token rule (for Google's issuer, a
  // token to imap.gmail.com passes and one to example.com is refused), then the grant rule, which
  // needs the exact tokenUrl string.
  if (!base::isSafeRemoteUrl(request.url)) return refusal("https가 아닌 주소라서 보내지 않았습니다: " + host);
  const std::string issuer = options_.config.tokenIssuer();
  if (carriesBearerToken(request) && !issuerServes(issuer, host))
    return refusal("로그인한 서버(" + base::urlHost(issuer) + ")가 아닌 곳이라서 보내지 않았습니다: " + host);
  if (carriesGrant(request) && request.url != options_.config.tokenUrl)
    return refusal("로그인 서버가 아닌 곳이라서 보내지 않았습니다: " + host);
  base::HttpRequest guarded = request;
  guarded.followRedirects = false;
  // A limit of 0 means unset and takes kAnswerMaxBytes; any limit is then capped at
  // kListPageMaxBytes, so no caller can go past that.
  if (guarded.maxBodyBytes == 0) guarded.maxBodyBytes = kAnswerMaxBytes;
  guarded.maxBodyBytes = std::min(guarded.maxBodyBytes, kListPageMaxBytes);
  const Waiting waiting(waiting_);
  // client_, when set, is used instead of transport_.
  return (client_ ? *client_ : *transport_).send(guarded);
}

// ---------------------------------------------------------------- sign-in

void GoogleSession::completeSignIn(const AuthorizationRequest& request, const std::string& code) {
  run([&] { gsync::completeSignIn(*requests_, request, code); });
}

void GoogleSession::resetCacheFolder() {
  whenIdle([this] {
    app::renewCacheFolder(cacheFolder_);
  });
}

// ---------------------------------------------------------------- stored session

std::string GoogleSession::whyNoStoredSession() const {
  // Empty unless otherIssuer_ is set and no session is held; the text names the current issuer's
  // host.
  return otherIssuer_.empty() || hasStoredSession() ? std::string() : issuerChangedText(options_.config.tokenIssuer());
}

bool GoogleSession::hasStoredSession() const {
  // A session needs an authorization code plus an access token or a refresh token.
  return !tokens_.authorizationCode.empty() && (!tokens_.accessToken.empty() || !tokens_.refreshToken.empty());
}

bool GoogleSession::saveAccounts(base::IniFile& ini, const std::string& googleId) const {
  const bool kept = gsync::saveAccounts(ini, secrets(), accounts_, tokens_, googleId, options_.config.tokenIssuer());
  // account_ is reread from the ini so that keepRefreshedTokens uses the account just saved.
  account_ = storedAccount(ini);
  return kept;
}

void GoogleSession::keepRefreshedTokens() {
  // Nothing is written without a settings file or a known account. The expiry is written even when
  // the secret store failed, and the notice is raised, both for a later take and for the host,
  // when either write fails.
  if (options_.settingsFile.empty() || account_.empty()) return;
  const bool kept = keepTokens(secrets(), tokens_, account_);
  base::IniFile ini(options_.settingsFile);
  ini.writeFloat("Login", "ExpireTime", tokens_.expiry);
  if (app::saveSettingsFile(ini) && kept) return;
  noteTokensNotKept(tokensNotKeptText());
  if (host_) host_->tokensNotKept(tokensNotKeptText());
}

bool GoogleSession::saveAccounts(const std::string& googleId) const {
  // Without a settings file the result is false; otherwise it is true only when both the accounts
  // and the file were saved.
  if (options_.settingsFile.empty()) return false;
  base::IniFile ini(options_.settingsFile);
  const bool kept = saveAccounts(ini, googleId);
  return app::saveSettingsFile(ini) && kept;
}

keyring::SecretStore& GoogleSession::secrets() const {
  // An injected store is used instead of the process-wide one.
  return options_.secrets ? *options_.secrets : keyring::secrets();
}

void GoogleSession::setOAuthClient(const std::string& id, const std::string& secret) {
  options_.config.clientId = id;
  options_.config.clientSecret = secret;
  // The request layer gets the new client as well, so later token requests use it.
  requests_->setOAuthClient(id, secret);
}

}  // namespace gsync
