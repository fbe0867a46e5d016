// Loading a large cache folder through the whole load chain: 20 calendars with
// 20,000 events (2,000 of them recurring) and 2,000 tasks, and 100,000 events
// (10,000 tasks) for the scale.  Counters:
//   items        the item records loaded
//   item_bytes   heap bytes per item held by the loaded store (records, their
//                local attributes, lists, exceptions), from malloc's figures
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <memory>

#include "support/cache_fixtures.h"
#include "support/synthetic_cache.h"

namespace {

const testsupport::TempFolder& cacheOfSize(int events) {
  static testsupport::TempFolder folder;
  static int written = 0;
  if (written != events) {
    testsupport::SyntheticCacheShape shape;
    shape.events = events;
    shape.recurringEvents = events / 10;
    shape.tasks = std::max(2000, events / 10);
    testsupport::writeSyntheticCache(folder.path(), shape);
    written = events;
  }
  return folder;
}

std::size_t heapInUse() {
  malloc_trim(0);
  return mallinfo2().uordblks;
}

void BM_LoadCache(benchmark::State& state) {
  const int events = static_cast<int>(state.range(0));
  const std::string folder = cacheOfSize(events).path();
  std::size_t items = 0;
  for (auto _ : state) {
    testsupport::LoadedStore loaded(folder, testsupport::SyntheticCacheShape{}.googleId, "테스터");
    items = loaded.store().items().size();
    benchmark::DoNotOptimize(items);
  }
  const std::size_t before = heapInUse();
  auto loaded = std::make_unique<testsupport::LoadedStore>(folder, testsupport::SyntheticCacheShape{}.googleId,
                                                           "테스터");
  const std::size_t after = heapInUse();
  state.counters["items"] = static_cast<double>(items);
  state.counters["item_bytes"] = static_cast<double>(after - before) / static_cast<double>(items);
}
BENCHMARK(BM_LoadCache)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
