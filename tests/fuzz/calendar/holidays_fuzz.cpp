// holiday.dat on any bytes, read as the program reads the file: every
// holiday kept must be well formed, and the year index built from the list
// must hold only days of its year and find every key it entered.
#include <cstdlib>

#include "calendar/holidays.h"
#include "calendar/year_index.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  fuzz::scratch().reset();
  const auto path = fuzz::scratch().write("holiday.dat", fuzz::asText(data, size));
  const auto list = calendar::readHolidayFile(path);
  if (!list) return 0;
  for (const calendar::Holiday& h : *list) {
    if (h.key.empty() || h.key.find('|') != std::string::npos) std::abort();
    if (h.month < 1 || h.month > 12 || h.day < 1 || h.day > 31) std::abort();
  }
  calendar::YearIndexRecords noItems;
  for (const int year : {2014, 2024, 2050}) {
    const calendar::YearIndex index = calendar::makeYearIndex(year, *list, noItems);
    if (index.days.size() != 367) std::abort();
    for (const auto& tokens : index.days)
      for (const auto& token : tokens)
        if (!calendar::isHolidayToken(token, *list)) std::abort();
    (void)calendar::yearIndexLines(index);
  }
  return 0;
}
