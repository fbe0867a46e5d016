/*
 * Builds a recurrence rule by letting the user tick boxes on four tabs (daily, weekly, monthly,
 * yearly) above shared end options, and reports the result in a status line. The constructor
 * builds every panel once and then calls showChoice, which writes a views::RecurrenceChoice into
 * the widgets and shows only the panels of its tab. Each later edit calls rebuild, which reads
 * every widget back through choice(), turns it into rule text with views::buildRule and shows
 * views::recurrenceStatus of that text. The showing_ flag blocks rebuild and the click handlers
 * while the code itself is setting widgets, so one pass ends in a single status update.
 * editRecurrence runs the window modally and returns the rule only after OK.
 */
#include "ui/calendar/recurrence_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "ui/common/skin.h"

// The boxes of a group are named after the group with their number from 1:
// "ChkDailyMonth1" is January, "ChkWeeky1" Monday, "ChkMonthLeft9" the second
// row's Tuesday, "ChkMonthDayLast31" the month's last day.

namespace ui {
namespace {

const QColor kRecurrenceBarColour{70, 120, 190};
// The layout's top margin is this plus 6, so 36 pixels are left above the first panel for the
// skinned caption.
constexpr int kCaptionHeight = 30;

// Index 0 is Monday; the weekly box, both weekday rows and the ordinal-grid columns all take their
// captions from this order.
const char* const kWeekdayWords[7] = {"월", "화", "수", "목", "금", "토", "일"};
// Indexed by the tab number in showChoice, so the order must match the tab bar's order.
const char* const kUnitWords[4] = {"일", "주", "개월", "년"};
// Row labels of the left ordinal grid, counted from the month's start; the right grid's rows count
// back from its end, so its last row is the last week.
const char* const kLeftRows[5] = {"첫번째주", "두번째주", "세번째주", "네번째주", "다섯번째"};
const char* const kRightRows[5] = {"다섯번째", "네번째", "세번째", "두번째", "마지막"};

// The tables hold UTF-8 byte strings, so each caption goes through this before it reaches a
// widget.
QString word(const char* text) { return QString::fromUtf8(text); }

// Keeps only the calendar date of the value; any time of day is dropped.
QDate qdateOf(base::DateTime value) {
  const base::Date d = base::decodeDate(value);
  return QDate(d.year, d.month, d.day);
}

base::DateTime dateOfQ(const QDate& date) { return base::encodeDate(date.year(), date.month(), date.day()); }

// N is deduced from both arrays, so a box group and a choice field of different sizes fail to
// compile.
template <std::size_t N>
void readBoxes(QCheckBox* const (&boxes)[N], std::array<bool, N>& out) {
  for (std::size_t i = 0; i < N; ++i) out[i] = boxes[i]->isChecked();
}

template <std::size_t N>
void setBoxes(QCheckBox* const (&boxes)[N], const std::array<bool, N>& in) {
  for (std::size_t i = 0; i < N; ++i) boxes[i]->setChecked(in[i]);
}

// Each setChecked here emits toggled and so reaches rebuild; callers set showing_ first so the
// status is rebuilt once at the end instead.
template <std::size_t N>
void clearBoxes(QCheckBox* const (&boxes)[N]) {
  for (QCheckBox* box : boxes) box->setChecked(false);
}

template <std::size_t N>
bool anyChecked(QCheckBox* const (&boxes)[N]) {
  for (QCheckBox* box : boxes)
    if (box->isChecked()) return true;
  return false;
}

// The number fields take at most four characters of free text; the text goes into the choice as a
// string, unchecked here.
QLineEdit* numberBox(QWidget* parent, const char* name, int width) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setFixedWidth(width);
  edit->setMaxLength(4);
  edit->setAlignment(Qt::AlignRight);
  return edit;
}

}  // namespace

