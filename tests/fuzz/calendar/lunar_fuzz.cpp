// Lunar conversion requests, one per line, as daybook-cli reads them: each
// line is tried as a solar date and as a lunar one.  A conversion that
// succeeds must convert back to the date asked for.
#include <cstdlib>
#include <string>

#include "base/text.h"
#include "calendar/lunar.h"
#include "calendar/lunar_request.h"
#include "fuzz/fuzz_support.h"

namespace {

// "YYYY-MM-DD" at the start of an answer.
bool answerDate(const std::string& answer, int& year, int& month, int& day) {
  const auto parts = base::split(answer.substr(0, answer.find(' ')), '-');
  return parts.size() == 3 && base::parseInt(parts[0], year) && base::parseInt(parts[1], month) &&
         base::parseInt(parts[2], day);
}

void solarThereAndBack(const std::string& line) {
  std::string answer;
  if (!calendar::solarToLunarAnswer(line, answer)) {
    if (answer.empty()) std::abort();
    return;
  }
  int year = 0, month = 0, day = 0;
  if (!answerDate(answer, year, month, day)) std::abort();
  const bool leap = answer.find("leap=1") != std::string::npos;
  std::string back;
  if (!calendar::lunarToSolarAnswer(
          {std::to_string(year), std::to_string(month), std::to_string(day), leap ? "leap" : "0"},
          back))
    std::abort();
  int y = 0, m = 0, d = 0;
  if (!answerDate(back, y, m, d)) std::abort();
  std::string again;
  if (!calendar::solarToLunarAnswer(back, again) || again != answer) std::abort();
}

void lunarThereAndBack(const std::string& line) {
  const std::vector<std::string> words = calendar::requestWords(line);
  std::string answer;
  if (!calendar::lunarToSolarAnswer(words, answer)) {
    if (answer.empty()) std::abort();
    return;
  }
  int year = 0, month = 0, day = 0;
  if (!answerDate(answer, year, month, day)) std::abort();
  const calendar::LunarResult lunar = calendar::solarToLunar(year, month, day);
  if (!lunar.ok || lunar.year != base::toIntDef(words[0], -1) ||
      lunar.month != base::toIntDef(words[1], -1) || lunar.day != base::toIntDef(words[2], -1))
    std::abort();
  if (lunar.day > calendar::lunarMonthLength(lunar.year, lunar.month, lunar.leap)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  for (const std::string& line : base::split(fuzz::asText(data, size), '\n')) {
    solarThereAndBack(line);
    lunarThereAndBack(line);
  }
  return 0;
}
