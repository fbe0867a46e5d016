// The bundled holiday list, as the year index places it, against an
// independent list built from the official gazette: the npm package
// @hyunbinseo/holidays-kr, installed here into <build>/npm on first use.
// Every year the package covers (at least 2018-2027) must have exactly the
// same days off, both ways.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "base/datetime.h"
#include "calendar/holidays.h"
#include "calendar/year_index.h"

namespace {

namespace fs = std::filesystem;

// Pinned, so that a new release cannot change the verdict of an old commit;
// raise it when the package covers a new year.
constexpr const char* kPackage = "@hyunbinseo/holidays-kr";
constexpr const char* kVersion = "5.2027.1";
constexpr int kFirstYear = 2018, kLastYear = 2027;  // the years that must be covered

// Runs a shell command; its output (stdout and stderr) and whether it succeeded.
bool runCommand(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return false;
  char buffer[4096];
  while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  return pclose(pipe) == 0;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The package's days off, "YYYY-MM-DD" -> names, by year.  Fails the test
// (with npm's or node's own words) when the package cannot be had.
std::map<int, std::map<std::string, std::string>> referenceDays() {
  const fs::path prefix = fs::path(DAYBOOK_BINARY_DIR) / "npm";
  const fs::path manifest = prefix / "node_modules" / kPackage / "package.json";
  std::string output;
  bool installed = false;
  if (fs::exists(manifest)) {
    std::ifstream in(manifest);
    installed = nlohmann::json::parse(in, nullptr, false).value("version", "") == kVersion;
  }
  if (!installed) {
    fs::create_directories(prefix);
    const std::string command = "npm install --prefix " + quoted(prefix.string()) +
                                " --no-audit --no-fund --loglevel=error " + kPackage + "@" +
                                kVersion;
    if (!runCommand(command, output)) {
      ADD_FAILURE() << "cannot install the reference list with `" << command
                    << "` (scripts/deps installs Debian's nodejs and npm; the npm registry must "
                       "be reachable):\n"
                    << output;
      return {};
    }
  }
  const std::string script = std::string(DAYBOOK_SOURCE_DIR) + "/tests/calendar/data/holidays_kr.mjs";
  if (!runCommand("node " + quoted(script) + " " + quoted(prefix.string()), output)) {
    ADD_FAILURE() << "node could not export the reference list:\n" << output;
    return {};
  }
  const nlohmann::json json = nlohmann::json::parse(output, nullptr, false);
  if (!json.is_object()) {
    ADD_FAILURE() << "the reference list is not JSON:\n" << output.substr(0, 500);
    return {};
  }
  std::map<int, std::map<std::string, std::string>> years;
  for (const auto& [year, days] : json.items())
    for (const auto& [date, names] : days.items()) {
      std::string joined;
      for (const auto& name : names) joined += (joined.empty() ? "" : ", ") + name.get<std::string>();
      years[std::stoi(year)][date] = joined;
    }
  return years;
}

std::string isoDate(int year, int dayOfYear) {
  const base::Date d = base::dateOfDayNumber(base::dayNumberOf(year, 1, 1) + dayOfYear - 1);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

TEST(HolidayReference, BundledListHasTheGazettesDaysOff) {
  const auto reference = referenceDays();
  if (reference.empty()) return;  // the failure is reported above
  for (int year = kFirstYear; year <= kLastYear; ++year)
    EXPECT_TRUE(reference.contains(year)) << "the reference list lacks " << year;

  const std::vector<calendar::Holiday> holidays = calendar::bundledHolidays();
  calendar::YearIndexRecords noItems;
  for (const auto& [year, days] : reference) {
    const calendar::YearIndex index = calendar::makeYearIndex(year, holidays, noItems);
    std::map<std::string, std::string> ours;  // date -> holiday name
    for (int day = 1; day <= base::daysInYear(year); ++day)
      for (const std::string& token : index.tokensOf(day))
        if (const calendar::Holiday* h = calendar::findHoliday(holidays, token))
          ours[isoDate(year, day)] = h->name;
    for (const auto& [date, names] : days)
      EXPECT_TRUE(ours.contains(date)) << year << ": " << date << " (" << names
                                       << ") is missing from the bundled list";
    for (const auto& [date, name] : ours)
      EXPECT_TRUE(days.contains(date)) << year << ": " << date << " (" << name
                                       << ") is not a day off in the reference list";
    std::cout << year << ": " << days.size() << " days off in the reference, " << ours.size()
              << " in the bundled list\n";
  }
}

}  // namespace
