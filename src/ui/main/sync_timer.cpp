/*
 * Runs periodic refreshes of the Google session and refreshes on demand. After start(), timer_
 * fires every minutes_ minutes, and retry_ is a single-shot timer that tries again 30 s later when
 * the session is busy. Both timers lead to tick, which skips the refresh while the window is
 * hidden or minimised and otherwise calls refreshNow. refreshNow asks the callback for the current
 * store, points the session at it, and reports the result through its return value, its
 * out-parameters and one of the two signals.
 */
#include "ui/main/sync_timer.h"

#include <QWidget>

#include "sync/google_session.h"

namespace ui {
namespace {

constexpr int kRetryMs = 30'000;

}  // namespace

SyncTimer::SyncTimer(gsync::GoogleSession& session, QWidget& mainWindow,
                     std::function<gsync::CacheStore*()> store, QObject* parent)
    : QObject(parent), session_(session), mainWindow_(mainWindow), store_(std::move(store)) {
  retry_.setSingleShot(true);
  retry_.setInterval(kRetryMs);
  connect(&timer_, &QTimer::timeout, this, &SyncTimer::tick);
  connect(&retry_, &QTimer::timeout, this, &SyncTimer::tick);
}

void SyncTimer::setMinutes(int minutes) {
  // A negative value is clamped, so setMinutes(-3) stops both timers just as 0 does.
  minutes_ = std::max(0, minutes);
  if (minutes_ == 0) {
    timer_.stop();
    retry_.stop();
  } else {
    // For example, 5 minutes gives a 300000 ms interval.
    timer_.setInterval(minutes_ * 60'000);
    // Before start() only the interval is stored, and start() begins the timer.
    if (started_) timer_.start();
  }
}

void SyncTimer::start() {
  started_ = true;
  if (minutes_ > 0) {
    timer_.setInterval(minutes_ * 60'000);
    timer_.start();
  }
}

// Hidden in the tray or minimised, the window shows nothing that could change.
void SyncTimer::tick() {
  if (!mainWindow_.isVisible() || mainWindow_.isMinimized()) return;
  if (session_.running()) {
    // retry_ is single-shot, so at most one retry is pending, and timer_ keeps its own period.
    retry_.start();
    return;
  }
  refreshNow();
}

bool SyncTimer::refreshNow(QString* failure, int* changes) {
  QString why;
  // An empty callback and a null store both fail with the "not read yet" message.
  gsync::CacheStore* store = store_ ? store_() : nullptr;
  if (!store) {
    why = QStringLiteral("구글 캘린더를 아직 읽지 않았습니다.");
  } else {
    try {
      // The store is set before every refresh because the callback may return a different store
      // each time.
      session_.setStore(store);
      const int count = static_cast<int>(session_.refresh().size());
      if (changes) *changes = count;
      emit refreshed(count);
      return true;
    } catch (const gsync::SessionBusy& busy) {
      // A manual refresh that meets a busy session is also retried, but the retry goes through
      // tick and therefore only runs while the window is visible.
      retry_.start();
      why = QString::fromStdString(busy.what());
    } catch (const gsync::RequestError& error) {
      why = QString::fromStdString(error.what());
    }
  }
  // failure is written only on failure, and changes only on success.
  if (failure) *failure = why;
  emit refreshFailed(why);
  return false;
}

}  // namespace ui
