#include "sync/loopback_listener.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace gsync {
namespace {

void sendPage(httplib::Response& response, int status, const std::string& text) {
  response.status = status;
  response.set_content(
      "<!DOCTYPE html><html lang=\"ko\"><head><meta charset=\"utf-8\"><title>데이북</title></head>"
      "<body><p>" + text + "</p></body></html>",
      "text/html; charset=utf-8");
}

// Serves on a thread until stop: httplib's stop() does nothing before the
// server runs, so the stop waits for it to have started.
class Serving {
 public:
  explicit Serving(httplib::Server& server) : server_(server), thread_([this] {
    server_.listen_after_bind();
    ended_ = true;
  }) {}
  ~Serving() {
    while (!server_.is_running() && !ended_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_.stop();
    thread_.join();
  }

 private:
  httplib::Server& server_;
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

}  // namespace

std::map<std::string, std::string> loopbackQuery(const std::string& target) {
  const std::size_t mark = target.find('?');
  if (mark == std::string::npos || target.find('?', mark + 1) != std::string::npos) return {};
  httplib::Params params;
  httplib::detail::parse_query_text(target.substr(mark + 1), params);
  return {params.begin(), params.end()};
}

LoopbackReply loopbackReply(const std::map<std::string, std::string>& query,
                            const std::string& expectedState, bool answered) {
  if (!query.count("code") && !query.count("error") && !query.count("state"))
    return {404, "Not Found", false};
  const auto value = [&](const char* name) {
    const auto it = query.find(name);
    return it == query.end() ? std::string() : it->second;
  };
  // An empty code or error is no answer: the sign-in could not use it, so it
  // must not end the wait.  An error comes first, as the sign-in reads it.
  const bool usable = !value("code").empty() || !value("error").empty();
  if (answered || value("state") != expectedState || !usable)
    return {400, "잘못된 로그인 응답입니다. 데이북에서 시작한 로그인 창에서 다시 로그인하세요.",
            false};
  if (value("error").empty())
    return {200, "데이북에 로그인되었습니다. 이 창을 닫고 데이북으로 돌아가세요.", true};
  return {200, "로그인이 취소되었습니다. 데이북으로 돌아가세요.", true};
}

LoopbackListener::LoopbackListener() : server_(std::make_unique<httplib::Server>()) {
  // One request per connection: the browser's connection does not hold the
  // listener open once the answer is in.
  server_->set_keep_alive_max_count(1);
  server_->new_task_queue = [] { return new httplib::ThreadPool(2); };
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("bind");
}

LoopbackListener::~LoopbackListener() {
  // A listener that never served still holds its bound socket; serving and
  // stopping closes it.
  if (!served_) Serving closing(*server_);
}

void LoopbackListener::cancel() {
  const std::lock_guard lock(mutex_);
  cancelled_ = true;
  changed_.notify_all();
}

std::optional<std::map<std::string, std::string>> LoopbackListener::waitForAnswer(const std::string& expectedState,
                                                                                  int timeoutMs) {
  server_->Get(
      ".*", [this, expectedState](const httplib::Request& request, httplib::Response& response) {
        std::map<std::string, std::string> query = loopbackQuery(request.target);
        const std::lock_guard lock(mutex_);
        const LoopbackReply reply = loopbackReply(query, expectedState, answer_.has_value());
        sendPage(response, reply.status, reply.text);
        if (!reply.endsWait) return;
        answer_ = std::move(query);
        changed_.notify_all();
      });
  served_ = true;
  std::optional<std::map<std::string, std::string>> result;
  {
    // Once the wait is over nobody listens: a late browser is refused at
    // once.  The page of the answer is written before the server's workers end.
    Serving serving(*server_);
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return cancelled_ || answer_; });
    result = answer_;
  }
  return result;
}

}  // namespace gsync
