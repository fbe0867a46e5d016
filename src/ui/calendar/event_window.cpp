/*
 * Builds and runs the modal window that creates a Google Calendar event or edits an existing one.
 * The constructor lays out the rows through the build helpers, then fills them from the item
 * record and, when a session exists, from the cached event JSON via readEvent. Signal handlers
 * keep the fields consistent: the end date follows the start, the time boxes depend on all-day,
 * lunar mode sets the solar dates, and the reminder grid is redrawn from reminders_. confirm turns
 * the fields into a draft, sends an insert or an update through context_.runRequest, and on
 * success stores the local category and lunar attributes with keepExtra.
 */
#include "ui/calendar/event_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimeZone>
#include <cmath>

#include "app/settings.h"
#include "base/files.h"
#include "base/text.h"
#include "calendar/lunar.h"
#include "calendar/recurrence.h"
#include "sync/cache_store.h"
#include "sync/event_body.h"
#include "sync/google_session.h"
#include "sync/records.h"
#include "sync/request_layer.h"
#include "sync/write_handlers.h"
#include "ui/addressbook/select_mails.h"
#include "ui/calendar/colour_row.h"
#include "ui/calendar/recurrence_window.h"
#include "ui/calendar/time_dial.h"
#include "ui/common/message.h"

namespace ui {
namespace {

constexpr const char* kNotReady = "이 기능은 아직 준비 중입니다.";
constexpr const char* kSmsHint = "문자 알림은 더 이상 지원되지 않아 팝업으로 보냅니다.";

QString q(const std::string& text) { return QString::fromStdString(text); }

QDate dateOf(base::DateTime value) {
  const base::Date d = base::decodeDate(value);
  return QDate(d.year, d.month, d.day);
}

// Converts a half-hour index 0..47 to a date-time: index 19 gives 9 hours (19/2) and 30 minutes
// (19%2), so 9:30 on that date.
base::DateTime toValue(const QDate& date, int halfHours) {
  return base::encodeDateTime(date.year(), date.month(), date.day(), halfHours / 2, (halfHours % 2) * 30);
}

// Turns the day's fraction into minutes, then into the half-hour slot at or below it: 0.4 is 576
// minutes (9:36), so slot 19 (9:30); the clamp keeps 47 as the top even when rounding reaches 1440
// minutes.
int indexOfTime(base::DateTime value) {
  const double t = value - std::floor(value);
  const int minutes = static_cast<int>(std::lround(t * 1440));
  return std::clamp(minutes / 60 * 2 + (minutes % 60 >= 30 ? 1 : 0), 0, 47);
}

// Index 27 is hour 13, shown as 오후 01:30; hours 0 and 12 both show as 12.
QString timeLabel(int index) {
  const int hour = index / 2;
  const QString ampm = hour < 12 ? QStringLiteral("오전") : QStringLiteral("오후");
  const int h12 = hour % 12 == 0 ? 12 : hour % 12;
  return QStringLiteral("%1 %2:%3").arg(ampm).arg(h12, 2, 10, QChar('0')).arg(index % 2 ? "30" : "00");
}

QDate qdateOf(const base::Date& d) { return QDate(d.year, d.month, d.day); }

base::DateTime dayValue(const QDate& date) { return base::encodeDate(date.year(), date.month(), date.day()); }

// The method and unit cells of the reminder grid offer their few words in a
// drop-down that can also be typed into.
class ReminderDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Only the method and unit columns get an editable combo box; the value and delete columns keep
  // the default editor.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    const int column = index.column();
    if (column != views::ReminderGrid::kMethod && column != views::ReminderGrid::kUnit)
      return QStyledItemDelegate::createEditor(parent, option, index);
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    if (column == views::ReminderGrid::kMethod)
      box->addItems({QString::fromUtf8(views::kPopup), QString::fromUtf8(views::kEmail)});
    else
      for (const std::string& unit : views::kReminderUnits) box->addItem(q(unit));
    return box;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* box = qobject_cast<QComboBox*>(editor))
      box->setCurrentText(index.data().toString());
    else
      QStyledItemDelegate::setEditorData(editor, index);
  }
  // The combo's text is stored even when typed rather than picked; reminderEdited then decides
  // whether reminders_ accepts it.
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* box = qobject_cast<QComboBox*>(editor))
      model->setData(index, box->currentText());
    else
      QStyledItemDelegate::setModelData(editor, model, index);
  }
};

}  // namespace

EventWindow::EventWindow(EventWindowContext context, const std::string& calendarId, const gsync::ItemRecord* item,
                     base::DateTime start, QWidget* parent, bool lunar)
    : SkinnedWindow(QStringLiteral("이벤트 추가"), QColor(0x4a, 0x7e, 0xbb), QColor(0xf4, 0xf6, 0xfa), kClose, parent),
      context_(std::move(context)),
      item_(item) {
  setObjectName("FrmEvent");
  setWindowModality(Qt::ApplicationModal);
  // Without an injected rule editor, repeatToggled uses the standard recurrence window.
  if (!context_.ruleEditor) context_.ruleEditor = &ui::editRecurrence;
  build();
  // An opened event preselects its own list's calendar; a new event preselects the calendarId
  // passed in.
  fillCalendars(item ? (item->list ? item->list->id : std::string()) : calendarId);
  if (item) {
    itemId_ = item->id;
    itemListId_ = item->list ? item->list->id : calendarId;
    setPaintedTitle(QStringLiteral("이벤트 수정"));
    // The calendar cannot change while editing; confirm sends edits to itemListId_.
    calendar_->setEnabled(false);
    name_->setText(q(item->title));
    setStart(item->start, !item->timed);
    // The cached JSON, when found, overrides the record's fields and also gives confirm the etag
    // and the earlier attendees.
    if (context_.session) cached_ = gsync::cachedItem(context_.session->cacheFolder(), itemListId_, itemId_);
    if (cached_) readEvent(*cached_);
    // Clamped to the six entries of the category box.
    if (item->extra) sort_->setCurrentIndex(std::clamp(item->extra->category, 0, 5));
  } else {
    setStart(start, true);
  }
  // Brings the swatch colour, the time boxes and the OK button in line with the filled fields.
  calendarChanged();
  updateTimes();
  updateOk();
  // Set only after the item has been read, so the index change runs setLunarMode with the item's
  // stored lunar date available.
  if (lunar || (item && item->extra && item->extra->lunar)) dayType_->setCurrentIndex(1);
  connect(this, &SkinnedWindow::confirmed, this, [this] {
    // Confirming does nothing while OK is disabled or while focus is in the time-zone field, its
    // suggestion list or the reminder grid.
    if (ok_->isEnabled() && !suggest_->hasFocus() && !timeZone_->hasFocus() && !alarms_->hasFocus()) confirm();
  });
  connect(this, &SkinnedWindow::cancelled, this, [this] {
    // While the time-zone suggestions are visible, cancelling does not close the window.
    if (!suggest_->isVisible()) close();
  });
}

