// Differential test: the rules the recurrence editor writes, expanded here and by
// python-dateutil's rrule (an RFC 5545 implementation), must give the same dates
// wherever our documented rules and RFC 5545 agree.  Where they do not, the case
// must fall under one of the expected differences listed below, and each listed
// difference must actually show up in the corpus.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "base/text.h"
#include "calendar/recurrence.h"

namespace {

constexpr int kYearsPerCase = 5;
const char* const kCodes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

struct Case {
  std::string rule;
  base::DateTime start;
};

// A small fixed generator, so that the corpus is the same on every machine.
class Generator {
 public:
  // Advances the 64-bit state by one multiply-and-add step, wrapping modulo 2^64, then reduces the
  // top 31 bits modulo n, so the result lies in [0, n); n must be positive.
  int below(int n) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state_ >> 33) % static_cast<std::uint64_t>(n));
  }
  // below(100) yields 0 to 99, so p of 0 is never true and p of 100 or more is always true.
  bool percent(int p) { return below(100) < p; }
  // Ascending indexes in [0, n), each taken with probability p percent.
  std::vector<int> subset(int n, int p) {
    // Exactly one draw is spent per index whatever is picked, so how many draws a call uses
    // depends only on n.
    std::vector<int> picked;
    for (int i = 0; i < n; ++i)
      if (percent(p)) picked.push_back(i);
    return picked;
  }

 private:
  // Every Generator starts from this same state, so each call to corpus() reproduces the same
  // cases in the same order.
  std::uint64_t state_ = 20140102;
};

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ",") + item;
  return out;
}

// Day grids: days 1-31, then the boxes counted from the month's end (-31 ... -1).
std::string monthDayList(Generator& g, int positivePercent, int negativePercent) {
  std::vector<std::string> days;
  // Index i stands for day i + 1, so the positive half lists days 1 to 31 in ascending order.
  for (int i : g.subset(31, positivePercent)) days.push_back(std::to_string(i + 1));
  // Index i maps to i - 31, so 0 gives -31 and 30 gives -1; this is a separate subset with its own
  // probability.
  for (int i : g.subset(31, negativePercent)) days.push_back(std::to_string(i - 31));
  return joined(days);
}

std::string weekdayList(const std::vector<int>& indexes, const std::string& prefix = "") {
  std::vector<std::string> codes;
  // The prefix goes before every code, so prefix "-2" with indexes {0, 4} gives "-2MO,-2FR".
  for (int i : indexes) codes.push_back(prefix + kCodes[i]);
  return joined(codes);
}

