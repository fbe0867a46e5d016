// The carrier sessions' browser on the desktop: web::WebPage over a Qt
// WebEngine page in its own top-level view, and the session host that gives
// each carrier one profile, timers and information messages.
#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "web/web_page.h"

class QTimer;
class QWebEngineDownloadRequest;
#include <QWebEngineProfile>
#include <QWebEngineView>
#include "platform/web/one_shot_timers.h"

namespace platform {

class PortalWebPage;

// Receives the page's signals and hands them to the listener one at a time,
// never while a script of the page is being waited for.
class PortalPageBridge : public QObject {
  Q_OBJECT
 public:
  explicit PortalPageBridge(PortalWebPage& owner) : owner_(&owner) {}
  void post(std::function<void()> event);
  void flush();
  // The owner is going: nothing more is delivered.
  void abandon();

 protected:
  // The user closing the page's window is reported as its end.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  PortalWebPage* owner_;
  std::deque<std::function<void()>> pending_;
  bool scheduled_ = false;
};

class PortalWebPage : public web::WebPage {
 public:
  // `scriptTimeoutMs` bounds every wait for a script's value.
  PortalWebPage(QWebEngineProfile* profile, int scriptTimeoutMs);
  ~PortalWebPage() override;

  void setListener(web::WebPageListener* listener) override { listener_ = listener; }
  void navigate(const std::string& url) override;
  std::string url() const override;
  std::string title() const override;
  std::optional<std::string> runScript(const std::string& script) override;
  void typeText(const std::string& text) override;
  void setVisible(bool visible) override;
  bool isVisible() const override;
  void setDownloadFolder(const std::string& folder) override;

  QWebEngineView* view() const { return view_; }
  bool waitingForScript() const { return scriptDepth_ > 0; }
  web::WebPageListener* listener() const { return listener_; }

 private:
  friend class PortalEnginePage;
  friend class PortalPageBridge;
  void wire();
  void reportClosed();
  void takeDownload(QWebEngineDownloadRequest* request);
  void downloadEnded(QWebEngineDownloadRequest* request);

  // The profile may go first (a host torn down before its pages).
  QPointer<QWebEngineProfile> profile_;
  int scriptTimeoutMs_;
  QPointer<QWebEngineView> view_;
  std::unique_ptr<PortalPageBridge> bridge_;
  web::WebPageListener* listener_ = nullptr;
  int scriptDepth_ = 0;
  QString downloadFolder_;
  std::vector<QPointer<QWebEngineDownloadRequest>> downloads_;  // still running
};

class PortalSessionHost : public web::SessionHost {
 public:
  using Inform = std::function<void(const std::string& caption, const std::string& text)>;
  // `storageFolder`: where each carrier's profile keeps its cookies (a
  // sub-folder per carrier); empty keeps them in memory for the run.
  PortalSessionHost(QString storageFolder, Inform inform, int scriptTimeoutMs = 10000);
  ~PortalSessionHost() override;

  std::unique_ptr<web::WebPage> openPage(int carrierIndex) override;
  int startTimer(int ms, std::function<void()> callback) override;
  void stopTimer(int id) override;
  void inform(const std::string& caption, const std::string& text) override;
  void forgetLogin(int carrierIndex) override;

  QWebEngineProfile* profile(int carrierIndex);

 private:
  QString storageFolder_;
  Inform inform_;
  int scriptTimeoutMs_;
  std::map<int, QWebEngineProfile*> profiles_;
  OneShotTimers timers_;
};

}  // namespace platform
