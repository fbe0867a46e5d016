// The event and task writes of daybook-cli, over the stored session as
// "daybook-cli sync" uses it: the cache is loaded (what is missing is
// downloaded), the change is sent to Google, and the answer patches the
// cache.  The changed item is printed as "daybook-cli items" prints it.
//
//   add-event --calendar ID --title TEXT --start "YYYY-MM-DD[ HH:MM]" [options]
//   edit-event ID [options; only those given change] [--force]
//   delete-event ID... [--force]
//   add-task --list ID --title TEXT [--due YYYY-MM-DD] [--notes TEXT]
//   toggle-task ID
//   upkeep [--today YYYY-MM-DD]: lunar events moved to this year's solar day,
//     payment days on a weekend or holiday copied to the next working day
//
// Exit 0 done, 1 refused, failed or a bad value (Korean text on stderr), 2 no
// session or a usage error, 3 the event changed on the server since it was read
// (without --force; the calendar is then read again from Google).
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "app/event_extra.h"
#include "app/folders.h"
#include "app/settings.h"
#include "base/datetime.h"
#include "base/fields.h"
#include "base/files.h"
#include "base/text.h"
#include "calendar/holidays.h"
#include "calendar/lunar.h"
#include "cli/command.h"
#include "cli/item_printing.h"
#include "cli/write_run.h"
#include "sync/event_body.h"
#include "sync/list_body.h"
#include "sync/google_session.h"
#include "sync/upkeep.h"
#include "sync/write_handlers.h"
#include "views/item_views.h"