// The shapes the recurrence editor writes, tab by tab.
std::string editorRule(Generator& g, base::DateTime& start) {
  std::string rule;
  // Values 0, 1 and 2 give daily, weekly and monthly rules, and 3 falls to the yearly default. A
  // monthly rule may also move start to the 1st, which is why start is taken by reference.
  switch (g.below(4)) {
    case 0: {
      rule = "RRULE:FREQ=DAILY";
      std::vector<std::string> months;
      for (int m : g.subset(12, 25)) months.push_back(std::to_string(m + 1));
      // Each month is listed with 25 percent probability; with none picked, BYMONTH is left out.
      if (!months.empty()) rule += ";BYMONTH=" + joined(months);
      break;
    }
    case 1: {
      rule = "RRULE:FREQ=WEEKLY";
      std::vector<int> days = g.subset(7, 30);
      // isoDayOfWeek runs 1 to 7 from Monday, so subtracting 1 indexes kCodes and repeats on the
      // start's weekday.
      if (days.empty()) days.push_back(base::isoDayOfWeek(start) - 1);
      rule += ";BYDAY=" + weekdayList(days);
      break;
    }
    case 2: {
      rule = "RRULE:FREQ=MONTHLY";
      // Variant 3 adds no BYxxx part, leaving a bare frequency unless INTERVAL or an end is
      // appended below.
      const int variant = g.below(4);
      if (variant == 0) {  // every chosen weekday, optionally one position of them
        std::vector<int> days = g.subset(7, 40);
        if (days.empty()) days.push_back(g.below(7));
        rule += ";BYDAY=" + weekdayList(days);
        // n is drawn from 0 to 6 and only 1 to 5 adds BYSETPOS, so about five draws in seven give
        // a position, signed negative half the time.
        if (const int n = g.below(7); n >= 1 && n <= 5) rule += ";BYSETPOS=" + std::string(g.percent(50) ? "-" : "") + std::to_string(n);
        if (g.percent(50)) {  // a start on the 1st: no first-month difference
          const base::Date d = base::decodeDate(start);
          // withTimeOf keeps the start's time of day, so only the date moves to the 1st of the
          // same month.
          start = base::withTimeOf(base::encodeDate(d.year, d.month, 1), start);
        }
      } else if (variant == 1) {  // ordinal weekday grids, optionally with day grids
        std::vector<std::string> entries;
        // i / 7 + 1 is the ordinal 1 to 5 and i % 7 the weekday: i = 9 gives "2WE".
        for (int i : g.subset(35, 5)) entries.push_back(std::to_string(i / 7 + 1) + kCodes[i % 7]);
        // i / 7 - 5 runs from -5 to -1: i = 9 gives 1 - 5 = -4, so "-4WE".
        for (int i : g.subset(35, 3)) entries.push_back(std::to_string(i / 7 - 5) + kCodes[i % 7]);
        // With no entry picked, one positive ordinal weekday is drawn so BYDAY is never empty.
        if (entries.empty()) entries.push_back(std::to_string(g.below(5) + 1) + kCodes[g.below(7)]);
        rule += ";BYDAY=" + joined(entries);
        if (g.percent(30)) {
          const std::string days = monthDayList(g, 25, 10);
          if (!days.empty()) rule += ";BYMONTHDAY=" + days;
        }
      } else if (variant == 2) {
        std::string days = monthDayList(g, 8, 5);
        // With an empty grid, a single day from 1 to 31 is drawn instead.
        rule += ";BYMONTHDAY=" + (days.empty() ? std::to_string(g.below(31) + 1) : days);
      }
      break;
    }
    default: {
      rule = "RRULE:FREQ=YEARLY";
      std::vector<std::string> months;
      for (int m : g.subset(12, 20)) months.push_back(std::to_string(m + 1));
      if (!months.empty()) rule += ";BYMONTH=" + joined(months);
      const std::vector<int> days = g.subset(7, 15);
      std::string prefix;
      // dateutil fails on ordinals beyond a month's weeks when BYMONTH is given.
      const int maxOrdinal = months.empty() ? 53 : 5;
      // One prefix applies to all listed weekdays; the ordinal runs 1 to 53 without BYMONTH and 1
      // to 5 with it, negative 30 percent of the time.
      if (!days.empty() && g.percent(40)) prefix = (g.percent(30) ? "-" : "") + std::to_string(g.below(maxOrdinal) + 1);
      if (!days.empty()) rule += ";BYDAY=" + weekdayList(days, prefix);
      if (g.percent(25)) {
        const std::string monthDays = monthDayList(g, 10, 4);
        if (!monthDays.empty()) rule += ";BYMONTHDAY=" + monthDays;
      }
      break;
    }
  }
  // INTERVAL is 2, 3 or 4 when present; 1 is never written.
  if (g.percent(40)) rule += ";INTERVAL=" + std::to_string(g.below(3) + 2);
  // end 0 leaves the rule open, 1 adds a COUNT from 1 to 80, and 2 adds an UNTIL at midnight UTC
  // 20 to 1519 days after the start.
  if (const int end = g.below(3); end == 1) {
    rule += ";COUNT=" + std::to_string(g.below(80) + 1);
  } else if (end == 2) {
    const base::Date until = base::decodeDate(start + 20 + g.below(1500));
    rule += base::format(";UNTIL=%04d%02d%02dT000000Z", until.year, until.month, until.day);
  }
  return rule;
}

