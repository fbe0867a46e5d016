/*
 * Window-free logic behind the event form. Reminder rows convert between stored minutes and a
 * value-plus-unit pair (reminderRowOf one way, ReminderGrid::minutesOf the other), and
 * ReminderGrid checks each typed cell against a candidate row before committing it, keeping at
 * most two rows of at most four weeks. countedDay counts days through day numbers; colourAt and
 * colourSquare share one set of layout constants, so hit-tests and drawing agree; lunarEventDays
 * converts a lunar month and day to the next solar occurrence from today.
 */
#include "views/event_form.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "base/text.h"
#include "calendar/lunar.h"

namespace views {

// ------------------------------------------------------------ reminders

int unitMinutes(const std::string& unit) {
  if (unit == "분") return 1;
  if (unit == "시간") return 60;
  if (unit == "일") return 1440;
  if (unit == "주") return 10080;
  return 0;
}

// Larger units are tried first. 20160 gives 2 weeks, 2000 gives 1.38888888888889 days, 120 gives 2
// hours, 90 stays 90 minutes because it is not whole hours, and 60 stays 60 minutes because the
// hour test is strictly above 60.
ReminderRow reminderRowOf(const std::string& method, int minutes) {
  ReminderRow row{method, static_cast<double>(minutes), "분"};
  if (minutes >= 10080) {
    row.value = minutes / 10080.0;
    row.unit = "주";
  } else if (minutes >= 1440) {
    row.value = minutes / 1440.0;
    row.unit = "일";
  } else if (minutes > 60 && minutes % 60 == 0) {
    // Integer division is exact here because the branch requires minutes divisible by 60.
    row.value = minutes / 60;
    row.unit = "시간";
  }
  return row;
}

// Fifteen significant digits: a value read from minutes shows as typed
// (2000 minutes: 1.38888888888889 days), and times 1440 rounds back to it.
std::string reminderValueText(double value) { return base::format("%.15g", value); }

// Only digits and the first '.' survive, so "1.5.2" reads as 1.52 and a minus sign is dropped; "."
// alone or text without digits gives nothing. The 12-character cap keeps stod well inside its
// range.
std::optional<double> readReminderNumber(const std::string& text) {
  std::string digits;
  bool point = false;
  for (const char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digits += c;
    } else if (c == '.' && !point) {
      point = true;
      digits += c;
    }
  }
  if (digits.find_first_of("0123456789") == std::string::npos) return std::nullopt;
  if (digits.size() > 12) return std::nullopt;  // far past any reminder
  return std::stod(digits);
}

void ReminderGrid::add(ReminderRow row) {
  if (canAdd()) rows_.push_back(std::move(row));
}

void ReminderGrid::remove(int row) {
  if (row >= 0 && row < static_cast<int>(rows_.size())) rows_.erase(rows_.begin() + row);
}

int ReminderGrid::minutesOf(const ReminderRow& row) {
  // Rounds to the nearest minute: 1.38888888888889 days times 1440 is just above 2000 and comes
  // back as 2000.
  return static_cast<int>(std::lround(row.value * unitMinutes(row.unit)));
}

std::string ReminderGrid::edit(int row, int column, const std::string& typed, bool allDay) {
  const std::string text = base::trim(typed);
  const int count = static_cast<int>(rows_.size());
  // Rows past the entry row are ignored like empty text and return no refusal.
  if (text.empty() || column == kDelete || row < 0 || row > count) return {};
  if (row == count && !canAdd()) return "알림은 두 개까지 설정할 수 있습니다.";

  // The edit is applied to a copy, either the existing row or a fresh popup 30 minutes before, so
  // a refused edit leaves rows_ untouched.
  ReminderRow changed = row < count ? rows_[row] : ReminderRow{kPopup, 30, "분"};
  // A method chosen first on an all-day event: one day before.
  if (row == count && allDay && column == kMethod) changed = {kPopup, 1, "일"};
  switch (column) {
    case kMethod:
      if (text != kPopup && text != kEmail) return "알림 방법은 '팝업' 또는 '이메일'입니다.";
      changed.method = text;
      break;
    case kValue: {
      const std::optional<double> value = readReminderNumber(text);
      if (!value) return "알림 시간은 숫자로 입력하세요.";
      changed.value = *value;
      break;
    }
    case kUnit:
      if (unitMinutes(text) == 0) return "알림 단위는 '분', '시간', '일', '주' 가운데 하나입니다.";
      // Another unit starts from its usual amount.
      if (text != changed.unit) changed.value = text == "분" ? 30 : 1;
      changed.unit = text;
      break;
    default:
      return {};
  }
  // The limit is checked on the candidate row: 4 weeks is exactly 40320 and allowed, while 5 weeks
  // (50400) is refused.
  if (minutesOf(changed) > kMaxReminderMinutes)
    return base::format("알림은 최대 %d분(4주) 전까지 설정할 수 있습니다.", kMaxReminderMinutes);
  if (row == count)
    rows_.push_back(std::move(changed));
  else
    rows_[row] = std::move(changed);
  return {};
}

