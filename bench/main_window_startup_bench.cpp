// Opening the main window (offscreen) on a large cache: 20 calendars with
// 20,000 events (2,000 of them recurring) and 2,000 tasks.  Reported as
// counters, in milliseconds from the window's construction:
//   first_paint_ms  the window's first paint
//   loaded_ms       every list loaded, the rows shown and this year's index built
//   lists           the lists loaded
//   peak_rss_mb     the process's peak resident memory (getrusage)
// The argument is the number of events (20,000, and 100,000 for the scale:
// five years of a busy account, with 10,000 tasks); run the sizes as separate
// processes (--benchmark_filter) for the peak memory of each.
//
// BM_KeptCacheStart starts the program as main() does with a cache kept from
// an earlier run ([Environment] KeepCache=1) and a Google stand-in whose first
// answer takes 1.5 s:
//   filled_ms             every list shown from the kept cache
//   answers_when_filled   requests Google had answered by then (0: the window
//                         did not wait for the network)
//   refreshed_ms          the refresh of what changed since has ended
//   changes               what that refresh brought (the one event added)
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
#include <map>
#include <memory>

#include <filesystem>

#include "app/event_extra.h"
#include "app/lock_password.h"
#include "app/settings.h"
#include "base/datetime.h"
#include "standin.h"
#include "sync/cache_text.h"
#include "sync/google_session.h"
#include "ui/google/navigate_window.h"
#include "ui/main/google_connection.h"
#include "support/cache_fixtures.h"
#include "support/synthetic_cache.h"
#include "ui/main/main_views.h"
#include "ui/main/main_window.h"
#include "ui/main/tree_controller.h"