std::vector<Case> corpus() {
  Generator g;
  std::vector<Case> cases;
  while (cases.size() < 500) {
    // Starts fall in 2010 to 2015 on a valid day of the month, at 00:00, 00:30, 09:00 or 09:30.
    const int year = 2010 + g.below(6), month = g.below(12) + 1;
    base::DateTime start = base::encodeDateTime(year, month, g.below(base::daysInMonth(year, month)) + 1,
                                                g.percent(50) ? 0 : 9, g.percent(50) ? 0 : 30);
    std::string rule = editorRule(g, start);
    // The draws of a rejected rule are still spent, so the generator simply continues to the next
    // attempt.
    if (rule.find(';') == std::string::npos) continue;  // the editor drops a bare frequency
    cases.push_back({rule, start});
  }
  // Shapes other writers use.
  const base::DateTime jan1 = base::encodeDate(2014, 1, 1);
  // These fixed cases start on 18 January 2014 and bring in shapes the generator never writes: an
  // ordinal in a weekly rule, a zero-padded month and a two-value BYSETPOS.
  for (const char* rule : {"RRULE:FREQ=WEEKLY;BYDAY=1MO,-1FR", "RRULE:FREQ=DAILY;BYMONTH=03,4",
                           "RRULE:FREQ=YEARLY;BYMONTH=03;BYMONTHDAY=10", "RRULE:FREQ=YEARLY;BYMONTH=3,7;BYDAY=2SU",
                           "RRULE:FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=1,-1;COUNT=30"})
    cases.push_back({rule, jan1 + 17});
  // An UNTIL at 10:30 UTC with a 09:00 start tests how a timed UNTIL meets the start's time of
  // day.
  cases.push_back({"RRULE:FREQ=DAILY;UNTIL=20140105T103000Z", jan1 + base::encodeTime(9, 0)});
  return cases;
}

// ---- the expected differences ----

struct Rule {
  // Maps each part name to its raw value; a name written twice keeps its last value.
  std::map<std::string, std::string> parts;
  bool has(const std::string& name) const { return parts.count(name) != 0; }
  std::string value(const std::string& name) const { return has(name) ? parts.at(name) : std::string(); }
  std::vector<std::string> list(const std::string& name) const {
    return has(name) ? base::split(parts.at(name), ',') : std::vector<std::string>{};
  }
};

Rule parse(const std::string& text) {
  Rule rule;
  // Text after the first ':' is split on ';'; without a ':', find gives npos, npos + 1 wraps to 0,
  // and the whole text is read.
  for (const std::string& part : base::split(text.substr(text.find(':') + 1), ';')) {
    const std::size_t eq = part.find('=');
    rule.parts[part.substr(0, eq)] = part.substr(eq + 1);
  }
  return rule;
}

// An entry longer than two characters carries an ordinal before its code: "2SU" counts, "SU" does
// not.
bool hasOrdinalWeekday(const Rule& rule) {
  for (const std::string& entry : rule.list("BYDAY"))
    if (entry.size() > 2) return true;
  return false;
}

bool mixedSignMonthDays(const Rule& rule) {
  bool negative = false, positive = false;
  // True only when at least one negative and one positive day appear, as in "15,-17".
  for (const std::string& d : rule.list("BYMONTHDAY")) (d[0] == '-' ? negative : positive) = true;
  return negative && positive;
}

bool repeatedWeekday(const Rule& rule) {
  std::set<std::string> codes;
  for (const std::string& entry : rule.list("BYDAY"))
    if (!codes.insert(entry.substr(entry.size() - 2)).second) return true;
  return false;
}

using Days = std::vector<std::string>;  // "YYYYMMDD", ascending