// A row's caption in the first column.
QLabel* EventWindow::addLabel(QGridLayout* grid, int row, const QString& text) {
  auto* shown = new QLabel(text, this);
  grid->addWidget(shown, row, 0);
  return shown;
}

// Rows are placed in call order, each builder advancing row; connectWhenRows needs the start, end,
// all-day and time widgets already built.
void EventWindow::build() {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(12, 36, 12, 12);
  grid->setHorizontalSpacing(6);
  int row = 0;
  buildTitleRows(row, grid);
  buildWhenRows(row, grid);
  buildDayCounter(row, grid);
  connectWhenRows();
  buildKindRow(row, grid);
  buildRepeatRows(row, grid);
  buildReminderGrid(row, grid);
  buildAttendeeRow(row, grid);
  buildDescriptionAndButtons(row, grid);
  resize(540, 600);
}

// Name, calendar, colour and place.
void EventWindow::buildTitleRows(int& row, QGridLayout* grid) {
  addLabel(grid, row, QStringLiteral("일정이름 :"));
  name_ = new QLineEdit(this);
  name_->setObjectName("EdName");
  name_->setMaxLength(80);
  grid->addWidget(name_, row++, 1, 1, 4);
  // The title drives both the OK button and, for a new event, the default reminder.
  connect(name_, &QLineEdit::textChanged, this, [this] {
    updateOk();
    titleEdited();
  });

  addLabel(grid, row, QStringLiteral("캘린더 :"));
  calendar_ = new QComboBox(this);
  calendar_->setObjectName("CbCalendar");
  grid->addWidget(calendar_, row++, 1, 1, 4);
  connect(calendar_, qOverload<int>(&QComboBox::currentIndexChanged), this, &EventWindow::calendarChanged);

  addLabel(grid, row, QStringLiteral("색 :"));
  colour_ = new ColourRow(this);
  if (context_.store) {
    std::vector<int> colours = context_.store->colours(gsync::ColourKind::Event);
    // Without a stored table, eleven entries of -1 give eleven empty squares.
    colour_->setColours(colours.empty() ? std::vector<int>(11, -1) : std::move(colours));
  } else {
    colour_->setColours(std::vector<int>(11, -1));
  }
  grid->addWidget(colour_, row++, 1, 1, 4, Qt::AlignLeft);

  addLabel(grid, row, QStringLiteral("장소 :"));
  place_ = new QLineEdit(this);
  place_->setObjectName("EdPlace");
  place_->setMaxLength(80);
  grid->addWidget(place_, row++, 1, 1, 4);

}

// Start and end: dates, times, "종일" and the two helpers' buttons.
void EventWindow::buildWhenRows(int& row, QGridLayout* grid) {
  auto makeTimes = [this](const char* name) {
    auto* box = new QComboBox(this);
    box->setObjectName(name);
    // There are 48 half-hour slots, 오전 12:00 through 오후 11:30, and the combo index is the slot
    // that toValue and indexOfTime use.
    for (int i = 0; i < 48; ++i) box->addItem(timeLabel(i));
    return box;
  };
  auto makeDate = [this](const char* name) {
    auto* edit = new QDateEdit(this);
    edit->setObjectName(name);
    edit->setDisplayFormat("yyyy.MM.dd");
    edit->setCalendarPopup(true);
    return edit;
  };
  startLabel_ = addLabel(grid, row, QStringLiteral("시작 :"));
  dateStart_ = makeDate("DateStart");
  startTime_ = makeTimes("CbStartTime");
  allDay_ = new QCheckBox(QStringLiteral("종일"), this);
  allDay_->setObjectName("ChkDay");
  allDay_->setChecked(true);
  grid->addWidget(dateStart_, row, 1);
  grid->addWidget(startTime_, row, 2);
  grid->addWidget(allDay_, row, 3);
  btnCal_ = new QPushButton(QStringLiteral("날짜계산"), this);
  btnCal_->setObjectName("BtnCal");
  grid->addWidget(btnCal_, row++, 4);
  connect(btnCal_, &QPushButton::clicked, this, &EventWindow::openDayCounter);
  finalLabel_ = addLabel(grid, row, QStringLiteral("종료 :"));
  dateFinal_ = makeDate("DateFinal");
  finalTime_ = makeTimes("CbFinalTime");
  grid->addWidget(dateFinal_, row, 1);
  grid->addWidget(finalTime_, row, 2);
  btnTime_ = new QPushButton(QStringLiteral("시간"), this);
  btnTime_->setObjectName("BtnTime");
  btnTime_->setToolTip(QStringLiteral("시간 설정 그래프"));
  grid->addWidget(btnTime_, row++, 3);

}

