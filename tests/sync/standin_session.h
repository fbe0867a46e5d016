// A GoogleSession over a cache folder of its own, talking to the in-process
// stand-in on a real socket; the upload's listener writes down what it hears.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "base/files.h"
#include "base/http.h"
#include "standin.h"
#include "sync/cache_patch.h"
#include "sync/event_body.h"
#include "sync/google_session.h"
#include "support/temp_folder.h"

namespace synctest {

using PlainJson = nlohmann::json;

// Account id handed to the store in load(); the tests also use it as the calendar id of the
// primary calendar whose events, cache entries and queue lines they check.
inline constexpr const char* kPrimary = "minji.kim@gmail.com";

// Turns each listener callback into one string, the callback's name followed by a name or ids,
// appended in call order, so a test can compare the whole sequence at once; for ids {"a","b"},
// itemsRemoved records "itemsRemoved a b", and eventQueuedForDeletion keeps only the calendar id.
class Heard final : public gsync::UploadListener {
 public:
  void listAdded(const gsync::ListRecord& list) override { events.push_back("listAdded " + list.name); }
  void listChanged(const gsync::ListRecord& list) override { events.push_back("listChanged " + list.name); }
  void listRemoved(const std::string& id) override { events.push_back("listRemoved " + id); }
  void itemAdded(gsync::ItemRecord& item) override { events.push_back("itemAdded " + item.title); }
  void itemChanged(gsync::ItemRecord& item) override { events.push_back("itemChanged " + item.title); }
  void itemsRemoved(const std::vector<std::string>& ids) override {
    std::string line = "itemsRemoved";
    for (const std::string& id : ids) line += " " + id;
    events.push_back(line);
  }
  void eventQueuedForDeletion(const std::string& calendarId, const std::string&) override {
    events.push_back("queued " + calendarId);
  }
  std::vector<std::string> events;
};

class StandinSessionTest : public ::testing::Test {
 protected:
  testsupport::TempFolder temp_;
  void SetUp() override {
    folder_ = temp_.folder();
    standin::Options options;
    options.seedFile = std::string(DAYBOOK_SOURCE_DIR) + "/tools/google-standin/seed/demo-account.json";
    options.today = "2025-03-12";
    server_ = std::make_unique<standin::Server>(options);
    server_->start();
    // The one issued token serves the session and also the fixture's own get and send requests.
    token_ = server_->issueAccessToken();

    gsync::GoogleSessionOptions sessionOptions;
    sessionOptions.cacheFolder = folder_;
    sessionOptions.config.apiBase = server_->baseUrl();
    sessionOptions.config.tokenUrl = server_->baseUrl() + "/o/oauth2/token";
    session_ = std::make_unique<gsync::GoogleSession>(sessionOptions);
    // Tokens are filled in as if authorization had already happened, with the issued access token
    // and an expiry ahead of now.
    gsync::TokenState& tokens = session_->tokens();
    tokens.authorizationCode = "stored";
    tokens.accessToken = token_;
    tokens.refreshToken = "stored-refresh";
    tokens.expiry = base::now() + 1.0 / 24;
    // Set before any test body runs, so every callback from the first write on lands in heard_.
    session_->setChangeListener(&heard_);
  }
  // The session is destroyed while the server still listens; heard_ and extras_, which the session
  // was given pointers to, are destroyed only after TearDown, as members.
  void TearDown() override {
    session_.reset();
    server_->stop();
  }

  // Builds the store for kPrimary with extras_ as its attribute list and fills it inside
  // session_->run; a failure recorded in the chain fails the test without stopping it, and the
  // store is still returned.
  gsync::CacheStore& load() {
    gsync::CacheStoreOptions options;
    options.googleId = kPrimary;
    options.myName = "김민지";
    options.extras = &extras_;
    gsync::CacheStore& store = session_->buildStore(options);
    session_->run([&] { store.enterChain(); });
    EXPECT_TRUE(session_->chain()->failures.empty());
    return store;
  }

  void run(const std::function<void(gsync::RequestLayer&)>& operation) {
    session_->run([&] { operation(session_->requests()); });
  }

  // Reads straight from the server, past the session and its cache; parse is called without
  // exceptions, so a body that isn't JSON gives a discarded value instead of throwing.
  PlainJson get(const std::string& path) {
    base::HttpRequest request;
    request.url = server_->baseUrl() + path;
    request.headers = {{"Authorization", "Bearer " + token_}};
    return PlainJson::parse(base::CurlHttpClient().send(request).body, nullptr, false);
  }
  // A change made elsewhere (the phone, the web): a request of its own.
  PlainJson send(const std::string& method, const std::string& path, const PlainJson& body = nullptr) {
    base::HttpRequest request;
    request.method = method;
    request.url = server_->baseUrl() + path;
    request.headers = {{"Authorization", "Bearer " + token_}, {"Content-Type", "application/json"}};
    // Without a body argument the request carries no body.
    if (!body.is_null()) request.body = body.dump();
    const base::HttpResponse response = base::CurlHttpClient().send(request);
    EXPECT_TRUE(response.success()) << method << " " << path << ": " << response.body;
    return PlainJson::parse(response.body, nullptr, false);
  }
  // The entry of `id` in a cached list file ("calendar", "tasklist" or a list id).
  PlainJson cached(const std::string& listName, const std::string& id) {
    // Converts the cached Json to PlainJson through its text so it compares directly with get(); a
    // missing entry gives a null value, which tests check with is_null.
    const std::optional<gsync::Json> item = gsync::cachedItem(folder_, listName, id);
    return item ? PlainJson::parse(item->dump()) : PlainJson();
  }
  static std::string events(const std::string& calendarId) {
    return "/calendar/v3/calendars/" + gsync::encodeId(calendarId) + "/events";
  }
  std::vector<std::string> queueLines() {
    // An absent or unreadable queue file reads as no lines.
    return gsync::readCacheLines(folder_ + gsync::kDeletionQueueFile).value_or(std::vector<std::string>{});
  }

  std::string folder_, token_;
  std::unique_ptr<standin::Server> server_;
  std::unique_ptr<gsync::GoogleSession> session_;
  app::EventExtraList extras_;
  Heard heard_;
};

}  // namespace synctest
