// The reminders without windows: which timed occurrences start within the
// next ten minutes, which of them were announced already, when the day has
// changed, and which of the twenty notice slots a new notice takes.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/datetime.h"
#include "views/briefing.h"

namespace views {

// One start of a timed event: a single event's start or one day of a series.
struct Occurrence {
  std::string id;
  std::string title;
  base::DateTime start = 0;
  bool operator==(const Occurrence&) const = default;
};

// The timed occurrences with from < start <= to, read from the year indexes
// of the days the span touches; each day's items latest-listed first.  A
// recurring event starts on every day its index lists at the series' time
// of day (an event lasting into the next days only on the first of a run).
std::vector<Occurrence> timedOccurrences(base::DateTime from, base::DateTime to,
                                         const YearIndexOf& indexOf,
                                         const std::vector<calendar::Holiday>& holidays,
                                         const AgendaLookup& lookup);

// "[ 오후 02:05 ]".
std::string reminderTimeText(base::DateTime start);

enum class ReminderStage {
  NotStarted = 0,  // nothing loaded yet
  FirstPass = 1,   // the first load is done; no notice closed yet
  Running = 2,     // a notice was closed
};

class Reminders {
 public:
  static constexpr int kLeadMinutes = 10;
  using Occurrences = std::function<std::vector<Occurrence>(base::DateTime from, base::DateTime to)>;

  explicit Reminders(base::DateTime now) : today_(base::dateOf(now)) {}

  struct Tick {
    bool newDay = false;             // the date changed: rebuild the briefing
    std::vector<std::string> lines;  // what to announce, empty for nothing
  };
  // One tick at `now`.  A new date is taken as today and reported (nothing is
  // announced on that tick); otherwise every occurrence starting after now
  // and at most ten minutes ahead that was not announced yet is announced
  // once.  Announcements whose start has passed are forgotten.
  Tick tick(base::DateTime now, const Occurrences& occurrencesIn);

  base::DateTime today() const { return today_; }
  ReminderStage stage() const { return stage_; }
  void setStage(ReminderStage stage) { stage_ = stage; }
  // Another account: nothing announced, nothing loaded.
  void reset(base::DateTime now);

 private:
  base::DateTime today_;
  ReminderStage stage_ = ReminderStage::NotStarted;
  // Item id and occurrence start of what was announced.
  std::vector<std::pair<std::string, base::DateTime>> announced_;
};

// The twenty notice slots: a notice with the text of one still open only
// brings that one forward; otherwise it takes slot (counter mod 20), and a
// notice still open there is replaced.
class NoticeSlots {
 public:
  static constexpr int kCount = 20;

  struct Placement {
    int slot = -1;
    bool existing = false;  // raise the open notice of `slot`; nothing new
    bool replaces = false;  // a notice is still open in `slot`: close it first
    bool first = false;     // the first notice of the run
  };
  Placement place(const std::string& text);
  // The notice of the slot was closed (or is gone).
  void release(int slot);
  bool occupied(int slot) const { return slot >= 0 && slot < kCount && slots_[slot].open; }
  const std::string& text(int slot) const { return slots_[slot].text; }
  int shown() const { return counter_; }

 private:
  struct Slot {
    bool open = false;
    std::string text;
  };
  std::array<Slot, kCount> slots_{};
  int counter_ = 0;
};

}  // namespace views
