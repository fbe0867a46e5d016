// The event window's colour choice: the row of Google's event colours
// ("ImgColor") and, beside it, the calendar's own colour ("ImgClrCal").  A
// click on a square of the row picks that colour number; a click on the
// calendar's swatch picks none (the event takes its calendar's colour).  The
// pin marks the choice.
#pragma once

#include <QColor>
#include <QWidget>
#include <vector>

namespace ui {

class ColourRow : public QWidget {
  Q_OBJECT
 public:
  // `colours`: 0xRRGGBB of event colours 1, 2, ... (Google's table; an
  // entry below 0 is drawn empty).
  explicit ColourRow(QWidget* parent = nullptr);

  void setColours(std::vector<int> colours);
  void setCalendarColour(const QColor& colour);
  // 1 and up, or 0 for the calendar's colour.  A number past the table is
  // kept (the server may know more colours than the cached table) but has no
  // square to carry the pin.
  void setChosen(int number);
  int chosen() const { return chosen_; }
  int count() const { return static_cast<int>(colours_.size()); }

  // Where the calendar's swatch and square n are, in this widget.
  QRect calendarSwatch() const;
  QRect square(int number) const;

  QSize sizeHint() const override;

 signals:
  void chosenChanged(int number);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int rowLeft() const;

  std::vector<int> colours_;
  QColor calendarColour_;
  int chosen_ = 0;
};

}  // namespace ui
