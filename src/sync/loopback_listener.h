// The loopback end of the sign-in: a small HTTP server (cpp-httplib) on
// 127.0.0.1 at a free port that waits for the browser to come back with the
// OAuth answer in its query.  Only an answer that carries the sign-in's own
// state ends the wait; it gets a short Korean page.  A request with another
// state gets a Korean error page and the wait goes on, so that a stray or
// forged request cannot end the sign-in.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace httplib {
class Server;
}

namespace gsync {

// The decoded query of a request target ("/?code=4%2F...&state=..."); a name
// given twice keeps its first value.  Empty for a target without a query or
// with a second "?" (the server refuses such a request line).
std::map<std::string, std::string> loopbackQuery(const std::string& target);

// What the listener does with a request.
struct LoopbackReply {
  int status = 404;
  std::string text;       // the Korean text of the page
  bool endsWait = false;  // the query is the sign-in's answer
};

// A request without "code", "error" or "state" is not for the listener
// (404).  One with the expected state and a code or an error that the
// sign-in can use ends the wait (200), unless an answer is in already;
// anything else gets the error page (400).
LoopbackReply loopbackReply(const std::map<std::string, std::string>& query,
                            const std::string& expectedState, bool answered);

class LoopbackListener {
 public:
  // Binds 127.0.0.1 at a free port; throws std::runtime_error when it cannot.
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int port() const { return port_; }

  // Serves until a request whose query has `expectedState` arrives with a
  // "code" or an "error" (other requests, such as the browser's icon, get a
  // 404; a wrong state a 400 page), or until cancel() or the time-out.
  // Nothing then.  Called once: the listener stops listening when it returns.
  std::optional<std::map<std::string, std::string>> waitForAnswer(const std::string& expectedState,
                                                                   int timeoutMs);
  // May be called from another thread.
  void cancel();

 private:
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool cancelled_ = false;
  bool served_ = false;
  std::optional<std::map<std::string, std::string>> answer_;
};

}  // namespace gsync
