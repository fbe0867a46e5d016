/*
 * Decides whether a refused answer is worth sending again and how long to wait first.
 * retryableAnswer sorts answers by status: a 403 counts only when its Google error body lists a
 * rate-limit reason, and server trouble counts only for a repeatable request. retryDelayMs prefers
 * the server's Retry-After and otherwise uses a jittered exponential back-off; both waits are
 * capped by the policy.
 */
#include "sync/retry_policy.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>

#include "base/http.h"
#include "base/text.h"
#include "sync/google_config.h"

namespace gsync {
namespace {

bool rateLimitReason(const std::string& reason) {
  return reason == "rateLimitExceeded" || reason == "userRateLimitExceeded";
}

// Google's error body: {"error": {"errors": [{"reason": ...}], ...}}.
bool namesRateLimit(const std::string& body) {
  if (!base::jsonNestingWithin(body, kMaxJsonDepth)) return false;
  // The nesting is checked before parsing, and the parse runs without exceptions, so broken JSON
  // becomes a discarded value and the answer is simply not retried.
  const nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return false;
  const auto error = json.find("error");
  if (error == json.end() || !error->is_object()) return false;
  const auto errors = error->find("errors");
  if (errors == error->end() || !errors->is_array()) return false;
  // One entry naming a rate limit is enough; entries that are not objects are skipped.
  for (const auto& entry : *errors) {
    if (!entry.is_object()) continue;
    const auto reason = entry.find("reason");
    if (reason != entry.end() && reason->is_string() && rateLimitReason(reason->get<std::string>())) return true;
  }
  return false;
}

// Retry-After in milliseconds; nothing when the text is neither form.
std::optional<long long> retryAfterMs(const std::string& text, long long nowSeconds) {
  const std::string value = base::trim(text);
  if (value.empty()) return std::nullopt;
  if (std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); })) {
    // More digits than any sane wait: treat as "very long", the cap applies.
    if (value.size() > 9) return std::numeric_limits<long long>::max();
    // "120" gives 120000; at most nine digits keeps both stoll and the product in range.
    return std::stoll(value) * 1000;
  }
  const std::optional<long long> when = base::parseHttpDate(value);
  if (!when) return std::nullopt;
  // A date already past gives 0.
  return std::max(0LL, *when - nowSeconds) * 1000;
}

}  // namespace

bool retryableAnswer(int status, const std::string& body, bool repeatable) {
  switch (status) {
    case 429: return true;
    case 403: return namesRateLimit(body);
    case 500:
    case 502:
    case 503:
    case 504: return repeatable;
    default: return false;
  }
}

int retryDelayMs(const RetryPolicy& policy, int retry, const std::string& retryAfter, long long nowSeconds,
                 double jitter) {
  if (const std::optional<long long> serverWait = retryAfterMs(retryAfter, nowSeconds))
    return static_cast<int>(std::min<long long>(*serverWait, policy.maxRetryAfterMs));
  // Example with the defaults: retry 2 gives 1000 * 4 = 4000, and jitter 0 or 0.99 spreads it to
  // 3000 or 7960. Retry 3 with jitter 0.9 gives 9600, which is cut to 8000. The clamp on retry
  // keeps ldexp finite.
  const double base = policy.firstDelayMs * std::ldexp(1.0, std::clamp(retry, 0, 20));
  const double spread = std::clamp(jitter, 0.0, 1.0);
  const double wait = base * (0.75 + 0.5 * spread);
  return static_cast<int>(std::min<double>(wait, policy.maxBackoffMs));
}

}  // namespace gsync
