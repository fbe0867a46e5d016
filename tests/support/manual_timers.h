#pragma once

#include <functional>
#include <map>

namespace testsupport {

// Numbered one-shot timers on a clock the test moves by hand, for the hosts
// of logic that knows timers only by number.
struct ManualTimers {
  struct Timer {
    long long due;
    std::function<void()> callback;
  };

  int start(int ms, std::function<void()> callback) {
    timers[++lastId] = {now + ms, std::move(callback)};
    return lastId;
  }
  void stop(int id) { timers.erase(id); }

  // Moves the clock on by `ms`, running the timers that come due in order.
  void advance(long long ms) {
    const long long end = now + ms;
    for (;;) {
      auto next = timers.end();
      for (auto it = timers.begin(); it != timers.end(); ++it)
        if (it->second.due <= end && (next == timers.end() || it->second.due < next->second.due)) next = it;
      if (next == timers.end()) break;
      now = next->second.due;
      auto callback = std::move(next->second.callback);
      timers.erase(next);
      callback();
    }
    now = end;
  }

  long long now = 0;
  int lastId = 0;
  std::map<int, Timer> timers;
};

}  // namespace testsupport