namespace {

// The shape of a given number of events: a tenth of them recurring, and a
// tenth as many tasks.
testsupport::SyntheticCacheShape shapeOf(int events) {
  testsupport::SyntheticCacheShape shape;  // 20 calendars
  shape.events = events;
  shape.recurringEvents = events / 10;
  shape.tasks = events / 10;
  return shape;
}

// Written by a child process, so that the generator's memory does not count
// in this process's peak.
const testsupport::TempFolder& syntheticCache(int events = 20000) {
  static std::map<int, std::unique_ptr<testsupport::TempFolder>> folders;
  auto& folder = folders[events];
  if (!folder) {
    folder = std::make_unique<testsupport::TempFolder>();
    const pid_t child = fork();
    if (child == 0) {
      testsupport::writeSyntheticCache(folder->path(), shapeOf(events));
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
  }
  return *folder;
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
  const std::string folder = syntheticCache(static_cast<int>(state.range(0))).path();
  const std::string googleId = testsupport::SyntheticCacheShape{}.googleId;
  double firstPaintMs = 0, loadedMs = 0;
  int lists = 0;
  for (auto _ : state) {
    app::eventExtras().clear();
    QElapsedTimer clock;
    QEventLoop loop;
    FirstPaint paint(clock, loop);
    clock.start();
    {
      ui::MainWindow window;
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
      if (loadedAt < 0) loop.exec();

      lists = tree.listCount();
      firstPaintMs += paint.at / 1e6;
      loadedMs += loadedAt / 1e6;
    }
    QApplication::processEvents();  // deferred deletions
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["first_paint_ms"] = firstPaintMs / n;
  state.counters["loaded_ms"] = loadedMs / n;
  state.counters["lists"] = lists;
  state.counters["peak_rss_mb"] = peakRssMb();
}
BENCHMARK(BM_MainWindowStartup)->Arg(20000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

// The synthetic account as the stand-in's seed: the same calendars, events,
// task lists and tasks that the synthetic cache holds.
standin::Json seedFromCache(const std::string& folder, const std::string& googleId) {
  const auto read = [&](const std::string& name) {
    std::string error;
    return gsync::readCacheJson(folder + "/" + name, error).value_or(gsync::Json::object());
  };
  const auto items = [](const gsync::Json& list) {
    return list.contains("items") ? standin::Json::parse(list["items"].dump()) : standin::Json::array();
  };
  standin::Json seed = {{"account", {{"email", googleId}, {"name", "테스터"}, {"timeZone", "Asia/Seoul"}}},
                        {"calendars", standin::Json::array()},
                        {"taskLists", standin::Json::array()}};
  for (const gsync::Json& entry : items(read(gsync::kCalendarFile))) {
    const std::string id = entry["id"];
    seed["calendars"].push_back({{"id", id},
                                 {"summary", entry.value("summary", "")},
                                 {"primary", id == googleId},
                                 {"events", items(read(gsync::itemFileName(id)))}});
  }
  for (const gsync::Json& entry : items(read(gsync::kTaskListFile))) {
    const std::string id = entry["id"];
    seed["taskLists"].push_back(
        {{"id", id}, {"title", entry.value("title", "")}, {"tasks", items(read(gsync::itemFileName(id)))}});
  }
  return seed;
}

// What the program leaves behind with KeepCache=1: every list downloaded from
// the stand-in into the cache folder, with its sync tokens.
void keepCacheOf(standin::Server& server, const std::string& folder, const std::string& googleId) {
  gsync::GoogleSessionOptions options;
  options.cacheFolder = folder;
  options.config.apiBase = server.baseUrl();
  gsync::GoogleSession session(options);
  session.tokens().authorizationCode = "stored";
  session.tokens().accessToken = server.issueAccessToken();
  session.tokens().expiry = base::now() + 1.0 / 24;
  app::EventExtraList extras;
  gsync::CacheStoreOptions storeOptions;
  storeOptions.googleId = googleId;
  storeOptions.extras = &extras;
  gsync::CacheStore& store = session.buildStore(storeOptions);
  session.run([&] { store.enterChain(); });
}

void BM_KeptCacheStart(benchmark::State& state) {
  const testsupport::SyntheticCacheShape shape;
  standin::Options options;
  options.seedJson = seedFromCache(syntheticCache().path(), shape.googleId);
  standin::Server server(options);
  server.start();
  double filledMs = 0, refreshedMs = 0;
  std::size_t answersWhenFilled = 0;
  int changes = -1;
  for (auto _ : state) {
    state.PauseTiming();
    testsupport::TempFolder root;
    const std::string kept = root.path() + "/google/";
    keepCacheOf(server, kept, shape.googleId);
    // Someone adds an event on the phone meanwhile; Google answers slowly.
    server.addEvents(shape.googleId, {{{"summary", "휴대폰에서 추가"},
                                       {"start", {{"date", "2025-03-20"}}},
                                       {"end", {{"date", "2025-03-21"}}}}});
    standin::Fault slow;
    slow.path = "/calendar/v3/users/me/calendarList";
    slow.delayMs = 1500;
    server.addFault(slow);
    server.clearLog();
    app::eventExtras().clear();
    app::settings() = app::AppSettings{};
    app::settings().googleId = shape.googleId;
    app::settings().lockHash = app::hashLockPassword("pw");
    app::settings().keepCache = true;
    state.ResumeTiming();

    QElapsedTimer clock;
    clock.start();
    {
      gsync::GoogleSessionOptions sessionOptions;
      sessionOptions.cacheFolder = kept;
      sessionOptions.config.apiBase = server.baseUrl();
      sessionOptions.config.tokenUrl = server.baseUrl() + "/o/oauth2/token";
      gsync::GoogleSession session(sessionOptions);
      gsync::TokenState& tokens = session.tokens();
      tokens.authorizationCode = "stored";
      tokens.accessToken = server.issueAccessToken();
      tokens.refreshToken = "stored-refresh";
      tokens.expiry = base::now() + 1.0 / 24;
      tokens.myName = "테스터";
      ui::ConnectionWindow::Options navigateOptions;
      navigateOptions.embedded = false;
      ui::ConnectionWindow navigate(session, navigateOptions);
      ui::MainWindow window;
      window.views()->tree().setShowProgress(false);
      ui::GoogleConnection connection(window, navigate, session);

      QEventLoop loop;
      qint64 filledAt = -1, refreshedAt = -1;
      QObject::connect(&window.views()->tree(), &ui::TreeController::itemsLoadingFinished, &loop, [&] {
        if (filledAt >= 0) return;
        filledAt = clock.nsecsElapsed();
        answersWhenFilled = server.log().size();
      });
      const auto ended = [&] {
        refreshedAt = clock.nsecsElapsed();
        loop.quit();
      };
      QObject::connect(&connection.syncTimer(), &ui::SyncTimer::refreshed, &loop, [&](int count) {
        changes = count;
        ended();
      });
      QObject::connect(&connection.syncTimer(), &ui::SyncTimer::refreshFailed, &loop, ended);
      QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
      window.show();
      connection.start();
      loop.exec();
      filledMs += filledAt / 1e6;
      refreshedMs += refreshedAt / 1e6;
    }
    QApplication::processEvents();
  }
  server.stop();
  const double n = static_cast<double>(state.iterations());
  state.counters["filled_ms"] = filledMs / n;
  state.counters["answers_when_filled"] = static_cast<double>(answersWhenFilled);
  state.counters["refreshed_ms"] = refreshedMs / n;
  state.counters["changes"] = changes;  // the event added meanwhile
}
BENCHMARK(BM_KeptCacheStart)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  syntheticCache(20000);  // written before the application starts and any time is taken
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
