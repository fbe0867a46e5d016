/*
 * Runs the diary window: a calendar picture carrying the DiaryGrid month and a read-only schedule
 * pane, plus an editor for the shown day's diary text. shown_ is the one shown date. showDate
 * recolours everything for its month, refills the grid from MonthSource and the folder's diary
 * days, and loads the day's text, keeping it in savedText_ for comparison. Every way of leaving
 * the day (the arrows, the picker, another cell, find, closing) first passes settleUnsavedText
 * with saveText, and most of them share goToDate. A 4 x 3 DiaryPicker opens over the picture from
 * clicks on the year or month area.
 */
#include "ui/diary/diary_window.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <utility>

#include "sync/cache_store.h"
#include "ui/common/message.h"
#include "ui/common/resources.h"
#include "ui/common/skin.h"
#include "ui/diary/diary_grid.h"
#include "ui/diary/diary_manager.h"
#include "ui/diary/diary_prompts.h"
#include "ui/month/month_source.h"
#include "views/item_views.h"

namespace ui {

// ------------------------------------------------------------ picture and picker

// The calendar picture: draws its pixmap and reports clicks on itself (not
// on its children); the year and month areas show a hand cursor.
class DiaryPicture : public QWidget {
  Q_OBJECT
 public:
  // These areas are in picture coordinates, built from inclusive corner points. kHandArea only
  // changes the cursor; pictureClicked acts on the year and month areas alone.
  static constexpr QRect kYearArea{QPoint(40, 18), QPoint(80, 33)};
  static constexpr QRect kMonthArea{QPoint(155, 18), QPoint(180, 33)};
  static constexpr QRect kHandArea{QPoint(400, 8), QPoint(505, 43)};

  explicit DiaryPicture(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }
  QPixmap picture;

 signals:
  void clicked(const QPoint& pos);

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The pixmap comes from paintPicture. Before the first paintPicture call it is null and
    // nothing is drawn.
    p.drawPixmap(0, 0, picture);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    const QPoint pos = event->position().toPoint();
    const bool hand = kYearArea.contains(pos) || kMonthArea.contains(pos) || kHandArea.contains(pos);
    setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) emit clicked(event->position().toPoint());
    event->accept();  // the window is not dragged by its calendar
  }
};

// Twelve choices, 4 x 3: years "%d년" or months "%d월".
class DiaryPicker : public QWidget {
  Q_OBJECT
 public:
  static constexpr QSize kCell{62, 28};

  explicit DiaryPicker(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    // The extra pixel keeps a grey line visible at the right and bottom. Cells are painted one
    // pixel in from their top-left corner over the grey fill, so the grey shows as grid lines.
    setFixedSize(kCell.width() * 4 + 1, kCell.height() * 3 + 1);
    hide();
  }
  void open(const QStringList& texts, const QList<int>& values, int selected) {
    texts_ = texts;
    values_ = values;
    selected_ = selected;
    hover_ = -1;
    show();
    raise();
    update();
  }
  // QList::value returns 0 for an index outside the list.
  int valueAt(int index) const { return values_.value(index); }
  QRect cellRect(int index) const {
    // Cells run four to a row. For example, index 5 is column 1, row 1, at (62, 28).
    return {(index % 4) * kCell.width(), (index / 4) * kCell.height(), kCell.width(), kCell.height()};
  }

 signals:
  void chosen(int value);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::pair<QColor, QColor> cellColours(bool selected, bool hovered) const;
  int indexAt(const QPoint& pos) const;
  QStringList texts_;
  QList<int> values_;
  int selected_ = -1;
  int hover_ = -1;
};

void DiaryPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(160, 160, 160));
  for (int i = 0; i < texts_.size(); ++i) {
    const bool selected = i == selected_, hovered = i == hover_;
    const auto [back, text] = cellColours(selected, hovered);
    const QRect r = cellRect(i).adjusted(1, 1, 0, 0);
    p.fillRect(r, back);
    p.setFont(koreanFont(9, selected || hovered));
    p.setPen(text);
    p.drawText(r, Qt::AlignCenter, texts_[i]);
  }
}

