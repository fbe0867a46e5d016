/*
 * Draws a month page: a loaded picture with the year, month and long date painted into a copy, a
 * MonthGrid child for the day cells and, in Main style, a strip pixmap describing the hovered
 * cell. showMonth is the path that rebuilds everything: it builds the layout and entries, hands
 * them to the grid, paints the header and strip, and records shown_. The chevron buttons go
 * through moveShownDate, the typed year and month boxes through showTypedDate, and the today
 * button calls showMonth directly. Cell clicks come from the grid's signals to dayClick, which may
 * switch month and click again, and end in daySelected or newEventRequested.
 */
#include "ui/month/month_calendar.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "base/fields.h"
#include "ui/common/resources.h"
#include "ui/common/skin.h"
#include "ui/month/month_grid_widget.h"
#include "ui/month/month_source.h"

namespace ui {
namespace {

// Fixed colours for the header texts, the date box, the strip, and the chevrons plain and hovered.
const QColor kYearColour{242, 101, 34};
const QColor kMonthColour{112, 112, 112};
const QColor kDateColour{71, 67, 67};
const QColor kDateFrame{0, 0, 128};
const QColor kStripColour{242, 242, 242};
const QColor kStripText{32, 35, 32};
const QColor kChevron{150, 140, 165};
const QColor kChevronHover{88, 0, 176};

// A small flat button drawing one chevron (month) or two (year).
class ChevronButton : public QAbstractButton {
 public:
  ChevronButton(bool forward, bool twice, const QString& hint, QWidget* parent)
      : QAbstractButton(parent), forward_(forward), twice_(twice) {
    setToolTip(hint);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // WA_Hover makes hover changes repaint; NoFocus keeps keyboard focus away from the button.
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent* e) override {
    update();
    QAbstractButton::enterEvent(e);
  }
  void leaveEvent(QEvent* e) override {
    update();
    QAbstractButton::leaveEvent(e);
  }

 private:
  void drawChevron(QPainter& p, double cx) const;

