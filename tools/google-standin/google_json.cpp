#include "google_json.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <random>
#include <set>

namespace standin {
namespace {

const char* statusWord(int status) {
  switch (status) {
    case 400: return "INVALID_ARGUMENT";
    case 401: return "UNAUTHENTICATED";
    case 403: return "PERMISSION_DENIED";
    case 404: return "NOT_FOUND";
    case 409: return "ALREADY_EXISTS";
    case 410: return "NOT_FOUND";
    case 412: return "FAILED_PRECONDITION";
    case 429: return "RESOURCE_EXHAUSTED";
    case 503: return "UNAVAILABLE";
    default: return status >= 500 ? "INTERNAL" : "UNKNOWN";
  }
}

std::pair<const char*, const char*> usualReason(int status) {
  switch (status) {
    case 400: return {"badRequest", "Bad Request"};
    case 401: return {"authError", "Invalid Credentials"};
    case 403: return {"forbidden", "Forbidden"};
    case 404: return {"notFound", "Not Found"};
    case 409: return {"duplicate", "The requested identifier already exists."};
    case 410: return {"deleted", "Resource has been deleted"};
    case 412: return {"conditionNotMet", "Precondition Failed"};
    case 429: return {"rateLimitExceeded", "Rate Limit Exceeded"};
    case 503: return {"backendError", "Backend Error"};
    default: return {"backendError", "Backend Error"};
  }
}

std::mutex idMutex;
std::mt19937_64& idGenerator() {
  static std::mt19937_64 generator(20240101);
  return generator;
}

std::string randomFrom(std::string_view alphabet, size_t length) {
  std::lock_guard lock(idMutex);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::string id;
  for (size_t i = 0; i < length; ++i) id += alphabet[pick(idGenerator())];
  return id;
}

}  // namespace

ApiError notFound() { return ApiError(404, "notFound", "Not Found"); }

ApiError badRequest(const std::string& reason, const std::string& message) {
  return ApiError(400, reason, message);
}

Json googleErrorBody(int status, const std::string& reason, const std::string& message,
                     const std::string& location) {
  Json error = Json::object();
  error["errors"] = Json::array({Json{{"domain", "global"}, {"reason", reason}, {"message", message}}});
  if (!location.empty()) {
    const bool header = std::isupper(static_cast<unsigned char>(location[0]));
    error["errors"][0]["locationType"] = header ? "header" : "parameter";
    error["errors"][0]["location"] = location;
  }
  error["code"] = status;
  error["message"] = message;
  error["status"] = statusWord(status);
  if (status == 401 && location.empty()) {
    error["errors"][0]["locationType"] = "header";
    error["errors"][0]["location"] = "Authorization";
  }
  return Json{{"error", error}};
}

Json googleErrorBody(const ApiError& error) {
  return googleErrorBody(error.status, error.reason, error.what(), error.location);
}

Json googleErrorBody(int status) {
  const auto [reason, message] = usualReason(status);
  return googleErrorBody(status, reason, message);
}

Millis nowMillis() { return std::chrono::time_point_cast<std::chrono::milliseconds>(Clock::now()); }

std::string rfc3339(Millis time) {
  const auto day = std::chrono::floor<std::chrono::days>(time);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss hms{time - day};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                int(hms.minutes().count()), int(hms.seconds().count()),
                int(hms.subseconds().count()));
  return text;
}

std::string isoDate(std::chrono::sys_days day) {
  const std::chrono::year_month_day ymd{day};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()),
                unsigned(ymd.day()));
  return text;
}

std::optional<std::chrono::sys_days> parseIsoDate(std::string_view text) {
  int y = 0;
  unsigned m = 0, d = 0;
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto number = [&](size_t at, size_t length, auto& out) {
    return std::from_chars(text.data() + at, text.data() + at + length, out).ptr ==
           text.data() + at + length;
  };
  if (!number(0, 4, y) || !number(5, 2, m) || !number(8, 2, d)) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
  if (!ymd.ok()) return std::nullopt;
  return std::chrono::sys_days(ymd);
}

namespace {
std::atomic<long long> lastEtag{0};
}

// Strictly increasing, so two changes within one millisecond still differ.
std::string etagFor(Millis time) {
  std::atomic<long long>& last = lastEtag;
  long long value = time.time_since_epoch().count() * 1000;
  long long previous = last.load();
  while (!last.compare_exchange_weak(previous, std::max(value, previous + 1))) {
  }
  value = std::max(value, previous + 1);
  return "\"" + std::to_string(value) + "\"";
}

