/*
 * Builds the zone names offered as suggestions, once for every field, and the field that shows
 * them. TimeZoneField filters key events of both its line edit and its list. Releasing an ordinary
 * key refills the list from the names containing the typed text. Down, Enter and Escape move focus
 * between the edit and the list, and take copies the chosen name into the edit.
 */
#include "ui/common/time_zone_field.h"

#include <QByteArrayView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTimeZone>
#include <algorithm>
#include <iterator>
#include <utility>

namespace ui {

namespace {

// The zone database's own names are "Region/City"; its other names are old
// aliases ("US/Eastern", "ROK", "Etc/GMT+9") that the suggestions leave out.
bool isRegionalZone(QByteArrayView id) {
  static const char* const kRegions[] = {"Africa/",   "America/", "Antarctica/", "Arctic/", "Asia/",
                                         "Atlantic/", "Australia/", "Europe/",   "Indian/", "Pacific/"};
  return std::any_of(std::begin(kRegions), std::end(kRegions),
                     [&](const char* region) { return id.startsWith(region); });
}

}  // namespace

const QStringList& timeZoneNames() {
  static const QStringList names = [] {
    // New events and calendars start in Asia/Seoul, and most users live in it
    // or in the computer's own zone: those two lead, the rest follow by name.
    const QString seoul = QStringLiteral("Asia/Seoul");
    const QString local = QString::fromLatin1(QTimeZone::systemTimeZoneId());
    QStringList rest;
    for (const QByteArray& id : QTimeZone::availableTimeZoneIds())
      if (isRegionalZone(id)) rest << QString::fromLatin1(id);
    rest.sort();
    rest.removeDuplicates();
    QStringList out = {seoul};
    // The computer's zone moves up only when it is among the regional names, so an alias used as
    // the system zone is not placed at the front.
    if (local != seoul && rest.contains(local)) out << local;
    for (const QString& name : std::as_const(rest))
      if (name != seoul && name != local) out << name;
    // UTC has no region prefix, so it is added by hand at the end.
    out << QStringLiteral("UTC");
    return out;
  }();
  return names;
}

bool isKnownTimeZone(const QString& zone) {
  // Listed names pass, and so does any other non-empty name that QTimeZone accepts, aliases
  // included; an empty name passes only if the list holds it.
  return timeZoneNames().contains(zone) || (!zone.isEmpty() && QTimeZone(zone.toUtf8()).isValid());
}

TimeZoneField::TimeZoneField(const QString& zone, QWidget* parent) : QObject(parent) {
  edit_ = new QLineEdit(zone, parent);
  edit_->setObjectName("EdTimeZone");
  list_ = new QListWidget(parent);
  list_->setObjectName("LbSuggest");
  list_->setVisible(false);
  edit_->installEventFilter(this);
  list_->installEventFilter(this);
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { take(); });
}

bool TimeZoneField::suggesting() const { return list_->isVisible(); }

void TimeZoneField::suggest() {
  const QString typed = edit_->text().trimmed();
  list_->clear();
  if (!typed.isEmpty())
    for (const QString& name : timeZoneNames())
      if (name.contains(typed, Qt::CaseInsensitive)) list_->addItem(name);
  // The list is shown only when something matched; empty text leaves it cleared and hidden.
  list_->setVisible(list_->count() > 0);
}

void TimeZoneField::take() {
  QListWidgetItem* item = list_->currentItem();
  // With no current item the first suggestion is taken. With an empty list the text stays
  // unchanged and the list only hides.
  if (!item && list_->count() > 0) item = list_->item(0);
  if (item) edit_->setText(item->text());
  list_->hide();
  edit_->setFocus();
}

bool TimeZoneField::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
    return QObject::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  const bool press = event->type() == QEvent::KeyPress;
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  // Escape is handled here for both the edit and the list, before events are split by where they
  // came from.
  if (press && key->key() == Qt::Key_Escape && list_->isVisible()) {
    list_->hide();
    edit_->setFocus();
    return true;
  }
  if (watched == list_) {
    if (press && enter) {
      take();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
  // Down enters the list only while it is visible, selecting its first row; otherwise the key goes
  // on to the edit.
  if (press && key->key() == Qt::Key_Down && list_->isVisible()) {
    list_->setCurrentRow(0);
    list_->setFocus();
    return true;
  }
  if (press && enter && list_->isVisible()) {
    take();
    return true;
  }
  static const int kQuiet[] = {Qt::Key_Backspace, Qt::Key_Left,   Qt::Key_Right,   Qt::Key_Delete,
                               Qt::Key_Down,      Qt::Key_Up,     Qt::Key_Return,  Qt::Key_Enter,
                               Qt::Key_Escape,    Qt::Key_Tab,    Qt::Key_Backtab, Qt::Key_Shift,
                               Qt::Key_Control,   Qt::Key_Alt,    Qt::Key_Home,    Qt::Key_End};
  // Suggestions refresh on key release, after the edit has applied the key. Navigation, editing
  // and modifier keys are left out, so moving the cursor or pressing Shift does not redo the list.
  if (!press && std::find(std::begin(kQuiet), std::end(kQuiet), key->key()) == std::end(kQuiet)) suggest();
  return QObject::eventFilter(watched, event);
}

}  // namespace ui