// The first choice is the monthly tab prepared from the start date; when views::choiceFromRule can
// read currentRule, its choice replaces it.
RecurrenceWindow::RecurrenceWindow(base::DateTime start, bool timed, const std::string& currentRule, QWidget* parent)
    : SkinnedWindow(QStringLiteral("반복 설정"), kRecurrenceBarColour, kMainClientColour, kClose, parent),
      start_(base::dateOf(start) + base::timeOf(start)),
      timed_(timed) {
  setObjectName(QStringLiteral("TFrmRecurr"));
  setWindowModality(Qt::ApplicationModal);
  // editRecurrence keeps the window on the stack and reads rule() after it closes, so the window
  // must not delete itself on close.
  setAttribute(Qt::WA_DeleteOnClose, false);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, kCaptionHeight + 6, 10, 8);
  layout->setSpacing(6);
  // With a fixed size constraint the window takes its layout's size hint, so it grows and shrinks
  // as showChoice swaps the panels.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // buildTopPanel adds its panel to layout() itself, so it must run after the layout exists and
  // before the tab bar is added.
  buildTopPanel();
  MDTabSet = new QTabBar(this);
  MDTabSet->setObjectName(QStringLiteral("MDTabSet"));
  for (const char* tab : {"매일", "매주", "매월", "매년"}) MDTabSet->addTab(word(tab));
  layout->addWidget(MDTabSet);

  buildDailyPanel();
  buildWeeklyPanel();
  buildMonthlyPanel();
  buildYearlyPanel();
  buildDayGrids();
  // All five panels sit in the layout; showChoice hides those of other tabs, and PnDays serves
  // both the monthly and the yearly tab.
  for (QWidget* panel : {PnDaily, PnWeekly, PnMonthly, PnYearly, PnDays}) layout->addWidget(panel);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  BtnOk = new QPushButton(QStringLiteral("확인(&O)"), this);
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  BtnCancel = new QPushButton(QStringLiteral("취소(&C)"), this);
  BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
  buttons->addWidget(BtnOk);
  buttons->addWidget(BtnCancel);
  layout->addLayout(buttons);

  StatusBar = new QLabel(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setFrameShape(QFrame::StyledPanel);
  StatusBar->setFixedWidth(560);
  StatusBar->setWordWrap(true);
  StatusBar->setMinimumHeight(22);
  layout->addWidget(StatusBar);

  connect(BtnOk, &QPushButton::clicked, this, &RecurrenceWindow::confirm);
  connect(BtnCancel, &QPushButton::clicked, this, &QWidget::close);
  // The skinned window's own confirm and cancel signals do the same as the two buttons.
  connect(this, &SkinnedWindow::confirmed, this, &RecurrenceWindow::confirm);
  connect(this, &SkinnedWindow::cancelled, this, &QWidget::close);
  connect(MDTabSet, &QTabBar::currentChanged, this, &RecurrenceWindow::tabSelected);

  views::RecurrenceChoice initial;
  initial.timed = timed_;
  views::selectTab(initial, views::RecurrenceTab::Monthly, start_);
  if (auto held = views::choiceFromRule(currentRule, start_, timed_)) initial = *held;
  showChoice(initial);
}

// Every box made here rebuilds the status when toggled, whether by the user or by code.
QCheckBox* RecurrenceWindow::addBox(QWidget* parent, const QString& objectName, const QString& caption) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(objectName);
  connect(box, &QCheckBox::toggled, this, &RecurrenceWindow::rebuild);
  return box;
}

void RecurrenceWindow::buildTopPanel() {
  auto* top = new QWidget(this);
  top->setObjectName(QStringLiteral("PnTop"));
  auto* row = new QHBoxLayout(top);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new QLabel(QStringLiteral("시작일:"), top));
  DateStart = new QDateEdit(qdateOf(start_), top);
  DateStart->setObjectName(QStringLiteral("DateStart"));
  DateStart->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  DateStart->setReadOnly(true);
  DateStart->setButtonSymbols(QAbstractSpinBox::NoButtons);
  row->addWidget(DateStart);
  row->addSpacing(10);
  LbInterval = new QLabel(QStringLiteral("간격:"), top);
  row->addWidget(LbInterval);
  EdInterval = numberBox(top, "EdInterval", 44);
  row->addWidget(EdInterval);
  LbIntervalUnit = new QLabel(top);
  LbIntervalUnit->setObjectName(QStringLiteral("LbIntervalUnit"));
  LbIntervalUnit->setMinimumWidth(30);
  row->addWidget(LbIntervalUnit);
  row->addSpacing(10);
  CbOptions = new QComboBox(top);
  CbOptions->setObjectName(QStringLiteral("CbOptions"));
  CbOptions->addItems({QStringLiteral("계속"), QStringLiteral("횟수"), QStringLiteral("종료일")});
  row->addWidget(CbOptions);
  EdCount = numberBox(top, "EdCount", 44);
  row->addWidget(EdCount);
  LbCount = new QLabel(QStringLiteral("번만"), top);
  LbCount->setObjectName(QStringLiteral("LbCount"));
  row->addWidget(LbCount);
  DateFinal = new QDateEdit(top);
  DateFinal->setObjectName(QStringLiteral("DateFinal"));
  DateFinal->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  DateFinal->setCalendarPopup(true);
  row->addWidget(DateFinal);
  LbFinal = new QLabel(QStringLiteral("까지"), top);
  LbFinal->setObjectName(QStringLiteral("LbFinal"));
  row->addWidget(LbFinal);
  row->addStretch();
  layout()->addWidget(top);

  connect(EdInterval, &QLineEdit::textChanged, this, &RecurrenceWindow::rebuild);
  connect(EdCount, &QLineEdit::textChanged, this, &RecurrenceWindow::rebuild);
  connect(DateFinal, &QDateEdit::dateChanged, this, &RecurrenceWindow::rebuild);
  // A change of end option also switches which count or date fields are visible, not only the
  // rule.
  connect(CbOptions, &QComboBox::currentIndexChanged, this, &RecurrenceWindow::endOptionChanged);
}

