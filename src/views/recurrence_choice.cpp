/*
 * Converts between the recurrence window's controls and an RRULE text, in both directions.
 * selectTab resets the controls for a tab, and buildRule composes a rule from them. choiceFromRule
 * fills the controls from a rule, then accepts the result only when buildRule gives back the same
 * parts as compared by comparable. The round trip means a rule reaches the window only if the
 * controls can reproduce it. untilValue and untilLocalDate convert the end date to and from UNTIL
 * text, going through UTC for timed events.
 */
#include "views/recurrence_choice.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

#include "calendar/recurrence.h"
#include "calendar/rule_text.h"

namespace views {
namespace {

// Index 0 is Monday, matching isoDayOfWeek minus one everywhere below.
constexpr const char* kWeekdayCodes[7] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
// Must stay in RecurrenceTab order: the tab is cast to an index here and found by position in
// choiceFromRule.
constexpr const char* kFrequencies[4] = {"DAILY", "WEEKLY", "MONTHLY", "YEARLY"};

// A number typed in a box; `fallback` when the text is not a number.
long long boxNumber(const std::string& text, long long fallback) {
  return calendar::ruleNumber(text, fallback);
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ",") + item;
  return out;
}

// ";NAME=a,b,c" when there is anything to list.
std::string listPart(const char* name, const std::vector<std::string>& items) {
  return items.empty() ? std::string() : std::string(";") + name + "=" + joined(items);
}

std::vector<std::string> checkedMonths(const std::array<bool, 12>& months) {
  std::vector<std::string> out;
  for (int m = 0; m < 12; ++m)
    if (months[m]) out.push_back(std::to_string(m + 1));
  return out;
}

std::vector<std::string> checkedDays(const std::array<bool, 7>& days, const std::string& prefix = {}) {
  std::vector<std::string> out;
  for (int d = 0; d < 7; ++d)
    if (days[d]) out.push_back(prefix + kWeekdayCodes[d]);
  return out;
}

// Positive days come first. The last-day boxes map index i to i - 31, so box 30 is -1 (the month's
// last day) and box 0 is -31.
std::vector<std::string> checkedMonthDays(const RecurrenceChoice& c) {
  std::vector<std::string> out;
  for (int i = 0; i < 31; ++i)
    if (c.monthDays[i]) out.push_back(std::to_string(i + 1));
  for (int i = 0; i < 31; ++i)
    if (c.monthDaysLast[i]) out.push_back(std::to_string(i - 31));
  return out;
}

bool any(const auto& boxes) { return std::find(boxes.begin(), boxes.end(), true) != boxes.end(); }

// The local date an UNTIL value names: a UTC moment ("...Z") is turned into
// local time first; a date alone or a moment without a zone is taken as written.
std::optional<base::DateTime> untilLocalDate(std::string_view value) {
  // The first 8 characters must all be digits and form a valid date, or there is no date.
  if (value.size() < 8) return std::nullopt;
  int y = 0, m = 0, d = 0;
  for (std::size_t i = 0; i < 8; ++i)
    if (value[i] < '0' || value[i] > '9') return std::nullopt;
  std::sscanf(std::string(value.substr(0, 8)).c_str(), "%4d%2d%2d", &y, &m, &d);
  if (!base::isValidDate(y, m, d)) return std::nullopt;
  int hh = 0, mm = 0, ss = 0;
  // Only the form yyyymmddThhmmssZ is shifted. 20250309T150000Z becomes 10 March in a UTC+9 zone,
  // because 15:00 UTC is past midnight there.
  if (value.size() >= 16 && value[8] == 'T' && value.back() == 'Z' &&
      std::sscanf(std::string(value.substr(9, 6)).c_str(), "%2d%2d%2d", &hh, &mm, &ss) == 3) {
    std::tm utc{};
    utc.tm_year = y - 1900;
    utc.tm_mon = m - 1;
    utc.tm_mday = d;
    utc.tm_hour = hh;
    utc.tm_min = mm;
    utc.tm_sec = ss;
    const std::time_t instant = timegm(&utc);
    std::tm local{};
    if (!localtime_r(&instant, &local)) return std::nullopt;
    return base::tryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  }
  // Any time part without a Z is ignored, and the date is used as written.
  return base::tryEncodeDate(y, m, d);
}

// Parts by name with their list values sorted, INTERVAL=1 left out (it is the
// default) and UNTIL left out (compared by its date instead).
std::map<std::string, std::vector<std::string>> comparable(std::string_view rule) {
  std::map<std::string, std::vector<std::string>> parts;
  for (const calendar::RulePart& part : calendar::splitRuleParts(rule)) {
    const std::string name(part.name);
    if (name == "UNTIL" || (name == "INTERVAL" && part.value == "1")) continue;
    std::vector<std::string>& values = parts[name];
    for (std::string_view item : calendar::splitRuleList(part.value)) values.emplace_back(item);
    std::sort(values.begin(), values.end());
  }
  return parts;
}

}  // namespace

