// The upkeep pass of lunar and payment-day events, run 100 ms after a load
// that left such events: each lunar event goes to this year's (or next
// year's) solar day of its lunar date, and a payment day falling on a day off
// gets a copy on the next working day.  Every change is one operation of the
// Google session; one refused change does not keep the others back.
#pragma once

#include <QObject>

namespace gsync {
class GoogleSession;
}

namespace ui {

class MainWindow;
class ConnectionWindow;

class UpkeepRunner : public QObject {
  Q_OBJECT
 public:
  static constexpr int kStartDelayMs = 100;

  UpkeepRunner(MainWindow& main, ConnectionWindow& navigate, gsync::GoogleSession& session,
               QObject* parent = nullptr);

  // Runs the pass now; nothing when no store is loaded or a pass is running.
  void run();

 signals:
  // The pass ended: how many changes Google took and how many it refused.
  void finished(int sent, int refused);

 private:
  MainWindow& main_;
  ConnectionWindow& navigate_;
  gsync::GoogleSession& session_;
  bool running_ = false;
};

}  // namespace ui
