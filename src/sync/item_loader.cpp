/*
 * Starts its reading threads in the constructor; each thread claims the next job through the
 * atomic counter, reads it, and leaves the finished list in a mutex-guarded vector for the owner
 * to take.
 */
#include "sync/item_loader.h"

#include <algorithm>

namespace gsync {

ItemLoader::ItemLoader(std::vector<ItemFileJob> jobs, Finished finished, unsigned threads)
    : jobs_(std::move(jobs)), finished_(std::move(finished)) {
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
  // Never more threads than jobs: with no jobs none starts and finished_ is never called.
  threads = std::min<unsigned>(threads, static_cast<unsigned>(jobs_.size()));
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i)
    threads_.emplace_back([this](std::stop_token stop) { work(stop); });
}

ItemLoader::~ItemLoader() {
  // Stop is asked of every thread before any is joined, so no thread keeps reading while another
  // is being joined.
  requestStop();
  threads_.clear();  // joins
}

void ItemLoader::requestStop() {
  for (std::jthread& thread : threads_) thread.request_stop();
}

std::vector<ListItems> ItemLoader::takeFinished() {
  std::lock_guard lock(mutex_);
  return std::exchange(ready_, {});
}

void ItemLoader::work(std::stop_token stop) {
  // Jobs are taken in order, so the first lists are ready first.
  while (!stop.stop_requested()) {
    const std::size_t index = next_.fetch_add(1);
    if (index >= jobs_.size()) return;
    ListItems items = readListItems(jobs_[index], stop);
    // A stopped list is neither kept nor counted in doneCount.
    if (items.stopped) return;
    {
      std::lock_guard lock(mutex_);
      ready_.push_back(std::move(items));
    }
    done_.fetch_add(1);
    if (finished_) finished_();
  }
}

}  // namespace gsync
