/*
 * Holds what the list dialogs share. placeWithin clamps a position into a screen area, placeAt
 * applies it, and confirm drives a subclass's complete and prepare through the context's
 * runRequest. sending_ stays set for the whole run: it keeps OK disabled, makes a second confirm
 * return at once, and makes the window ignore close requests. accepted_ is set and the window
 * closed only when the request succeeded.
 */
#include "ui/lists/list_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "sync/cache_store.h"
#include "sync/google_session.h"
#include "sync/request_layer.h"
#include "ui/common/message.h"

namespace ui {

// Clamps the right and bottom edges first, then the left and top, so a window larger than the area
// ends at its top-left. For example, at (1800, 50) with size 300x200 in an area spanning x
// 0..1919, x = 1920 - 300 = 1620.
QPoint placeWithin(QPoint at, QSize size, const QRect& area) {
  int x = std::min(at.x(), area.right() + 1 - size.width());
  int y = std::min(at.y(), area.bottom() + 1 - size.height());
  x = std::max(x, area.left());
  y = std::max(y, area.top());
  return {x, y};
}

ListWindow::ListWindow(const QString& title, ListWindowContext context, QWidget* parent)
    : SkinnedWindow(title, QColor(0x4a, 0x7e, 0xbb), QColor(0xf4, 0xf6, 0xfa), kClose, parent),
      context_(std::move(context)) {
  setWindowModality(Qt::ApplicationModal);
  setStyleSheet(QStringLiteral("QLineEdit:focus, QPlainTextEdit:focus { background: rgb(223, 254, 143); }"));
}

void ListWindow::placeAt(QPoint at) {
  const QScreen* screen = QGuiApplication::screenAt(at);
  // Falls back to the primary screen when the point is on none; with no screen at all the window
  // does not move.
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // The layout may make the window larger than its design size when shown.
  move(placeWithin(at, frameGeometry().size().expandedTo(minimumSizeHint()), screen->availableGeometry()));
}

void ListWindow::closeEvent(QCloseEvent* event) {
  // The window waits for Google's answer to its request.
  if (sending_) {
    event->ignore();
    return;
  }
  SkinnedWindow::closeEvent(event);
}

void ListWindow::setOkButton(QPushButton* ok) {
  ok_ = ok;
  connect(ok_, &QPushButton::clicked, this, [this] { confirm(); });
}

void ListWindow::updateOk() {
  // OK is enabled only while nothing is sending and the subclass calls the input complete.
  if (ok_) ok_->setEnabled(!sending_ && complete());
}

std::optional<gsync::Json> ListWindow::cachedEntry(const std::string& listName, const std::string& id) const {
  if (!context_.store) return std::nullopt;
  return context_.store->cachedItem(listName, id);
}

// Uses the context's refusal handler when one is set, otherwise a warning box.
void ListWindow::refuse(const QString& text) {
  if (context_.refuse)
    context_.refuse(this, text);
  else
    showWarning(this, text);
}

bool ListWindow::confirm() {
  // A second press while the first request runs sends nothing.
  if (sending_ || !complete() || !context_.session || !context_.runRequest) return false;
  sending_ = true;
  updateOk();
  bool ok = false;
  if (const std::function<void()> request = prepare()) {
    // The session is given the dialog's store right before the request runs.
    context_.session->setStore(context_.store);
    ok = context_.runRequest(request);
  }
  // sending_ is cleared whether the request failed or prepare refused, so the user can correct the
  // input and press OK again.
  sending_ = false;
  updateOk();
  if (ok) {
    accepted_ = true;
    close();
  }
  return ok;
}

}  // namespace ui
