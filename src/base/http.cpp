/*
 * Sends HTTP(S) requests through libcurl and builds URL checks and download shortcuts on top. send
 * sets up a fresh curl handle for each call. It streams the body through appendBody into a
 * size-limited sink and the headers through appendHeader into the response, then maps curl's
 * result to an HttpFailure. The download helpers reach the transport only through httpClient(),
 * whose process-wide slot is filled with a CurlHttpClient on first use unless setHttpClient
 * installed another.
 */
#include "base/http.h"

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>

#include "base/files.h"
#include "base/text.h"

namespace base {
namespace {

// Only time-outs, name or connection failures and certificate errors get their own kinds; every
// other curl code becomes Broken.
HttpFailure failureOf(CURLcode rc) {
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpFailure::TimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return HttpFailure::NoConnection;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return HttpFailure::Certificate;
    default:
      return HttpFailure::Broken;
  }
}

// Lets appendBody see the limit and report an overflow back to send, which must tell a stop it
// asked for from a network failure.
struct BodySink {
  std::string* body;
  std::size_t limit;  // 0: none
  bool tooLarge = false;
};

// With limit 1000 and 900 bytes held, a 200-byte chunk makes 1100 and stops the transfer; any
// return other than size * count makes curl abort with a write error, which send recognises
// through tooLarge.
size_t appendBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  if (sink->limit && sink->body->size() + size * count > sink->limit) {
    sink->tooLarge = true;
    return 0;  // curl stops the transfer
  }
  sink->body->append(data, size * count);
  return size * count;
}

// trimRight drops the CR LF, so the blank line that ends the headers has no colon and is ignored;
// after a redirect only the last response's headers remain.
size_t appendHeader(char* data, size_t size, size_t count, void* user) {
  auto* response = static_cast<HttpResponse*>(user);
  const std::string line = trimRight(std::string_view(data, size * count));
  if (startsWith(line, "HTTP/")) {
    // A new response (after a redirect or "100 Continue") starts over.
    response->statusLine = line;
    response->headers.clear();
  } else if (const auto colon = line.find(':'); colon != std::string::npos) {
    response->headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return size * count;
}

std::shared_ptr<HttpClient>& clientSlot() {
  static std::shared_ptr<HttpClient> client;
  return client;
}

}  // namespace

std::string HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (equalsIgnoreCaseAscii(key, name)) return value;
  return {};
}

std::string urlHost(std::string_view url) {
  std::string_view rest = url;
  if (const std::size_t scheme = rest.find("://"); scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  std::string host;
  if (!rest.empty() && rest.front() == '[')
    host = std::string(rest.substr(1, rest.find(']') == std::string_view::npos ? std::string_view::npos
                                                                               : rest.find(']') - 1));
  else
    host = std::string(rest.substr(0, rest.find(':')));
  return toLowerAscii(host);
}

std::string urlOrigin(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos || scheme == 0) return {};
  std::string_view authority = url.substr(scheme + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty() || urlHost(url).empty()) return {};
  return toLowerAscii(url.substr(0, scheme)) + "://" + toLowerAscii(authority);
}

bool isLoopbackHost(std::string_view host) {
  if (host == "localhost" || host == "::1") return true;
  // 127.0.0.0/8 written as four numbers.
  if (!startsWith(host, "127.")) return false;
  // Exactly four dot-separated parts of one to three digits, each at most 255, are needed, so
  // "127.0.0.1." (empty last part) and "127.1" fail; the loop ends when start passes the end after
  // the last part.
  int parts = 0;
  std::size_t start = 0;
  while (start <= host.size()) {
    const std::size_t dot = std::min(host.find('.', start), host.size());
    const std::string_view part = host.substr(start, dot - start);
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string_view::npos) return false;
    if (std::stoi(std::string(part)) > 255) return false;
    ++parts;
    start = dot + 1;
  }
  return parts == 4;
}

