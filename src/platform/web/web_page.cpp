/*
 * Runs a QWebEngine page in its own top-level view for the portal logic. PortalWebPage turns
 * engine signals into closures: loads, certificate errors, closing, downloads, popups and script
 * dialogs. It posts them to a PortalPageBridge, which runs one closure per queued event-loop turn
 * and holds them while runScript waits in a nested loop. The destructor detaches from engine
 * objects, cancels unfinished downloads and hands the Qt objects to deleteLater, because it may
 * run inside their signals. PortalSessionHost creates one profile per carrier index on demand and
 * deletes the profiles only after pending page deletions have run.
 */
#include "platform/web/web_page.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QUuid>
#include <QKeyEvent>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace platform {

// Script dialogs are answered without accepting anything and reported.
class PortalEnginePage : public QWebEnginePage {
 public:
  // owner_ is a raw back pointer, and the PortalWebPage destructor clears it through forget(). The
  // engine page belongs to the view, which lives on until its deferred deletion.
  PortalEnginePage(QWebEngineProfile* profile, PortalWebPage& owner, QObject* parent)
      : QWebEnginePage(profile, parent), owner_(&owner) {}
  void forget() { owner_ = nullptr; }

 protected:
  void javaScriptAlert(const QUrl&, const QString& msg) override { report(web::DialogKind::Alert, msg); }
  bool javaScriptConfirm(const QUrl&, const QString& msg) override {
    report(web::DialogKind::Confirm, msg);
    // Returning false answers the confirm as cancelled. The report is queued, so the listener does
    // not run inside the dialog call.
    return false;
  }
  bool javaScriptPrompt(const QUrl&, const QString& msg, const QString&, QString*) override {
    report(web::DialogKind::Prompt, msg);
    // Returning false dismisses the prompt, so the result string is left unset.
    return false;
  }

 private:
  void report(web::DialogKind kind, const QString& message) {
    if (!owner_) return;
    // The closure captures a copy of the owner pointer. If the page goes first, abandon() clears
    // the queued closures, so none of them reaches a deleted owner.
    PortalWebPage* owner = owner_;
    owner_->bridge_->post([owner, kind, text = message.toStdString()] {
      if (owner->listener()) owner->listener()->dialogRaised(*owner, kind, text);
    });
  }
  PortalWebPage* owner_;
};

// scheduled_ keeps at most one flush queued, and flush queues the next one while events remain.
// For example, three posts in one turn queue a single flush, and the three events are delivered
// over three turns.
void PortalPageBridge::post(std::function<void()> event) {
  pending_.push_back(std::move(event));
  if (!scheduled_) {
    scheduled_ = true;
    QMetaObject::invokeMethod(this, &PortalPageBridge::flush, Qt::QueuedConnection);
  }
}

void PortalPageBridge::flush() {
  // Clearing the flag first lets an event that posts again queue a fresh flush.
  scheduled_ = false;
  // Events wait while a script's value is awaited; the end of the wait
  // flushes them.
  if (!owner_ || owner_->waitingForScript() || pending_.empty()) return;
  std::function<void()> event = std::move(pending_.front());
  pending_.pop_front();
  if (!pending_.empty()) {
    scheduled_ = true;
    QMetaObject::invokeMethod(this, &PortalPageBridge::flush, Qt::QueuedConnection);
  }
  // The next flush is queued before the event runs, so nothing touches this bridge after the
  // event.
  event();  // may delete the page (and this bridge) last
}

void PortalPageBridge::abandon() {
  owner_ = nullptr;
  // Clearing the queue drops closures that capture the dying page. A flush that is already queued
  // then returns because owner_ is null.
  pending_.clear();
}

bool PortalPageBridge::eventFilter(QObject* watched, QEvent* event) {
  // The base result is returned, so the close still proceeds. Because WA_DeleteOnClose is off,
  // closing only hides the view.
  if (event->type() == QEvent::Close && owner_) owner_->reportClosed();
  return QObject::eventFilter(watched, event);
}

