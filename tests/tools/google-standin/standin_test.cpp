// The Google stand-in over real sockets, driven with the program's own HTTP client.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "account.h"
#include "base/fields.h"
#include "base/http.h"
#include "base/text.h"
#include "standin.h"

namespace {

using standin::Json;

// Client id sent with every authorize, token and refresh request in these tests; the token
// endpoint checks it together with the code and the redirect URI it was issued for.
const std::string kClient = "123456789012-standin.apps.googleusercontent.com";
// RFC 7636, appendix B.
const std::string kVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
// The authorize request sends this challenge with method S256 and the exchange later sends
// kVerifier, so the successful sign-in depends on the two belonging together; change them only as
// a pair.
const std::string kChallenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
// Used as the login hint, as the id of the primary calendar (expected first in the calendar list),
// and as the email expected in the id token and from userinfo.
const std::string kPrimary = "minji.kim@gmail.com";

// DAYBOOK_SOURCE_DIR comes from the build; the fixture, the TLS test and the uneven-page server
// all load this same seed, so tests may rely on its calendars, events and tasks.
std::string seedPath() { return std::string(DAYBOOK_SOURCE_DIR) + "/tools/google-standin/seed/demo-account.json"; }

// Builds a form body: only the values pass through base::urlEncode, names go in as written, and
// pairs are joined with '&'. An empty vector gives an empty body, which send() then posts without
// a Content-Type header.
std::string form(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) body += (body.empty() ? "" : "&") + name + "=" + base::urlEncode(value);
  return body;
}

// Undoes form and query encoding for values taken from Location headers: "a%2Fb+c" becomes "a/b
// c". A '%' is decoded only when two more characters follow it; otherwise it is copied as is.
std::string urlDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The bound keeps substr(i + 1, 2) inside the text; std::stoi with base 16 then reads the two
    // characters, e.g. "2F" gives 47, the '/' character.
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

// Returns the decoded value of the first "name=" pair after '?', or an empty string when the name
// is absent. If the URL has no '?', find gives npos and npos + 1 wraps to 0, so the whole URL is
// scanned. Matching "code=" as a prefix keeps "code" from matching a pair such as
// "code_challenge=...".
std::string queryValue(const std::string& url, const std::string& name) {
  const size_t mark = url.find('?');
  for (const std::string& pair : base::split(url.substr(mark + 1), '&'))
    if (pair.starts_with(name + "=")) return urlDecode(pair.substr(name.size() + 1));
  return {};
}

// Reads the middle, payload part of a JWT without checking its signature: base64url is turned into
// standard base64, padded, decoded with OpenSSL and parsed as JSON. .at(1) throws if the token has
// no '.'.
Json jwtPayload(const std::string& jwt) {
  std::string part = base::split(jwt, '.').at(1);
  // Base64url uses '-' and '_' where standard base64 uses '+' and '/'; EVP_DecodeBlock only
  // accepts the standard alphabet.
  for (char& c : part) c = c == '-' ? '+' : c == '_' ? '/' : c;
  while (part.size() % 4) part += '=';
  // EVP_DecodeBlock writes 3 bytes per 4 input characters, so the padded length is always enough
  // room.
  std::string bytes(part.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                reinterpret_cast<const unsigned char*>(part.data()), static_cast<int>(part.size()));
  // The returned length counts padding as zero bytes: a 10-character payload is padded to 12,
  // decodes to 9 bytes, of which the last 2 are zeros; the loop below trims them before parsing.
  bytes.resize(n);
  while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  return Json::parse(bytes);
}

// Each test gets its own server started from the seed file, with "today" pinned and a fresh
// request log, plus an access token that api() and apiIf() attach. The server lives in server_ and
// goes away with the fixture after the test.
class StandinTest : public testing::Test {
 protected:
  void SetUp() override {
    standin::Options options;
    options.seedFile = seedPath();
    // Pinning today makes the seed's relative dates resolve to the same days in every run, which
    // the date assertions below depend on.
    options.today = "2025-03-12";  // a Wednesday
    // The server appends each logged request to this file; FaultsAndTheRequestLog reads its last
    // line back.
    options.logFile = logFile_;
    // Removing the old file first means a line found there was written by this test's server, not
    // an earlier run.
    std::filesystem::remove(logFile_);
    server_ = std::make_unique<standin::Server>(options);
    server_->start();
    // Issued with no scope argument; TokensReachOnlyTheirScopes passes scopes explicitly to get
    // narrower tokens.
    token_ = server_->issueAccessToken();
  }

  // Sends one request to the running server. Authorization, Content-Type and If-Match headers are
  // added only when their arguments are non-empty, so an empty body goes out with no Content-Type
  // at all.
  base::HttpResponse send(const std::string& method, const std::string& path, const std::string& body = {},
                          const std::string& token = {}, const std::string& contentType = "application/json",
                          const std::string& ifMatch = {}) {
    base::HttpRequest request;
    request.method = method;
    request.url = server_->baseUrl() + path;
    request.body = body;
    // Redirects must not be followed: the OAuth tests read the code, state and error from the
    // 302's Location header, and the redirect URI is never contacted.
    request.followRedirects = false;
    // Ten seconds bounds a hung server so a test fails instead of waiting forever;
    // FaultsAndTheRequestLog uses its own, shorter timeout on purpose.
    request.totalTimeoutMs = 10'000;
    if (!token.empty()) request.headers.emplace_back("Authorization", "Bearer " + token);
    if (!body.empty()) request.headers.emplace_back("Content-Type", contentType);
    if (!ifMatch.empty()) request.headers.emplace_back("If-Match", ifMatch);
    // A new client per request, so no connection or state carries over from one call to the next.
    return base::CurlHttpClient().send(request);
  }
  // The usual authorised JSON call: a null Json means no body, anything else is sent as its
  // dump(). Always uses token_.
  base::HttpResponse api(const std::string& method, const std::string& path, const Json& body = nullptr) {
    return send(method, path, body.is_null() ? std::string() : body.dump(), token_);
  }
  // Same as api() but with an If-Match header; an empty ifMatch sends none, which
  // DeletedEventsAnswer410AndUnknownOnes404 uses for its plain cases.
  base::HttpResponse apiIf(const std::string& ifMatch, const std::string& method, const std::string& path,
                           const Json& body = nullptr) {
    return send(method, path, body.is_null() ? std::string() : body.dump(), token_, "application/json", ifMatch);
  }
  // Parses without exceptions (the third argument false), so empty 204 bodies and non-JSON text
  // give "" instead of throwing. Returns error.errors[0].reason when the body is an object with
  // "error", else "".
  static std::string reasonOf(const base::HttpResponse& response) {
    const Json body = Json::parse(response.body, nullptr, false);
    return body.is_object() && body.contains("error") ? body["error"]["errors"][0].value("reason", "") : "";
  }
  // Posts to a /__standin/ control route without a token and fails the test at once if the answer
  // is not 200; the path is printed to show which control call failed.
  void control(const std::string& path, const Json& body) {
    ASSERT_EQ(send("POST", "/__standin/" + path, body.dump()).status, 200) << path;
  }
  // Throws on a body that is not JSON; WriteErrorsUseGoogleShapes wraps it in ASSERT_NO_THROW to
  // check that every error answer is JSON.
  static Json json(const base::HttpResponse& response) { return Json::parse(response.body); }

  // The authorize URL the sign-in tests start from: authorization-code flow with PKCE (kChallenge,
  // S256), the caller's state and kPrimary as the login hint.
  std::string authorizeQuery(const std::string& state) {
    return "/o/oauth2/auth?" + form({{"client_id", kClient}, {"redirect_uri", redirectUri()},
                                     {"response_type", "code"}, {"scope", "openid email profile https://www.googleapis.com/auth/calendar"},
                                     {"state", state}, {"code_challenge", kChallenge},
                                     {"code_challenge_method", "S256"}, {"login_hint", kPrimary}});
  }
  // A loopback callback address; the tests only compare it against the Location header and never
  // connect to it.
  std::string redirectUri() const { return "http://127.0.0.1:49152/callback"; }
  // Token exchange of an authorization code; the verifier and redirect are parameters so
  // TokenEndpointRefusesBadGrants can vary each one while keeping the code valid.
  base::HttpResponse exchange(const std::string& code, const std::string& verifier,
                              const std::string& redirect) {
    return send("POST", "/o/oauth2/token",
                form({{"code", code}, {"client_id", kClient}, {"client_secret", "secret"},
                      {"redirect_uri", redirect}, {"grant_type", "authorization_code"}, {"code_verifier", verifier}}),
                {}, "application/x-www-form-urlencoded");
  }
  // A code straight from the authorize endpoint, with no page in between.
  std::string quickCode() {
    // standin_auto_approve=1 skips the consent page: the server answers the authorize request with
    // a 302 carrying the code directly.
    const auto response = send("GET", authorizeQuery("s") + "&standin_auto_approve=1");
    EXPECT_EQ(response.status, 302);
    return queryValue(response.header("Location"), "code");
  }

  // Initialised before SetUp runs, so SetUp can pass it to the server and remove the file.
  std::string logFile_ = testing::TempDir() + "standin-log.jsonl";
  std::unique_ptr<standin::Server> server_;
  std::string token_;
};

