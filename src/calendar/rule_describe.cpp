// Korean descriptions of a recurrence rule.  Part names are matched exactly
// here (the rules are written in upper case); values are shown as written.
#include <string>

#include "base/text.h"
#include "calendar/recurrence.h"
#include "calendar/rule_text.h"

namespace calendar {
namespace {

struct FrequencyWords {
  std::string_view code, word, unit;
};

// Only these four FREQ values are described. Any other value makes frequencyWords return null, so
// both describers drop that FREQ part, and the long form then leaves its unit empty.
constexpr FrequencyWords kFrequencies[] = {
    {"DAILY", "매일", "일"},
    {"WEEKLY", "매주", "주"},
    {"MONTHLY", "매월", "개월"},
    {"YEARLY", "매년", "년"},
};

// Exact, case-sensitive match: "weekly" finds nothing.
const FrequencyWords* frequencyWords(std::string_view code) {
  for (const FrequencyWords& f : kFrequencies) {
    if (f.code == code) return &f;
  }
  return nullptr;
}

// 1 is Monday through 7 Sunday; any other number yields an empty view.
std::string_view weekdayWord(int weekday) {
  static constexpr std::string_view kWords[] = {"월", "화", "수", "목", "금", "토", "일"};
  return weekday >= 1 && weekday <= 7 ? kWords[weekday - 1] : std::string_view();
}

// From 5 on the word falls back to digits, e.g. 5 gives "5번째". ordinalWord handles 0 itself before
// calling this.
std::string positiveOrdinalWord(unsigned long long n) {
  switch (n) {
    case 1: return "첫번째";
    case 2: return "두번째";
    case 3: return "세번째";
    case 4: return "네번째";
    default: return std::to_string(n) + "번째";
  }
}

// "2TU" -> "두번째화", "MO" -> "월"; empty for an entry without a weekday code.
std::string weekdayEntryWord(std::string_view item) {
  const WeekdayEntry entry = parseWeekdayEntry(item);
  if (entry.weekday == 0) return {};
  // Without an ordinal the word is the weekday alone. An ordinal text goes through ordinalWord, so
  // "-1" reads "마지막".
  std::string word = entry.hasOrdinal() ? ordinalWord(entry.ordinalText) : std::string();
  return word.append(weekdayWord(entry.weekday));
}

// The value of the first part with this exact name.
const RulePart* findPart(const std::vector<RulePart>& parts, std::string_view name) {
  // The first match wins, so a repeated part name is ignored after its first occurrence.
  for (const RulePart& part : parts) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

// The separator goes only between items, so an empty list appends nothing.
void appendJoined(std::string& out, const std::vector<std::string>& items, std::string_view separator) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.append(separator);
    out.append(items[i]);
  }
}

// "매주, 월요일, 수요일" or "매월, 월요일, ..., 금요일중에서 그달의 마지막날".
std::string frequencyPhrase(const FrequencyWords& frequency, const std::vector<RulePart>& parts) {
  // BY parts are appended in a fixed order (BYMONTH, BYMONTHDAY, BYDAY, BYSETPOS), whatever their
  // order in the rule.
  std::string phrase(frequency.word);
  if (const RulePart* part = findPart(parts, "BYMONTH")) {
    for (std::string_view v : splitRuleList(part->value)) phrase.append(", ").append(v).append("월");
  }
  if (const RulePart* part = findPart(parts, "BYMONTHDAY")) {
    for (std::string_view v : splitRuleList(part->value)) {
      // A value that is not a number counts as 1 and is shown as written with "일". A negative day
      // uses the ordinal words: "-1" gives "마지막날" and "-2" gives "마지막에서 두번째날".
      if (ruleNumber(v, 1) < 0) {
        phrase.append(", ").append(ordinalWord(v)).append("날");
      } else {
        phrase.append(", ").append(v).append("일");
      }
    }
  }
  if (const RulePart* part = findPart(parts, "BYDAY")) {
    for (std::string_view v : splitRuleList(part->value)) {
      const std::string word = weekdayEntryWord(v);
      // Entries without a weekday code are skipped rather than leaving an empty ", 요일".
      if (!word.empty()) phrase.append(", ").append(word).append("요일");
    }
  }
  if (const RulePart* part = findPart(parts, "BYSETPOS")) {
    // "그달의" is written for any frequency. Several positions are joined by "," with no space, e.g.
    // "-1,1" gives "마지막,첫번째날".
    phrase.append("중에서 그달의 ");
    std::vector<std::string> positions;
    for (std::string_view v : splitRuleList(part->value)) positions.push_back(ordinalWord(v));
    appendJoined(phrase, positions, ",");
    phrase.append("날");
  }
  return phrase;
}

// "2014년 12월 31일까지", the last local day the rule admits (a UTC UNTIL is
// read in local time, as the expansion reads it); empty when UNTIL does not
// start with a date.
std::string untilPhrase(std::string_view value) {
  int day = 0;
  if (!untilLocalDay(value, day)) return {};
  const base::Date date = base::dateOfDayNumber(day);
  return base::format("%d년 %d월 %d일까지", date.year, date.month, date.day);
}

}  // namespace