// Background and text of a cell.
std::pair<QColor, QColor> DiaryPicker::cellColours(bool selected, bool hovered) const {
  // A cell that is both selected and hovered takes the palette's highlight colours. A cell that is
  // only selected keeps a pale background with highlight-coloured text.
  if (selected && hovered) return {palette().color(QPalette::Highlight), palette().color(QPalette::HighlightedText)};
  if (selected) return {QColor(245, 252, 254), palette().color(QPalette::Highlight)};
  if (hovered) return {QColor(255, 232, 255), QColor(255, 0, 128)};
  return {Qt::white, Qt::black};
}

void DiaryPicker::mouseMoveEvent(QMouseEvent* event) {
  const int index = indexAt(event->position().toPoint());
  if (index != hover_) {
    hover_ = index;
    update();
  }
}

void DiaryPicker::leaveEvent(QEvent*) {
  hover_ = -1;
  update();
}

void DiaryPicker::mousePressEvent(QMouseEvent* event) {
  const int index = indexAt(event->position().toPoint());
  event->accept();
  if (index < 0) return;
  hide();
  // The picker hides before emitting, so it is gone even when the handler stops at a Cancel.
  emit chosen(values_[index]);
}

int DiaryPicker::indexAt(const QPoint& pos) const {
  if (!rect().contains(pos)) return -1;
  // For example, the point (130, 40) is row 1, column 2, which is index 6. Indexes past the last
  // text give -1.
  const int index = (pos.y() / kCell.height()) * 4 + pos.x() / kCell.width();
  return index < texts_.size() ? index : -1;
}

namespace {

constexpr int kPictureWidth = 518;
constexpr int kPictureHeight = 416;
constexpr QPoint kPicturePos{18, 38};
constexpr QPoint kGridPos{14, 53};
constexpr QRect kBand{14, 345, kPictureWidth - 28, 62};
constexpr QPoint kPickerPos{38, 36};
const QColor kYearColour{242, 101, 34};
const QColor kMonthTextColour{112, 112, 112};
const QColor kClientColour{242, 242, 242};

// The grid stays within years whose neighbouring months have dates.
bool yearAllowed(int year) { return year >= 2 && year <= 9998; }

QFont titleFont(bool bold) { return koreanFont(titleFontSize(), bold); }

void textCentred(QPainter& p, int x, int width, int y, const QString& text) {
  const QFontMetrics metrics(p.font());
  // The text is centred in the width from x; y is the top of the text, so the ascent is added to
  // reach the baseline.
  p.drawText(QPoint(x + (width - metrics.horizontalAdvance(text)) / 2, y + metrics.ascent()), text);
}

QPushButton* textButton(const QString& text, QWidget* parent, const QRect& geometry, const QString& hint = {}) {
  auto* b = new QPushButton(text, parent);
  b->setFont(koreanFont(9));
  b->setGeometry(geometry);
  if (!hint.isEmpty()) b->setToolTip(hint);
  return b;
}

// Small navigation buttons over the picture: "<<", "<", ">", ">>".
QPushButton* arrowButton(const QString& text, const QString& hint, QWidget* parent, int x) {
  auto* b = new QPushButton(text, parent);
  b->setGeometry(x, 16, 20, 19);
  b->setFont(koreanFont(8, true));
  b->setToolTip(hint);
  b->setCursor(Qt::PointingHandCursor);
  b->setFocusPolicy(Qt::NoFocus);
  b->setStyleSheet(QStringLiteral(
      "QPushButton { background: white; color: rgb(112,112,112); border: 1px solid rgb(200,200,200);"
      " border-radius: 3px; padding: 0; }"
      "QPushButton:hover { background: rgb(252,223,255); }"));
  return b;
}

const QString kDamagedText = QStringLiteral(
    "이 날의 일기 파일에 읽을 수 없는 줄이 있습니다. 읽을 수 있는 줄만 보이며, 파일이 덮이지 않도록 고칠 수 없습니다.");

// The schedule pane leaves out the link and the attendees of an event; the
// attendee lines are the last of an event's description.
std::vector<std::string> paneLines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    // Everything from the first attendee line onward is left out, while link lines are skipped
    // wherever they appear before it.
    if (line.rfind("참석자: ", 0) == 0) break;
    if (line.rfind("링크: ", 0) == 0) continue;
    out.push_back(line);
  }
  return out;
}

}  // namespace

