/*
 * The schedule grid keeps two parallel vectors: rows_ holds pointers to item records, in the order
 * they are shown, and marks_ holds one check mark per row. The marks are drawn by
 * ScheduleDelegate, and the mark cells hold only empty table items. showRows replaces both vectors
 * and rebuilds every cell, and refillRow rewrites one row's texts. Heading clicks, mouse presses
 * and row changes leave the grid as the sortRequested, taskToggleRequested, editRequested and
 * currentRecordChanged signals. Column widths and row heights are scaled from a 9-point design
 * font whenever the font changes.
 */
#include "ui/main/schedule_list.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

#include "base/fields.h"
#include "ui/common/resources.h"
#include "ui/common/skin.h"
#include "ui/main/calendar_tree.h"
#include "views/month_grid.h"

namespace ui {
namespace {

// The point size the pixel sizes were laid out for; scale() divides the current font's point size
// by it.
constexpr double kDesignPointSize = 9;
// Pixel widths in Column enum order. The title's entry is only a starting value, because
// fitTitleColumn overwrites it.
constexpr int kColumnWidths[ScheduleGrid::kColumnCount] = {29, 29, 392, 29, 44, 70, 68};
constexpr const char* kSortHint = "여기를 클릭하면 정렬이 됩니다.";

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The column's picture, whose magenta pixels are transparent.
QPixmap keyed(const QString& name) {
  // Each name is converted and keyed once and then kept for the rest of the run, so later calls
  // return the stored pixmap.
  static QHash<QString, QPixmap> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return *it;
  QImage image = loadImage(name).convertToFormat(QImage::Format_ARGB32);
  // Only the RGB bits are compared, so the source's alpha does not matter. Matching pixels become
  // 0, which is fully transparent.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == 0xFF00FF) image.setPixel(x, y, 0);
  return *cache.insert(name, QPixmap::fromImage(image));
}

}  // namespace

QString categoryPictureName(const gsync::ItemRecord& item) {
  // A task's column shows only its done state and never its category.
  if (views::isTask(item))
    return views::isDone(item) ? QStringLiteral("IMAGE_CHECKCLICK") : QStringLiteral("IMAGE_CHECK");
  // An item without extra counts as category 0. Only categories above kNoCategory up to kHoliday
  // have a picture; after that a lunar event gets the moon, and an empty name means nothing is
  // drawn.
  const int category = item.extra ? item.extra->category : 0;
  if (category > app::kNoCategory && category <= app::kHoliday)
    return QString::fromStdString(views::categoryPicture(category));
  if (item.extra && item.extra->lunar) return QStringLiteral("IMAGE_MOON");
  return {};
}

// ---------------------------------------------------------------- grid

ScheduleGrid::ScheduleGrid(QWidget* parent) : QTableWidget(parent) {
  setObjectName(QStringLiteral("HygPlan"));
  setColumnCount(kColumnCount);
  setFont(koreanFont(9));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  setWordWrap(false);
  setMouseTracking(true);
  setFrameShape(QFrame::NoFrame);
  setAlternatingRowColors(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setStyleSheet(QStringLiteral(
      "QTableWidget { background: white; gridline-color: rgb(235,235,235); }"
      "QTableWidget::item { border-bottom: 1px solid rgb(238,238,238); }"
      "QTableWidget::item:selected { background: rgb(214,228,250); color: black; }"
      "QHeaderView::section { background: rgb(242,242,242); border: none;"
      " border-right: 1px solid rgb(222,222,222); border-bottom: 1px solid rgb(200,200,200); padding-left: 4px; }"));
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  setItemDelegate(new ScheduleDelegate(this));
  setUpHeader();
  // Only a real row change passes on. A row outside rows_ reports nullptr.
  connect(this, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int previous, int) {
            if (row != previous) emit currentRecordChanged(itemAt(row));
          });
  // A double-click on any cell of a row that has an item asks for that item's editor.
  connect(this, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    if (gsync::ItemRecord* item = itemAt(row)) emit editRequested(item);
  });
}

