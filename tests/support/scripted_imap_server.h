// The server's side of an IMAP connection played from bytes in memory:
// reads hand out the bytes in order and then the end of the stream, writes
// are taken and forgotten.  Used where libetpan must read given answers
// without a network (the guard's tests and the IMAP fuzz target).
#pragma once

#include <libetpan/libetpan.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace testsupport {

class ScriptedImapServer {
 public:
  explicit ScriptedImapServer(std::string_view bytes) : bytes_(bytes) {}
  ScriptedImapServer(const ScriptedImapServer&) = delete;
  ScriptedImapServer& operator=(const ScriptedImapServer&) = delete;

  // A new low-level stream over the bytes; it reads through this object,
  // which must outlive it.  Null when out of memory.
  mailstream_low* stream() { return mailstream_low_new(this, &driver()); }

 private:
  static ScriptedImapServer* of(mailstream_low* s) {
    return static_cast<ScriptedImapServer*>(s->data);
  }

  static ssize_t read(mailstream_low* s, void* buf, size_t count) {
    ScriptedImapServer* server = of(s);
    const std::size_t n = std::min(count, server->bytes_.size() - server->at_);
    std::memcpy(buf, server->bytes_.data() + server->at_, n);
    server->at_ += n;
    return static_cast<ssize_t>(n);
  }

  static mailstream_low_driver& driver() {
    static mailstream_low_driver d = [] {
      mailstream_low_driver made{};
      made.mailstream_read = read;
      made.mailstream_write = [](mailstream_low*, const void*, size_t count) {
        return static_cast<ssize_t>(count);
      };
      made.mailstream_close = [](mailstream_low*) { return 0; };
      made.mailstream_get_fd = [](mailstream_low*) { return -1; };
      made.mailstream_free = [](mailstream_low* s) { free(s); };
      made.mailstream_cancel = [](mailstream_low*) {};
      return made;
    }();
    return d;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
};

}  // namespace testsupport