QColor calendarColour(const QString& name) {
  // The table is built once from the CALENDAR_COLOR resource, which holds name=colour lines. A
  // line with nothing before '=' or with an invalid colour is skipped, and a later line with the
  // same name replaces an earlier one.
  static const QHash<QString, QColor> colours = [] {
    QHash<QString, QColor> map;
    for (const QString& line : loadTextResource(QStringLiteral("CALENDAR_COLOR"))) {
      const int eq = line.indexOf(QLatin1Char('='));
      if (eq <= 0) continue;
      const QColor colour(line.mid(eq + 1).trimmed());
      if (colour.isValid()) map.insert(line.left(eq).trimmed(), colour);
    }
    return map;
  }();
  // Any name not in the table gets mid grey.
  return colours.value(name, QColor(128, 128, 128));
}

// This gives the first of the twelve years the picker lists. For example, with shown year 100 and
// current year 110 the list is 95..106, with the shown year sixth; with shown 108 or 110 and
// current 110 the list is 99..110, ending at the later of the two years.
int firstPickerYear(int shownYear, int currentYear) {
  if (currentYear >= shownYear + 6) return shownYear - 5;
  if (shownYear < currentYear) return currentYear - 11;
  return shownYear - 11;
}

// ------------------------------------------------------------ window

DiaryWindow::DiaryWindow(const std::string& diaryFolder, MonthSource* source, StoreGetter store,
                     QWidget* parent)
    : SkinnedWindow(QStringLiteral("나의 일기장"), kMainBarColour, kClientColour, kMinimise | kClose, parent),
      folder_(diaryFolder),
      source_(source),
      store_(std::move(store)) {
  setObjectName(QStringLiteral("TFrmDiary"));
  setWindowModality(Qt::ApplicationModal);
  setFont(koreanFont(9));
  setFixedSize(kWidth, kHeight);
  // The folder is made to exist before anything reads or lists its days.
  folder_.ensureExists();
  createControls();
  // The window opens on today's date.
  showDate(base::dateOf(base::now()));
}

DiaryWindow::~DiaryWindow() = default;

void DiaryWindow::createControls() {
  ImgCal = buildPicture();
  buildNavigationButtons();
  PnlPicker = buildPicker();
  const int row = kPicturePos.y() + kPictureHeight + 8;
  buildSearchRow(row);
  MmDiary = buildDiaryEditor(row + 30);
  BtnOk = textButton(QStringLiteral("확인(&O)"), this, QRect(kWidth - 18 - 84, kHeight - 37, 84, 27));
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnOk->setIcon(QIcon(loadPixmap(QStringLiteral("IMAGE_OK"))));
  connect(BtnOk, &QPushButton::clicked, this, &QWidget::close);
}

// The calendar picture with the month grid and the day's schedule band on it.
DiaryPicture* DiaryWindow::buildPicture() {
  auto* picture = new DiaryPicture(this);
  picture->setObjectName(QStringLiteral("ImgCal"));
  picture->setGeometry(QRect(kPicturePos, QSize(kPictureWidth, kPictureHeight)));
  connect(picture, &DiaryPicture::clicked, this, &DiaryWindow::pictureClicked);

  SgDate = new DiaryGrid(picture);
  SgDate->setObjectName(QStringLiteral("SgDate"));
  SgDate->move(kGridPos);
  connect(SgDate, &MonthGrid::cellClicked, this, &DiaryWindow::dayClick);

  MmDaily = new QPlainTextEdit(picture);
  MmDaily->setObjectName(QStringLiteral("MmDaily"));
  MmDaily->setReadOnly(true);
  MmDaily->setGeometry(kBand.adjusted(4, 4, -4, -4));
  MmDaily->setFrameShape(QFrame::NoFrame);
  MmDaily->setFont(koreanFont(9));
  return picture;
}

