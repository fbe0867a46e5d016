/*
 * Builds the calendar dialog and its colour palette. The constructor lays out the fields. For an
 * existing calendar it fills them from the store's cached calendar-list entry, and for a calendar
 * the user does not own it disables everything but the palette. ColourPalette paints its squares
 * from gsync's palette layout, maps clicks back to a colour number through calendarColourAt, and
 * emits chosenChanged on each new choice. ListWindow::confirm calls prepare, which checks the time
 * zone and returns one of three writes: an insert for a new calendar, an entry-only colour update
 * for someone else's, or a full change built against the cached entry.
 */
#include "ui/lists/calendar_window.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeZone>
#include <algorithm>

#include "base/text.h"
#include "sync/cache_patch.h"
#include "sync/cache_store.h"
#include "sync/event_body.h"
#include "sync/google_session.h"
#include "sync/list_body.h"
#include "sync/palette.h"
#include "sync/records.h"
#include "ui/common/time_zone_field.h"
#include "sync/request_layer.h"
#include "ui/calendar/event_window.h"
#include "ui/common/resources.h"

namespace ui {
namespace {

// The colour number a new calendar starts with, and the one inserted when no square is chosen.
constexpr int kNewCalendarColour = 6;
// A cached summary containing this marker is shown under kBirthdaysName instead of its own text.
constexpr const char* kBirthdaysMarker = "주소록 친구의";
constexpr const char* kBirthdaysName = "주소록 친구들";

QString q(const std::string& text) { return QString::fromStdString(text); }

// Reads a string member; a missing member and one of another JSON type both give an empty string,
// so callers cannot tell them apart.
std::string member(const gsync::Json& json, const char* name) {
  const auto it = json.find(name);
  return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// The count is clamped to 0..kCalendarColourCount before the lookup. The +1 turns paletteEntryAt's
// zero-based index into the one-based number, so a point between squares yields 0 only if
// paletteEntryAt returns -1 there.
int calendarColourAt(QPoint point, int colours) {
  const int count = std::clamp(colours, 0, gsync::kCalendarColourCount);
  return gsync::paletteEntryAt(gsync::ColourKind::Calendar, count, point.x(), point.y()) + 1;
}

// ---------------------------------------------------------------- palette

ColourPalette::ColourPalette(std::vector<int> colours, QWidget* parent)
    : QWidget(parent), colours_(std::move(colours)) {
  setObjectName("ImgColor");
  // A click takes the focus from the text boxes, which lose their colour.
  setFocusPolicy(Qt::ClickFocus);
  setCursor(Qt::PointingHandCursor);
  // Twelve 20-pixel columns plus an 8-pixel margin give a width of 248; the height covers both
  // rows, whose tops centreOf puts at 6 and 26.
  setFixedSize(12 * 20 + 8, 26 + gsync::kPaletteSquareSize + 6);
}

// A table longer than kCalendarColourCount shows only its first squares.
int ColourPalette::count() const {
  // Without a colour table the 24 squares are still there to choose from.
  return colours_.empty() ? gsync::kCalendarColourCount
                          : std::min<int>(static_cast<int>(colours_.size()), gsync::kCalendarColourCount);
}

// Accepts 0 (no choice, which removes the pin) up to count(). Choosing the current number again
// neither repaints nor emits, so chosenChanged fires only on a real change.
void ColourPalette::choose(int number) {
  if (number < 0 || number > count() || number == chosen_) return;
  chosen_ = number;
  update();
  emit chosenChanged(number);
}

// Numbers 1 to 12 lie on the first row (top 6) and 13 to 24 on the second (top 26), with columns
// 20 pixels apart from x 6. For example, number 14 is index 13, column 1, so its centre is 26 plus
// half a square across and 26 plus half a square down.
QPoint ColourPalette::centreOf(int number) const {
  const int index = number - 1;
  return {(index % 12) * 20 + 6 + gsync::kPaletteSquareSize / 2,
          (index < 12 ? 6 : 26) + gsync::kPaletteSquareSize / 2};
}

// Paints the background picture, or plain white when the resource is missing, then the colour
// squares, then the pin on the chosen square, or a black frame when there is no pin picture.
void ColourPalette::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPixmap base = loadPixmap(QStringLiteral("IMAGE_COLORSEL"));
  if (base.isNull())
    p.fillRect(rect(), Qt::white);
  else
    p.drawPixmap(0, 0, base);
  // The table is resized to count() entries. An empty table becomes light grey squares so all 24
  // choices still show; a short table is padded with black.
  std::vector<int> table = colours_;
  table.resize(count(), colours_.empty() ? 0xe0e0e0 : 0);
  for (const gsync::PaletteSquare& s : gsync::paletteSquares(gsync::ColourKind::Calendar, table))
    p.fillRect(s.left, s.top, gsync::kPaletteSquareSize, gsync::kPaletteSquareSize, QColor::fromRgb(s.colour));
  if (chosen_ > 0) {
    const QPoint c = centreOf(chosen_);
    const QPixmap pin = loadPixmap(QStringLiteral("IMAGE_PIN"));
    // The pin's top-left corner is the square's own corner, recovered from centreOf's centre.
    const QPoint corner(c.x() - gsync::kPaletteSquareSize / 2, c.y() - gsync::kPaletteSquareSize / 2);
    if (pin.isNull()) {
      p.setPen(QPen(Qt::black, 2));
      p.drawRect(QRect(corner, QSize(gsync::kPaletteSquareSize, gsync::kPaletteSquareSize)));
    } else {
      p.drawPixmap(corner, pin);
    }
  }
}

void ColourPalette::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // Only a left click inside a square chooses; a click between squares gives 0 and leaves the
  // choice as it was.
  if (const int number = calendarColourAt(event->position().toPoint(), count()); number > 0) choose(number);
}

// ---------------------------------------------------------------- dialog

CalendarWindow::CalendarWindow(ListWindowContext context, const gsync::ListRecord* list, QWidget* parent)
    : ListWindow(QStringLiteral("캘린더 추가"), std::move(context), parent) {
  setObjectName("FrmCalendar");
  build();
  // A new calendar starts on kNewCalendarColour. An existing one starts with no square chosen
  // unless its cached entry carries a numeric colorId.
  if (!list) {
    palette_->choose(kNewCalendarColour);
  } else {
    listId_ = list->id;
    setCaptionTitle(QStringLiteral("캘린더 수정"));
    std::string name = list->name;
    const std::optional<gsync::Json> entry = cachedEntry(gsync::kCalendarListName, list->id);
    // Without a cached entry the record's name stays, and description, place, time zone and colour
    // keep their defaults.
    if (entry) {
      const std::string summary = member(*entry, "summary");
      const std::string& googleId = this->context().googleId;
      // The primary calendar's summary holds the signed-in address, so it is shown as the
      // account's display name when both are known. A birthdays calendar gets the fixed name, and
      // any other calendar its cached summary.
      if (!googleId.empty() && base::contains(summary, googleId) && !this->context().myName.empty())
        name = this->context().myName;
      else if (base::contains(summary, kBirthdaysMarker))
        name = kBirthdaysName;
      else
        name = summary;
      description_->setPlainText(q(member(*entry, "description")));
      place_->setText(q(member(*entry, "location")));
      // An empty cached time zone keeps the field's default rather than clearing it.
      if (const std::string zone = member(*entry, "timeZone"); !zone.empty()) timeZone_->setText(q(zone));
      int colour = 0;
      // A colorId that does not parse leaves no colour chosen; one above the palette's count is
      // ignored by choose.
      if (base::parseInt(member(*entry, "colorId"), colour)) palette_->choose(colour);
    }
    // shownName_ lets prepare tell a user edit apart from the substituted display name.
    shownName_ = q(name);
    name_->setText(shownName_);
    owned_ = list->owned;
    // For a calendar the user does not own, only the palette stays editable, and prepare then
    // sends only the colour.
    if (!owned_)
      for (QWidget* box : std::initializer_list<QWidget*>{name_, description_, place_, timeZone_}) {
        box->setEnabled(false);
        box->setToolTip(QStringLiteral("다른 사람의 캘린더는 색만 바꿀 수 있습니다."));
      }
  }
  // The OK button was built disabled; this enables it once the name is filled.
  updateOk();
}

// Lays the form out row by row: the label lambda puts each caption in column 0 of the current row,
// and the field then spans columns 1 and 2.
void CalendarWindow::build() {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(12, 40, 12, 12);
  grid->setHorizontalSpacing(6);
  int row = 0;
  auto label = [&](const QString& text) { grid->addWidget(new QLabel(text, this), row, 0, Qt::AlignTop); };

  label(QStringLiteral("캘린더 이름 :"));
  name_ = new QLineEdit(this);
  name_->setObjectName("EdName");
  name_->setMaxLength(80);
  grid->addWidget(name_, row++, 1, 1, 2);

  label(QStringLiteral("설명 :"));
  description_ = new QPlainTextEdit(this);
  description_->setObjectName("MmDescription");
  description_->setTabChangesFocus(true);
  description_->setMaximumHeight(90);
  grid->addWidget(description_, row++, 1, 1, 2);

  label(QStringLiteral("장소 :"));
  place_ = new QLineEdit(this);
  place_->setObjectName("EdPlace");
  place_->setMaxLength(80);
  grid->addWidget(place_, row++, 1, 1, 2);

  label(QStringLiteral("시간대 :"));
  // Only the field's edit and suggestion list are kept, each laid out on a row of its own.
  auto* zoneField = new TimeZoneField(QString::fromUtf8(gsync::kDefaultTimeZone), this);
  timeZone_ = zoneField->edit();
  timeZone_->setMaxLength(80);
  suggest_ = zoneField->list();
  suggest_->setMaximumHeight(80);
  grid->addWidget(timeZone_, row++, 1, 1, 2);
  grid->addWidget(suggest_, row++, 1, 1, 2);

  label(QStringLiteral("색 :"));
  std::vector<int> colours;
  // Without a store the palette gets an empty table and shows grey squares.
  if (context().store) colours = context().store->colours(gsync::ColourKind::Calendar);
  palette_ = new ColourPalette(colours, this);
  grid->addWidget(palette_, row++, 1, 1, 2, Qt::AlignLeft);

  ok_ = new QPushButton(QStringLiteral("확인(&O)"), this);
  ok_->setObjectName("BtnOk");
  ok_->setEnabled(false);
  auto* cancel = new QPushButton(QStringLiteral("취소(&C)"), this);
  cancel->setObjectName("BtnCancel");
  grid->addWidget(ok_, row, 1, Qt::AlignRight);
  grid->addWidget(cancel, row, 2);
  setOkButton(ok_);
  connect(cancel, &QPushButton::clicked, this, &QWidget::close);
  connect(name_, &QLineEdit::textChanged, this, [this] { updateOk(); });
  connect(place_, &QLineEdit::textChanged, this, [this] { updateOk(); });
  // Enter sends the form only while the time-zone suggestion list is hidden.
  connect(this, &SkinnedWindow::confirmed, this, [this] {
    if (!suggest_->isVisible()) confirm();
  });
  resize(374, 370);
}

// Only the name is required; a name of spaces alone counts as empty.
bool CalendarWindow::complete() const { return !name_->text().trimmed().isEmpty(); }


// An empty time zone is replaced by the default and written back into the box before the check. An
// unknown zone is refused with the box focused, and an empty function is returned so confirm sends
// nothing.
std::function<void()> CalendarWindow::prepare() {
  QString zone = timeZone_->text().trimmed();
  if (zone.isEmpty()) {
    zone = QString::fromUtf8(gsync::kDefaultTimeZone);
    timeZone_->setText(zone);
  }
  if (!isKnownTimeZone(zone)) {
    refuse(QStringLiteral("알 수 없는 시간대입니다: %1").arg(zone));
    timeZone_->setFocus();
    return {};
  }
  gsync::CalendarDraft draft;
  draft.description = description_->toPlainText().toStdString();
  draft.location = place_->text().toStdString();
  draft.timeZone = zone.toStdString();
  gsync::GoogleSession* session = context().session;
  // New calendar: the whole draft goes to insertCalendar, with the chosen colour or
  // kNewCalendarColour.
  if (listId_.empty()) {
    draft.name = name_->text().toStdString();
    const gsync::Json body = gsync::newCalendarBodyJson(draft);
    const int colour = palette_->chosen() > 0 ? palette_->chosen() : kNewCalendarColour;
    // The lambda captures the session pointer, body and colour by value, so it stays usable after
    // prepare returns.
    return [session, body, colour] { session->lists().insertCalendar(body, colour); };
  }
  const std::string id = listId_;
  // Someone else's calendar: a draft holding at most the chosen colour is sent as an entry-only
  // update.
  if (!owned_) {
    gsync::CalendarDraft colour;
    if (palette_->chosen() > 0) colour.colorId = palette_->chosen();
    const gsync::Json change = gsync::calendarChangeBodyJson(colour);
    return [session, id, change] { session->lists().updateCalendar(id, change, /*entryOnly=*/true); };
  }
  // The box may show the account's display name: the title is sent only
  // when the user changed it.
  if (name_->text().trimmed() != shownName_.trimmed()) draft.name = name_->text().toStdString();
  // The colour is part of the change only when a square is chosen.
  if (palette_->chosen() > 0) draft.colorId = palette_->chosen();
  const std::optional<gsync::Json> cached =
      cachedEntry(gsync::kCalendarListName, listId_);
  // The cached entry, when there is one, is passed to the change builder, and the update is a full
  // one rather than entry-only.
  const gsync::Json change = gsync::calendarChangeBodyJson(draft, cached ? &*cached : nullptr);
  return [session, id, change] { session->lists().updateCalendar(id, change, /*entryOnly=*/false); };
}

}  // namespace ui