// The end follows the start; a time box or "종일" updates the shown times.
void EventWindow::connectWhenRows() {
  connect(dateStart_, &QDateEdit::dateChanged, this, [this](const QDate& d) {
    // Any start date change not blocked by a signal blocker moves the end date to the same day.
    dateFinal_->setDate(d);
    updateTimes();
  });
  connect(dateFinal_, &QDateEdit::dateChanged, this, [this](const QDate& d) {
    // An end date before the start is pulled back to the start.
    if (d < dateStart_->date()) dateFinal_->setDate(dateStart_->date());
    updateTimes();
  });
  connect(startTime_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    // activated fires only on a user pick, so the end moves one slot (30 minutes) later, staying
    // at 47 when the last slot is picked.
    finalTime_->setCurrentIndex(std::min(i + 1, 47));
    updateTimes();
  });
  connect(finalTime_, qOverload<int>(&QComboBox::activated), this, [this] { updateTimes(); });
  connect(allDay_, &QCheckBox::toggled, this, [this] { updateTimes(); });
  // Unchecked by the user: the dial opens for the times.
  connect(allDay_, &QCheckBox::clicked, this, [this](bool on) {
    // clicked fires for user clicks only, so changing the box from code never opens the dial.
    if (!on && btnTime_->isEnabled()) openTimeDial();
  });
  connect(btnTime_, &QPushButton::clicked, this, &EventWindow::openTimeDial);
}

// Solar or lunar, the lunar date and the category.
void EventWindow::buildKindRow(int& row, QGridLayout* grid) {
  addLabel(grid, row, QStringLiteral("구분 :"));
  dayType_ = new QComboBox(this);
  dayType_->setObjectName("CbDayType");
  dayType_->addItems({QStringLiteral("양력"), QStringLiteral("음력")});
  grid->addWidget(dayType_, row, 1);
  dateLunar_ = new QDateEdit(this);
  dateLunar_->setObjectName("DateLunar");
  dateLunar_->setDisplayFormat("yyyy.MM.dd");
  dateLunar_->setToolTip(QStringLiteral("음력 날짜"));
  // The lunar edit is limited to the years the lunar conversion covers and stays hidden until
  // lunar mode.
  dateLunar_->setDateRange(QDate(calendar::kFirstLunarYear, 1, 1), QDate(calendar::kLastLunarYear, 12, 31));
  dateLunar_->setVisible(false);
  grid->addWidget(dateLunar_, row, 2);
  sort_ = new QComboBox(this);
  sort_->setObjectName("CbSort");
  sort_->addItems({QStringLiteral("분류없음"), QStringLiteral("할일"), QStringLiteral("약속"), QStringLiteral("기념일"),
                   QStringLiteral("결제일"), QStringLiteral("공휴일")});
  grid->addWidget(sort_, row++, 3, 1, 2);
  connect(dayType_, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this](int index) { setLunarMode(index == 1); });
  connect(dateLunar_, &QDateEdit::dateChanged, this, &EventWindow::lunarDateChanged);

}

// The repeat rule and the time zone with its suggestions.
void EventWindow::buildRepeatRows(int& row, QGridLayout* grid) {
  addLabel(grid, row, QStringLiteral("반복 :"));
  repeat_ = new QCheckBox(this);
  repeat_->setObjectName("ChkRepeat");
  repeatText_ = new QLineEdit(this);
  repeatText_->setObjectName("EdRepeat");
  repeatText_->setReadOnly(true);
  grid->addWidget(repeat_, row, 1, Qt::AlignLeft);
  grid->addWidget(repeatText_, row++, 2, 1, 3);
  connect(repeat_, &QCheckBox::clicked, this, &EventWindow::repeatToggled);

  addLabel(grid, row, QStringLiteral("시간대 :"));
  // The field starts at Asia/Seoul; readWhen replaces it with the event's zone when one is given.
  auto* zoneField = new TimeZoneField(QStringLiteral("Asia/Seoul"), this);
  timeZone_ = zoneField->edit();
  suggest_ = zoneField->list();
  suggest_->setMaximumHeight(90);
  grid->addWidget(timeZone_, row++, 1, 1, 4);
  // The suggestion list takes its own row under the zone edit.
  grid->addWidget(suggest_, row++, 1, 1, 4);

}

void EventWindow::buildAttendeeRow(int& row, QGridLayout* grid) {
  addLabel(grid, row, QStringLiteral("참석자 :"));
  attendees_ = new QLineEdit(this);
  attendees_->setObjectName("EdAttendee");
  attendees_->setPlaceholderText(QStringLiteral("이메일;이메일;.. 형식으로 입력하세요."));
  grid->addWidget(attendees_, row, 1, 1, 2);
  auto* btnEmail = new QPushButton(QStringLiteral("주소록"), this);
  btnEmail->setObjectName("BtnEmail");
  btnEmail->setStatusTip(QStringLiteral("주소록에서 참석자 이메일 찾기"));
  btnEmail->setToolTip(btnEmail->statusTip());
  connect(btnEmail, &QPushButton::clicked, this, &EventWindow::pickAttendees);
  grid->addWidget(btnEmail, row, 3);
  auto* btnSms = new QPushButton(QStringLiteral("문자"), this);
  btnSms->setObjectName("BtnSMS");
  // Without a sendSms callback the button is disabled and its tooltip says the feature is not
  // ready.
  btnSms->setEnabled(static_cast<bool>(context_.sendSms));
  if (!context_.sendSms) btnSms->setToolTip(QString::fromUtf8(kNotReady));
  btnSms->setStatusTip(QStringLiteral("참석자에게 문자보내기"));
  grid->addWidget(btnSms, row++, 4);
  connect(btnSms, &QPushButton::clicked, this, &EventWindow::sendSmsToAttendees);

}