void ScheduleGrid::setUpHeader() {
  const char* headings[kColumnCount] = {"", "", "일정", "", "상태", "날짜", "시간"};
  for (int c = 0; c < kColumnCount; ++c) {
    auto* heading = new QTableWidgetItem(QString::fromUtf8(headings[c]));
    if (c == kColour) heading->setIcon(QIcon(keyed(QStringLiteral("IMAGE_GCAL"))));
    if (c == kColour || c == kTitle || c == kNote || c == kDate) heading->setToolTip(QString::fromUtf8(kSortHint));
    heading->setTextAlignment(c == kTitle ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    setHorizontalHeaderItem(c, heading);
    setColumnWidth(c, kColumnWidths[c]);
  }
  QHeaderView* header = horizontalHeader();
  header->setFixedHeight(kHeadingHeight);
  header->setSectionResizeMode(QHeaderView::Fixed);
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  header->setFont(koreanFont(9, true));
  connect(header, &QHeaderView::sectionClicked, this, &ScheduleGrid::headingClicked);

  // The box is a child of the header and is placed by hand, not by the header's layout.
  // placeHeadingCheck must run again whenever the mark column's width or the header's height
  // changes.
  headingCheck_ = new QCheckBox(header);
  headingCheck_->setObjectName(QStringLiteral("ChkAll"));
  headingCheck_->setToolTip(QStringLiteral("모두 선택"));
  connect(headingCheck_, &QCheckBox::clicked, this, &ScheduleGrid::headingCheckClicked);
  placeHeadingCheck();
}

void ScheduleGrid::placeHeadingCheck() {
  if (!headingCheck_) return;
  const QSize hint = headingCheck_->sizeHint();
  // Centred in the mark column's heading, one pixel right of centre, and centred vertically in the
  // header.
  headingCheck_->setGeometry((columnWidth(kMark) - hint.width()) / 2 + 1,
                             (horizontalHeader()->height() - hint.height()) / 2, hint.width(), hint.height());
}

// Never below 1, so fonts under 9 points keep the design sizes. For example, 13.5 points gives a
// factor of 1.5.
double ScheduleGrid::scale() const { return std::max(1.0, font().pointSizeF() / kDesignPointSize); }

void ScheduleGrid::applyScale() {
  const double factor = scale();
  const auto scaled = [factor](int pixels) { return static_cast<int>(std::lround(pixels * factor)); };
  for (int c = 0; c < kColumnCount; ++c)
    if (c != kTitle) setColumnWidth(c, std::max(kColumnWidths[c], scaled(kColumnWidths[c])));
  verticalHeader()->setDefaultSectionSize(scaled(kRowHeight));
  horizontalHeader()->setFixedHeight(scaled(kHeadingHeight));
  placeHeadingCheck();
  fitTitleColumn();
}

void ScheduleGrid::changeEvent(QEvent* event) {
  QTableWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) applyScale();
}

// Signals are blocked while the grid is rebuilt, so making row 0 current emits no
// currentRecordChanged. A caller that shows details must read currentRecord itself.
void ScheduleGrid::showRows(const std::vector<gsync::ItemRecord*>& rows) {
  rows_ = rows;
  marks_.assign(rows_.size(), false);
  // setChecked does not emit clicked, so headingCheckClicked does not run here. The marks were
  // already cleared by assign.
  headingCheck_->setChecked(false);
  const QSignalBlocker block(this);
  clearContents();
  setRowCount(static_cast<int>(rows_.size()));
  for (int r = 0; r < rowCount(); ++r) refillRow(r);
  setEnabled(true);
  scrollToTop();
  if (!rows_.empty()) setCurrentCell(0, kTitle);
  fitTitleColumn();
  viewport()->update();
}