std::optional<long long> etagValue(const std::string& etag) {
  if (etag.size() < 3 || etag.front() != '"' || etag.back() != '"') return std::nullopt;
  long long value = 0;
  const char* first = etag.data() + 1;
  const char* last = etag.data() + etag.size() - 1;
  const auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last) return std::nullopt;
  return value;
}

long long lastEtagValue() { return lastEtag.load(); }

void reseedIds(unsigned seed) {
  std::lock_guard lock(idMutex);
  idGenerator().seed(seed);
}

std::string base32HexId(size_t length) { return randomFrom("0123456789abcdefghijklmnopqrstuv", length); }

std::string base64UrlId(size_t length) {
  return randomFrom("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", length);
}

std::string base64Url(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(n);
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return out;
}

std::string sha256(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

std::string pageTokenFor(PagePosition position) {
  return base64Url("standin-page:" + std::to_string(position.offset) + ":" + std::to_string(position.page));
}

namespace {

std::optional<std::string> decodeBase64Url(const std::string& token) {
  if (token.empty() || token.size() > 4096) return std::nullopt;
  std::string padded = token;
  for (char& c : padded) c = c == '-' ? '+' : c == '_' ? '/' : c;
  while (padded.size() % 4) padded += '=';
  std::string decoded(padded.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                reinterpret_cast<const unsigned char*>(padded.data()),
                                static_cast<int>(padded.size()));
  if (n <= 0) return std::nullopt;
  decoded.resize(n);
  while (!decoded.empty() && decoded.back() == '\0') decoded.pop_back();
  return decoded;
}

// "a:b:c" after `prefix`, each a decimal number.
std::optional<std::vector<long long>> numbersAfter(const std::string& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  std::vector<long long> numbers;
  const char* at = text.data() + prefix.size();
  const char* last = text.data() + text.size();
  while (true) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(at, last, value);
    if (ec != std::errc() || end == at || value < 0) return std::nullopt;
    numbers.push_back(value);
    if (end == last) return numbers;
    if (*end != ':') return std::nullopt;
    at = end + 1;
  }
}

}  // namespace

PagePosition pageFromToken(const std::string& token) {
  if (const auto decoded = decodeBase64Url(token))
    if (const auto numbers = numbersAfter(*decoded, "standin-page:"); numbers && numbers->size() == 2)
      return {static_cast<size_t>((*numbers)[0]), static_cast<size_t>((*numbers)[1])};
  throw badRequest("invalid", "Invalid Value");
}

std::string syncTokenFor(const SyncPoint& point) {
  return base64Url("standin-sync:" + std::to_string(point.epoch) + ":" + std::to_string(point.value) + ":" +
                   std::to_string(point.scope));
}

std::optional<SyncPoint> syncPointFromToken(const std::string& token) {
  if (const auto decoded = decodeBase64Url(token))
    if (const auto numbers = numbersAfter(*decoded, "standin-sync:"); numbers && numbers->size() == 3)
      return SyncPoint{(*numbers)[0], (*numbers)[1], static_cast<size_t>((*numbers)[2])};
  return std::nullopt;
}

size_t pageSize(const std::string& maxResults, size_t defaultSize, size_t max) {
  if (maxResults.empty()) return std::min(defaultSize, max);
  long long value = 0;
  const auto [end, ec] = std::from_chars(maxResults.data(), maxResults.data() + maxResults.size(), value);
  if (ec != std::errc() || end != maxResults.data() + maxResults.size() || value < 1 ||
      value > static_cast<long long>(max)) {
    std::string shown = maxResults.substr(0, 40);
    throw ApiError(400, "invalidParameter",
                   "Invalid value '" + shown + "'. Values must be within the range: [1, " + std::to_string(max) + "]",
                   "maxResults");
  }
  return static_cast<size_t>(value);
}

Json selectFields(const Json& body, const std::string& fields) {
  if (fields.empty() || !body.is_object()) return body;
  std::set<std::string> wanted;
  std::string name;
  int depth = 0;
  for (char c : fields + ",") {
    if (c == '(') ++depth;
    else if (c == ')') --depth;
    else if (depth == 0 && c == ',') {
      if (!name.empty()) wanted.insert(name.substr(0, name.find('/')));
      name.clear();
    } else if (depth == 0 && c != ' ') {
      name += c;
    }
  }
  Json selected = Json::object();
  for (const auto& [key, value] : body.items())
    if (wanted.count(key)) selected[key] = value;
  return selected;
}

}  // namespace standin