PortalWebPage::PortalWebPage(QWebEngineProfile* profile, int scriptTimeoutMs)
    : profile_(profile), scriptTimeoutMs_(scriptTimeoutMs), bridge_(std::make_unique<PortalPageBridge>(*this)) {
  view_ = new QWebEngineView();
  // With delete-on-close off, only this page's destructor decides when the view is deleted.
  view_->setAttribute(Qt::WA_DeleteOnClose, false);
  view_->resize(1024, 768);
  // The view is the engine page's QObject parent, so deleting the view also deletes the engine
  // page.
  auto* page = new PortalEnginePage(profile_, *this, view_);
  view_->setPage(page);
  wire();
}

PortalWebPage::~PortalWebPage() {
  listener_ = nullptr;
  bridge_->abandon();
  // profile_ is a QPointer, so it is null if the profile was deleted first.
  if (profile_) QObject::disconnect(profile_, nullptr, bridge_.get(), nullptr);
  // A file still arriving for this page is of no use to anyone now.
  for (const QPointer<QWebEngineDownloadRequest>& request : downloads_) {
    if (!request) continue;
    // The request is disconnected before cancel(), so the resulting state change does not reach
    // downloadEnded for a page being destroyed.
    QObject::disconnect(request, nullptr, bridge_.get(), nullptr);
    const QString path = QDir(request->downloadDirectory()).filePath(request->downloadFileName());
    request->cancel();
    // This removes the partial file under its temporary hidden name.
    QFile::remove(path);
  }
  // The page may be deleted from one of its own signals: Qt objects go later.
  if (view_) {
    view_->removeEventFilter(bridge_.get());
    view_->hide();
    QObject::disconnect(view_->page(), nullptr, bridge_.get(), nullptr);
    // After forget(), a dialog raised during teardown posts nothing to the dying page.
    static_cast<PortalEnginePage*>(view_->page())->forget();
    // Loading stops now, because the view itself is only deleted on a later event-loop turn.
    view_->page()->triggerAction(QWebEnginePage::Stop);
    view_->deleteLater();
  }
  // release() hands the bridge to deferred deletion. Deleting it through the unique_ptr would
  // destroy it now, while it may be the receiver of the signal that is running this destructor.
  bridge_.release()->deleteLater();
}

void PortalWebPage::wire() {
  QWebEnginePage* page = view_->page();
  // This lets scripts call window.open, which makes newWindowRequested fire for popups.
  page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
  QObject::connect(page, &QWebEnginePage::titleChanged, view_, &QWidget::setWindowTitle);
  // The bridge is the context object, so this connection ends when the bridge is deleted.
  QObject::connect(page, &QWebEnginePage::loadingChanged, bridge_.get(), [this](const QWebEngineLoadingInfo& info) {
    bool ok = false;
    // Only succeeded and failed loads are reported; other statuses return without posting.
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
      ok = true;
    else if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
      return;
    // A load replaced by the next navigation is not a failure.
    if (!ok && info.errorDomain() == QWebEngineLoadingInfo::InternalErrorDomain && info.errorCode() == -3) return;
    // Reports are posted rather than called directly, so the listener never runs inside an engine
    // signal or during a script wait.
    bridge_->post([this, ok] {
      if (listener_) listener_->loadFinished(*this, ok);
    });
  });
  QObject::connect(page, &QWebEnginePage::certificateError, bridge_.get(),
                   [this](const QWebEngineCertificateError& error) {
                     // Never accepted: the error is refused when this returns.
                     const std::string url = error.url().toString().toStdString();
                     const std::string description = error.description().toStdString();
                     // The URL and description are copied out, because the error object is only
                     // valid during the signal.
                     bridge_->post([this, url, description] {
                       if (listener_) listener_->certificateError(*this, url, description);
                     });
                   });
  // A script's window.close() hides the view and is reported as the page's end, just like the user
  // closing the window.
  QObject::connect(page, &QWebEnginePage::windowCloseRequested, bridge_.get(), [this] {
    if (view_) view_->hide();
    reportClosed();
  });
  view_->installEventFilter(bridge_.get());
  QObject::connect(profile_, &QWebEngineProfile::downloadRequested, bridge_.get(),
                   [this](QWebEngineDownloadRequest* request) { takeDownload(request); });
  QObject::connect(page, &QWebEnginePage::newWindowRequested, bridge_.get(),
                   [this](QWebEngineNewWindowRequest& request) {
                     // The shared_ptr wrapper is needed because the posted std::function must be
                     // copyable and a unique_ptr is not. The listener takes ownership by moving
                     // the page out. If there is no listener, the popup is freed along with the
                     // closure.
                     auto popup = std::make_shared<std::unique_ptr<PortalWebPage>>(
                         std::make_unique<PortalWebPage>(profile_, scriptTimeoutMs_));
                     // The request is directed to the new page before the listener hears of it.
                     request.openIn((*popup)->view_->page());
                     bridge_->post([this, popup] {
                       if (listener_) listener_->popupCreated(*this, std::move(*popup));
                     });
                   });
}