  bool forward_;
  bool twice_;
};

void ChevronButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // While hovered, a light rounded background is painted under the chevrons.
  if (underMouse()) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(243, 236, 252));
    // The half-pixel inset keeps the antialiased rounded edge inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  }
  p.setPen(QPen(underMouse() ? kChevronHover : kChevron, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const int count = twice_ ? 2 : 1;
  const double spread = twice_ ? 4.0 : 0.0;
  // Chevrons are centred on the middle: with two on an 18-px button, cx = 9 - 2 = 7 and 9 + 2 =
  // 11; with one, cx = width / 2.
  for (int i = 0; i < count; ++i) drawChevron(p, width() / 2.0 + (i - (count - 1) / 2.0) * spread);
}

// One chevron about x = cx, pointing the way the button goes.
void ChevronButton::drawChevron(QPainter& p, double cx) const {
  const double cy = height() / 2.0;
  const double half = 3.5;
  // A forward chevron at cx = 9 with half = 3.5 has tip = 9 + 1.75 + 0.5 = 11.25 and back = 7.75,
  // so the path runs (7.75, cy - 3.5) to (11.25, cy) to (7.75, cy + 3.5).
  const double tip = forward_ ? cx + half / 2 + 0.5 : cx - half / 2 - 0.5;
  const double back = forward_ ? tip - half : tip + half;
  QPainterPath path;
  path.moveTo(back, cy - half);
  path.lineTo(tip, cy);
  path.lineTo(back, cy + half);
  p.drawPath(path);
}

// The grid of a shown month reaches into the years before and after it.
bool shownYearAllowed(int year) { return year >= 2 && year <= 9998; }

QFont titleFont(bool bold) { return koreanFont(titleFontSize(), bold); }

// Writes text with its top-left corner at (x, y).
void textOut(QPainter& p, int x, int y, const QString& text) {
  // drawText takes a baseline, so the font's ascent is added to turn y into the text's top.
  p.drawText(QPoint(x, y + QFontMetrics(p.font()).ascent()), text);
}

// Writes text centred in the `width` pixels from x, its top at y.
void textCentred(QPainter& p, int x, int width, int y, const QString& text) {
  const int w = QFontMetrics(p.font()).horizontalAdvance(text);
  // Integer halving: text 40 px wide in 146 px from x = 64 starts at 64 + 53 = 117.
  textOut(p, x + (width - w) / 2, y, text);
}

}  // namespace

MonthCalendar::MonthCalendar(QWidget* parent, Style style) : QWidget(parent), style_(style) {
  setObjectName(QStringLiteral("ImgSchedule"));
  // Compact is the picture's height; Main reaches the strip's bottom, 223 + 20 = 243.
  setFixedSize(kWidth, style_ == Style::Compact ? kPictureHeight : kStripTop + kStripHeight);
  setMouseTracking(true);
  base_ = loadPixmap(QStringLiteral("IMAGE_SCHEDULE"));
  // If the picture resource cannot be loaded, a white page of the same size is used so painting
  // still works.
  if (base_.isNull()) {
    base_ = QPixmap(kWidth, kPictureHeight);
    base_.fill(Qt::white);
  }
  picture_ = base_;
  strip_ = QPixmap(kWidth, kStripHeight);
  strip_.fill(kStripColour);

  grid_ = new MonthGrid(this);
  grid_->move(kGridPos);
  // Clicks that arrive while building_ is set are ignored; showMonth makes its own follow-up click
  // after the build.
  connect(grid_, &MonthGrid::cellClicked, this, [this](int cell) {
    if (!building_) dayClick(cell);
  });
  connect(grid_, &MonthGrid::hoverChanged, this, &MonthCalendar::hoverChanged);
  connect(grid_, &MonthGrid::cellMenuRequested, this, &MonthCalendar::dayMenu);
  createButtons();
  createEntryBoxes();
}

MonthCalendar::~MonthCalendar() = default;

void MonthCalendar::createButtons() {
  BtnPrevYear = new ChevronButton(false, true, QStringLiteral("이전 해"), this);
  BtnPrevYear->setGeometry(21, 18, 18, 18);
  BtnNextYear = new ChevronButton(true, true, QStringLiteral("다음 해"), this);
  BtnNextYear->setGeometry(89, 18, 18, 18);
  BtnPrevMonth = new ChevronButton(false, false, QStringLiteral("이전 달"), this);
  BtnPrevMonth->setGeometry(131, 18, 16, 18);
  BtnNextMonth = new ChevronButton(true, false, QStringLiteral("다음 달"), this);
  BtnNextMonth->setGeometry(189, 18, 16, 18);
  // Each button moves from shown_ as it is at click time.
  connect(BtnPrevYear, &QAbstractButton::clicked, this, [this] { moveShownDate(-1, 0, shown_); });
  connect(BtnNextYear, &QAbstractButton::clicked, this, [this] { moveShownDate(1, 0, shown_); });
  connect(BtnPrevMonth, &QAbstractButton::clicked, this, [this] { moveShownDate(0, -1, shown_); });
  connect(BtnNextMonth, &QAbstractButton::clicked, this, [this] { moveShownDate(0, 1, shown_); });

  BtnToday = new QPushButton(QStringLiteral("오늘"), this);
  BtnToday->setGeometry(14, 182, 44, 19);
  BtnToday->setFont(koreanFont(8, true));
  BtnToday->setCursor(Qt::PointingHandCursor);
  BtnToday->setFocusPolicy(Qt::NoFocus);
  BtnToday->setToolTip(QStringLiteral("오늘로 가기"));
  BtnToday->setStyleSheet(QStringLiteral(
      "QPushButton { background: white; color: rgb(88,0,176); border: 1px solid rgb(196,180,222);"
      " border-radius: 3px; padding: 0; }"
      "QPushButton:hover { background: rgb(252,223,255); }"
      "QPushButton:pressed { background: rgb(232,214,250); }"));
  connect(BtnToday, &QPushButton::clicked, this, &MonthCalendar::todayClick);
}

void MonthCalendar::createEntryBoxes() {
  const QString style = QStringLiteral(
      "QLineEdit { border: 1px solid rgb(180,170,200); padding: 0 1px; background: white; }"
      "QLineEdit:focus { background: rgb(223,254,143); }");
  // Each box stays hidden until a press on its area, and the calendar filters its keys to catch
  // Escape.
  auto makeBox = [&](const QRect& area, int maxLength, const QColor& colour) {
    auto* box = new QLineEdit(this);
    box->setGeometry(area);
    box->setMaxLength(maxLength);
    box->setAlignment(Qt::AlignCenter);
    QFont font = titleFont(true);
    box->setFont(font);
    box->setStyleSheet(style + QStringLiteral("QLineEdit { color: %1; }").arg(colour.name()));
    box->installEventFilter(this);
    box->hide();
    return box;
  };
  // The maximum lengths are 4 characters for the year and 2 for the month.
  EdYear = makeBox(kYearArea, 4, kYearColour);
  EdMonth = makeBox(kMonthArea, 2, kMonthColour);
  connect(EdYear, &QLineEdit::returnPressed, this, &MonthCalendar::applyTypedYear);
  connect(EdMonth, &QLineEdit::returnPressed, this, &MonthCalendar::applyTypedMonth);
}

void MonthCalendar::setSource(MonthSource* source) { source_ = source; }

const views::MonthLayout& MonthCalendar::monthLayout() const { return grid_->monthLayout(); }
const views::CellEntries& MonthCalendar::entries() const { return grid_->entries(); }
const std::vector<std::string>& MonthCalendar::cellItems() const { return grid_->entries().cellItems; }

base::DateTime MonthCalendar::cellDate(int cell) const { return views::cellDate(monthLayout(), cell); }

views::TokenInfo MonthCalendar::tokenInfo(const std::string& token) const {
  // Without a source, every token gets a default-constructed TokenInfo.
  return source_ ? source_->tokenInfo(token) : views::TokenInfo{};
}

void MonthCalendar::showMonth(base::DateTime date) {
  // Only the date part is kept, so shown_ compares equal for the same day whatever the time.
  date = base::dateOf(date);
  // Years outside 2 to 9998 are refused and nothing changes.
  if (!shownYearAllowed(base::yearOf(date))) return;
  // building_ stays set until the whole month is built; the grid's click handler checks it.
  building_ = true;
  const views::MonthLayout layout =
      views::monthLayout(base::yearOf(date), base::monthOf(date), base::now());
  const views::CellEntries entries = monthEntries(source_, layout);
  grid_->setMonth(layout, entries, [this](const std::string& token) { return tokenInfo(token); });

  // The date's cell becomes both current and hovered, and the strip describes it.
  const int cell = views::cellOfDay(layout, base::dayOf(date));
  grid_->setCurrentCell(cell);
  grid_->setHoverCell(cell);
  paintHeader(date);
  describeCell(cell);
  // shown_ changes only after a build succeeds; refresh and the navigation methods read it.
  shown_ = date;
  building_ = false;
  // When dayClick asked for this month, the day is clicked again, now that it lies in the shown
  // month.
  if (followUpClick_) dayClick(grid_->currentCell());
}

void MonthCalendar::refresh() {
  // shown_ is 0 until the first showMonth, so refresh does nothing before then.
  if (shown_ != 0) showMonth(shown_);
}

void MonthCalendar::moveShownDate(int years, int months, base::DateTime date) {
  date = base::dateOf(date);
  // A zero move to the same date does nothing; a zero move to another date still shows it, which
  // dayClick relies on.
  if (date == shown_ && years == 0 && months == 0) return;
  // The target is counted in months from year 0: March 2024 moved back one year is 2024 * 12 + 3 -
  // 1 - 12 = 24278, and 24278 / 12 = 2023 is checked before any date is built.
  const long long target = base::yearOf(date) * 12LL + base::monthOf(date) - 1 + years * 12LL + months;
  if (!shownYearAllowed(static_cast<int>(target / 12))) return;
  showMonth(base::incMonth(base::incYear(date, years), months));
}

void MonthCalendar::paintHeader(base::DateTime date) {
  // Starts from the clean picture each time, so the previous month's texts disappear.
  picture_ = base_;
  QPainter p(&picture_);
  p.setRenderHint(QPainter::TextAntialiasing);
  const bool compact = style_ == Style::Compact;
  // The header band is blanked first; the Compact band is smaller.
  p.fillRect(compact ? QRect(13, 17, 200, 20) : QRect(2, 8, 200, 30), Qt::white);

  p.setFont(titleFont(true));
  p.setPen(kYearColour);
  // %.4d pads the year to four digits, so year 987 reads 0987.
  const QString year = QString::asprintf("%.4d년", base::yearOf(date));
  textOut(p, 45, 19, year);
  if (!compact)
    p.fillRect(QRect(45 + QFontMetrics(p.font()).horizontalAdvance(year), 18, 38, 15), Qt::white);
  p.setPen(kMonthColour);
  // The month text is centred in the 39-px band from x = 149.
  textCentred(p, 149, 39, 19, QString::asprintf("%d월", base::monthOf(date)));

  p.setPen(kDateFrame);
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRect(63, 182, 147, 18));  // outline of the 148 x 19 box
  p.fillRect(QRect(64, 183, 146, 17), Qt::white);
  p.setFont(titleFont(false));
  p.setPen(kDateColour);
  const QString text = QString::fromStdString(views::longDateText(date));
  const QFontMetrics metrics(p.font());
  // Centred in the box; the top is moved up for fonts taller than the box.
  const int top = std::min(184, 182 + (19 - metrics.height()) / 2);
  textCentred(p, 64, 146, top, text);
  p.end();
  // Only the picture area is repainted; the strip is left as it is.
  update(QRect(0, 0, kWidth, kPictureHeight));
}

