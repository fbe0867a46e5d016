#include "ui/main/upkeep_runner.h"

#include <QTimer>

#include "calendar/holidays.h"
#include "sync/cache_store.h"
#include "sync/google_session.h"
#include "sync/upkeep.h"
#include "sync/write_handlers.h"
#include "ui/google/navigate_window.h"
#include "ui/main/main_views.h"
#include "ui/main/main_window.h"

namespace ui {

UpkeepRunner::UpkeepRunner(MainWindow& main, ConnectionWindow& navigate, gsync::GoogleSession& session,
                           QObject* parent)
    : QObject(parent), main_(main), navigate_(navigate), session_(session) {
  connect(&main_.views()->tree(), &TreeController::itemsLoadingFinished, this, [this] {
    const gsync::CacheStore* store = main_.views()->store();
    if (store && !store->lunarItems().empty()) QTimer::singleShot(kStartDelayMs, this, &UpkeepRunner::run);
  });
}

void UpkeepRunner::run() {
  gsync::CacheStore* store = main_.views()->store();
  if (!store || running_) return;
  running_ = true;
  const std::vector<gsync::UpkeepChange> changes =
      gsync::planUpkeep(*store, base::dateOf(base::now()), calendar::holidayList());
  // The plan names events by id; the records it was made from may be freed
  // by the follow-ups of the changes sent below.
  store->lunarItems().clear();
  int sent = 0, refused = 0;
  for (const gsync::UpkeepChange& change : changes) {
    gsync::WriteResult result = gsync::WriteResult::Done;
    const bool ok = navigate_.runRequest([&] { result = gsync::sendUpkeepChange(session_, change); });
    // An event changed on Google meanwhile keeps its new state.
    ++(ok && result != gsync::WriteResult::KeptTheirs ? sent : refused);
  }
  running_ = false;
  main_.upkeepFinished();
  emit finished(sent, refused);
}

}  // namespace ui
