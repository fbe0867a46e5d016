// A local stand-in for the Google endpoints the organiser calls: the OAuth
// authorize page and token endpoint, user info, Calendar v3 and Tasks v1.
// State lives in memory, seeded from a JSON account file; every request is
// logged, and faults can be injected per path.  Tests run it in-process on a
// background thread; the google-standin executable wraps the same class.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace standin {

using Json = nlohmann::ordered_json;

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;                // 0: any free port
  std::string seedFile;        // JSON account file; empty: seedJson or an empty account
  std::optional<Json> seedJson;
  std::string certFile;        // both set: HTTPS, else plain HTTP
  std::string keyFile;
  std::string logFile;         // request log appended as JSON lines; empty: memory only
  std::string today;           // "YYYY-MM-DD" anchor for relative seed dates; empty: today in Seoul
  bool autoApprove = false;    // the authorize page approves at once (no page shown)
};

struct LogEntry {
  std::string time;  // RFC 3339, UTC
  std::string method;
  std::string path;
  std::string query;  // raw query text, without "?"
  int status = 0;
  // The request body as received (bytes that are not UTF-8 as U+FFFD); in
  // a form, the values of the secret fields (codes, tokens, the client
  // secret) are masked.
  std::string body;
};

// A fault answers the next `count` requests whose path matches (exactly;
// each "*" stands for any run of characters) and whose method matches when
// given, after letting `after` matching requests through.
struct Fault {
  std::string path;
  std::string method;     // empty: any
  int status = 0;         // 0: answer normally (after the delay)
  int count = 1;          // negative: every matching request
  int after = 0;          // matching requests answered normally first
  int delayMs = 0;        // wait before answering
  bool cut = false;       // close the connection in the middle of the answer
  bool apply = false;     // the request takes effect first; only its answer is lost
  std::optional<Json> body;  // replaces Google's error body
  std::optional<std::string> text;  // sent as it is instead of a JSON body (an HTML page, broken JSON)
  std::string contentType = "text/html; charset=UTF-8";  // of `text`
  std::vector<std::pair<std::string, std::string>> headers;  // added to the answer (Retry-After)
};

class Server {
 public:
  explicit Server(Options options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and serves on a background thread.  Throws std::runtime_error when
  // the seed, the certificate or the port is unusable.
  void start();
  void stop();

  int port() const;
  std::string baseUrl() const;  // "http(s)://127.0.0.1:PORT"

  // Restores the seeded account; clears the log and the faults (tokens stay).
  void reset();
  std::vector<LogEntry> log() const;
  void clearLog();
  void addFault(const Fault& fault);
  void clearFaults();

  // Tokens: an access token valid for the account without the sign-in flow
  // (scope: the granted scopes, space-separated; empty: all of them);
  // expiring every access token now; the lifetime given to new ones.
  std::string issueAccessToken(const std::string& scope = {});
  void expireAccessTokens();
  void setTokenLifetime(int seconds);

  // Appends events (Google's event JSON; ids generated when missing) to a
  // calendar.  Returns false when the calendar is unknown; throws
  // std::runtime_error for an event with members of the wrong type.
  bool addEvents(const std::string& calendarId, const std::vector<Json>& events);

  // Uneven pages: page N of any list holds at most sizes[N] items (the last
  // size repeats), e.g. {0, 2, 5} for an empty first page.  Empty: pages of
  // maxResults.  Throws std::runtime_error for a negative size or a last size of 0.
  void setPageSizes(const std::vector<int>& sizes);
  // Outdates every sync token handed out so far (410 fullSyncRequired).
  void expireSyncTokens();

  // The People API's address book: {"groups": [contact groups], "people":
  // [persons with every field]}, each in resource-name order.
  Json contacts() const;
  // Pages of people and groups hold at most this many (0: what was asked).
  void setContactsPageSize(int size);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A throw-away certificate authority and a server certificate for
// 127.0.0.1 and localhost signed by it, written as PEM files into `dir`.
struct TestCertificates {
  std::string caFile;
  std::string certFile;
  std::string keyFile;
};
// Throws std::runtime_error when OpenSSL or the files fail.
TestCertificates makeTestCertificates(const std::string& dir);

}  // namespace standin
