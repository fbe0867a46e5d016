// Which refusals are sent again and how long the request layer waits first;
// then the layer's retries against a scripted client.
#include "sync/retry_policy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "base/files.h"
#include "base/text.h"
#include "support/fake_http.h"
#include "sync/cache_store.h"
#include "sync/download.h"
#include "sync/google_api.h"
#include "sync/request_layer.h"

namespace gsync {
namespace {

using testing_support::FakeHttp;

// Builds a body shaped like Google's JSON error, with one errors entry holding the given reason
// plus the numeric code. The cases below use it so that a retried 403 and a refused 403 differ
// only in reason or status.
std::string googleError(int code, const std::string& reason) {
  return R"({"error": {"errors": [{"domain": "usageLimits", "reason": ")" + reason +
         R"(", "message": "x"}], "code": )" + std::to_string(code) + R"(, "message": "x"}})";
}

// Each case pairs a status and body with whether retryableAnswer sends the request again by
// default. A 403 counts only when its reason sits inside a well-formed errors array, so a bare
// word or a string in place of the array is refused. A 400 carrying the same reason is refused
// too.
TEST(RetryPolicyTest, OnlyRateLimitsAndPassingServerTroubleAreRetried) {
  struct Case {
    int status;
    std::string body;
    bool retried;
  };
  const std::vector<Case> cases = {
      {429, googleError(429, "rateLimitExceeded"), true},
      {429, "", true},
      {500, "<html>Internal</html>", true},
      {502, "", true},
      {503, googleError(503, "backendError"), true},
      {504, "", true},
      {403, googleError(403, "rateLimitExceeded"), true},
      {403, googleError(403, "userRateLimitExceeded"), true},
      {403, googleError(403, "forbidden"), false},
      {403, googleError(403, "insufficientPermissions"), false},
      {403, "rateLimitExceeded", false},  // not Google's error body
      {403, R"({"error": {"errors": "rateLimitExceeded"}})", false},
      {400, googleError(400, "rateLimitExceeded"), false},
      {401, "", false},
      {404, "", false},
      {409, "", false},
      {410, "", false},
      {412, "", false},
      {501, "", false},
      {200, "", false},
  };
  // The streamed status and body name the failing case in the test output.
  for (const Case& c : cases)
    EXPECT_EQ(retryableAnswer(c.status, c.body), c.retried) << c.status << " " << c.body;

  // An insert may have taken effect before server trouble; a rate limit
  // refused it before anything was done.
  for (const int status : {500, 502, 503, 504}) EXPECT_FALSE(retryableAnswer(status, "", /*repeatable=*/false)) << status;
  // With repeatable false, rate limits stay retryable because the server refused before acting,
  // while the 5xx statuses in the loop above do not.
  EXPECT_TRUE(retryableAnswer(429, "", /*repeatable=*/false));
  EXPECT_TRUE(retryableAnswer(403, googleError(403, "rateLimitExceeded"), /*repeatable=*/false));
}

