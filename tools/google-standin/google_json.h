// Small pieces shared by the stand-in's handlers: Google's error shapes,
// timestamps, generated ids, page tokens.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "standin.h"

namespace standin {

// Thrown by handlers; answered with Google's JSON error body.
struct ApiError : std::runtime_error {
  ApiError(int status, std::string reason, const std::string& message, std::string location = {})
      : std::runtime_error(message), status(status), reason(std::move(reason)), location(std::move(location)) {}
  int status;
  std::string reason;
  std::string location;  // a header or parameter the error is about; empty: none
};

ApiError notFound();
ApiError badRequest(const std::string& reason, const std::string& message);

// {"error": {"errors": [{domain, reason, message}], "code", "message", "status"}};
// a location adds "locationType" (header when it starts with a capital, else
// parameter) and "location" to the error item.
Json googleErrorBody(int status, const std::string& reason, const std::string& message,
                     const std::string& location = {});
Json googleErrorBody(const ApiError& error);
// The body of a fault or an unexpected status: the usual reason for the code.
Json googleErrorBody(int status);

using Clock = std::chrono::system_clock;
using Millis = std::chrono::time_point<Clock, std::chrono::milliseconds>;

Millis nowMillis();
std::string rfc3339(Millis time);            // "2025-01-02T03:04:05.678Z"
std::string isoDate(std::chrono::sys_days day);  // "2025-01-02"
std::optional<std::chrono::sys_days> parseIsoDate(std::string_view text);
std::string etagFor(Millis time);            // "\"<microseconds>\"" like Google's
// The number inside an etag made by etagFor; etags only grow, so the number
// orders changes.  nullopt for anything else.
std::optional<long long> etagValue(const std::string& etag);
long long lastEtagValue();                   // the number of the newest etag made

// Random ids in Google's alphabets; the generator is reseeded by reset() so a
// seeded account gets the same ids every time.
void reseedIds(unsigned seed);
std::string base32HexId(size_t length);  // event ids: [a-v0-9]
std::string base64UrlId(size_t length);  // task and list ids, tokens

std::string base64Url(std::string_view bytes);  // without padding
std::string sha256(std::string_view bytes);     // raw digest

// Page tokens carry the offset of the next item and the number of the page.
struct PagePosition {
  size_t offset = 0;
  size_t page = 0;
};
std::string pageTokenFor(PagePosition position);
PagePosition pageFromToken(const std::string& token);  // throws ApiError 400
// maxResults: default when absent; a value outside [1, max] or not a number
// is refused with 400 invalidParameter, as Google's strict methods do.
size_t pageSize(const std::string& maxResults, size_t defaultSize, size_t max);

// Sync tokens name a point in the change order (an etag number), the
// account's load (so a reset outdates them) and what they list (a hash of
// the calendar id, or of "calendarList").
struct SyncPoint {
  long long epoch = 0;
  long long value = 0;
  size_t scope = 0;
};
std::string syncTokenFor(const SyncPoint& point);
std::optional<SyncPoint> syncPointFromToken(const std::string& token);

// Keeps only the top-level members named in a `fields` selector such as
// "items(id,summary),nextPageToken" (the parts in parentheses are ignored).
Json selectFields(const Json& body, const std::string& fields);

}  // namespace standin
