#include "ui/calendar/event_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeZone>
#include <cmath>

#include "base/files.h"
#include "calendar/recurrence.h"
#include "sync/cache_store.h"
#include "sync/event_body.h"
#include "sync/google_session.h"
#include "sync/records.h"
#include "sync/request_layer.h"
#include "sync/upload.h"
#include "ui/calendar/recurrence_window.h"
#include "ui/calendar/time_dial.h"

namespace ui {
namespace {

constexpr const char* kNotReady = "이 기능은 아직 준비 중입니다.";
constexpr const char* kSmsHint = "문자 알림은 더 이상 지원되지 않아 팝업으로 보냅니다.";

QString q(const std::string& text) { return QString::fromStdString(text); }

QDate dateOf(base::DateTime value) {
  const base::Date d = base::decodeDate(value);
  return QDate(d.year, d.month, d.day);
}

base::DateTime toValue(const QDate& date, int halfHours) {
  return base::encodeDateTime(date.year(), date.month(), date.day(), halfHours / 2, (halfHours % 2) * 30);
}

int indexOfTime(base::DateTime value) {
  const double t = value - std::floor(value);
  const int minutes = static_cast<int>(std::lround(t * 1440));
  return std::clamp(minutes / 60 * 2 + (minutes % 60 >= 30 ? 1 : 0), 0, 47);
}

QString timeLabel(int index) {
  const int hour = index / 2;
  const QString ampm = hour < 12 ? QStringLiteral("오전") : QStringLiteral("오후");
  const int h12 = hour % 12 == 0 ? 12 : hour % 12;
  return QStringLiteral("%1 %2:%3").arg(ampm).arg(h12, 2, 10, QChar('0')).arg(index % 2 ? "30" : "00");
}

const QStringList kUnits = {QStringLiteral("분"), QStringLiteral("시간"), QStringLiteral("일"), QStringLiteral("주")};
const int kUnitMinutes[] = {1, 60, 1440, 10080};

}  // namespace

const QStringList& timeZoneNames() {
  static const QStringList names = {
      "Asia/Seoul",          "Asia/Tokyo",         "Asia/Shanghai",      "Asia/Hong_Kong",  "Asia/Taipei",
      "Asia/Singapore",      "Asia/Bangkok",       "Asia/Ho_Chi_Minh",   "Asia/Jakarta",    "Asia/Manila",
      "Asia/Kolkata",        "Asia/Dubai",         "Asia/Pyongyang",     "Asia/Vladivostok", "Australia/Sydney",
      "Australia/Perth",     "Pacific/Auckland",   "Pacific/Honolulu",   "America/Anchorage", "America/Los_Angeles",
      "America/Denver",      "America/Chicago",    "America/New_York",   "America/Toronto", "America/Vancouver",
      "America/Sao_Paulo",   "America/Mexico_City", "Europe/London",     "Europe/Paris",    "Europe/Berlin",
      "Europe/Madrid",       "Europe/Rome",        "Europe/Amsterdam",   "Europe/Moscow",   "Europe/Istanbul",
      "Africa/Cairo",        "Africa/Johannesburg", "UTC"};
  return names;
}

TFrmEvent::TFrmEvent(EventWindowContext context, const std::string& calendarId, const gsync::ItemRecord* item,
                     base::DateTime start, QWidget* parent)
    : SkinnedWindow(QStringLiteral("이벤트 추가"), QColor(0x4a, 0x7e, 0xbb), QColor(0xf4, 0xf6, 0xfa), kClose, parent),
      context_(std::move(context)),
      item_(item) {
  setObjectName("FrmEvent");
  setWindowModality(Qt::ApplicationModal);
  if (!context_.ruleEditor) context_.ruleEditor = &ui::editRecurrence;
  build();
  fillCalendars(item ? (item->list ? item->list->id : std::string()) : calendarId);
  if (item) {
    itemId_ = item->id;
    itemListId_ = item->list ? item->list->id : calendarId;
    setPaintedTitle(QStringLiteral("이벤트 수정"));
    calendar_->setEnabled(false);
    name_->setText(q(item->title));
    setStart(item->start, !item->timed);
    if (context_.session) cached_ = gsync::cachedItem(context_.session->cacheFolder(), itemListId_, itemId_);
    if (cached_) readEvent(*cached_);
    if (item->extra) sort_->setCurrentIndex(std::clamp(item->extra->category, 0, 5));
  } else {
    setStart(start, true);
  }
  updateTimes();
  updateOk();
  connect(this, &SkinnedWindow::confirmed, this, [this] {
    if (ok_->isEnabled() && !suggest_->hasFocus() && !timeZone_->hasFocus()) confirm();
  });
  connect(this, &SkinnedWindow::cancelled, this, [this] {
    if (!suggest_->isVisible()) close();
  });
}

void TFrmEvent::build() {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(12, 36, 12, 12);
  grid->setHorizontalSpacing(6);
  int row = 0;
  auto label = [&](const QString& text) {
    grid->addWidget(new QLabel(text, this), row, 0);
  };

  label(QStringLiteral("일정이름 :"));
  name_ = new QLineEdit(this);
  name_->setObjectName("EdName");
  name_->setMaxLength(80);
  grid->addWidget(name_, row++, 1, 1, 4);
  connect(name_, &QLineEdit::textChanged, this, [this] {
    updateOk();
    titleEdited();
  });

  label(QStringLiteral("캘린더 :"));
  calendar_ = new QComboBox(this);
  calendar_->setObjectName("CbCalendar");
  grid->addWidget(calendar_, row, 1, 1, 2);
  colour_ = new QComboBox(this);
  colour_->setObjectName("ImgColor");
  colour_->addItem(QStringLiteral("캘린더 색"), 0);
  for (int n = 1; n <= 11; ++n) colour_->addItem(QStringLiteral("색 %1").arg(n), n);
  grid->addWidget(new QLabel(QStringLiteral("색 :"), this), row, 3);
  grid->addWidget(colour_, row++, 4);

  label(QStringLiteral("장소 :"));
  place_ = new QLineEdit(this);
  place_->setObjectName("EdPlace");
  place_->setMaxLength(80);
  grid->addWidget(place_, row++, 1, 1, 4);

  auto makeTimes = [this](const char* name) {
    auto* box = new QComboBox(this);
    box->setObjectName(name);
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
  label(QStringLiteral("시작 :"));
  dateStart_ = makeDate("DateStart");
  startTime_ = makeTimes("CbStartTime");
  allDay_ = new QCheckBox(QStringLiteral("종일"), this);
  allDay_->setObjectName("ChkDay");
  allDay_->setChecked(true);
  grid->addWidget(dateStart_, row, 1);
  grid->addWidget(startTime_, row, 2);
  grid->addWidget(allDay_, row++, 3);
  label(QStringLiteral("종료 :"));
  dateFinal_ = makeDate("DateFinal");
  finalTime_ = makeTimes("CbFinalTime");
  grid->addWidget(dateFinal_, row, 1);
  grid->addWidget(finalTime_, row, 2);
  btnTime_ = new QPushButton(QStringLiteral("시간"), this);
  btnTime_->setObjectName("BtnTime");
  btnTime_->setToolTip(QStringLiteral("시간 설정 그래프"));
  grid->addWidget(btnTime_, row, 3);
  auto* btnCal = new QPushButton(QStringLiteral("날짜계산"), this);
  btnCal->setObjectName("BtnCal");
  btnCal->setEnabled(false);
  btnCal->setToolTip(QString::fromUtf8(kNotReady));
  grid->addWidget(btnCal, row++, 4);

  connect(dateStart_, &QDateEdit::dateChanged, this, [this](const QDate& d) {
    dateFinal_->setDate(d);
    updateTimes();
  });
  connect(dateFinal_, &QDateEdit::dateChanged, this, [this](const QDate& d) {
    if (d < dateStart_->date()) dateFinal_->setDate(dateStart_->date());
    updateTimes();
  });
  connect(startTime_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    finalTime_->setCurrentIndex(std::min(i + 1, 47));
    updateTimes();
  });
  connect(finalTime_, qOverload<int>(&QComboBox::activated), this, [this] { updateTimes(); });
  connect(allDay_, &QCheckBox::toggled, this, [this] { updateTimes(); });
  // Unchecked by the user: the dial opens for the times.
  connect(allDay_, &QCheckBox::clicked, this, [this](bool on) {
    if (!on && btnTime_->isEnabled()) openTimeDial();
  });
  connect(btnTime_, &QPushButton::clicked, this, &TFrmEvent::openTimeDial);

  label(QStringLiteral("구분 :"));
  dayType_ = new QComboBox(this);
  dayType_->setObjectName("CbDayType");
  dayType_->addItems({QStringLiteral("양력"), QStringLiteral("음력")});
  dayType_->setEnabled(false);  // the lunar picker belongs to later work
  dayType_->setToolTip(QString::fromUtf8(kNotReady));
  grid->addWidget(dayType_, row, 1);
  sort_ = new QComboBox(this);
  sort_->setObjectName("CbSort");
  sort_->addItems({QStringLiteral("분류없음"), QStringLiteral("할일"), QStringLiteral("약속"), QStringLiteral("기념일"),
                   QStringLiteral("결제일"), QStringLiteral("공휴일")});
  grid->addWidget(sort_, row++, 2);

  label(QStringLiteral("반복 :"));
  repeat_ = new QCheckBox(this);
  repeat_->setObjectName("ChkRepeat");
  repeatText_ = new QLineEdit(this);
  repeatText_->setObjectName("EdRepeat");
  repeatText_->setReadOnly(true);
  grid->addWidget(repeat_, row, 1, Qt::AlignLeft);
  grid->addWidget(repeatText_, row++, 2, 1, 3);
  connect(repeat_, &QCheckBox::clicked, this, &TFrmEvent::repeatToggled);

  label(QStringLiteral("시간대 :"));
  timeZone_ = new QLineEdit(QStringLiteral("Asia/Seoul"), this);
  timeZone_->setObjectName("EdTimeZone");
  grid->addWidget(timeZone_, row++, 1, 1, 4);
  suggest_ = new QListWidget(this);
  suggest_->setObjectName("LbSuggest");
  suggest_->setVisible(false);
  suggest_->setMaximumHeight(90);
  grid->addWidget(suggest_, row++, 1, 1, 4);
  timeZone_->installEventFilter(this);
  suggest_->installEventFilter(this);
  connect(suggest_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) {
    timeZone_->setText(it->text());
    suggest_->hide();
  });

