// The calendar dialog (CalendarWindow): creates a calendar or changes one's
// name, description, place, time zone and colour.  The colour is picked on
// the palette of Google's 24 calendar colours, the choice marked by a pin.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "ui/lists/list_window.h"

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace gsync {
struct ListRecord;
}

namespace ui {

// The colour number (1 to `colours`, at most 24) of the square under a point
// of the palette, 0 between squares and outside them.
int calendarColourAt(QPoint point, int colours);

// The palette picture: one square per calendar colour, the chosen one pinned.
class ColourPalette : public QWidget {
  Q_OBJECT
 public:
  // `colours`: the calendar colour table (0xRRGGBB), as Google numbers it.
  explicit ColourPalette(std::vector<int> colours, QWidget* parent = nullptr);

  int chosen() const { return chosen_; }
  void choose(int number);
  // The centre of a colour's square (for clicks in tests and the keyboard).
  QPoint centreOf(int number) const;

 signals:
  void chosenChanged(int number);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int count() const;
  std::vector<int> colours_;
  int chosen_ = 0;
};

class CalendarWindow : public ListWindow {
  Q_OBJECT
 public:
  // `list` null: a new calendar.
  CalendarWindow(ListWindowContext context, const gsync::ListRecord* list, QWidget* parent = nullptr);

 protected:
  bool complete() const override;
  std::function<void()> prepare() override;

 private:
  void build();

  std::string listId_;
  bool owned_ = true;  // someone else's calendar: only its colour is the user's
  QString shownName_;  // the name the box was filled with
  QLineEdit* name_ = nullptr;
  QPlainTextEdit* description_ = nullptr;
  QLineEdit* place_ = nullptr;
  QLineEdit* timeZone_ = nullptr;
  QListWidget* suggest_ = nullptr;
  ColourPalette* palette_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace ui
