// A holiday.dat on the program's own web server ($DAYBOOK_WEB_BASE) replaces
// the bundled list: a day that only the served list has shows in the month
// grid as a holiday.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "base/datetime.h"
#include "base/text.h"
#include "calendar/holidays.h"
#include "calendar/year_index.h"
#include "views/month_grid.h"
#include "support/holiday_server.h"

namespace {

using testsupport::HolidayServer;

class ScopedWebBase {
 public:
  explicit ScopedWebBase(const std::string& value) {
    if (const char* old = std::getenv("DAYBOOK_WEB_BASE")) old_ = old;
    setenv("DAYBOOK_WEB_BASE", value.c_str(), 1);
  }
  ~ScopedWebBase() {
    if (old_)
      setenv("DAYBOOK_WEB_BASE", old_->c_str(), 1);
    else
      unsetenv("DAYBOOK_WEB_BASE");
  }

 private:
  std::optional<std::string> old_;
};

// The March 2027 grid built from a holiday list, and the cell of a day.
struct March2027 {
  explicit March2027(const std::vector<calendar::Holiday>& list) : holidays(list) {
    entries = views::cellEntries(
        layout,
        [&](int year) {
          calendar::YearIndexRecords noItems;
          return calendar::makeYearIndex(year, holidays, noItems);
        },
        holidays);
  }
  const std::vector<std::string>& tokensOn(int day) const {
    return entries.tokens[views::cellOfDay(layout, day)];
  }
  views::Rgb background(int day) const {
    return views::cellBackground(tokensOn(day), [&](const std::string& token) {
      views::TokenInfo info;
      if (const calendar::Holiday* h = calendar::findHoliday(holidays, token)) {
        info.type = views::TokenInfo::Type::Holiday;
        info.text = h->name;
      }
      return info;
    });
  }

  std::vector<calendar::Holiday> holidays;
  views::MonthLayout layout = views::monthLayout(2027, 3, base::encodeDate(2027, 3, 10));
  views::CellEntries entries;
};

TEST(HolidayDownload, ServedListReplacesTheBundledOneInTheMonthGrid) {
  const March2027 bundled(calendar::bundledHolidays());
  ASSERT_TRUE(bundled.tokensOn(3).empty());
  ASSERT_EQ(bundled.tokensOn(1).size(), 1u);  // 삼일절

  // The bundled list plus a temporary day off on Wednesday 3 March 2027.
  HolidayServer server(std::string(calendar::bundledHolidayData()) +
                       base::utf8ToCp949("ho00900=0|1|3/3|임시공휴일|2027\r\n"));
  ScopedWebBase webBase(server.base());
  const March2027 served(calendar::loadHolidays());

  EXPECT_EQ(served.tokensOn(3), (std::vector<std::string>{"ho00900"}));
  EXPECT_EQ(served.background(3), views::kHolidayCell);
  EXPECT_TRUE(served.entries.cellItems.empty());  // a holiday key is no item
  EXPECT_EQ(served.tokensOn(1), bundled.tokensOn(1));
  EXPECT_EQ(served.background(1), views::kHolidayCell);
  EXPECT_TRUE(served.tokensOn(4).empty());
}

}  // namespace
