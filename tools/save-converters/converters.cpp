/*
 * Runs a local HTTP server that imitates two converter sites, an MP3 one and an MP4 one, on a
 * background thread that the constructor starts and the destructor stops. Each page is built as an
 * HTML string; a form submit records a LogEntry and answers with a page that reveals a download
 * link after linkDelayMs, and that link serves fileBytes for the site. Options make the sites
 * report errors, hold back the MP4 format list until an address has been submitted often enough,
 * or cut the download short. The log and the per-address submit counts are shared by the handler
 * threads under one mutex.
 */
#include "converters.h"

#include <httplib.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace saveconverters {
namespace {

std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" + body +
         "</body></html>";
}

// The finished file's link, shown a moment after the page loaded, as a
// site that is still converting would.
std::string delayedLink(const std::string& anchor, int delayMs) {
  // The anchor is placed in a single-quoted JavaScript string, so it must hold no single quote;
  // the anchors passed in use double quotes, and escape turns any quote in the format into an
  // entity.
  return "<div id=\"result\">변환 중입니다...</div><script>setTimeout(function(){"
         "document.getElementById('result').innerHTML=" +
         std::string("'") + anchor + "';}, " + std::to_string(delayMs) + ");</script>";
}

std::string mp3Page(bool error) {
  return page("MP3 변환",
              "<h1>MP3 변환</h1><form id=\"form\" method=\"post\" action=\"/mp3/convert\">"
              "<input type=\"text\" id=\"youtube-url\" name=\"video\" size=\"60\">"
              "<input type=\"submit\" id=\"submit\" value=\"Convert\"></form>"
              "<div id=\"error_text\" style=\"display:" +
                  std::string(error ? "block" : "none") + "\">변환할 수 없습니다.</div>");
}

std::string mp4Page(const std::string& mediaUrl, bool listed, bool error) {
  std::string formats;
  if (listed) {
    // Each radio button's value is its index into formats(), and the first is checked.
    const auto names = Converters::formats();
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string id = std::to_string(i);
      formats += "<input type=\"radio\" name=\"format\" id=\"" + id + "\" value=\"" + id + "\"" +
                 (i == 0 ? " checked" : "") + "><label for=\"" + id + "\">" + escape(names[i]) + "</label><br>";
    }
  }
  // The second form carries the address again in a hidden field, and its submit button appears
  // only when the formats are listed.
  return page("Clip converter",
              "<h1>Clip converter</h1><form name=\"converter\" id=\"converter\" method=\"post\" action=\"/mp4/check\">"
              "<input type=\"text\" name=\"mediaurl\" id=\"mediaurl\" size=\"60\" value=\"" +
                  escape(mediaUrl) +
                  "\"><input type=\"submit\" value=\"Continue\"></form>"
                  "<div id=\"error\" style=\"display:" +
                  (error ? "block" : "none") +
                  "\">Error</div>"
                  "<form id=\"start\" method=\"post\" action=\"/mp4/start\">"
                  "<input type=\"hidden\" name=\"mediaurl\" value=\"" +
                  escape(mediaUrl) + "\"><div id=\"selecturl\">" + formats + "</div>" +
                  (listed ? "<input type=\"submit\" class=\"button\" value=\"Start!\">" : "") + "</form>");
}

}  // namespace

struct Converters::Impl {
  Options options;
  httplib::Server http;
  std::thread thread;
  int port = 0;
  mutable std::mutex mutex;
  // Counted per address across every client, so a repeated check of one address can unlock the
  // format list.
  std::map<std::string, int> submits;  // address -> submits so far
  std::vector<LogEntry> log;

  void record(LogEntry entry) {
    std::lock_guard lock(mutex);
    log.push_back(std::move(entry));
  }
  void file(const std::string& site, httplib::Response& response) {
    record({site, "file", ""});
    const std::string bytes = fileBytes(site);
    response.set_header("Content-Disposition", "attachment; filename=\"video." + site + "\"");
    if (!options.shortFile) {
      response.set_content(bytes, "application/octet-stream");
      return;
    }
    // Announces the whole length, then stops half way.
    response.set_content_provider(bytes.size(), "application/octet-stream",
                                  [bytes](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                    if (offset >= bytes.size() / 2) return false;
                                    sink.write(bytes.data() + offset, bytes.size() / 2 - offset);
                                    return true;
                                  });
  }
  void routes();
};