  label(QStringLiteral("알림 :"));
  alarms_ = new QTableWidget(0, 4, this);
  alarms_->setObjectName("HygAlarm");
  alarms_->setHorizontalHeaderLabels(
      {QStringLiteral("방법"), QStringLiteral("발생전"), QStringLiteral("단위"), QStringLiteral("삭제")});
  alarms_->verticalHeader()->hide();
  alarms_->setMaximumHeight(90);
  grid->addWidget(alarms_, row, 1, 1, 3);
  auto* addAlarm = new QPushButton(QStringLiteral("알림 추가"), this);
  addAlarm->setObjectName("BtnAddAlarm");
  grid->addWidget(addAlarm, row++, 4, Qt::AlignTop);
  connect(addAlarm, &QPushButton::clicked, this, [this] {
    if (alarms_->rowCount() < 2)
      addReminderRow(QStringLiteral("팝업"), allDay_->isChecked() ? 1 : 30,
                     allDay_->isChecked() ? QStringLiteral("일") : QStringLiteral("분"));
  });

  label(QStringLiteral("참석자 :"));
  attendees_ = new QLineEdit(this);
  attendees_->setObjectName("EdAttendee");
  attendees_->setPlaceholderText(QStringLiteral("이메일;이메일;.. 형식으로 입력하세요."));
  grid->addWidget(attendees_, row, 1, 1, 2);
  auto* btnEmail = new QPushButton(QStringLiteral("주소록"), this);
  btnEmail->setObjectName("BtnEmail");
  btnEmail->setEnabled(false);
  btnEmail->setToolTip(QString::fromUtf8(kNotReady));
  btnEmail->setStatusTip(QStringLiteral("주소록에서 참석자 이메일 찾기"));
  grid->addWidget(btnEmail, row, 3);
  auto* btnSms = new QPushButton(QStringLiteral("문자"), this);
  btnSms->setObjectName("BtnSMS");
  btnSms->setEnabled(false);
  btnSms->setToolTip(QString::fromUtf8(kNotReady));
  btnSms->setStatusTip(QStringLiteral("참석자에게 문자보내기"));
  grid->addWidget(btnSms, row++, 4);