// The compact view has no strip: the grid alone keeps the hover cell.
void MonthCalendar::hoverChanged(int cell) {
  if (style_ == Style::Main) describeCell(cell);
}

void MonthCalendar::describeCell(int cell) {
  // The Compact style has no strip, so there is nothing to describe.
  if (style_ == Style::Compact) return;
  strip_.fill(kStripColour);
  stripText_.clear();
  QPainter p(&strip_);
  int x = 0;
  QStringList texts;
  const std::vector<std::string>& tokens = grid_->tokensOf(cell);
  // Each description adds its pictures left to right, 18 px apart, and one text; the joined texts
  // follow the last picture.
  for (const views::TokenDescription& d :
       views::describeTokens(tokens, [this](const std::string& t) { return tokenInfo(t); })) {
    for (const std::string& name : d.pictures) {
      const QImage image = grid_->picture(name);
      // A picture that fails to load still takes its 18-px slot.
      if (!image.isNull()) p.drawImage(QRect(x + 1, 2, 16, 16), image);
      x += 18;
    }
    texts << QString::fromStdString(d.text);
  }
  if (!texts.isEmpty()) {
    const QFont font = titleFont(false);
    const QFontMetrics metrics(font);
    const std::string joined = texts.join(QStringLiteral(", ")).toStdString();
    // base::shortenText gets the width left after the pictures and a measure in the strip font's
    // pixels.
    stripText_ = QString::fromStdString(base::shortenText(joined, kWidth - x, [&](const std::string& s) {
      return metrics.horizontalAdvance(QString::fromStdString(s));
    }));
    p.setFont(font);
    p.setPen(kStripText);
    const int top = std::min(0, (kStripHeight - metrics.height()) / 2);
    textOut(p, x + 2, top, stripText_);
  }
  p.end();
  // Only the strip area is repainted.
  update(QRect(0, kStripTop, kWidth, kStripHeight));
}

