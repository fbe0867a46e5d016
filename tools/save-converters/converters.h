// Fixture converter sites for video saving, for the tests and the demo: an
// MP3 site under /mp3 and a clip site under /mp4 on one local server, with
// the element ids the save flow expects.  The clip site lists its formats
// from the second submit of an address on; both serve a small binary file.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace saveconverters {

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;                  // 0: any free port
  int submitsBeforeFormats = 2;  // the clip site lists formats on this submit
  bool neverListFormats = false; // the clip site never lists formats
  bool mp3Error = false;         // the MP3 site shows its error box
  bool mp4Error = false;         // the clip site shows its error box
  int linkDelayMs = 300;         // the finished file's link appears after
  bool shortFile = false;        // the file's answer ends before its length
};

struct LogEntry {
  std::string site;   // "mp3" or "mp4"
  std::string kind;   // "submit", "start" (a format chosen), "file"
  std::string value;  // the address submitted, the format chosen
};

class Converters {
 public:
  explicit Converters(Options options = {});
  ~Converters();
  Converters(const Converters&) = delete;
  Converters& operator=(const Converters&) = delete;

  std::string baseUrl() const;
  std::string mp3Url() const { return baseUrl() + "/mp3"; }
  std::string mp4Url() const { return baseUrl() + "/mp4"; }
  // The formats the clip site offers.
  static std::vector<std::string> formats();
  // The bytes served for the site's file ("mp3" or "mp4").
  static std::string fileBytes(const std::string& site);
  std::vector<LogEntry> log() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace saveconverters
