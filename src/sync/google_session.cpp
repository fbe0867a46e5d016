#include "sync/google_session.h"

#include <chrono>
#include <thread>

#include "app/folders.h"
#include "app/settings.h"
#include "base/files.h"
#include "base/ini.h"
#include "keyring/secrets.h"
#include "sync/sign_in.h"

namespace gsync {
namespace {

// Counts a stretch of time in which the event loop of a window may run.
struct Waiting {
  int& count;
  explicit Waiting(int& c) : count(c) { ++count; }
  ~Waiting() { --count; }
};

// The largest answer taken: a list page of Google's largest size with room.
constexpr std::size_t kMaxAnswerBytes = 16u << 20;

}  // namespace

std::string sessionBusyText() { return "다른 작업이 진행 중입니다. 잠시 후 다시 시도하세요."; }

GoogleSession::GoogleSession(GoogleSessionOptions options, RequestHost* host)
    : options_(std::move(options)), host_(host) {
  cacheFolder_ = base::withTrailingSlash(options_.cacheFolder);
  app::makeCacheFolder(cacheFolder_);
  transport_ = options_.http;
  if (!transport_) {
    ownTransport_ = std::make_unique<base::CurlHttpClient>();
    transport_ = ownTransport_.get();
  }
  if (!options_.settingsFile.empty()) {
    const base::IniFile ini(options_.settingsFile);
    loadAccounts(ini, secrets(), accounts_, tokens_);
    account_ = storedAccount(ini);
  }
  requests_ = std::make_unique<RequestLayer>(options_.config, cacheFolder_, tokens_,
                                             static_cast<base::HttpClient&>(*this),
                                             static_cast<RequestHost&>(*this));
  download_ = std::make_unique<Download>(*requests_);
  upload_ = std::make_unique<Upload>();
  download_->setNext(upload_.get());
  requests_->setFollowUps(download_.get());
  requests_->setItemLookup([this](const std::string& id) { return upload_->locate(id); });
  requests_->setTokensRefreshed([this] { keepRefreshedTokens(); });
}

GoogleSession::~GoogleSession() {
  if (options_.removeCacheFolderAtEnd) base::removeDirectoryTree(cacheFolder_);
}

void GoogleSession::setStore(CacheStore* store) {
  store_ = store;
  download_->setStore(store);
  upload_->setStore(store);
}

CacheStore& GoogleSession::buildStore(CacheStoreOptions options) {
  if (options.folder.empty()) options.folder = cacheFolder_;
  download_->setStore(nullptr);
  upload_->setStore(nullptr);
  ownStore_.reset();
  store_ = nullptr;
  chain_ = std::make_unique<DownloadingChain>(*download_);
  ownStore_ = std::make_unique<CacheStore>(std::move(options), *chain_);
  chain_->setStore(ownStore_.get());
  download_->setStore(ownStore_.get());
  upload_->setStore(ownStore_.get());
  store_ = ownStore_.get();
  return *ownStore_;
}

void GoogleSession::reloadList(const std::string& listId) {
  if (!ownStore_ || !chain_) return;
  for (const ListSlot& slot : ownStore_->listSlots()) {
    if (!slot.list || slot.list->id != listId) continue;
    ownStore_->clearListItems(listId);
    base::removeFile(base::joinPath(cacheFolder_, itemFileName(listId)));
    base::removeFile(base::joinPath(cacheFolder_, detailFileName(slot.number)));
    run([&] { chain_->loadOne(slot.number); });
    return;
  }
}

std::vector<RefreshChange> GoogleSession::refresh() {
  if (running()) throw SessionBusy();
  if (!store_) return {};
  std::vector<RefreshChange> changes;
  run([&] { changes = Refresh(*requests_, *store_, upload_->listener()).run(); });
  return changes;
}

// ---------------------------------------------------------------- one at a time

void GoogleSession::run(const std::function<void()>& operation) {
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
  if (depth_ > 0 || drainingIdle_) return;
  drainingIdle_ = true;
  while (!idleTasks_.empty() && depth_ == 0) {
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
  const Waiting waiting(waiting_);
  if (host_)
    host_->pause(milliseconds);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

base::HttpResponse GoogleSession::send(const base::HttpRequest& request) {
  // Tokens and bodies travel only over https (plain http only to this
  // machine's stand-ins), never after a redirect, and no answer may grow
  // without end.
  if (!base::isSafeRemoteUrl(request.url)) {
    base::HttpResponse refused;
    refused.failure = base::HttpFailure::Broken;
    refused.error = "https가 아닌 주소라서 보내지 않았습니다: " + base::urlHost(request.url);
    return refused;
  }
  base::HttpRequest guarded = request;
  guarded.followRedirects = false;
  if (guarded.maxBodyBytes == 0 || guarded.maxBodyBytes > kMaxAnswerBytes) guarded.maxBodyBytes = kMaxAnswerBytes;
  const Waiting waiting(waiting_);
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

bool GoogleSession::hasStoredSession() const {
  return !tokens_.authorizationCode.empty() && (!tokens_.accessToken.empty() || !tokens_.refreshToken.empty());
}

bool GoogleSession::saveAccounts(base::IniFile& ini, const std::string& googleId) const {
  const bool kept = gsync::saveAccounts(ini, secrets(), accounts_, tokens_, googleId);
  account_ = storedAccount(ini);
  return kept;
}

void GoogleSession::keepRefreshedTokens() {
  if (options_.settingsFile.empty() || account_.empty()) return;
  keepTokens(secrets(), tokens_, account_);
  base::IniFile ini(options_.settingsFile);
  ini.writeFloat("Login", "ExpireTime", tokens_.expiry);
  app::saveSettingsFile(ini);
}

bool GoogleSession::saveAccounts(const std::string& googleId) const {
  if (options_.settingsFile.empty()) return false;
  base::IniFile ini(options_.settingsFile);
  const bool kept = saveAccounts(ini, googleId);
  return app::saveSettingsFile(ini) && kept;
}

keyring::SecretStore& GoogleSession::secrets() const {
  return options_.secrets ? *options_.secrets : keyring::secrets();
}

void GoogleSession::setOAuthClient(const std::string& id, const std::string& secret) {
  options_.config.clientId = id;
  options_.config.clientSecret = secret;
  requests_->setOAuthClient(id, secret);
}

}  // namespace gsync
