// RFC 3339 times as Google's answers write them.  A time that reads and is
// on a whole minute must read back from the text the request bodies write
// for it (the machine's zone and named zones) as the wall time that text
// names, which is the time itself or, for a time the clock skips, a later
// one; a date must read back from its date text.  The machine's zone has
// daylight saving time so that the change-over days are covered.
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/datetime.h"
#include "fuzz/fuzz_support.h"
#include "sync/event_body.h"
#include "sync/google_time.h"

namespace {

bool wholeMinute(base::DateTime value) {
  const base::Time t = base::decodeTime(value);
  return t.second == 0 && t.msec == 0;
}

// RFC 3339 writes offsets in whole minutes: a zone whose offset had seconds
// (local mean time before the standard zones) comes back within a minute.
bool same(base::DateTime a, base::DateTime b) {
  const auto seconds = [](base::DateTime v) {
    return static_cast<long long>(base::dayNumber(v)) * 86400 +
           std::llround(base::timeOf(v) * 86400);
  };
  return std::llabs(seconds(a) - seconds(b)) < 60;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "America/New_York", 1);
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 256) return 0;
  const std::string text(fuzz::asText(data, size));

  if (const auto value = gsync::parseGoogleDateTime(text); value && wholeMinute(*value)) {
    // The text names the moment of its wall time; a time the clock skips
    // is written as the later time it stands for, never an earlier one.
    const std::string written = gsync::localDateTimeText(*value);
    const auto wall = gsync::parseGoogleDateTime(written.substr(0, 19));
    const auto back = gsync::parseGoogleDateTime(written);
    if (!wall || !back || !same(*back, *wall) || *wall < *value - 1.0 / 86400) std::abort();
  }
  if (const auto date = gsync::parseGoogleDate(text)) {
    const auto back = gsync::parseGoogleDate(gsync::dateText(*date));
    if (!back || *back != *date) std::abort();
  }
  // libical's conversions are not exact before the zones' first rules (a
  // year-1000 time comes back hours off): named zones are checked from 1900.
  for (const char* zone : {"Asia/Seoul", "Europe/London"}) {
    const auto wall = gsync::wallTimeIn(text, zone);
    if (!wall || !wholeMinute(*wall) || base::yearOf(*wall) < 1900) continue;
    const std::string written = gsync::zonedDateTimeText(*wall, zone);
    const auto writtenWall = gsync::parseGoogleDateTime(written.substr(0, 19));
    const auto back = gsync::wallTimeIn(written, zone);
    if (!writtenWall || !back || !same(*back, *writtenWall) || *writtenWall < *wall - 1.0 / 86400)
      std::abort();
  }
  return 0;
}
