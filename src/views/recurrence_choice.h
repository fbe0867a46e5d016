// The choices of the recurrence window "반복 설정" without its widgets: the
// rule text they compose, and the choices that show a given rule again.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/datetime.h"

namespace views {

enum class RecurrenceTab { Daily = 0, Weekly = 1, Monthly = 2, Yearly = 3 };
enum class RecurrenceEnd { Forever = 0, Count = 1, Until = 2 };  // "계속", "횟수", "종료일"

struct RecurrenceChoice {
  RecurrenceTab tab = RecurrenceTab::Monthly;
  std::string interval = "1";  // text of the interval box; not a number counts as 1
  RecurrenceEnd end = RecurrenceEnd::Forever;
  std::string count = "10";
  base::DateTime until = 0;  // the end date (its day; the whole day is included)
  bool timed = true;         // the event has times: UNTIL is then a UTC moment

  // Daily: months 1..12 (index 0 = January).
  std::array<bool, 12> dailyMonths{};
  // Weekly: Monday first.
  std::array<bool, 7> weeklyDays{};
  // Monthly: "그달의 모든" weekdays with the position box ("이달의 N번째날") or
  // "마지막에서" and the number.
  std::array<bool, 7> monthWeekdays{};
  bool monthNth = false, monthLast = false;
  std::string monthNumber = "1";
  // Ordinal weekday grids, rows of seven: left rows are weeks 1..5, right rows
  // -5..-1 (the last row is the month's last such weekday).
  std::array<bool, 35> monthLeft{}, monthRight{};
  // Day grids shared by the monthly and yearly tabs: days 1..31, and from the
  // month's end where box i stands for i - 31 (box 30 is the last day).
  std::array<bool, 31> monthDays{}, monthDaysLast{};
  // Yearly: months, weekdays with "1년중 N번째주" or "마지막에서" and the number.
  std::array<bool, 12> yearMonths{};
  std::array<bool, 7> yearWeekdays{};
  bool yearWeek = false, yearLast = false;
  std::string weekNumber = "1";
};

// "MO" ... "SU" for 0 (Monday) ... 6.
const char* weekdayCode(int index);

// Fresh values for a tab chosen for an event starting at `start`: interval 1,
// count 10, no end, the tab's default end date; weekly checks only the start's
// weekday, monthly clears all its boxes, yearly clears the day grids.
void selectTab(RecurrenceChoice& choice, RecurrenceTab tab, base::DateTime start);

// The default end date offered by a tab.
base::DateTime defaultEndDate(RecurrenceTab tab, base::DateTime start);

// The rule text of the choices: "RRULE:FREQ=..." followed only by the parts
// that carry something.
std::string buildRule(const RecurrenceChoice& choice);

// The UNTIL value for an end date: the date ("yyyymmdd") for all-day events,
// else the end of that local day as a UTC moment ("yyyymmddThhmmssZ").
std::string untilValue(base::DateTime endDate, bool timed);

// The choices that compose `rule` again, starting from the monthly defaults
// for `start`; nothing when the window's controls cannot hold the rule.
std::optional<RecurrenceChoice> choiceFromRule(std::string_view rule, base::DateTime start, bool timed);

// The status bar text: the rule's long description, as "[head] rest" when it
// has more than one phrase.
std::string recurrenceStatus(std::string_view rule);

}  // namespace views