// ------------------------------------------------------------ day counter

CountedDay countedDay(base::DateTime base, const std::string& count) {
  int n = 0;
  // A count of 1 gives the base day itself; counts above 100000 are refused before any date
  // arithmetic.
  if (!base::parseInt(base::trim(count), n) || n < 1 || n > 100000)
    return {std::nullopt, "날짜 수는 1 이상의 숫자로 입력하세요."};
  const base::Date from = base::decodeDate(base);
  // The base counts as the first day, so n - 1 days are added: a count of 3 from the 30th of a
  // 31-day month gives the 1st of the following month.
  const int dayNumber = base::dayNumberOf(from.year, from.month, from.day) + n - 1;
  const base::Date to = base::dateOfDayNumber(dayNumber);
  const std::optional<base::DateTime> day = base::tryEncodeDate(to.year, to.month, to.day);
  // Fails when the date cannot be encoded or its year passes 9999.
  if (!day || to.year > 9999) return {std::nullopt, "계산한 날짜가 달력의 범위를 벗어납니다."};
  return {day, {}};
}

// ------------------------------------------------------------ colour row

namespace {
constexpr int kRowLeft = 9;
constexpr int kRowTop = 6;
constexpr int kSquare = 16;
constexpr int kStep = 23;
}  // namespace

// Squares repeat every 23 pixels with a 7-pixel gap after each. x = 40 gives dx = 31, and 31 % 23
// = 8 lies inside the square, so it is colour 31 / 23 + 1 = 2; x = 27 gives dx = 18, which lies in
// the gap.
std::optional<int> colourAt(int x, int y, int count) {
  const int dx = x - kRowLeft;
  const int dy = y - kRowTop;
  if (dx < 0 || dy < 0 || dy >= kSquare || dx % kStep >= kSquare) return std::nullopt;
  const int number = dx / kStep + 1;
  if (number > count) return std::nullopt;
  return number;
}

SquarePlace colourSquare(int number) { return {kRowLeft + kStep * (number - 1), kRowTop, kSquare}; }

// Left and right margins plus count steps, minus the gap after the last square; count 3 gives 18 +
// 69 - 7 = 80, and a count below 1 is sized as one square.
int colourRowWidth(int count) { return kRowLeft * 2 + kStep * std::max(count, 1) - (kStep - kSquare); }

// ------------------------------------------------------------ lunar events

LunarEventDays lunarEventDays(int lunarYear, int lunarMonth, int lunarDay, base::DateTime today) {
  LunarEventDays days;
  // The lunar date in its own year must convert first; when it fails, only its message is returned
  // and ok stays false.
  const calendar::SolarResult own = calendar::lunarDateToSolar(lunarYear, lunarMonth, lunarDay);
  if (!own.ok) {
    days.message = own.message;
    return days;
  }
  days.ownYear = base::encodeDate(own.solar.year, own.solar.month, own.solar.day);
  const int year = base::yearOf(today);
  // Tries this year and then next year, returning the first solar day on or after today's date; a
  // year whose conversion fails is skipped, and if both are skipped or already past, the message
  // is set and ok stays false.
  for (const int y : {year, year + 1}) {
    const calendar::SolarResult solar = calendar::lunarDateToSolar(y, lunarMonth, lunarDay);
    if (!solar.ok) continue;
    const base::DateTime day = base::encodeDate(solar.solar.year, solar.solar.month, solar.solar.day);
    if (day >= base::dateOf(today)) {
      days.ok = true;
      days.start = day;
      return days;
    }
  }
  days.message = base::format("음력 %d월 %d일은 올해와 내년의 양력 날짜로 바꿀 수 없습니다.", lunarMonth, lunarDay);
  return days;
}

}  // namespace views
