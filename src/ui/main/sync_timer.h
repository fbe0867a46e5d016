// Reads what changed on the server (the session's refresh) every few minutes
// while the main window is shown, and on demand.  A refresh waits for its
// turn: while another operation runs it is tried again half a minute later,
// and one that fails leaves everything as it was until the next tick.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class QWidget;

namespace gsync {
class CacheStore;
class GoogleSession;
}

namespace ui {

class SyncTimer : public QObject {
  Q_OBJECT
 public:
  // `store` gives the store the window shows (none: nothing to refresh).
  SyncTimer(gsync::GoogleSession& session, QWidget& mainWindow, std::function<gsync::CacheStore*()> store,
            QObject* parent = nullptr);

  // Minutes between refreshes; 0 stops them.
  void setMinutes(int minutes);
  int minutes() const { return minutes_; }
  // The periodic refreshes begin (after the first load).
  void start();
  bool active() const { return timer_.isActive(); }
  bool started() const { return started_; }

  // A refresh now.  False when it could not run or failed (refreshFailed
  // says why, and so does `failure`); the periodic refreshes go on either
  // way.  `changes` receives the number of changes applied.
  bool refreshNow(QString* failure = nullptr, int* changes = nullptr);

 signals:
  void refreshed(int changes);
  void refreshFailed(const QString& message);

 private:
  void tick();

  gsync::GoogleSession& session_;
  QWidget& mainWindow_;
  std::function<gsync::CacheStore*()> store_;
  QTimer timer_;
  QTimer retry_;
  int minutes_ = 5;
  bool started_ = false;
};

}  // namespace ui
