// The browser as the page-driving logic sees it (the carrier sessions, video
// saving): a page that loads addresses, runs scripts and reports what happens
// to it, without naming any browser engine.  The desktop implementation lives
// in platform/web; tests use scripted ones.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace web {

enum class DialogKind { Alert, Confirm, Prompt };

class WebPage;

// A file the page was given instead of a page (a link to a download, an
// answer the browser does not show).  It is written under a name of the
// page's own choosing in the page's download folder; the listener renames it.
struct DownloadResult {
  std::string url;
  std::string suggestedName;  // the name the server proposed
  std::string path;           // where the bytes are on disk
  bool ok = false;            // the whole file arrived
  std::int64_t receivedBytes = 0;
  std::int64_t totalBytes = -1;  // -1 when the server did not say
  std::string error;             // why it stopped, when not ok
};

// Every call arrives on the thread that owns the page, never from inside a
// call the listener made on the page (scripts, navigation).
class WebPageListener {
 public:
  virtual ~WebPageListener() = default;
  virtual void loadFinished(WebPage& page, bool ok) = 0;
  // The page opened another window; its first address may still be loading.
  virtual void popupCreated(WebPage& opener, std::unique_ptr<WebPage> popup) = 0;
  // A script dialog was answered without accepting anything: alerts are
  // dismissed, confirmations and prompts are cancelled.
  virtual void dialogRaised(WebPage& page, DialogKind kind, const std::string& text) = 0;
  // The connection's certificate was refused (never accepted automatically).
  virtual void certificateError(WebPage& page, const std::string& url, const std::string& description) = 0;
  // The window was closed (by the user or by the page's own script).
  virtual void closed(WebPage& page) = 0;
  // A download of this page began (only for a page with a download folder).
  virtual void downloadStarted(WebPage& /*page*/, const std::string& /*url*/) {}
  // More bytes of a download of this page arrived.
  virtual void downloadProgress(WebPage& /*page*/, std::int64_t /*receivedBytes*/) {}
  // A download of this page ended, complete or not; an incomplete file is
  // already removed.
  virtual void downloadFinished(WebPage& /*page*/, const DownloadResult& /*result*/) {}
};

class WebPage {
 public:
  virtual ~WebPage() = default;
  virtual void setListener(WebPageListener* listener) = 0;
  virtual void navigate(const std::string& url) = 0;
  virtual std::string url() const = 0;
  virtual std::string title() const = 0;
  // Runs `script`, an expression whose value is a string (or null), in the
  // top document and waits for its value within a bounded time.  Nothing when
  // the script failed, gave null, or the page did not answer.
  virtual std::optional<std::string> runScript(const std::string& script) = 0;
  // Sends the text as key presses to this page's own view (the focused
  // element receives them); never to another window.
  virtual void typeText(const std::string& text) = 0;
  // Shown pages come to the front for the user; hidden ones keep working.
  virtual void setVisible(bool visible) = 0;
  virtual bool isVisible() const = 0;
  // Files the page receives are written into `folder` and reported to the
  // listener; without a folder (the default) every download is refused.
  virtual void setDownloadFolder(const std::string& /*folder*/) {}
};

// What a session of pages needs from its surroundings: pages in numbered
// profiles, single-shot timers and an information message that does not
// block.  The carrier sessions use one profile per carrier (0 SK Telecom,
// 1 KT, 2 Chollian).
class SessionHost {
 public:
  virtual ~SessionHost() = default;
  // A new, hidden page in the numbered profile, so that a login lives on for
  // the run.
  virtual std::unique_ptr<WebPage> openPage(int carrierIndex) = 0;
  // Calls `callback` once after `ms` milliseconds; the id stops it.
  virtual int startTimer(int ms, std::function<void()> callback) = 0;
  virtual void stopTimer(int id) = 0;
  virtual void inform(const std::string& caption, const std::string& text) = 0;
  // Drops the profile's cookies, so that the site asks for a login again
  // (another account of the same carrier is about to log in).
  virtual void forgetLogin(int carrierIndex) = 0;
};

}  // namespace web
