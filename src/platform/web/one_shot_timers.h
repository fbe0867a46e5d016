#pragma once

#include <functional>
#include <map>

class QTimer;

namespace platform {

// Numbered one-shot timers for the page-driving logic, which knows timers
// only by number.  A timer is forgotten before its callback runs, so the
// callback may start another or stop any.
class OneShotTimers {
 public:
  OneShotTimers() = default;
  OneShotTimers(const OneShotTimers&) = delete;
  OneShotTimers& operator=(const OneShotTimers&) = delete;
  ~OneShotTimers();

  int start(int ms, std::function<void()> callback);
  void stop(int id);

 private:
  std::map<int, QTimer*> timers_;
  int last_ = 0;
};

}  // namespace platform
