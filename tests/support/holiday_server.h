// The program's own web server as far as the holiday list goes: serves
// `body` with `status` at /program/holiday.dat on 127.0.0.1 while it lives.
#pragma once

#include <httplib.h>

#include <string>
#include <thread>

namespace testsupport {

class HolidayServer {
 public:
  explicit HolidayServer(std::string body, int status = 200) {
    server_.Get("/program/holiday.dat", [status, body](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~HolidayServer() {
    server_.stop();
    thread_.join();
  }
  HolidayServer(const HolidayServer&) = delete;
  HolidayServer& operator=(const HolidayServer&) = delete;

  // The base address DAYBOOK_WEB_BASE takes (with or without a final "/").
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace testsupport
