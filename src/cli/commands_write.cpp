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
#include "sync/event_body.h"
#include "sync/google_session.h"
#include "sync/upkeep.h"
#include "sync/upload.h"
#include "views/item_views.h"

namespace cli {
namespace {

constexpr const char* kNoSession = "저장된 구글 로그인 정보가 없습니다. 데이북에서 먼저 로그인하세요.";

struct NoSession {};
// A command line that cannot be used: a usage error (exit 2) or a value
// that is not valid (exit 1).
struct BadArguments {
  std::string message;
  bool usage = false;
};

class CliHost final : public gsync::RequestHost {
 public:
  void signInNeeded() override { throw NoSession{}; }
};

// Remembers what the accepted write changed, for printing.
class Changes final : public gsync::UploadListener {
 public:
  void itemAdded(gsync::ItemRecord& item) override { last = &item; }
  void itemChanged(gsync::ItemRecord& item) override { last = &item; }
  void itemsRemoved(const std::vector<std::string>& ids) override {
    removed.insert(removed.end(), ids.begin(), ids.end());
  }
  void cacheNotPatched(const std::string& message) override { problems.push_back(message); }

  gsync::ItemRecord* last = nullptr;
  std::vector<std::string> removed;
  std::vector<std::string> problems;
};

// The options of a command: "--name value" pairs (repeatable), flags and
// the words that are not options.
struct Arguments {
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<std::string> flags;
  std::vector<std::string> words;

  std::optional<std::string> value(const std::string& name) const {
    std::optional<std::string> found;
    for (const auto& [key, text] : values)
      if (key == name) found = text;
    return found;
  }
  std::vector<std::string> all(const std::string& name) const {
    std::vector<std::string> found;
    for (const auto& [key, text] : values)
      if (key == name) found.push_back(text);
    return found;
  }
  bool flag(const std::string& name) const {
    return std::find(flags.begin(), flags.end(), name) != flags.end();
  }
};

Arguments parseArguments(const std::vector<std::string>& args, const std::vector<std::string>& valueNames,
                         const std::vector<std::string>& flagNames) {
  Arguments parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (std::find(valueNames.begin(), valueNames.end(), word) != valueNames.end()) {
      if (i + 1 >= args.size()) throw BadArguments{word + " 뒤에 값이 없습니다.", true};
      parsed.values.emplace_back(word, args[++i]);
    } else if (std::find(flagNames.begin(), flagNames.end(), word) != flagNames.end()) {
      parsed.flags.push_back(word);
    } else if (word.size() > 2 && word.rfind("--", 0) == 0) {
      throw BadArguments{"알 수 없는 옵션입니다: " + word, true};
    } else {
      parsed.words.push_back(word);
    }
  }
  return parsed;
}

struct WhenText {
  base::DateTime value = 0;
  bool timed = false;
  base::Date date;
};

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM".
WhenText parseWhen(const std::string& text, const char* option) {
  const std::string trimmed = base::trim(text);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  char tail = 0;
  WhenText when;
  std::optional<base::DateTime> value;
  if (trimmed.size() == 10 && std::sscanf(trimmed.c_str(), "%4d-%2d-%2d%c", &y, &mo, &d, &tail) == 3) {
    value = base::tryEncodeDate(y, mo, d);
  } else if (trimmed.size() == 16 &&
             std::sscanf(trimmed.c_str(), "%4d-%2d-%2d %2d:%2d%c", &y, &mo, &d, &h, &mi, &tail) == 5) {
    value = base::tryEncodeDateTime(y, mo, d, h, mi);
    when.timed = true;
  }
  if (!value) throw BadArguments{std::string(option) + " 날짜는 \"YYYY-MM-DD\" 또는 \"YYYY-MM-DD HH:MM\" 형식이어야 합니다."};
  when.value = *value;
  when.date = {y, mo, d};
  return when;
}

int parseNumber(const std::string& text, const char* option, int low, int high) {
  int value = 0;
  if (!base::parseInt(base::trim(text), value) || value < low || value > high)
    throw BadArguments{base::format("%s 값은 %d에서 %d 사이의 숫자여야 합니다.", option, low, high)};
  return value;
}

std::vector<gsync::EventReminder> parseReminders(const std::vector<std::string>& texts) {
  std::vector<gsync::EventReminder> reminders;
  for (const std::string& text : texts) {
    if (text == "default") continue;
    const std::size_t colon = text.find(':');
    const std::string method = text.substr(0, colon);
    if (colon == std::string::npos || (method != "popup" && method != "email"))
      throw BadArguments{"--reminder 값은 popup:분 또는 email:분 형식이어야 합니다."};
    reminders.push_back({method, parseNumber(text.substr(colon + 1), "--reminder", 0, 40320)});
  }
  return reminders;
}

// The event options shared by add-event and edit-event.
const std::vector<std::string> kEventValues = {"--cache", "--calendar", "--title", "--start", "--end", "--rule",
                                               "--location", "--description", "--attendees", "--reminder",
                                               "--color", "--time-zone", "--category"};

// One write: the session, its store loaded from the cache (missing files
// downloaded) and the follow-ups reporting to `changes`.
class WriteRun {
 public:
  WriteRun(const Arguments& arguments, Io& io) : io_(io) {
    std::string cache = arguments.value("--cache").value_or(app::cacheFolder());
    cache = base::withTrailingSlash(cache);
    if (!app::makeCacheFolder(cache)) throw BadArguments{"캐시 폴더를 만들 수 없습니다: " + cache};
    app::loadSettings(settings_, app::settingsPath());
    extras_.load(app::programFolder() + "plan.dat");
    gsync::GoogleSessionOptions options;
    options.settingsFile = app::settingsPath();
    options.cacheFolder = cache;
    options.config = gsync::googleConfigFromEnvironment();
    session_ = std::make_unique<gsync::GoogleSession>(options, &host_);
  }

