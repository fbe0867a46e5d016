// What the task window and the calendar and task-list dialogs share: the
// session they send through, the placing on a visible screen, and the
// sending of one write that keeps "확인(&O)" off while it runs.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <optional>
#include <string>

#include "sync/cache_text.h"
#include "ui/common/skinned_window.h"

namespace gsync {
class CacheStore;
class GoogleSession;
}  // namespace gsync

class QPushButton;

namespace ui {

struct ListWindowContext {
  gsync::GoogleSession* session = nullptr;
  gsync::CacheStore* store = nullptr;
  std::string googleId;  // the signed-in address: the primary calendar's title holds it
  std::string myName;    // the account's display name, shown for the primary calendar
  // Runs a request with the program's wait and error display; false when it failed.
  std::function<bool(const std::function<void()>&)> runRequest;
  // Shows a refusal (exclamation icon); a message box when not given.
  std::function<void(QWidget*, const QString&)> refuse;
};

// The top-left corner that keeps a window of `size` wholly inside `area`
// (a window larger than the area keeps its top-left corner in it).
QPoint placeWithin(QPoint at, QSize size, const QRect& area);

// A skinned modal window that sends one write.
class ListWindow : public SkinnedWindow {
  Q_OBJECT
 public:
  ListWindow(const QString& title, ListWindowContext context, QWidget* parent);

  // Moves the window to `at` on the screen that holds it, wholly visible.
  void placeAt(QPoint at);
  // OK: builds the body and sends it; closes when Google accepted it.  False
  // when nothing was sent or the server refused (the input stays).
  bool confirm();
  bool accepted() const { return accepted_; }
  bool sending() const { return sending_; }

 protected:
  // Whether the typed values can be sent; `okButton` is enabled by it.
  virtual bool complete() const = 0;
  // Checks the values and returns the write to run; empty after a refusal
  // shown to the user.
  virtual std::function<void()> prepare() = 0;
  void closeEvent(QCloseEvent* event) override;
  void setOkButton(QPushButton* ok);
  void updateOk();
  void refuse(const QString& text);
  const ListWindowContext& context() const { return context_; }
  // A list or item as the store's cache holds it; nothing without a store.
  std::optional<gsync::Json> cachedEntry(const std::string& listName, const std::string& id) const;

 private:
  ListWindowContext context_;
  QPushButton* ok_ = nullptr;
  bool sending_ = false;
  bool accepted_ = false;
};

}  // namespace ui
