// Lunar conversion requests as typed by a user: "YEAR MONTH DAY [leap]" for
// lunar to solar and "YYYY-MM-DD" for solar to lunar.  Each gives the answer
// line (the converted date) or a Korean message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace calendar {

// The message for a request that is not a date.
inline constexpr const char* kInvalidDateText = "입력된 날자가 올바르지 않습니다.";

// The words of a request line, split at white space.
std::vector<std::string> requestWords(std::string_view line);

// YEAR MONTH DAY and an optional fourth word: "--leap", "leap" or "1" ask for
// the leap month, "0" for the ordinary one.  The answer is "YYYY-MM-DD";
// false with the message in `answer` on failure.
bool lunarToSolarAnswer(const std::vector<std::string>& words, std::string& answer);

// "YYYY-MM-DD" (surrounding white space allowed).  The answer is
// "YYYY-MM-DD leap=L big=B" of the lunar date; false with the message in
// `answer` on failure.
bool solarToLunarAnswer(std::string_view text, std::string& answer);

}  // namespace calendar
