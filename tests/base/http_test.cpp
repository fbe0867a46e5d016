/*
 * Runs the HTTP helpers against a cpp-httplib server on a free loopback port, served from a
 * background thread. downloadLines and downloadText accept UTF-8 or CP949 bodies, and downloadFile
 * writes the raw bytes. A 404, a refused connection or an unparsable URL each make a helper report
 * failure and leave its output untouched. The client is also checked to fail a TLS handshake with
 * the plain server and a file URL, and to send PATCH and DELETE with the request's own headers and
 * body.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <chrono>
#include <thread>

#include "base/files.h"
#include "base/http.h"
#include "base/text.h"

using namespace base;

namespace {

// A real HTTP server on 127.0.0.1 for the download helpers.
class LocalServer {
 public:
  // Routes are registered before binding, and the constructor waits until the server runs, so a
  // test can send requests at once.
  LocalServer() {
    // Records the User-Agent of each request; the body starts with a UTF-8 byte-order mark and
    // ends its lines with CR LF.
    server_.Get("/lines", [this](const httplib::Request& req, httplib::Response& res) {
      lastAgent_ = req.get_header_value("User-Agent");
      res.set_content("\xEF\xBB\xBFho00001|신정\r\nsecond\r\n", "text/plain");
    });
    server_.Get("/cp949", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(utf8ToCp949("설날|1|1\r\n"), "text/plain");
    });
    server_.Get("/file", [this](const httplib::Request& req, httplib::Response& res) {
      lastAgent_ = req.get_header_value("User-Agent");
      res.set_content(std::string("\x00\x01binary", 8), "application/octet-stream");
    });
    server_.Get("/text", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("\xEF\xBB\xBF  주소 😀|  \n", "text/plain");
    });
    // Joins the method, If-Match, Content-Type and body with single spaces, so an absent header
    // shows as an empty field. An If-Match of "stale" gets 412.
    const auto echo = [this](const httplib::Request& req, httplib::Response& res) {
      lastRequest_ = req.method + " " + req.get_header_value("If-Match") + " " + req.get_header_value("Content-Type") +
                     " " + req.body;
      res.status = req.get_header_value("If-Match") == "\"stale\"" ? 412 : 200;
      res.set_content(req.body, "application/json");
    };
    server_.Patch("/echo", echo);
    server_.Delete("/echo", echo);
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not here", "text/plain");
    });
    // Letting the system choose the port keeps parallel test runs apart.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // stop has to come before join, or the listening thread would never return.
  ~LocalServer() {
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::string lastAgent() const { return lastAgent_; }
  std::string lastRequest() const { return lastRequest_; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::string lastAgent_;
  std::string lastRequest_;
};

// Port 1 on the loopback address: nothing listens there, the connection is refused.
std::string closedPortUrl() { return "http://127.0.0.1:1/x"; }

}  // namespace

TEST(Http, DownloadLinesReadsUtf8OrCp949AndKeepsTheListOnFailure) {
  LocalServer server;
  std::vector<std::string> lines{"old"};
  ASSERT_TRUE(downloadLines(server.url("/lines"), lines));
  // downloadLines and downloadFile each send their own fixed User-Agent, checked against the
  // recorded header.
  EXPECT_EQ(server.lastAgent(), "qopzu");
  ASSERT_EQ(lines.size(), 2u);
  // Only the end of the first line is compared, so the check holds whether or not the byte-order
  // mark is kept.
  EXPECT_TRUE(endsWith(lines[0], "ho00001|신정"));
  EXPECT_EQ(lines[1], "second");

  // A CP949 body is converted to UTF-8, and its lines replace the previous contents.
  ASSERT_TRUE(downloadLines(server.url("/cp949"), lines));
  EXPECT_EQ(lines, std::vector<std::string>{"설날|1|1"});

  for (const std::string& bad : {server.url("/missing"), closedPortUrl(), std::string("not a url")}) {
    std::vector<std::string> kept{"kept"};
    EXPECT_FALSE(downloadLines(bad, kept)) << bad;
    EXPECT_EQ(kept, std::vector<std::string>{"kept"});
  }
}

TEST(Http, DownloadFileWritesTheBodyOnlyOnSuccess) {
  LocalServer server;
  const auto dir = std::filesystem::temp_directory_path() / ("daybook-http-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "out.bin").string();
  ASSERT_TRUE(downloadFile(server.url("/file"), path));
  EXPECT_EQ(server.lastAgent(), "a");
  EXPECT_EQ(*readBytes(path), std::string("\x00\x01binary", 8));
  const std::string other = (dir / "none.bin").string();
  EXPECT_FALSE(downloadFile(server.url("/missing"), other));
  // A failed download creates no file at the path.
  EXPECT_FALSE(fileExists(other));
  std::filesystem::remove_all(dir);
}

TEST(Http, DownloadTextIsTrimmedAndPassedThroughCp949) {
  LocalServer server;
  // The byte-order mark and the blanks go, the emoji becomes "?", the
  // trailing "|" goes; a "?" the text starts with stays.
  EXPECT_EQ(downloadText(server.url("/text")), "주소 ?");
  EXPECT_EQ(decodeResponseText("?질문|"), "?질문");
  EXPECT_EQ(downloadText(server.url("/missing")), "");
  EXPECT_EQ(downloadText(closedPortUrl()), "");
}

TEST(Http, RefusesUntrustedCertificatesAndOtherSchemes) {
  // A TLS handshake against a plain HTTP server fails instead of falling back.
  LocalServer server;
  std::string https = server.url("/lines");
  // Swapping "http" for "https" keeps the host and port, so the client tries TLS against the plain
  // listener.
  https.replace(0, 4, "https");
  HttpRequest request;
  request.url = https;
  // The time limit bounds how long the failed handshake can hold up the test.
  request.totalTimeoutMs = 5000;
  EXPECT_FALSE(httpClient().send(request).transportOk);
  request.url = "file:///etc/passwd";
  EXPECT_FALSE(httpClient().send(request).transportOk);
}

TEST(Http, SendsPatchAndDeleteWithTheRequestsOwnHeaders) {
  LocalServer server;
  struct Case {
    std::string method, ifMatch, body;
    int status;
    std::string seen;
  };
  const std::vector<Case> cases = {
      {"PATCH", "\"v1\"", R"({"colorId": "3"})", 200, R"(PATCH "v1" application/json {"colorId": "3"})"},
      {"PATCH", "\"stale\"", "{}", 412, R"(PATCH "stale" application/json {})"},
      {"DELETE", "", "", 200, "DELETE   "},
  };
  for (const Case& c : cases) {
    HttpRequest request;
    request.method = c.method;
    request.url = server.url("/echo");
    request.body = c.body;
    // Only the PATCH cases set headers; the DELETE case sends none and no body, so its echo is the
    // method and three spaces.
    if (!c.ifMatch.empty()) request.headers = {{"If-Match", c.ifMatch}, {"Content-Type", "application/json"}};
    const HttpResponse response = CurlHttpClient().send(request);
    EXPECT_EQ(response.status, c.status) << c.method << " " << c.ifMatch;
    EXPECT_EQ(server.lastRequest(), c.seen);
    // The echoed body is compared only for status 200.
    if (c.status == 200) {
      EXPECT_EQ(response.body, c.body);
    }
  }
}
