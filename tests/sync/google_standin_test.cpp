// The request layer, the sign-in and the download against the local Google
// stand-in over real sockets: HTTPS with a throw-away CA named by
// DAYBOOK_CA_FILE, the program's own libcurl client.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <future>

#include "app/event_extra.h"
#include "base/datetime.h"
#include "base/fields.h"
#include "base/files.h"
#include "base/http.h"
#include "base/text.h"
#include "standin.h"
#include "sync/cache_store.h"
#include "sync/cache_text.h"
#include "sync/download.h"
#include "sync/google_session.h"
#include "sync/loopback_listener.h"
#include "sync/oauth.h"
#include "sync/request_layer.h"
#include "sync/sign_in.h"
#include "support/time_zone.h"
#include "views/item_views.h"

namespace gsync {
namespace {

// The account used for the sign-in hint and for the seeded calendar that most tests download.
const std::string kAccount = "minji.kim@gmail.com";

// Counts signInNeeded calls so a test can see that a request needing a sign-in asked for one;
// pause returns at once.
struct Host : RequestHost {
  int signIns = 0;
  void signInNeeded() override { ++signIns; }
  void pause(int) override {}
};

using ChainDriver = DownloadingChain;

// Certificates are made once per suite. Every test gets a new server started from the seed file,
// its own cache folder, and a new request layer over the fixture's config, tokens, HTTP client and
// host.
class GoogleStandinTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the folder name keeps concurrent runs of the binary apart. The paths are
    // heap-held statics because the suite hooks are static, and TearDownTestSuite frees them.
    certDir_ = new std::filesystem::path(std::filesystem::temp_directory_path() / ("daybook-google-certs-" + std::to_string(::getpid())));
    std::filesystem::create_directories(*certDir_);
    certs_ = new standin::TestCertificates(standin::makeTestCertificates(certDir_->string()));
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*certDir_);
    delete certs_;
    delete certDir_;
  }

  void SetUp() override {
    // The program's client takes its CA from this variable, so it must be set before any request.
    // The final argument 1 overwrites whatever value is already there.
    setenv("DAYBOOK_CA_FILE", certs_->caFile.c_str(), 1);
    standin::Options options;
    options.seedFile = std::string(DAYBOOK_SOURCE_DIR) + "/tools/google-standin/seed/demo-account.json";
    options.today = "2025-03-12";
    options.certFile = certs_->certFile;
    options.keyFile = certs_->keyFile;
    server_ = std::make_unique<standin::Server>(options);
    server_->start();

    // The test name in the folder keeps each test's cache apart, and removing it first clears
    // anything an interrupted earlier run left behind.
    folder_ = std::filesystem::temp_directory_path() /
              (std::string("daybook-google-cache-") + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);

    // The API, authorize and token addresses all point at the local server's base URL.
    config_.apiBase = server_->baseUrl();
    config_.authorizeUrl = server_->baseUrl() + "/o/oauth2/auth";
    config_.tokenUrl = server_->baseUrl() + "/o/oauth2/token";
    config_.clientId = "123456789012-daybook.apps.googleusercontent.com";
    config_.clientSecret = "daybook-secret";
    config_.scopes = "https://www.googleapis.com/auth/contacts https://www.googleapis.com/auth/calendar "
                     "https://www.googleapis.com/auth/tasks openid email profile";
    // The layer is built over these members, which are declared before requests_ and so are
    // destroyed after it. Later writes to tokens_, as in signInQuickly, are what the layer then
    // uses.
    requests_ = std::make_unique<RequestLayer>(config_, tokens_, http_, host_);
    rebuild();
  }
  void TearDown() override {
    // The server is stopped before the folder is removed, and the CA variable is cleared so each
    // test starts without it.
    server_->stop();
    std::filesystem::remove_all(folder_);
    unsetenv("DAYBOOK_CA_FILE");
  }

  std::string file(const std::string& name) const { return (folder_ / name).string(); }
  // The pieces over the request layer (again after it was replaced).
  void rebuild() {
    // The download, the API and both handlers refer to the current *requests_. After requests_ is
    // replaced they must be built again, or they would keep referring to the destroyed layer.
    download_ = std::make_unique<Download>(*requests_, folder_.string() + "/");
    api_ = std::make_unique<GoogleApi>(*requests_);
    handlers_.cacheFolder = folder_.string() + "/";
    events_ = std::make_unique<EventHandler>(*api_, handlers_);
    lists_ = std::make_unique<ListHandler>(*api_, handlers_);
  }
  // One list's items into the slot's detail file.
  void downloadItems(int slot, const std::string& listId, bool taskList = false) {
    // The ListRecord lives only for this call, so the slot's pointer to it must not be kept past
    // downloadItems.
    ListRecord list;
    list.id = listId;
    list.isTaskList = taskList;
    download_->downloadItems(ListSlot{slot, &list});
  }

  // A session without the sign-in pages (most tests are not about them).
  void signInQuickly() {
    // The server issues a working access token, so API calls succeed without the sign-in pages. An
    // expiry one hour ahead (1/24 of a day) keeps the layer from refreshing first, and the refresh
    // token only needs to be non-empty.
    tokens_.authorizationCode = "standin";
    tokens_.accessToken = server_->issueAccessToken();
    tokens_.refreshToken = "none";
    tokens_.expiry = base::now() + 1.0 / 24;
  }

  // The browser's part: open the authorize page, press "허용" with the
  // given account, and follow the redirect to the loopback address.
  void playBrowser(const std::string& url, const std::string& account) {
    base::CurlHttpClient browser;
    base::HttpRequest open;
    open.url = url;
    const base::HttpResponse page = browser.send(open);
    ASSERT_EQ(page.status, 200) << page.body;
    ASSERT_TRUE(base::contains(page.body, "허용"));
    ASSERT_TRUE(base::contains(page.body, "value=\"" + kAccount + "\""));  // the login hint
    // The request id is cut from the page's hidden form field. 22 is the length of name="request"
    // value=", so start points at the first character of the value.
    const std::size_t at = page.body.find("name=\"request\" value=\"");
    ASSERT_NE(at, std::string::npos);
    const std::size_t start = at + 22;
    const std::string requestId = page.body.substr(start, page.body.find('"', start) - start);

    base::HttpRequest press;
    press.method = "POST";
    press.url = server_->baseUrl() + "/o/oauth2/approve";
    press.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    press.body = "request=" + base::urlEncode(requestId) + "&account=" + base::urlEncode(account) + "&decision=allow";
    // Redirects are not followed, so the 302 and its Location can be checked. The test then
    // requests that address itself, which is what delivers the code to the loopback listener.
    press.followRedirects = false;
    const base::HttpResponse pressed = browser.send(press);
    ASSERT_EQ(pressed.status, 302);
    base::HttpRequest back;
    back.url = pressed.header("Location");
    const base::HttpResponse landed = browser.send(back);
    EXPECT_EQ(landed.status, 200);
    EXPECT_TRUE(base::contains(landed.body, "로그인되었습니다"));
  }

  // A whole sign-in with a refresh token: the authorize page approves at
  // once and the browser's redirect reaches the loopback listener.
  void signInThroughTheBrowser(RequestLayer& requests) {
    SignInAttempt attempt(config_, kAccount);
    // wait blocks until the listener gets the redirect, so it runs on another thread while this
    // one plays the browser; answer.get later joins it.
    auto answer = std::async(std::launch::async, [&] { return attempt.wait(20'000); });
    base::CurlHttpClient browser;
    base::HttpRequest open;
    // The extra query parameter makes the server approve without showing the page, so one GET ends
    // on the loopback address.
    open.url = attempt.url() + "&standin_auto_approve=1";
    const base::HttpResponse landed = browser.send(open);
    ASSERT_EQ(landed.status, 200) << landed.body;
    const std::optional<AuthorizationAnswer> got = answer.get();
    ASSERT_TRUE(got && got->error.empty());
    // completeSignIn exchanges the code over the given layer and fills that layer's tokens.
    completeSignIn(requests, attempt.request(), got->code);
    ASSERT_FALSE(requests.tokens().refreshToken.empty());
  }

  GoogleSessionOptions sessionOptions() const {
    GoogleSessionOptions options;
    options.cacheFolder = folder_.string();
    options.config = config_;
    return options;
  }

  CacheStoreOptions storeOptions() {
    CacheStoreOptions options;
    options.googleId = kAccount;
    options.myName = "김민지";
    options.extras = &extras_;
    return options;
  }

  int countLogged(const std::string& method, const std::string& path) const {
    int n = 0;
    // Adding the bool counts one for each logged request with exactly that method and path,
    // whatever its query.
    for (const standin::LogEntry& e : server_->log()) n += e.method == method && e.path == path;
    return n;
  }

  std::vector<std::string> logLines(const std::string& prefix = "/") const {
    std::vector<std::string> lines;
    for (const standin::LogEntry& e : server_->log())
      if (base::startsWith(e.path, prefix)) lines.push_back(e.method + " " + e.path + (e.query.empty() ? "" : "?" + e.query));
    return lines;
  }

  static std::filesystem::path* certDir_;
  static standin::TestCertificates* certs_;
  std::unique_ptr<standin::Server> server_;
  std::filesystem::path folder_;
  GoogleConfig config_;
  TokenState tokens_;
  base::CurlHttpClient http_;
  Host host_;
  std::unique_ptr<RequestLayer> requests_;
  std::unique_ptr<Download> download_;
  std::unique_ptr<GoogleApi> api_;
  HandlerContext handlers_;
  std::unique_ptr<EventHandler> events_;
  std::unique_ptr<ListHandler> lists_;
  app::EventExtraList extras_;
};

std::filesystem::path* GoogleStandinTest::certDir_ = nullptr;
standin::TestCertificates* GoogleStandinTest::certs_ = nullptr;

TEST_F(GoogleStandinTest, SignInWithPkceThenTheWaitingRequestRunsAndRefreshes) {
  // Before any sign-in a request sends nothing and waits.
  download_->downloadLink(ChainLink::CalendarColours);
  EXPECT_EQ(host_.signIns, 1);
  EXPECT_TRUE(server_->log().empty());

  SignInAttempt attempt(config_, kAccount);
  EXPECT_TRUE(base::contains(attempt.url(), "code_challenge_method=S256"));
  EXPECT_TRUE(base::contains(attempt.url(), "redirect_uri=http%3A%2F%2F127.0.0.1%3A"));
  auto answer = std::async(std::launch::async, [&] { return attempt.wait(20'000); });
  playBrowser(attempt.url(), kAccount);
  const std::optional<AuthorizationAnswer> got = answer.get();
  ASSERT_TRUE(got);
  ASSERT_TRUE(got->error.empty()) << got->error;

  // After the exchange the layer knows the signed-in address and name. The held colour request
  // still has not run, as the file check below shows.
  completeSignIn(*requests_, attempt.request(), got->code);
  EXPECT_TRUE(sameAccount(tokens_.signedInAddress, kAccount));
  EXPECT_EQ(tokens_.myName, "김민지");
  EXPECT_FALSE(tokens_.refreshToken.empty());
  EXPECT_FALSE(base::fileExists(file(kCalendarColourFile)));  // not before the account check

  // Session start: the token tick repeats the held request.
  requests_->tokenTick();
  EXPECT_TRUE(base::fileExists(file(kCalendarColourFile)));
  EXPECT_FALSE(requests_->holding());

  // One second after the expiry a request refreshes first.
  server_->clearLog();
  // The server drops its tokens, and the local expiry is set one second in the past (1/86400 of a
  // day). The request must therefore refresh before it is sent, and the log order shows this.
  server_->expireAccessTokens();
  tokens_.expiry = base::now() - 1.0 / 86400;
  const std::string before = tokens_.accessToken;
  download_->downloadLink(ChainLink::TaskLists);
  EXPECT_EQ(logLines(), (std::vector<std::string>{"POST /o/oauth2/token",
                                                   "GET /tasks/v1/users/@me/lists?maxResults=100"}));
  // The refresh replaces the access token and moves the expiry ahead.
  EXPECT_NE(tokens_.accessToken, before);
  EXPECT_GT(tokens_.expiry, base::now());
}

TEST_F(GoogleStandinTest, AnotherAccountInTheBrowserIsNoticed) {
  SignInAttempt attempt(config_, kAccount);
  auto answer = std::async(std::launch::async, [&] { return attempt.wait(20'000); });
  // The browser approves with a different account. The sign-in still completes, and sameAccount is
  // what tells the caller that the address differs from the hint.
  playBrowser(attempt.url(), "someone.else@gmail.com");
  const std::optional<AuthorizationAnswer> got = answer.get();
  ASSERT_TRUE(got && got->error.empty());
  completeSignIn(*requests_, attempt.request(), got->code);
  EXPECT_FALSE(sameAccount(tokens_.signedInAddress, kAccount));
  EXPECT_EQ(tokens_.signedInAddress, "someone.else@gmail.com");
}

TEST_F(GoogleStandinTest, FullDownloadIntoAnEmptyCacheFollowsTheChain) {
  signInQuickly();
  Download& download = *download_;
  // The store and the chain driver need each other, so the store is built with the driver and the
  // pointers back are set afterwards. The download also writes into the store.
  ChainDriver driver(download);
  app::EventExtraList extras;
  CacheStoreOptions options;
  options.folder = folder_.string() + "/";
  options.googleId = kAccount;
  options.myName = "김민지";
  options.extras = &extras;
  CacheStore store(options, driver);
  driver.setStore(&store);
  download.setStore(&store);

  // enterChain runs the whole chain before returning: calendar list, task lists, both colour sets,
  // then one item request per slot in slot order, as the expected log lists.
  store.enterChain();

  // gtest evaluates the streamed message only when the expectation fails, so front() is only
  // called on a non-empty vector.
  EXPECT_TRUE(driver.failures.empty()) << driver.failures.front();
  ASSERT_GE(store.calendars().size(), 4u);
  ASSERT_EQ(store.taskLists().size(), 2u);
  // slotsDone counts finished slots and must equal the number of slots.
  EXPECT_EQ(driver.slotsDone, static_cast<int>(store.listSlots().size()));
  EXPECT_GT(store.items().size(), 40u);

  std::vector<std::string> expected = {
      "GET /calendar/v3/users/me/calendarList?maxResults=250",
      "GET /tasks/v1/users/@me/lists?maxResults=100",
      "GET /calendar/v3/colors?fields=calendar",
      "GET /calendar/v3/colors?fields=event",
  };
  for (const ListSlot& slot : store.listSlots())
    expected.push_back(slot.list->isTaskList ? "GET /tasks/v1/lists/" + slot.list->id + "/tasks?maxResults=100"
                                             : "GET /calendar/v3/calendars/" + slot.list->id + "/events?maxResults=2500");
  EXPECT_EQ(logLines(), expected);
  // Each detail file became its list's item file.
  for (const ListSlot& slot : store.listSlots()) {
    EXPECT_TRUE(base::fileExists(file(itemFileName(slot.list->id)))) << slot.list->id;
    EXPECT_FALSE(base::fileExists(file(detailFileName(slot.number))));
  }

  // A second entry reads the files and asks for nothing.
  server_->clearLog();
  // A second store over the same folder finds every file already written and sends nothing, yet
  // loads the same number of items.
  CacheStore again(options, driver);
  driver.setStore(&again);
  download.setStore(&again);
  again.enterChain();
  EXPECT_TRUE(logLines().empty());
  EXPECT_EQ(again.items().size(), store.items().size());
}

TEST_F(GoogleStandinTest, SixThousandEventsArriveWholeThroughThreePages) {
  signInQuickly();
  downloadItems(0, kAccount);
  std::string error;
  // The seeded calendar's items are counted from a first download into slot 0; value() throws if
  // the file cannot be read.
  const std::size_t seeded = readCacheItems(file("detail0.txt"), error, {"id"}).value()["items"].size();

  std::vector<standin::Json> events;
  for (int i = 0; i < 6000; ++i) {
    // i % 365 spreads the events over every day of 2025, several per day.
    const base::DateTime day = base::encodeDate(2025, 1, 1) + i % 365;
    const std::string date = base::formatDate(day);
    events.push_back({{"summary", "일정 " + std::to_string(i)},
                      {"start", {{"dateTime", date + "T09:00:00+09:00"}}},
                      {"end", {{"dateTime", date + "T10:00:00+09:00"}}}});
  }
  ASSERT_TRUE(server_->addEvents(kAccount, events));
  server_->clearLog();
  downloadItems(1, kAccount);

  // The calendar's event requests use maxResults=2500 (see the log in the interleaving test), so
  // 6,000 added plus the seeded events must take exactly three requests.
  EXPECT_EQ(logLines().size(), 3u);
  const std::optional<Json> json = readCacheItems(file("detail1.txt"), error, {"id", "summary"});
  ASSERT_TRUE(json) << error;
  const Json& items = (*json)["items"];
  ASSERT_EQ(items.size(), seeded + 6000);
  EXPECT_EQ(items.back()["summary"], "일정 5999");
  // Collecting the ids in a set catches a page written twice, which would leave duplicate ids.
  std::set<std::string> ids;
  for (const Json& item : items) ids.insert(item["id"].get<std::string>());
  EXPECT_EQ(ids.size(), items.size());  // no page twice
}

// The whole account into a store of its own, as the program loads it.
struct LoadedAccount {
  // Members are constructed in declaration order. download reads options.folder before store
  // receives the moved options, and driver gets download before store gets driver.
  Download download;
  ChainDriver driver;
  CacheStore store;
  LoadedAccount(RequestLayer& requests, CacheStoreOptions options)
      : download(requests, options.folder), driver(download), store(std::move(options), driver) {
    driver.setStore(&store);
    download.setStore(&store);
    // The chain runs in the constructor, so a LoadedAccount is fully downloaded once it exists.
    store.enterChain();
  }
  // Returns the first item with exactly that title, or nullptr if there is none.
  const ItemRecord* titled(const std::string& title) const {
    for (const auto& item : store.items())
      if (item->title == title) return item.get();
    return nullptr;
  }
};

TEST_F(GoogleStandinTest, EventWithA120CharacterIdIsDownloadedShownAndDeleted) {
  signInQuickly();
  CacheStoreOptions options = storeOptions();
  options.folder = folder_.string() + "/";
  LoadedAccount account(*requests_, options);
  ASSERT_TRUE(account.driver.failures.empty()) << account.driver.failures.front();

  const ItemRecord* party = account.titled("🎂 생일 파티");
  ASSERT_NE(party, nullptr);
  const std::string id = party->id, calendar = party->list->id;
  // The seeded event's id is 120 characters and its calendar id is over 80. A lookup by the first
  // 80 characters finds nothing, so ids are compared whole.
  ASSERT_EQ(id.size(), 120u);
  EXPECT_GT(calendar.size(), 80u);
  EXPECT_EQ(account.store.findItem(id), party);
  EXPECT_EQ(account.store.findItem(id.substr(0, 80)), nullptr);

  // The detail pane finds the cached event by its whole id.
  const std::optional<Json> cached = views::findCachedItem(options.folder, calendar, id);
  ASSERT_TRUE(cached.has_value());
  const views::DetailText detail = views::detailText(*cached, *party);
  ASSERT_FALSE(detail.lines.empty());
  EXPECT_TRUE(base::contains(detail.lines.front(), "🎂 생일 파티")) << detail.lines.front();

  // Deleting sends the whole ids, and Google no longer has the event.
  server_->clearLog();
  // operate runs the call through the request layer. The logged path carries the full calendar and
  // event ids.
  requests_->operate([&] { api_->deleteEvent(calendar, id); });
  EXPECT_EQ(logLines(), std::vector<std::string>{"DELETE /calendar/v3/calendars/" + calendar + "/events/" + id});
  base::CurlHttpClient client;
  base::HttpRequest get;
  // The check goes around the program and asks the server directly. A deleted event may come back
  // as 410, as 404, or as an event with status cancelled.
  get.url = server_->baseUrl() + "/calendar/v3/calendars/" + encodeId(calendar) + "/events/" + encodeId(id);
  get.headers = {{"Authorization", "Bearer " + tokens_.accessToken}};
  const base::HttpResponse gone = client.send(get);
  EXPECT_TRUE(gone.status == 410 || gone.status == 404 ||
              base::contains(gone.body, "\"cancelled\"")) << gone.status << " " << gone.body;
}

TEST_F(GoogleStandinTest, CompletionToggleWritesAnEmojiTitleBackUnchanged) {
  // Seoul is pinned so that the completion time stored as 08:15 UTC reads as 17:15.
  testsupport::ScopedTimeZone zone{"Asia/Seoul"};
  signInQuickly();
  CacheStoreOptions options = storeOptions();
  options.folder = folder_.string() + "/";
  LoadedAccount account(*requests_, options);
  const ItemRecord* flowers = account.titled("💐 꽃다발 사기");
  ASSERT_NE(flowers, nullptr);
  // Finished at 08:15 UTC: 17:15 in Seoul.
  EXPECT_EQ(base::formatDateMinute(flowers->end), "2025-03-11 17:15");

  // completionToggle builds from the store the body that toggles the item's completion; this
  // finished task comes back open.
  const std::optional<Json> toggled = views::completionToggle(account.store, *flowers, base::encodeDate(2025, 3, 12));
  ASSERT_TRUE(toggled);
  requests_->operate([&] { api_->updateTask(flowers->list->id, flowers->id, *toggled); });

  // What Google keeps is what was sent: the title byte for byte, now open.
  base::CurlHttpClient client;
  base::HttpRequest get;
  get.url = server_->baseUrl() + "/tasks/v1/lists/" + encodeId(flowers->list->id) + "/tasks/" + encodeId(flowers->id);
  get.headers = {{"Authorization", "Bearer " + tokens_.accessToken}};
  const base::HttpResponse stored = client.send(get);
  ASSERT_EQ(stored.status, 200) << stored.body;
  const Json task = Json::parse(stored.body);
  const Json& body = *toggled;
  EXPECT_EQ(task["title"], "💐 꽃다발 사기");
  EXPECT_EQ(task["title"], body["title"]);
  EXPECT_EQ(task["status"], "needsAction");
  // Every member sent must come back equal, except completed, etag and updated, which the toggle
  // or the server may change.
  for (const auto& [key, value] : body.items()) {
    if (key != "completed" && key != "etag" && key != "updated") {
      EXPECT_EQ(task[key], value) << key;
    }
  }
}

TEST_F(GoogleStandinTest, FailuresGiveTheKoreanTextsAndWriteNothing) {
  signInQuickly();
  try {
    // An unknown calendar makes the download throw. The message starts with the Korean failure
    // text and the status, and it carries the server's error JSON.
    downloadItems(4, "no-such-calendar");
    FAIL();
  } catch (const RequestError& e) {
    const std::string text = e.what();
    EXPECT_TRUE(base::startsWith(text, "서버 요청 실패: 404 - {")) << text;
    EXPECT_TRUE(base::contains(text, "\"notFound\"")) << text;  // the server's error JSON as sent
  }
  // A failed download leaves no detail file behind.
  EXPECT_FALSE(base::fileExists(file("detail4.txt")));

  standin::Fault cut;
  cut.path = "/calendar/v3/colors";
  // cut makes the server drop the connection on that path. The error text is then the one
  // transportFailureText gives for a broken transfer.
  cut.cut = true;
  server_->addFault(cut);
  try {
    download_->downloadLink(ChainLink::EventColours);
    FAIL();
  } catch (const RequestError& e) {
    EXPECT_EQ(std::string(e.what()), gsync::transportFailureText(base::HttpFailure::Broken));
  }
  EXPECT_FALSE(base::fileExists(file(kEventColourFile)));

  // A token answer that lacks a field is a failed request.
  standin::Fault partial;
  partial.path = "/o/oauth2/token";
  partial.status = 200;
  partial.body = standin::Json{{"access_token", "x"}, {"token_type", "Bearer"}};
  server_->addFault(partial);
  const std::string access = tokens_.accessToken;
  // The incomplete token answer makes the refresh throw, and the old access token stays in place.
  EXPECT_THROW(requests_->refreshToken(false), RequestError);
  EXPECT_EQ(tokens_.accessToken, access);
}

TEST_F(GoogleStandinTest, UntrustedCertificateIsRefused) {
  // Without the variable the client has no CA for the server's certificate, so the connection
  // fails before any HTTP exchange. The log is then empty, or its first entry has status 0.
  unsetenv("DAYBOOK_CA_FILE");
  signInQuickly();
  try {
    download_->downloadLink(ChainLink::CalendarList);
    FAIL();
  } catch (const RequestError& e) {
    EXPECT_EQ(std::string(e.what()), "알 수 없는 오류가 발생하였습니다.\n서버의 보안 인증서를 확인할 수 없습니다.");
  }
  EXPECT_TRUE(server_->log().empty() || server_->log().front().status == 0);
  EXPECT_FALSE(base::fileExists(file(kCalendarFile)));
}

TEST_F(GoogleStandinTest, UnauthorizedInTheMiddleOfADownloadIsRecoveredByOneRefresh) {
  // GoogleSession has its own request layer, tokens and chain, so this test signs in through the
  // browser on that layer instead of using the fixture's.
  GoogleSession session(sessionOptions());
  signInThroughTheBrowser(session.requests());
  CacheStore& store = session.buildStore(storeOptions());
  // The access token stops working after the lists and colours are in (as a
  // revoked or early-expired token does), with its expiry still ahead.
  standin::Fault revoked;
  // The pattern covers the calendar item requests only. The calendar list and colour requests,
  // whose paths lie outside /calendar/v3/calendars/, still succeed before it.
  revoked.path = "/calendar/v3/calendars/*";
  revoked.method = "GET";
  revoked.status = 401;
  server_->addFault(revoked);
  server_->clearLog();
  const std::string before = session.tokens().accessToken;

  // run performs the chain as the session's operation.
  session.run([&] { store.enterChain(); });

  EXPECT_TRUE(session.chain()->failures.empty());
  EXPECT_EQ(session.chain()->slotsDone, static_cast<int>(store.listSlots().size()));
  EXPECT_GT(store.items().size(), 40u);
  // The whole download recovers with a single refresh: every slot still finishes, and the access
  // token changes.
  EXPECT_EQ(countLogged("POST", "/o/oauth2/token"), 1);
  EXPECT_NE(session.tokens().accessToken, before);
  const std::vector<std::string> log = logLines();
  const auto refresh = std::find(log.begin(), log.end(), "POST /o/oauth2/token");
  ASSERT_NE(refresh, log.end());
  // The token call must not be first, so that a request before it exists; the request after it
  // must be that same request.
  ASSERT_NE(refresh, log.begin());
  EXPECT_EQ(*std::prev(refresh), *std::next(refresh));  // the refused request, sent again
}

TEST_F(GoogleStandinTest, SecondOperationStartedWhileOneWaitsIsNotInterleaved) {
  // The client of a window: while it waits for an answer its event loop runs
  // a timer that starts another operation, and a queued sign-in answer that
  // empties the cache folder.
  struct WaitingClient : base::HttpClient {
    GoogleSession* session = nullptr;
    std::function<void()> duringWait;
    base::HttpResponse send(const base::HttpRequest& request) override {
      // exchange clears duringWait before calling it. The sends made inside the nested operation
      // then go straight through, and the hook runs only once.
      if (auto call = std::exchange(duringWait, nullptr)) call();
      return session->transport().send(request);
    }
  } client;
  GoogleSession session(sessionOptions());
  client.session = &session;
  session.setClient(&client);
  signInQuickly();
  // The session keeps its own tokens, so the fixture's quick sign-in is copied in.
  session.tokens() = tokens_;

  std::vector<std::string> events;
  client.duringWait = [&] {
    try {
      // A second run while the first is waiting throws SessionBusy instead of interleaving its
      // requests with the first one's.
      session.run([&] { session.download().downloadLink(ChainLink::EventColours); });
      events.push_back("second ran");
    } catch (const SessionBusy& busy) {
      events.push_back(busy.what());
    }
    // A cache reset asked for during the wait is put off until the running operation ends.
    session.resetCacheFolder();
    events.push_back(base::fileExists(file(detailFileName(1))) ? "reset early" : "reset queued");
  };
  session.run([&] {
    ListRecord list;
    list.id = kAccount;
    session.download().downloadItems(ListSlot{1, &list});
    events.push_back(base::fileExists(file(detailFileName(1))) ? "stored" : "not stored");
  });

  // The expected order is the busy text, then the reset reported as queued, then the download
  // storing its detail file.
  EXPECT_EQ(events, (std::vector<std::string>{"다른 작업이 진행 중입니다. 잠시 후 다시 시도하세요.", "reset queued",
                                               "stored"}));
  // Only the first operation's request reached the server.
  EXPECT_EQ(logLines(), (std::vector<std::string>{"GET /calendar/v3/calendars/" + kAccount + "/events?maxResults=2500"}));
  // The reset ran once the download had ended.
  EXPECT_FALSE(base::fileExists(file(detailFileName(1))));
  // The reset emptied the folder but left it in place, and afterwards no operation is running.
  EXPECT_TRUE(base::directoryExists(folder_.string()));
  EXPECT_FALSE(session.running());
}

TEST_F(GoogleStandinTest, DeletionsCountItemsAlreadyGoneAndStopAtAFailure) {
  signInQuickly();
  const std::string calendar = "c_1f8d4e6a9b2c3d5e7f0a1b2c3d4e5f6a@group.calendar.google.com";
  downloadItems(0, calendar);
  std::string error;
  const Json items = readCacheItems(file("detail0.txt"), error, {"id"}).value()["items"];
  ASSERT_GE(items.size(), 4u);
  const std::string a = items[0]["id"], b = items[1]["id"], c = items[2]["id"], d = items[3]["id"];

  // Deleted twice (410) or never there (404): done all the same.
  std::vector<bool> deleted;
  requests_->operate([&] {
    // The literal is wrapped in std::string so the braced list has one element type. The ids
    // deleted in turn are a, a again, an unknown id, then b.
    for (const std::string& id : {a, a, std::string("no-such-event"), b}) deleted.push_back(api_->deleteEvent(calendar, id));
  });
  // deleteEvent returns true only for a deletion made now. The repeated id and the unknown id give
  // false without throwing.
  EXPECT_EQ(deleted, (std::vector<bool>{true, false, false, true}));

  // The server fails on the second of a list's items: nothing after it is
  // sent, the list stays.
  standin::Fault failing;
  failing.path = "/calendar/v3/calendars/" + calendar + "/events/" + d;
  failing.status = 403;
  server_->addFault(failing);
  server_->clearLog();
  // removeList deletes the given items in order and throws at the 403 on d, so the list itself is
  // not removed.
  EXPECT_THROW(lists_->removeList(calendar, false, {c, d}), RequestError);
  EXPECT_EQ(logLines(), (std::vector<std::string>{"DELETE /calendar/v3/calendars/" + calendar + "/events/" + c,
                                                   "DELETE /calendar/v3/calendars/" + calendar + "/events/" + d}));
  // The refused request is not held for the token tick to repeat.
  EXPECT_FALSE(requests_->holding());
}

TEST_F(GoogleStandinTest, FinishedInsertIsNotSentAgainByTheTokenTick) {
  signInQuickly();
  events_->insert({kAccount, Json::parse(R"({"summary": "회의", "start": {"date": "2025-03-20"}, "end": {"date": "2025-03-21"}})"), false, {}});
  requests_->tokenTick();
  // Neither the tick nor an explicit repeat sends the finished insert again, so the POST is logged
  // once.
  requests_->repeatHeld();
  EXPECT_EQ(countLogged("POST", "/calendar/v3/calendars/" + kAccount + "/events"), 1);
}

TEST_F(GoogleStandinTest, LoopbackListenerAnswersAWrongStateWithAnErrorPageAndWaitsOn) {
  LoopbackListener listener;
  // waitForAnswer runs on its own thread and accepts only the state "right-state".
  auto answer = std::async(std::launch::async, [&] { return listener.waitForAnswer("right-state", 20'000); });
  const std::string base = "http://127.0.0.1:" + std::to_string(listener.port()) + "/";
  base::CurlHttpClient browser;
  base::HttpRequest request;
  request.url = base + "?code=forged&state=wrong-state";
  const base::HttpResponse refused = browser.send(request);
  // A wrong state gets a 400 error page and does not end the wait.
  EXPECT_EQ(refused.status, 400);
  EXPECT_TRUE(base::contains(refused.body, "잘못된 로그인 응답입니다")) << refused.body;
  request.url = base + "favicon.ico";
  // Paths other than the root are answered with 404.
  EXPECT_EQ(browser.send(request).status, 404);
  // An empty code is no sign-in: it must not end the wait with the success page.
  request.url = base + "?state=right-state&code=";
  EXPECT_EQ(browser.send(request).status, 400);
  // After three refused requests the future is still pending after 100 ms.
  EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);

  request.url = base + "?code=4%2Fgood&state=right-state&scope=x";
  const base::HttpResponse accepted = browser.send(request);
  EXPECT_EQ(accepted.status, 200);
  EXPECT_TRUE(base::contains(accepted.body, "로그인되었습니다"));
  const auto query = answer.get();
  ASSERT_TRUE(query);
  // The code arrives percent-decoded: 4%2Fgood becomes 4/good.
  EXPECT_EQ(query->at("code"), "4/good");
  // Nobody listens once the answer is in.
  EXPECT_FALSE(browser.send(request).transportOk);
}

TEST_F(GoogleStandinTest, SignInWhoseIdentityCannotBeReadKeepsNoTokens) {
  config_.scopes = "https://www.googleapis.com/auth/calendar";  // no ID token: the user-info endpoint is asked
  // The layer is built again with the changed config, and rebuild attaches the download, API and
  // handlers to the new layer.
  requests_ = std::make_unique<RequestLayer>(config_, tokens_, http_, host_);
  rebuild();
  standin::Fault broken;
  broken.path = "/oauth2/v3/userinfo";
  broken.status = 400;
  server_->addFault(broken);
  SignInAttempt attempt(config_, kAccount);
  auto answer = std::async(std::launch::async, [&] { return attempt.wait(20'000); });
  base::CurlHttpClient browser;
  base::HttpRequest open;
  open.url = attempt.url() + "&standin_auto_approve=1";
  ASSERT_EQ(browser.send(open).status, 200);
  const std::optional<AuthorizationAnswer> got = answer.get();
  ASSERT_TRUE(got && got->error.empty());
  // The userinfo failure makes completeSignIn throw after the code exchange. Everything it had
  // stored is dropped, the authorization code included.
  EXPECT_THROW(completeSignIn(*requests_, attempt.request(), got->code), RequestError);
  EXPECT_EQ(countLogged("POST", "/o/oauth2/token"), 1);  // the code was exchanged...
  EXPECT_TRUE(tokens_.accessToken.empty());                // ...and its tokens dropped
  EXPECT_TRUE(tokens_.refreshToken.empty());
  EXPECT_TRUE(tokens_.authorizationCode.empty());
}

}  // namespace
}  // namespace gsync