// index must be 0..6; it is not checked.
const char* weekdayCode(int index) { return kWeekdayCodes[index]; }

// Daily: the first Monday strictly after the start, so a Monday goes 7 days on and a Wednesday 5.
// Weekly: 35 days on. Monthly: incMonth by 35. Yearly: incYear by 5.
base::DateTime defaultEndDate(RecurrenceTab tab, base::DateTime start) {
  const base::DateTime day = base::dateOf(start);
  switch (tab) {
    case RecurrenceTab::Daily: {
      const int weekday = base::isoDayOfWeek(day);
      return day + (weekday == 1 ? 7 : 8 - weekday);  // the first Monday after the start
    }
    case RecurrenceTab::Weekly:
      return day + 35;
    case RecurrenceTab::Monthly:
      return base::incMonth(day, 35);
    case RecurrenceTab::Yearly:
      return base::incYear(day, 5);
  }
  return day;
}

// Interval, count, end and end date always reset. Weekly checks only the start's weekday. Daily
// leaves its month boxes alone. Yearly clears only the month-day boxes and the week number.
void selectTab(RecurrenceChoice& c, RecurrenceTab tab, base::DateTime start) {
  c.tab = tab;
  c.interval = "1";
  c.count = "10";
  c.end = RecurrenceEnd::Forever;
  c.until = defaultEndDate(tab, start);
  switch (tab) {
    case RecurrenceTab::Daily:
      break;
    case RecurrenceTab::Weekly:
      c.weeklyDays = {};
      c.weeklyDays[base::isoDayOfWeek(start) - 1] = true;
      break;
    case RecurrenceTab::Monthly:
      c.monthWeekdays = {};
      c.monthNth = c.monthLast = false;
      c.monthNumber = "1";
      c.monthLeft = {};
      c.monthRight = {};
      c.monthDays = {};
      c.monthDaysLast = {};
      break;
    case RecurrenceTab::Yearly:
      c.monthDays = {};
      c.monthDaysLast = {};
      c.weekNumber = "1";
      break;
  }
}

