// Brings the main window up to date after Google accepted a change: it hears
// the upload's follow-ups (which have already patched the cache and the
// store) and refreshes the tree, the schedule rows, the detail pane and the
// month marks at once.
#pragma once

#include <QObject>

#include "sync/write_handlers.h"

namespace ui {

class MainViews;

class ChangeRefresher : public QObject, public gsync::UploadListener {
  Q_OBJECT
 public:
  explicit ChangeRefresher(MainViews& views, QObject* parent = nullptr);

  // New and changed lists reach the tree through the store's own listener
  // (the tree controller); here the written list is shown alone.
  void listAdded(const gsync::ListRecord& list) override;
  void listChanged(const gsync::ListRecord& list) override;
  void listRemoved(const std::string& listId) override;
  void itemAdded(gsync::ItemRecord& item) override;
  void itemChanged(gsync::ItemRecord& item) override;
  void itemsRemoved(const std::vector<std::string>& ids) override;
  // Shown once the running request is over: the store holds the change.
  void cacheNotPatched(const std::string& message) override;

 private:
  MainViews& views_;
};

}  // namespace ui