// Full sign-in: the consent page, its approve form, the code in the redirect, the PKCE exchange,
// the id token and userinfo, a refused second use of the code, and a refresh that yields a new
// working access token.
TEST_F(StandinTest, SignInWithPkceExchangesTheCodeOnceAndRefreshes) {
  const auto page = send("GET", authorizeQuery("state-123"));
  ASSERT_EQ(page.status, 200);
  // The page must be the consent page naming the hinted account, not an error page.
  EXPECT_NE(page.body.find("허용"), std::string::npos);
  EXPECT_NE(page.body.find(kPrimary), std::string::npos);
  // The request id is read out of the hidden form field named "request" on the consent page.
  const size_t at = page.body.find("name=\"request\" value=\"");
  ASSERT_NE(at, std::string::npos);
  // 22 is the length of name="request" value=" (14 characters through the closing quote of
  // "request", a space, then value=" for 7 more), so start points at the first character of the
  // id.
  const size_t start = at + 22;
  const std::string requestId = page.body.substr(start, page.body.find('"', start) - start);

  const auto pressed = send("POST", "/o/oauth2/approve",
                            form({{"request", requestId}, {"account", kPrimary}, {"decision", "allow"}}), {},
                            "application/x-www-form-urlencoded");
  ASSERT_EQ(pressed.status, 302);
  const std::string location = pressed.header("Location");
  // The redirect must go back to the exact URI given in the authorize request, with the code as
  // its first query parameter.
  EXPECT_TRUE(location.starts_with(redirectUri() + "?code=")) << location;
  EXPECT_EQ(queryValue(location, "state"), "state-123");
  const std::string code = queryValue(location, "code");

  const auto tokens = exchange(code, kVerifier, redirectUri());
  ASSERT_EQ(tokens.status, 200) << tokens.body;
  const Json answer = json(tokens);
  for (const char* key : {"access_token", "expires_in", "refresh_token", "id_token", "token_type"})
    EXPECT_TRUE(answer.contains(key)) << key;
  EXPECT_EQ(answer["token_type"], "Bearer");
  // The id token's payload must carry the signed-in account's email and display name.
  const Json identity = jwtPayload(answer["id_token"]);
  EXPECT_EQ(identity["email"], kPrimary);
  EXPECT_EQ(identity["name"], "김민지");

  // The freshly issued access token must already work on the userinfo route.
  const auto me = send("GET", "/oauth2/v3/userinfo", {}, answer["access_token"]);
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(json(me)["email"], kPrimary);

  // An authorization code is single-use: the same valid code, verifier and redirect fail the
  // second time with invalid_grant.
  const auto again = exchange(code, kVerifier, redirectUri());
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(json(again)["error"], "invalid_grant");

  // A refresh needs no code or verifier, only the refresh token from the first answer and the
  // client.
  const auto refreshed = send("POST", "/o/oauth2/token",
                              form({{"client_id", kClient}, {"client_secret", "secret"},
                                    {"refresh_token", answer["refresh_token"]}, {"grant_type", "refresh_token"}}),
                              {}, "application/x-www-form-urlencoded");
  ASSERT_EQ(refreshed.status, 200) << refreshed.body;
  const std::string newToken = json(refreshed)["access_token"];
  // Refreshing must issue a different access token, and that new token must be accepted by the
  // REST routes.
  EXPECT_NE(newToken, answer["access_token"]);
  EXPECT_EQ(send("GET", "/calendar/v3/users/me/calendarList", {}, newToken).status, 200);
}

// Each case takes a fresh code from quickCode(), so a refusal in one case cannot consume the code
// another case uses. Replacing the verifier's first character with 'x' changes it, because
// kVerifier does not start with 'x'.
TEST_F(StandinTest, TokenEndpointRefusesBadGrants) {
  struct Case {
    const char* name;
    std::string verifier, redirect;
    const char* error;
  };
  const Case cases[] = {
      {"wrong verifier", "x" + kVerifier.substr(1), redirectUri(), "invalid_grant"},
      {"no verifier", "", redirectUri(), "invalid_grant"},
      {"other redirect", kVerifier, "http://127.0.0.1:1/other", "redirect_uri_mismatch"},
  };
  for (const Case& c : cases) {
    const auto answer = exchange(quickCode(), c.verifier, c.redirect);
    EXPECT_EQ(answer.status, 400) << c.name;
    EXPECT_EQ(json(answer)["error"], c.error) << c.name;
    EXPECT_FALSE(json(answer).contains("access_token")) << c.name;
  }
  // A refresh token the server never issued is refused with the same invalid_grant as a bad code.
  const auto bogusRefresh = send("POST", "/o/oauth2/token",
                                 form({{"client_id", kClient}, {"refresh_token", "1//nope"}, {"grant_type", "refresh_token"}}),
                                 {}, "application/x-www-form-urlencoded");
  EXPECT_EQ(bogusRefresh.status, 400);
  EXPECT_EQ(json(bogusRefresh)["error"], "invalid_grant");
  const auto badGrant = send("POST", "/o/oauth2/token", form({{"client_id", kClient}, {"grant_type", "password"}}),
                             {}, "application/x-www-form-urlencoded");
  EXPECT_EQ(json(badGrant)["error"], "unsupported_grant_type");
  // An empty body goes out with no Content-Type and no grant_type; the token endpoint must still
  // answer 400.
  EXPECT_EQ(send("POST", "/o/oauth2/token", "", {}).status, 400);
}

// Denying on the consent page must still redirect, carrying error=access_denied and the original
// state so the client can match the answer to its request.
TEST_F(StandinTest, DenyingSendsTheErrorAndStateBack) {
  const auto page = send("GET", authorizeQuery("st"));
  // Same 22-character offset as in the sign-in test; here the field is assumed present.
  const size_t start = page.body.find("name=\"request\" value=\"") + 22;
  const std::string requestId = page.body.substr(start, page.body.find('"', start) - start);
  const auto denied = send("POST", "/o/oauth2/approve", form({{"request", requestId}, {"decision", "deny"}}), {},
                           "application/x-www-form-urlencoded");
  ASSERT_EQ(denied.status, 302);
  EXPECT_EQ(queryValue(denied.header("Location"), "error"), "access_denied");
  EXPECT_EQ(queryValue(denied.header("Location"), "state"), "st");
}

