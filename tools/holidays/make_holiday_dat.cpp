// Writes holiday.dat from the table of holidays.txt: the every-year lines,
// then every day off of a single year in date order (holidays that apply
// from a given year, substitute days, elections and temporary days off).
//
//   make_holiday_dat TABLE OUTPUT
//
// Lunar dates are converted with the program's own lunar calendar, so the
// substitute days are those the calendar itself will show.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "base/text.h"
#include "calendar/lunar.h"

namespace {

// The name given to every substitute-day line; like all names it is written in UTF-8 and turned
// into CP949 on output.
constexpr const char* kSubstituteName = "대체공휴일";

// Which weekend days cost a holiday with a substitute rule its day off: Sunday only a Sunday,
// Weekend a Saturday or a Sunday. None never gives a substitute, and with the other two a day
// shared with another holiday is lost too.
enum class Substitute { None, Sunday, Weekend };

// One "holiday NAME DATE DAYS FROM SUBSTITUTE" line of the table; from and substituteFrom are the
// first years the rule and its substitute rule apply.
struct Rule {
  std::string name;
  bool lunar = false;
  int month = 0, day = 0, days = 1;
  int from = 0;  // 0: every year
  Substitute substitute = Substitute::None;
  int substituteFrom = 0;
};

// One "day YYYY-MM-DD NAME" line: a single day off in one year, held as a day number.
struct OneOff {
  int dayNumber = 0;
  std::string name;
};

struct Table {
  int firstYear = 0, lastYear = 0;
  std::vector<Rule> rules;
  std::vector<OneOff> days;
};

// One line of holiday.dat that belongs to a single year.
struct DatedLine {
  // The solar day the line lands on, used for sorting and for the clash check; month and day keep
  // the table's date, which stays lunar for a lunar rule.
  int dayNumber = 0;  // where it sorts
  bool lunar = false;
  int days = 1, month = 0, day = 0, year = 0;
  std::string name;
};

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "make_holiday_dat: " << message << "\n";
  std::exit(1);
}

// A number counts only when stoi used the whole text, so "3x" fails; empty text and out-of-range
// values make stoi throw, and they fail too.
int toInt(const std::string& text, const std::string& line) {
  try {
    std::size_t used = 0;
    const int value = std::stoi(text, &used);
    if (used == text.size()) return value;
  } catch (const std::exception&) {
  }
  fail("not a number \"" + text + "\" in: " + line);
}

// "M/D" or "음M/D".
void parseDate(std::string text, Rule& rule, const std::string& line) {
  // The lunar mark is several bytes in UTF-8, so its whole size is erased, not one character.
  const std::string lunarMark = "음";
  rule.lunar = text.starts_with(lunarMark);
  if (rule.lunar) text.erase(0, lunarMark.size());
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos) fail("bad date in: " + line);
  rule.month = toInt(text.substr(0, slash), line);
  rule.day = toInt(text.substr(slash + 1), line);
}

// "-" means no substitute; otherwise "sunday@YEAR" or "weekend@YEAR", e.g. "weekend@2023" gives
// Weekend from 2023 on.
void parseSubstitute(const std::string& text, Rule& rule, const std::string& line) {
  if (text == "-") return;
  const std::size_t at = text.find('@');
  // Without an '@', substr(0, npos) takes the whole text, and the npos test below rejects it.
  const std::string kind = text.substr(0, at);
  if (at == std::string::npos || (kind != "sunday" && kind != "weekend"))
    fail("bad substitute rule in: " + line);
  rule.substitute = kind == "sunday" ? Substitute::Sunday : Substitute::Weekend;
  rule.substituteFrom = toInt(text.substr(at + 1), line);
}