  gsync::GoogleSession& session() { return *session_; }
  gsync::CacheStore& store() { return *store_; }
  app::EventExtraList& extras() { return extras_; }
  Changes& changes() { return changes_; }

  // Runs the command; maps the failures to the exit statuses.  `conflictList`
  // names the calendar to read again after a refused conditional write.
  int perform(const std::function<void()>& work, const std::function<std::string()>& conflictList = {}) {
    int status = 0;
    try {
      if (!session_->hasStoredSession()) throw NoSession{};
      gsync::CacheStoreOptions options;
      options.googleId = settings_.googleId;
      options.myName = session_->tokens().myName;
      options.extras = &extras_;
      store_ = &session_->buildStore(options);
      session_->upload().setListener(&changes_);
      session_->run([&] { store_->enterChain(); });
      for (const std::string& failure : session_->chain()->failures) io_.err << failure << "\n";
      work();
    } catch (const NoSession&) {
      io_.err << kNoSession << "\n";
      status = 2;
    } catch (const BadArguments& bad) {
      io_.err << bad.message << "\n";
      status = 1;
    } catch (const gsync::RequestError& error) {
      io_.err << error.what() << "\n";
      status = error.conflict() ? 3 : 1;
      if (error.conflict() && conflictList) {
        // The answer "no": the cache takes the server's version.
        try {
          session_->reloadList(conflictList());
        } catch (const gsync::RequestError& again) {
          io_.err << again.what() << "\n";
        }
      }
    }
    for (const std::string& problem : changes_.problems) io_.err << problem << "\n";
    // Local attributes written for an insert belong to that insert only,
    // also when it was refused.
    base::removeFile(base::joinPath(session_->cacheFolder(), gsync::kPendingExtraFile));
    // A refreshed token, or an ended session, is written back.
    session_->saveAccounts(settings_.googleId, settings_.googlePw);
    if (status == 0) extras_.save(app::programFolder() + "plan.dat");
    return status;
  }

  void writeAction(const std::string& body) {
    if (!base::writeBytesAtomic(base::joinPath(session_->cacheFolder(), gsync::kActionFile), body))
      throw gsync::RequestError(gsync::unknownFailureText());
  }

  gsync::ItemRecord& findItem(const std::string& id, bool task) {
    gsync::ItemRecord* item = store_->findItem(id);
    if (!item || !item->list || item->list->isTaskList != task)
      throw BadArguments{(task ? "할일을 찾을 수 없습니다: " : "일정을 찾을 수 없습니다: ") + id};
    return *item;
  }

  void printChanged() {
    if (changes_.last) printItem(*changes_.last, io_.out);
  }