void PortalWebPage::setDownloadFolder(const std::string& folder) {
  downloadFolder_ = QString::fromStdString(folder);
}

// The profile offers every download of its pages to each of them; a page
// takes its own, and only when it has a folder for them.  A request nobody
// accepts is cancelled by the engine.
void PortalWebPage::takeDownload(QWebEngineDownloadRequest* request) {
  // Only downloads started by this view's own page are taken.
  if (!view_ || request->page() != view_->page() || downloadFolder_.isEmpty()) return;
  if (!QDir().mkpath(downloadFolder_)) return;
  // A name no file of the user's has: the listener gives the final one.
  const QString name = QStringLiteral(".daybook-%1.part").arg(QUuid::createUuid().toString(QUuid::Id128));
  request->setDownloadDirectory(downloadFolder_);
  request->setDownloadFileName(name);
  request->accept();
  // Tracking through QPointer lets the destructor skip requests that Qt has already deleted.
  downloads_.emplace_back(request);
  QObject::connect(request, &QWebEngineDownloadRequest::isFinishedChanged, bridge_.get(),
                   [this, request] { downloadEnded(request); });
  // Each change in the byte count posts one event carrying the count at that moment.
  QObject::connect(request, &QWebEngineDownloadRequest::receivedBytesChanged, bridge_.get(), [this, request] {
    bridge_->post([this, received = request->receivedBytes()] {
      if (listener_) listener_->downloadProgress(*this, received);
    });
  });
  bridge_->post([this, url = request->url().toString().toStdString()] {
    if (listener_) listener_->downloadStarted(*this, url);
  });
}

void PortalWebPage::downloadEnded(QWebEngineDownloadRequest* request) {
  // isFinishedChanged is handled only once the request is finished.
  if (!request->isFinished()) return;
  // This also prunes entries whose request is already gone.
  std::erase_if(downloads_, [request](const QPointer<QWebEngineDownloadRequest>& d) { return !d || d == request; });
  web::DownloadResult result;
  result.url = request->url().toString().toStdString();
  result.suggestedName = request->suggestedFileName().toStdString();
  result.path = QDir(request->downloadDirectory()).filePath(request->downloadFileName()).toStdString();
  // Any state other than completed, including interrupted or cancelled, is a failure, and its
  // partial file is deleted.
  result.ok = request->state() == QWebEngineDownloadRequest::DownloadCompleted;
  result.receivedBytes = request->receivedBytes();
  result.totalBytes = request->totalBytes();
  if (!result.ok) {
    result.error = request->interruptReasonString().toStdString();
    QFile::remove(QString::fromStdString(result.path));
  }
  bridge_->post([this, result] {
    if (listener_) listener_->downloadFinished(*this, result);
  });
}

void PortalWebPage::reportClosed() {
  bridge_->post([this] {
    if (listener_) listener_->closed(*this);
  });
}

void PortalWebPage::navigate(const std::string& url) {
  if (view_) view_->page()->load(QUrl(QString::fromStdString(url)));
}

std::string PortalWebPage::url() const { return view_ ? view_->page()->url().toString().toStdString() : std::string(); }

std::string PortalWebPage::title() const { return view_ ? view_->page()->title().toStdString() : std::string(); }