void DiaryWindow::buildNavigationButtons() {
  BtnPrevYear = arrowButton(QStringLiteral("«"), QStringLiteral("이전 해"), ImgCal, 16);
  BtnNextYear = arrowButton(QStringLiteral("»"), QStringLiteral("다음 해"), ImgCal, 88);
  BtnPrevMonth = arrowButton(QStringLiteral("‹"), QStringLiteral("이전 달"), ImgCal, 127);
  BtnNextMonth = arrowButton(QStringLiteral("›"), QStringLiteral("다음 달"), ImgCal, 190);
  BtnToday = arrowButton(QStringLiteral("오늘"), QStringLiteral("오늘로 가기"), ImgCal, 216);
  BtnToday->resize(40, 19);
  const std::pair<QAbstractButton*, const char*> names[] = {{BtnPrevYear, "BtnPrevYear"},
                                                            {BtnNextYear, "BtnNextYear"},
                                                            {BtnPrevMonth, "BtnPrevMonth"},
                                                            {BtnNextMonth, "BtnNextMonth"},
                                                            {BtnToday, "BtnToday"}};
  for (const auto& [button, name] : names) button->setObjectName(QString::fromLatin1(name));
  connect(BtnPrevYear, &QAbstractButton::clicked, this, [this] { stepMonths(-1, 0); });
  connect(BtnNextYear, &QAbstractButton::clicked, this, [this] { stepMonths(1, 0); });
  connect(BtnPrevMonth, &QAbstractButton::clicked, this, [this] { stepMonths(0, -1); });
  connect(BtnNextMonth, &QAbstractButton::clicked, this, [this] { stepMonths(0, 1); });
  connect(BtnToday, &QAbstractButton::clicked, this, [this] { goToDate(base::now()); });
}

void DiaryWindow::stepMonths(int years, int months) {
  // target counts months from year 0, so target / 12 is the destination year, and it is checked
  // before incYear and incMonth run. For example, the twelfth month of 9998 plus one month gives
  // 9999 * 12, which is year 9999, so the step is refused.
  const long long target = base::yearOf(shown_) * 12LL + base::monthOf(shown_) - 1 + years * 12LL + months;
  if (!yearAllowed(static_cast<int>(target / 12))) return;
  goToDate(base::incMonth(base::incYear(shown_, years), months));
}

DiaryPicker* DiaryWindow::buildPicker() {
  auto* picker = new DiaryPicker(ImgCal);
  picker->setObjectName(QStringLiteral("PnlPicker"));
  picker->move(kPickerPos);
  connect(picker, &DiaryPicker::chosen, this, &DiaryWindow::pickerChosen);
  return picker;
}

// "다이어리:", the search line, find and save.
void DiaryWindow::buildSearchRow(int row) {
  LblSearch = new QLabel(QStringLiteral("다이어리:"), this);
  LblSearch->setObjectName(QStringLiteral("LblSearch"));
  LblSearch->setFont(koreanFont(9));
  LblSearch->setGeometry(18, row, 62, 23);
  EdSearch = new QLineEdit(this);
  EdSearch->setObjectName(QStringLiteral("EdSearch"));
  EdSearch->setFont(koreanFont(9));
  EdSearch->setGeometry(80, row, 276, 23);
  EdSearch->setStyleSheet(QStringLiteral("QLineEdit:focus { background: rgb(223,254,143); }"));
  connect(EdSearch, &QLineEdit::returnPressed, this, [this] {
    if (!EdSearch->text().isEmpty()) find();
  });
  BtnFind = textButton(QStringLiteral("찾기"), this, QRect(362, row - 1, 84, 25),
                       QStringLiteral("단어가 포함된 일기찾기"));
  BtnFind->setObjectName(QStringLiteral("BtnFind"));
  BtnFind->setIcon(QIcon(loadPixmap(QStringLiteral("IMAGE_SEARCH"))));
  connect(BtnFind, &QPushButton::clicked, this, &DiaryWindow::find);
  BtnSave = textButton(QStringLiteral("저장"), this, QRect(452, row - 1, 84, 25), QStringLiteral("일기 저장"));
  BtnSave->setObjectName(QStringLiteral("BtnSave"));
  BtnSave->setIcon(QIcon(loadPixmap(QStringLiteral("IMAGE_SAVE"))));
  connect(BtnSave, &QPushButton::clicked, this, &DiaryWindow::saveText);
}

QPlainTextEdit* DiaryWindow::buildDiaryEditor(int top) {
  auto* editor = new QPlainTextEdit(this);
  editor->setObjectName(QStringLiteral("MmDiary"));
  editor->setFont(koreanFont(10));
  editor->setGeometry(18, top, kPictureWidth, kHeight - top - 45);
  editor->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid rgb(200,200,200); background: white; }"));
  connect(editor, &QPlainTextEdit::textChanged, this, &DiaryWindow::limitEditor);
  return editor;
}

void DiaryWindow::execModal() {
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  runModal(MmDiary);
}

QColor DiaryWindow::captionColour() const {
  // The month colour is darkened 25% toward black, then halfway again. The result is the caption
  // colour and also the manager's bar colour.
  return blendColour(blendColour(monthColour_, Qt::black, 25), Qt::black, 50);
}

