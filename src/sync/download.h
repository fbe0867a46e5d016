// Fills the cache store from Google.  The store asks for a download when a
// link's file or a list's items are missing; the download stores the answer
// in the link's cache file (or the slot's detail file) and calls the link's
// loader, which goes on with the next link.  Lists of many pages arrive
// whole.  Each download is one operation of the request layer, so one that
// waits for a sign-in runs when the sign-in ends.
#pragma once

#include "sync/cache_store.h"
#include "sync/request_layer.h"

namespace gsync {

class Download final {
 public:
  Download(RequestLayer& requests, std::string cacheFolder, CacheStore* store = nullptr)
      : requests_(requests), cacheFolder_(std::move(cacheFolder)), store_(store) {}

  void setStore(CacheStore* store) { store_ = store; }

  // The store's CacheListener::downloadNeeded.
  void downloadLink(ChainLink link);
  // The store's CacheListener::itemsDownloadNeeded.
  void downloadItems(const ListSlot& slot);

  // The cached file of a link.
  static const char* fileOf(ChainLink link);

 private:
  // Writes the answer into the cache file; a file that cannot be written
  // fails the download.
  void keep(const std::string& file, const std::string& text) const;
  void linkDownloaded(ChainLink link);

  RequestLayer& requests_;
  std::string cacheFolder_;
  CacheStore* store_ = nullptr;
};

// The store's listener for a whole load without windows: every missing file
// is downloaded and the slots are loaded one after another.  The command-line
// tool and the tests drive the load chain with it.
class DownloadingChain : public CacheListener {
 public:
  explicit DownloadingChain(Download& download) : download_(download) {}
  void setStore(CacheStore* store) { store_ = store; }

  void downloadNeeded(ChainLink link) override { download_.downloadLink(link); }
  void itemsDownloadNeeded(const ListSlot& slot) override { download_.downloadItems(slot); }
  void startItemLoading() override;
  void itemsLoaded(const ListSlot& slot) override;
  void loadFailed(const std::string& message) override { failures.push_back(message); }
  // Reads (or downloads) one slot's items without going on to the next.
  void loadOne(int slot);

  int slotsDone = 0;
  std::vector<std::string> failures;

 private:
  Download& download_;
  CacheStore* store_ = nullptr;
  bool single_ = false;
};

}  // namespace gsync