// A differing case-year is explained when applies accepts the parsed rule and its case and, where
// holds is set, holds accepts our days and dateutil's.
struct ExpectedDifference {
  const char* name;
  std::function<bool(const Rule&, const Case&)> applies;
  // When given, what the two results of one year must still satisfy.
  std::function<bool(const Rule&, const Days& ours, const Days& reference)> holds;
};

// Order matters: the test credits only the first entry that explains a difference.
const std::vector<ExpectedDifference>& expectedDifferences() {
  static const std::vector<ExpectedDifference> list = {
      {"a monthly BYSETPOS rule counts its first month from the 1st, before the event's own date",
       [](const Rule& r, const Case& c) {
         // A start on the 1st is excluded, since counting from the 1st then changes nothing.
         return r.value("FREQ") == "MONTHLY" && r.has("BYSETPOS") && base::dayOf(c.start) > 1;
       },
       nullptr},
      {"a yearly ordinal BYDAY counts through the whole year even with BYMONTH, and only the first "
       "listed month is visited",
       [](const Rule& r, const Case&) {
         return r.value("FREQ") == "YEARLY" && hasOrdinalWeekday(r) && (r.has("BYMONTH") || r.has("BYMONTHDAY"));
       },
       nullptr},
      {"BYMONTH is compared as text, so 03 lists no month",
       [](const Rule& r, const Case&) {
         for (const std::string& m : r.list("BYMONTH"))
           if (!m.empty() && m[0] == '0') return true;
         return false;
       },
       nullptr},
      {"a day that two list entries select occurs twice (15 and -17 in a 31-day month, 1MO and -5MO)",
       [](const Rule& r, const Case&) {
         // Mixed-sign day grids count for monthly and yearly rules; a repeated weekday counts only
         // for monthly ones.
         return (r.value("FREQ") == "MONTHLY" || r.value("FREQ") == "YEARLY") &&
                (mixedSignMonthDays(r) || (r.value("FREQ") == "MONTHLY" && repeatedWeekday(r)));
       },
       [](const Rule& r, const Days& ours, const Days& reference) {  // without a count: the same days
         // With a count the doubled day uses up an occurrence and shifts later ones, so only
         // applies is checked.
         if (r.has("COUNT")) return true;
         Days once = ours;
         once.erase(std::unique(once.begin(), once.end()), once.end());
         // Our days come sorted, so unique drops adjacent repeats; the result must equal
         // dateutil's days, and at least one day must have been doubled.
         return once == reference && once.size() < ours.size();
       }},
      {"a count is used up in list order within a month (BYDAY=TH,MO gives Thursdays before Mondays)",
       [](const Rule& r, const Case&) {
         // At least two entries across BYDAY and BYMONTHDAY are needed for list order to matter;
         // BYSETPOS rules are excluded.
         return r.value("FREQ") == "MONTHLY" && r.has("COUNT") && !r.has("BYSETPOS") &&
                r.list("BYDAY").size() + r.list("BYMONTHDAY").size() >= 2;
       },
       nullptr},
  };
  return list;
}

// ---- running the reference ----

bool commandSucceeds(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The system's interpreter comes first: it is the one the Debian package
// python3-dateutil installs into; a python3 earlier on PATH may lack it.
std::string pythonWithDateutil() {
  // The absolute path is tried before PATH, and the first interpreter that imports dateutil.rrule
  // is returned; an empty string means none was found.
  for (const char* python : {"/usr/bin/python3", "python3"})
    if (commandSucceeds(std::string(python) + " -c 'import dateutil.rrule'")) return python;
  return {};
}

std::string runReference(const std::string& python, const std::string& corpusPath) {
  // DAYBOOK_SOURCE_DIR must be defined when the test is compiled, so the script is found from the
  // source tree.
  const std::string script = std::string(DAYBOOK_SOURCE_DIR) + "/tests/calendar/data/rrule_reference.py";
  // Standard error goes into the same output, so a failure message shows the script's errors.
  const std::string command = python + " '" + script + "' '" + corpusPath + "' 2>&1";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[65536];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    // A failing exit is recorded, but the output is still returned and parsed; if popen itself
    // fails the output is empty and the count check below fails.
    if (pclose(pipe) != 0) ADD_FAILURE() << "the reference script failed:\n" << output;
  }
  return output;
}

