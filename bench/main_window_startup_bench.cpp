// Opening the main window (offscreen) on a large cache: 20 calendars with
// 20,000 events (2,000 of them recurring) and 2,000 tasks.  Reported as
// counters, in milliseconds from the window's construction:
//   first_paint_ms  the window's first paint
//   loaded_ms       every list loaded, the rows shown and this year's index built
//   pauses_ms       of that, the stepping's fixed pauses between lists
//                   (TCountThread::kPauseMs after each list but the last)
//   pause_share     pauses_ms / (loaded_ms - first_paint_ms)
//   peak_rss_mb     the process's peak resident memory (getrusage)
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

#include "app/event_extra.h"
#include "support/cache_fixtures.h"
#include "support/synthetic_cache.h"
#include "ui/common/count_thread.h"
#include "ui/main/main_views.h"
#include "ui/main/main_window.h"
#include "ui/main/tree_controller.h"

namespace {

// Written by a child process, so that the generator's memory does not count
// in this process's peak.
const testsupport::TempFolder& syntheticCache() {
  static testsupport::TempFolder folder;
  static bool written = false;
  if (!written) {
    const pid_t child = fork();
    if (child == 0) {
      testsupport::SyntheticCacheShape shape;  // 20 calendars, 20,000 events, 2,000 tasks
      testsupport::writeSyntheticCache(folder.path(), shape);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    written = true;
  }
  return folder;
}

// Notes when the watched window paints for the first time.
class FirstPaint : public QObject {
 public:
  FirstPaint(const QElapsedTimer& clock, QEventLoop& loop) : clock_(clock), loop_(loop) {}
  qint64 at = -1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && at < 0) {
      at = clock_.nsecsElapsed();
      loop_.quit();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  const QElapsedTimer& clock_;
  QEventLoop& loop_;
};

double peakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void BM_MainWindowStartup(benchmark::State& state) {
  const std::string folder = syntheticCache().path();
  const std::string googleId = testsupport::SyntheticCacheShape{}.googleId;
  double firstPaintMs = 0, loadedMs = 0, pausesMs = 0;
  int lists = 0;
  for (auto _ : state) {
    app::eventExtras().clear();
    QElapsedTimer clock;
    QEventLoop loop;
    FirstPaint paint(clock, loop);
    clock.start();
    {
      ui::TFrmMain window;
      window.installEventFilter(&paint);
      window.show();
      if (paint.at < 0) loop.exec();

      // Signed in: the cache is read step by step, as at a real start.
      qint64 loadedAt = -1;
      ui::TreeController& tree = window.views()->tree();
      QObject::connect(&tree, &ui::TreeController::itemsLoadingFinished, &loop, [&] {
        // The month calendar's refresh (the year index) ran before this slot.
        loadedAt = clock.nsecsElapsed();
        loop.quit();
      });
      window.views()->openCache(folder, googleId, "테스터");
      const int steps = tree.countThread() ? tree.countThread()->count() : 0;
      if (loadedAt < 0) loop.exec();

      lists = steps;
      firstPaintMs += paint.at / 1e6;
      loadedMs += loadedAt / 1e6;
      pausesMs += std::max(0, steps - 1) * ui::TCountThread::kPauseMs;
    }
    QApplication::processEvents();  // deferred deletions
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["first_paint_ms"] = firstPaintMs / n;
  state.counters["loaded_ms"] = loadedMs / n;
  state.counters["pauses_ms"] = pausesMs / n;
  state.counters["pause_share"] = pausesMs / (loadedMs - firstPaintMs);
  state.counters["lists"] = lists;
  state.counters["peak_rss_mb"] = peakRssMb();
}
BENCHMARK(BM_MainWindowStartup)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  syntheticCache();  // written before the application starts and any time is taken
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