Table readTable(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail("cannot read " + path);
  Table table;
  std::string line;
  while (std::getline(in, line)) {
    // Drops the carriage return of a CRLF file so that the last word compares cleanly.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    // Blank lines and lines whose first word starts with "#" are skipped; a later "years" line
    // overrides an earlier one.
    if (w.empty() || w[0].starts_with("#")) continue;
    if (w[0] == "years" && w.size() == 3) {
      table.firstYear = toInt(w[1], line);
      table.lastYear = toInt(w[2], line);
    } else if (w[0] == "holiday" && w.size() == 6) {
      Rule rule;
      rule.name = w[1];
      parseDate(w[2], rule, line);
      rule.days = toInt(w[3], line);
      rule.from = w[4] == "-" ? 0 : toInt(w[4], line);
      parseSubstitute(w[5], rule, line);
      table.rules.push_back(rule);
    } else if (w[0] == "day" && w.size() == 3 && w[1].size() == 10) {
      const int y = toInt(w[1].substr(0, 4), line), m = toInt(w[1].substr(5, 2), line),
                d = toInt(w[1].substr(8, 2), line);
      if (!base::isValidDate(y, m, d)) fail("no such date in: " + line);
      table.days.push_back({base::dayNumberOf(y, m, d), w[2]});
    } else {
      fail("cannot read the line: " + line);
    }
  }
  // firstYear stays 0 unless a "years" line was read, so a table without one fails here.
  if (table.firstYear <= 0 || table.lastYear < table.firstYear) fail("no \"years\" line");
  return table;
}

// Day number of a rule's first day in `year`, as the year index places it.
int firstDay(const Rule& rule, int year) {
  if (!rule.lunar) return base::dayNumberOf(year, rule.month, rule.day);
  const calendar::SolarResult solar = calendar::lunarToSolar(year, rule.month, rule.day, false);
  // A lunar date whose solar day falls outside the asked year cannot be placed in that year and
  // stops the run.
  if (!solar.ok || solar.solar.year != year)
    fail(rule.name + ": no lunar date " + std::to_string(rule.month) + "/" +
         std::to_string(rule.day) + " in " + std::to_string(year));
  const int day = base::dayNumberOf(year, solar.solar.month, solar.solar.day);
  // For a lunar holiday of several days the table's date is taken as the second day, so the run
  // starts a day earlier; a solar run starts on its date.
  return rule.days > 1 ? day - 1 : day;
}

bool appliesIn(const Rule& rule, int year) { return rule.from == 0 || year >= rule.from; }

// ISO weekday: 1 is Monday, 6 Saturday, 7 Sunday.
int weekday(int dayNumber) { return base::isoDayOfWeek(static_cast<base::DateTime>(dayNumber)); }

// The year's substitute days: every day on which a holiday with a substitute
// rule loses its day off moves it to the next day that is neither a Saturday,
// a Sunday nor a holiday (substitute days already given included).
std::vector<int> substituteDays(const Table& table, int year) {
  // Every day off of the year is counted, every-year and one-off alike, so a count above 1 marks a
  // clash between holidays.
  std::map<int, int> holders;  // day number -> how many holidays fall on it
  for (const Rule& rule : table.rules)
    if (appliesIn(rule, year))
      for (int i = 0, first = firstDay(rule, year); i < rule.days; ++i) ++holders[first + i];
  for (const OneOff& day : table.days)
    if (base::dateOfDayNumber(day.dayNumber).year == year) ++holders[day.dayNumber];

  std::set<int> lost;
  for (const Rule& rule : table.rules) {
    if (!appliesIn(rule, year) || rule.substitute == Substitute::None || year < rule.substituteFrom)
      continue;
    for (int i = 0, first = firstDay(rule, year); i < rule.days; ++i) {
      const int day = first + i;
      const int wd = weekday(day);
      // A day is lost when it is a Sunday, a Saturday under a Weekend rule, or shared with another
      // holiday; because lost is a set, a day shared by two substitute-rule holidays yields only
      // one substitute.
      if (wd == 7 || (wd == 6 && rule.substitute == Substitute::Weekend) || holders[day] > 1)
        lost.insert(day);
    }
  }
  std::vector<int> given;
  // Lost days are handled in ascending order, and each substitute is entered into holders, so
  // later ones skip it: with Saturday and Sunday both lost and the next week free, Saturday moves
  // to Monday and Sunday to Tuesday.
  for (const int day : lost) {
    int next = day + 1;
    while (weekday(next) >= 6 || holders.contains(next)) ++next;
    holders[next] = 1;
    given.push_back(next);
  }
  return given;
}

