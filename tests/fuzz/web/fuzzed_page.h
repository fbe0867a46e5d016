// Browser pages whose every answer comes from a fuzz input, the clock their
// timers run on, and the line format the page-driving targets read.
//
// An input is a list of lines "word rest".  The words that describe a page
// apply to the page chosen last ("page" the newest top page, "popup" a new
// pop-up of it):
//   url U / title T              what the page reports
//   body HTML                    the top document's body (lines append)
//   answer K1 K2 ... = VALUE     a script whose text contains every key gets
//                                VALUE ("null" for none, "$typed" for the keys
//                                typed since the last focus); the rule with
//                                the most keys wins, then the later one
//   default VALUE                the answer to every other script
//   autoload on|off|fail         whether a navigation loads the page again
//   load / load-fail             the page finished loading
//   dialog TEXT / cert / close   a dismissed dialog, a refused certificate,
//                                the window closed by the user
//   wait MS                      the clock moves on
// Values take "\n", "\t" and "\\" escapes.  Every step is bounded: a session
// that navigates or restarts timers without end aborts the input.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/web_page.h"

namespace fuzzpage {

struct Line {
  std::string word;
  std::string rest;
};

inline std::vector<Line> linesOf(std::string_view input) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < input.size()) {
    std::size_t end = input.find('\n', pos);
    if (end == std::string_view::npos) end = input.size();
    std::string_view line = input.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t space = line.find(' ');
    lines.push_back({std::string(line.substr(0, space)),
                     space == std::string_view::npos ? std::string() : std::string(line.substr(space + 1))});
  }
  return lines;
}

inline std::string unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  return out;
}

inline std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', pos);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(text.find(' ', start), text.size());
    out.emplace_back(text.substr(start, end - start));
    pos = end;
  }
  return out;
}

inline long long numberOr(std::string_view text, long long fallback) {
  long long value = 0;
  bool any = false, negative = false;
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') negative = true, ++i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100000000000LL; ++i, any = true)
    value = value * 10 + (text[i] - '0');
  return any ? (negative ? -value : value) : fallback;
}

// One-shot timers on a clock the input moves.  Every firing counts towards a
// bound, so that a flow that keeps rearming its timers is reported.
class Clock {
 public:
  int start(int ms, std::function<void()> callback) {
    timers_[++lastId_] = {now_ + std::max(ms, 0), std::move(callback)};
    return lastId_;
  }
  void stop(int id) { timers_.erase(id); }
  bool idle() const { return timers_.empty(); }
  long long now() const { return now_; }

  // Runs the timers due within `ms`, calling `after` after each.
  void advance(long long ms, int maxFirings, const std::function<void()>& after) {
    const long long end = now_ + std::max(ms, 0LL);
    for (int fired = 0;; ++fired) {
      auto next = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->second.due <= end && (next == timers_.end() || it->second.due < next->second.due)) next = it;
      if (next == timers_.end()) break;
      if (fired >= maxFirings) std::abort();  // timers that never stop
      now_ = next->second.due;
      auto callback = std::move(next->second.callback);
      timers_.erase(next);
      callback();
      after();
    }
    now_ = end;
  }

 private:
  struct Timer {
    long long due;
    std::function<void()> callback;
  };
  std::map<int, Timer> timers_;
  long long now_ = 0;
  int lastId_ = 0;
};

class Pages;

class FuzzedPage : public web::WebPage {
 public:
  explicit FuzzedPage(Pages& pages, bool popup);
  ~FuzzedPage() override;
  FuzzedPage(const FuzzedPage&) = delete;
  FuzzedPage& operator=(const FuzzedPage&) = delete;

  void setListener(web::WebPageListener* listener) override { listener_ = listener; }
  void navigate(const std::string& url) override;
  std::string url() const override { return url_; }
  std::string title() const override { return title_; }
  std::optional<std::string> runScript(const std::string& script) override {
    const Rule* best = nullptr;
    for (const Rule& rule : rules_) {
      const bool all = std::all_of(rule.keys.begin(), rule.keys.end(),
                                   [&](const std::string& key) { return script.find(key) != std::string::npos; });
      if (all && (!best || rule.keys.size() >= best->keys.size())) best = &rule;
    }
    const std::optional<std::string>& value =
        best ? best->value : (body_ && script == bodyScript_ ? body_ : fallback_);
    const std::optional<std::string> answer = value == "$typed" ? std::optional<std::string>(typed_) : value;
    // A field focused by script starts empty for the keys typed next.
    if (answer && script.find("focus()") != std::string::npos) typed_.clear();
    return answer;
  }
  void typeText(const std::string& text) override {
    if (typed_.size() < 4096) typed_ += text;
  }
  void setVisible(bool visible) override { visible_ = visible; }
  bool isVisible() const override { return visible_; }
  void setDownloadFolder(const std::string& folder) override { downloadFolder_ = folder; }

  web::WebPageListener* listener() const { return listener_; }
  const std::string& downloadFolder() const { return downloadFolder_; }
  bool popup() const { return popup_; }
  std::size_t navigations() const { return navigations_; }

  // Applies one page-describing line; false when the word is not one.
  bool describe(const Line& line) {
    if (line.word == "url") {
      url_ = unescape(line.rest);
    } else if (line.word == "title") {
      title_ = unescape(line.rest);
    } else if (line.word == "body") {
      body_ = body_ ? *body_ + "\n" + unescape(line.rest) : unescape(line.rest);
    } else if (line.word == "answer") {
      const std::size_t eq = line.rest.find(" = ");
      if (eq == std::string::npos) return true;
      if (rules_.size() < 256) rules_.push_back({words(line.rest.substr(0, eq)), valueOf(line.rest.substr(eq + 3))});
    } else if (line.word == "default") {
      fallback_ = valueOf(line.rest);
    } else if (line.word == "autoload") {
      autoload_ = line.rest != "off";
      autoloadOk_ = line.rest != "fail";
    } else if (line.word == "clear") {
      body_.reset();
      rules_.clear();
      fallback_.reset();
    } else {
      return false;
    }
    return true;
  }

