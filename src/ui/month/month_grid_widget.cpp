/*
 * Paints a fixed grid of day cells from the layout and per-cell token lists installed by setMonth,
 * and turns mouse and key input into cell signals. Each cell's colour, mark and day number come
 * from views functions. A mark is built by fading each token's picture onto the cell colour and
 * blending the results, with pictures loaded once into a cache. current_ is the clicked or keyed
 * cell and hover_ the pointer's cell; changing either repaints only the cells left and entered.
 * Until a layout with a month is set, the widget paints plain white.
 */
#include "ui/month/month_grid_widget.h"

#include <QContextMenuEvent>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <span>

#include "ui/common/resources.h"
#include "ui/common/skin.h"

namespace ui {
namespace {

// Marks are 16-px squares drawn 7 px right of and 2 px below the cell's top-left corner.
constexpr int kMarkSize = 16;
constexpr QPoint kMarkOffset{7, 2};


// Magenta pixels of a mark picture are transparent.
QImage withMagentaTransparent(QImage image) {
  // Converted first, so every pixel is one 32-bit ARGB value for the mask test.
  image = image.convertToFormat(QImage::Format_ARGB32);
  // Only the RGB bits are compared, so magenta matches at any alpha and becomes fully transparent
  // 0.
  for (std::uint32_t& p : pixelsOf(image))
    if ((p & 0xFFFFFFu) == 0xFF00FFu) p = 0;
  return image;
}

}  // namespace

MonthGrid::MonthGrid(QWidget* parent, QSize cellSize) : QWidget(parent), cellSize_(cellSize) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // paintEvent fills every pixel, either each cell or the whole widget in white, so Qt need not
  // erase first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(sizeHint());
}

QSize MonthGrid::sizeHint() const {
  // The size is the columns times the cell width by the rows times the cell height.
  return {cellSize_.width() * views::kGridColumns, cellSize_.height() * views::kGridRows};
}

void MonthGrid::setMonth(const views::MonthLayout& layout, const views::CellEntries& entries,
                         views::TokenLookup lookup) {
  layout_ = layout;
  entries_ = entries;
  // The lookup is stored for the later paints; update repaints the whole grid.
  lookup_ = std::move(lookup);
  update();
}

const std::vector<std::string>& MonthGrid::tokensOf(int cell) const {
  // Out-of-range cells, such as a hover of -1, get a shared empty list instead of indexing the
  // array.
  static const std::vector<std::string> none;
  return cell >= 0 && cell < views::kGridCells ? entries_.tokens[cell] : none;
}

QRect MonthGrid::cellRect(int cell) const {
  return {views::cellColumn(cell) * cellSize_.width(), views::cellRow(cell) * cellSize_.height(),
          cellSize_.width(), cellSize_.height()};
}

int MonthGrid::cellAt(const QPoint& pos) const {
  // Negative coordinates are checked first because integer division truncates towards zero: x = -5
  // would otherwise give column 0.
  if (pos.x() < 0 || pos.y() < 0) return -1;
  const int column = pos.x() / cellSize_.width();
  const int row = pos.y() / cellSize_.height();
  // Positions past the last column or row give -1.
  if (column >= views::kGridColumns || row >= views::kGridRows) return -1;
  return row * views::kGridColumns + column;
}

void MonthGrid::setCurrentCell(int cell) {
  // Invalid or unchanged cells leave current_ as it is; only the old and new cells are repainted.
  if (cell < 0 || cell >= views::kGridCells || cell == current_) return;
  if (current_ >= 0) update(cellRect(current_));
  current_ = cell;
  update(cellRect(cell));
}

void MonthGrid::setHoverCell(int cell) {
  // -1 is accepted and clears the hover without repainting a cell for it.
  if (cell == hover_) return;
  if (hover_ >= 0) update(cellRect(hover_));
  hover_ = cell;
  if (cell >= 0) update(cellRect(cell));
}

QColor MonthGrid::backgroundOf(int cell) const {
  // Highlighted cells and today's cell take the selected colour ahead of any entry colour; without
  // a lookup, every other cell gets the empty colour.
  if (highlighted(cell) || cell == layout_.todayCell) return colourOf(views::kSelectedCell);
  if (!lookup_) return colourOf(views::kEmptyCell);
  return colourOf(views::cellBackground(tokensOf(cell), lookup_));
}

QImage MonthGrid::picture(const std::string& name) const {
  const QString key = QString::fromStdString(name);
  auto it = pictures_.constFind(key);
  // Cached results are reused, including null images for missing names; the cache is filled even
  // from this const method.
  if (it != pictures_.constEnd()) return *it;
  QImage image;
  if (!name.empty()) {
    image = loadImage(key);
    if (!image.isNull()) image = withMagentaTransparent(image);
  }
  pictures_.insert(key, image);
  return image;
}

