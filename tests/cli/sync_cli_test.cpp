#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <sstream>

#include "app/settings.h"
#include "base/datetime.h"
#include "base/files.h"
#include "base/ini.h"
#include "base/text.h"
#include "cli/command.h"
#include "cli/standin_cli_fixture.h"
#include "standin.h"
#include "support/time_zone.h"
#include "base/fields.h"
#include "base/http.h"
#include "keyring/secrets.h"
#include "sync/accounts.h"
#include "sync/google_config.h"
#include "sync/sign_in.h"
#include "sync/google_session.h"
#include "base/secret.h"
#include "keyring/secrets.h"

namespace fs = std::filesystem;

namespace {

// daybook-cli sync against the stand-in: a program folder whose daybook.ini
// holds the session, and an empty cache folder.
using clitest::approvedCode;

class SyncCli : public clitest::StandinCliTest {
 protected:
  // A refresh token of the stand-in, from a sign-in approved at once.
  std::string refreshTokenFromTheStandin() {
    const gsync::GoogleConfig config = gsync::googleConfigFromEnvironment();
    gsync::SignInAttempt attempt(config, "minji.kim@gmail.com");
    const std::string code = approvedCode(attempt);
    if (code.empty()) return {};
    base::CurlHttpClient browser;
    base::HttpRequest exchange;
    exchange.method = "POST";
    exchange.url = config.tokenUrl;
    exchange.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    exchange.body = "grant_type=authorization_code&code=" + base::urlEncode(code) +
                    "&client_id=daybook-test&client_secret=secret&redirect_uri=" +
                    base::urlEncode(attempt.request().redirectUri) +
                    "&code_verifier=" + attempt.request().codeVerifier;
    const base::HttpResponse answered = browser.send(exchange);
    const nlohmann::json json = nlohmann::json::parse(answered.body, nullptr, false);
    return json.is_object() ? json.value("refresh_token", "") : "";
  }

  int run(bool incremental = false) {
    std::istringstream in;
    std::ostringstream out, err;
    cli::Io io{in, out, err};
    std::vector<std::string> args{"sync", "--cache", root_ + "/cache"};
    if (incremental) args.push_back("--incremental");
    const int status = cli::runCli(args, io);
    out_ = base::split(out.str(), '\n');
    if (!out_.empty() && out_.back().empty()) out_.pop_back();
    err_ = err.str();
    return status;
  }