std::string dateText(const DatedLine& line) {
  return std::to_string(line.month) + "/" + std::to_string(line.day);
}

std::string keyOf(int number) {
  char key[16];
  std::snprintf(key, sizeof key, "ho%05d", number);
  return key;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_holiday_dat TABLE OUTPUT\n";
    return 2;
  }
  const Table table = readTable(argv[1]);

  std::vector<std::string> lines;
  // Every-year lines come first, keyed from ho00001 in table order, as key=LUNAR|DAYS|M/D|NAME.
  int everyYear = 0;
  for (const Rule& rule : table.rules)
    if (rule.from == 0)
      lines.push_back(keyOf(++everyYear) + "=" + (rule.lunar ? "1" : "0") + "|" +
                      std::to_string(rule.days) + "|" + std::to_string(rule.month) + "/" +
                      std::to_string(rule.day) + "|" + rule.name);

  std::vector<DatedLine> dated;
  auto addSolar = [&](int dayNumber, const std::string& name) {
    const base::Date date = base::dateOfDayNumber(dayNumber);
    dated.push_back({dayNumber, false, 1, date.month, date.day, date.year, name});
  };
  for (int year = table.firstYear; year <= table.lastYear; ++year) {
    // A rule with a starting year is written once for each listed year from that year on;
    // every-year rules are covered by the lines above.
    for (const Rule& rule : table.rules)
      if (rule.from != 0 && year >= rule.from)
        dated.push_back({firstDay(rule, year), rule.lunar, rule.days, rule.month, rule.day, year,
                         rule.name});
    for (const int day : substituteDays(table, year)) addSolar(day, kSubstituteName);
  }
  // A one-off day must lie within the listed years and must not fall on an every-year holiday;
  // clashes with other dated lines are caught after the sort.
  for (const OneOff& day : table.days) {
    const base::Date date = base::dateOfDayNumber(day.dayNumber);
    if (date.year < table.firstYear || date.year > table.lastYear)
      fail(day.name + " lies outside the years of the list");
    for (const Rule& rule : table.rules)
      if (appliesIn(rule, date.year) && rule.from == 0) {
        const int first = firstDay(rule, date.year);
        if (day.dayNumber >= first && day.dayNumber < first + rule.days)
          fail("two days off on " + std::to_string(date.year) + "/" + std::to_string(date.month) +
               "/" + std::to_string(date.day) + ": " + rule.name + ", " + day.name);
      }
    addSolar(day.dayNumber, day.name);
  }
  // stable_sort keeps the order of insertion among equal days, so the clash message names the
  // earlier-added line first.
  std::stable_sort(dated.begin(), dated.end(),
                   [](const DatedLine& a, const DatedLine& b) { return a.dayNumber < b.dayNumber; });
  for (std::size_t i = 1; i < dated.size(); ++i)
    if (dated[i].dayNumber == dated[i - 1].dayNumber)
      fail("two days off on " + std::to_string(dated[i].year) + "/" + dateText(dated[i]) + ": " +
           dated[i - 1].name + ", " + dated[i].name);

  // Single-year lines are keyed from ho00101 and also carry their year as a last field.
  int oneYear = 100;
  for (const DatedLine& line : dated)
    lines.push_back(keyOf(++oneYear) + "=" + (line.lunar ? "1" : "0") + "|" +
                    std::to_string(line.days) + "|" + dateText(line) + "|" + line.name + "|" +
                    std::to_string(line.year));

  std::string out;
  // The whole file is built first: CP949 text with CRLF line ends, written in binary mode so the
  // line ends are not changed again.
  for (const std::string& line : lines) out += base::utf8ToCp949(line) + "\r\n";
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file << out;
  // A failed flush reports the write error; the output file may already have been truncated.
  if (!file.flush()) fail(std::string("cannot write ") + argv[2]);
  return 0;
}
