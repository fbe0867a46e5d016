// A private Dovecot for the mail tests: IMAP over implicit TLS on 127.0.0.1
// at a free port, certificates from a throw-away authority, one passwd-file
// user, a maildir the test seeds, and a trash mailbox with the \Trash special
// use.  With a user-info address, XOAUTH2 tokens are checked there by
// Dovecot's oauth2 passdb (Bearer token, the answer's "email" is the user).
// The server is stopped (SIGTERM, bounded wait) when the object dies.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "standin.h"

namespace testsupport {

inline int freeTcpPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

class DovecotServer {
 public:
  static constexpr const char* kUser = "user@gmail.com";
  static constexpr const char* kPassword = "app-password";
  static constexpr const char* kTrash = "휴지통";

  explicit DovecotServer(const std::string& dir, const std::string& userInfoUrl = {})
      : dir_(dir), userInfoUrl_(userInfoUrl) {
    namespace fs = std::filesystem;
    fs::remove_all(dir_);
    fs::create_directories(dir_ + "/run");
    fs::create_directories(maildir() + "/new");
    fs::create_directories(maildir() + "/cur");
    fs::create_directories(maildir() + "/tmp");
    certs_ = standin::makeTestCertificates(dir_);
    write(dir_ + "/passwd", std::string(kUser) + ":{PLAIN}" + kPassword + "\n");
    write(dir_ + "/oauth2.conf", "introspection_mode = auth\nintrospection_url = " + userInfoUrl_ +
                                     "\nusername_attribute = email\n");
    giveToMailUser();
    // The free port can be taken by another process before Dovecot binds it
    // (tests run side by side): another port then.
    bool started = false;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
      port_ = freeTcpPort();
      write(dir_ + "/dovecot.conf", config());
      started = start();
    }
    if (!started) throw std::runtime_error("dovecot did not start; see " + dir_ + "/dovecot.log");
  }
  ~DovecotServer() { stop(); }

  std::string url() const { return "imaps://127.0.0.1:" + std::to_string(port_); }
  std::string caFile() const { return certs_.caFile; }
  std::string maildir() const { return dir_ + "/home/Maildir"; }

  // Places a message file; unseen ones go to new/, seen ones to cur/ with S.
  void addMessage(const std::string& name, const std::string& headersAndBody, bool seen) {
    const std::string path = seen ? maildir() + "/cur/" + name + ":2,S" : maildir() + "/new/" + name;
    write(path, headersAndBody);
    giveToMailUser();
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  // Dovecot never reads mail as root: the mail user is "nobody".
  void giveToMailUser() const {
    namespace fs = std::filesystem;
    ::chown((dir_ + "/home").c_str(), 65534, 65534);
    for (const auto& e : fs::recursive_directory_iterator(dir_ + "/home"))
      ::chown(e.path().c_str(), 65534, 65534);
  }

  static void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  std::string config() const {
    return "base_dir = " + dir_ + "/run\n"
           "state_dir = " + dir_ + "/run\n"
           "log_path = " + dir_ + "/dovecot.log\n"
           "protocols = imap\n"
           "listen = 127.0.0.1\n"
           "ssl = required\n"
           "ssl_cert = <" + certs_.certFile + "\n"
           "ssl_key = <" + certs_.keyFile + "\n"
           "ssl_min_protocol = TLSv1.2\n"
           "ssl_dh = </usr/share/dovecot/dh.pem\n"
           "auth_mechanisms = plain login" + std::string(userInfoUrl_.empty() ? "" : " xoauth2") + "\n"
           "first_valid_uid = 1\n"
           "mail_location = maildir:" + maildir() + "\n"
           "passdb {\n  driver = passwd-file\n  args = " + dir_ + "/passwd\n}\n" +
           (userInfoUrl_.empty() ? std::string() : "passdb {\n  driver = oauth2\n  mechanisms = xoauth2\n  args = " + dir_ + "/oauth2.conf\n}\n") +
           "userdb {\n  driver = static\n  args = uid=65534 gid=65534 home=" + dir_ + "/home\n}\n"
           "namespace inbox {\n  inbox = yes\n  separator = /\n"
           "  mailbox " + kTrash + " {\n    special_use = \\Trash\n    auto = create\n  }\n}\n"
           "service imap-login {\n  inet_listener imap {\n    port = 0\n  }\n"
           "  inet_listener imaps {\n    port = " + std::to_string(port_) + "\n    ssl = yes\n  }\n}\n"
           "service stats {\n  unix_listener stats-reader {\n    mode = 0600\n  }\n"
           "  unix_listener stats-writer {\n    mode = 0600\n  }\n}\n";
  }

  // True when Dovecot answers on the port.
  bool start() {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execlp("dovecot", "dovecot", "-F", "-c", (dir_ + "/dovecot.conf").c_str(), nullptr);
      ::_exit(127);
    }
    // Ready when the port accepts a connection (at most 10 s).
    for (int i = 0; i < 200; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(port_));
      const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      ::close(fd);
      if (up) return true;
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stop();
    return false;
  }

  std::string dir_;
  std::string userInfoUrl_;
  standin::TestCertificates certs_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace testsupport