// Twelve month boxes in two rows of six: month 8 (m = 7) lands in row 1, column 1; the caption
// pads the number to two places with a space.
void RecurrenceWindow::buildDailyPanel() {
  PnDaily = new QWidget(this);
  PnDaily->setObjectName(QStringLiteral("PnDaily"));
  auto* grid = new QGridLayout(PnDaily);
  grid->setContentsMargins(0, 0, 0, 0);
  for (int m = 0; m < 12; ++m) {
    ChkDailyMonth[m] = addBox(PnDaily, QStringLiteral("ChkDailyMonth%1").arg(m + 1),
                              QStringLiteral("%1월").arg(m + 1, 2, 10, QLatin1Char(' ')));
    grid->addWidget(ChkDailyMonth[m], m / 6, m % 6);
  }
}

void RecurrenceWindow::buildWeeklyPanel() {
  PnWeekly = new QWidget(this);
  PnWeekly->setObjectName(QStringLiteral("PnWeekly"));
  auto* row = new QHBoxLayout(PnWeekly);
  row->setContentsMargins(0, 0, 0, 0);
  for (int d = 0; d < 7; ++d) {
    ChkWeeky[d] = addBox(PnWeekly, QStringLiteral("ChkWeeky%1").arg(d + 1), word(kWeekdayWords[d]));
    row->addWidget(ChkWeeky[d]);
  }
  row->addStretch();
}