void EventWindow::buildDescriptionAndButtons(int& row, QGridLayout* grid) {
  addLabel(grid, row, QStringLiteral("설명 :"));
  description_ = new QPlainTextEdit(this);
  description_->setObjectName("MmDescription");
  description_->setMaximumHeight(80);
  grid->addWidget(description_, row++, 1, 1, 4);

  ok_ = new QPushButton(QStringLiteral("확인(&O)"), this);
  ok_->setObjectName("BtnOk");
  cancel_ = new QPushButton(QStringLiteral("취소(&C)"), this);
  cancel_->setObjectName("BtnCancel");
  grid->addWidget(ok_, row, 3);
  grid->addWidget(cancel_, row, 4);
  connect(ok_, &QPushButton::clicked, this, [this] { confirm(); });
  connect(cancel_, &QPushButton::clicked, this, &QWidget::close);
}

// The day counter: a base day and a count give the count-th day from it.
void EventWindow::buildDayCounter(int& row, QGridLayout* grid) {
  dayCounter_ = new QFrame(this);
  dayCounter_->setObjectName("PnlCal");
  dayCounter_->setFrameShape(QFrame::StyledPanel);
  auto* line = new QHBoxLayout(dayCounter_);
  line->setContentsMargins(6, 3, 6, 3);
  counterBase_ = new QDateEdit(dayCounter_);
  counterBase_->setObjectName("DateCalBase");
  counterBase_->setDisplayFormat("yyyy.MM.dd");
  counterBase_->setCalendarPopup(true);
  counterDays_ = new QLineEdit(dayCounter_);
  counterDays_->setObjectName("EdCalDays");
  counterDays_->setMaximumWidth(60);
  auto* calculate = new QPushButton(QStringLiteral("계산"), dayCounter_);
  calculate->setObjectName("BtnCalculate");
  line->addWidget(counterBase_);
  line->addWidget(new QLabel(QStringLiteral("부터"), dayCounter_));
  line->addWidget(counterDays_);
  line->addWidget(new QLabel(QStringLiteral("일째 날"), dayCounter_));
  line->addWidget(calculate);
  line->addStretch();
  dayCounter_->setVisible(false);
  grid->addWidget(dayCounter_, row++, 1, 1, 4);
  connect(calculate, &QPushButton::clicked, this, &EventWindow::countDays);
  connect(counterDays_, &QLineEdit::returnPressed, this, &EventWindow::countDays);
}

void EventWindow::openDayCounter() {
  // The button toggles the panel; opening it starts from the current start date with an empty
  // count.
  if (dayCounter_->isVisible()) {
    dayCounter_->hide();
    return;
  }
  counterBase_->setDate(dateStart_->date());
  counterDays_->clear();
  dayCounter_->show();
  counterDays_->setFocus();
}

void EventWindow::countDays() {
  const views::CountedDay day = views::countedDay(dayValue(counterBase_->date()), counterDays_->text().toStdString());
  // A refused count text gives no day, only a message, and the panel stays open.
  if (!day.day) {
    refuse(q(day.message));
    return;
  }
  const QDate date = dateOf(*day.day);
  dateStart_->setDate(date);  // the end follows
  dateFinal_->setDate(date);
  dayCounter_->hide();
}

void EventWindow::buildReminderGrid(int& row, QGridLayout* grid) {
  grid->addWidget(new QLabel(QStringLiteral("알림 :"), this), row, 0);
  alarms_ = new QTableWidget(0, 4, this);
  alarms_->setObjectName("HygAlarm");
  alarms_->setHorizontalHeaderLabels(
      {QStringLiteral("방법"), QStringLiteral("발생전"), QStringLiteral("단위"), QStringLiteral("삭제")});
  alarms_->verticalHeader()->hide();
  alarms_->setItemDelegate(new ReminderDelegate(alarms_));
  // Any click or key starts editing, so the empty entry row can be typed into directly.
  alarms_->setEditTriggers(QAbstractItemView::AllEditTriggers);
  alarms_->setMaximumHeight(100);
  alarms_->setToolTip(QStringLiteral("빈 줄에 입력하면 알림이 추가됩니다 (두 개까지, 최대 4주 전)."));
  grid->addWidget(alarms_, row++, 1, 1, 4);
  connect(alarms_, &QTableWidget::itemChanged, this, &EventWindow::reminderEdited);
  connect(alarms_, &QTableWidget::cellClicked, this, &EventWindow::reminderClicked);
  showReminders();
}

// The grid mirrors the rows, with an empty entry row while another fits.
void EventWindow::showReminders() {
  // Set during the rebuild so reminderEdited ignores the itemChanged signals that setItem fires.
  fillingReminders_ = true;
  const auto& rows = reminders_.rows();
  const int count = static_cast<int>(rows.size());
  // One row per reminder, plus the entry row while reminders_ accepts another.
  alarms_->setRowCount(count + (reminders_.canAdd() ? 1 : 0));
  for (int r = 0; r < alarms_->rowCount(); ++r) {
    const bool entry = r == count;
    const QStringList cells =
        entry ? QStringList{QString(), QString(), QString(), QString()}
              : QStringList{q(rows[r].method), q(views::reminderValueText(rows[r].value)), q(rows[r].unit),
                            QStringLiteral("삭제")};
    for (int c = 0; c < 4; ++c) {
      auto* cell = new QTableWidgetItem(cells[c]);
      // The delete cell is enabled but neither editable nor selectable; reminderClicked acts on
      // it.
      if (c == views::ReminderGrid::kDelete) cell->setFlags(Qt::ItemIsEnabled);
      // smsReminders_ runs parallel to reminders_.rows(), and rows read from a text-message
      // reminder get the hint tooltip.
      const bool sms = !entry && r < static_cast<int>(smsReminders_.size()) && smsReminders_[r];
      if (sms) cell->setToolTip(QString::fromUtf8(kSmsHint));
      alarms_->setItem(r, c, cell);
    }
  }
  fillingReminders_ = false;
}

