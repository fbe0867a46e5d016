/*
 * Builds the tree controller first and hands it to the schedule controller, both sharing
 * handlers_; the remaining methods forward to one or both controllers.
 */
#include "ui/main/main_views.h"

namespace ui {

MainViews::MainViews(const TreeController::Widgets& tree,
                     const ScheduleController::Widgets& schedule, QObject* parent)
    : QObject(parent),
      tree_(new TreeController(tree, handlers_, this)),
      schedule_(new ScheduleController(schedule, *tree_, handlers_, this)) {
  // A reloaded list calls the schedule's itemsRemoved and then emits itemsChangedOnServer, so the
  // main window rebuilds the month marks and the reminders' indexes.
  connect(tree_, &TreeController::listReloaded, this, [this] {
    schedule_->itemsRemoved();
    emit itemsChangedOnServer();
  });
}

void MainViews::setCommandSink(ItemCommandSink* sink) {
  // A null sink falls back to the default that offers nothing.
  handlers_.setSink(sink);
  emit commandSinkChanged();
}

void MainViews::openCache(const std::string& folder, const std::string& googleId,
                          const std::string& myName) {
  tree_->openCache(folder, googleId, myName);
}

gsync::CacheStore* MainViews::store() const { return tree_->store(); }

void MainViews::slotDownloaded(int slot, bool ok) { tree_->slotDownloaded(slot, ok); }

void MainViews::resetForAccount() {
  tree_->resetForAccount();
  schedule_->resetForAccount();
}

void MainViews::showOnlyList(QTreeWidgetItem* node) { schedule_->showOnlyList(node); }

// Item deletions and list deletions share this call, so both controllers hear every refusal.
void MainViews::deletionFailed() {
  schedule_->deletionFailed();
  tree_->deletionFailed();
}

}  // namespace ui