namespace cli {
namespace {

// Each text becomes one reminder, except "default", which adds none. A --reminder given only as
// "default" still leaves the draft with an empty reminder list rather than none.
std::vector<gsync::EventReminder> parseReminders(const std::vector<std::string>& texts) {
  std::vector<gsync::EventReminder> reminders;
  for (const std::string& text : texts) {
    if (text == "default") continue;
    // With no colon, substr(0, npos) yields the whole text. The check below refuses it, so "popup"
    // alone fails while "email:30" gives method "email" and minutes 30.
    const std::size_t colon = text.find(':');
    const std::string method = text.substr(0, colon);
    if (colon == std::string::npos || (method != "popup" && method != "email"))
      throw BadArguments{"--reminder 값은 popup:분 또는 email:분 형식이어야 합니다."};
    // Minutes outside 0 to 40320 are refused by parseNumber with the option name in the message.
    reminders.push_back({method, parseNumber(text.substr(colon + 1), "--reminder", 0, 40320)});
  }
  return reminders;
}

// The event options shared by add-event and edit-event.
const std::vector<std::string> kEventValues = {"--cache", "--calendar", "--title", "--start", "--end", "--rule",
                                               "--location", "--description", "--attendees", "--reminder",
                                               "--color", "--time-zone", "--category"};

// The lunar start: the given date is a lunar one; the event goes on its
// solar day.  Returns the lunar date to store.
base::DateTime lunarStart(WhenText& start) {
  // The entered date is read as a lunar one and converted. A conversion that reports failure ends
  // the command with its own message.
  const calendar::SolarResult solar = calendar::lunarToSolar(start.date.year, start.date.month, start.date.day, false);
  if (!solar.ok) throw BadArguments{solar.message};
  const std::optional<base::DateTime> lunarDate =
      base::tryEncodeDate(start.date.year, start.date.month, start.date.day);
  if (!lunarDate) throw BadArguments{"이 음력 날짜는 저장할 수 없습니다."};
  const base::DateTime day = base::encodeDate(solar.solar.year, solar.solar.month, solar.solar.day);
  // Only the date is replaced. The time of day typed after the date is kept, and start is changed
  // through the reference, so the caller's value is now the solar day.
  start.value = day + base::timeOf(start.value);
  return *lunarDate;
}

// The members of the draft that the options give.
gsync::EventDraft draftFrom(const Arguments& a) {
  gsync::EventDraft draft;
  draft.title = a.value("--title");
  // Rules, attendees, reminders and colour are set only when given. For edit-event this leaves
  // untouched members unset, so only the given options change.
  if (const auto rules = a.all("--rule"); !rules.empty()) draft.rules = rules;
  draft.location = a.value("--location");
  draft.description = a.value("--description");
  // The attendee list is split on ';', so "a@b;c@d" gives two addresses.
  if (const auto attendees = a.value("--attendees")) draft.attendees = base::split(*attendees, ';');
  if (const auto reminders = a.all("--reminder"); !reminders.empty()) draft.reminders = parseReminders(reminders);
  if (const auto colour = a.value("--color")) draft.colorId = parseNumber(*colour, "--color", 0, 11);
  // A non-empty refusal text becomes a BadArguments without the usage flag, so it exits 1, not 2.
  if (const std::string refusal = gsync::eventDraftRefusal(draft); !refusal.empty()) throw BadArguments{refusal};
  return draft;
}

int addEvent(const std::vector<std::string>& args, Io& io) {
  try {
    // --lunar is the only flag; every name in kEventValues takes a value.
    const Arguments a = parseArguments(args, kEventValues, {"--lunar"});
    const auto calendarId = a.value("--calendar");
    const auto title = a.value("--title");
    const auto startText = a.value("--start");
    // Missing required options or stray words are a usage error (second member true), which exits
    // 2.
    if (!calendarId || !title || !startText || !a.words.empty())
      throw BadArguments{"usage: daybook-cli add-event --calendar ID --title TEXT --start \"YYYY-MM-DD[ HH:MM]\" ...", true};
    gsync::EventDraft draft = draftFrom(a);
    WhenText start = parseWhen(*startText, "--start");
    // Category defaults to 0 when not given, and 0 together with no --lunar means no local record
    // is made.
    const int category = a.value("--category") ? parseNumber(*a.value("--category"), "--category", 0, 5) : 0;
    const bool lunar = a.flag("--lunar");
    // lunarStart must run before draft.start is copied from start, because it rewrites start.value
    // to the solar day.
    const base::DateTime lunarDate = lunar ? lunarStart(start) : 0;
    // An event is all-day exactly when --start had no time part.
    draft.allDay = !start.timed;
    draft.start = start.value;
    if (const auto endText = a.value("--end")) {
      const WhenText end = parseWhen(*endText, "--end");
      draft.end = end.value;
    }

    // All argument checks happen before the WriteRun is built, so a bad value never reaches the
    // cache or the session.
    WriteRun run(a, io);
    return run.perform([&] {
      // The calendar is checked against the loaded store. A task list with that id is refused just
      // like an unknown one.
      const gsync::ListRecord* list = run.store().findList(*calendarId);
      if (!list || list->isTaskList) throw BadArguments{"캘린더를 찾을 수 없습니다: " + *calendarId};
      // Without --time-zone the store's own zone is used.
      draft.timeZone = a.value("--time-zone").value_or(run.store().timeZone());
      gsync::EventHandler::NewEvent event{*calendarId, gsync::eventBodyJson(draft), draft.attendees.has_value(), {}};
      // The local record carries the category, the lunar flag and the lunar date, not the solar
      // one that was sent.
      if (category != 0 || lunar) event.extra = app::EventExtra{{}, category, lunar, lunarDate};
      run.session().run([&] { run.session().events().insert(std::move(event)); });
      run.printChanged();
    });
  } catch (const BadArguments& bad) {
    io.err << bad.message << "\n";
    return bad.usage ? 2 : 1;
  }
}

int editEvent(const std::vector<std::string>& args, Io& io) {
  try {
    const Arguments a = parseArguments(args, kEventValues, {"--force", "--lunar"});
    // Exactly one positional word, the event id, is accepted.
    if (a.words.size() != 1) throw BadArguments{"usage: daybook-cli edit-event ID [options] [--force]", true};
    const std::string id = a.words[0];
    gsync::EventDraft draft = draftFrom(a);
    const std::optional<WhenText> start =
        a.value("--start") ? std::optional(parseWhen(*a.value("--start"), "--start")) : std::nullopt;
    const std::optional<WhenText> end =
        a.value("--end") ? std::optional(parseWhen(*a.value("--end"), "--end")) : std::nullopt;
    const bool force = a.flag("--force");
    const std::optional<int> category =
        a.value("--category") ? std::optional(parseNumber(*a.value("--category"), "--category", 0, 5)) : std::nullopt;

    WriteRun run(a, io);
    // Set inside the first lambda so the second one can hand perform the calendar the event
    // belongs to.
    std::string listId;
    return run.perform(
        [&] {
          // The second argument is false here and true in toggle-task.
          gsync::ItemRecord& item = run.findItem(id, false);
          listId = item.list->id;
          // The cached server copy supplies the etag, the original start object and the members
          // the new body is merged into.
          const std::optional<gsync::Json> cached = gsync::cachedItem(run.session().cacheFolder(), listId, id);
          if (!cached) throw BadArguments{"캐시에서 일정을 찾을 수 없습니다: " + id};
          // An empty zone makes the code below fall back to the zone stored in the cached start.
          draft.timeZone = a.value("--time-zone").value_or(std::string());
          if (start || end) {
            // What is not given keeps its place: the length of the event
            // follows a moved start.  Times are the wall clock of the event's
            // zone, as the event window shows them.
            const bool wasAllDay = !item.timed;
            // The all-day form follows the new start if one is given, otherwise the event keeps
            // its old form.
            draft.allDay = start ? !start->timed : wasAllDay;
            base::DateTime itemStart = item.start;
            // For a timed event the start is re-read from the cached dateTime as wall time in the
            // chosen zone. If that conversion gives nothing, the stored item.start is used.
            if (item.timed && cached->contains("start") && (*cached)["start"].is_object()) {
              const gsync::Json& when = (*cached)["start"];
              const std::string zone =
                  draft.timeZone.empty() ? when.value("timeZone", std::string()) : draft.timeZone;
              if (const auto wall = gsync::wallTimeIn(when.value("dateTime", std::string()), zone)) itemStart = *wall;
            }
            draft.start = start ? start->value : itemStart;
            // The old length is measured on the stored record, before any move.
            const base::DateTime length = item.end - item.start;
            if (end)
              draft.end = end->value;
            else if (draft.allDay)
              draft.end = *draft.start + std::max(0.0, wasAllDay ? length - 1 : 0.0);
            else
              draft.end = *draft.start + (wasAllDay ? 0.0 : length);
          }
          // Attendees are notified when the event had any or new ones are given.
          const bool notify = cached->contains("attendees") || draft.attendees.has_value();
          // The etag of the cached copy lets the server detect a change made since the cache was
          // read.
          gsync::EventHandler::Change change{listId, id, gsync::eventBodyJson(draft, &*cached), notify,
                                             cached->value("etag", std::string()), /*patch=*/false};
          // --force: a change made on Google meanwhile is overwritten.
          gsync::FixedAnswer answer(force);
          gsync::WriteResult result = gsync::WriteResult::Done;
          run.session().run([&] { result = run.session().events().update(std::move(change), answer); });
          // The result is checked before any local attribute is touched, so category and lunar
          // follow only a change that went through.
          WriteRun::requireDone(result);
          // Local attributes follow the accepted change.
          if (run.changes().last && (category || a.flag("--lunar"))) {
            app::EventExtra& extra = run.extras().findOrAdd(id);
            if (category) extra.category = *category;
            if (a.flag("--lunar")) {
              // The lunar date comes from the event's start after the change, not from the typed
              // text. A failed conversion leaves the lunar attributes as they were.
              const calendar::LunarResult lunar = calendar::solarToLunar(run.changes().last->start);
              if (lunar.ok) {
                extra.lunar = true;
                extra.date = base::encodeDate(lunar.year, lunar.month, lunar.day);
              }
            }
          }
          run.printChanged();
        },
        [&] { return listId; });
  } catch (const BadArguments& bad) {
    io.err << bad.message << "\n";
    return bad.usage ? 2 : 1;
  }
}

int deleteEvent(const std::vector<std::string>& args, Io& io) {
  try {
    // Only --cache takes a value; --force is the one flag.
    const Arguments a = parseArguments(args, {"--cache"}, {"--force"});
    if (a.words.empty()) throw BadArguments{"usage: daybook-cli delete-event ID... [--force]", true};
    WriteRun run(a, io);
    std::string listId;
    return run.perform(
        [&] {
          // Every id is looked up before anything is sent. The first id's calendar becomes the
          // default list for perform.
          for (const std::string& id : a.words) {
            const gsync::ItemRecord& item = run.findItem(id, false);
            if (listId.empty()) listId = item.list->id;
          }
          gsync::FixedAnswer answer(a.flag("--force"));
          gsync::ItemHandler::Deletion deletion;
          try {
            run.session().run([&] { deletion = run.session().items().remove(a.words, answer); });
          } catch (const gsync::RequestError&) {
            // Ids already removed are printed even when a later request fails, then the error is
            // rethrown so perform still sees it.
            for (const std::string& id : run.changes().removed) io.out << itemField(id) << '\n';
            throw;
          }
          for (const std::string& id : run.changes().removed) io.out << itemField(id) << '\n';
          // When a conflict kept the server's version, the calendar of that item is the one
          // reported to perform.
          if (deletion.result == gsync::WriteResult::KeptTheirs) listId = deletion.changedListId;
          WriteRun::requireDone(deletion.result);
        },
        [&] { return listId; });
  } catch (const BadArguments& bad) {
    io.err << bad.message << "\n";
    return bad.usage ? 2 : 1;
  }
}

int addTask(const std::vector<std::string>& args, Io& io) {
  try {
    const Arguments a = parseArguments(args, {"--cache", "--list", "--title", "--due", "--notes"}, {});
    const auto listId = a.value("--list");
    const auto title = a.value("--title");
    if (!listId || !title || !a.words.empty())
      throw BadArguments{"usage: daybook-cli add-task --list ID --title TEXT [--due YYYY-MM-DD] [--notes TEXT]", true};
    gsync::TaskDraft draft;
    draft.title = title;
    draft.notes = a.value("--notes");
    if (const auto due = a.value("--due")) {
      const WhenText when = parseWhen(*due, "--due");
      // --due takes a date only; a time part is refused with exit 1.
      if (when.timed) throw BadArguments{"--due 값은 \"YYYY-MM-DD\" 형식이어야 합니다."};
      draft.due = when.value;
    }
    if (const std::string refusal = gsync::taskDraftRefusal(draft); !refusal.empty()) throw BadArguments{refusal};
    WriteRun run(a, io);
    return run.perform([&] {
      const gsync::ListRecord* list = run.store().findList(*listId);
      // The list must exist and be a task list; a calendar id is refused.
      if (!list || !list->isTaskList) throw BadArguments{"할일 목록을 찾을 수 없습니다: " + *listId};
      const gsync::Json body = gsync::taskEditBodyJson(draft, false, base::now());
      run.session().run([&] { run.session().tasks().insert(*listId, body); });
      run.printChanged();
    });
  } catch (const BadArguments& bad) {
    io.err << bad.message << "\n";
    return bad.usage ? 2 : 1;
  }
}

int toggleTask(const std::vector<std::string>& args, Io& io) {
  try {
    const Arguments a = parseArguments(args, {"--cache"}, {});
    if (a.words.size() != 1) throw BadArguments{"usage: daybook-cli toggle-task ID", true};
    WriteRun run(a, io);
    return run.perform([&] {
      const gsync::ItemRecord& task = run.findItem(a.words[0], true);
      // The toggle body is built from the store and the current time. nullopt means the task's
      // cached copy is missing.
      const std::optional<gsync::Json> body = views::completionToggle(run.store(), task, base::now());
      if (!body) throw BadArguments{"캐시에서 할일을 찾을 수 없습니다: " + task.id};
      // The ids are copied out of the store record before the request, which patches the cache.
      const std::string listId = task.list->id;
      const std::string id = task.id;
      // No force: a task changed on the server meanwhile is not overwritten.
      gsync::FixedAnswer answer(false);
      run.session().run([&] { run.session().tasks().update(listId, id, *body, answer); });
      run.printChanged();
    });
  } catch (const BadArguments& bad) {
    io.err << bad.message << "\n";
    return bad.usage ? 2 : 1;
  }
}

int upkeep(const std::vector<std::string>& args, Io& io) {
  try {
    const Arguments a = parseArguments(args, {"--cache", "--today"}, {});
    if (!a.words.empty()) throw BadArguments{"usage: daybook-cli upkeep [--today YYYY-MM-DD]", true};
    // The default is today's date without its time.
    base::DateTime today = base::dateOf(base::now());
    if (const auto text = a.value("--today")) {
      const WhenText when = parseWhen(*text, "--today");
      if (when.timed) throw BadArguments{"--today 값은 \"YYYY-MM-DD\" 형식이어야 합니다."};
      today = when.value;
    }
    WriteRun run(a, io);
    int failed = 0;
    const int status = run.perform([&] {
      // Changes are planned from the store, the chosen day and the holiday table bundled with the
      // program.
      const std::vector<gsync::UpkeepChange> changes =
          gsync::planUpkeep(run.store(), today, calendar::bundledHolidays());
      // One event refused must not keep the others from their dates.
      for (const gsync::UpkeepChange& change : changes) {
        // Cleared before each change so what printChanged shows comes from this change alone.
        run.changes().last = nullptr;
        try {
          run.session().run([&] { WriteRun::requireDone(gsync::sendUpkeepChange(run.session(), change)); });
          run.printChanged();
        } catch (const gsync::RequestError& error) {
          io.err << error.what() << "\n";
          ++failed;
        }
      }
    });
    // A non-zero status from perform wins; otherwise any refused change makes the exit 1. For
    // example, status 0 with two refusals gives 1.
    return status != 0 ? status : failed > 0 ? 1 : 0;
  } catch (const BadArguments& bad) {
    io.err << bad.message << "\n";
    return bad.usage ? 2 : 1;
  }
}

// Each Registration pairs a command name with its usage text and handler. The six below make the
// write commands known to the command table.
const Registration add{{"add-event",
                        "add-event --calendar ID --title TEXT --start \"YYYY-MM-DD[ HH:MM]\" [--end ...] [--rule RRULE] "
                        "[--location TEXT] [--description TEXT] [--attendees \"a@b;c@d\"] "
                        "[--reminder popup|email:MINUTES]... [--color N] [--time-zone IANA] [--category 0-5] "
                        "[--lunar] [--cache DIR]",
                        addEvent}};
const Registration edit{{"edit-event", "edit-event ID [add-event's options] [--force] [--cache DIR]", editEvent}};
const Registration remove{{"delete-event", "delete-event ID... [--force] [--cache DIR]", deleteEvent}};
const Registration task{{"add-task", "add-task --list ID --title TEXT [--due YYYY-MM-DD] [--notes TEXT] [--cache DIR]",
                         addTask}};
const Registration keep{{"upkeep", "upkeep [--today YYYY-MM-DD] [--cache DIR]", upkeep}};
const Registration toggle{{"toggle-task", "toggle-task ID [--cache DIR]", toggleTask}};

}  // namespace
}  // namespace cli
