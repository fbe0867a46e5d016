// holiday.dat on any bytes, read both ways the program reads it: as the
// file (CP949) and as the download from the program's web server (UTF-8 or
// CP949).  Every holiday kept must be well formed, a download must never
// leave the calendar without holidays, and the year index built from the
// list must hold only its keys on days of its year.
#include <cstdlib>
#include <memory>

#include "base/http.h"
#include "calendar/holidays.h"
#include "calendar/year_index.h"
#include "fuzz/fuzz_support.h"

namespace {

// Answers every request with the input.
class ServedBytes final : public base::HttpClient {
 public:
  std::string body;
  base::HttpResponse send(const base::HttpRequest&) override {
    base::HttpResponse response;
    response.transportOk = true;
    response.status = 200;
    response.statusLine = "HTTP/1.1 200 OK";
    response.body = body;
    return response;
  }
};

void wellFormed(const std::vector<calendar::Holiday>& list) {
  for (const calendar::Holiday& h : list) {
    if (h.key.empty() || h.key.find('|') != std::string::npos) std::abort();
    if (h.month < 1 || h.month > 12 || h.day < 1 || h.day > 31) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("DAYBOOK_WEB_BASE", "http://web.invalid/", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  fuzz::scratch().reset();
  const auto path = fuzz::scratch().write("holiday.dat", fuzz::asText(data, size));
  const auto list = calendar::readHolidayFile(path);
  if (!list) return 0;
  wellFormed(*list);

  static const auto server = std::make_shared<ServedBytes>();
  base::setHttpClient(server);
  server->body.assign(fuzz::asText(data, size));
  const std::vector<calendar::Holiday> downloaded = calendar::loadHolidays();
  if (downloaded.empty()) std::abort();
  wellFormed(downloaded);

  calendar::YearIndexRecords noItems;
  for (const int year : {2014, 2050}) {
    const calendar::YearIndex index = calendar::makeYearIndex(year, *list, noItems);
    if (index.days.size() != 367) std::abort();
    for (const auto& tokens : index.days)
      for (const auto& token : tokens)
        if (!calendar::isHolidayToken(token, *list)) std::abort();
    (void)calendar::yearIndexLines(index);
  }
  return 0;
}