void EventWindow::reminderEdited(QTableWidgetItem* cell) {
  if (fillingReminders_ || !cell) return;
  const int row = cell->row();
  const int column = cell->column();
  const std::string message =
      reminders_.edit(row, column, cell->text().toStdString(), allDay_->isChecked());
  // Once its method cell is edited, the row is no longer marked as a converted text-message
  // reminder.
  if (row < static_cast<int>(smsReminders_.size()) && column == views::ReminderGrid::kMethod)
    smsReminders_[row] = false;
  // Showing the rows again also puts a refused cell back as it was; the
  // grid is rebuilt after this signal has returned.
  QMetaObject::invokeMethod(this, [this] { showReminders(); }, Qt::QueuedConnection);
  if (!message.empty()) refuse(q(message));
}

void EventWindow::reminderClicked(int row, int column) {
  // Only the delete column of a real row acts; the entry row has nothing to remove.
  if (column != views::ReminderGrid::kDelete || row >= static_cast<int>(reminders_.rows().size())) return;
  reminders_.remove(row);
  // The parallel sms flags drop the same index so they stay aligned.
  if (row < static_cast<int>(smsReminders_.size())) smsReminders_.erase(smsReminders_.begin() + row);
  showReminders();
}

void EventWindow::refuse(const QString& text) {
  // An injected refuse callback replaces the warning box.
  if (context_.refuse)
    context_.refuse(this, text);
  else
    showWarning(this, text);
}

void EventWindow::pickAttendees() {
  const std::optional<QString> text = context_.pickAttendees ? context_.pickAttendees(this, attendees_->text())
                                                             : ui::pickAttendees(this, attendees_->text());
  // No result means the picker was closed, and the typed attendees stay.
  if (text) attendees_->setText(*text);
}

std::string EventWindow::calendarName(const std::string& id, const std::string& name) const {
  const std::string& googleId = app::settings().googleId;
  // A calendar counts as the user's own when its name is empty, equals its id or contains the
  // Google id from settings; it is then shown as myName, if that is set.
  const bool own = name.empty() || name == id || (!googleId.empty() && base::contains(name, googleId));
  return own && !context_.myName.empty() ? context_.myName : name;
}

void EventWindow::fillCalendars(const std::string& calendarId) {
  if (!context_.store) return;
  for (const auto& list : context_.store->calendars()) {
    // Lists whose id contains holiday or whose name contains 주소록 친구 are not offered.
    if (list->id.find("holiday") != std::string::npos) continue;
    if (list->name.find("주소록 친구") != std::string::npos) continue;
    calendar_->addItem(q(calendarName(list->id, list->name)), q(list->id));
    // Each entry carries its id as data and its colour under Qt::UserRole + 1, which
    // calendarChanged reads back.
    calendar_->setItemData(calendar_->count() - 1, list->colour, Qt::UserRole + 1);
    // If no id matches, the first added entry stays current, since a combo box selects the first
    // item added to it when empty.
    if (list->id == calendarId) calendar_->setCurrentIndex(calendar_->count() - 1);
  }
}

void EventWindow::calendarChanged() {
  const int rgb = calendar_->currentData(Qt::UserRole + 1).toInt();
  // With no calendar listed, the swatch gets an invalid colour, which ColourRow paints white.
  colour_->setCalendarColour(calendar_->currentIndex() >= 0 ? QColor::fromRgb(static_cast<QRgb>(rgb)) : QColor());
}

void EventWindow::setStart(base::DateTime start, bool allDay) {
  // Blocked so the start does not force dateFinal; calling updateTimes is left to the caller.
  const QSignalBlocker b1(dateStart_), b2(dateFinal_);
  dateStart_->setDate(dateOf(start));
  // The default end is one hour (1/24 day) after the start.
  const base::DateTime end = start + 1.0 / 24;
  dateFinal_->setDate(dateOf(end));
  startTime_->setCurrentIndex(indexOfTime(start));
  finalTime_->setCurrentIndex(indexOfTime(end));
  // An hour that crosses midnight is cut to 오후 11:30 the same day: a 23:00 start ends at slot 47,
  // not at the next day's 00:00.
  if (dateOf(end) > dateOf(start)) dateFinal_->setDate(dateOf(start)), finalTime_->setCurrentIndex(47);
  allDay_->setChecked(allDay);
}

namespace {
// A string member as shown text; empty when missing or not a string.
QString memberText(const gsync::Json& o, const char* key) {
  return o.is_object() && o.contains(key) && o[key].is_string() ? q(o[key].get<std::string>()) : QString();
}
}  // namespace

void EventWindow::readEvent(const gsync::Json& event) {
  // Blocked so the end-follows-start handler does not overwrite the end date read from the event.
  const QSignalBlocker b1(dateStart_), b2(dateFinal_);
  // The record's title is replaced only when a summary is present.
  if (event.contains("summary")) name_->setText(memberText(event, "summary"));
  readWhen(event);
  readRule(event);
  place_->setText(memberText(event, "location"));
  description_->setPlainText(memberText(event, "description"));
  QStringList mails;
  if (event.contains("attendees") && event["attendees"].is_array())
    for (const auto& a : event["attendees"])
      if (a.is_object() && a.contains("email")) mails << memberText(a, "email");
  attendees_->setText(mails.join(';'));
  // colorId is a string; anything not numeric reads as 0, the calendar's colour.
  if (event.contains("colorId")) colour_->setChosen(std::max(0, memberText(event, "colorId").toInt()));
  readReminders(event);
  // Rebuilds the grid from the reminders and sms flags just read.
  showReminders();
}

