// plan.dat on any bytes: the records read are saved, and reading the saved
// file again must give the same records in the same order.
#include <cmath>
#include <cstdlib>

#include "app/event_extra.h"
#include "fuzz/fuzz_support.h"

namespace {

bool sameRecord(const app::EventExtra& a, const app::EventExtra& b) {
  const bool sameDate = a.date == b.date || (std::isnan(a.date) && std::isnan(b.date));
  return a.id == b.id && a.category == b.category && a.lunar == b.lunar && sameDate;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  fuzz::scratch().reset();
  const auto path = fuzz::scratch().write("plan.dat", fuzz::asText(data, size));
  app::EventExtraList first;
  first.load(path);
  for (const auto& record : first.records())
    if (first.find(record.id) == nullptr) std::abort();
  if (!first.save(path)) return 0;
  app::EventExtraList again;
  again.load(path);
  if (again.size() != first.size()) std::abort();
  for (std::size_t i = 0; i < first.size(); ++i)
    if (!sameRecord(first.records()[i], again.records()[i])) std::abort();
  return 0;
}
