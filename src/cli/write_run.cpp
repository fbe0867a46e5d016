/*
 * Parses the words of the write commands and the date and number values in them. Each failure
 * throws BadArguments with a message. parseArguments sorts words into option values, flags and
 * plain words, marking a missing value or an unknown option as a usage error. parseWhen and
 * parseNumber then check single values taken from the result.
 */
#include "cli/write_run.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"

namespace cli {

// Value names are tested before flag names, so a name in both lists takes a value. Only unlisted
// words longer than two characters that start with "--" are rejected; "--" and "-x" are kept as
// plain words.
Arguments parseArguments(const std::vector<std::string>& args, const std::vector<std::string>& valueNames,
                         const std::vector<std::string>& flagNames) {
  Arguments parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (std::find(valueNames.begin(), valueNames.end(), word) != valueNames.end()) {
      if (i + 1 >= args.size()) throw BadArguments{word + " 뒤에 값이 없습니다.", true};
      parsed.values.emplace_back(word, args[++i]);
    } else if (std::find(flagNames.begin(), flagNames.end(), word) != flagNames.end()) {
      parsed.flags.push_back(word);
    } else if (word.size() > 2 && word.rfind("--", 0) == 0) {
      throw BadArguments{"알 수 없는 옵션입니다: " + word, true};
    } else {
      parsed.words.push_back(word);
    }
  }
  return parsed;
}

WhenText parseWhen(const std::string& text, const char* option) {
  const std::string trimmed = base::trim(text);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  char tail = 0;
  WhenText when;
  std::optional<base::DateTime> value;
  // The length checks plus the trailing %c make the match exact. "2025-3-091" is 10 long, but %c
  // reads the final "1", so sscanf returns 4 and the text is rejected. tryEncodeDate also refuses
  // dates that do not exist.
  if (trimmed.size() == 10 && std::sscanf(trimmed.c_str(), "%4d-%2d-%2d%c", &y, &mo, &d, &tail) == 3) {
    value = base::tryEncodeDate(y, mo, d);
  } else if (trimmed.size() == 16 &&
             std::sscanf(trimmed.c_str(), "%4d-%2d-%2d %2d:%2d%c", &y, &mo, &d, &h, &mi, &tail) == 5) {
    value = base::tryEncodeDateTime(y, mo, d, h, mi);
    when.timed = true;
  }
  if (!value) throw BadArguments{std::string(option) + " 날짜는 \"YYYY-MM-DD\" 또는 \"YYYY-MM-DD HH:MM\" 형식이어야 합니다."};
  when.value = *value;
  // The date fields are kept for timed values as well.
  when.date = {y, mo, d};
  return when;
}

// Both bounds are inclusive; blanks around the number are trimmed first.
int parseNumber(const std::string& text, const char* option, int low, int high) {
  int value = 0;
  if (!base::parseInt(base::trim(text), value) || value < low || value > high)
    throw BadArguments{base::format("%s 값은 %d에서 %d 사이의 숫자여야 합니다.", option, low, high)};
  return value;
}

}  // namespace cli