void EventWindow::readWhen(const gsync::Json& event) {
  if (event.contains("start") && event.contains("end")) {
    const gsync::Json& s = event["start"];
    const gsync::Json& e = event["end"];
    // The zone is taken from the start object only.
    const QString zone = memberText(s, "timeZone");
    if (s.is_object() && s.contains("date")) {
      allDay_->setChecked(true);
      const QDate first = QDate::fromString(memberText(s, "date"), Qt::ISODate);
      QDate after = QDate::fromString(memberText(e, "date"), Qt::ISODate);
      dateStart_->setDate(first);
      // Google's end is the day after the last day.
      dateFinal_->setDate(after.isValid() && after > first ? after.addDays(-1) : first);
    } else {
      allDay_->setChecked(false);
      // The times are shown on the wall clock of the event's zone, as they
      // are sent back.
      const std::optional<base::DateTime> from = gsync::wallTimeIn(memberText(s, "dateTime").toStdString(), zone.toStdString());
      const std::optional<base::DateTime> to = gsync::wallTimeIn(memberText(e, "dateTime").toStdString(), zone.toStdString());
      // If either time cannot be converted, the date and time fields keep their earlier values.
      if (from && to) {
        dateStart_->setDate(dateOf(*from));
        dateFinal_->setDate(dateOf(*to));
        startTime_->setCurrentIndex(indexOfTime(*from));
        finalTime_->setCurrentIndex(indexOfTime(*to));
      }
    }
    // An empty zone leaves the field's current text.
    if (!zone.isEmpty()) timeZone_->setText(zone);
  }
}

void EventWindow::readRule(const gsync::Json& event) {
  if (event.contains("recurrence") && event["recurrence"].is_array()) {
    for (const auto& line : event["recurrence"]) {
      // Only the first line starting with RRULE: is kept; all other recurrence lines are ignored.
      if (line.is_string() && line.get<std::string>().rfind("RRULE:", 0) == 0) {
        rule_ = line.get<std::string>();
        break;
      }
    }
    if (!rule_.empty()) {
      repeat_->setChecked(true);
      repeatText_->setText(q(calendar::describeRuleLong(rule_)));
    }
  }
}

void EventWindow::readReminders(const gsync::Json& event) {
  if (event.contains("reminders") && event["reminders"].is_object()) {
    const gsync::Json& r = event["reminders"];
    // Overrides are read only when useDefault is explicitly false; a missing flag counts as true.
    if (!r.value("useDefault", true) && r.contains("overrides") && r["overrides"].is_array()) {
      for (const auto& o : r["overrides"]) {
        // Reading stops once the grid is full or at the first entry that is not an object.
        if (!reminders_.canAdd() || !o.is_object()) break;
        const std::string method = o.value("method", std::string());
        // Minutes are clamped to 0..kMaxReminderMinutes, and missing or non-numeric minutes become
        // 0.
        const int minutes = o.contains("minutes") && o["minutes"].is_number()
                                ? std::clamp(o["minutes"].get<int>(), 0, views::kMaxReminderMinutes)
                                : 0;
        // Google has no text-message reminders any more: they become popups.
        if (method != "popup" && method != "email" && method != "sms") continue;
        // sms rows become popups but keep their flag in smsReminders_ for the tooltip.
        reminders_.add(views::reminderRowOf(method == "email" ? views::kEmail : views::kPopup, minutes));
        smsReminders_.push_back(method == "sms");
      }
    }
  }
}

void EventWindow::titleEdited() {
  // A new event gets a default reminder with its first title.
  if (!itemId_.empty() || !reminders_.rows().empty() || name_->text().trimmed().isEmpty()) return;
  // All-day events get a popup one day before, timed events one 30 minutes before.
  reminders_.add(allDay_->isChecked() ? views::ReminderRow{views::kPopup, 1, "일"}
                                      : views::ReminderRow{views::kPopup, 30, "분"});
  showReminders();
}

// Lunar mode: the event is an all-day anniversary placed by its lunar date.
void EventWindow::setLunarMode(bool lunar) {
  lunar_ = lunar;
  dateLunar_->setVisible(lunar);
  // Lunar events are always all-day, and while lunar the all-day box, the dates, the repeat box
  // and the day counter are locked.
  allDay_->setChecked(true);
  allDay_->setEnabled(!lunar);
  dateStart_->setEnabled(!lunar);
  dateFinal_->setEnabled(!lunar);
  repeat_->setEnabled(!lunar);
  btnCal_->setEnabled(!lunar);
  dayCounter_->hide();
  startLabel_->setText(lunar ? QStringLiteral("양력:") : QStringLiteral("시작 :"));
  finalLabel_->setText(lunar ? QStringLiteral("그해양력:") : QStringLiteral("종료 :"));
  if (!lunar) {
    // Leaving lunar mode makes the event a single day again on the start date.
    dateFinal_->setDate(dateStart_->date());
    updateTimes();
    return;
  }
  // The lunar date: the stored one of an opened event (else today's), or
  // that of the new event's start (today's when it has none).
  std::optional<base::Date> held;
  const app::EventExtra* extra = item_ ? item_->extra : nullptr;
  // A stored date counts only for a lunar event with a positive date value.
  if (extra && extra->lunar && extra->date > 0) held = base::decodeDate(extra->date);
  if (!held) {
    // An opened event without a stored lunar date uses today, while a new event uses its shown
    // start; if that conversion fails or gives an invalid date, today is tried.
    const base::DateTime from = item_ ? base::dateOf(base::now()) : dayValue(dateStart_->date());
    calendar::LunarResult l = calendar::solarToLunar(from);
    if (!l.ok || !base::isValidDate(l.year, l.month, l.day)) l = calendar::solarToLunar(base::dateOf(base::now()));
    if (l.ok && base::isValidDate(l.year, l.month, l.day)) held = base::Date{l.year, l.month, l.day};
  }
  {
    // Blocked so setting the lunar date does not run lunarDateChanged; only an opened event
    // recalculates its solar dates here.
    const QSignalBlocker block(dateLunar_);
    if (held) dateLunar_->setDate(qdateOf(*held));
  }
  if (item_) lunarDateChanged();
  updateTimes();
}