QImage MonthGrid::fadedMark(const std::string& token, const QColor& background) const {
  // The mark is drawn onto a square already filled with the cell colour, then faded towards that
  // colour.
  QImage square(kMarkSize, kMarkSize, QImage::Format_RGB32);
  square.fill(background);
  const QImage mark = picture(views::markPictureName(lookup_(token)));
  if (!mark.isNull()) {
    QPainter p(&square);
    p.drawImage(QRect(0, 0, kMarkSize, kMarkSize), mark);
  }
  views::fadeMark(pixelsOf(square), rgbOf(background));
  return square;
}

QImage MonthGrid::markOf(int cell, const QColor& background) const {
  const std::vector<std::string>& tokens = tokensOf(cell);
  if (tokens.empty() || !lookup_) return {};
  // The first token's faded mark is the base, and each later token's mark is blended into it in
  // order.
  QImage mark = fadedMark(tokens.front(), background);
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    QImage other = fadedMark(tokens[i], background);
    views::blendMarks(pixelsOf(mark), pixelsOf(other), rgbOf(background));
  }
  return mark;
}

void MonthGrid::drawCell(QPainter& painter, int cell, bool selected) {
  const QRect r = cellRect(cell);
  const QColor background = backgroundOf(cell);
  painter.fillRect(r, background);
  painter.setPen(colourOf(views::kCellEdge));
  // Only the top and left edges are drawn; the neighbouring cells' edges form the rest.
  painter.drawLine(r.topLeft(), r.topRight());
  painter.drawLine(r.topLeft(), r.bottomLeft());

  const QImage mark = markOf(cell, background);
  if (!mark.isNull()) painter.drawImage(r.topLeft() + kMarkOffset, mark);

  const bool today = cell == layout_.todayCell;
  views::DayNumberState state;
  state.inMonth = views::inShownMonth(layout_, cell);
  state.highlighted = selected;
  state.today = today;
  state.column = views::cellColumn(cell);
  // The day number is bold on today and on cells with entries.
  QFont font = koreanFont(8, today || hasEntry(cell));
  font.setPixelSize(11);
  painter.setFont(font);
  painter.setPen(colourOf(views::dayNumberColour(state)));
  const int day = base::dayOf(views::cellDate(layout_, cell));
  const QFontMetrics metrics(font);
  // Centres the cap height below a 2-px top margin: a 22-px cell with cap height 8 gives top + 2 +
  // (20 + 8) / 2 - 1 = top + 15.
  const int baseline = r.top() + 2 + (r.height() - 2 + metrics.capHeight()) / 2 - 1;
  const QString text = QString::number(day);
  // The +1 rounds an odd leftover width up, putting the extra pixel on the left.
  painter.drawText(r.left() + (r.width() - metrics.horizontalAdvance(text) + 1) / 2, baseline, text);
}

void MonthGrid::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Month 0 means no layout has been set yet.
  if (layout_.month == 0) {
    painter.fillRect(rect(), Qt::white);
    return;
  }
  for (int cell = 0; cell < views::kGridCells; ++cell) drawCell(painter, cell, highlighted(cell));
}

void MonthGrid::mouseMoveEvent(QMouseEvent* event) {
  const int cell = cellAt(event->position().toPoint());
  // Only moves onto a different valid cell notify; leaving the grid keeps the last hover.
  if (cell < 0 || cell == hover_) return;
  setHoverCell(cell);
  emit hoverChanged(cell);
}

void MonthGrid::mousePressEvent(QMouseEvent* event) {
  // Other buttons go to the base handler; the right button's menu comes through contextMenuEvent.
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const int cell = cellAt(event->position().toPoint());
  if (cell < 0) return;
  setCurrentCell(cell);
  // The cell is made current before the signal, so listeners see it as current.
  emit cellClicked(cell);
}

void MonthGrid::contextMenuEvent(QContextMenuEvent* event) {
  const int cell = cellAt(event->pos());
  // Outside any cell, the base handler deals with the menu request.
  if (cell < 0) return QWidget::contextMenuEvent(event);
  emit cellMenuRequested(cell, event->globalPos());
}

void MonthGrid::keyPressEvent(QKeyEvent* event) {
  int step = 0;
  switch (event->key()) {
    case Qt::Key_Left: step = -1; break;
    case Qt::Key_Right: step = 1; break;
    case Qt::Key_Up: step = -views::kGridColumns; break;
    case Qt::Key_Down: step = views::kGridColumns; break;
    default: return QWidget::keyPressEvent(event);
  }
  const int cell = current_ + step;
  // Moves stop at the grid's ends without wrapping; Left from a row's first cell reaches the
  // previous row's last cell, since cells are numbered row by row.
  if (current_ < 0 || cell < 0 || cell >= views::kGridCells) return;
  setCurrentCell(cell);
  // Keyboard moves act like clicks, so the calendar's dayClick runs and may switch month.
  emit cellClicked(cell);
}

}  // namespace ui