// Blending 92% toward white gives a pale tint of the month for the schedule pane.
QColor DiaryWindow::paneColour() const { return blendColour(monthColour_, Qt::white, 92); }

void DiaryWindow::repaintBackground() {
  frame_ = paintCaptionIcon(QStringLiteral("IMAGE_DIARY"), captionTitle(), width(), height(),
                            captionColour(), kClientColour, captionColour().darker(160));
  update();
}

void DiaryWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, frame_);
}

// The user's text is the editor's; the limit refuses growth past it, so a
// longer text written by the manager still loads whole.
void DiaryWindow::limitEditor() {
  const QString text = MmDiary->toPlainText();
  // Only growth past kEditorLimit is refused. Edits that shorten an over-long text loaded by
  // loadDay still go through.
  if (text.size() > kEditorLimit && text.size() > lastEditorText_.size()) {
    // Signals are blocked so that restoring the old text does not run limitEditor again.
    const QSignalBlocker blocker(MmDiary);
    // The cursor is moved back by the number of characters just added, so it lands where the
    // insertion began. For example, a 5-character paste that leaves the cursor at 105 returns it
    // to 100.
    const int position = MmDiary->textCursor().position() - (text.size() - lastEditorText_.size());
    MmDiary->setPlainText(lastEditorText_);
    QTextCursor cursor = MmDiary->textCursor();
    cursor.setPosition(qBound(0, position, static_cast<int>(lastEditorText_.size())));
    MmDiary->setTextCursor(cursor);
    return;
  }
  // The accepted text becomes the baseline that the next change is measured against.
  lastEditorText_ = text;
}

bool DiaryWindow::isTextModified() const { return !dayDamaged_ && MmDiary->toPlainText() != savedText_; }

bool DiaryWindow::saveText() {
  if (dayDamaged_) return false;  // the readable part would replace the whole file
  const QString text = MmDiary->toPlainText();
  if (!acceptLostCharacters(this, text)) {
    MmDiary->setFocus();
    return false;
  }
  const int day = base::dayNumber(shown_);
  // A Deleted result needs nothing special here. The grid refresh below takes the diary mark off
  // an emptied day.
  if (folder_.saveDay(day, text.toStdString()) == diary::SaveResult::Failed) {
    showWarning(this, QStringLiteral("일기를 저장하지 못했습니다: %1").arg(QString::fromStdString(folder_.path())));
    MmDiary->setFocus();
    return false;
  }
  savedText_ = text;
  // The diary days are read again so the grid's diary mark follows the save. The lookup is the
  // same one showDate builds.
  SgDate->setDiary([this](const std::string& t) { return source_ ? source_->tokenInfo(t) : views::TokenInfo{}; },
                   [this] {
                     const std::vector<int> days = folder_.days();
                     return std::set<int>(days.begin(), days.end());
                   }());
  return true;
}

bool DiaryWindow::goToDate(base::DateTime date) {
  // A Cancel, or a save that did not happen, keeps the current date shown.
  if (!settleUnsavedText(this, isTextModified(), [this] { return saveText(); })) return false;
  showDate(date);
  return true;
}

void DiaryWindow::showDate(base::DateTime date) {
  // The time of day is dropped, so the comparisons with cell dates in dayClick match.
  date = base::dateOf(date);
  // A date outside the allowed years leaves the window showing what it showed before.
  if (!yearAllowed(base::yearOf(date))) return;
  PnlPicker->hide();
  MmDaily->clear();
  shown_ = date;
  // The month number, "1" to "12", is the name looked up in the colour table.
  monthColour_ = calendarColour(QString::number(base::monthOf(date)));
  QPalette pane = MmDaily->palette();
  pane.setColor(QPalette::Base, paneColour());
  MmDaily->setPalette(pane);
  MmDaily->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; }").arg(paneColour().name()));
  repaintBackground();
  paintPicture();

  const views::MonthLayout layout = views::monthLayout(base::yearOf(date), base::monthOf(date), base::now());
  const views::CellEntries entries = monthEntries(source_, layout);
  const auto lookup = [this](const std::string& token) {
    return source_ ? source_->tokenInfo(token) : views::TokenInfo{};
  };
  SgDate->setMonth(layout, entries, lookup);
  const std::vector<int> days = folder_.days();
  SgDate->setDiary(lookup, std::set<int>(days.begin(), days.end()));
  // The shown day becomes the grid's current cell, and any hover is cleared.
  const int cell = views::cellOfDay(layout, base::dayOf(date));
  SgDate->setCurrentCell(cell);
  SgDate->setHoverCell(-1);
  // The text is loaded last, after the grid and the colours are set for the new date.
  loadDay();
}

