// A test fixture over a copy of the sample cache, loaded as the window loads
// it, with the sample account's time zone.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "support/cache_fixtures.h"
#include "support/time_zone.h"

namespace testsupport {

struct SampleCacheTest : ::testing::Test {
  ScopedTimeZone zone{kSampleTimeZone};
  TempFolder folder;
  std::unique_ptr<LoadedStore> loaded;
  gsync::CacheStore* store = nullptr;

  void SetUp() override {
    copySampleCache(folder.path());
    loaded = std::make_unique<LoadedStore>(folder.path());
    store = &loaded->store();
  }
};

}  // namespace testsupport