void MonthCalendar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The compact view shows the picture without its transparent corners.
  if (style_ == Style::Main) p.fillRect(rect(), Qt::white);
  // The picture covers the top; the strip is drawn below it at kStripTop.
  p.drawPixmap(0, 0, picture_);
  if (style_ == Style::Main) p.drawPixmap(0, kStripTop, strip_);
}

void MonthCalendar::dayClick(int cell) {
  const views::MonthLayout& layout = monthLayout();
  // Cells outside the grid, or any cell before a month is built (month 0), are ignored.
  if (cell < 0 || cell >= views::kGridCells || layout.month == 0) return;
  if (!views::inShownMonth(layout, cell)) {
    // The other month is shown first; its build clicks the day again.
    followUpClick_ = true;
    moveShownDate(0, 0, cellDate(cell));
    followUpClick_ = false;  // also when the month could not be shown
    return;
  }
  // Cleared here too, because this call may be the follow-up click run from showMonth.
  followUpClick_ = false;
  const base::DateTime date = cellDate(cell);
  // Shows the clicked date so its header date and current cell follow; the same date skips the
  // rebuild.
  moveShownDate(0, 0, date);
  picked_ = date;
  // The cell is looked up again in the layout now shown.
  const int shownCell = views::cellOfDay(monthLayout(), base::dayOf(date));
  if (grid_->hasEntry(shownCell)) {
    QStringList ids;
    for (const std::string& id : views::itemsOfCell(entries(), shownCell))
      if (source_ && source_->findItem(id)) ids << QString::fromStdString(id);
    emit daySelected(date, ids);
  } else if (date > base::dateOf(base::now())) {
    emit newEventRequested(date);
  }
}