 private:
  struct Rule {
    std::vector<std::string> keys;
    std::optional<std::string> value;
  };
  static std::optional<std::string> valueOf(std::string_view text) {
    if (text == "null") return std::nullopt;
    return unescape(text);
  }

  friend class Pages;
  Pages& pages_;
  const std::string bodyScript_;
  const bool popup_;
  web::WebPageListener* listener_ = nullptr;
  std::string url_, title_, typed_, downloadFolder_;
  std::optional<std::string> body_, fallback_;
  std::vector<Rule> rules_;
  bool visible_ = false;
  bool autoload_ = false, autoloadOk_ = true;
  std::size_t navigations_ = 0;
};

// The live pages of one input, the loads their navigations bring and the
// page the describing lines apply to.
class Pages {
 public:
  // `bodyScript` is the script the flow reads the top document's body with.
  explicit Pages(std::string bodyScript, int maxLoadsPerStep) : bodyScript_(std::move(bodyScript)), maxLoads_(maxLoadsPerStep) {}

  std::unique_ptr<FuzzedPage> open(bool popup = false) {
    auto page = std::make_unique<FuzzedPage>(*this, popup);
    target_ = page.get();
    return page;
  }
  bool alive(const FuzzedPage* page) const { return std::find(live_.begin(), live_.end(), page) != live_.end(); }
  // The page described last, while it lives.
  FuzzedPage* target() const { return alive(target_) ? target_ : nullptr; }
  // "page": the newest top page.
  void chooseNewestTop() {
    target_ = nullptr;
    for (FuzzedPage* p : live_)
      if (!p->popup()) target_ = p;
  }
  // "popup": a new pop-up of the newest top page, handed to its listener.
  void openPopup() {
    chooseNewestTop();
    FuzzedPage* opener = target_;
    if (!opener || !opener->listener()) return;
    auto popup = open(true);
    opener->listener()->popupCreated(*opener, std::move(popup));
  }
  // Delivers the loads the navigations asked for, in order; a flow that keeps
  // navigating aborts.
  void settle() {
    while (!pending_.empty()) {
      if (++loadsThisStep_ > maxLoads_) std::abort();  // navigations without end
      const Pending next = pending_.front();
      pending_.erase(pending_.begin());
      if (!alive(next.page) || !next.page->listener()) continue;
      next.page->url_ = next.url;
      next.page->listener()->loadFinished(*next.page, next.ok);
    }
  }
  // A new input line: the bound on loads starts again.
  void nextStep() { loadsThisStep_ = 0; }

  // The events the input may send to the chosen page.
  void load(bool ok) {
    if (FuzzedPage* p = target(); p && p->listener()) p->listener()->loadFinished(*p, ok);
  }
  void dialog(const std::string& text) {
    if (FuzzedPage* p = target(); p && p->listener()) p->listener()->dialogRaised(*p, web::DialogKind::Alert, text);
  }
  void refuseCertificate() {
    if (FuzzedPage* p = target(); p && p->listener()) p->listener()->certificateError(*p, p->url(), "self-signed");
  }
  void closeByUser() {
    if (FuzzedPage* p = target(); p && p->listener()) p->listener()->closed(*p);
  }

  // The lines every flow shares: a description of the chosen page, the
  // choice of a page, the page's events and the passing of time.  False
  // for a line the flow reads itself.
  bool take(const Line& line, Clock& clock, int maxFirings);

 private:
  friend class FuzzedPage;
  struct Pending {
    FuzzedPage* page;
    std::string url;
    bool ok;
  };
  const std::string bodyScript_;
  const int maxLoads_;
  std::vector<FuzzedPage*> live_;
  std::vector<Pending> pending_;
  FuzzedPage* target_ = nullptr;
  int loadsThisStep_ = 0;
};

inline FuzzedPage::FuzzedPage(Pages& pages, bool popup) : pages_(pages), bodyScript_(pages.bodyScript_), popup_(popup) {
  pages_.live_.push_back(this);
}

inline FuzzedPage::~FuzzedPage() {
  std::erase(pages_.live_, this);
  std::erase_if(pages_.pending_, [this](const Pages::Pending& p) { return p.page == this; });
}

inline void FuzzedPage::navigate(const std::string& url) {
  ++navigations_;
  // The load arrives later, never inside the caller's own call.
  if (autoload_) pages_.pending_.push_back({this, url, autoloadOk_});
}

inline bool Pages::take(const Line& line, Clock& clock, int maxFirings) {
  if (FuzzedPage* page = target(); page && page->describe(line)) return true;
  if (line.word == "page") {
    chooseNewestTop();
  } else if (line.word == "popup") {
    openPopup();
  } else if (line.word == "load" || line.word == "load-fail") {
    load(line.word == "load");
  } else if (line.word == "dialog") {
    dialog(unescape(line.rest));
  } else if (line.word == "cert") {
    refuseCertificate();
  } else if (line.word == "close") {
    closeByUser();
  } else if (line.word == "wait") {
    clock.advance(numberOr(line.rest, 0), maxFirings, [this] { settle(); });
  } else {
    return false;
  }
  settle();
  return true;
}

}  // namespace fuzzpage