  std::string err_;
  std::vector<std::string> out_;
};

TEST_F(SyncCli, DownloadsEveryListIntoTheCacheAndPrintsTheItems) {
  gsync::TokenState tokens;
  tokens.authorizationCode = "stored";
  tokens.accessToken = server_->issueAccessToken();
  tokens.refreshToken = "stored-refresh";
  tokens.expiry = base::now() + 1.0 / 24;
  tokens.myName = "김민지";
  storeSession(tokens);

  ASSERT_EQ(run(), 0) << err_;
  EXPECT_EQ(err_, "");
  for (const char* file : {"calendar.txt", "tasklist.txt", "clr_calendar.txt", "clr_event.txt"})
    EXPECT_TRUE(base::fileExists(root_ + "/cache/" + file)) << file;
  ASSERT_FALSE(out_.empty());
  bool primary = false, task = false;
  for (const std::string& line : out_) {
    const std::vector<std::string> fields = base::split(line, '\t');
    ASSERT_EQ(fields.size(), 9u) << line;
    primary = primary || fields[0] == "김민지";
    task = task || fields[2] == "-2";
  }
  EXPECT_TRUE(primary);
  EXPECT_TRUE(task);
  // A second run reads the cache: nothing is downloaded again.
  server_->clearLog();
  ASSERT_EQ(run(), 0) << err_;
  EXPECT_TRUE(server_->log().empty());
}

// Ids of any length come out whole, times with an offset as Seoul times, and
// the cache keeps what Google sent byte for byte.
TEST_F(SyncCli, PrintsWholeIdsAndLocalTimesFromAUtf8Cache) {
  testsupport::ScopedTimeZone zone{"Asia/Seoul"};
  gsync::TokenState tokens;
  tokens.authorizationCode = "stored";
  tokens.accessToken = server_->issueAccessToken();
  tokens.refreshToken = "stored-refresh";
  tokens.expiry = base::now() + 1.0 / 24;
  storeSession(tokens);
  ASSERT_EQ(run(), 0) << err_;

  std::map<std::string, std::vector<std::string>> byTitle;
  for (const std::string& line : out_) {
    std::vector<std::string> fields = base::split(line, '\t');
    if (fields.size() == 9u) byTitle[fields[4]] = fields;
  }
  struct Case {
    const char* title;
    std::size_t idLength;  // 0: not checked
    const char* start;
    const char* end;
  };
  const Case cases[] = {
      {"🎂 생일 파티", 120, "2025-03-16 19:00", "2025-03-16 21:00"},
      {"온라인 세미나", 0, "2025-03-17 10:00", "2025-03-17 11:30"},     // written in UTC
      {"뉴욕 출장 미팅", 0, "2025-07-15 03:00", "2025-07-15 04:30"},    // New York, summer time
      {"💐 꽃다발 사기", 0, "", "2025-03-11 17:15"},                    // completed at 08:15 UTC
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ASSERT_TRUE(byTitle.count(c.title));
    const std::vector<std::string>& fields = byTitle[c.title];
    if (c.idLength) {
      EXPECT_EQ(fields[3].size(), c.idLength);
    }
    EXPECT_EQ(fields[7], c.start);
    EXPECT_EQ(fields[8], c.end);
  }
  // The club calendar's long id names its item file, and the titles are
  // stored as UTF-8, emoji included.
  const std::string club = byTitle["🎂 생일 파티"][1];
  EXPECT_GT(club.size(), 80u);
  const std::optional<std::string> items = base::readBytes(root_ + "/cache/" + club + ".txt");
  ASSERT_TRUE(items.has_value());
  EXPECT_TRUE(base::contains(*items, "🎂 생일 파티"));
  EXPECT_TRUE(base::contains(*base::readBytes(root_ + "/cache/calendar.txt"), "동호회 🏸"));
}

// A change made elsewhere arrives with --incremental, printed as a change.
TEST_F(SyncCli, IncrementalSyncPrintsWhatChangedSince) {
  gsync::TokenState tokens;
  tokens.authorizationCode = "stored";
  tokens.accessToken = server_->issueAccessToken();
  tokens.refreshToken = "stored-refresh";
  tokens.expiry = base::now() + 1.0 / 24;
  storeSession(tokens);
  ASSERT_EQ(run(), 0) << err_;
  const std::string calendar = "c_1f8d4e6a9b2c3d5e7f0a1b2c3d4e5f6a@group.calendar.google.com";
  ASSERT_TRUE(server_->addEvents(calendar, {{{"id", "kimjang2025"},
                                            {"summary", "김장 나눔"},
                                            {"start", {{"date", "2025-03-22"}}},
                                            {"end", {{"date", "2025-03-23"}}}}}));

  ASSERT_EQ(run(/*incremental=*/true), 0) << err_;
  EXPECT_EQ(out_, std::vector<std::string>{"+ kimjang2025 김장 나눔"});
  ASSERT_EQ(run(/*incremental=*/true), 0) << err_;
  EXPECT_TRUE(out_.empty());
}

TEST_F(SyncCli, MissingOrRefusedSessionIsExitStatusTwo) {
  ASSERT_EQ(run(), 2);  // no daybook.ini at all
  EXPECT_NE(err_.find("로그인"), std::string::npos);

  gsync::TokenState expired;
  expired.authorizationCode = "stored";
  expired.accessToken = "old";
  expired.refreshToken = "not-a-refresh-token";
  expired.expiry = base::now() - 1;
  storeSession(expired);
  ASSERT_EQ(run(), 2);
  EXPECT_NE(err_.find("로그인하세요"), std::string::npos) << err_;
  EXPECT_FALSE(base::fileExists(root_ + "/cache/calendar.txt"));
  // The refused session is stored as ended; the accounts stay.
  gsync::AccountList accounts;
  gsync::TokenState stored;
  gsync::loadAccounts(base::IniFile(root_ + "/home/daybook.ini"), keyring::secrets(), accounts, stored);
  EXPECT_TRUE(stored.authorizationCode.empty());
  EXPECT_TRUE(stored.refreshToken.empty());
  EXPECT_EQ(accounts.size(), 1u);
}

TEST_F(SyncCli, RevokedAccessTokenIsRefreshedOnceAndTheNewOneStored) {
  // A session with a working refresh token whose access token the server
  // no longer takes, though its expiry is ahead.
  setenv("DAYBOOK_OAUTH_CLIENT_ID", "daybook-test", 1);
  setenv("DAYBOOK_OAUTH_CLIENT_SECRET", "secret", 1);
  gsync::TokenState tokens;
  tokens.authorizationCode = "stored";
  tokens.accessToken = "revoked";
  tokens.refreshToken = refreshTokenFromTheStandin();
  ASSERT_FALSE(tokens.refreshToken.empty());
  tokens.expiry = base::now() + 1.0 / 24;
  tokens.myName = "김민지";
  storeSession(tokens);
  server_->clearLog();

  ASSERT_EQ(run(), 0) << err_;
  int refreshes = 0;
  for (const standin::LogEntry& e : server_->log()) refreshes += e.path == "/o/oauth2/token";
  EXPECT_EQ(refreshes, 1);
  EXPECT_FALSE(out_.empty());
  gsync::AccountList accounts;
  gsync::TokenState stored;
  gsync::loadAccounts(base::IniFile(root_ + "/home/daybook.ini"), keyring::secrets(), accounts, stored);
  EXPECT_NE(stored.accessToken, "revoked");
  EXPECT_EQ(stored.refreshToken, tokens.refreshToken);
}

}  // namespace