void MonthCalendar::dayMenu(int cell, const QPoint& globalPos) {
  // The same guard as dayClick: outside the grid or before any month is built, no menu.
  if (cell < 0 || cell >= views::kGridCells || monthLayout().month == 0) return;
  // The menu's date is the day new events and tasks start on.
  pickCell(cell);
  // picked_ has just been set by pickCell from the valid cell.
  const base::DateTime date = picked_;
  QStringList ids;
  for (const std::string& id : views::itemsOfCell(entries(), cell))
    if (source_ && source_->findItem(id)) ids << QString::fromStdString(id);
  emit dayMenuRequested(date, ids, globalPos);
}

void MonthCalendar::pickCell(int cell) {
  if (cell >= 0 && cell < views::kGridCells && monthLayout().month != 0) picked_ = cellDate(cell);
}

void MonthCalendar::todayClick() {
  const base::DateTime today = base::dateOf(base::now());
  // Cleared so showMonth makes no follow-up click; the dayClick below clicks once.
  followUpClick_ = false;
  showMonth(today);
  // Today's cell lies in the shown month, so dayClick takes the direct path.
  dayClick(views::cellOfDay(monthLayout(), base::dayOf(today)));
}

// ------------------------------------------------------------ year and month entry

void MonthCalendar::mousePressEvent(QMouseEvent* event) {
  // A press on the year or month text opens its box with the shown value; a press elsewhere closes
  // both without applying.
  const QPoint pos = event->position().toPoint();
  if (kYearArea.contains(pos)) {
    showEntryBox(EdYear, EdMonth, base::yearOf(shown_));
  } else if (kMonthArea.contains(pos)) {
    showEntryBox(EdMonth, EdYear, base::monthOf(shown_));
  } else {
    EdYear->hide();
    EdMonth->hide();
  }
  // The base handler still sees every press.
  QWidget::mousePressEvent(event);
}

void MonthCalendar::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const bool entryArea = kYearArea.contains(pos) || kMonthArea.contains(pos);
  setCursor(entryArea ? Qt::PointingHandCursor : Qt::ArrowCursor);
  QWidget::mouseMoveEvent(event);
}

bool MonthCalendar::eventFilter(QObject* watched, QEvent* event) {
  // Escape closes the box without applying it, returns focus to the grid and consumes the key.
  if ((watched == EdYear || watched == EdMonth) && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    static_cast<QWidget*>(watched)->hide();
    grid_->setFocus();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void MonthCalendar::showEntryBox(QLineEdit* box, QLineEdit* other, int value) {
  // Only one box shows at a time.
  other->hide();
  box->setText(QString::number(value));
  box->show();
  box->raise();
  box->setFocus();
  // The whole value is selected, so typing replaces it.
  box->selectAll();
}

void MonthCalendar::applyTypedYear() {
  EdYear->hide();
  bool ok = false;
  // The text is trimmed; text that is not a number leaves the shown month unchanged.
  const int year = EdYear->text().trimmed().toInt(&ok);
  // The shown month and day are kept; a day the typed year lacks, such as 29 February, makes
  // showTypedDate do nothing.
  if (ok) showTypedDate(year, base::monthOf(shown_), base::dayOf(shown_));
}

void MonthCalendar::applyTypedMonth() {
  EdMonth->hide();
  bool ok = false;
  const int month = EdMonth->text().trimmed().toInt(&ok);
  // The shown year and day are kept; for example, a typed month 2 while the 31st is shown gives no
  // date, so nothing changes.
  if (ok) showTypedDate(base::yearOf(shown_), month, base::dayOf(shown_));
}

// A year or month that gives no date (month 13, 31 April, year 0) keeps the
// shown month.
void MonthCalendar::showTypedDate(int year, int month, int day) {
  if (const std::optional<base::DateTime> date = base::tryEncodeDate(year, month, day)) showMonth(*date);
}

}  // namespace ui
