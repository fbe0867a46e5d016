/*
 * Runs the main window's reminders over time. A one-second TmrAlarm tick asks views::Reminders for
 * the timed occurrences that are due and shows their lines as notice windows; on a day change it
 * rebuilds the week briefing instead. Year indexes are read lazily from the MonthSource and kept
 * per year in indexes_ until dropIndexes clears them. Each notice takes a slot from
 * views::NoticeSlots, and windows_ keeps a guarded pointer for every slot. A closing notice
 * reports its slot, and closingStep frees it 100 ms later in the order the reports came. After the
 * first briefing shown without a notice, or after the first closing step, TmrCompact fires
 * compactSwitchDue once, ten seconds later.
 */
#include "ui/main/reminder_controller.h"

#include <QGuiApplication>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "app/settings.h"
#include "ui/common/notice_sound.h"
#include "ui/common/notice_window.h"
#include "ui/month/month_source.h"

namespace ui {
namespace {

// Splits each entry at '\n' and drops a trailing '\r' from each piece, so "a\r\nb" becomes "a" and
// "b". An empty string still yields one empty line.
std::vector<std::string> stdLines(const QStringList& lines) {
  std::vector<std::string> out;
  // A line holding line breaks is several lines.
  for (const QString& line : lines)
    for (const QString& part : line.split(QLatin1Char('\n')))
      out.push_back(part.endsWith(QLatin1Char('\r')) ? part.chopped(1).toStdString() : part.toStdString());
  return out;
}

QStringList qtLines(const std::vector<std::string>& lines) {
  QStringList out;
  for (const std::string& line : lines) out << QString::fromStdString(line);
  return out;
}

}  // namespace

// Both timers are created stopped; nothing ticks until a briefing calls startTick. reminders_ is
// seeded with the current time.
ReminderController::ReminderController(MonthSource* source, QObject* parent)
    : QObject(parent), source_(source), reminders_(base::now()) {
  TmrAlarm = new QTimer(this);
  TmrAlarm->setObjectName(QStringLiteral("TmrAlarm"));
  TmrAlarm->setInterval(kTickMs);
  connect(TmrAlarm, &QTimer::timeout, this, &ReminderController::TmrAlarmTimer);
  TmrCompact = new QTimer(this);
  TmrCompact->setSingleShot(true);
  TmrCompact->setInterval(kCompactSwitchMs);
  connect(TmrCompact, &QTimer::timeout, this, &ReminderController::compactSwitchDue);
  sound_ = new NoticeSound(this);
}

// The QPointers skip windows that are already gone. Each live window is disconnected first, so
// nothing it emits while being destroyed reaches this controller.
ReminderController::~ReminderController() {
  for (QPointer<NoticeWindow>& window : windows_)
    if (window) {
      window->disconnect(this);
      delete window;
    }
}

views::YearIndexOf ReminderController::indexOf() {
  // The closure memoises by year. The first request for a year reads source_->yearIndex and stores
  // the result; later requests return the stored copy until dropIndexes. Without a source, an
  // index carrying only the year is cached. The closure captures this.
  return [this](int year) -> calendar::YearIndex {
    auto found = indexes_.find(year);
    if (found != indexes_.end()) return found->second;
    calendar::YearIndex index;
    index.year = year;
    if (source_) index = source_->yearIndex(year);
    indexes_[year] = index;
    return index;
  };
}

views::AgendaLookup ReminderController::lookup() const {
  // Maps an item id to the agenda fields of the source's record; an unknown id or a missing source
  // gives nullopt.
  return [this](const std::string& id) -> std::optional<views::AgendaItem> {
    const gsync::ItemRecord* record = source_ ? source_->findItem(id) : nullptr;
    if (!record) return std::nullopt;
    return views::AgendaItem{record->id, record->title, record->kind,
                             record->timed, record->start, record->end};
  };
}

static const std::vector<calendar::Holiday>& noHolidays() {
  static const std::vector<calendar::Holiday> none;
  return none;
}

bool ReminderController::buildBriefing(bool show) {
  // Emitted before the build so listeners can act first.
  emit briefingStarting();
  return runBriefing(show);
}

// The briefing walks the year index, not a shown month, so nothing on screen
// needs to move for it.
void ReminderController::rebuildAfterDeletion() {
  // The indexes are dropped so that the deleted items are not listed from stale indexes.
  dropIndexes();
  runBriefing(false);
}

bool ReminderController::runBriefing(bool show) {
  // Stopping the tick first keeps a tick from running against a half-built briefing.
  TmrAlarm->stop();
  currentItemId_.clear();
  const std::vector<calendar::Holiday>& holidays = source_ ? source_->holidays() : noHolidays();
  const views::Briefing briefing = views::buildBriefing(reminders_.today(), indexOf(), holidays, lookup());
  // The current item becomes the first item the briefing listed, or empty when it listed none.
  currentItemId_ = briefing.firstItemId;
  const bool found = !briefing.empty();
  // A shown briefing leaves the compact switch to that notice's closing step; otherwise the first
  // briefing arms it. The tick restarts in both cases, or is held for resume while paused.
  if (show && found)
    showNotice(qtLines(briefing.lines), true);
  else if (compactSwitchPending_)
    armCompactSwitch();
  startTick();
  return found;
}

void ReminderController::firstLoadFinished() {
  // Only the first load moves NotStarted to FirstPass; later loads keep the stage.
  if (reminders_.stage() == views::ReminderStage::NotStarted)
    reminders_.setStage(views::ReminderStage::FirstPass);
  dropIndexes();
  buildBriefing(true);
}

void ReminderController::reset() {
  // The timers and open notices are left as they are; only the stage, today, the current item and
  // the cached indexes go back.
  reminders_.reset(base::now());
  currentItemId_.clear();
  dropIndexes();
}

void ReminderController::setPaused(bool paused) {
  // A repeated call with the same value is ignored, so resumeTick_ keeps what was running at the
  // first pause.
  if (paused == paused_) return;
  if (paused) {
    resumeTick_ = TmrAlarm->isActive();
    TmrAlarm->stop();
    paused_ = true;
  } else {
    paused_ = false;
    if (resumeTick_) TmrAlarm->start();
    resumeTick_ = false;
  }
}

void ReminderController::startTick() {
  if (paused_)
    resumeTick_ = true;  // starts when the pause ends
  else
    TmrAlarm->start();
}

bool ReminderController::tickRunning() const { return TmrAlarm->isActive(); }

void ReminderController::TmrAlarmTimer() {
  // The timer is restarted by hand at the end rather than repeating, so a slow tick cannot overlap
  // the next one. While closing or paused it stays stopped.
  TmrAlarm->stop();
  if (app::settings().closing || paused_) return;
  emit ticked();
  const base::DateTime now = base::now();
  const std::vector<calendar::Holiday>& holidays = source_ ? source_->holidays() : noHolidays();
  const views::YearIndexOf years = indexOf();
  const views::AgendaLookup items = lookup();
  const views::Reminders::Tick tick =
      reminders_.tick(now, [&](base::DateTime from, base::DateTime to) {
        return views::timedOccurrences(from, to, years, holidays, items);
      });
  if (tick.newDay) {
    // runBriefing restarts the tick itself, so returning here skips a second start.
    buildBriefing(false);  // restarts the tick
    return;
  }
  if (!tick.lines.empty()) showNotice(qtLines(tick.lines), true);
  startTick();
}

NoticeWindow* ReminderController::notice(int slot) const {
  // Any slot outside 0..kCount-1, including negative ones, gives null instead of indexing past
  // windows_.
  if (slot < 0 || slot >= views::NoticeSlots::kCount) return nullptr;
  return windows_[slot].data();
}

int ReminderController::openNotices() const {
  int open = 0;
  for (const QPointer<NoticeWindow>& window : windows_) open += window ? 1 : 0;
  return open;
}

void ReminderController::showNotice(const QStringList& lines, bool withSound) {
  const std::vector<std::string> shown = views::noticeLines(stdLines(lines));
  const std::string text = views::joinLines(shown);
  emit noticeShown(QString::fromStdString(text).trimmed());

  // A slot whose window went away by other means is free.
  for (int i = 0; i < views::NoticeSlots::kCount; ++i)
    if (slots_.occupied(i) && !windows_[i]) slots_.release(i);
  // place either finds an open notice with the same text (existing), or returns a free slot or one
  // to reuse (replaces). first makes placeNotice centre the window.
  const views::NoticeSlots::Placement placement = slots_.place(text);
  const int s = placement.slot;
  if (placement.existing) {
    windows_[s]->show();
    windows_[s]->raise();
    windows_[s]->activateWindow();
    return;
  }
  if (placement.replaces && windows_[s]) {
    NoticeWindow* old = windows_[s];
    old->disconnect(this);  // its late report must not free the new notice
    old->hide();
    old->deleteLater();
  }
  if (withSound && app::settings().alarmSound)
    sound_->play(NoticeSound::soundUrl(QStringLiteral("wakeup.mp3")));

  auto* window = new NoticeWindow(qtLines(shown), NoticeWindow::Mode::Notice);
  // The controller owns the window: closingStep deletes it, so closing alone does not.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->setSlot(s);
  connect(window, &NoticeWindow::noticeClosed, this, &ReminderController::noticeClosed);
  windows_[s] = window;
  placeNotice(window, placement.first);
  window->show();
  window->raise();
  window->activateWindow();
}

// Every notice lies wholly on a visible screen: the first one centred, the
// later ones anywhere on it; a notice taller than the screen scrolls.
void ReminderController::placeNotice(NoticeWindow* window, bool first) {
  // The owner's screen is used only while the owner is visible; with no screen at all the window
  // stays where it is.
  QScreen* screen = nullptr;
  if (owner_ && owner_->isVisible()) screen = owner_->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  window->capHeight(area.height());
  const int w = std::min(window->width(), area.width());
  const int h = window->height();
  if (first) {
    window->move(area.left() + (area.width() - w) / 2, area.top() + (area.height() - h) / 2);
    return;
  }
  QRandomGenerator* random = QRandomGenerator::global();
  // With an area 1920 wide and a notice 400 wide, left falls in area.left()+0..1520, so the notice
  // ends inside the area. max(1, ...) keeps bounded's argument positive when the notice fills the
  // width.
  const int left = area.left() + random->bounded(std::max(1, area.width() - w + 1));
  const int top = area.top() + random->bounded(std::max(1, area.height() - h + 1));
  window->move(left, top);
}

void ReminderController::noticeClosed(int slot) {
  // The sender is kept as a guarded pointer, so that closingStep can check that the slot still
  // holds this same window; it is null when the slot is called directly.
  auto* sender = qobject_cast<NoticeWindow*>(QObject::sender());
  closing_.enqueue({slot, QPointer<NoticeWindow>(sender)});
  QTimer::singleShot(kClosingStepMs, this, &ReminderController::closingStep);
}

void ReminderController::closingStep() {
  // Each report schedules one step and each step takes one report, so reports are handled in the
  // order they came.
  if (closing_.isEmpty()) return;
  const auto [slot, reporter] = closing_.dequeue();
  NoticeWindow* window = notice(slot);
  bool whatsNew = false;
  // Only the window that reported frees its slot: a replaced notice's late
  // report leaves the new one alone.
  if (window && (!reporter || reporter == window)) {
    whatsNew = window->mark() == NoticeWindow::kMarkWhatsNew;
    window->disconnect(this);
    window->hide();
    window->deleteLater();
    windows_[slot] = nullptr;
    slots_.release(slot);
    sound_->stop();
  } else if (reporter && reporter != window) {
    reporter->deleteLater();
  }
  // Whichever window closes first in the run moves FirstPass to Running, so remindersRunning is
  // emitted once.
  if (reminders_.stage() == views::ReminderStage::FirstPass) {
    reminders_.setStage(views::ReminderStage::Running);
    emit remindersRunning();
  }
  if (whatsNew) emit whatsNewClosed();
  if (compactSwitchPending_) armCompactSwitch();
}

void ReminderController::armCompactSwitch() {
  // Clearing the flag first arms the ten-second switch only once per controller.
  compactSwitchPending_ = false;
  TmrCompact->start();
}

}  // namespace ui