  label(QStringLiteral("설명 :"));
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
  resize(520, 560);
}

void TFrmEvent::fillCalendars(const std::string& calendarId) {
  if (!context_.store) return;
  for (const auto& list : context_.store->calendars()) {
    if (list->id.find("holiday") != std::string::npos) continue;
    if (list->name.find("주소록 친구") != std::string::npos) continue;
    calendar_->addItem(q(list->name), q(list->id));
    if (list->id == calendarId) calendar_->setCurrentIndex(calendar_->count() - 1);
  }
}

void TFrmEvent::setStart(base::DateTime start, bool allDay) {
  const QSignalBlocker b1(dateStart_), b2(dateFinal_);
  dateStart_->setDate(dateOf(start));
  const base::DateTime end = start + 1.0 / 24;
  dateFinal_->setDate(dateOf(end));
  startTime_->setCurrentIndex(indexOfTime(start));
  finalTime_->setCurrentIndex(indexOfTime(end));
  if (dateOf(end) > dateOf(start)) dateFinal_->setDate(dateOf(start)), finalTime_->setCurrentIndex(47);
  allDay_->setChecked(allDay);
}

void TFrmEvent::readEvent(const gsync::Json& event) {
  const QSignalBlocker b1(dateStart_), b2(dateFinal_);
  auto member = [](const gsync::Json& o, const char* key) {
    return o.contains(key) && o[key].is_string() ? q(o[key].get<std::string>()) : QString();
  };
  if (event.contains("summary")) name_->setText(member(event, "summary"));
  if (event.contains("start") && event.contains("end")) {
    const gsync::Json& s = event["start"];
    const gsync::Json& e = event["end"];
    if (s.contains("date")) {
      allDay_->setChecked(true);
      const QDate first = QDate::fromString(member(s, "date"), Qt::ISODate);
      QDate after = QDate::fromString(member(e, "date"), Qt::ISODate);
      dateStart_->setDate(first);
      // Google's end is the day after the last day.
      dateFinal_->setDate(after.isValid() && after > first ? after.addDays(-1) : first);
    } else {
      allDay_->setChecked(false);
      const QDateTime from = QDateTime::fromString(member(s, "dateTime"), Qt::ISODate).toLocalTime();
      const QDateTime to = QDateTime::fromString(member(e, "dateTime"), Qt::ISODate).toLocalTime();
      dateStart_->setDate(from.date());
      dateFinal_->setDate(to.date());
      startTime_->setCurrentIndex(from.time().hour() * 2 + (from.time().minute() >= 30 ? 1 : 0));
      finalTime_->setCurrentIndex(to.time().hour() * 2 + (to.time().minute() >= 30 ? 1 : 0));
    }
    if (!member(s, "timeZone").isEmpty()) timeZone_->setText(member(s, "timeZone"));
  }
  if (event.contains("recurrence") && event["recurrence"].is_array()) {
    for (const auto& line : event["recurrence"]) {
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
  place_->setText(member(event, "location"));
  description_->setPlainText(member(event, "description"));
  QStringList mails;
  if (event.contains("attendees") && event["attendees"].is_array())
    for (const auto& a : event["attendees"])
      if (a.contains("email")) mails << member(a, "email");
  attendees_->setText(mails.join(';'));
  if (event.contains("colorId")) {
    const int n = member(event, "colorId").toInt();
    colour_->setCurrentIndex(std::clamp(n, 0, 11));
  }
  if (event.contains("reminders") && event["reminders"].is_object()) {
    const gsync::Json& r = event["reminders"];
    if (!r.value("useDefault", true) && r.contains("overrides")) {
      for (const auto& o : r["overrides"]) {
        if (alarms_->rowCount() >= 2) break;
        const std::string method = o.value("method", std::string());
        const int m = o.value("minutes", 0);
        int value = m;
        QString unit = QStringLiteral("분");
        if (m >= 10080 && m % 10080 == 0) value = m / 10080, unit = QStringLiteral("주");
        else if (m >= 1440 && m % 1440 == 0) value = m / 1440, unit = QStringLiteral("일");
        else if (m > 60 && m % 60 == 0) value = m / 60, unit = QStringLiteral("시간");
        if (method == "popup") addReminderRow(QStringLiteral("팝업"), value, unit);
        else if (method == "email") addReminderRow(QStringLiteral("이메일"), value, unit);
        else if (method == "sms") addReminderRow(QStringLiteral("팝업"), value, unit, true);
      }
    }
  }
}

void TFrmEvent::addReminderRow(const QString& method, int value, const QString& unit, bool wasSms) {
  if (alarms_->rowCount() >= 2) return;
  const int row = alarms_->rowCount();
  alarms_->insertRow(row);
  auto* methods = new QComboBox(alarms_);
  methods->addItems({QStringLiteral("팝업"), QStringLiteral("이메일")});
  methods->setCurrentText(method);
  if (wasSms) methods->setToolTip(QString::fromUtf8(kSmsHint));
  alarms_->setCellWidget(row, 0, methods);
  auto* valueItem = new QTableWidgetItem(QString::number(value));
  if (wasSms) valueItem->setToolTip(QString::fromUtf8(kSmsHint));
  alarms_->setItem(row, 1, valueItem);
  auto* units = new QComboBox(alarms_);
  units->addItems(kUnits);
  units->setCurrentText(unit);
  alarms_->setCellWidget(row, 2, units);
  auto* remove = new QPushButton(QStringLiteral("삭제"), alarms_);
  alarms_->setCellWidget(row, 3, remove);
  connect(remove, &QPushButton::clicked, this, [this, remove] {
    for (int r = 0; r < alarms_->rowCount(); ++r)
      if (alarms_->cellWidget(r, 3) == remove) alarms_->removeRow(r);
  });
}

void TFrmEvent::titleEdited() {
  // A new event gets a default reminder with its first title.
  if (!itemId_.empty() || alarms_->rowCount() > 0 || name_->text().trimmed().isEmpty()) return;
  if (allDay_->isChecked())
    addReminderRow(QStringLiteral("팝업"), 1, QStringLiteral("일"));
  else
    addReminderRow(QStringLiteral("팝업"), 30, QStringLiteral("분"));
}

void TFrmEvent::updateOk() { ok_->setEnabled(!sending_ && !name_->text().trimmed().isEmpty()); }

void TFrmEvent::updateTimes() {
  startTime_->setEnabled(!allDay_->isChecked());
  finalTime_->setEnabled(!allDay_->isChecked());
  const base::DateTime s = toValue(dateStart_->date(), startTime_->currentIndex());
  const base::DateTime e = toValue(dateFinal_->date(), finalTime_->currentIndex());
  btnTime_->setEnabled(e - s < 1.0);
}

void TFrmEvent::openTimeDial() {
  const bool nextDay = dateFinal_->date() > dateStart_->date();
  TFrmTime dial(startTime_->currentIndex(), finalTime_->currentIndex(), nextDay, this);
  dial.move(btnTime_->mapToGlobal(QPoint(0, btnTime_->height())));
  if (!dial.run()) return;
  {
    const QSignalBlocker block(allDay_);
    allDay_->setChecked(false);
  }
  startTime_->setCurrentIndex(dial.startIndex());
  finalTime_->setCurrentIndex(dial.endIndex());
  {
    const QSignalBlocker block(dateFinal_);
    dateFinal_->setDate(dial.nextDay() ? dateStart_->date().addDays(1) : dateStart_->date());
  }
  updateTimes();
}

void TFrmEvent::repeatToggled(bool on) {
  if (!on) {
    rule_.clear();
    repeatText_->clear();
    return;
  }
  const QPoint at = repeat_->mapToGlobal(QPoint(0, repeat_->height()));
  const std::optional<std::string> rule = context_.ruleEditor(
      this, at, toValue(dateStart_->date(), startTime_->currentIndex()), !allDay_->isChecked(), rule_);
  if (rule) rule_ = *rule;
  repeat_->setChecked(!rule_.empty());
  repeatText_->setText(rule_.empty() ? QString() : q(calendar::describeRuleLong(rule_)));
}

void TFrmEvent::suggestZones() {
  const QString typed = timeZone_->text().trimmed();
  suggest_->clear();
  if (!typed.isEmpty())
    for (const QString& name : timeZoneNames())
      if (name.contains(typed, Qt::CaseInsensitive)) suggest_->addItem(name);
  suggest_->setVisible(suggest_->count() > 0);
}

bool TFrmEvent::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
    return SkinnedWindow::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const bool press = event->type() == QEvent::KeyPress;
  if (watched == timeZone_) {
    if (press && key->key() == Qt::Key_Down && suggest_->isVisible()) {
      suggest_->setCurrentRow(0);
      suggest_->setFocus();
      return true;
    }
    if (press && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
      if (suggest_->isVisible() && suggest_->currentItem()) timeZone_->setText(suggest_->currentItem()->text());
      suggest_->hide();
      return true;
    }
    if (press && key->key() == Qt::Key_Escape) {
      suggest_->hide();
      timeZone_->clear();
      return true;
    }
    if (!press && key->key() != Qt::Key_Backspace && key->key() != Qt::Key_Left && key->key() != Qt::Key_Right &&
        key->key() != Qt::Key_Delete && key->key() != Qt::Key_Down && key->key() != Qt::Key_Return &&
        key->key() != Qt::Key_Enter && key->key() != Qt::Key_Escape)
      suggestZones();
  } else if (watched == suggest_ && press) {
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && suggest_->currentItem()) {
      timeZone_->setText(suggest_->currentItem()->text());
      suggest_->hide();
      timeZone_->setFocus();
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      suggest_->hide();
      timeZone_->clear();
      timeZone_->setFocus();
      return true;
    }
  }
  return SkinnedWindow::eventFilter(watched, event);
}

