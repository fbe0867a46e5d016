// A whole cache folder built from the input ("@@@ name" lines start its
// files: calendar.txt, tasklist.txt, clr_calendar.txt, clr_event.txt,
// detail<slot>.txt, plan.dat, sync.txt, delevents.txt, ...), loaded through
// the load chain as the main window does: a missing file is a download that
// was given up, and the slots are stepped through one by one.  Then the year
// index is built from the loaded items.  Every item must belong to a loaded
// list and carry its local attributes, and nothing may be written outside
// the cache folder.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "calendar/holidays.h"
#include "calendar/recurrence.h"
#include "fuzz/fuzz_support.h"
#include "sync/cache_store.h"
#include "sync/refresh.h"
#include "sync/year_index_source.h"

namespace {

class GivingUpListener : public gsync::CacheListener {
 public:
  gsync::CacheStore* store = nullptr;
  bool itemsStarted = false;
  void downloadNeeded(gsync::ChainLink link) override { store->continueAfter(link); }
  void startItemLoading() override { itemsStarted = true; }
};

// The cache folder is "cache" in the scratch folder: anything else that
// appears there was written outside the cache folder.
constexpr const char* kCacheName = "cache";

std::string writeCacheFolder(std::string_view input) {
  fuzz::scratch().reset();
  for (const auto& part : fuzz::splitFiles(input, gsync::kCalendarFile))
    fuzz::scratch().write(std::string(kCacheName) + "/" + part.name, part.bytes);
  return (fuzz::scratch().path() / kCacheName).string();
}

bool onlyTheCacheFolder() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(fuzz::scratch().path(), ignored))
    if (entry.path().filename() != kCacheName) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string folder = writeCacheFolder(fuzz::asText(data, size));

  app::EventExtraList extras;
  extras.load(folder + "/plan.dat");
  GivingUpListener listener;
  gsync::CacheStoreOptions options{
      folder, "minji.kim@gmail.com", "김민지", &extras,
      [](const std::string& rule) { return calendar::describeRuleShort(rule); }};
  gsync::CacheStore store(options, listener);
  listener.store = &store;
  store.enterChain();
  if (listener.itemsStarted) {
    store.buildSlots();
    for (std::size_t slot = 0; slot < store.listSlots().size(); ++slot)
      store.loadListItems(static_cast<int>(slot));
  }

  const auto lists = store.lists();
  for (const auto& item : store.items()) {
    if (!item->extra || item->extra->id != item->id) std::abort();
    if (std::find(lists.begin(), lists.end(), item->list) == lists.end()) std::abort();
  }
  (void)gsync::readSyncState(folder);
  calendar::YearIndex index;
  static const std::vector<calendar::Holiday> holidays = calendar::bundledHolidays();
  (void)gsync::buildYearIndex(2014, store, holidays, &index);

  if (!onlyTheCacheFolder()) std::abort();
  return 0;
}
