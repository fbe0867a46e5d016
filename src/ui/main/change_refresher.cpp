#include "ui/main/change_refresher.h"

#include <QMetaObject>
#include <QPointer>

#include "ui/main/main_views.h"

namespace ui {

ChangeRefresher::ChangeRefresher(MainViews& views, QObject* parent) : QObject(parent), views_(views) {}

void ChangeRefresher::listAdded(const gsync::ListRecord& list) {
  if (QTreeWidgetItem* node = views_.tree().listWritten(list.id)) views_.showOnlyList(node);
  views_.itemsChanged();
}

// A new name or colour: the rows and the month marks show it.
void ChangeRefresher::listChanged(const gsync::ListRecord& list) { listAdded(list); }

// The store has freed the list: its node is found by id and leaves the tree.
void ChangeRefresher::listRemoved(const std::string& listId) {
  views_.tree().listDeleted(listId);
  views_.itemsChanged();
  views_.itemsDeleted();
}

void ChangeRefresher::itemAdded(gsync::ItemRecord& item) {
  views_.schedule().itemAdded();
  views_.itemsChanged();
  views_.itemWritten(item.id, true);
}

void ChangeRefresher::itemChanged(gsync::ItemRecord& item) {
  views_.schedule().itemChanged(item);
  views_.itemsChanged();
  views_.itemWritten(item.id, false);
}

// The records are gone already: the rows must go before anything paints.
void ChangeRefresher::itemsRemoved(const std::vector<std::string>&) {
  views_.schedule().itemsRemoved();
  views_.itemsChanged();
  views_.itemsDeleted();
}

void ChangeRefresher::cacheNotPatched(const std::string& message) {
  QPointer<ChangeRefresher> self(this);
  const QString text = QString::fromStdString(message);
  QMetaObject::invokeMethod(
      this,
      [self, text] {
        if (self) self->views_.handlers().prompter().refuse(nullptr, text);
      },
      Qt::QueuedConnection);
}

}  // namespace ui