void EventWindow::lunarDateChanged() {
  if (!lunar_) return;
  const QDate lunar = dateLunar_->date();
  // Its two solar days go to the start and end fields, which lunar mode labels 양력 and 그해양력; a
  // failed conversion is refused and the dates stay.
  const views::LunarEventDays days =
      views::lunarEventDays(lunar.year(), lunar.month(), lunar.day(), base::dateOf(base::now()));
  if (!days.ok) {
    refuse(q(days.message));
    return;
  }
  // Blocked so the end-follows-start handler does not overwrite the second date.
  const QSignalBlocker b1(dateStart_), b2(dateFinal_);
  dateStart_->setDate(dateOf(days.start));
  dateFinal_->setDate(dateOf(days.ownYear));
}

// OK stays off while a request is in flight or the title is blank.
void EventWindow::updateOk() { ok_->setEnabled(!sending_ && !name_->text().trimmed().isEmpty()); }

void EventWindow::updateTimes() {
  startTime_->setEnabled(!allDay_->isChecked());
  finalTime_->setEnabled(!allDay_->isChecked());
  const base::DateTime s = toValue(dateStart_->date(), startTime_->currentIndex());
  const base::DateTime e = toValue(dateFinal_->date(), finalTime_->currentIndex());
  // The dial handles spans under one day only: 09:00 to the next day's 08:30 is 0.979 days and
  // enables it, 09:00 to 09:00 disables it; lunar mode always disables it.
  btnTime_->setEnabled(!lunar_ && e - s < 1.0);
}

void EventWindow::openTimeDial() {
  // Whether the end date lies after the start tells the dial that the end is on the next day.
  const bool nextDay = dateFinal_->date() > dateStart_->date();
  TimeDialWindow dial(startTime_->currentIndex(), finalTime_->currentIndex(), nextDay, this);
  dial.move(btnTime_->mapToGlobal(QPoint(0, btnTime_->height())));
  if (!dial.run()) return;
  {
    const QSignalBlocker block(allDay_);
    // Blocked so the toggled handler does not run before the new times are in.
    allDay_->setChecked(false);
  }
  startTime_->setCurrentIndex(dial.startIndex());
  finalTime_->setCurrentIndex(dial.endIndex());
  {
    const QSignalBlocker block(dateFinal_);
    // Set without the clamp handler; the dial decides between the same day and the next day.
    dateFinal_->setDate(dial.nextDay() ? dateStart_->date().addDays(1) : dateStart_->date());
  }
  updateTimes();
}

void EventWindow::repeatToggled(bool on) {
  if (!on) {
    rule_.clear();
    repeatText_->clear();
    return;
  }
  const QPoint at = repeat_->mapToGlobal(QPoint(0, repeat_->height()));
  // The editor opens under the checkbox with the start date and time, whether the event is timed,
  // and the current rule.
  const std::optional<std::string> rule = context_.ruleEditor(
      this, at, toValue(dateStart_->date(), startTime_->currentIndex()), !allDay_->isChecked(), rule_);
  // No result keeps the previous rule; the box is checked only while a rule exists, so cancelling
  // with no rule unchecks it.
  if (rule) rule_ = *rule;
  repeat_->setChecked(!rule_.empty());
  repeatText_->setText(rule_.empty() ? QString() : q(calendar::describeRuleLong(rule_)));
}



void EventWindow::keepExtra(const std::string& eventId, int category, bool lunar, base::DateTime date) {
  if (!context_.store || eventId.empty()) return;
  // The extra is stored under the event id even if no item record is found.
  app::EventExtra& extra = context_.store->extras().findOrAdd(eventId);
  extra.category = category;
  extra.lunar = lunar;
  extra.date = date;
  // Lunar events and recurring payment days are what the upkeep pass steps
  // through.
  gsync::ItemRecord* record = context_.store->findItem(eventId);
  if (!record) return;
  std::vector<gsync::ItemRecord*>& upkeep = context_.store->lunarItems();
  const bool kept = std::find(upkeep.begin(), upkeep.end(), record) != upkeep.end();
  // Kept on the upkeep list: any lunar event, and a payment-day event whose record kind is daily
  // or beyond; a record is added once and removed when it no longer qualifies.
  const bool wanted = lunar || (category == app::kPaymentDay && record->kind >= gsync::kDaily);
  if (wanted && !kept) upkeep.push_back(record);
  if (!wanted && kept) std::erase(upkeep, record);
}

// A reminder cell still being typed in counts.
void EventWindow::commitReminderEdit() {
  if (QWidget* editor = alarms_->indexWidget(alarms_->currentIndex())) {
    // commitData hands the editor's text to the model, which fires itemChanged and so
    // reminderEdited before the caller reads reminders_; the current index is then cleared and the
    // grid redrawn.
    emit alarms_->itemDelegate()->commitData(editor);
    alarms_->setCurrentIndex(QModelIndex());
    showReminders();
  }
}

// The attendees typed, split at ";".
std::vector<std::string> EventWindow::attendeeAddresses() const {
  std::vector<std::string> mails;
  for (const QString& part : attendees_->text().split(';'))
    if (!part.trimmed().isEmpty()) mails.push_back(part.trimmed().toStdString());
  return mails;
}