// An all-day rule gets the date alone. A timed rule gets 23:59:59 local time on the end date in
// UTC, so in UTC+9 the end date 9 March 2025 gives 20250309T145959Z. tm_isdst -1 lets mktime
// decide daylight saving.
std::string untilValue(base::DateTime endDate, bool timed) {
  const base::Date d = base::decodeDate(endDate);
  char text[64];
  if (!timed) {
    std::snprintf(text, sizeof text, "%04d%02d%02d", d.year, d.month, d.day);
    return text;
  }
  std::tm local{};
  local.tm_year = d.year - 1900;
  local.tm_mon = d.month - 1;
  local.tm_mday = d.day;
  local.tm_hour = 23;
  local.tm_min = 59;
  local.tm_sec = 59;
  local.tm_isdst = -1;
  const std::time_t instant = std::mktime(&local);
  std::tm utc{};
  gmtime_r(&instant, &utc);
  std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

// Parts are appended in a fixed order: FREQ, the tab's BY parts, then INTERVAL and COUNT or UNTIL.
std::string buildRule(const RecurrenceChoice& c) {
  std::string rule = std::string("RRULE:FREQ=") + kFrequencies[static_cast<int>(c.tab)];
  switch (c.tab) {
    case RecurrenceTab::Daily:
      rule += listPart("BYMONTH", checkedMonths(c.dailyMonths));
      break;
    case RecurrenceTab::Weekly:
      rule += listPart("BYDAY", checkedDays(c.weeklyDays));
      break;
    case RecurrenceTab::Monthly: {
      std::vector<std::string> days = checkedDays(c.monthWeekdays);
      const long long n = boxNumber(c.monthNumber, 0);
      std::string position;
      // With weekdays checked and a number above 0, the "nth" or "last" choice yields one
      // BYSETPOS. Monday and Wednesday with number 2 and "last" give BYDAY=MO,WE;BYSETPOS=-2, and
      // the ordinal boxes and month days are then ignored.
      if (!days.empty() && n > 0) {
        if (c.monthNth) position = ";BYSETPOS=" + std::to_string(n);
        else if (c.monthLast) position = ";BYSETPOS=-" + std::to_string(n);
      }
      if (!position.empty()) {
        rule += listPart("BYDAY", days) + position;
        break;
      }
      // The ordinal weekdays join the weekdays in one BYDAY part.
      for (int i = 0; i < 35; ++i)
        if (c.monthLeft[i]) days.push_back(std::to_string(i / 7 + 1) + kWeekdayCodes[i % 7]);
      // Left box 9 gives "2WE" (9 / 7 + 1, weekday 2). Right box 30 gives 30 / 7 - 5 = -1 with
      // weekday 2, "-1WE", so the right grid's bottom row is "last".
      for (int i = 0; i < 35; ++i)
        if (c.monthRight[i]) days.push_back(std::to_string(i / 7 - 5) + kWeekdayCodes[i % 7]);
      rule += listPart("BYDAY", days) + listPart("BYMONTHDAY", checkedMonthDays(c));
      break;
    }
    case RecurrenceTab::Yearly: {
      rule += listPart("BYMONTH", checkedMonths(c.yearMonths));
      const long long n = boxNumber(c.weekNumber, 0);
      std::string prefix;
      // One prefix goes on every checked weekday: week number 2 with Monday and Friday gives
      // BYDAY=2MO,2FR.
      if (n > 0 && c.yearWeek) prefix = std::to_string(n);
      else if (n > 0 && c.yearLast) prefix = "-" + std::to_string(n);
      rule += listPart("BYDAY", checkedDays(c.yearWeekdays, prefix));
      rule += listPart("BYMONTHDAY", checkedMonthDays(c));
      break;
    }
  }
  // A non-numeric interval counts as 1 and, like 1, is left out.
  if (const long long interval = boxNumber(c.interval, 1); interval > 1)
    rule += ";INTERVAL=" + std::to_string(interval);
  // A count that is not a number above 0 adds nothing, while UNTIL is always added.
  if (c.end == RecurrenceEnd::Count) {
    if (const long long count = boxNumber(c.count, 0); count > 0) rule += ";COUNT=" + std::to_string(count);
  } else if (c.end == RecurrenceEnd::Until) {
    rule += ";UNTIL=" + untilValue(c.until, c.timed);
  }
  return rule;
}

// Rejected unless the text starts with "RRULE:". The first Monthly reset gives the monthly
// controls their defaults, which the later selectTab for another tab would leave as they are.
std::optional<RecurrenceChoice> choiceFromRule(std::string_view rule, base::DateTime start, bool timed) {
  if (rule.rfind("RRULE:", 0) != 0) return std::nullopt;
  RecurrenceChoice c;
  c.timed = timed;
  selectTab(c, RecurrenceTab::Monthly, start);
  std::string_view freq, byDay, byMonth, byMonthDay, bySetPos, interval, count, until;
  // A name that appears twice keeps its last value.
  for (const calendar::RulePart& part : calendar::splitRuleParts(rule)) {
    if (part.name == "FREQ") freq = part.value;
    else if (part.name == "BYDAY") byDay = part.value;
    else if (part.name == "BYMONTH") byMonth = part.value;
    else if (part.name == "BYMONTHDAY") byMonthDay = part.value;
    else if (part.name == "BYSETPOS") bySetPos = part.value;
    else if (part.name == "INTERVAL") interval = part.value;
    else if (part.name == "COUNT") count = part.value;
    else if (part.name == "UNTIL") until = part.value;
    else return std::nullopt;  // a part the window has no control for
  }
  int tab = -1;
  for (int t = 0; t < 4; ++t)
    if (freq == kFrequencies[t]) tab = t;
  if (tab < 0) return std::nullopt;
  selectTab(c, static_cast<RecurrenceTab>(tab), start);
  // Undoes selectTab's weekday check for the start, so only the rule's BYDAY decides.
  c.weeklyDays = {};

  const auto months = [](std::string_view value, std::array<bool, 12>& boxes) {
    for (std::string_view item : calendar::splitRuleList(value)) {
      const long long m = calendar::ruleNumber(item, 0);
      if (m >= 1 && m <= 12) boxes[m - 1] = true;
    }
  };
  const auto monthDays = [&c](std::string_view value) {
    for (std::string_view item : calendar::splitRuleList(value)) {
      const long long d = calendar::ruleNumber(item, 0);
      if (d >= 1 && d <= 31) c.monthDays[d - 1] = true;
      else if (d >= -31 && d <= -1) c.monthDaysLast[d + 31] = true;
    }
  };
  const auto weekdays = calendar::splitRuleList(byDay);

  switch (c.tab) {
    case RecurrenceTab::Daily:
      months(byMonth, c.dailyMonths);
      break;
    case RecurrenceTab::Weekly:
      for (std::string_view item : weekdays) {
        const calendar::WeekdayEntry e = calendar::parseWeekdayEntry(item);
        // Ordinals are dropped here, so a weekly "2MO" is rebuilt as "MO" and the rule is rejected
        // below.
        if (e.weekday != 0) c.weeklyDays[e.weekday - 1] = true;
      }
      break;
    case RecurrenceTab::Monthly: {
      for (std::string_view item : weekdays) {
        const calendar::WeekdayEntry e = calendar::parseWeekdayEntry(item);
        if (e.weekday == 0) continue;
        // These indices invert buildRule's: "2WE" sets left box (2 - 1) * 7 + 2 = 9, and "-1WE"
        // sets right box (-1 + 5) * 7 + 2 = 30.
        if (!e.hasOrdinal()) c.monthWeekdays[e.weekday - 1] = true;
        else if (e.ordinal >= 1 && e.ordinal <= 5) c.monthLeft[(e.ordinal - 1) * 7 + e.weekday - 1] = true;
        else if (e.ordinal >= -5 && e.ordinal <= -1) c.monthRight[(e.ordinal + 5) * 7 + e.weekday - 1] = true;
      }
      if (!bySetPos.empty()) {
        // BYSETPOS -2 sets "last" with number "2".
        const long long p = calendar::ruleNumber(bySetPos, 0);
        c.monthNth = p > 0;
        c.monthLast = p < 0;
        c.monthNumber = std::to_string(p < 0 ? -p : p);
      }
      monthDays(byMonthDay);
      break;
    }
    case RecurrenceTab::Yearly: {
      months(byMonth, c.yearMonths);
      for (std::string_view item : weekdays) {
        const calendar::WeekdayEntry e = calendar::parseWeekdayEntry(item);
        if (e.weekday == 0) continue;
        c.yearWeekdays[e.weekday - 1] = true;
        // The last ordinal seen sets the week number for all weekdays, so mixed ordinals such as
        // "1MO,2FR" rebuild as "2MO,2FR" and fail the comparison.
        if (e.ordinal != 0) {
          c.yearWeek = e.ordinal > 0;
          c.yearLast = e.ordinal < 0;
          c.weekNumber = std::to_string(e.ordinal < 0 ? -e.ordinal : e.ordinal);
        }
      }
      monthDays(byMonthDay);
      break;
    }
  }
  if (!interval.empty()) c.interval = std::string(interval);
  // No end control can hold both COUNT and UNTIL.
  if (!count.empty() && !until.empty()) return std::nullopt;
  if (!count.empty()) {
    c.end = RecurrenceEnd::Count;
    c.count = std::string(count);
  }
  if (!until.empty()) {
    // An unreadable UNTIL rejects the rule. UNTIL is left out of the comparison, so only its local
    // date is kept.
    const std::optional<base::DateTime> date = untilLocalDate(until);
    if (!date) return std::nullopt;
    c.end = RecurrenceEnd::Until;
    c.until = *date;
  }
  // The controls hold the rule only when they compose it again.
  if (comparable(buildRule(c)) != comparable(rule)) return std::nullopt;
  return c;
}

// The text before the first comma goes in brackets, followed by everything after the first space
// past that comma: "A, B C" becomes "[A] B C". Text without a comma is returned unchanged.
std::string recurrenceStatus(std::string_view rule) {
  const std::string text = calendar::describeRuleLong(rule);
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) return text;
  const std::size_t space = text.find(' ', comma);
  const std::string rest = space == std::string::npos ? std::string() : text.substr(space + 1);
  return "[" + text.substr(0, comma) + "] " + rest;
}

}  // namespace views