// REST routes answer 401 in Google's error shape for a missing or unknown token, for a token after
// expireAccessTokens(), and for a token past its lifetime.
TEST_F(StandinTest, RestCallsNeedAValidBearerToken) {
  const std::string path = "/calendar/v3/users/me/calendarList";
  for (const std::string& token : {std::string(), std::string("ya29.unknown")}) {
    const auto answer = send("GET", path, {}, token);
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(json(answer)["error"]["code"], 401);
    EXPECT_EQ(json(answer)["error"]["errors"][0]["reason"], "authError");
  }
  EXPECT_EQ(send("GET", "/tasks/v1/users/@me/lists", {}, token_).status, 200);
  // Expiring the tokens also invalidates token_, which worked one line earlier.
  server_->expireAccessTokens();
  EXPECT_EQ(send("GET", "/tasks/v1/users/@me/lists", {}, token_).status, 401);

  // Only tokens issued after this call get the lifetime of 1; the 1100 ms sleep below is chosen to
  // outlast it.
  server_->setTokenLifetime(1);
  const std::string shortLived = server_->issueAccessToken();
  EXPECT_EQ(send("GET", path, {}, shortLived).status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(send("GET", path, {}, shortLived).status, 401);
}

// Checks the seed as served once resolved against the pinned today: six calendar-list entries with
// the primary first and a read-only holiday calendar fourth, one cancelled exception carrying its
// series id and original start, and two task lists.
TEST_F(StandinTest, SeededAccountIsResolvedAgainstToday) {
  const Json list = json(api("GET", "/calendar/v3/users/me/calendarList?maxResults=250"));
  ASSERT_EQ(list["items"].size(), 6u);
  EXPECT_EQ(list["items"][0]["id"], kPrimary);
  EXPECT_EQ(list["items"][0]["summary"], kPrimary);
  EXPECT_TRUE(list["items"][0]["primary"].get<bool>());
  EXPECT_NE(list["items"][3]["id"].get<std::string>().find("holiday"), std::string::npos);
  EXPECT_EQ(list["items"][3]["accessRole"], "reader");

  const Json events = json(api("GET", "/calendar/v3/calendars/" + base::urlEncode(kPrimary) + "/events?maxResults=2500"));
  std::map<std::string, Json> bySummary;
  int cancelled = 0;
  // Events are keyed by summary, so each summary checked below must be unique in the seed; the
  // loop also counts cancelled items, which must be exceptions of a series.
  for (const Json& event : events["items"]) {
    bySummary[event.value("summary", "")] = event;
    if (event["status"] == "cancelled") {
      ++cancelled;
      EXPECT_TRUE(event.contains("recurringEventId"));
      EXPECT_EQ(event["originalStartTime"]["dateTime"], "2025-02-17T09:30:00+09:00");
    }
  }
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(bySummary["프로젝트 킥오프 회의"]["start"]["dateTime"], "2025-03-15T14:00:00+09:00");
  EXPECT_EQ(bySummary["주간 보고"]["recurrence"][0], "RRULE:FREQ=WEEKLY;BYDAY=MO");
  EXPECT_EQ(bySummary["제주도 여행"]["end"]["date"], "2025-04-05");

  const Json lists = json(api("GET", "/tasks/v1/users/@me/lists"));
  ASSERT_EQ(lists["items"].size(), 2u);
  EXPECT_EQ(lists["items"][0]["title"], "할일 목록");
  const Json tasks = json(api("GET", "/tasks/v1/lists/" + lists["items"][0]["id"].get<std::string>() + "/tasks"));
  // Collecting statuses into a set checks that the first list holds both completed and open tasks,
  // whatever their number.
  std::set<std::string> statuses;
  for (const Json& task : tasks["items"]) statuses.insert(task["status"]);
  EXPECT_EQ(statuses, (std::set<std::string>{"completed", "needsAction"}));
}

// The items that test a client's limits: long ids, emoji and Hanja, other
// time zones across daylight saving time, UTC times.
TEST_F(StandinTest, SeedHoldsLongIdsOtherZonesAndWideCharacters) {
  const Json list = json(api("GET", "/calendar/v3/users/me/calendarList"));
  const Json club = list["items"].back();
  const std::string clubId = club["id"];
  EXPECT_GE(clubId.size(), 60u);
  EXPECT_TRUE(clubId.starts_with("c_") && clubId.ends_with("@group.calendar.google.com")) << clubId;

  const std::string events = "/calendar/v3/calendars/" + base::urlEncode(clubId) + "/events";
  std::map<std::string, Json> bySummary;
  const Json listed = json(api("GET", events));
  for (const Json& event : listed["items"]) bySummary[event.value("summary", "")] = event;
  const std::string party = bySummary["🎂 생일 파티"].value("id", "");
  // Exactly 120 characters, all from 0-9 and a-v, so a client must keep ids of that length whole.
  EXPECT_EQ(party.size(), 120u);
  EXPECT_EQ(party.find_first_not_of("0123456789abcdefghijklmnopqrstuv"), std::string::npos);
  EXPECT_EQ(json(api("GET", events + "/" + party))["summary"], "🎂 생일 파티");
  const std::string hanja = bySummary["漢字 공부"].value("id", "");
  EXPECT_GE(hanja.size(), 100u);
  // An instance id is the series id, '_' and the instance's original start in UTC; fetching it
  // returns the moved instance with its own summary.
  const Json moved = json(api("GET", events + "/" + hanja + "_20250320T110000Z"));
  EXPECT_EQ(moved["summary"], "漢字 공부 (금요일로 변경)");

  // The same New York events carry -05:00 in January and -04:00 in July, so the seed's zone
  // offsets follow daylight saving time; others are plain UTC times ending in Z.
  EXPECT_EQ(bySummary["뉴욕 지사 화상 회의"]["start"]["dateTime"], "2025-01-20T09:00:00-05:00");
  EXPECT_EQ(bySummary["뉴욕 출장 미팅"]["end"]["dateTime"], "2025-07-14T15:30:00-04:00");
  EXPECT_EQ(bySummary["뉴욕 출장 미팅"]["start"]["timeZone"], "America/New_York");
  EXPECT_EQ(bySummary["뉴욕 팀 주간 통화"]["start"]["dateTime"], "2025-03-02T09:00:00-05:00");
  EXPECT_EQ(bySummary["온라인 세미나"]["start"]["dateTime"], "2025-03-17T01:00:00Z");
  EXPECT_EQ(bySummary["서버 이전 작업"]["end"]["dateTime"], "2025-03-09T17:00:00Z");

  // This task list id is taken as written from the seed; its last task is completed and has an
  // emoji title.
  const Json tasks = json(api("GET", "/tasks/v1/lists/ZkxxR1B4cTNCX2VKX0VvUg/tasks"));
  const Json flowers = tasks["items"].back();
  EXPECT_EQ(flowers["title"], "💐 꽃다발 사기");
  EXPECT_EQ(flowers["completed"], "2025-03-11T08:15:00.000Z");
}

// utcOffsetMinutes takes local minutes since midnight: in New York on 9 March 2025, 119 (01:59)
// still gives -300 and 180 (03:00) gives -240; on 2 November, 90 (01:30) gives -240 and 120
// (02:00) gives -300. An unknown zone name gives 0.
TEST(SeedDates, ZoneOffsetsFollowDaylightSavingTime) {
  using namespace std::chrono;
  struct Case {
    const char* zone;
    sys_days day;
    int minutes, offset;
  };
  const Case cases[] = {
      {"America/New_York", 2025y / March / 9, 119, -300},   {"America/New_York", 2025y / March / 9, 180, -240},
      {"America/New_York", 2025y / July / 14, 840, -240},   {"America/New_York", 2025y / November / 2, 90, -240},
      {"America/New_York", 2025y / November / 2, 120, -300}, {"America/Los_Angeles", 2026y / January / 5, 0, -480},
      {"Asia/Seoul", 2025y / July / 14, 840, 540},          {"Nowhere/Else", 2025y / July / 14, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(standin::detail::utcOffsetMinutes(c.zone, c.day, c.minutes), c.offset)
        << c.zone << " " << standin::isoDate(c.day) << " " << c.minutes;
}

// resolveSeedDate against Wednesday 2025-03-12: "mon" is 2025-03-10, the Monday of the same week,
// and "sun+1w" is 16 March plus 7 days, 23 March. Day numbers past a month's end are clamped:
// "Y+1/02-29" gives 2026-02-28 and "M+1/31" gives 2025-04-30.
TEST(SeedDates, RelativeExpressions) {
  using namespace std::chrono;
  const sys_days today = sys_days(year(2025) / March / 12);  // Wednesday
  struct Case {
    const char* text;
    const char* date;  // nullptr: refused
    // Minutes after midnight, or -1 when the expression names a day without a time.
    int minutes;
    // True only when the time carries a Z suffix, e.g. "+5d 01:00Z" resolves to 17 March at minute
    // 60 in UTC.
    bool utc = false;
  };
  const Case cases[] = {
      {"today", "2025-03-12", -1},        {"+3d 14:00", "2025-03-15", 840},
      {"-1w", "2025-03-05", -1},          {"mon", "2025-03-10", -1},
      {"sun+1w", "2025-03-23", -1},       {"mon-8w 09:30", "2025-01-13", 570},
      {"Y/12-25", "2025-12-25", -1},      {"Y+1/02-29", "2026-02-28", -1},
      {"M+1/31", "2025-04-30", -1},       {"M-3/25", "2024-12-25", -1},
      {"+1m", "2025-04-12", -1},          {"-1y", "2024-03-12", -1},
      {"+5d 01:00Z", "2025-03-17", 60, true}, {"-1d 08:15Z", "2025-03-11", 495, true},
      {"+1d Z", nullptr, 0},              {"+1dZ", nullptr, 0},
      {"tomorrow", nullptr, 0},           {"+3x", nullptr, 0},
      {"Y/13-01", nullptr, 0},            {"+1d 25:00", nullptr, 0},
      {"2025-03-01", nullptr, 0},         {"+", nullptr, 0},
  };
  // Refused expressions include a Z without a time, unknown words and units, month 13, hour 25 and
  // absolute ISO dates, which must be written relatively.
  for (const Case& c : cases) {
    const auto resolved = standin::resolveSeedDate(c.text, today);
    if (!c.date) {
      EXPECT_FALSE(resolved) << c.text;
      continue;
    }
    ASSERT_TRUE(resolved) << c.text;
    EXPECT_EQ(standin::isoDate(resolved->day), c.date) << c.text;
    EXPECT_EQ(resolved->minutes, c.minutes) << c.text;
    EXPECT_EQ(resolved->utc, c.utc) << c.text;
  }
}

// Fills a new calendar with 6000 all-day events and pages through them at the maximum of 2500: the
// pages must hold 2500, 2500 and 1000 items with 6000 distinct ids, and only the last page carries
// nextSyncToken.
TEST_F(StandinTest, SixThousandEventsArriveInThreePages) {
  const auto created = api("POST", "/calendar/v3/calendars", Json{{"summary", "대량 일정"}});
  ASSERT_EQ(created.status, 200);
  const std::string id = json(created)["id"];
  std::vector<Json> events;
  for (int i = 0; i < 6000; ++i)
    events.push_back({{"summary", "일정 " + std::to_string(i)},
                      {"start", {{"date", "2025-03-12"}}}, {"end", {{"date", "2025-03-13"}}}});
  // addEvents loads the events directly into the server, avoiding 6000 HTTP inserts.
  ASSERT_TRUE(server_->addEvents(id, events));

  std::set<std::string> ids;
  std::vector<size_t> pages;
  std::string pageToken;
  do {
    std::string path = "/calendar/v3/calendars/" + base::urlEncode(id) + "/events?maxResults=2500";
    if (!pageToken.empty()) path += "&pageToken=" + base::urlEncode(pageToken);
    const auto page = api("GET", path);
    ASSERT_EQ(page.status, 200) << page.body;
    const Json body = json(page);
    pages.push_back(body["items"].size());
    for (const Json& event : body["items"]) ids.insert(event["id"]);
    pageToken = body.value("nextPageToken", "");
    // A page has either nextPageToken or nextSyncToken, never both and never neither.
    EXPECT_EQ(body.contains("nextSyncToken"), pageToken.empty());
  } while (!pageToken.empty() && pages.size() < 10);
  EXPECT_EQ(pages, (std::vector<size_t>{2500, 2500, 1000}));
  EXPECT_EQ(ids.size(), 6000u);

  // A smaller maxResults is honoured, and a page token the server did not issue is refused with
  // 400.
  EXPECT_EQ(json(api("GET", "/calendar/v3/calendars/" + base::urlEncode(id) + "/events?maxResults=10"))["items"].size(), 10u);
  EXPECT_EQ(api("GET", "/calendar/v3/calendars/" + base::urlEncode(id) + "/events?pageToken=garbage").status, 400);
}

// 130 new tasks fetched at maxResults=100 must come as a page of 100 and a last page of 30 with no
// nextPageToken.
TEST_F(StandinTest, TasksArePagedByAHundred) {
  const auto list = api("POST", "/tasks/v1/users/@me/lists", Json{{"title", "많은 할 일"}});
  const std::string path = "/tasks/v1/lists/" + json(list)["id"].get<std::string>() + "/tasks";
  for (int i = 0; i < 130; ++i) ASSERT_EQ(api("POST", path, Json{{"title", "할 일 " + std::to_string(i)}}).status, 200);
  const Json first = json(api("GET", path + "?maxResults=100"));
  EXPECT_EQ(first["items"].size(), 100u);
  const Json second = json(api("GET", path + "?maxResults=100&pageToken=" + first["nextPageToken"].get<std::string>()));
  EXPECT_EQ(second["items"].size(), 30u);
  EXPECT_FALSE(second.contains("nextPageToken"));
}

// One event through insert, PUT, PATCH, GET and DELETE: sequence starts at 0 and rises by one per
// write (1 after PUT, 2 after PATCH), the etag changes, and a second delete of the same id answers
// 410 instead of 404.
TEST_F(StandinTest, EventInsertUpdateDeleteRoundTrip) {
  const std::string events = "/calendar/v3/calendars/" + base::urlEncode(kPrimary) + "/events";
  const Json body = {{"summary", "회의"}, {"description", "안건 정리"},
                     {"start", {{"dateTime", "2025-03-20T10:00:00+09:00"}, {"timeZone", "Asia/Seoul"}}},
                     {"end", {{"dateTime", "2025-03-20T11:00:00+09:00"}, {"timeZone", "Asia/Seoul"}}}};
  const auto inserted = api("POST", events + "?sendNotifications=true", body);
  ASSERT_EQ(inserted.status, 200) << inserted.body;
  const Json event = json(inserted);
  const std::string id = event["id"];
  EXPECT_FALSE(id.empty());
  EXPECT_EQ(event["status"], "confirmed");
  EXPECT_EQ(event["sequence"], 0);
  EXPECT_EQ(event["summary"], "회의");

  Json changed = body;
  changed["summary"] = "회의 (변경)";
  const Json updated = json(api("PUT", events + "/" + id, changed));
  EXPECT_EQ(updated["summary"], "회의 (변경)");
  EXPECT_EQ(updated["sequence"], 1);
  EXPECT_NE(updated["etag"], event["etag"]);

  const Json patched = json(api("PATCH", events + "/" + id, Json{{"location", "7층"}}));
  EXPECT_EQ(patched["location"], "7층");
  // PATCH left the description from the insert in place while adding the location.
  EXPECT_EQ(patched["description"], "안건 정리");
  EXPECT_EQ(patched["sequence"], 2);
  EXPECT_EQ(json(api("GET", events + "/" + id))["location"], "7층");

  // The delete is answered with 204 and no body; afterwards the event must be absent from a normal
  // listing.
  EXPECT_EQ(api("DELETE", events + "/" + id).status, 204);
  EXPECT_EQ(api("DELETE", events + "/" + id).status, 410);
  const Json listed = json(api("GET", events + "?maxResults=2500"));
  for (const Json& item : listed["items"]) EXPECT_NE(item["id"], id);

  // An id that never existed gives 404 with reason notFound in the error body.
  const auto missing = api("GET", events + "/nosuchevent");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(json(missing)["error"]["code"], 404);
  EXPECT_EQ(json(missing)["error"]["errors"][0]["reason"], "notFound");
}

// Deleting one instance of a recurring series answers 204 and leaves a cancelled instance that can
// still be fetched, pointing back at its series and original start. An id whose suffix is not a
// full start stamp gives 404.
TEST_F(StandinTest, DeletingAnInstanceCancelsItInTheSeries) {
  const std::string events = "/calendar/v3/calendars/primary/events";
  EXPECT_EQ(api("DELETE", events + "/3kq9c1v5m7n2p4r6s8t0u1a2b4_20250310T003000Z").status, 204);
  const Json instance = json(api("GET", events + "/3kq9c1v5m7n2p4r6s8t0u1a2b4_20250310T003000Z"));
  EXPECT_EQ(instance["status"], "cancelled");
  EXPECT_EQ(instance["recurringEventId"], "3kq9c1v5m7n2p4r6s8t0u1a2b4");
  EXPECT_EQ(instance["originalStartTime"]["dateTime"], "2025-03-10T00:30:00Z");
  EXPECT_EQ(api("DELETE", events + "/3kq9c1v5m7n2p4r6s8t0u1a2b4_2025").status, 404);
}

// Every refused request answers JSON whose error.code equals the HTTP status: 403 for writes to
// the read-only holiday calendar, 400 for malformed bodies, parameters or dates, and 404 for
// unknown calendars, lists and routes.
TEST_F(StandinTest, WriteErrorsUseGoogleShapes) {
  const std::string primary = "/calendar/v3/calendars/primary/events";
  const std::string holiday = "/calendar/v3/calendars/" + base::urlEncode("ko.south_korea#holiday@group.v.calendar.google.com") + "/events";
  // A valid all-day body, so its case is refused only because of the target calendar.
  const Json timed = {{"summary", "x"}, {"start", {{"date", "2025-03-20"}}}, {"end", {{"date", "2025-03-21"}}}};
  struct Case {
    const char* name;
    std::string method, path, body;
    int status;
  };
  const Case cases[] = {
      {"reader calendar", "POST", holiday, timed.dump(), 403},
      {"no end", "POST", primary, R"({"summary":"x","start":{"date":"2025-03-20"}})", 400},
      {"end before start", "POST", primary,
       R"({"start":{"date":"2025-03-20"},"end":{"date":"2025-03-10"}})", 400},
      {"bad date", "POST", primary, R"({"start":{"date":"2025-13-45"},"end":{"date":"2025-13-46"}})", 400},
      {"not JSON", "POST", primary, "{summary", 400},
      {"number summary", "POST", primary,
       R"({"summary":5,"start":{"date":"2025-03-20"},"end":{"date":"2025-03-21"}})", 400},
      {"number status", "PATCH", primary + "/3kq9c1v5m7n2p4r6s8t0u1a2b4", R"({"status":1})", 400},
      {"number task title", "POST", "/tasks/v1/lists/@default/tasks", R"({"title":["x"]})", 400},
      {"array body", "PUT", primary + "/nosuch", "[]", 400},
      {"string where object", "POST", "/calendar/v3/calendars", R"({"summary": 5})", 400},
      {"bad maxResults", "GET", primary + "?maxResults=-5", "", 400},
      {"word maxResults", "GET", primary + "?maxResults=abc", "", 400},
      {"bad timeMin", "GET", primary + "?timeMin=yesterday", "", 400},
      {"bad clock in timeMin", "GET", primary + "?timeMin=2025-03-01T25:99:00Z", "", 400},
      {"unknown calendar", "GET", "/calendar/v3/calendars/nobody/events", "", 404},
      {"unknown list", "GET", "/tasks/v1/lists/nolist/tasks", "", 404},
      {"bad task due", "POST", "/tasks/v1/lists/@default/tasks", R"({"title":"x","due":"soon"})", 400},
      {"primary delete", "DELETE", "/calendar/v3/calendars/primary", "", 400},
      {"unknown path", "GET", "/calendar/v3/nothing/here", "", 404},
  };
  // Each case is sent with token_, so refusals come from the request itself and not from
  // authorisation.
  for (const Case& c : cases) {
    const auto answer = send(c.method, c.path, c.body, token_);
    EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
    ASSERT_NO_THROW(json(answer)) << c.name;
    EXPECT_EQ(json(answer)["error"]["code"], c.status) << c.name;
  }
  // A listing still succeeds after all the refused writes, so none of them left a broken event
  // behind.
  EXPECT_EQ(api("GET", primary + "?q=x").status, 200);  // nothing bad was stored
}

// Creating a calendar gives an owner entry in the calendar list; setting colorId 5 fills
// backgroundColor from the colour table; the calendar can be renamed and deleted, which removes
// its entry. Then colours, tasks and task lists are checked the same way.
TEST_F(StandinTest, CalendarAndTaskListWrites) {
  const Json calendar = json(api("POST", "/calendar/v3/calendars", Json{{"summary", "독서 모임"}, {"timeZone", "Asia/Seoul"}}));
  const std::string id = calendar["id"];
  EXPECT_TRUE(id.ends_with("@group.calendar.google.com"));
  const std::string entry = "/calendar/v3/users/me/calendarList/" + base::urlEncode(id);
  EXPECT_EQ(json(api("GET", entry))["accessRole"], "owner");
  const Json coloured = json(api("PUT", entry, Json{{"colorId", "5"}}));
  EXPECT_EQ(coloured["backgroundColor"], "#ff7537");
  EXPECT_EQ(json(api("PUT", "/calendar/v3/calendars/" + base::urlEncode(id), Json{{"summary", "독서"}}))["summary"], "독서");
  EXPECT_EQ(api("DELETE", "/calendar/v3/calendars/" + base::urlEncode(id)).status, 204);
  EXPECT_EQ(api("GET", entry).status, 404);

  // fields=event limits the colours answer to the event palette, which holds 11 colours.
  const Json colors = json(api("GET", "/calendar/v3/colors?fields=event"));
  EXPECT_TRUE(colors.contains("event"));
  EXPECT_FALSE(colors.contains("calendar"));
  EXPECT_EQ(colors["event"].size(), 11u);

  const std::string tasks = "/tasks/v1/lists/@default/tasks";
  const Json task = json(api("POST", tasks, Json{{"title", "우산 챙기기"}, {"due", "2025-03-14T00:00:00.000Z"}}));
  EXPECT_EQ(task["status"], "needsAction");
  // PUT with status completed must also set the completed timestamp.
  const Json done = json(api("PUT", tasks + "/" + task["id"].get<std::string>(),
                             Json{{"title", "우산 챙기기"}, {"status", "completed"}}));
  EXPECT_EQ(done["status"], "completed");
  EXPECT_TRUE(done.contains("completed"));
  EXPECT_EQ(api("DELETE", tasks + "/" + task["id"].get<std::string>()).status, 204);
  EXPECT_EQ(api("GET", tasks + "/" + task["id"].get<std::string>()).status, 404);

  const Json list = json(api("POST", "/tasks/v1/users/@me/lists", Json{{"title", "여행 준비"}}));
  const std::string listPath = "/tasks/v1/users/@me/lists/" + list["id"].get<std::string>();
  EXPECT_EQ(json(api("PUT", listPath, Json{{"title", "여행"}}))["title"], "여행");
  EXPECT_EQ(api("DELETE", listPath).status, 204);
  EXPECT_EQ(api("GET", listPath).status, 404);
}

// Injects faults and checks their effect and the log: a status fault applies once by default, a
// cut fault closes the connection, a delay fault outlasts a short client timeout, and count 2
// repeats a 401 twice. Control routes never appear in the log.
TEST_F(StandinTest, FaultsAndTheRequestLog) {
  const auto inject = [&](const Json& fault) { ASSERT_EQ(send("POST", "/__standin/fault", fault.dump()).status, 200); };
  inject({{"path", "/calendar/v3/colors"}, {"status", 500}});
  const auto failed = api("GET", "/calendar/v3/colors?fields=calendar");
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(json(failed)["error"]["code"], 500);
  EXPECT_EQ(api("GET", "/calendar/v3/colors?fields=calendar").status, 200);  // count 1 by default

  // A trailing '*' in the path matches every route under /tasks/v1/, and the method limits the
  // fault to GETs.
  inject({{"path", "/tasks/v1/*"}, {"method", "GET"}, {"cut", true}});
  const auto cut = api("GET", "/tasks/v1/users/@me/lists");
  EXPECT_FALSE(cut.transportOk);

  inject({{"path", "/calendar/v3/colors"}, {"delayMs", 600}});
  base::HttpRequest slow;
  slow.url = server_->baseUrl() + "/calendar/v3/colors";
  slow.headers.emplace_back("Authorization", "Bearer " + token_);
  // 200 ms is less than the 600 ms delay, so the client gives up and the transport fails.
  slow.totalTimeoutMs = 200;
  EXPECT_FALSE(base::CurlHttpClient().send(slow).transportOk);

  inject({{"path", "/calendar/v3/users/me/calendarList"}, {"status", 401}, {"count", 2}});
  EXPECT_EQ(api("GET", "/calendar/v3/users/me/calendarList").status, 401);
  EXPECT_EQ(api("GET", "/calendar/v3/users/me/calendarList").status, 401);
  EXPECT_EQ(api("GET", "/calendar/v3/users/me/calendarList").status, 200);
  // The delayed request is still being answered; waiting for it puts its log entry, the last one
  // expected, in place before the log is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));  // the slow answer goes out

  std::vector<std::string> seen;
  const Json log = json(send("GET", "/__standin/log"));
  for (const Json& entry : log["items"])
    seen.push_back(entry["method"].get<std::string>() + " " + entry["path"].get<std::string>() + " " +
                   entry["query"].get<std::string>() + " " + std::to_string(entry["status"].get<int>()));
  // A cut request is logged with status 0; calls without a query have an empty query, hence the
  // two spaces.
  const std::vector<std::string> expected = {
      "GET /calendar/v3/colors fields=calendar 500",
      "GET /calendar/v3/colors fields=calendar 200",
      "GET /tasks/v1/users/@me/lists  0",
      "GET /calendar/v3/users/me/calendarList  401",
      "GET /calendar/v3/users/me/calendarList  401",
      "GET /calendar/v3/users/me/calendarList  200",
      "GET /calendar/v3/colors  200",
  };
  EXPECT_EQ(seen, expected);

  // Only the last line of the file is kept; it belongs to the slow colours request answered last.
  std::ifstream file(logFile_);
  std::string line, lastLine;
  while (std::getline(file, line)) lastLine = line;
  EXPECT_EQ(Json::parse(lastLine)["status"], 200);

  // Reset empties the in-memory log; a fault without a path is refused with 400.
  EXPECT_EQ(send("POST", "/__standin/reset", "{}").status, 200);
  EXPECT_TRUE(json(send("GET", "/__standin/log"))["items"].empty());
  EXPECT_EQ(send("POST", "/__standin/fault", R"({"status": 500})").status, 400);
}

// A fault may answer a page that is not JSON (a proxy's, a broken one) and
// add headers such as Retry-After.
TEST_F(StandinTest, FaultsSendRawTextAndExtraHeaders) {
  // Same helper as in FaultsAndTheRequestLog; each injected fault applies once here.
  const auto inject = [&](const Json& fault) { ASSERT_EQ(send("POST", "/__standin/fault", fault.dump()).status, 200); };
  // A "text" fault sends the string as the body, with an HTML Content-Type, instead of a JSON
  // error.
  inject({{"path", "/calendar/v3/colors"}, {"status", 200}, {"text", "<html><body>점검 중</body></html>"}});
  const auto page = api("GET", "/calendar/v3/colors");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<html><body>점검 중</body></html>");
  EXPECT_TRUE(page.header("Content-Type").starts_with("text/html")) << page.header("Content-Type");

  // Extra headers are added to the answer while the body keeps the JSON error shape with the
  // fault's status.
  inject({{"path", "/calendar/v3/colors"}, {"status", 429}, {"headers", {{"Retry-After", "7"}}}});
  const auto limited = api("GET", "/calendar/v3/colors");
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.header("Retry-After"), "7");
  EXPECT_EQ(json(limited)["error"]["code"], 429);

  // "headers" must be an object of names and values, and "text" must be a string; anything else is
  // refused when injected.
  EXPECT_EQ(send("POST", "/__standin/fault", R"({"path": "/x", "status": 500, "headers": ["Retry-After"]})").status, 400);
  EXPECT_EQ(send("POST", "/__standin/fault", R"({"path": "/x", "status": 500, "text": 5})").status, 400);
}

// One item of each kind: its etag changes with every write, a stale etag in
// If-Match is refused with 412 and "*" always passes.
TEST_F(StandinTest, EtagsChangeOnWritesAndIfMatchRefusesStaleOnes) {
  // Builds one calendar, event, task list and task; the ids are read from the creation answers and
  // used in the cases below.
  const std::string calendarId = json(api("POST", "/calendar/v3/calendars", Json{{"summary", "독서 모임"}}))["id"];
  const std::string calendar = "/calendar/v3/calendars/" + base::urlEncode(calendarId);
  const std::string eventId =
      json(api("POST", calendar + "/events",
               Json{{"summary", "모임"}, {"start", {{"date", "2025-03-20"}}}, {"end", {{"date", "2025-03-21"}}}}))["id"];
  const std::string listId = json(api("POST", "/tasks/v1/users/@me/lists", Json{{"title", "여행 준비"}}))["id"];
  const std::string list = "/tasks/v1/users/@me/lists/" + listId;
  const std::string taskId = json(api("POST", "/tasks/v1/lists/" + listId + "/tasks", Json{{"title", "여권"}}))["id"];

  struct Case {
    const char* name;
    std::string path;
    Json patch;
  };
  // In this order the deletes leave each later item in place.
  const Case cases[] = {
      {"task", "/tasks/v1/lists/" + listId + "/tasks/" + taskId, {{"title", "여권 챙기기"}}},
      {"event", calendar + "/events/" + eventId, {{"summary", "독서 모임"}}},
      {"task list", list, {{"title", "여행"}}},
      {"calendar-list entry", "/calendar/v3/users/me/calendarList/" + base::urlEncode(calendarId), {{"colorId", "3"}}},
      {"calendar", calendar, {{"description", "매달 첫째 주"}}},
  };
  // For each kind: GET gives a quoted etag also sent as the ETag header; a PATCH with that etag
  // changes it; then the old etag is refused for PATCH, PUT and DELETE, a list containing the
  // current etag passes, and "*" deletes the item.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = api("GET", c.path);
    ASSERT_EQ(read.status, 200) << read.body;
    const std::string first = json(read)["etag"];
    EXPECT_TRUE(first.size() > 2 && first.front() == '"' && first.back() == '"') << first;
    EXPECT_EQ(read.header("ETag"), first);

    const auto patched = apiIf(first, "PATCH", c.path, c.patch);
    ASSERT_EQ(patched.status, 200) << patched.body;
    const std::string second = json(patched)["etag"];
    EXPECT_NE(second, first);
    EXPECT_EQ(json(api("GET", c.path))["etag"], second);

    for (const char* method : {"PATCH", "PUT", "DELETE"}) {
      // DELETE is sent with a null Json, so no body and no Content-Type go with it.
      const auto stale = apiIf(first, method, c.path, std::string(method) == "DELETE" ? Json() : c.patch);
      EXPECT_EQ(stale.status, 412) << method;
      EXPECT_EQ(json(stale)["error"]["code"], 412);
      EXPECT_EQ(json(stale)["error"]["message"], "Precondition Failed");
      // The 412 body has Google's full error shape, down to the If-Match header named as its
      // location.
      EXPECT_EQ(json(stale)["error"]["errors"][0],
                (Json{{"domain", "global"}, {"reason", "conditionNotMet"}, {"message", "Precondition Failed"},
                      {"locationType", "header"}, {"location", "If-Match"}}));
    }
    EXPECT_EQ(json(api("GET", c.path))["etag"], second);  // refused writes changed nothing
    // If-Match may list several etags; the write passes when any one matches the current etag.
    EXPECT_EQ(apiIf("\"1\", " + second, "PATCH", c.path, c.patch).status, 200);  // one of a list matches
    EXPECT_EQ(apiIf("*", "DELETE", c.path).status, 204);
  }
  // The last case deleted the calendar itself, so it must now be gone.
  EXPECT_EQ(api("GET", calendar).status, 404);
}

// After a delete, the same id answers 410 with reason "deleted" even when If-Match is "*", while
// an id that never existed answers 404 with notFound.
TEST_F(StandinTest, DeletedEventsAnswer410AndUnknownOnes404) {
  const std::string events = "/calendar/v3/calendars/primary/events";
  const std::string id = json(api("POST", events, Json{{"summary", "x"}, {"start", {{"date", "2025-03-20"}}},
                                                       {"end", {{"date", "2025-03-21"}}}}))["id"];
  EXPECT_EQ(api("DELETE", events + "/" + id).status, 204);
  struct Case {
    std::string id, ifMatch;
    int status;
    const char* reason;
  };
  const Case cases[] = {{id, "", 410, "deleted"}, {id, "*", 410, "deleted"}, {"nosuchevent0", "", 404, "notFound"}};
  for (const Case& c : cases) {
    const auto answer = apiIf(c.ifMatch, "DELETE", events + "/" + c.id);
    EXPECT_EQ(answer.status, c.status) << c.id;
    EXPECT_EQ(reasonOf(answer), c.reason) << c.id;
  }
}

// Sequence may arrive as a number or a numeric string and is stored as an integer. Starting from
// 3: a PATCH without it gives 4, "7" gives 7, and sending 7 again gives 8. A lower value, a word,
// a bool, an oversized or negative number is refused with 400 and leaves 8 stored.
TEST_F(StandinTest, SequenceIsANumberThatNeverGoesBack) {
  const std::string events = "/calendar/v3/calendars/primary/events";
  const Json body = {{"summary", "x"}, {"sequence", "3"}, {"start", {{"date", "2025-03-20"}}},
                     {"end", {{"date", "2025-03-21"}}}};
  const Json inserted = json(api("POST", events, body));
  EXPECT_EQ(inserted["sequence"], 3);
  const std::string path = events + "/" + inserted["id"].get<std::string>();
  struct Case {
    Json sequence;
    int status;
    int stored;
  };
  const Case cases[] = {{nullptr, 200, 4}, {"7", 200, 7}, {7, 200, 8},         {2, 400, 8},
                        {"two", 400, 8}, {true, 400, 8}, {99999999999, 400, 8}, {"-9", 400, 8}};
  for (const Case& c : cases) {
    Json patch = {{"location", "7층"}};
    // A null sequence in the case table means the member is left out of the patch.
    if (!c.sequence.is_null()) patch["sequence"] = c.sequence;
    EXPECT_EQ(api("PATCH", path, patch).status, c.status) << c.sequence;
    const Json stored = json(api("GET", path))["sequence"];
    EXPECT_TRUE(stored.is_number_integer()) << stored;
    EXPECT_EQ(stored, c.stored) << c.sequence;
  }
}

// PATCH changes only the members sent; PUT replaces the writable ones.
TEST_F(StandinTest, PatchKeepsTheMembersNotSent) {
  const std::string entry = "/calendar/v3/users/me/calendarList/" + base::urlEncode(kPrimary);
  const Json settings = {{"notifications", {{{"type", "eventCreation"}, {"method", "email"}}}}};
  ASSERT_EQ(api("PATCH", entry, Json{{"notificationSettings", settings}}).status, 200);
  const Json reminders = json(api("GET", entry))["defaultReminders"];
  ASSERT_FALSE(reminders.empty());

  const std::string event = "/calendar/v3/calendars/primary/events/3kq9c1v5m7n2p4r6s8t0u1a2b4";
  const Json before = json(api("GET", event));
  struct Case {
    std::string path;
    Json patch;
    std::vector<std::pair<std::string, Json>> kept;
  };
  // First case: patching RGB colours keeps colorId at 14; second: patching colorId keeps reminders
  // and settings; third: patching an event's colour keeps its summary, reminders, recurrence and
  // location.
  const Case cases[] = {
      {entry, {{"backgroundColor", "#123456"}, {"foregroundColor", "#ffffff"}},
       {{"defaultReminders", reminders}, {"notificationSettings", settings}, {"colorId", "14"}}},
      {entry, {{"colorId", "7"}}, {{"defaultReminders", reminders}, {"notificationSettings", settings}}},
      {event, {{"colorId", "5"}},
       {{"summary", before["summary"]}, {"reminders", before["reminders"]}, {"recurrence", before["recurrence"]},
        {"location", before["location"]}}},
  };
  for (const Case& c : cases) {
    const auto patched = api("PATCH", c.path, c.patch);
    ASSERT_EQ(patched.status, 200) << patched.body;
    const Json now = json(api("GET", c.path));
    for (const auto& [key, value] : c.patch.items()) EXPECT_EQ(now[key], value) << key;
    for (const auto& [key, value] : c.kept) EXPECT_EQ(now[key], value) << c.patch << " " << key;
  }
  // After colorId 7 is set without RGB values, backgroundColor comes from the colour table.
  EXPECT_EQ(json(api("GET", entry))["backgroundColor"], "#42d692");  // colorId 7 without RGB colours

  const std::string task = "/tasks/v1/lists/@default/tasks/" +
                           json(api("POST", "/tasks/v1/lists/@default/tasks",
                                    Json{{"title", "보고서"}, {"notes", "초안"}, {"due", "2025-03-14T00:00:00.000Z"}}))["id"]
                               .get<std::string>();
  // PATCH to completed keeps notes and due; the PUT below replaces the task, so notes not sent are
  // dropped.
  const Json done = json(api("PATCH", task, Json{{"status", "completed"}}));
  EXPECT_EQ(done["notes"], "초안");
  EXPECT_EQ(done["due"], "2025-03-14T00:00:00.000Z");
  const Json replaced = json(api("PUT", task, Json{{"title", "보고서"}, {"status", "completed"}}));
  EXPECT_FALSE(replaced.contains("notes"));
}

// A sync token from a full listing yields only later changes: none at first, then exactly the
// added, the patched and the deleted event, the deleted one as a cancelled stub without its
// summary. Tokens that are garbage, expired, from another calendar or altered are refused with 410
// fullSyncRequired.
TEST_F(StandinTest, SyncTokensListOnlyTheChangesSince) {
  const std::string events = "/calendar/v3/calendars/primary/events";
  const Json full = json(api("GET", events + "?maxResults=2500"));
  ASSERT_TRUE(full.contains("nextSyncToken"));
  const std::string token = full["nextSyncToken"];
  const Json unchanged = json(api("GET", events + "?syncToken=" + base::urlEncode(token)));
  EXPECT_TRUE(unchanged["items"].empty());

  const Json slot = {{"start", {{"date", "2025-03-20"}}}, {"end", {{"date", "2025-03-21"}}}};
  Json added = slot;
  added["summary"] = "새 일정";
  const std::string addedId = json(api("POST", events, added))["id"];
  // Items 6 and 7 are any two seeded events; the seed must hold at least eight events on the
  // primary calendar.
  const std::string changedId = full["items"][6]["id"];
  const std::string deletedId = full["items"][7]["id"];
  ASSERT_EQ(api("PATCH", events + "/" + changedId, Json{{"summary", "바뀐 일정"}}).status, 200);
  ASSERT_EQ(api("DELETE", events + "/" + deletedId).status, 204);

  const Json changes = json(api("GET", events + "?syncToken=" + base::urlEncode(token)));
  std::map<std::string, Json> byId;
  for (const Json& item : changes["items"]) byId[item["id"]] = item;
  ASSERT_EQ(byId.size(), 3u) << changes.dump(1);
  EXPECT_EQ(byId[addedId]["summary"], "새 일정");
  EXPECT_EQ(byId[changedId]["summary"], "바뀐 일정");
  const Json& gone = byId[deletedId];
  EXPECT_EQ(gone["status"], "cancelled");
  EXPECT_TRUE(gone.contains("etag") && gone.contains("updated"));
  EXPECT_FALSE(gone.contains("summary"));
  ASSERT_TRUE(changes.contains("nextSyncToken"));
  EXPECT_TRUE(json(api("GET", events + "?syncToken=" + base::urlEncode(changes["nextSyncToken"].get<std::string>())))["items"].empty());

  // Tokens the server cannot continue from.
  const std::string otherCalendar =
      json(api("GET", "/calendar/v3/calendars/" + base::urlEncode("addressbook#contacts@group.v.calendar.google.com") +
                          "/events"))["nextSyncToken"];
  // Expiring invalidates every sync token issued so far, including token; fresh is taken after the
  // expiry and stays valid.
  server_->expireSyncTokens();
  const std::string fresh = json(api("GET", events + "?maxResults=2500"))["nextSyncToken"];
  for (const std::string& bad : {std::string("garbage"), token, otherCalendar, fresh + "x"}) {
    const auto refused = api("GET", events + "?syncToken=" + base::urlEncode(bad));
    EXPECT_EQ(refused.status, 410) << bad;
    EXPECT_EQ(reasonOf(refused), "fullSyncRequired") << bad;
  }
  EXPECT_EQ(api("GET", events + "?syncToken=" + base::urlEncode(fresh)).status, 200);
  // A sync token cannot be combined with timeMin; that combination is a 400, not a 410.
  EXPECT_EQ(api("GET", events + "?timeMin=2025-03-01T00:00:00Z&syncToken=" + base::urlEncode(fresh)).status, 400);
}

// updatedMin returns only tasks changed after the mark; deleted ones appear only with showDeleted
// and carry deleted=true. The clear call hides completed tasks, which return with showHidden.
TEST_F(StandinTest, TasksFilterByUpdatedMinAndShowDeletedOrHidden) {
  const std::string tasks = "/tasks/v1/lists/@default/tasks";
  const Json seeded = json(api("GET", tasks + "?maxResults=100"));
  // The sleeps put the mark strictly between the seeded updates and the changes below, so
  // millisecond timestamps cannot tie.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::string mark = standin::rfc3339(standin::nowMillis());
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::string changed = seeded["items"][0]["id"], deleted = seeded["items"][1]["id"];
  ASSERT_EQ(api("PATCH", tasks + "/" + changed, Json{{"notes", "수정"}}).status, 200);
  ASSERT_EQ(api("DELETE", tasks + "/" + deleted).status, 204);
  ASSERT_EQ(api("POST", "/tasks/v1/lists/@default/clear").status, 204);  // hides the completed ones

  const auto ids = [&](const std::string& query) {
    std::map<std::string, Json> out;
    const auto answer = api("GET", tasks + "?maxResults=100&" + query);
    EXPECT_EQ(answer.status, 200) << query << ": " << answer.body;
    const Json body = json(answer);
    for (const Json& task : body["items"]) out[task["id"]] = task;
    return out;
  };
  const std::string since = "updatedMin=" + base::urlEncode(mark);
  EXPECT_EQ(ids(since).size(), 1u);
  EXPECT_TRUE(ids(since).count(changed));
  const auto withDeleted = ids(since + "&showDeleted=true");
  ASSERT_EQ(withDeleted.size(), 2u);
  EXPECT_EQ(withDeleted.at(deleted)["deleted"], true);
  for (const auto& [id, task] : withDeleted) EXPECT_TRUE(task.contains("updated"));

  size_t completed = 0;
  for (const Json& task : seeded["items"]) completed += task["status"] == "completed";
  ASSERT_GT(completed, 0u);
  // A plain listing drops the deleted task and every completed one hidden by the clear.
  EXPECT_EQ(ids("").size(), seeded["items"].size() - 1 - completed);
  EXPECT_EQ(ids("showHidden=true").size(), seeded["items"].size() - 1);
  EXPECT_EQ(ids("showHidden=true&showDeleted=true").size(), seeded["items"].size());
  EXPECT_EQ(api("GET", tasks + "?updatedMin=yesterday").status, 400);
}

// Removing a calendar-list entry hides the calendar from the list, while the calendar and its
// events remain and a sync token reports the entry as deleted. Re-adding by id restores it.
// Deleting the calendar itself is refused for the read-only and primary calendars.
TEST_F(StandinTest, RemovingAListEntryKeepsTheCalendarButOnlyOwnersDelete) {
  const std::string family = "c_1f8d4e6a9b2c3d5e7f0a1b2c3d4e5f6a@group.calendar.google.com";
  const std::string list = "/calendar/v3/users/me/calendarList";
  const std::string token = json(api("GET", list))["nextSyncToken"];

  EXPECT_EQ(api("DELETE", list + "/" + base::urlEncode(family)).status, 204);
  EXPECT_EQ(api("GET", list + "/" + base::urlEncode(family)).status, 404);
  EXPECT_EQ(api("GET", "/calendar/v3/calendars/" + base::urlEncode(family)).status, 200);
  EXPECT_FALSE(json(api("GET", "/calendar/v3/calendars/" + base::urlEncode(family) + "/events"))["items"].empty());
  const Json entries = json(api("GET", list));
  for (const Json& entry : entries["items"]) EXPECT_NE(entry["id"], family);
  const Json removals = json(api("GET", list + "?syncToken=" + base::urlEncode(token)));
  ASSERT_EQ(removals["items"].size(), 1u);
  EXPECT_EQ(removals["items"][0]["id"], family);
  EXPECT_EQ(removals["items"][0]["deleted"], true);

  const auto back = api("POST", list, Json{{"id", family}});
  ASSERT_EQ(back.status, 200) << back.body;
  EXPECT_EQ(api("GET", list + "/" + base::urlEncode(family)).status, 200);

  struct Case {
    std::string id;
    int status;
    const char* reason;
  };
  const Case cases[] = {
      {"ko.south_korea#holiday@group.v.calendar.google.com", 403, "forbidden"},
      {"addressbook#contacts@group.v.calendar.google.com", 403, "forbidden"},
      {"primary", 400, "cannotDeletePrimaryCalendar"},
      {family, 204, ""},
  };
  for (const Case& c : cases) {
    const auto answer = api("DELETE", "/calendar/v3/calendars/" + base::urlEncode(c.id));
    EXPECT_EQ(answer.status, c.status) << c.id;
    EXPECT_EQ(reasonOf(answer), c.reason) << c.id;
  }
  EXPECT_EQ(api("GET", "/calendar/v3/calendars/" + base::urlEncode(family)).status, 404);
  // The refused delete left the holiday calendar in place.
  EXPECT_EQ(api("GET", "/calendar/v3/calendars/" + base::urlEncode(cases[0].id)).status, 200);
}

// Each list method has its own maximum for maxResults: the maximum itself is accepted, while one
// more, far larger, zero, a number that overflows and a word are all refused with invalidParameter
// naming maxResults.
TEST_F(StandinTest, MaxResultsAboveTheMethodsMaximumIsRefused) {
  struct Case {
    std::string path;
    int max;
  };
  const Case cases[] = {
      {"/calendar/v3/users/me/calendarList", 250},
      {"/calendar/v3/calendars/primary/events", 2500},
      {"/tasks/v1/users/@me/lists", 100},
      {"/tasks/v1/lists/@default/tasks", 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(api("GET", c.path + "?maxResults=" + std::to_string(c.max)).status, 200) << c.path;
    for (const std::string& bad : {std::to_string(c.max + 1), std::string("999999"), std::string("0"),
                                   std::string("99999999999999999999"), std::string("ten")}) {
      const auto refused = api("GET", c.path + "?maxResults=" + bad);
      EXPECT_EQ(refused.status, 400) << c.path << " " << bad;
      EXPECT_EQ(reasonOf(refused), "invalidParameter") << c.path << " " << bad;
      EXPECT_EQ(json(refused)["error"]["errors"][0]["location"], "maxResults");
    }
  }
}

// Short and empty pages still lead, token by token, to every item.
TEST_F(StandinTest, UnevenPagesStillHoldEveryItem) {
  // Follows page tokens until none is left and returns the ids in order, recording each page's
  // size; the limit of 200 pages stops a token that never ends.
  const auto collect = [&](const std::string& path, std::vector<size_t>& sizes) {
    std::vector<std::string> ids;
    std::string token;
    do {
      const auto answer = api("GET", path + (token.empty() ? "" : "&pageToken=" + base::urlEncode(token)));
      EXPECT_EQ(answer.status, 200) << answer.body;
      const Json body = json(answer);
      sizes.push_back(body["items"].size());
      for (const Json& item : body["items"]) ids.push_back(item["id"]);
      token = body.value("nextPageToken", "");
      // Only calendar routes return a sync token, and only on the last page.
      EXPECT_EQ(body.contains("nextSyncToken"), token.empty() && path.starts_with("/calendar"));
    } while (!token.empty() && sizes.size() < 200);
    return ids;
  };
  struct Case {
    std::string path;
    size_t max;
  };
  const Case cases[] = {
      {"/calendar/v3/users/me/calendarList?maxResults=250", 250},
      {"/calendar/v3/calendars/primary/events?maxResults=2500", 2500},
      {"/calendar/v3/calendars/primary/events?maxResults=2", 2},
      {"/tasks/v1/users/@me/lists?maxResults=100", 100},
      {"/tasks/v1/lists/@default/tasks?maxResults=100", 100},
  };
  for (const Case& c : cases) {
    std::vector<size_t> whole;
    const auto expected = collect(c.path, whole);
    ASSERT_GT(expected.size(), 1u) << c.path;
    // With pageSizes {0, 1, 3} the first page is empty, the second holds one item and the later
    // ones three each, capped by maxResults (so 2 for the maxResults=2 case); the last page may be
    // shorter and is left unchecked.
    control("paging", {{"pageSizes", {0, 1, 3}}});
    std::vector<size_t> sizes;
    EXPECT_EQ(collect(c.path, sizes), expected) << c.path;
    ASSERT_GE(sizes.size(), 3u) << c.path;
    EXPECT_EQ(sizes[0], 0u) << c.path;
    EXPECT_EQ(sizes[1], 1u) << c.path;
    for (size_t i = 2; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], std::min<size_t>(3, c.max)) << c.path;
    // An empty array returns the server to normal paging for the next case.
    control("paging", {{"pageSizes", Json::array()}});
  }
  // A list of only zeros, a negative size and a non-number are refused.
  for (const Json& bad : {Json{0}, Json{-1, 2}, Json{"x"}})
    EXPECT_EQ(send("POST", "/__standin/paging", Json{{"pageSizes", bad}}.dump()).status, 400) << bad;

  // pageSizes in the seed JSON applies from the server's start, without a control call; a separate
  // server keeps the fixture's paging untouched.
  Json seed = Json::parse(std::ifstream(seedPath()));
  seed["pageSizes"] = {0, 2};
  standin::Options options;
  options.seedJson = seed;
  standin::Server uneven(options);
  uneven.start();
  base::HttpRequest request;
  request.url = uneven.baseUrl() + "/calendar/v3/users/me/calendarList";
  request.headers.emplace_back("Authorization", "Bearer " + uneven.issueAccessToken());
  const Json first = Json::parse(base::CurlHttpClient().send(request).body);
  EXPECT_TRUE(first["items"].empty());
  EXPECT_TRUE(first.contains("nextPageToken"));
}

// A token reaches only the APIs its scopes allow: tasks scopes do not open calendar routes and
// back, readonly scopes refuse writes, calendar.events allows events but not the calendar list,
// and unrelated scopes in the list are ignored. Every refusal is 403 insufficientPermissions.
TEST_F(StandinTest, TokensReachOnlyTheirScopes) {
  const std::string google = "https://www.googleapis.com/auth/";
  struct Case {
    std::string scope, method, path;
    Json body;
    int status;
  };
  const Json event = {{"summary", "x"}, {"start", {{"date", "2025-03-20"}}}, {"end", {{"date", "2025-03-21"}}}};
  const Case cases[] = {
      {google + "tasks", "GET", "/calendar/v3/users/me/calendarList", nullptr, 403},
      {google + "tasks", "GET", "/tasks/v1/users/@me/lists", nullptr, 200},
      {google + "calendar", "GET", "/tasks/v1/lists/@default/tasks", nullptr, 403},
      {google + "calendar", "POST", "/calendar/v3/calendars/primary/events", event, 200},
      {google + "calendar.readonly", "GET", "/calendar/v3/calendars/primary/events", nullptr, 200},
      {google + "calendar.readonly", "POST", "/calendar/v3/calendars/primary/events", event, 403},
      {google + "calendar.events", "POST", "/calendar/v3/calendars/primary/events", event, 200},
      {google + "calendar.events", "GET", "/calendar/v3/users/me/calendarList", nullptr, 403},
      {google + "tasks.readonly", "POST", "/tasks/v1/users/@me/lists", Json{{"title", "x"}}, 403},
      {google + "contacts openid " + google + "calendar", "GET", "/calendar/v3/colors", nullptr, 200},
      {"openid email profile", "GET", "/calendar/v3/colors", nullptr, 403},
  };
  for (const Case& c : cases) {
    // A new token is issued with each case's space-separated scope string.
    const auto answer = send(c.method, c.path, c.body.is_null() ? "" : c.body.dump(), server_->issueAccessToken(c.scope));
    EXPECT_EQ(answer.status, c.status) << c.scope << " " << c.method << " " << c.path << ": " << answer.body;
    if (c.status == 403) {
      EXPECT_EQ(reasonOf(answer), "insufficientPermissions");
      // The 403 also names insufficient_scope in WWW-Authenticate.
      EXPECT_NE(answer.header("WWW-Authenticate").find("insufficient_scope"), std::string::npos);
    }
  }
  // The control route issues a scoped token as well, and its scope is enforced the same way.
  const auto viaControl = send("POST", "/__standin/token", Json{{"scope", google + "tasks"}}.dump());
  EXPECT_EQ(send("GET", "/calendar/v3/colors", {}, json(viaControl)["access_token"]).status, 403);
}

// The out-of-band redirect URN is refused with invalid_request and no page showing a code, even
// with auto-approve; an unknown scope gives invalid_scope, and an empty scope is refused too. The
// contacts scope with a loopback redirect is accepted.
TEST_F(StandinTest, AuthorizeRefusesTheOutOfBandRedirectAndUnknownScopes) {
  const auto authorize = [&](const std::string& redirect, const std::string& scope) {
    return send("GET", "/o/oauth2/auth?" + form({{"client_id", kClient}, {"redirect_uri", redirect},
                                                  {"response_type", "code"}, {"scope", scope}}));
  };
  const std::string contacts = "openid https://www.googleapis.com/auth/contacts";
  const auto oob = authorize("urn:ietf:wg:oauth:2.0:oob", contacts);
  EXPECT_EQ(oob.status, 400);
  EXPECT_NE(oob.body.find("invalid_request"), std::string::npos);
  EXPECT_EQ(oob.body.find("id=\"code\""), std::string::npos);
  EXPECT_EQ(authorize("urn:ietf:wg:oauth:2.0:oob", contacts + "&standin_auto_approve=1").status, 400);

  EXPECT_EQ(authorize(redirectUri(), contacts).status, 200);
  const auto unknown = authorize(redirectUri(), "openid https://www.googleapis.com/auth/drive");
  EXPECT_EQ(unknown.status, 400);
  EXPECT_NE(unknown.body.find("invalid_scope"), std::string::npos);
  EXPECT_EQ(authorize(redirectUri(), "").status, 400);
}

TEST_F(StandinTest, FaultsReachWriteRoutes) {
  const std::string events = "/calendar/v3/calendars/primary/events";
  const std::string path = events + "/3kq9c1v5m7n2p4r6s8t0u1a2b4";
  // Reads the event's current summary, to tell whether a write took effect.
  const auto summary = [&] { return json(api("GET", path))["summary"].get<std::string>(); };

  // The second PATCH of any event fails before it takes effect.
  control("fault", {{"path", events + "/*"}, {"method", "PATCH"}, {"status", 500}, {"after", 1}});
  EXPECT_EQ(api("PATCH", path, Json{{"summary", "하나"}}).status, 200);
  const auto failed = api("PATCH", path, Json{{"summary", "둘"}});
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(json(failed)["error"]["code"], 500);
  EXPECT_EQ(summary(), "하나");
  EXPECT_EQ(api("PATCH", path, Json{{"summary", "셋"}}).status, 200);

  // A 401 fault on a write still carries a WWW-Authenticate header.
  control("fault", {{"path", "/tasks/v1/lists/*/tasks"}, {"method", "POST"}, {"status", 401}});
  const auto expired = api("POST", "/tasks/v1/lists/@default/tasks", Json{{"title", "x"}});
  EXPECT_EQ(expired.status, 401);
  EXPECT_FALSE(expired.header("WWW-Authenticate").empty());

  // The write goes through; only its answer is lost.
  control("fault", {{"path", path}, {"method", "PATCH"}, {"cut", true}, {"apply", true}});
  EXPECT_FALSE(api("PATCH", path, Json{{"summary", "넷"}}).transportOk);
  EXPECT_EQ(summary(), "넷");
  control("fault", {{"path", path}, {"method", "DELETE"}, {"status", 503}, {"apply", true}});
  EXPECT_EQ(api("DELETE", path).status, 503);
  EXPECT_EQ(api("DELETE", path).status, 410);
}

// Moving an event cancels it in the source, as seen through a sync token, and the event is then
// found in the destination; a second move and a move into the read-only calendar are refused, as
// is a move of a single instance. Import matches by iCalUID, tasks can be reordered, and clear
// empties the primary calendar.
TEST_F(StandinTest, MoveImportAndClearRoutes) {
  const std::string family64 = "c_1f8d4e6a9b2c3d5e7f0a1b2c3d4e5f6a@group.calendar.google.com";
  const std::string family = "/calendar/v3/calendars/" + base::urlEncode(family64) + "/events";
  const std::string primary = "/calendar/v3/calendars/primary/events";
  const std::string token = json(api("GET", primary + "?maxResults=2500"))["nextSyncToken"];
  const Json slot = {{"summary", "옮길 일정"}, {"start", {{"date", "2025-03-20"}}}, {"end", {{"date", "2025-03-21"}}}};
  const std::string id = json(api("POST", primary, slot))["id"];

  const auto moved = send("POST", primary + "/" + id + "/move?destination=" + base::urlEncode(family64), "{}", token_);
  ASSERT_EQ(moved.status, 200) << moved.body;
  EXPECT_EQ(json(api("GET", family + "/" + id))["summary"], "옮길 일정");
  const Json changes = json(api("GET", primary + "?syncToken=" + base::urlEncode(token)));
  ASSERT_EQ(changes["items"].size(), 1u);
  EXPECT_EQ(changes["items"][0]["status"], "cancelled");
  EXPECT_EQ(send("POST", primary + "/" + id + "/move?destination=" + base::urlEncode(family64), "{}", token_).status,
            404);  // gone from the source already
  const std::string toHolidays =
      family + "/" + id + "/move?destination=" + base::urlEncode("ko.south_korea#holiday@group.v.calendar.google.com");
  EXPECT_EQ(send("POST", toHolidays, "{}", token_).status, 403);  // a reader calendar takes no events
  const std::string instance = primary + "/3kq9c1v5m7n2p4r6s8t0u1a2b4_20250310T003000Z/move?destination=" + base::urlEncode(family64);
  EXPECT_EQ(send("POST", instance, "{}", token_).status, 404);

  // Import replaces by iCalendar UID.
  Json imported = slot;
  imported["iCalUID"] = "trip-2025@example.com";
  const std::string importedId = json(api("POST", primary + "/import", imported))["id"];
  imported["summary"] = "바뀐 제목";
  EXPECT_EQ(json(api("POST", primary + "/import", imported))["id"], importedId);
  EXPECT_EQ(json(api("GET", primary + "/" + importedId))["summary"], "바뀐 제목");
  // An import without iCalUID is refused.
  EXPECT_EQ(api("POST", primary + "/import", slot).status, 400);

  // Tasks move under a parent, after a sibling, or to the top.
  const std::string tasks = "/tasks/v1/lists/@default/tasks";
  const auto order = [&] {
    std::vector<std::string> titles;
    const Json body = json(api("GET", tasks + "?maxResults=100"));
    for (const Json& task : body["items"]) titles.push_back(task["title"]);
    return titles;
  };
  const Json before = json(api("GET", tasks + "?maxResults=100"));
  const std::string first = before["items"][0]["id"], second = before["items"][1]["id"],
                    third = before["items"][2]["id"];
  // Moving the third task under the first, after the first, puts it second in the listing; a move
  // with no parameters puts the task at the top level and first.
  const auto movedTask =
      json(send("POST", tasks + "/" + third + "/move?parent=" + first + "&previous=" + first, "{}", token_));
  EXPECT_EQ(movedTask["parent"], first);
  EXPECT_EQ(order()[1], before["items"][2]["title"]);
  EXPECT_EQ(json(send("POST", tasks + "/" + second + "/move", "{}", token_)).value("parent", ""), "");
  EXPECT_EQ(order()[0], before["items"][1]["title"]);
  EXPECT_EQ(send("POST", tasks + "/nosuchtask/move", "{}", token_).status, 404);
  // A move after a task that does not exist is refused, and the refusal loses no tasks.
  EXPECT_EQ(send("POST", tasks + "/" + first + "/move?previous=nosuchtask", "{}", token_).status, 400);
  EXPECT_EQ(order().size(), before["items"].size());  // a refused move loses nothing

  EXPECT_EQ(send("POST", "/calendar/v3/calendars/primary/clear", "{}", token_).status, 204);
  EXPECT_TRUE(json(api("GET", primary + "?maxResults=2500&singleEvents=true"))["items"].empty());
}

// Sets an environment variable for one scope and then restores its earlier value, or removes it if
// it was unset. Only the name pointer is kept, so the name must outlive the object; the tests pass
// string literals.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(StandinTls, VerifiesAgainstTheTestCaAndRefusesAnotherOne) {
  const std::string dir = testing::TempDir() + "standin-tls";
  const standin::TestCertificates ours = standin::makeTestCertificates(dir + "/ours");
  const standin::TestCertificates other = standin::makeTestCertificates(dir + "/other");
  standin::Options options;
  options.seedFile = seedPath();
  options.certFile = ours.certFile;
  options.keyFile = ours.keyFile;
  standin::Server server(options);
  server.start();
  ASSERT_TRUE(server.baseUrl().starts_with("https://127.0.0.1:"));

  base::HttpRequest request;
  request.url = server.baseUrl() + "/calendar/v3/users/me/calendarList";
  request.headers.emplace_back("Authorization", "Bearer " + server.issueAccessToken());
  {
    ScopedEnv ca("DAYBOOK_CA_FILE", ours.caFile);
    const auto answer = base::CurlHttpClient().send(request);
    ASSERT_TRUE(answer.transportOk) << answer.error;
    EXPECT_EQ(answer.status, 200);
    // The same certificate must also verify under the host name localhost.
    request.url = "https://localhost:" + std::to_string(server.port()) + "/calendar/v3/colors";
    EXPECT_EQ(base::CurlHttpClient().send(request).status, 200);
  }
  {
    ScopedEnv ca("DAYBOOK_CA_FILE", other.caFile);
    const auto answer = base::CurlHttpClient().send(request);
    EXPECT_FALSE(answer.transportOk);
    EXPECT_FALSE(answer.error.empty());
  }
  // Refused handshakes never reach the log, so its last entry is still the 200 from the localhost
  // request.
  EXPECT_EQ(server.log().back().status, 200);  // refused handshakes never reach the log
}

// The executable prints its base URL first, serves the seed and stops on SIGTERM.
TEST(StandinProgram, PrintsItsUrlAndStopsOnTerm) {
  // DAYBOOK_BINARY_DIR comes from the build; the program must already be built.
  const std::string program = std::string(DAYBOOK_BINARY_DIR) + "/tools/google-standin/google-standin";
  const std::string seed = seedPath();
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout is the pipe's write end, and its copy of the read end is closed so only the
  // parent reads.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> args = {program, "--http", "--seed", seed};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end so the read below sees end of file if the child exits without
  // printing.
  close(out[1]);

  std::string line;
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  EXPECT_TRUE(line.starts_with("http://127.0.0.1:")) << line;

  base::HttpRequest request;
  request.url = line + "/calendar/v3/colors";
  const auto answer = base::CurlHttpClient().send(request);
  // No token was sent, so a 401 shows the server is up and checking tokens.
  EXPECT_EQ(answer.status, 401);  // no token: the server is up and checking

  // SIGTERM must end the program with exit status 0, not by the signal; waitpid also reaps the
  // child.
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