// What the fields say, or nothing after a refusal shown to the user.
std::optional<gsync::EventDraft> EventWindow::draftFromFields() {
  // A lunar event is one day, on this year's solar day of its lunar date.
  if (lunar_ || dateFinal_->date() < dateStart_->date()) {
    const QSignalBlocker block(dateFinal_);
    dateFinal_->setDate(dateStart_->date());
  }
  gsync::EventDraft draft;
  draft.title = name_->text().trimmed().toStdString();
  draft.allDay = allDay_->isChecked();
  // All-day events use slot 0 (midnight) on both dates.
  draft.start = toValue(dateStart_->date(), draft.allDay ? 0 : startTime_->currentIndex());
  draft.end = toValue(dateFinal_->date(), draft.allDay ? 0 : finalTime_->currentIndex());
  if (!draft.allDay) {
    const QString zone = timeZone_->text().trimmed();
    // Zone text that is not a known time zone falls back to Asia/Seoul.
    draft.timeZone = isKnownTimeZone(zone) ? zone.toStdString() : std::string("Asia/Seoul");
  }
  // A rule is sent only when it exists and the box is checked.
  draft.rules = rule_.empty() || !repeat_->isChecked() ? std::vector<std::string>{}
                                                        : std::vector<std::string>{rule_};
  draft.location = place_->text().trimmed().toStdString();
  draft.description = description_->toPlainText().trimmed().toStdString();
  draft.attendees = attendeeAddresses();
  std::vector<gsync::EventReminder> reminders;
  for (const views::ReminderRow& row : reminders_.rows())
    reminders.push_back({row.method == views::kEmail ? "email" : "popup", views::ReminderGrid::minutesOf(row)});
  draft.reminders = reminders;
  draft.colorId = colour_->chosen();
  // Google's limits (reminders, attendee addresses) are told before sending.
  if (const std::string refusal = gsync::eventDraftRefusal(draft); !refusal.empty()) {
    refuse(QString::fromStdString(refusal));
    return std::nullopt;
  }
  return draft;
}

// Local attributes: the lunar date in lunar mode, the day of a payment day.
app::EventExtra EventWindow::localAttributes() const {
  const int category = sort_->currentIndex();
  const QDate lunar = dateLunar_->date();
  const base::DateTime date = lunar_ ? base::encodeDate(lunar.year(), lunar.month(), lunar.day())
                              : category == app::kPaymentDay ? dayValue(dateStart_->date())
                                                             : 0;
  return app::EventExtra{{}, category, lunar_, date};
}

bool EventWindow::confirm() {
  // Nothing is sent while a request is in flight, or without a title, a session or a request
  // runner; false means nothing was sent.
  if (sending_ || name_->text().trimmed().isEmpty() || !context_.session || !context_.runRequest) return false;
  // Must run before draftFromFields reads reminders_.
  commitReminderEdit();
  const std::optional<gsync::EventDraft> draft = draftFromFields();
  if (!draft) return false;
  // New events go to the chosen calendar; edits stay in the item's own calendar.
  const std::string calendarId = itemId_.empty() ? calendar_->currentData().toString().toStdString() : itemListId_;
  if (calendarId.empty()) return false;
  // Attendees are notified when the draft has any, or when the cached event had some, so removing
  // every attendee is notified too.
  const bool notify = !draft->attendees->empty() || (cached_ && cached_->contains("attendees"));
  const app::EventExtra local = localAttributes();

  // sending_ disables OK and makes a repeated confirm return at once until the request finishes.
  sending_ = true;
  updateOk();
  gsync::GoogleSession& session = *context_.session;
  bool ok = false;
  std::string acceptedId = itemId_;
  gsync::WriteResult result = gsync::WriteResult::Done;
  if (itemId_.empty()) {
    // The local attributes go with the event and are kept when Google took it.
    gsync::EventHandler::NewEvent event{calendarId, gsync::eventBodyJson(*draft), notify, {}};
    // The extra goes with the insert only when it carries a category or the lunar flag.
    if (local.category != 0 || local.lunar) event.extra = local;
    // runRequest runs the call and reports ok; result and acceptedId are filled inside it,
    // acceptedId getting the new event's id.
    ok = context_.runRequest([&] {
      const gsync::EventHandler::Inserted inserted = session.events().insert(std::move(event));
      result = inserted.result;
      acceptedId = inserted.id;
    });
  } else {
    // The body is built against the cached event and sent with its etag; without a cache the etag
    // is empty.
    gsync::EventHandler::Change change{calendarId, itemId_, gsync::eventBodyJson(*draft, cached_ ? &*cached_ : nullptr),
                                       notify, cached_ ? cached_->value("etag", std::string()) : std::string(), false};
    gsync::AskingPrompter prompter([this](const std::string& question) {
      // The update's questions go to context_.ask; without that callback the answer is no.
      return context_.ask && context_.ask(this, q(question));
    });
    ok = context_.runRequest([&] { result = session.events().update(std::move(change), prompter); });
  }
  // Cleared before updateOk so a failed request re-enables OK.
  sending_ = false;
  if (ok && result == gsync::WriteResult::KeptTheirs) {
    // The server's version is read again; what was typed here is dropped.
    if (context_.reload) context_.reload(calendarId);
    close();
    return false;
  }
  // Local attributes follow the accepted change only.
  if (ok) keepExtra(acceptedId, local.category, local.lunar, local.date);
  updateOk();
  if (ok) {
    accepted_ = true;
    close();
  }
  return ok;
}

// The attendees (split at ";" or ",") and the title and place as the text.
void EventWindow::sendSmsToAttendees() {
  if (!context_.sendSms) return;
  std::vector<std::string> emails;
  // Unlike attendeeAddresses, a comma also separates addresses here.
  for (const QString& part : attendees_->text().split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts))
    if (!part.trimmed().isEmpty()) emails.push_back(part.trimmed().toStdString());
  // With title 회의 and place 3층, the text is [회의] followed by a line 장소: 3층.
  std::string text = "[" + name_->text().trimmed().toStdString() + "]";
  if (!place_->text().trimmed().isEmpty()) text += "\n장소: " + place_->text().trimmed().toStdString();
  context_.sendSms(this, emails, text);
}

}  // namespace ui