TEST(RetryPolicyTest, WaitsBackOffWithJitterOrFollowRetryAfterAndStayCapped) {
  const RetryPolicy policy;  // 1 s doubling, back-off cap 8 s, Retry-After cap 30 s
  const long long now = 1'765'000'000;  // Sat, 06 Dec 2025 05:46:40 GMT
  struct Case {
    int retry;
    std::string retryAfter;
    double jitter;
    int waitMs;
  };
  // A readable Retry-After, given as seconds or as an HTTP date measured from now, replaces
  // back-off and is capped at 30000. Spaces around the seconds are accepted, and an oversized
  // number caps rather than overflowing. A past date gives 0. Unreadable text or a negative number
  // falls back to back-off, so retry 1 gives 2000.
  const std::vector<Case> cases = {
      {0, "", 0.5, 1000},
      {1, "", 0.5, 2000},
      {2, "", 0.5, 4000},
      {0, "", 0.0, 750},      // -25 %
      {2, "", 0.999, 4998},   // almost +25 %
      {3, "", 0.5, 8000},
      {5, "", 1.0, 8000},     // capped
      {40, "", 0.5, 8000},    // no overflow far out
      {0, "7", 0.5, 7000},
      {2, "0", 0.5, 0},
      {0, " 12 ", 0.5, 12000},
      {0, "3600", 0.5, 30000},              // capped
      {0, "99999999999999999999", 0.5, 30000},
      {0, "Sat, 06 Dec 2025 05:46:50 GMT", 0.5, 10000},
      {0, "Sat, 06 Dec 2025 05:00:00 GMT", 0.5, 0},      // already past
      {0, "Sun, 07 Dec 2025 05:46:40 GMT", 0.5, 30000},  // capped
      {1, "soon", 0.5, 2000},                            // unreadable: back-off
      {1, "-5", 0.5, 2000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(retryDelayMs(policy, c.retry, c.retryAfter, now, c.jitter), c.waitMs)
        << "retry " << c.retry << " Retry-After '" << c.retryAfter << "'";
}

// Wires one RequestLayer over a scripted FakeHttp and a default RequestHost, with Download and
// GoogleApi built on that layer. The injected retry wait records each delay in waits_ instead of
// pausing, so tests check delays without time passing.
class RetryingLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Naming the folder after the test keeps tests from sharing files; the folder is emptied here
    // and removed in TearDown.
    folder_ = std::filesystem::temp_directory_path() /
              ("retrying_layer_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    config_.apiBase = "https://api.test";
    config_.tokenUrl = "https://auth.test/o/oauth2/token";
    tokens_.authorizationCode = "code";
    tokens_.accessToken = "access";
    tokens_.refreshToken = "refresh";
    // The expiry lies ahead of base::now(); the exact send counts below equal the number of
    // scripted API answers taken.
    tokens_.expiry = base::now() + 1.0 / 24;
    layer_ = std::make_unique<RequestLayer>(config_, tokens_, http_, host_);
    layer_->setRetryWait([this](int ms) { waits_.push_back(ms); });
    download_ = std::make_unique<Download>(*layer_, folder_.string() + "/");
    api_ = std::make_unique<GoogleApi>(*layer_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  void insertEvent() {
    layer_->operate([&] { api_->insertEvent("c1", Json::parse(R"({"summary": "회의"})"), false); });
  }
  // A 429 rate-limit answer carrying the given Retry-After header, so a test fixes the next wait
  // exactly.
  static base::HttpResponse limited(const std::string& retryAfter) {
    base::HttpResponse answer = FakeHttp::ok(googleError(429, "rateLimitExceeded"), 429);
    answer.headers.emplace_back("Retry-After", retryAfter);
    return answer;
  }

  std::filesystem::path folder_;
  GoogleConfig config_;
  TokenState tokens_;
  FakeHttp http_;
  RequestHost host_;
  std::vector<int> waits_;
  std::unique_ptr<RequestLayer> layer_;
  std::unique_ptr<Download> download_;
  std::unique_ptr<GoogleApi> api_;
};

TEST_F(RetryingLayerTest, PassingTroubleIsSentAgainAndTheAnswerStored) {
  // The script is a 429 asking for 2 s, then a 503, then success. The first wait follows
  // Retry-After, and the second is back-off for retry 1, giving 2000 ± 25 %.
  http_.script = {limited("2"), FakeHttp::ok("", 503), FakeHttp::ok(R"({"items": []})")};
  download_->downloadLink(ChainLink::CalendarList);
  EXPECT_EQ(http_.sent.size(), 3u);
  ASSERT_EQ(waits_.size(), 2u);
  EXPECT_EQ(waits_[0], 2000);  // the server's Retry-After
  EXPECT_GE(waits_[1], 1500);  // the second back-off, 2 s ± 25 %
  EXPECT_LE(waits_[1], 2500);
  // The stored file holds exactly the last answer's body after trimming, so the refused answers
  // left nothing behind.
  EXPECT_EQ(base::trim(base::readBytes((folder_ / kCalendarFile).string()).value_or("")), R"({"items": []})");
}

TEST_F(RetryingLayerTest, AtMostThreeRetriesThenTheRefusalIsRaisedAndNothingStored) {
  // Six answers are queued but only four are taken: the first send plus three retries, after which
  // the 403 is raised.
  for (int i = 0; i < 6; ++i) http_.answer(googleError(403, "userRateLimitExceeded"), 403);
  try {
    download_->downloadLink(ChainLink::CalendarList);
    FAIL() << "no error";
  } catch (const RequestError& e) {
    EXPECT_EQ(e.status(), 403);
    // The message prefix is checked as literal bytes alongside the status.
    EXPECT_TRUE(std::string(e.what()).starts_with("서버 요청 실패: 403 - ")) << e.what();
  }
  EXPECT_EQ(http_.sent.size(), 4u);
  EXPECT_EQ(waits_.size(), 3u);
  // A failed download writes no file.
  EXPECT_FALSE(base::fileExists((folder_ / kCalendarFile).string()));
}

// An insert through GoogleApi behaves as non-repeatable. A 429 with Retry-After 0 is sent again,
// but a 503 is raised after one send, matching retryableAnswer with repeatable false.
TEST_F(RetryingLayerTest, AnInsertIsSentAgainForARateLimitButNotForServerTrouble) {
  http_.script = {limited("0"), FakeHttp::ok(R"({"id": "e1"})")};
  insertEvent();
  EXPECT_EQ(http_.sent.size(), 2u);

  http_.sent.clear();
  http_.script = {FakeHttp::ok("", 503), FakeHttp::ok(R"({"id": "e2"})")};
  try {
    insertEvent();
    FAIL() << "no error";
  } catch (const RequestError& e) {
    EXPECT_EQ(e.status(), 503);
  }
  EXPECT_EQ(http_.sent.size(), 1u);
  // The same trouble on an update is sent again: a second PUT changes nothing more.
  http_.sent.clear();
  http_.script = {FakeHttp::ok("", 503), FakeHttp::ok(R"({"id": "e1"})")};
  // updateEvent gets the same 503 script yet is sent twice, so the layer treats it as repeatable.
  layer_->operate([&] { api_->updateEvent("c1", "e1", Json::parse(R"({"summary": "회의"})"), false); });
  EXPECT_EQ(http_.sent.size(), 2u);
}

// Each failure is scripted alone. One send plus a RequestError shows no retry, and this includes a
// cut connection.
TEST_F(RetryingLayerTest, OtherFailuresAreNotSentAgain) {
  struct Case {
    const char* name;
    base::HttpResponse answer;
  };
  const std::vector<Case> cases = {
      {"403 permission", FakeHttp::ok(googleError(403, "forbidden"), 403)},
      {"404", FakeHttp::ok("", 404)},
      {"409", FakeHttp::ok("", 409)},
      {"cut connection", FakeHttp::cut()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http_.sent.clear();
    http_.script = {c.answer};
    EXPECT_THROW(download_->downloadLink(ChainLink::EventColours), RequestError);
    EXPECT_EQ(http_.sent.size(), 1u);
  }
  // waits_ is checked once after the loop, so no case in it requested any wait.
  EXPECT_TRUE(waits_.empty());
}

// A layer without setRetryWait falls back to its host's pause. Four 429s that each ask for a day
// give three pauses of 30000, the Retry-After cap, and the fourth answer is raised.
TEST_F(RetryingLayerTest, WithoutAnInjectedWaitTheHostPausesAndEveryWaitIsBounded) {
  // Overrides only pause, so each requested delay is recorded in place of the base pause.
  struct CountingHost : RequestHost {
    std::vector<int> pauses;
    void pause(int ms) override { pauses.push_back(ms); }
  } host;
  RequestLayer layer(config_, tokens_, http_, host);
  Download download(layer, folder_.string() + "/");
  http_.script = {limited("86400"), limited("86400"), limited("86400"), limited("86400")};
  EXPECT_THROW(download.downloadLink(ChainLink::CalendarColours), RequestError);
  EXPECT_EQ(host.pauses, (std::vector<int>{30000, 30000, 30000}));
}

}  // namespace
}  // namespace gsync