bool TFrmEvent::confirm() {
  if (sending_ || name_->text().trimmed().isEmpty() || !context_.session || !context_.runRequest) return false;
  if (dateFinal_->date() < dateStart_->date()) dateFinal_->setDate(dateStart_->date());

  gsync::EventDraft draft;
  draft.title = name_->text().trimmed().toStdString();
  draft.allDay = allDay_->isChecked();
  draft.start = toValue(dateStart_->date(), draft.allDay ? 0 : startTime_->currentIndex());
  draft.end = toValue(dateFinal_->date(), draft.allDay ? 0 : finalTime_->currentIndex());
  if (!draft.allDay) {
    const QString zone = timeZone_->text().trimmed();
    const bool known = timeZoneNames().contains(zone) || (!zone.isEmpty() && QTimeZone(zone.toUtf8()).isValid());
    draft.timeZone = known ? zone.toStdString() : std::string("Asia/Seoul");
  }
  draft.rules = rule_.empty() || !repeat_->isChecked() ? std::vector<std::string>{}
                                                        : std::vector<std::string>{rule_};
  draft.location = place_->text().trimmed().toStdString();
  draft.description = description_->toPlainText().trimmed().toStdString();
  std::vector<std::string> mails;
  for (const QString& part : attendees_->text().split(';'))
    if (!part.trimmed().isEmpty()) mails.push_back(part.trimmed().toStdString());
  draft.attendees = mails;
  std::vector<gsync::EventReminder> reminders;
  for (int r = 0; r < alarms_->rowCount(); ++r) {
    auto* method = qobject_cast<QComboBox*>(alarms_->cellWidget(r, 0));
    auto* unit = qobject_cast<QComboBox*>(alarms_->cellWidget(r, 2));
    const double value = alarms_->item(r, 1) ? alarms_->item(r, 1)->text().toDouble() : 0;
    const int u = std::max(0, int(kUnits.indexOf(unit ? unit->currentText() : QStringLiteral("분"))));
    reminders.push_back({method && method->currentIndex() == 1 ? "email" : "popup",
                         static_cast<int>(std::lround(value * kUnitMinutes[u]))});
  }
  draft.reminders = reminders;
  draft.colorId = colour_->currentData().toInt();

  gsync::GoogleSession& session = *context_.session;
  const std::string calendarId = itemId_.empty() ? calendar_->currentData().toString().toStdString() : itemListId_;
  if (calendarId.empty()) return false;
  const std::string actionFile = base::joinPath(session.cacheFolder(), gsync::kActionFile);
  const bool notify = !mails.empty() || (cached_ && cached_->contains("attendees"));
  const int category = sort_->currentIndex();

  sending_ = true;
  updateOk();
  bool ok = false;
  if (itemId_.empty()) {
    const std::string body = gsync::eventBody(draft);
    if (base::writeBytesAtomic(actionFile, body)) {
      if (category != 0) gsync::writePendingEventExtra(session.cacheFolder(), category, false, 0);
      ok = context_.runRequest([&] { session.requests().eventInsert(calendarId, notify); });
      base::removeFile(base::joinPath(session.cacheFolder(), gsync::kPendingExtraFile));
    }
  } else {
    bool conflict = false;
    bool overwrite = false;
    for (;;) {
      gsync::Json body = gsync::eventBodyJson(draft, cached_ ? &*cached_ : nullptr);
      if (overwrite) gsync::makeOverwrite(body);
      if (!base::writeBytesAtomic(actionFile, body.dump(1, ' ', false, gsync::Json::error_handler_t::replace))) break;
      const std::string etag = overwrite || !cached_ ? std::string() : cached_->value("etag", std::string());
      conflict = false;
      ok = context_.runRequest([&] {
        try {
          session.requests().eventUpdate(calendarId, itemId_, notify, etag);
        } catch (const gsync::RequestError& error) {
          if (!error.conflict()) throw;
          conflict = true;
        }
      });
      if (!ok || !conflict) break;
      ok = false;
      if (overwrite || !context_.ask || !context_.ask(this, q(gsync::conflictText()))) {
        // The server's version is read again; what was typed here is dropped.
        if (context_.reload) context_.reload(calendarId);
        sending_ = false;
        close();
        return false;
      }
      overwrite = true;
    }
    if (ok && context_.store) {
      // Local attributes follow the accepted change only.
      app::EventExtra& extra = context_.store->extras().findOrAdd(itemId_);
      extra.category = category;
    }
  }
  sending_ = false;
  updateOk();
  if (ok) {
    accepted_ = true;
    close();
  }
  return ok;
}

}  // namespace ui