// A row outside rows_ is left untouched.
void ScheduleGrid::refillRow(int row) {
  const gsync::ItemRecord* item = itemAt(row);
  if (!item) return;
  const auto cell = [&](int column, const std::string& text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* c = new QTableWidgetItem(qs(text));
    c->setTextAlignment(align);
    setItem(row, column, c);
  };
  const QSignalBlocker block(this);
  // The mark, colour and category cells stay empty because the delegate paints their pictures.
  for (int c : {kMark, kColour, kCategory}) setItem(row, c, new QTableWidgetItem);
  cell(kTitle, item->title);
  cell(kNote, item->note, Qt::AlignCenter);
  cell(kDate, views::rowDateText(*item), Qt::AlignCenter);
  cell(kTime, views::rowTimeText(*item), Qt::AlignCenter);
  // The tooltip carries the full title, because the column can be too narrow to show it.
  if (!item->title.empty()) this->item(row, kTitle)->setToolTip(qs(item->title));
}

gsync::ItemRecord* ScheduleGrid::itemAt(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return nullptr;
  return rows_[row];
}

// A linear search by pointer identity. It returns -1 when the item is not shown.
int ScheduleGrid::rowOf(const gsync::ItemRecord* item) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i] == item) return static_cast<int>(i);
  return -1;
}

void ScheduleGrid::selectRow(int row, bool marked) {
  if (!itemAt(row)) return;
  // Counts whole rows of kRowHeight. For example, a 250-pixel viewport holds 10 rows, so with row
  // 0 at the top, selecting row 15 scrolls row 15 to the top.
  const int visible = std::max(1, viewport()->height() / kRowHeight);
  const int top = rowAt(0);
  if (row < top || row >= top + visible) scrollToItem(item(row, kTitle), QAbstractItemView::PositionAtTop);
  setCurrentCell(row, kTitle);
  if (marked) setMark(row, true);
  // Emitted even when the row was already current, so listeners refresh. When the row does change,
  // setCurrentCell's currentCellChanged handler has already emitted too, so listeners get the item
  // twice.
  emit currentRecordChanged(itemAt(row));
}

bool ScheduleGrid::mark(int row) const {
  return row >= 0 && static_cast<std::size_t>(row) < marks_.size() && marks_[row];
}

// Indices outside marks_ are ignored. Only the mark cell is repainted.
void ScheduleGrid::setMark(int row, bool on) {
  if (row < 0 || static_cast<std::size_t>(row) >= marks_.size()) return;
  marks_[row] = on;
  // Clearing one mark clears the heading box without setting every row.
  if (!on && headingCheck_->isChecked()) headingCheck_->setChecked(false);
  viewport()->update(visualRect(model()->index(row, kMark)));
}

void ScheduleGrid::toggleMark(int row) { setMark(row, !mark(row)); }

void ScheduleGrid::clearMarks() {
  std::fill(marks_.begin(), marks_.end(), false);
  headingCheck_->setChecked(false);
  viewport()->update();
}

// Runs only on the user's clicks. The programmatic setChecked calls elsewhere never reach it.
// Every mark then takes the box's new state.
void ScheduleGrid::headingCheckClicked(bool checked) {
  std::fill(marks_.begin(), marks_.end(), checked);
  viewport()->update();
}

// The mark, colour and time headings start no sort.
void ScheduleGrid::headingClicked(int column) {
  switch (column) {
    case kTitle: emit sortRequested(views::SortColumn::Title); break;
    case kCategory: emit sortRequested(views::SortColumn::Category); break;
    case kNote: emit sortRequested(views::SortColumn::Note); break;
    case kDate: emit sortRequested(views::SortColumn::Start); break;
    default: break;
  }
}

void ScheduleGrid::fitTitleColumn() {
  // The title takes what the viewport (without its scroll bar) leaves.
  int others = 0;
  for (int c = 0; c < kColumnCount; ++c)
    if (c != kTitle) others += columnWidth(c);
  // The title is never narrower than 80 pixels. For example, a 700-pixel viewport less the other
  // design widths (269) leaves 431.
  setColumnWidth(kTitle, std::max(80, viewport()->width() - others));
}

bool ScheduleGrid::viewportEvent(QEvent* event) {
  // A scroll bar appearing or going changes the viewport's width without resizing the widget, so
  // the title is fitted here as well.
  if (event->type() == QEvent::Resize) fitTitleColumn();
  return QTableWidget::viewportEvent(event);
}

void ScheduleGrid::resizeEvent(QResizeEvent* event) {
  QTableWidget::resizeEvent(event);
  fitTitleColumn();
}

