/*
 * Parses the RFC 3339 texts of Google's answers in two steps: parseFields checks the text strictly
 * into calendar fields and an optional zone offset, and the public functions then encode those
 * fields as written, as the bare date, or, when a zone was given, as an instant turned into the
 * machine's local time through utcSeconds and toLocal.
 */
#include "sync/google_time.h"

#include <ctime>

namespace gsync {
namespace {

struct Fields {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  bool zoned = false;
  int offsetMinutes = 0;  // east of UTC
};

// Reads exactly `count` decimal digits at the front of `text`.
bool takeDigits(std::string_view& text, std::size_t count, int& out) {
  if (text.size() < count) return false;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  text.remove_prefix(count);
  return true;
}

bool takeChar(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

std::optional<Fields> parseFields(std::string_view text) {
  Fields f;
  if (!takeDigits(text, 4, f.year) || !takeChar(text, '-') || !takeDigits(text, 2, f.month) ||
      !takeChar(text, '-') || !takeDigits(text, 2, f.day))
    return std::nullopt;
  // The date is checked before anything after it is read, so "2025-02-30" fails whatever follows;
  // a date alone is midnight and unzoned, since the time fields default to 0.
  if (!base::isValidDate(f.year, f.month, f.day)) return std::nullopt;
  if (text.empty()) return f;

  if (!takeChar(text, 'T') && !takeChar(text, 't') && !takeChar(text, ' ')) return std::nullopt;
  if (!takeDigits(text, 2, f.hour) || !takeChar(text, ':') || !takeDigits(text, 2, f.minute) ||
      !takeChar(text, ':') || !takeDigits(text, 2, f.second))
    return std::nullopt;
  if (f.hour > 23 || f.minute > 59 || f.second > 59) return std::nullopt;
  // The fraction may have any number of digits but at least one, and is skipped: 12:00:00.999
  // reads as 12:00:00.
  if (takeChar(text, '.')) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == 0) return std::nullopt;
    text.remove_prefix(digits);
  }
  if (text.empty()) return f;

  // What is left must be a zone and nothing else: "+09:00x" and "+0900" both fail below.
  f.zoned = true;
  if (text == "Z" || text == "z") return f;
  const char sign = text.front();
  if (sign != '+' && sign != '-') return std::nullopt;
  text.remove_prefix(1);
  int hours = 0, minutes = 0;
  if (!takeDigits(text, 2, hours) || !takeChar(text, ':') || !takeDigits(text, 2, minutes) ||
      !text.empty() || hours > 23 || minutes > 59)
    return std::nullopt;
  f.offsetMinutes = (sign == '-' ? -1 : 1) * (hours * 60 + minutes);
  return f;
}

// Seconds since 1970-01-01 UTC of a UTC calendar time (proleptic Gregorian).
long long utcSeconds(const Fields& f) {
  const long long days =
      static_cast<long long>(base::dayNumberOf(f.year, f.month, f.day)) - base::dayNumberOf(1970, 1, 1);
  // The offset is east of UTC, so it is subtracted: 2025-03-09T09:00:00+09:00 has offsetMinutes
  // 540 and gives 2025-03-09 00:00:00 UTC.
  return days * 86400 + f.hour * 3600LL + f.minute * 60LL + f.second - f.offsetMinutes * 60LL;
}

std::optional<base::DateTime> toLocal(const Fields& f) {
  const std::time_t instant = static_cast<std::time_t>(utcSeconds(f));
  std::tm local{};
  if (!localtime_r(&instant, &local)) return std::nullopt;
  return base::tryEncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                 local.tm_min, local.tm_sec);
}

}  // namespace

std::optional<base::DateTime> parseGoogleDateTime(std::string_view text) {
  const std::optional<Fields> f = parseFields(text);
  if (!f) return std::nullopt;
  if (f->zoned) return toLocal(*f);
  return base::tryEncodeDateTime(f->year, f->month, f->day, f->hour, f->minute, f->second);
}

std::optional<base::DateTime> parseGoogleDate(std::string_view text) {
  const std::optional<Fields> f = parseFields(text);
  if (!f) return std::nullopt;
  // Time and zone must still be well formed but are not used: "2025-03-09T23:30:00-05:00" yields 9
  // March here, while parseGoogleDateTime would give 10 March on a machine set to UTC.
  return base::tryEncodeDate(f->year, f->month, f->day);
}

}  // namespace gsync
