/*
 * Test helpers that copy the read-only sample cache into a scratch folder and open a CacheStore
 * over it. The fixture is the store's listener, so the store decides when item loading starts.
 */
#include "support/cache_fixtures.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace testsupport {

std::string sampleCacheFolder() { return std::string(DAYBOOK_SOURCE_DIR) + "/tests/data/cache-sample"; }

void copySampleCache(const std::string& folder) {
  fs::copy(sampleCacheFolder(), folder,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

LoadedStore::LoadedStore(const std::string& folder, const std::string& googleId,
                         const std::string& myName) {
  gsync::CacheStoreOptions options;
  options.folder = folder;
  options.googleId = googleId;
  options.myName = myName;
  options.extras = &extras;
  store_ = std::make_unique<gsync::CacheStore>(options, *this);
  store_->enterChain();
}

void LoadedStore::startItemLoading() {
  // Slots must be built before listSlots is read; each slot index is then requested exactly once.
  store_->buildSlots();
  for (std::size_t i = 0; i < store_->listSlots().size(); ++i)
    store_->requestListItems(static_cast<int>(i));
}

}  // namespace testsupport