std::optional<std::string> PortalWebPage::runScript(const std::string& script) {
  if (!view_) return std::nullopt;
  struct Wait {
    QEventLoop loop;
    bool done = false;
    QVariant value;
  };
  // The Wait is shared so that a callback arriving after a timeout still writes into a live
  // object.
  auto wait = std::make_shared<Wait>();
  // The depth counts nested calls, since a timer callback running in the inner loop may call
  // runScript again.
  ++scriptDepth_;
  view_->page()->runJavaScript(QString::fromStdString(script), [wait](const QVariant& value) {
    wait->value = value;
    wait->done = true;
    wait->loop.quit();
  });
  // If the value has already arrived, the loop is not entered.
  if (!wait->done) {
    // The timer is parented to the loop and goes away with the Wait. If it fires first, done stays
    // false and the result is nullopt.
    QTimer::singleShot(scriptTimeoutMs_, &wait->loop, &QEventLoop::quit);
    // User input events are held back while the script value is awaited.
    wait->loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  --scriptDepth_;
  // Only the outermost wait restarts delivery of the events that were held.
  if (scriptDepth_ == 0 && bridge_) QMetaObject::invokeMethod(bridge_.get(), &PortalPageBridge::flush, Qt::QueuedConnection);
  // A timeout, an undefined value or a null value gives nullopt. Other values go through
  // QVariant::toString, so a script returning 42 yields "42".
  if (!wait->done || !wait->value.isValid() || wait->value.isNull()) return std::nullopt;
  return wait->value.toString().toStdString();
}

void PortalWebPage::typeText(const std::string& text) {
  if (!view_) return;
  view_->setFocus();
  // Key events go to the focus proxy when there is one, and otherwise to the view itself.
  QWidget* target = view_->focusProxy() ? view_->focusProxy() : view_.data();
  for (const QChar ch : QString::fromStdString(text)) {
    const bool enter = ch == QLatin1Char('\n');
    // For example, 'a' is sent with key Qt::Key_A and text "a", and '\n' becomes Key_Return with
    // text "\r". A character such as '-' or 'é' is sent with key 0 and only its text.
    const int key = enter ? Qt::Key_Return : (ch.isLetterOrNumber() && ch.unicode() < 128 ? ch.toUpper().unicode() : 0);
    const QString keyText = enter ? QStringLiteral("\r") : QString(ch);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, keyText);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, keyText);
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
  }
}

void PortalWebPage::setVisible(bool visible) {
  if (!view_) return;
  if (!visible) {
    view_->hide();
    return;
  }
  view_->show();
  // raise() and activateWindow() bring a shown page to the front.
  view_->raise();
  view_->activateWindow();
}

bool PortalWebPage::isVisible() const { return view_ && view_->isVisible(); }

PortalSessionHost::PortalSessionHost(QString storageFolder, Inform inform, int scriptTimeoutMs)
    : storageFolder_(std::move(storageFolder)), inform_(std::move(inform)), scriptTimeoutMs_(scriptTimeoutMs) {}

PortalSessionHost::~PortalSessionHost() {
  // Pages go before their profiles.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The host owns the profiles in the map and deletes each one here.
  for (auto& [carrier, profile] : profiles_) delete profile;
}

QWebEngineProfile* PortalSessionHost::profile(int carrierIndex) {
  // operator[] inserts a null entry for a new index, which is filled in below. Each index keeps
  // one profile for the host's lifetime.
  QWebEngineProfile*& profile = profiles_[carrierIndex];
  if (!profile) {
    if (storageFolder_.isEmpty()) {
      profile = new QWebEngineProfile();
    } else {
      // A named profile with storage paths keeps its cookies on disk. For example, index 1 uses
      // <storage>/carrier-1, with its cache in carrier-1/cache.
      profile = new QWebEngineProfile(QStringLiteral("daybook-sms-%1").arg(carrierIndex));
      profile->setPersistentStoragePath(storageFolder_ + QStringLiteral("/carrier-%1").arg(carrierIndex));
      profile->setCachePath(storageFolder_ + QStringLiteral("/carrier-%1/cache").arg(carrierIndex));
    }
  }
  return profile;
}

std::unique_ptr<web::WebPage> PortalSessionHost::openPage(int carrierIndex) {
  return std::make_unique<PortalWebPage>(profile(carrierIndex), scriptTimeoutMs_);
}

int PortalSessionHost::startTimer(int ms, std::function<void()> callback) { return timers_.start(ms, std::move(callback)); }

void PortalSessionHost::stopTimer(int id) { timers_.stop(id); }

void PortalSessionHost::forgetLogin(int carrierIndex) {
  // If the carrier has no profile yet, one is created and then its cookies are cleared.
  profile(carrierIndex)->cookieStore()->deleteAllCookies();
}

void PortalSessionHost::inform(const std::string& caption, const std::string& text) {
  // The callback may be empty, in which case the message is dropped.
  if (inform_) inform_(caption, text);
}

}  // namespace platform
