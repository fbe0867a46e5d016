// Sets the process's time zone (TZ) for the life of the object and restores
// the one before.  Times read with an offset are converted to local time, so
// a test that states local times names its zone.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

namespace testsupport {

// The sample account lives in Seoul; its expected times are Seoul times.
inline constexpr const char* kSampleTimeZone = "Asia/Seoul";

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* before = getenv("TZ")) before_ = before;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (before_)
      setenv("TZ", before_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> before_;
};

}  // namespace testsupport