namespace {

using clitest::commandOutput;

// A sign-in in one process (the window's session), then the command-line
// tool in another: the tokens come from the keyring, the settings file
// holds none of them, and a run without a keyring says so once and keeps
// nothing.
TEST_F(SyncCli, SignInIsRememberedInTheKeyringAndNowhereInTheSettingsFile) {
  setenv("DAYBOOK_OAUTH_CLIENT_ID", "daybook-test", 1);
  setenv("DAYBOOK_OAUTH_CLIENT_SECRET", "client-secret-value", 1);
  const std::string home = root_ + "/home";
  const std::string settings = home + "/daybook.ini";
  keyring::chooseSecretStore(home, false);
  ASSERT_EQ(keyring::secretStoreChoice(), keyring::StoreChoice::Keyring);
  gsync::TokenState signedIn;
  {
    gsync::GoogleSessionOptions options;
    options.settingsFile = settings;
    options.cacheFolder = root_ + "/first-cache";
    options.config = gsync::googleConfigFromEnvironment();
    gsync::GoogleSession session(options);
    gsync::SignInAttempt attempt(options.config, "minji.kim@gmail.com");
    const std::string code = approvedCode(attempt);
    ASSERT_FALSE(code.empty());
    session.completeSignIn(attempt.request(), code);
    signedIn = session.tokens();
    ASSERT_FALSE(signedIn.refreshToken.empty());
    ASSERT_TRUE(session.saveAccounts(signedIn.signedInAddress));
  }

  // The desktop's own tool finds the refresh token by its attributes.
  EXPECT_EQ(commandOutput("secret-tool lookup kind google-refresh-token account minji.kim@gmail.com"),
            signedIn.refreshToken);
  // No value of the settings file is (or decodes to) a token or the secret.
  const base::IniFile ini(settings);
  for (const std::string& section : ini.sections())
    for (const std::string& key : ini.keys(section))
      for (const std::string& secret : {signedIn.accessToken, signedIn.refreshToken, std::string("client-secret-value")}) {
        const std::string value = ini.readString(section, key);
        EXPECT_EQ(value.find(secret), std::string::npos) << section << "/" << key;
        EXPECT_EQ(base::decodeSecret(value).find(secret), std::string::npos) << section << "/" << key;
      }
  const std::optional<std::string> before = base::readBytes(settings);

  // A second process: the tool downloads the calendars without a sign-in.
  server_->clearLog();
  const std::string cli = std::string(DAYBOOK_BINARY_DIR) + "/src/cli/daybook-cli";
  const std::string out = commandOutput(cli + " sync --cache " + root_ + "/second-cache 2>&1; echo \"exit=$?\"");
  EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
  EXPECT_TRUE(base::fileExists(root_ + "/second-cache/calendar.txt"));
  for (const standin::LogEntry& e : server_->log()) EXPECT_NE(e.path, "/o/oauth2/auth");

  // Without a keyring the same command works with nothing it can resume:
  // it says once that the sign-in is not remembered and writes no token.
  const std::string bare = commandOutput("env -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR " + cli +
                                         " sync --cache " + root_ + "/third-cache 2>&1; echo \"exit=$?\"");
  EXPECT_NE(bare.find("exit=2"), std::string::npos) << bare;
  const std::string notice = keyring::notRememberedText();
  const std::size_t at = bare.find(notice);
  EXPECT_NE(at, std::string::npos) << bare;
  EXPECT_EQ(bare.find(notice, at + 1), std::string::npos) << "said once";
  EXPECT_FALSE(base::fileExists(home + "/secrets.dat"));
  const base::IniFile after(settings);
  EXPECT_FALSE(after.hasKey("Login", "AccessToken") || after.hasKey("Login", "RefreshToken"));
  EXPECT_EQ(commandOutput("secret-tool lookup kind google-refresh-token account minji.kim@gmail.com"),
            signedIn.refreshToken);
  (void)before;
}

}  // namespace