void ScheduleGrid::mousePressEvent(QMouseEvent* event) {
  // The index is taken before the base class handles the press, which may scroll or move the
  // current cell.
  const QModelIndex index = indexAt(event->position().toPoint());
  QTableWidget::mousePressEvent(event);
  if (!index.isValid() || event->button() != Qt::LeftButton) return;
  gsync::ItemRecord* item = itemAt(index.row());
  if (!item) return;
  if (index.column() == kMark) toggleMark(index.row());
  // Only tasks react to the category column, and not while an earlier change is outstanding. The
  // answer is expected to clear the pending flag through setTaskChangePending.
  if (index.column() == kCategory && views::isTask(*item) && !taskChangePending_) emit taskToggleRequested(item);
}

void ScheduleGrid::mouseMoveEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  // The hand cursor shows over the whole category column, including events, where a click does
  // nothing.
  viewport()->setCursor(index.isValid() && index.column() == kCategory ? Qt::PointingHandCursor : Qt::ArrowCursor);
  QTableWidget::mouseMoveEvent(event);
}

// ---------------------------------------------------------------- drawing

ScheduleDelegate::ScheduleDelegate(ScheduleGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

void ScheduleDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const gsync::ItemRecord* item = grid_->itemAt(index.row());
  if (!item) return;
  // Done items are drawn struck out and in grey in every column.
  if (views::isDone(*item)) {
    option->font.setStrikeOut(true);
    option->palette.setColor(QPalette::Text, QColor(130, 130, 130));
  }
  if (index.column() == ScheduleGrid::kNote) {
    const QFontMetrics metrics(option->font);
    // The note is shortened by base::shortenText to the cell width less 4 pixels, measured with
    // this font. Qt's own eliding is switched off so the text is not cut a second time.
    option->text = QString::fromStdString(base::shortenText(item->note, option->rect.width() - 4, [&](const std::string& s) {
      return metrics.horizontalAdvance(QString::fromStdString(s));
    }));
    option->textElideMode = Qt::ElideNone;
  } else if (index.column() == ScheduleGrid::kTitle) {
    option->rect.adjust(2, 0, 0, 0);
  }
}

void ScheduleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The base class paints the background, selection and text first, so the pictures are drawn on
  // top of them.
  QStyledItemDelegate::paint(painter, option, index);
  const gsync::ItemRecord* item = grid_->itemAt(index.row());
  if (!item) return;
  const QRect cell = option.rect;
  const auto drawCentred = [&](const QPixmap& picture, int dx = 0) {
    if (picture.isNull()) return;
    const QPoint at(cell.left() + (cell.width() - picture.width()) / 2 + dx,
                    cell.top() + (cell.height() - picture.height()) / 2);
    painter->drawPixmap(at, picture);
  };
  switch (index.column()) {
    case ScheduleGrid::kMark:
      drawCentred(keyed(grid_->mark(index.row()) ? QStringLiteral("IMAGE_CHECKCLICK") : QStringLiteral("IMAGE_CHECK")));
      break;
    case ScheduleGrid::kColour: {
      const PictureList* pictures = grid_->pictures();
      if (!pictures) break;
      // The item's own picture wins when it is above 0. Otherwise an open item with a list uses
      // the list's picture, and anything else gets kDoneTask. Tasks are drawn one pixel left of
      // centre.
      int picture = PictureList::kDoneTask;
      if (item->picture > 0) picture = item->picture;
      else if (!views::isDone(*item) && item->list) picture = item->list->picture;
      drawCentred(pictures->picture(picture), views::isTask(*item) ? -1 : 0);
      break;
    }
    case ScheduleGrid::kCategory: {
      const QString name = categoryPictureName(*item);
      if (!name.isEmpty()) {
        const QPixmap picture = keyed(name);
        // The category picture sits 6 pixels from the cell's left edge rather than centred.
        painter->drawPixmap(cell.left() + 6, cell.top() + (cell.height() - picture.height()) / 2, picture);
      }
      break;
    }
    default: break;
  }
}

}  // namespace ui