bool isSafeRemoteUrl(std::string_view url) {
  const std::string lower = toLowerAscii(std::string(url.substr(0, 8)));
  if (startsWith(lower, "https://")) return !urlHost(url).empty();
  return startsWith(lower, "http://") && isLoopbackHost(urlHost(url));
}

std::optional<long long> parseHttpDate(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // curl_getdate answers -1 for text it cannot read.
  const time_t seconds = curl_getdate(text.c_str(), nullptr);
  if (seconds < 0) return std::nullopt;
  return static_cast<long long>(seconds);
}

CurlHttpClient::CurlHttpClient() {
  // curl_global_init must run before any handle is made; the static flag makes later instances
  // skip it.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpResponse CurlHttpClient::send(const HttpRequest& request) {
  HttpResponse response;
  CURL* curl = curl_easy_init();
  if (!curl) {
    response.error = "curl_easy_init failed";
    return response;
  }
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  // Time-outs work without signals, as libcurl needs when requests run on several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  if (const char* ca = std::getenv("DAYBOOK_CA_FILE"); ca && *ca)
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca);
  if (!request.userAgent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());

  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers)
    headers = curl_slist_append(headers, (name + ": " + value).c_str());
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

  if (request.method == "GET") {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // A DELETE without a body sends none; POSTFIELDS does not copy, so request.body must live
    // until curl_easy_perform returns, which the caller's const reference ensures.
    if (request.method != "DELETE" || !request.body.empty()) {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
  }
  // sink and response are handed to the callbacks by address and stay alive across the blocking
  // perform.
  BodySink sink{&response.body, request.maxBodyBytes};
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, appendHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response);

  const CURLcode rc = curl_easy_perform(curl);
  if (rc == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    response.transportOk = true;
  } else if (sink.tooLarge) {
    response.error = format("응답이 너무 큽니다 (%zu바이트 넘음)", request.maxBodyBytes);
    response.failure = HttpFailure::Broken;
    response.body.clear();
  } else {
    // The error buffer holds curl's detailed message when curl wrote one; otherwise the generic
    // text for the code is used.
    response.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
    response.failure = failureOf(rc);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return response;
}

// A client is made on first use and again after setHttpClient(nullptr); the reference is to
// whatever the slot holds at this call.
HttpClient& httpClient() {
  auto& slot = clientSlot();
  if (!slot) slot = std::make_shared<CurlHttpClient>();
  return *slot;
}

void setHttpClient(std::shared_ptr<HttpClient> client) { clientSlot() = std::move(client); }

std::string decodeResponseText(std::string_view body) {
  // A byte-order mark is dropped before trimming; a "?" the text really
  // starts with is kept.
  if (startsWith(body, "\xEF\xBB\xBF")) body.remove_prefix(3);
  // Trimming and CP949 apply to the body without the mark, and only one trailing "|" is removed.
  std::string text = cp949Lossy(trim(body));
  if (endsWith(text, "|")) text.pop_back();
  return text;
}

bool downloadLines(const std::string& url, std::vector<std::string>& lines) {
  HttpRequest request;
  request.url = url;
  request.userAgent = "qopzu";
  const HttpResponse response = httpClient().send(request);
  if (!response.success()) return false;
  // The program's own server may send UTF-8 or CP949 text; both are accepted.
  const bool utf8 = isValidUtf8(response.body);
  lines = splitLines(response.body);
  for (std::string& line : lines) line = utf8 ? cp949Lossy(line) : cp949ToUtf8(line);
  return true;
}

bool downloadFile(const std::string& url, const std::string& path) {
  HttpRequest request;
  request.url = url;
  request.userAgent = "a";
  const HttpResponse response = httpClient().send(request);
  // The file gets writeBytesAtomic's default mode, user-only; a failed request writes nothing.
  return response.success() && writeBytesAtomic(path, response.body);
}

std::string downloadText(const std::string& url) {
  HttpRequest request;
  request.url = url;
  const HttpResponse response = httpClient().send(request);
  return response.success() ? decodeResponseText(response.body) : std::string();
}

}  // namespace base