Days daysOf(std::vector<base::DateTime> dates) {
  // Sorting first makes the comparison ignore the order in which expandRule returns dates; only
  // the date is kept, not the time.
  std::sort(dates.begin(), dates.end());
  Days days;
  for (base::DateTime d : dates) {
    const base::Date date = base::decodeDate(d);
    days.push_back(base::format("%04d%02d%02d", date.year, date.month, date.day));
  }
  return days;
}

std::string shown(const Days& days) {
  std::string out;
  for (const std::string& day : days) out += " " + day;
  return out;
}

TEST(RecurrenceReference, AgreesWithDateutilExceptForTheListedDifferences) {
  const std::string python = pythonWithDateutil();
  if (python.empty()) GTEST_SKIP() << "python3 with python3-dateutil is not installed";

  const std::vector<Case> cases = corpus();
  // The process id in the name lets concurrent runs use separate files.
  const std::filesystem::path corpusPath =
      std::filesystem::temp_directory_path() / ("daybook_rrule_corpus_" + std::to_string(getpid()) + ".txt");
  {
    std::ofstream file(corpusPath);
    for (const Case& c : cases) {
      const int year = base::yearOf(c.start);
      // Each line holds the rule, the start with 'T' between date and time, the start's year and
      // the year four later, separated by tabs.
      file << c.rule << '\t' << base::replaceAll(base::formatDateMinute(c.start), " ", "T") << '\t' << year << '\t'
           << year + kYearsPerCase - 1 << '\n';
    }
  }
  const std::string reference = runReference(python, corpusPath.string());
  // The file is removed once the script has finished reading it.
  std::filesystem::remove(corpusPath);

  std::map<std::string, int> seen;  // difference name -> rules that show it
  int compared = 0, agreed = 0;
  std::istringstream lines(reference);
  std::string line;
  std::set<std::size_t> differing;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::size_t index;
    int year;
    // Each output line begins with a case index and a year, followed by that year's days as
    // YYYYMMDD.
    ASSERT_TRUE(fields >> index >> year) << line;
    ASSERT_LT(index, cases.size());
    Days expected;
    for (std::string day; fields >> day;) expected.push_back(day);
    const Case& c = cases[index];
    // Our side expands the same rule for the same single year before comparing.
    const Days ours = daysOf(calendar::expandRule(c.rule, year, c.start));
    ++compared;
    if (ours == expected) {
      ++agreed;
      continue;
    }
    const Rule rule = parse(c.rule);
    bool explained = false;
    for (const ExpectedDifference& difference : expectedDifferences()) {
      if (difference.applies(rule, c) && (!difference.holds || difference.holds(rule, ours, expected))) {
        // A rule is counted once, under the first difference that explains it in the first year it
        // differs.
        if (differing.insert(index).second) ++seen[difference.name];
        explained = true;
        break;
      }
    }
    EXPECT_TRUE(explained) << c.rule << " from " << base::formatDateMinute(c.start) << " in " << year
                           << "\n  dateutil:" << shown(expected) << "\n  ours:    " << shown(ours);
  }
  // Every case must have produced one line for each of its kYearsPerCase years.
  EXPECT_EQ(compared, static_cast<int>(cases.size()) * kYearsPerCase);
  for (const ExpectedDifference& difference : expectedDifferences())
    EXPECT_GT(seen[difference.name], 0) << "listed but never seen: " << difference.name;
  std::printf("%d of %d case-years agree; %zu of %zu rules differ as listed:\n", agreed, compared, differing.size(),
              cases.size());
  for (const auto& [name, rules] : seen) std::printf("  %3d  %s\n", rules, name.c_str());
}

}  // namespace
