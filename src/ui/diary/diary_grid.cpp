/*
 * Draws the diary's day grid on top of MonthGrid. Each cell gets a grey frame, a background that
 * depends on selection, today or the day's tokens, its day number, and up to two 16-pixel marks in
 * a row: first the day's entry mark, then the diary mark when the day number is in the set given
 * by setDiary. Until setDiary supplies a lookup, backgrounds fall back to the empty-cell colour
 * and no entry mark is drawn. blendColour is also what the diary window uses to derive its caption
 * and pane colours from the month colour.
 */
#include "ui/diary/diary_grid.h"

#include <QPainter>
#include <cmath>
#include <span>

#include "ui/common/skin.h"

namespace ui {
namespace {

const QColor kCellFrame{215, 215, 215};
const QColor kSelected{126, 190, 254};
const QColor kToday{255, 165, 121};
constexpr int kMarkSize = 16;


// Day numbers: outside the month light grey unless highlighted; inside,
// today, Sunday and Saturday have their own colours.
QColor dayNumberColour(bool inMonth, bool highlighted, bool today, int column) {
  // The highlight outranks every other case, so a selected day from a neighbouring month still
  // gets a white number.
  if (highlighted) return Qt::white;
  if (!inMonth) return {196, 196, 196};
  if (today) return {255, 255, 150};
  if (column == 0) return {206, 81, 49};
  if (column == 6) return {49, 138, 182};
  return {101, 101, 101};
}

}  // namespace

QColor blendColour(const QColor& a, const QColor& b, int percent) {
  const auto mix = [percent](int x, int y) {
    // Each channel is moved the given share of the way and rounded. For example, mixing 0 toward
    // 255 at 25 gives 0 + lround(63.75) = 64, and mixing 200 toward 100 at 50 gives 150.
    return x + static_cast<int>(std::lround(percent * (y - x) / 100.0));
  };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

DiaryGrid::DiaryGrid(QWidget* parent) : MonthGrid(parent, kCellSize) {}

void DiaryGrid::setDiary(views::TokenLookup lookup, std::set<int> diaryDays) {
  lookup_ = std::move(lookup);
  diaryDays_ = std::move(diaryDays);
  update();
}

bool DiaryGrid::hasDiary(int cell) const {
  // A layout whose month is 0 holds no dates. Cells outside the grid's range have no date either,
  // so both cases answer false.
  if (monthLayout().month == 0 || cell < 0 || cell >= views::kGridCells) return false;
  // diaryDays_ holds day numbers, not dates, so the cell's date is converted with base::dayNumber
  // before the lookup.
  return diaryDays_.count(base::dayNumber(views::cellDate(monthLayout(), cell))) > 0;
}

QColor DiaryGrid::diaryBackground(int cell, bool highlighted) const {
  if (highlighted) return kSelected;
  if (cell == monthLayout().todayCell) return kToday;
  // Without a lookup the tokens cannot be resolved, so the cell is coloured as empty.
  if (!lookup_) return colourOf(views::kEmptyCell);
  return colourOf(views::cellBackground(tokensOf(cell), lookup_));
}

QImage DiaryGrid::mark(const std::string& pictureName, const QColor& background, bool fade) const {
  // The square starts out in the cell background. A picture that fails to load therefore leaves a
  // plain square that blends into the cell.
  QImage square(kMarkSize, kMarkSize, QImage::Format_RGB32);
  square.fill(background);
  const QImage image = picture(pictureName);
  if (!image.isNull()) {
    QPainter p(&square);
    p.drawImage(QRect(0, 0, kMarkSize, kMarkSize), image);
  }
  // Fading works on the raw pixels and pulls them toward the background at kMarkFadeLevel.
  if (fade) views::fadeMark(pixelsOf(square), rgbOf(background), kMarkFadeLevel);
  return square;
}

void DiaryGrid::drawCell(QPainter& painter, int cell, bool highlighted) {
  const QRect r = cellRect(cell);
  painter.fillRect(r, kCellFrame);
  const int column = views::cellColumn(cell);
  const int row = views::cellRow(cell);
  // The inner area starts one pixel inside the frame fill. At 69 x 47 in a 70 x 48 cell, one frame
  // pixel stays visible on the right and bottom edges, and cells in the last column and row are
  // one pixel narrower or shorter.
  const QRect inner(r.left() + 1, r.top() + 1, column == views::kGridColumns - 1 ? 68 : 69,
                    row == views::kGridRows - 1 ? 46 : 47);
  const QColor background = diaryBackground(cell, highlighted);
  painter.fillRect(inner, background);

  const views::MonthLayout& layout = monthLayout();
  const bool today = cell == layout.todayCell;
  const int day = base::dayOf(views::cellDate(layout, cell));
  QFont font = koreanFont(9, today);
  font.setPixelSize(12);
  painter.setFont(font);
  painter.setPen(dayNumberColour(views::inShownMonth(layout, cell), highlighted, today, column));
  const QFontMetrics metrics(font);
  // One-digit days start 4 pixels further right than two-digit days.
  painter.drawText(QPoint(r.left() + (day >= 10 ? 2 : 6), r.top() + 2 + metrics.ascent()),
                   QString::number(day));

  // Marks are shown unfaded on the highlighted and today's cells.
  const bool fade = !highlighted && !today;
  int x = r.left() + 18;
  const std::vector<std::string>& tokens = tokensOf(cell);
  if (!tokens.empty() && lookup_) {
    // All of a day's token marks are blended into the first one, so any number of entries share a
    // single 16-pixel slot.
    QImage entry = mark(views::markPictureName(lookup_(tokens.front())), background, fade);
    for (std::size_t i = 1; i < tokens.size(); ++i) {
      QImage other = mark(views::markPictureName(lookup_(tokens[i])), background, fade);
      views::blendMarks(pixelsOf(entry), pixelsOf(other), rgbOf(background));
    }
    painter.drawImage(QPoint(x, r.top() + 2), entry);
    // The diary mark moves one slot to the right only when an entry mark was drawn before it.
    x += 18;
  }
  if (hasDiary(cell)) painter.drawImage(QPoint(x, r.top() + 2), mark("IMAGE_DIARY", background, fade));
}

}  // namespace ui