void RecurrenceWindow::buildMonthlyPanel() {
  PnMonthly = new QWidget(this);
  PnMonthly->setObjectName(QStringLiteral("PnMonthly"));
  auto* column = new QVBoxLayout(PnMonthly);
  column->setContentsMargins(0, 0, 0, 0);

  auto* every = new QHBoxLayout;
  every->addWidget(new QLabel(QStringLiteral("그달의 모든"), PnMonthly));
  for (int d = 0; d < 7; ++d) {
    ChkMonthWeek[d] = addBox(PnMonthly, QStringLiteral("ChkMonthWeek%1").arg(d + 1), word(kWeekdayWords[d]));
    // Ticking any weekday here enables the "nth day" row below; with none ticked that row is
    // disabled.
    connect(ChkMonthWeek[d], &QCheckBox::toggled, this, &RecurrenceWindow::updateLinkedBoxes);
    every->addWidget(ChkMonthWeek[d]);
  }
  every->addStretch();
  column->addLayout(every);

  auto* position = new QHBoxLayout;
  ChkMonthADay = addBox(PnMonthly, QStringLiteral("ChkMonthADay"), QStringLiteral("이달의"));
  ChkMonthLast = addBox(PnMonthly, QStringLiteral("ChkMonthLast"), QStringLiteral("마지막에서"));
  EdMonth = numberBox(PnMonthly, "EdMonth", 36);
  position->addWidget(ChkMonthADay);
  position->addWidget(ChkMonthLast);
  position->addWidget(EdMonth);
  position->addWidget(new QLabel(QStringLiteral("번째날"), PnMonthly));
  position->addStretch();
  column->addLayout(position);
  // These use clicked rather than toggled, so the two boxes exclude each other only on a user
  // click; showChoice can still set both from a choice.
  connect(ChkMonthADay, &QCheckBox::clicked, this, [this](bool on) {
    if (on) ChkMonthLast->setChecked(false);
  });
  connect(ChkMonthLast, &QCheckBox::clicked, this, [this](bool on) {
    if (on) ChkMonthADay->setChecked(false);
  });
  connect(EdMonth, &QLineEdit::textChanged, this, &RecurrenceWindow::rebuild);

  auto* grids = new QHBoxLayout;
  // Five rows of seven weekdays make 35 boxes; column 0 holds the row label, so box i goes to row
  // i / 7, column i % 7 + 1, e.g. ChkMonthRight35 (i = 34) is the last row's Sunday.
  const auto ordinalGrid = [this](const char* name, const char* const (&rows)[5], QCheckBox* (&boxes)[35]) {
    auto* holder = new QWidget(PnMonthly);
    holder->setObjectName(QString::fromLatin1(name));
    auto* grid = new QGridLayout(holder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(2);
    for (int r = 0; r < 5; ++r) grid->addWidget(new QLabel(word(rows[r]), holder), r, 0);
    for (int i = 0; i < 35; ++i) {
      boxes[i] = addBox(holder, QStringLiteral("%1%2").arg(QString::fromLatin1(name)).arg(i + 1),
                        word(kWeekdayWords[i % 7]));
      // A click on an ordinal box clears the other monthly selections but leaves the other ordinal
      // grid as it is.
      connect(boxes[i], &QCheckBox::clicked, this, &RecurrenceWindow::ordinalGridClicked);
      grid->addWidget(boxes[i], i / 7, i % 7 + 1);
    }
    return holder;
  };
  grids->addWidget(ordinalGrid("ChkMonthLeft", kLeftRows, ChkMonthLeft));
  grids->addSpacing(12);
  grids->addWidget(ordinalGrid("ChkMonthRight", kRightRows, ChkMonthRight));
  column->addLayout(grids);
}

void RecurrenceWindow::buildYearlyPanel() {
  PnYearly = new QWidget(this);
  PnYearly->setObjectName(QStringLiteral("PnYearly"));
  auto* column = new QVBoxLayout(PnYearly);
  column->setContentsMargins(0, 0, 0, 0);
  auto* months = new QGridLayout;
  for (int m = 0; m < 12; ++m) {
    ChkYearMonth[m] = addBox(PnYearly, QStringLiteral("ChkYearMonth%1").arg(m + 1),
                             QStringLiteral("%1월").arg(m + 1, 2, 10, QLatin1Char(' ')));
    months->addWidget(ChkYearMonth[m], m / 6, m % 6);
  }
  column->addLayout(months);

  auto* every = new QHBoxLayout;
  every->addWidget(new QLabel(QStringLiteral("그달의 모든"), PnYearly));
  for (int d = 0; d < 7; ++d) {
    ChkWeek[d] = addBox(PnYearly, QStringLiteral("ChkWeek%1").arg(d + 1), word(kWeekdayWords[d]));
    // Same linkage as the monthly weekday row: these enable the week-number row below.
    connect(ChkWeek[d], &QCheckBox::toggled, this, &RecurrenceWindow::updateLinkedBoxes);
    every->addWidget(ChkWeek[d]);
  }
  every->addStretch();
  column->addLayout(every);

  auto* week = new QHBoxLayout;
  ChkYear = addBox(PnYearly, QStringLiteral("ChkYear"), QStringLiteral("1년중"));
  ChkYearLast = addBox(PnYearly, QStringLiteral("ChkYearLast"), QStringLiteral("마지막에서"));
  EdWeekTh = numberBox(PnYearly, "EdWeekTh", 36);
  week->addWidget(ChkYear);
  week->addWidget(ChkYearLast);
  week->addWidget(EdWeekTh);
  week->addWidget(new QLabel(QStringLiteral("번째주"), PnYearly));
  week->addStretch();
  column->addLayout(week);
  connect(ChkYear, &QCheckBox::clicked, this, [this](bool on) {
    if (on) ChkYearLast->setChecked(false);
  });
  connect(ChkYearLast, &QCheckBox::clicked, this, [this](bool on) {
    if (on) ChkYear->setChecked(false);
  });
  connect(EdWeekTh, &QLineEdit::textChanged, this, &RecurrenceWindow::rebuild);
}

// Each grid holds 31 boxes, eight per row, so four rows with the last one holding seven.
void RecurrenceWindow::buildDayGrids() {
  // The day grids belong to both the monthly and the yearly tab.
  PnDays = new QWidget(this);
  PnDays->setObjectName(QStringLiteral("PnDays"));
  auto* column = new QVBoxLayout(PnDays);
  column->setContentsMargins(0, 0, 0, 0);
  const auto dayGrid = [this](const char* name, QCheckBox* (&boxes)[31], bool fromEnd) {
    auto* holder = new QWidget(PnDays);
    holder->setObjectName(QString::fromLatin1(name));
    auto* grid = new QGridLayout(holder);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(2);
    for (int i = 0; i < 31; ++i) {
      // In the from-end grid the captions run backwards: box i = 0 shows "31일" and box i = 30
      // shows "1일", so the first day from the end sits at the grid's end.
      const int day = fromEnd ? 31 - i : i + 1;
      boxes[i] = addBox(holder, QStringLiteral("%1%2").arg(QString::fromLatin1(name)).arg(i + 1),
                        QStringLiteral("%1일").arg(day, 2, 10, QLatin1Char(' ')));
      connect(boxes[i], &QCheckBox::clicked, this, &RecurrenceWindow::dayGridClicked);
      grid->addWidget(boxes[i], i / 8, i % 8);
    }
    return holder;
  };
  column->addWidget(dayGrid("ChkMonthDay", ChkMonthDay, false));
  column->addWidget(new QLabel(QStringLiteral("마지막에서"), PnDays));
  column->addWidget(dayGrid("ChkMonthDayLast", ChkMonthDayLast, true));
}

// Reads every widget whatever the tab; the tab index and end-option index are cast straight to the
// enums, so the tab bar and combo order must match them, and std::max maps an index of -1 to 0.
views::RecurrenceChoice RecurrenceWindow::choice() const {
  views::RecurrenceChoice c;
  c.tab = static_cast<views::RecurrenceTab>(std::max(MDTabSet->currentIndex(), 0));
  c.interval = EdInterval->text().toStdString();
  c.end = static_cast<views::RecurrenceEnd>(std::max(CbOptions->currentIndex(), 0));
  c.count = EdCount->text().toStdString();
  c.until = dateOfQ(DateFinal->date());
  c.timed = timed_;
  readBoxes(ChkDailyMonth, c.dailyMonths);
  readBoxes(ChkWeeky, c.weeklyDays);
  readBoxes(ChkMonthWeek, c.monthWeekdays);
  c.monthNth = ChkMonthADay->isChecked();
  c.monthLast = ChkMonthLast->isChecked();
  c.monthNumber = EdMonth->text().toStdString();
  readBoxes(ChkMonthLeft, c.monthLeft);
  readBoxes(ChkMonthRight, c.monthRight);
  readBoxes(ChkMonthDay, c.monthDays);
  readBoxes(ChkMonthDayLast, c.monthDaysLast);
  readBoxes(ChkYearMonth, c.yearMonths);
  readBoxes(ChkWeek, c.yearWeekdays);
  c.yearWeek = ChkYear->isChecked();
  c.yearLast = ChkYearLast->isChecked();
  c.weekNumber = EdWeekTh->text().toStdString();
  return c;
}

std::string RecurrenceWindow::rule() const { return views::buildRule(choice()); }

QString RecurrenceWindow::statusText() const { return StatusBar->text(); }

// showing_ stops tabSelected (which setCurrentIndex would call) and every rebuild while the
// widgets are filled; the closing calls then update field visibility, the enabled rows and the
// status once.
void RecurrenceWindow::showChoice(const views::RecurrenceChoice& c) {
  showing_ = true;
  MDTabSet->setCurrentIndex(static_cast<int>(c.tab));
  EdInterval->setText(QString::fromStdString(c.interval));
  CbOptions->setCurrentIndex(static_cast<int>(c.end));
  EdCount->setText(QString::fromStdString(c.count));
  DateFinal->setDate(qdateOf(c.until));
  setBoxes(ChkDailyMonth, c.dailyMonths);
  setBoxes(ChkWeeky, c.weeklyDays);
  setBoxes(ChkMonthWeek, c.monthWeekdays);
  ChkMonthADay->setChecked(c.monthNth);
  ChkMonthLast->setChecked(c.monthLast);
  EdMonth->setText(QString::fromStdString(c.monthNumber));
  setBoxes(ChkMonthLeft, c.monthLeft);
  setBoxes(ChkMonthRight, c.monthRight);
  setBoxes(ChkMonthDay, c.monthDays);
  setBoxes(ChkMonthDayLast, c.monthDaysLast);
  setBoxes(ChkYearMonth, c.yearMonths);
  setBoxes(ChkWeek, c.yearWeekdays);
  ChkYear->setChecked(c.yearWeek);
  ChkYearLast->setChecked(c.yearLast);
  EdWeekTh->setText(QString::fromStdString(c.weekNumber));

  const int tab = static_cast<int>(c.tab);
  LbIntervalUnit->setText(word(kUnitWords[tab]));
  PnDaily->setVisible(tab == 0);
  PnWeekly->setVisible(tab == 1);
  PnMonthly->setVisible(tab == 2);
  PnYearly->setVisible(tab == 3);
  // Tabs 2 and 3 (monthly and yearly) both show the day grids.
  PnDays->setVisible(tab >= 2);
  layout()->activate();  // the window takes the tab's height now, not on the next layout pass
  showing_ = false;
  endOptionChanged();
  updateLinkedBoxes();
  rebuild();
}

// Carries what is ticked now into the new tab through views::selectTab with the start date, then
// redraws; indexes of -1 and changes made by showChoice are ignored.
void RecurrenceWindow::tabSelected(int index) {
  if (showing_ || index < 0) return;
  views::RecurrenceChoice c = choice();
  views::selectTab(c, static_cast<views::RecurrenceTab>(index), start_);
  showChoice(c);
}

// Option 0 hides both the count and the date, 1 shows the count with "번만", 2 shows the end date
// with "까지", following the order the options were added.
void RecurrenceWindow::endOptionChanged() {
  const int option = CbOptions->currentIndex();
  EdCount->setVisible(option == 1);
  LbCount->setVisible(option == 1);
  DateFinal->setVisible(option == 2);
  LbFinal->setVisible(option == 2);
  rebuild();
}

// Only enabling follows the weekday rows; a disabled box or number keeps its value, and choice()
// still reads it.
void RecurrenceWindow::updateLinkedBoxes() {
  const bool monthly = anyChecked(ChkMonthWeek);
  ChkMonthADay->setEnabled(monthly);
  ChkMonthLast->setEnabled(monthly);
  EdMonth->setEnabled(monthly);
  const bool yearly = anyChecked(ChkWeek);
  ChkYear->setEnabled(yearly);
  ChkYearLast->setEnabled(yearly);
  EdWeekTh->setEnabled(yearly);
}

// A choice in an ordinal grid excludes the weekday row, the nth-day row and both day grids; with
// showing_ set the clearing causes no per-box rebuild, so the status is rebuilt once at the end.
void RecurrenceWindow::ordinalGridClicked() {
  if (showing_) return;
  showing_ = true;
  clearBoxes(ChkMonthWeek);
  ChkMonthADay->setChecked(false);
  ChkMonthLast->setChecked(false);
  clearBoxes(ChkMonthDay);
  clearBoxes(ChkMonthDayLast);
  showing_ = false;
  updateLinkedBoxes();
  rebuild();
}

// Day grids exclude the nth-day row and the ordinal grids; the weekday row is left as it is, so
// the linked rows need no update here.
void RecurrenceWindow::dayGridClicked() {
  if (showing_) return;
  showing_ = true;
  ChkMonthADay->setChecked(false);
  ChkMonthLast->setChecked(false);
  clearBoxes(ChkMonthLeft);
  clearBoxes(ChkMonthRight);
  showing_ = false;
  rebuild();
}

void RecurrenceWindow::rebuild() {
  if (showing_) return;
  // Runs on every edit: the rule is rebuilt from all widgets and only its status text is shown.
  StatusBar->setText(QString::fromStdString(views::recurrenceStatus(rule())));
}

// Only records acceptance; the window closes but stays alive so the caller can still read rule().
void RecurrenceWindow::confirm() {
  accepted_ = true;
  close();
}

// Returns nothing when the window is closed without OK; otherwise the rule built from the widgets
// at that moment.
std::optional<std::string> editRecurrence(QWidget* owner, QPoint at, base::DateTime start, bool timed,
                                          const std::string& currentRule) {
  RecurrenceWindow window(start, timed, currentRule, owner);
  // The window flag makes the owned window a top-level window, so move places it at `at` rather
  // than inside the owner.
  window.setWindowFlag(Qt::Window);
  // The size is fixed before moving, so the window opens at its final size at `at`.
  window.adjustSize();
  window.move(at);
  window.runModal(window.findChild<QPushButton*>(QStringLiteral("BtnOk")));
  if (!window.accepted()) return std::nullopt;
  return window.rule();
}

}  // namespace ui
