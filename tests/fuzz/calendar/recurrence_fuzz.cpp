// Recurrence rules on any text: the first line is the event's start
// ("YYYY-MM-DD HH:MM", a default when it is not one) and the year expanded;
// the rest is the rule.  Every occurrence must fall in that year at the
// start's time of day, and both descriptions must be made without fault.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/datetime.h"
#include "calendar/recurrence.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Setting {
  base::DateTime start = base::encodeDateTime(2014, 1, 2, 9, 30);
  int year = 2014;
};

// "2014-01-02 09:30 2015": start and year; fields out of range keep the defaults.
Setting readSetting(const std::string& line) {
  Setting s;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, year = 0;
  if (std::sscanf(line.c_str(), "%d-%d-%d %d:%d %d", &y, &mo, &d, &h, &mi, &year) == 6 &&
      y >= 1900 && y <= 2100 && mo >= 1 && mo <= 12 && d >= 1 && d <= 28 && h >= 0 && h < 24 &&
      mi >= 0 && mi < 60 && year >= 1900 && year <= 2100) {
    s.start = base::encodeDateTime(y, mo, d, h, mi);
    s.year = year;
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string_view input = fuzz::asText(data, size);
  const std::size_t lineEnd = input.find('\n');
  const Setting setting = readSetting(std::string(input.substr(0, lineEnd)));
  const std::string_view rule =
      lineEnd == std::string_view::npos ? input : input.substr(lineEnd + 1);

  const auto occurrences = calendar::expandRule(rule, setting.year, setting.start);
  if (occurrences.size() > 366 * 24 * 60) std::abort();
  const double timeOfDay = base::timeOf(setting.start);
  for (const base::DateTime when : occurrences) {
    if (base::yearOf(when) != setting.year) std::abort();
    if (std::fabs(base::timeOf(when) - timeOfDay) > 1e-6) std::abort();
  }
  (void)calendar::describeRuleShort(rule);
  (void)calendar::describeRuleLong(rule);
  int day = 0;
  (void)calendar::untilLocalDay(rule, day);
  return 0;
}
