/*
 * Draws and handles the event window's colour choice: a row of colour squares with the calendar's
 * own swatch to its left. The square positions and click hits come from views::colourSquare,
 * colourRowWidth and colourAt. The setters store their value and repaint, and paintEvent draws the
 * frame, the filled squares, the swatch and a pin over the choice. A left click is turned into a
 * number and goes through setChosen, the only place that emits chosenChanged.
 */
#include "ui/calendar/colour_row.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/common/resources.h"
#include "views/event_form.h"

namespace ui {
namespace {

// The swatch sits left of the row, level with its squares.
constexpr int kSwatchLeft = 4;
// The row starts this many pixels in, leaving room for the swatch; square(), sizeHint, paintEvent
// and the click test all offset by it.
constexpr int kRowShift = 28;

}  // namespace

ColourRow::ColourRow(QWidget* parent) : QWidget(parent) {
  setObjectName("ImgColor");
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("이벤트 색 (왼쪽 칸: 캘린더 색)"));
  setFixedSize(sizeHint());
}

void ColourRow::setColours(std::vector<int> colours) {
  colours_ = std::move(colours);
  setFixedSize(sizeHint());
  update();
}

void ColourRow::setCalendarColour(const QColor& colour) {
  calendarColour_ = colour;
  update();
}

void ColourRow::setChosen(int number) {
  // Negative numbers become 0, the calendar's colour; an unchanged number returns early, so
  // chosenChanged fires only on a real change.
  number = std::max(number, 0);
  if (number == chosen_) return;
  chosen_ = number;
  update();
  emit chosenChanged(chosen_);
}

int ColourRow::rowLeft() const { return kRowShift; }

QRect ColourRow::calendarSwatch() const {
  const views::SquarePlace first = views::colourSquare(1);
  return QRect(kSwatchLeft, first.y, first.size, first.size);
}

QRect ColourRow::square(int number) const {
  const views::SquarePlace place = views::colourSquare(number);
  return QRect(rowLeft() + place.x, place.y, place.size, place.size);
}

QSize ColourRow::sizeHint() const { return QSize(rowLeft() + views::colourRowWidth(count()), 28); }

void ColourRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect row(rowLeft(), 0, views::colourRowWidth(count()), 28);
  const QPixmap frame = loadPixmap(QStringLiteral("IMAGE_COLOREVT"));
  if (!frame.isNull())
    p.drawPixmap(row.topLeft(), frame, QRect(0, 0, row.width(), frame.height()));
  else
    p.fillRect(row, QColor(250, 250, 252));
  for (int n = 1; n <= count(); ++n) {
    const int rgb = colours_[n - 1];
    if (rgb >= 0) p.fillRect(square(n), QColor::fromRgb(static_cast<QRgb>(rgb)));
  }
  const QRect swatch = calendarSwatch();
  p.setPen(QColor(160, 160, 170));
  p.fillRect(swatch, calendarColour_.isValid() ? calendarColour_ : QColor(Qt::white));
  p.drawRect(swatch.adjusted(0, 0, -1, -1));
  // 0 pins the swatch and 1..count pins its square; a number past the table gets an invalid QRect,
  // so no pin is drawn although the number stays chosen.
  const QRect pinned = chosen_ == 0 ? swatch : chosen_ <= count() ? square(chosen_) : QRect();
  if (pinned.isValid()) {
    const QPixmap pin = loadPixmap(QStringLiteral("IMAGE_PIN"));
    if (!pin.isNull()) p.drawPixmap(pinned.topLeft(), pin);
  }
}

void ColourRow::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  if (calendarSwatch().contains(at)) {
    setChosen(0);
    return;
  }
  // The swatch is tested first; otherwise x is made relative to the row, and a click on no square
  // leaves the choice unchanged.
  if (const std::optional<int> number = views::colourAt(at.x() - rowLeft(), at.y(), count())) setChosen(*number);
}

}  // namespace ui