void DiaryWindow::loadDay() {
  const diary::DayText day = folder_.readDay(base::dayNumber(shown_));
  dayDamaged_ = day.damaged;
  savedText_ = QString::fromStdString(day.text);
  {
    // Signals are blocked and lastEditorText_ is set directly. This way limitEditor never sees the
    // load, and a text longer than kEditorLimit loads whole.
    const QSignalBlocker blocker(MmDiary);
    MmDiary->setPlainText(savedText_);
  }
  lastEditorText_ = savedText_;
  MmDiary->setReadOnly(dayDamaged_);
  // showDate cleared the pane just before this, so the damage notice stands alone until
  // fillSchedulePane adds the schedule after it.
  if (dayDamaged_) MmDaily->setPlainText(kDamagedText);
}

void DiaryWindow::paintPicture() {
  const QColor m = monthColour_;
  QPixmap picture(kPictureWidth, kPictureHeight);
  picture.fill(m);
  QPainter p(&picture);
  p.setRenderHint(QPainter::TextAntialiasing);
  // The month colour shows as a 2-pixel border around a white picture, with the schedule band
  // filled in the month colour.
  p.fillRect(QRect(2, 2, kPictureWidth - 4, kPictureHeight - 4), Qt::white);
  p.fillRect(kBand, m);

  p.setFont(titleFont(true));
  p.fillRect(QRect(38, 18, 50, 15), Qt::white);
  p.setPen(kYearColour);
  // %.4d pads the year with zeros to four digits.
  textCentred(p, 38, 47, 16, QString::asprintf("%.4d년", base::yearOf(shown_)));
  p.setPen(kMonthTextColour);
  textCentred(p, 149, 39, 16, QString::asprintf("%d월", base::monthOf(shown_)));

  static const char* const kNames[] = {"일", "월", "화", "수", "목", "금", "토"};
  const QColor light = blendColour(m, Qt::white, 40);
  p.setFont(koreanFont(9, true));
  for (int column = 0; column < views::kGridColumns; ++column) {
    const QRect r(14 + column * DiaryGrid::kCellSize.width(), 34, DiaryGrid::kCellSize.width(), 19);
    // Sunday and Saturday take their colours from the table. The weekday columns alternate between
    // the month colour (odd columns) and its lightened form (even columns).
    const QColor fill = column == 0   ? calendarColour(QStringLiteral("sun"))
                        : column == 6 ? calendarColour(QStringLiteral("sat"))
                        : column % 2  ? m
                                      : light;
    p.fillRect(r, fill);
    const QString name = QString::fromUtf8(kNames[column]);
    p.setPen(QColor(0, 0, 128));
    // A dark copy of the name one pixel down and to the right sits under the white name as a
    // shadow.
    p.drawText(r.translated(1, 1), Qt::AlignCenter, name);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, name);
  }
  p.end();
  ImgCal->picture = picture;
  ImgCal->update();
}

void DiaryWindow::dayClick(int cell) {
  const views::MonthLayout& layout = SgDate->monthLayout();
  if (cell < 0 || cell >= views::kGridCells || layout.month == 0) return;
  const base::DateTime date = views::cellDate(layout, cell);
  // The question is asked only when moving to another date, so clicking the shown day again never
  // asks. On Cancel, the grid selection goes back to the shown day.
  if (date != shown_ && !settleUnsavedText(this, isTextModified(), [this] { return saveText(); })) {
    SgDate->setCurrentCell(views::cellOfDay(layout, base::dayOf(shown_)));
    return;
  }
  // The view is redrawn when the date changes or when the cell belongs to a neighbouring month,
  // which moves the grid to that month.
  if (date != shown_ || !views::inShownMonth(layout, cell)) showDate(date);
  // The cell is looked up again, because showDate may have replaced the layout with another
  // month's.
  fillSchedulePane(views::cellOfDay(SgDate->monthLayout(), base::dayOf(date)));
}