std::string ordinalWord(std::string_view number) {
  // A text that is not a number gives 0 and so reads "0번째".
  const long long n = ruleNumber(number, 0);
  if (n == -1) return "마지막";
  // The negation is done in unsigned arithmetic so the most negative long long does not overflow.
  // For example, -2 becomes 2 and reads "마지막에서 두번째".
  if (n < 0) return "마지막에서 " + positiveOrdinalWord(0ULL - static_cast<unsigned long long>(n));
  if (n == 0) return "0번째";
  return positiveOrdinalWord(static_cast<unsigned long long>(n));
}

std::string describeRuleShort(std::string_view rule) {
  // A text without "RRULE" anywhere, such as an EXDATE line, is described as empty.
  if (!base::contains(rule, "RRULE")) return {};
  std::string out;
  // Parts follow the rule's order and are concatenated with no separator, and only items within
  // one part are joined by ",". For example, "FREQ=MONTHLY;BYDAY=2TU" gives "매월" then "두번째화".
  // INTERVAL, COUNT, UNTIL and BYSETPOS add nothing here.
  for (const RulePart& part : splitRuleParts(rule)) {
    std::vector<std::string> items;
    if (part.name == "FREQ") {
      if (const FrequencyWords* f = frequencyWords(part.value)) out.append(f->word);
    } else if (part.name == "BYMONTH") {
      for (std::string_view v : splitRuleList(part.value)) items.push_back(std::string(v) + "월");
    } else if (part.name == "BYMONTHDAY") {
      for (std::string_view v : splitRuleList(part.value)) items.push_back(std::string(v) + "일");
    } else if (part.name == "BYDAY") {
      for (std::string_view v : splitRuleList(part.value)) {
        std::string word = weekdayEntryWord(v);
        if (!word.empty()) items.push_back(std::move(word));
      }
    }
    appendJoined(out, items, ",");
  }
  return out;
}

std::string describeRuleLong(std::string_view rule) {
  if (!base::contains(rule, "RRULE")) return {};
  // The whole part list is kept so frequencyPhrase can find BY parts wherever they appear in the
  // rule.
  const std::vector<RulePart> parts = splitRuleParts(rule);
  std::vector<std::string> phrases;
  std::string_view unit;  // set by a FREQ part written before INTERVAL
  for (const RulePart& part : parts) {
    if (part.name == "FREQ") {
      if (const FrequencyWords* f = frequencyWords(part.value)) {
        unit = f->unit;
        phrases.push_back(frequencyPhrase(*f, parts));
      }
    } else if (part.name == "INTERVAL") {
      // INTERVAL=2 after FREQ=WEEKLY gives "2주마다"; if it comes before FREQ, the result is "2마다".
      phrases.push_back(std::string(part.value).append(unit).append("마다"));
    } else if (part.name == "COUNT") {
      // COUNT=5 gives "5회만", with the value shown as written.
      phrases.push_back(std::string(part.value) + "회만");
    } else if (part.name == "UNTIL") {
      // An UNTIL that does not start with a date is dropped rather than shown as an empty phrase.
      if (std::string phrase = untilPhrase(part.value); !phrase.empty()) phrases.push_back(std::move(phrase));
    }
  }
  std::string out;
  // Phrases keep the rule's part order, so FREQ's phrase leads only when FREQ is written first.
  appendJoined(out, phrases, ", ");
  return out;
}

}  // namespace calendar
