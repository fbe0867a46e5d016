// The calendar, task-list and task writes of daybook-cli, over the stored
// session like the other write commands, with the bodies and follow-ups of
// the calendar dialog, the task-list dialog and the task window.
//
//   add-calendar --name TEXT [--description TEXT] [--location TEXT] [--time-zone IANA] [--color N]
//   edit-calendar ID [the same options; only those given change; of
//     someone else's calendar only the colour]
//   delete-list ID: a task list or an owned calendar with its items; a
//     calendar of someone else's only leaves the user's list
//   add-task-list --name TEXT
//   rename-task-list ID --name TEXT
//   edit-task ID [--title TEXT] [--due YYYY-MM-DD|none] [--notes TEXT] [--done|--open]
//
// A written list is printed as "calendar" or "tasklist", its id and its name
// (tab-separated); a deleted list as its id; a task as "items" prints it.
// Exit 0 done, 1 refused or a bad value (Korean text on stderr), 2 no session
// or a usage error.
#include <algorithm>

#include "base/text.h"
#include "cli/write_run.h"
#include "sync/cache_patch.h"
#include "sync/event_body.h"
#include "sync/list_body.h"
#include "views/item_views.h"

namespace cli {
namespace {

// The value-taking options shared by add-calendar and edit-calendar. --cache is among them, so it
// is accepted alongside the calendar fields.
const std::vector<std::string> kCalendarValues = {"--cache", "--name", "--description", "--location", "--time-zone",
                                                  "--color"};

// Turns a BadArguments into the exit code: the message goes to stderr, then the code is 2 for a
// usage error and 1 for a refused or bad value.
int failed(const BadArguments& bad, Io& io) {
  io.err << bad.message << "\n";
  return bad.usage ? 2 : 1;
}

// A write whose changes name no list prints nothing. Id and name go through itemField so that each
// record stays one tab-separated line.
void printList(const gsync::ListRecord* list, std::ostream& out) {
  if (!list) return;
  out << (list->isTaskList ? "tasklist" : "calendar") << '\t' << itemField(list->id) << '\t' << itemField(list->name)
      << '\n';
}

// Fills only the fields whose options were given, so in edit-calendar an absent option stays unset
// and unchanged. A name that trims to empty is refused. --color goes through parseNumber with the
// bounds 1 and gsync::kCalendarColourCount.
gsync::CalendarDraft calendarDraft(const Arguments& a) {
  gsync::CalendarDraft draft;
  draft.name = a.value("--name");
  if (draft.name && base::trim(*draft.name).empty()) throw BadArguments{"캘린더 이름이 비어 있습니다."};
  draft.description = a.value("--description");
  draft.location = a.value("--location");
  draft.timeZone = a.value("--time-zone");
  if (const auto colour = a.value("--color"))
    draft.colorId = parseNumber(*colour, "--color", 1, gsync::kCalendarColourCount);
  return draft;
}

// taskList true needs a task list, false needs a calendar, and nullopt takes either. A missing
// list, or one of the wrong kind, throws; the task-list wording is used only when true was asked.
const gsync::ListRecord& findList(WriteRun& run, const std::string& id, std::optional<bool> taskList) {
  const gsync::ListRecord* list = run.store().findList(id);
  if (!list || (taskList && list->isTaskList != *taskList))
    throw BadArguments{(taskList && *taskList ? "할일 목록을 찾을 수 없습니다: " : "캘린더를 찾을 수 없습니다: ") + id};
  return *list;
}

int addCalendar(const std::vector<std::string>& args, Io& io) {
  try {
    const Arguments a = parseArguments(args, kCalendarValues, {});
    // add-calendar requires --name and takes no bare words.
    if (!a.value("--name") || !a.words.empty())
      throw BadArguments{"usage: daybook-cli add-calendar --name TEXT [--description TEXT] [--location TEXT] "
                         "[--time-zone IANA] [--color N]",
                         true};
    gsync::CalendarDraft draft = calendarDraft(a);
    // Without --color the colour passed to insertCalendar is 6, and the draft's own colorId stays
    // unset.
    const int colour = draft.colorId.value_or(6);
    WriteRun run(a, io);
    // perform returns the exit code. The list is printed after session().run, from what the write
    // left in run.changes().
    return run.perform([&] {
      run.session().run([&] { run.session().lists().insertCalendar(gsync::newCalendarBodyJson(draft), colour); });
      printList(run.changes().list, io.out);
    });
  } catch (const BadArguments& bad) {
    return failed(bad, io);
  }
}

int editCalendar(const std::vector<std::string>& args, Io& io) {
  try {
    const Arguments a = parseArguments(args, kCalendarValues, {});
    // Needs one id and at least one option other than --cache. The expected size is 1 when --cache
    // is given and 0 otherwise, so "edit-calendar X --cache D" has one value against one expected
    // and is refused.
    if (a.words.size() != 1 || a.values.size() == (a.value("--cache") ? 1u : 0u))
      throw BadArguments{"usage: daybook-cli edit-calendar ID [--name TEXT] [--description TEXT] [--location TEXT] "
                         "[--time-zone IANA] [--color N]",
                         true};
    const std::string id = a.words[0];
    const gsync::CalendarDraft draft = calendarDraft(a);
    WriteRun run(a, io);
    return run.perform([&] {
      // Of someone else's calendar only the user's list entry (its colour)
      // can change.
      const bool entryOnly = !findList(run, id, false).owned;
      // On someone else's calendar only --color gets past this check; any other field stops the
      // edit before anything is sent.
      if (entryOnly && (draft.name || draft.description || draft.location || draft.timeZone))
        throw BadArguments{"다른 사람의 캘린더는 색만 바꿀 수 있습니다."};
      // The cached calendar-list entry, when there is one, is handed to calendarChangeBodyJson as
      // the base of the change; otherwise it gets nullptr.
      const std::optional<gsync::Json> cached =
          gsync::cachedItem(run.session().cacheFolder(), gsync::kCalendarListName, id);
      const gsync::Json change = gsync::calendarChangeBodyJson(draft, cached ? &*cached : nullptr);
      // entryOnly makes updateCalendar change only the user's list entry, not the calendar itself.
      run.session().run([&] { run.session().lists().updateCalendar(id, change, entryOnly); });
      printList(run.changes().list, io.out);
    });
  } catch (const BadArguments& bad) {
    return failed(bad, io);
  }
}

// The primary calendar: marked so in calendar.txt, or the first calendar.
bool isPrimary(WriteRun& run, const gsync::ListRecord& list) {
  if (list.isTaskList) return false;
  const auto& calendars = run.store().calendars();
  // The store's first calendar is primary by pointer identity, whatever the cache says.
  if (!calendars.empty() && calendars.front().get() == &list) return true;
  const std::optional<gsync::Json> entry =
      gsync::cachedItem(run.session().cacheFolder(), gsync::kCalendarListName, list.id);
  // Otherwise the cached entry's "primary" field decides. An entry that isn't cached, or has no
  // such field, counts as not primary.
  return entry && entry->value("primary", false);
}

int deleteList(const std::vector<std::string>& args, Io& io) {
  try {
    const Arguments a = parseArguments(args, {"--cache"}, {});
    if (a.words.size() != 1) throw BadArguments{"usage: daybook-cli delete-list ID", true};
    const std::string id = a.words[0];
    WriteRun run(a, io);
    return run.perform([&] {
      const gsync::ListRecord& list = findList(run, id, std::nullopt);
      // The refusal text comes from views::listDeleteRefusal, which gives the wording for the list
      // being refused.
      if (isPrimary(run, list)) throw BadArguments{views::listDeleteRefusal(list)};
      const bool taskList = list.isTaskList;
      // A task list is never entry-only. Only a calendar the user doesn't own is removed as just
      // the user's entry.
      const bool entryOnly = !taskList && !list.owned;
      std::vector<std::string> ids;
      // For a full removal, every item whose list pointer is this list is gathered by id and
      // passed to removeList. An entry-only removal leaves the items untouched.
      if (!entryOnly)
        for (const auto& item : run.store().items())
          if (item->list == &list) ids.push_back(item->id);
      run.session().run([&] {
        if (entryOnly)
          run.session().lists().removeCalendarEntry(id);
        else
          run.session().lists().removeList(id, taskList, ids);
      });
      // Prints the ids run.changes() reports as removed, not the id that was asked for.
      for (const std::string& removed : run.changes().removedLists) io.out << itemField(removed) << '\n';
    });
  } catch (const BadArguments& bad) {
    return failed(bad, io);
  }
}

int addTaskList(const std::vector<std::string>& args, Io& io) {
  try {
    const Arguments a = parseArguments(args, {"--cache", "--name"}, {});
    const auto name = a.value("--name");
    if (!name || !a.words.empty()) throw BadArguments{"usage: daybook-cli add-task-list --name TEXT", true};
    // The name checks run before any WriteRun is made, so an empty or refused title fails without
    // opening the session.
    if (base::trim(*name).empty()) throw BadArguments{"할일 목록 이름이 비어 있습니다."};
    if (const std::string refusal = gsync::taskListTitleRefusal(*name); !refusal.empty()) throw BadArguments{refusal};
    WriteRun run(a, io);
    return run.perform([&] {
      run.session().run([&] { run.session().lists().insertTaskList(gsync::taskListBodyJson(*name)); });
      printList(run.changes().list, io.out);
    });
  } catch (const BadArguments& bad) {
    return failed(bad, io);
  }
}

int renameTaskList(const std::vector<std::string>& args, Io& io) {
  try {
    const Arguments a = parseArguments(args, {"--cache", "--name"}, {});
    const auto name = a.value("--name");
    if (!name || a.words.size() != 1) throw BadArguments{"usage: daybook-cli rename-task-list ID --name TEXT", true};
    if (base::trim(*name).empty()) throw BadArguments{"할일 목록 이름이 비어 있습니다."};
    if (const std::string refusal = gsync::taskListTitleRefusal(*name); !refusal.empty()) throw BadArguments{refusal};
    const std::string id = a.words[0];
    WriteRun run(a, io);
    return run.perform([&] {
      // Called only for its throw: an unknown id, or the id of a calendar, stops the rename.
      findList(run, id, true);
      // Unlike in add-task-list, the body here is built with the list id.
      run.session().run([&] { run.session().lists().updateTaskList(id, gsync::taskListBodyJson(*name, id)); });
      printList(run.changes().list, io.out);
    });
  } catch (const BadArguments& bad) {
    return failed(bad, io);
  }
}

int editTask(const std::vector<std::string>& args, Io& io) {
  try {
    const Arguments a = parseArguments(args, {"--cache", "--title", "--due", "--notes"}, {"--done", "--open"});
    // --done together with --open is a usage error. With neither, the completion state is left
    // unchanged.
    if (a.words.size() != 1 || (a.flag("--done") && a.flag("--open")))
      throw BadArguments{"usage: daybook-cli edit-task ID [--title TEXT] [--due YYYY-MM-DD|none] [--notes TEXT] "
                         "[--done|--open]",
                         true};
    const std::string id = a.words[0];
    gsync::TaskDraft draft;
    // A title is stored trimmed, and one that trims to empty is refused.
    if (const auto title = a.value("--title")) {
      if (base::trim(*title).empty()) throw BadArguments{"할일 제목이 비어 있습니다."};
      draft.title = base::trim(*title);
    }
    // Notes go through bodyTextOf before they enter the draft.
    if (const auto notes = a.value("--notes")) draft.notes = gsync::bodyTextOf(*notes);
    if (const auto due = a.value("--due")) {
      // "none" is stored as 0 in the draft, in place of a date.
      if (*due == "none") {
        draft.due = 0;
      } else {
        // Only a date with no time passes; any value parseWhen marks as timed is refused.
        const WhenText when = parseWhen(*due, "--due");
        if (when.timed) throw BadArguments{"--due 값은 \"YYYY-MM-DD\" 또는 none이어야 합니다."};
        draft.due = when.value;
      }
    }
    // The whole draft is checked by taskDraftRefusal before the session is opened.
    if (const std::string refusal = gsync::taskDraftRefusal(draft); !refusal.empty()) throw BadArguments{refusal};
    const std::optional<bool> done =
        a.flag("--done") ? std::optional(true) : a.flag("--open") ? std::optional(false) : std::nullopt;
    WriteRun run(a, io);
    return run.perform([&] {
      // The task's own list gives the id used for both the cache lookup and the update.
      const gsync::ItemRecord& task = run.findItem(id, true);
      const std::string listId = task.list->id;
      const std::optional<gsync::Json> cached = gsync::cachedItem(run.session().cacheFolder(), listId, id);
      // The edit body is built on the cached task JSON, so a task that isn't cached can't be
      // edited.
      if (!cached) throw BadArguments{"캐시에서 할일을 찾을 수 없습니다: " + id};
      // The body is built from the draft, the done choice, the current time and the cached task.
      const gsync::Json body = gsync::taskEditBodyJson(draft, done, base::now(), &*cached);
      gsync::FixedAnswer answer(false);
      run.session().run([&] { run.session().tasks().update(listId, id, body, answer); });
      run.printChanged();
    });
  } catch (const BadArguments& bad) {
    return failed(bad, io);
  }
}

// Each Registration pairs a command name with its help line and handler; these help lines also
// list --cache DIR.
const Registration addCal{{"add-calendar",
                           "add-calendar --name TEXT [--description TEXT] [--location TEXT] [--time-zone IANA] "
                           "[--color 1-24] [--cache DIR]",
                           addCalendar}};
const Registration editCal{
    {"edit-calendar", "edit-calendar ID [add-calendar's options; only those given change] [--cache DIR]",
     editCalendar}};
const Registration delList{{"delete-list", "delete-list ID [--cache DIR]", deleteList}};
const Registration addList{{"add-task-list", "add-task-list --name TEXT [--cache DIR]", addTaskList}};
const Registration renameList{{"rename-task-list", "rename-task-list ID --name TEXT [--cache DIR]", renameTaskList}};
const Registration editTaskCmd{
    {"edit-task", "edit-task ID [--title TEXT] [--due YYYY-MM-DD|none] [--notes TEXT] [--done|--open] [--cache DIR]",
     editTask}};

}  // namespace
}  // namespace cli
