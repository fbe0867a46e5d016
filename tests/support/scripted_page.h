// A scripted stand-in for the browser, for unit tests of the sessions: pages
// answer the scripts the test gave them (exact script text -> value), timers
// run when the test moves the clock on.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "web/web_page.h"
#include "support/manual_timers.h"

namespace smstest {

class ScriptedPage : public web::WebPage {
 public:
  void setListener(web::WebPageListener* listener) override { listener_ = listener; }
  void navigate(const std::string& url) override { navigations.push_back(url); }
  std::string url() const override { return currentUrl; }
  std::string title() const override { return currentTitle; }
  std::optional<std::string> runScript(const std::string& script) override {
    ran.push_back(script);
    const auto it = answers.find(script);
    return it == answers.end() ? std::nullopt : it->second;
  }
  void typeText(const std::string& text) override { typed += text; }
  void setVisible(bool v) override { visible = v; }
  bool isVisible() const override { return visible; }

  // Shows a page: its address, title and the answers to the scripts.
  void load(std::string url, std::string title, std::map<std::string, std::optional<std::string>> scriptAnswers) {
    currentUrl = std::move(url);
    currentTitle = std::move(title);
    answers = std::move(scriptAnswers);
    if (listener_) listener_->loadFinished(*this, true);
  }
  // Opens a pop-up of this page; the returned page stays valid while the
  // session keeps it.
  ScriptedPage* openPopup() {
    auto popup = std::make_unique<ScriptedPage>();
    ScriptedPage* raw = popup.get();
    if (listener_) listener_->popupCreated(*this, std::move(popup));
    return raw;
  }
  void raiseDialog(const std::string& text) {
    if (listener_) listener_->dialogRaised(*this, web::DialogKind::Alert, text);
  }
  void refuseCertificate() {
    if (listener_) listener_->certificateError(*this, currentUrl, "self-signed");
  }
  void closeByUser() {
    if (listener_) listener_->closed(*this);
  }
  bool ranScript(const std::string& script) const {
    for (const std::string& s : ran)
      if (s == script) return true;
    return false;
  }

  std::string currentUrl, currentTitle, typed;
  std::map<std::string, std::optional<std::string>> answers;
  std::vector<std::string> ran, navigations;
  bool visible = false;

 private:
  web::WebPageListener* listener_ = nullptr;
};

class ManualHost : public web::SessionHost, public testsupport::ManualTimers {
 public:
  std::unique_ptr<web::WebPage> openPage(int carrierIndex) override {
    auto page = std::make_unique<ScriptedPage>();
    pages.push_back(page.get());
    carriers.push_back(carrierIndex);
    return page;
  }
  int startTimer(int ms, std::function<void()> callback) override { return start(ms, std::move(callback)); }
  void stopTimer(int id) override { stop(id); }
  void inform(const std::string&, const std::string& text) override { informed.push_back(text); }
  void forgetLogin(int carrierIndex) override { forgotten.push_back(carrierIndex); }

  ScriptedPage& lastPage() { return *pages.back(); }

  std::vector<ScriptedPage*> pages;  // owned by the sessions
  std::vector<int> carriers;
  std::vector<int> forgotten;  // carriers whose logins were dropped
  std::vector<std::string> informed;
};

}  // namespace smstest