void Converters::Impl::routes() {
  auto html = [](httplib::Response& response, const std::string& body) {
    response.set_content(body, "text/html; charset=utf-8");
  };
  for (const char* path : {"/mp3", "/mp3/"})
    http.Get(path, [html](const httplib::Request&, httplib::Response& response) { html(response, mp3Page(false)); });
  http.Post("/mp3/convert", [this, html](const httplib::Request& request, httplib::Response& response) {
    const std::string video = request.get_param_value("video");
    record({"mp3", "submit", video});
    // The submit is logged before the check, so rejected submits appear in the log too.
    if (options.mp3Error || video.empty()) return html(response, mp3Page(true));
    html(response, page("MP3 변환", delayedLink("<a href=\"/mp3/ts_create?id=1\">다운로드</a>", options.linkDelayMs)));
  });
  http.Get("/mp3/ts_create", [this](const httplib::Request&, httplib::Response& response) { file("mp3", response); });

  for (const char* path : {"/mp4", "/mp4/"})
    http.Get(path, [html](const httplib::Request&, httplib::Response& response) {
      html(response, mp4Page("", false, false));
    });
  http.Post("/mp4/check", [this, html](const httplib::Request& request, httplib::Response& response) {
    const std::string address = request.get_param_value("mediaurl");
    record({"mp4", "submit", address});
    int count = 0;
    {
      std::lock_guard lock(mutex);
      // Counted under the lock because handlers may run on several threads at once.
      count = ++submits[address];
    }
    // With submitsBeforeFormats 2, the first check of an address shows no list and the second
    // does; the error line depends only on mp4Error, so it can appear together with the list.
    const bool listed = !options.neverListFormats && !address.empty() && count >= options.submitsBeforeFormats;
    html(response, mp4Page(address, listed, options.mp4Error));
  });
  http.Post("/mp4/start", [this, html](const httplib::Request& request, httplib::Response& response) {
    const std::string format = request.get_param_value("format");
    record({"mp4", "start", format});
    html(response, page("Clip converter", delayedLink("<a id=\"downloadbutton\" href=\"/mp4/file?format=" +
                                                          escape(format) + "\">Download</a>",
                                                      options.linkDelayMs)));
  });
  http.Get("/mp4/file", [this](const httplib::Request&, httplib::Response& response) { file("mp4", response); });
}

Converters::Converters(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->routes();
  // Port 0 takes whatever free port bind_to_any_port picks; a fixed port that cannot be bound
  // becomes -1, and both failures are caught by the check below.
  impl_->port = impl_->options.port ? (impl_->http.bind_to_port(impl_->options.host, impl_->options.port)
                                           ? impl_->options.port
                                           : -1)
                                    : impl_->http.bind_to_any_port(impl_->options.host);
  if (impl_->port <= 0) throw std::runtime_error("save-converters: cannot listen on " + impl_->options.host);
  // The socket is already bound, so baseUrl is usable once the constructor returns; the thread
  // only runs the accept loop.
  impl_->thread = std::thread([this] { impl_->http.listen_after_bind(); });
}

Converters::~Converters() {
  // Stopping the server ends listen_after_bind, so the join below returns.
  impl_->http.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string Converters::baseUrl() const { return "http://" + impl_->options.host + ":" + std::to_string(impl_->port); }

std::vector<std::string> Converters::formats() { return {"MP4 360p", "MP4 720p", "MP4 1080p"}; }

std::string Converters::fileBytes(const std::string& site) {
  // Every byte value, zeros included, in an order that differs per site.
  std::string bytes(48 * 1024 + 7, '\0');
  // Fixed seeds make the bytes the same on every run, so a download can be compared with
  // fileBytes.
  unsigned state = site == "mp3" ? 12345u : 67890u;
  for (char& b : bytes) {
    state = state * 1103515245u + 12345u;
    // Each byte is bits 16 to 23 of the generator's state.
    b = static_cast<char>(state >> 16);
  }
  return bytes;
}

std::vector<LogEntry> Converters::log() const {
  std::lock_guard lock(impl_->mutex);
  // Returns a copy taken under the lock, so the caller can read it while handlers keep appending.
  return impl_->log;
}

}  // namespace saveconverters