void DiaryWindow::fillSchedulePane(int cell) {
  QStringList lines;
  // The damage notice comes first, followed by a blank line, before any schedule lines.
  if (dayDamaged_) lines << kDamagedText << QString();
  const std::vector<std::string> items = views::itemsOfCell(SgDate->entries(), cell);
  for (const std::string& token : SgDate->tokensOf(cell)) {
    // Without a source no token can be resolved, so the pane keeps only the damage notice, if
    // there is one.
    if (!source_) break;
    const views::TokenInfo info = source_->tokenInfo(token);
    // A holiday token is shown as its text whether or not it is one of the cell's items.
    if (info.type == views::TokenInfo::Type::Holiday) {
      lines << QString::fromStdString(info.text);
      continue;
    }
    // Only tokens that are items of this cell get a detail block.
    if (std::find(items.begin(), items.end(), token) == items.end()) continue;
    gsync::ItemRecord* item = source_->findItem(token);
    if (!item) continue;
    std::vector<std::string> detail = {"일정: " + item->title};
    gsync::CacheStore* store = store_ ? store_() : nullptr;
    // When a cached copy of the item is found, its full detail is shown, trimmed by paneLines;
    // otherwise the pane shows only the title line.
    if (store && item->list)
      if (const std::optional<gsync::Json> cached = views::findCachedItem(store->folder(), item->list->id, item->id))
        detail = paneLines(views::detailText(*cached, *item).lines);
    for (const std::string& line : detail) lines << QString::fromStdString(line);
  }
  MmDaily->setPlainText(lines.join(QLatin1Char('\n')));
  // The pane scrolls back to the top so the first lines are in view.
  MmDaily->verticalScrollBar()->setValue(0);
}

void DiaryWindow::pictureClicked(const QPoint& pos) {
  // Any click while the picker is open only closes it.
  if (PnlPicker->isVisible()) {
    PnlPicker->hide();
    return;
  }
  if (DiaryPicture::kYearArea.contains(pos))
    openPicker(true);
  else if (DiaryPicture::kMonthArea.contains(pos))
    openPicker(false);
}

void DiaryWindow::openPicker(bool years) {
  pickingYears_ = years;
  QStringList texts;
  QList<int> values;
  int selected = -1;
  if (years) {
    const int shownYear = base::yearOf(shown_);
    const int first = firstPickerYear(shownYear, base::yearOf(base::now()));
    for (int i = 0; i < 12; ++i) {
      texts << QStringLiteral("%1년").arg(first + i);
      values << first + i;
      if (first + i == shownYear) selected = i;
    }
  } else {
    for (int month = 1; month <= 12; ++month) {
      texts << QStringLiteral("%1월").arg(month);
      values << month;
    }
    selected = base::monthOf(shown_) - 1;
  }
  // The month picker opens 100 pixels to the right of where the year picker opens.
  PnlPicker->move(years ? kPickerPos : kPickerPos + QPoint(100, 0));
  PnlPicker->open(texts, values, selected);
}

// A day the chosen month lacks (the 31st in April) becomes the month's last.
void DiaryWindow::pickerChosen(int value) {
  const int year = pickingYears_ ? value : base::yearOf(shown_);
  const int month = pickingYears_ ? base::monthOf(shown_) : value;
  if (!yearAllowed(year) || month < 1 || month > 12) return;
  // For example, the 29th moved to a February with 28 days becomes the 28th.
  const int day = std::min(base::dayOf(shown_), base::daysInMonth(year, month));
  goToDate(base::encodeDate(year, month, day));
}

void DiaryWindow::find() {
  if (!settleUnsavedText(this, isTextModified(), [this] { return saveText(); })) return;
  // The manager gets the trimmed search text and uses the caption colour for its bar.
  DiaryManagerWindow manager(folder_.path(), EdSearch->text().trimmed(), captionColour(), this);
  const std::optional<base::DateTime> chosen = manager.execModal();
  // The manager may have changed or deleted the shown day.
  showDate(chosen ? *chosen : shown_);
}

void DiaryWindow::closeEvent(QCloseEvent* event) {
  // Closing is cancelled when the unsaved-text question is cancelled or its save did not happen.
  if (!settleUnsavedText(this, isTextModified(), [this] { return saveText(); })) {
    event->ignore();
    return;
  }
  SkinnedWindow::closeEvent(event);
}

}  // namespace ui

#include "diary_window.moc"
