/*
 * Turns typed conversion requests into answer lines. lunarToSolarAnswer takes the
 * whitespace-separated words that requestWords returns, and solarToLunarAnswer takes the raw text.
 * Both validate their input, call the converters from calendar/lunar.h and write either a date or
 * the converter's message into `answer`.
 */
#include "calendar/lunar_request.h"

#include <sstream>

#include "base/text.h"
#include "calendar/lunar.h"

namespace calendar {
namespace {

std::string formatYmd(int year, int month, int day) {
  // Zero-padded, so (999, 1, 5) becomes "0999-01-05".
  return base::format("%04d-%02d-%02d", year, month, day);
}

// "YYYY-MM-DD"; anything else leaves the fields unset.
bool parseYmd(std::string_view text, int& year, int& month, int& day) {
  // A leading minus produces an extra empty part, so "-5-01-01" fails the count of three.
  // base::parseInt trims each part, so spaces around the dashes are accepted.
  const std::vector<std::string> parts = base::split(base::trim(std::string(text)), '-');
  return parts.size() == 3 && base::parseInt(parts[0], year) && base::parseInt(parts[1], month) &&
         base::parseInt(parts[2], day);
}

bool isLeapWord(const std::string& word) {
  return word == "--leap" || word == "leap" || word == "1";
}

}  // namespace

std::vector<std::string> requestWords(std::string_view line) {
  std::istringstream in{std::string(line)};
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bool lunarToSolarAnswer(const std::vector<std::string>& words, std::string& answer) {
  int year = 0, month = 0, day = 0;
  // The fourth word must be a leap word or "0"; any other word rejects the request before
  // conversion.
  if (words.size() < 3 || words.size() > 4 || !base::parseInt(words[0], year) ||
      !base::parseInt(words[1], month) || !base::parseInt(words[2], day) ||
      (words.size() == 4 && !isLeapWord(words[3]) && words[3] != "0")) {
    answer = kInvalidDateText;
    return false;
  }
  // An absent fourth word or "0" selects the ordinary month.
  const bool leap = words.size() == 4 && isLeapWord(words[3]);
  const SolarResult r = lunarToSolar(year, month, day, leap);
  answer = r.ok ? formatYmd(r.solar.year, r.solar.month, r.solar.day) : r.message;
  return r.ok;
}

bool solarToLunarAnswer(std::string_view text, std::string& answer) {
  int year = 0, month = 0, day = 0;
  if (!parseYmd(text, year, month, day)) {
    answer = kInvalidDateText;
    return false;
  }
  const LunarResult r = solarToLunar(year, month, day);
  // Flags print as 0 or 1, for example "2024-02-10 leap=0 big=1".
  answer = r.ok ? base::format("%s leap=%d big=%d", formatYmd(r.year, r.month, r.day).c_str(),
                               r.leap ? 1 : 0, r.big ? 1 : 0)
                : r.message;
  return r.ok;
}

}  // namespace calendar
