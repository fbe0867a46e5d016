// When a refused request is worth sending again, and how long to wait first.
//
// Google asks clients to come back later for rate limits (429, and 403 with
// the reason rateLimitExceeded or userRateLimitExceeded) and passing server
// trouble (500, 502, 503, 504).  A rate limit refuses the request before it
// is carried out, so any request is sent again; server trouble may come after
// the change was made, so only a request that can be repeated without harm
// (not an insert, which would then be there twice) is sent again for it.
// Those answers are sent again a few times
// with exponential back-off and jitter, or after the server's Retry-After
// (seconds or an HTTP date) when it gives one.  Every wait is capped, so a
// request never stays away longer than a known bound.  Nothing else is
// sent again: a refusal that would only repeat itself goes to the user.
#pragma once

#include <string>

namespace gsync {

struct RetryPolicy {
  int maxRetries = 3;          // sends after the first one
  int firstDelayMs = 1000;     // back-off before the first retry; doubles each time
  int maxBackoffMs = 8000;     // cap of the back-off (jitter included)
  int maxRetryAfterMs = 30000; // cap of a server's Retry-After
};

// 429 or a 403 whose Google error names a rate limit; with `repeatable`
// also 500, 502, 503 and 504.
bool retryableAnswer(int status, const std::string& body, bool repeatable = true);

// The wait before retry number `retry` (0 for the first).  A Retry-After
// (`retryAfter`: delta seconds, or an HTTP date read against `nowSeconds`,
// seconds since 1970) wins, capped at maxRetryAfterMs (a date in the past
// waits nothing).  Otherwise firstDelayMs * 2^retry, spread by ±25 % with
// `jitter` (0 <= jitter < 1), capped at maxBackoffMs.
int retryDelayMs(const RetryPolicy& policy, int retry, const std::string& retryAfter, long long nowSeconds,
                 double jitter);

}  // namespace gsync
