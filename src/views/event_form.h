// What the event window decides without drawing: its reminder rows and their
// units, the day counter, the colour row's squares and the days a lunar event
// falls on.  Refusals come back as Korean text for the window to show.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/datetime.h"

namespace views {

// ------------------------------------------------------------ reminders

// Google keeps a reminder at most four weeks before the event.
inline constexpr int kMaxReminderMinutes = 40320;
inline constexpr int kMaxReminders = 2;

inline constexpr const char* kPopup = "팝업";
inline constexpr const char* kEmail = "이메일";
// The units a reminder is typed in, smallest first.
inline const std::vector<std::string> kReminderUnits = {"분", "시간", "일", "주"};

struct ReminderRow {
  std::string method;  // kPopup or kEmail
  double value = 0;
  std::string unit;    // one of kReminderUnits
  bool operator==(const ReminderRow&) const = default;
};

// Minutes in one unit; 0 for a text that is not a unit.
int unitMinutes(const std::string& unit);
// A stored reminder as a row: whole weeks or days when it is at least one
// (a fraction shown as such), whole hours above an hour, else minutes.
ReminderRow reminderRowOf(const std::string& method, int minutes);
// The value as the grid shows it: the shortest decimal text.
std::string reminderValueText(double value);
// A typed number: digits and one decimal point, blanks and separators
// dropped; nothing when no digit is left.
std::optional<double> readReminderNumber(const std::string& text);

// The grid "알림": at most two rows, and below them one empty row where a
// typed cell starts a new reminder.
class ReminderGrid {
 public:
  enum Column { kMethod = 0, kValue = 1, kUnit = 2, kDelete = 3 };

  const std::vector<ReminderRow>& rows() const { return rows_; }
  // Whether the empty entry row is offered.
  bool canAdd() const { return rows_.size() < kMaxReminders; }
  // Adds a row as read from a stored event (nothing past two).
  void add(ReminderRow row);
  void clear() { rows_.clear(); }
  void remove(int row);

  // Applies the text typed into a cell (row == rows().size(): the entry row,
  // which starts as a popup 30 minutes before, or one day before when its
  // method is chosen first on an all-day event).
  // Empty text and the delete column change nothing.  Returns the Korean
  // reason when the text is refused; the rows are then unchanged.
  std::string edit(int row, int column, const std::string& text, bool allDay);

  // Minutes before the event, rounded, per row.
  static int minutesOf(const ReminderRow& row);

 private:
  std::vector<ReminderRow> rows_;
};

// ------------------------------------------------------------ day counter

// The day counter "날짜계산": the count-th day from `base` (the base is the
// first day), as a date.  Refused with a Korean text when the count is not a
// whole number from 1 on, or the day falls outside the calendar.
struct CountedDay {
  std::optional<base::DateTime> day;
  std::string message;
};
CountedDay countedDay(base::DateTime base, const std::string& count);

// ------------------------------------------------------------ colour row

// The event colour row: square n (from 1) is 16 x 16 at x = 9 + 23 (n - 1),
// y = 6.  The colour number under a click, or nothing between squares and
// past the last of `count`.
std::optional<int> colourAt(int x, int y, int count);
struct SquarePlace {
  int x = 0, y = 0, size = 16;
};
SquarePlace colourSquare(int number);
// Width of a row of `count` squares.
int colourRowWidth(int count);

// ------------------------------------------------------------ lunar events

// Where a lunar event goes: the solar day of its lunar month and day this
// year (next year once this year's has passed, as the upkeep moves it), and
// the solar day of the lunar date in its own year.  Failure: a Korean text.
struct LunarEventDays {
  bool ok = false;
  base::DateTime start = 0;
  base::DateTime ownYear = 0;
  std::string message;
};
LunarEventDays lunarEventDays(int lunarYear, int lunarMonth, int lunarDay, base::DateTime today);

}  // namespace views