 private:
  Io& io_;
  app::AppSettings settings_;
  app::EventExtraList extras_;  // outlives the session's store
  CliHost host_;
  std::unique_ptr<gsync::GoogleSession> session_;
  gsync::CacheStore* store_ = nullptr;
  Changes changes_;
};

// The lunar start: the given date is a lunar one; the event goes on its
// solar day.  Returns the lunar date to store.
base::DateTime lunarStart(WhenText& start) {
  const calendar::SolarResult solar = calendar::lunarToSolar(start.date.year, start.date.month, start.date.day, false);
  if (!solar.ok) throw BadArguments{solar.message};
  const std::optional<base::DateTime> lunarDate =
      base::tryEncodeDate(start.date.year, start.date.month, start.date.day);
  if (!lunarDate) throw BadArguments{"이 음력 날짜는 저장할 수 없습니다."};
  const base::DateTime day = base::encodeDate(solar.solar.year, solar.solar.month, solar.solar.day);
  start.value = day + base::timeOf(start.value);
  return *lunarDate;
}

// The members of the draft that the options give.
gsync::EventDraft draftFrom(const Arguments& a) {
  gsync::EventDraft draft;
  draft.title = a.value("--title");
  if (const auto rules = a.all("--rule"); !rules.empty()) draft.rules = rules;
  draft.location = a.value("--location");
  draft.description = a.value("--description");
  if (const auto attendees = a.value("--attendees")) draft.attendees = base::split(*attendees, ';');
  if (const auto reminders = a.all("--reminder"); !reminders.empty()) draft.reminders = parseReminders(reminders);
  if (const auto colour = a.value("--color")) draft.colorId = parseNumber(*colour, "--color", 0, 11);
  return draft;
}

int addEvent(const std::vector<std::string>& args, Io& io) {
  try {
    const Arguments a = parseArguments(args, kEventValues, {"--lunar"});
    const auto calendarId = a.value("--calendar");
    const auto title = a.value("--title");
    const auto startText = a.value("--start");
    if (!calendarId || !title || !startText || !a.words.empty())
      throw BadArguments{"usage: daybook-cli add-event --calendar ID --title TEXT --start \"YYYY-MM-DD[ HH:MM]\" ...", true};
    gsync::EventDraft draft = draftFrom(a);
    WhenText start = parseWhen(*startText, "--start");
    const int category = a.value("--category") ? parseNumber(*a.value("--category"), "--category", 0, 5) : 0;
    const bool lunar = a.flag("--lunar");
    const base::DateTime lunarDate = lunar ? lunarStart(start) : 0;
    draft.allDay = !start.timed;
    draft.start = start.value;
    if (const auto endText = a.value("--end")) {
      const WhenText end = parseWhen(*endText, "--end");
      draft.end = end.value;
    }

    WriteRun run(a, io);
    return run.perform([&] {
      const gsync::ListRecord* list = run.store().findList(*calendarId);
      if (!list || list->isTaskList) throw BadArguments{"캘린더를 찾을 수 없습니다: " + *calendarId};
      draft.timeZone = a.value("--time-zone").value_or(run.store().timeZone());
      run.writeAction(gsync::eventBody(draft));
      if (category != 0 || lunar)
        gsync::writePendingEventExtra(run.session().cacheFolder(), category, lunar, lunarDate);
      run.session().run([&] { run.session().requests().eventInsert(*calendarId, draft.attendees.has_value()); });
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
    std::string listId;
    return run.perform(
        [&] {
          gsync::ItemRecord& item = run.findItem(id, false);
          listId = item.list->id;
          const std::optional<gsync::Json> cached = gsync::cachedItem(run.session().cacheFolder(), listId, id);
          if (!cached) throw BadArguments{"캐시에서 일정을 찾을 수 없습니다: " + id};
          draft.timeZone = a.value("--time-zone").value_or(std::string());
          if (start || end) {
            // What is not given keeps its place: the length of the event
            // follows a moved start.  Times are the wall clock of the event's
            // zone, as the event window shows them.
            const bool wasAllDay = !item.timed;
            draft.allDay = start ? !start->timed : wasAllDay;
            base::DateTime itemStart = item.start;
            if (item.timed && cached->contains("start") && (*cached)["start"].is_object()) {
              const gsync::Json& when = (*cached)["start"];
              const std::string zone =
                  draft.timeZone.empty() ? when.value("timeZone", std::string()) : draft.timeZone;
              if (const auto wall = gsync::wallTimeIn(when.value("dateTime", std::string()), zone)) itemStart = *wall;
            }
            draft.start = start ? start->value : itemStart;
            const base::DateTime length = item.end - item.start;
            if (end)
              draft.end = end->value;
            else if (draft.allDay)
              draft.end = *draft.start + std::max(0.0, wasAllDay ? length - 1 : 0.0);
            else
              draft.end = *draft.start + (wasAllDay ? 0.0 : length);
          }
          gsync::Json body = gsync::eventBodyJson(draft, &*cached);
          if (force) gsync::makeOverwrite(body);
          run.writeAction(body.dump(1, ' ', false, gsync::Json::error_handler_t::replace));
          const std::string etag = force ? std::string() : cached->value("etag", std::string());
          const bool notify = cached->contains("attendees") || draft.attendees.has_value();
          run.session().run([&] { run.session().requests().eventUpdate(listId, id, notify, etag); });
          // Local attributes follow the accepted change.
          if (run.changes().last && (category || a.flag("--lunar"))) {
            app::EventExtra& extra = run.extras().findOrAdd(id);
            if (category) extra.category = *category;
            if (a.flag("--lunar")) {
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
    const Arguments a = parseArguments(args, {"--cache"}, {"--force"});
    if (a.words.empty()) throw BadArguments{"usage: daybook-cli delete-event ID... [--force]", true};
    WriteRun run(a, io);
    std::string listId;
    return run.perform(
        [&] {
          for (const std::string& id : a.words) {
            const gsync::ItemRecord& item = run.findItem(id, false);
            if (listId.empty()) listId = item.list->id;
          }
          run.session().upload().setConditionalDeletes(!a.flag("--force"));
          try {
            run.session().run([&] { run.session().requests().occurrencesDelete(a.words); });
          } catch (const gsync::RequestError&) {
            for (const std::string& id : run.changes().removed) io.out << itemField(id) << '\n';
            throw;
          }
          for (const std::string& id : run.changes().removed) io.out << itemField(id) << '\n';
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
      if (when.timed) throw BadArguments{"--due 값은 \"YYYY-MM-DD\" 형식이어야 합니다."};
      draft.due = when.value;
    }
    WriteRun run(a, io);
    return run.perform([&] {
      const gsync::ListRecord* list = run.store().findList(*listId);
      if (!list || !list->isTaskList) throw BadArguments{"할일 목록을 찾을 수 없습니다: " + *listId};
      run.writeAction(gsync::taskBody(draft));
      run.session().run([&] { run.session().requests().taskInsert(*listId); });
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
      if (!views::writeCompletionToggle(run.session().cacheFolder(), task, base::now()))
        throw BadArguments{"캐시에서 할일을 찾을 수 없습니다: " + task.id};
      const std::string listId = task.list->id;
      const std::string id = task.id;
      run.session().run([&] { run.session().requests().taskUpdate(listId, id); });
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
    base::DateTime today = base::dateOf(base::now());
    if (const auto text = a.value("--today")) {
      const WhenText when = parseWhen(*text, "--today");
      if (when.timed) throw BadArguments{"--today 값은 \"YYYY-MM-DD\" 형식이어야 합니다."};
      today = when.value;
    }
    WriteRun run(a, io);
    int failed = 0;
    const int status = run.perform([&] {
      const std::vector<gsync::UpkeepChange> changes =
          gsync::planUpkeep(run.store(), today, calendar::bundledHolidays());
      // One event refused must not keep the others from their dates.
      for (const gsync::UpkeepChange& change : changes) {
        run.changes().last = nullptr;
        try {
          run.writeAction(change.body.dump(1, ' ', false, gsync::Json::error_handler_t::replace));
          if (change.action == gsync::UpkeepChange::Action::Move) {
            run.session().run([&] {
              run.session().requests().eventPatch(change.listId, change.itemId, change.notify, change.etag);
            });
          } else {
            gsync::writePendingEventExtra(run.session().cacheFolder(), app::kPaymentDay, false, change.day);
            run.session().run([&] { run.session().requests().eventInsert(change.listId, change.notify); });
          }
          run.printChanged();
        } catch (const gsync::RequestError& error) {
          io.err << error.what() << "\n";
          ++failed;
        }
      }
    });
    return status != 0 ? status : failed > 0 ? 1 : 0;
  } catch (const BadArguments& bad) {
    io.err << bad.message << "\n";
    return bad.usage ? 2 : 1;
  }
}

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
