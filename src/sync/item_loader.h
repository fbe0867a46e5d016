// Reads the item files of many lists on threads of its own, lists in
// parallel where the cores allow, and keeps each finished list until its
// owner takes it.  The owner hears of finished lists through a callback that
// runs on a loader thread; it takes them on its own thread and hands them to
// the store there.  Destroying the loader stops it: reading ends at the next
// item, every thread is joined before the destructor returns, and lists not
// yet taken are dropped.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "sync/item_reading.h"

namespace gsync {

class ItemLoader {
 public:
  // Called on a loader thread after each finished list; it must only pass
  // the news on (post an event), never take the lists itself.
  using Finished = std::function<void()>;

  // threads 0: as many as the machine has cores, at most kMaxThreads, and no
  // more than there are jobs.
  ItemLoader(std::vector<ItemFileJob> jobs, Finished finished, unsigned threads = 0);
  ~ItemLoader();
  ItemLoader(const ItemLoader&) = delete;
  ItemLoader& operator=(const ItemLoader&) = delete;

  static constexpr unsigned kMaxThreads = 4;

  // The lists finished since the last call, in no particular order.
  std::vector<ListItems> takeFinished();
  // Lists read so far (finished or taken), of jobCount().
  std::size_t doneCount() const { return done_.load(); }
  std::size_t jobCount() const { return jobs_.size(); }
  // Asks the threads to stop after their current item; does not wait.
  void requestStop();

 private:
  void work(std::stop_token stop);

  const std::vector<ItemFileJob> jobs_;
  const Finished finished_;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> done_{0};
  std::mutex mutex_;
  std::vector<ListItems> ready_;
  std::vector<std::jthread> threads_;  // last: joined before the rest goes
};

}  // namespace gsync
