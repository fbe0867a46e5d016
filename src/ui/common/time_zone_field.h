// The time-zone box with its suggestions, as the event window and the
// calendar dialog show it: typing lists the zone names that contain the
// text; Down moves into the list; Enter or a double click takes a suggestion;
// Escape closes the list.  Nothing here empties the box: a zone changes only
// by typing or by taking a suggestion.
#pragma once

#include <QObject>
#include <QStringList>

class QLineEdit;
class QListWidget;

namespace ui {

// The zone names the box suggests: the system's zone database ("Region/City"
// names), Asia/Seoul and the computer's own zone first, "UTC" last.
const QStringList& timeZoneNames();
// A suggested name or any zone the time-zone database knows.
bool isKnownTimeZone(const QString& zone);

class TimeZoneField : public QObject {
 public:
  // The box ("EdTimeZone") holding `zone` and its hidden list ("LbSuggest"),
  // both children of `parent`, which lays them out.
  TimeZoneField(const QString& zone, QWidget* parent);

  QLineEdit* edit() const { return edit_; }
  QListWidget* list() const { return list_; }
  bool suggesting() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void suggest();
  void take();

  QLineEdit* edit_ = nullptr;
  QListWidget* list_ = nullptr;
};

}  // namespace ui
