/*
 * Keeps heap QTimers in a map keyed by increasing ids. When a timer fires, its entry is erased and
 * deleteLater is scheduled before the callback runs. stop does the same without running the
 * callback. A timer whose id is no longer in the map skips its callback.
 */
#include "platform/web/one_shot_timers.h"

#include <QTimer>

namespace platform {

OneShotTimers::~OneShotTimers() {
  for (auto& [id, timer] : timers_) delete timer;
}

int OneShotTimers::start(int ms, std::function<void()> callback) {
  const int id = ++last_;
  auto* timer = new QTimer();
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, timer, [this, id, callback = std::move(callback)] {
    const auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second->deleteLater();
    timers_.erase(it);
    callback();
  });
  timers_[id] = timer;
  timer->start(ms);
  return id;
}

void OneShotTimers::stop(int id) {
  const auto it = timers_.find(id);
  if (it == timers_.end()) return;
  it->second->stop();
  it->second->deleteLater();
  timers_.erase(it);
}

}  // namespace platform
