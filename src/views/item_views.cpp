/*
 * Turns cache-store item records, and the cached Google JSON behind them, into what the item list
 * views show and do: year filtering, row date and time texts, sorting with per-column direction
 * toggling, title search, pruning of blank and repeated birthday items after loading, detail pane
 * lines split into link spans, delete plans with their questions, task completion request bodies
 * and text-message drafts. The row vectors hold raw pointers into the store's unique_ptr items, so
 * they become invalid once the store removes those items. All JSON is read through member and
 * text, which treat a missing or mistyped member as absent.
 */
#include "views/item_views.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "base/files.h"
#include "base/text.h"
#include "sync/cache_store.h"
#include "sync/google_time.h"

#include "calendar/recurrence.h"

namespace views {
namespace {

// The describer detailText falls back to when its caller passes an empty DescribeRule.
std::string defaultDescribeLong(const std::string& rule) { return calendar::describeRuleLong(rule); }

// Gives null for a non-object or a missing key, so callers can chain lookups without type checks.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A text member; numbers are given as their text, anything else as absent.
std::optional<std::string> text(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (!value) return std::nullopt;
  if (value->is_string()) return value->get<std::string>();
  // A number comes back as its JSON text, for example 42 as "42", so numeric ids still compare
  // with string ids.
  if (value->is_number()) return value->dump();
  return std::nullopt;
}

// Absent, non-text and unparsable members all come back as nullopt.
std::optional<base::DateTime> timeMember(const Json& object, const char* key) {
  const std::optional<std::string> value = text(object, key);
  return value ? gsync::parseGoogleDateTime(*value) : std::nullopt;
}

// A member that is a date whatever time it carries (a task's "due").
std::optional<base::DateTime> dateMember(const Json& object, const char* key) {
  const std::optional<std::string> value = text(object, key);
  return value ? gsync::parseGoogleDate(*value) : std::nullopt;
}

// Gives year-month-day with the given separator; the default is '-', and the text-message draft
// uses '.'.
std::string dateText(base::DateTime value, char separator = '-') {
  const base::Date d = base::decodeDate(value);
  return base::format("%04d%c%02d%c%02d", d.year, separator, d.month, separator, d.day);
}

std::string dateMinuteText(base::DateTime value) {
  const base::Time t = base::decodeTime(value);
  return dateText(value) + base::format(" %02d:%02d", t.hour, t.minute);
}

// A JSON string with its quotes and escapes; bytes that are not UTF-8 become U+FFFD.
std::string jsonString(const std::string& value) {
  // An indent of -1 gives compact output, and ensure_ascii false leaves valid non-ASCII text
  // unescaped.
  return Json(value).dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

std::vector<std::string> textLines(const std::string& value) {
  // CRLF is replaced first so that it becomes one break and not two; lone CRs are converted
  // afterwards.
  const std::string unified = base::replaceAll(base::replaceAll(value, "\r\n", "\n"), "\r", "\n");
  return base::split(unified, '\n');
}

// A block of text (notes, description): "내용: " before its first line, eight
// blanks before every further line.
void addBlock(std::vector<std::string>& lines, const std::string& block) {
  // Blank lines at the block's edges vanish with the trim, while blank lines inside it stay as
  // lines of eight blanks.
  const std::string trimmed = base::trim(block);
  if (trimmed.empty()) return;
  bool first = true;
  for (const std::string& line : textLines(trimmed)) {
    lines.push_back((first ? "내용: " : "        ") + base::trimRight(line));
    first = false;
  }
}

void addLine(std::vector<std::string>& lines, const char* label, const std::optional<std::string>& value) {
  // Absent and empty values add no line.
  if (value && !value->empty()) lines.push_back(label + *value);
}

// Items without extra data sort as category 0.
int categoryOf(const ItemRecord& item) { return item.extra ? item.extra->category : 0; }

// Only ASCII letters are folded to lower case; other bytes, such as Korean text, compare by byte
// value.
int compareText(const std::string& a, const std::string& b) {
  const std::string la = base::toLowerAscii(a), lb = base::toLowerAscii(b);
  return la < lb ? -1 : (lb < la ? 1 : 0);
}

template <class T>
int compareValues(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Lines follow a fixed order: written date, notes, due date, then completion date.
void taskDetail(const Json& cached, DetailText& out) {
  std::vector<std::string>& lines = out.lines;
  if (const auto updated = timeMember(cached, "updated")) lines.push_back("작성일: " + dateMinuteText(*updated));
  if (const auto notes = text(cached, "notes")) addBlock(lines, *notes);
  if (const auto due = dateMember(cached, "due")) lines.push_back("마감: " + dateText(*due));
  // The presence of "completed" alone marks the task done; a value that does not parse adds no
  // line but still sets kDoneNote.
  if (member(cached, "completed")) {
    if (const auto completed = timeMember(cached, "completed"))
      lines.push_back("완료: " + dateText(*completed));
    out.taskNote = kDoneNote;
  } else {
    out.taskNote = kOpenNote;
  }
}

// `start` or `end` of an event: its dateTime, else its date.
std::optional<base::DateTime> eventTime(const Json& event, const char* key) {
  // Prefers "dateTime" (timed events) and otherwise uses "date" (all-day events).
  const Json* when = member(event, key);
  if (!when) return std::nullopt;
  if (auto t = timeMember(*when, "dateTime")) return t;
  return timeMember(*when, "date");
}

void eventPeriod(const Json& cached, const ItemRecord& item, std::vector<std::string>& lines) {
  // Falls back to the record's own start and end when the cached JSON lacks them; a start of 0 or
  // less adds no period line.
  const base::DateTime start = eventTime(cached, "start").value_or(item.start);
  const base::DateTime end = eventTime(cached, "end").value_or(item.end);
  if (start <= 0) return;
  if (item.timed) {
    lines.push_back("시간: " + dateText(start) + " " + ampmTime(start) + " ~ " + dateText(end) + " " +
                    ampmTime(end));
    return;
  }
  // An all-day event's end date is the day after its last day.
  const int days = base::dayNumber(end) - base::dayNumber(start);
  // Example: a start on day N with an end on day N + 1 is one day and shows one date; an end on N
  // + 3 shows N to N + 2 through end - 1.
  if (days < 2)
    lines.push_back("날짜: " + dateText(start));
  else
    lines.push_back("기간: " + dateText(start) + " ~ " + dateText(end - 1));
}

void eventDetail(const Json& cached, const ItemRecord& item, const DescribeRule& describeLong,
                 std::vector<std::string>& lines) {
  if (const auto created = timeMember(cached, "created")) lines.push_back("작성일: " + dateMinuteText(*created));
  addLine(lines, "링크: ", text(cached, "htmlLink"));
  if (const auto description = text(cached, "description")) addBlock(lines, *description);
  addLine(lines, "장소: ", text(cached, "location"));
  eventPeriod(cached, item, lines);
  // Only the first rule with a non-empty description is shown; the rest are ignored.
  if (const Json* recurrence = member(cached, "recurrence"); recurrence && recurrence->is_array()) {
    for (const Json& rule : *recurrence) {
      if (!rule.is_string()) continue;
      const std::string description = describeLong(rule.get<std::string>());
      if (description.empty()) continue;
      lines.push_back("반복설정: " + description);
      break;
    }
  }
  // Only the first attendee shown carries the label; later ones are indented by ten blanks, and
  // entries without an email are skipped.
  if (const Json* attendees = member(cached, "attendees"); attendees && attendees->is_array()) {
    bool first = true;
    for (const Json& attendee : *attendees) {
      const std::optional<std::string> email = text(attendee, "email");
      if (!email || email->empty()) continue;
      lines.push_back((first ? "참석자: " : "          ") + *email);
      first = false;
    }
  }
}

// Trailing punctuation ends a sentence rather than an address.
std::string trimLinkEnd(std::string link) {
  // Strips repeatedly, so a trailing ")." loses both characters.
  while (!link.empty() && std::string_view(".,;:!?)]'").find(link.back()) != std::string_view::npos)
    link.pop_back();
  return link;
}

}  // namespace

bool isTask(const ItemRecord& item) { return item.kind == gsync::kTask; }
// Done-ness depends only on the record's note being exactly kDoneNote.
bool isDone(const ItemRecord& item) { return item.note == kDoneNote; }
bool inBirthdayList(const ItemRecord& item) { return item.list && item.list->name == kBirthdayListName; }

// ------------------------------------------------------------ year filter

bool inYearFilter(const ItemRecord& item, YearFilter filter, int currentYear) {
  // ThisYear is the half-open range from January 1 of currentYear to January 1 of the next year;
  // values outside the enum fall through to true.
  if (filter == YearFilter::All) return true;
  const base::DateTime thisYear = base::encodeDate(currentYear, 1, 1);
  const base::DateTime nextYear = base::encodeDate(currentYear + 1, 1, 1);
  switch (filter) {
    case YearFilter::ThisYear: return item.start >= thisYear && item.start < nextYear;
    case YearFilter::UpToLastYear: return item.start < thisYear;
    case YearFilter::FromNextYear: return item.start >= nextYear;
    case YearFilter::All: break;
  }
  return true;
}

// Keeps store order; the pointers stay owned by items.
std::vector<ItemRecord*> applyYearFilter(const std::vector<std::unique_ptr<ItemRecord>>& items,
                                         YearFilter filter, int currentYear) {
  std::vector<ItemRecord*> rows;
  rows.reserve(items.size());
  for (const auto& item : items)
    if (inYearFilter(*item, filter, currentYear)) rows.push_back(item.get());
  return rows;
}

// ------------------------------------------------------------ row texts

base::DateTime rowDate(const ItemRecord& item) {
  // A done task is dated by its end instead of its start.
  if (isTask(item) && isDone(item)) return item.end;
  return item.start;
}

std::string rowDateText(const ItemRecord& item) {
  const base::DateTime date = rowDate(item);
  return date > 0 ? dateText(date) : std::string{};
}

std::string rowTimeText(const ItemRecord& item) {
  const base::DateTime date = rowDate(item);
  const base::Time t = base::decodeTime(date);
  // Midnight counts as no time, so an event timed exactly at 00:00 shows no time text.
  return t.hour != 0 || t.minute != 0 ? ampmTime(date) : std::string{};
}

std::string ampmTime(base::DateTime value) {
  const base::Time t = base::decodeTime(value);
  // Hour 0 shows as 12 오전, 12 as 12 오후 and 13 as 01 오후.
  const int hour = t.hour % 12 == 0 ? 12 : t.hour % 12;
  return base::format("%s %02d:%02d", t.hour < 12 ? "오전" : "오후", hour, t.minute);
}

// ------------------------------------------------------------ sorting

int compareRows(const ItemRecord& a, const ItemRecord& b, SortColumn column) {
  switch (column) {
    case SortColumn::Title: return compareText(a.title, b.title);
    case SortColumn::Category: return compareValues(categoryOf(a), categoryOf(b));
    case SortColumn::Note: return compareText(a.note, b.note);
    case SortColumn::Start: return compareValues(a.start, b.start);
  }
  return 0;
}

// Direction 1 sorts ascending and -1 descending by flipping the comparison's sign. stable_sort
// keeps the previous order among equal keys, so an earlier sort acts as the tie-break.
void sortRows(std::vector<ItemRecord*>& rows, SortColumn column, int direction) {
  std::stable_sort(rows.begin(), rows.end(), [&](const ItemRecord* a, const ItemRecord* b) {
    return compareRows(*a, *b, column) * direction < 0;
  });
}

int SortDirections::take(SortColumn column) {
  // Returns the direction to use now and stores its opposite, so repeated calls for one column
  // alternate.
  int& direction = directions_[index(column)];
  const int now = direction;
  direction = -direction;
  return now;
}

// ------------------------------------------------------------ search

bool titleMatches(std::string_view title, std::string_view text) {
  // Case folding is ASCII-only, as in compareText.
  return base::contains(base::toLowerAscii(title), base::toLowerAscii(text));
}

std::vector<std::size_t> matchingRows(const std::vector<ItemRecord*>& rows, std::string_view text) {
  std::vector<std::size_t> found;
  // An empty search text matches no row.
  if (text.empty()) return found;
  const std::string lowered = base::toLowerAscii(text);
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (base::contains(base::toLowerAscii(rows[i]->title), lowered)) found.push_back(i);
  return found;
}

// ------------------------------------------------------------ loading done

std::vector<const ItemRecord*> repeatedTitleRemovals(
    const std::vector<std::unique_ptr<ItemRecord>>& items, int currentYear) {
  // Items with an empty title and a zero start are always removed. Birthday-calendar items are
  // grouped by list id and title, joined with '\n' so two pairs cannot run together into one key.
  std::unordered_set<const ItemRecord*> remove;
  std::map<std::string, std::vector<const ItemRecord*>> birthdaysByTitle;
  for (const auto& item : items) {
    if (item->title.empty() && item->start == 0) remove.insert(item.get());
    else if (item->list && base::contains(item->list->id, kBirthdayCalendarIdPart))
      birthdaysByTitle[item->list->id + '\n' + item->title].push_back(item.get());
  }
  for (const auto& byTitle : birthdaysByTitle) {
    const auto& entries = byTitle.second;
    // A group counts as repeated only when its starts differ; copies that all share one start are
    // left alone.
    const bool repeated = std::any_of(entries.begin(), entries.end(),
                                      [&](const ItemRecord* e) { return e->start != entries[0]->start; });
    if (!repeated) continue;
    const bool anyThisYear = std::any_of(entries.begin(), entries.end(), [&](const ItemRecord* e) {
      return base::yearOf(e->start) == currentYear;
    });
    // max_element returns the first of equal maxima, so when several copies share the latest
    // start, only the earliest of them in store order is kept.
    const ItemRecord* latest = *std::max_element(
        entries.begin(), entries.end(), [](const ItemRecord* a, const ItemRecord* b) { return a->start < b->start; });
    for (const ItemRecord* e : entries) {
      // With any copy in currentYear, every copy from this year is kept; otherwise only the latest
      // one.
      const bool keep = anyThisYear ? base::yearOf(e->start) == currentYear : e == latest;
      if (!keep) remove.insert(e);
    }
  }
  // The removals are listed in store order, not set order.
  std::vector<const ItemRecord*> ordered;
  for (const auto& item : items)
    if (remove.count(item.get())) ordered.push_back(item.get());
  return ordered;
}

std::size_t removeRepeatedTitles(CacheStore& store, int currentYear) {
  // Removals are computed before any removal so that store.items() does not change during the
  // scan.
  const std::vector<const ItemRecord*> removals = repeatedTitleRemovals(store.items(), currentYear);
  for (const ItemRecord* item : removals) store.removeItem(item);
  return removals.size();
}

// ------------------------------------------------------------ detail pane

std::optional<Json> findCachedItem(const std::string& folder, const std::string& listId,
                                   const std::string& id) {
  // An empty list id or a missing file gives nothing, and a read error is dropped; items are
  // matched by id text, so the first item with that id is returned.
  const std::string path = base::joinPath(folder, gsync::itemFileName(listId));
  if (listId.empty() || !base::fileExists(path)) return std::nullopt;
  std::string error;
  const std::optional<Json> json = gsync::readCacheJson(path, error);
  if (!json) return std::nullopt;
  const Json* items = member(*json, "items");
  if (!items || !items->is_array()) return std::nullopt;
  for (const Json& item : *items)
    if (text(item, "id") == id) return item;
  return std::nullopt;
}

// The title line always comes first; a task then gets task lines and anything else event lines.
DetailText detailText(const Json& cached, const ItemRecord& item, const DescribeRule& describeLong) {
  DetailText out;
  out.lines.push_back("일정: " + item.title);
  if (isTask(item))
    taskDetail(cached, out);
  else
    eventDetail(cached, item, describeLong ? describeLong : DescribeRule(defaultDescribeLong), out.lines);
  return out;
}

namespace {

bool isAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isUrlChar(char c) {
  return isAsciiAlnum(c) || std::string_view("-._~:/?#[]@!$&()*+,;=%").find(c) != std::string_view::npos;
}
bool isMailLocalChar(char c) { return isAsciiAlnum(c) || std::string_view("._%+-").find(c) != std::string_view::npos; }
bool isDomainChar(char c) { return isAsciiAlnum(c) || c == '-'; }

bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
  // Only the text side is lowered, so prefix must be given in lower case.
  if (text.size() - at < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lowerAscii(text[at + i]) != prefix[i]) return false;
  return true;
}

// The end of a web address starting at `at` ("http://", "https://",
// "mailto:" or "www." and at least one address character), or npos.
std::size_t webLinkEnd(std::string_view text, std::size_t at) {
  for (std::string_view prefix : {"https://", "http://", "mailto:", "www."}) {
    if (!startsWithNoCase(text, at, prefix)) continue;
    std::size_t end = at + prefix.size();
    while (end < text.size() && isUrlChar(text[end])) ++end;
    if (end > at + prefix.size()) return end;
  }
  return std::string_view::npos;
}

// The end of a mail domain starting at `at`: a label and at least one more
// ".label", or npos.
std::size_t domainEnd(std::string_view text, std::size_t at) {
  // "host" alone is refused, "a.b" is accepted, and a final dot is left out because it must be
  // followed by a domain character.
  std::size_t end = at;
  while (end < text.size() && isDomainChar(text[end])) ++end;
  if (end == at) return std::string_view::npos;
  bool dotted = false;
  while (end + 1 < text.size() && text[end] == '.' && isDomainChar(text[end + 1])) {
    end += 2;
    while (end < text.size() && isDomainChar(text[end])) ++end;
    dotted = true;
  }
  return dotted ? end : std::string_view::npos;
}

}  // namespace

// One pass over the line, each character looked at a bounded number of times:
// a web address wins where it starts; a mail address starts anywhere in a run
// of its local-part characters that ends in "@" and a dotted domain.
std::vector<TextSpan> linkSpans(std::string_view line) {
  std::vector<TextSpan> spans;
  std::size_t done = 0;  // start of the text not yet in a span
  // runEnd and mailEnd cache the local-part run the scan is in; they are computed once when at
  // reaches runEnd, so later positions in a run without "@domain" reuse mailEnd instead of
  // rescanning.
  std::size_t runEnd = 0, mailEnd = std::string_view::npos;  // the local-part run at hand
  std::size_t at = 0;
  while (at < line.size()) {
    std::size_t end = webLinkEnd(line, at);
    if (end == std::string_view::npos && isMailLocalChar(line[at])) {
      if (at >= runEnd) {
        runEnd = at;
        while (runEnd < line.size() && isMailLocalChar(line[runEnd])) ++runEnd;
        // The '@' must follow the run directly; mailEnd is then the same for every start in the
        // run, so the first start in the run is the one taken.
        mailEnd = runEnd < line.size() && line[runEnd] == '@' ? domainEnd(line, runEnd + 1) : std::string_view::npos;
      }
      end = mailEnd;
    }
    if (end == std::string_view::npos) {
      ++at;
      continue;
    }
    // The trimmed link may be shorter than end - at. done moves only past the trimmed link, so the
    // dropped punctuation falls into the next plain span, while scanning resumes at the untrimmed
    // end.
    const std::string link = trimLinkEnd(std::string(line.substr(at, end - at)));
    if (!link.empty()) {
      if (at > done) spans.push_back({std::string(line.substr(done, at - done)), {}});
      std::string url = link;
      const std::string lower = base::toLowerAscii(link);
      if (base::startsWith(lower, "www.")) url = "http://" + link;
      else if (!base::startsWith(lower, "http") && !base::startsWith(lower, "mailto:")) url = "mailto:" + link;
      spans.push_back({link, url});
      done = at + link.size();
    }
    at = end;
    // Resetting runEnd makes the next mail run be measured from its own start.
    runEnd = 0;
  }
  // Whatever text follows the last link becomes one final plain span.
  if (done < line.size()) spans.push_back({std::string(line.substr(done)), {}});
  return spans;
}

bool isOpenableUrl(std::string_view url) {
  // Only http, https and mailto addresses pass, compared without regard to case.
  const std::string lower = base::toLowerAscii(url);
  return base::startsWith(lower, "http://") || base::startsWith(lower, "https://") ||
         base::startsWith(lower, "mailto:");
}

// ------------------------------------------------------------ delete rules

int deleteTargetIndex(const std::vector<TreeNodeInfo>& nodes, int focused) {
  // A node is a list when its index is in range and it has an id.
  const auto isList = [&](int i) {
    return i >= 0 && static_cast<std::size_t>(i) < nodes.size() && !nodes[i].id.empty();
  };
  // When node 0 is unchecked, the first checked leaf that has an id and is not the default task
  // list wins; when node 0 is checked, or no node qualifies, the focused node decides.
  if (!nodes.empty() && !nodes[0].checked) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const TreeNodeInfo& node = nodes[i];
      if (node.checked && !node.hasChildren && node.name != kDefaultTaskListName && !node.id.empty())
        return static_cast<int>(i);
    }
  }
  // The group nodes "전체" and "캘린더" are no lists: nothing to delete then.
  return isList(focused) ? focused : -1;
}

std::string listDeleteRefusal(const ListRecord& list) {
  return base::format("'%s' 목록은 삭제할 수 없습니다!", list.name.c_str());
}

std::string listDeleteQuestion(const ListRecord& list) {
  // A calendar that is neither a task list nor owned is only taken off the user's list, so it gets
  // its own question.
  if (!list.isTaskList && !list.owned)
    return base::format("'%s' 캘린더를 내 목록에서 빼시겠습니까?\r\n\r\n"
                        "다른 사람의 캘린더이므로 캘린더와 일정은 구글에 그대로 남습니다.",
                        list.name.c_str());
  const std::string what = base::format(list.isTaskList ? "'%s' 할일 목록을 " : "'%s' 캘린더를 ", list.name.c_str());
  std::string question = what + "삭제하시겠습니까?";
  // Deleting an owned calendar deletes its events for everyone.
  if (!list.isTaskList) question += "\r\n\r\n캘린더의 일정도 모두 함께 삭제됩니다.";
  return question;
}

namespace {

std::string deleteQuestion(const std::vector<const ItemRecord*>& items) {
  // One item is named by its title, with 일정을 for a task and 이벤트를 for an event; several are given
  // as a count.
  if (items.size() == 1)
    return base::format("'%s' %s 삭제하시겠습니까?", items[0]->title.c_str(),
                        isTask(*items[0]) ? "일정을" : "이벤트를");
  return base::format("'일정 %d개'를 삭제하시겠습니까?", static_cast<int>(items.size()));
}

// Birthday-list items never enter a plan; birthdayRefused lets the window say so. When only
// birthday items were chosen, the plan has no items and no question.
DeletePlan planFor(const std::vector<const ItemRecord*>& chosen) {
  DeletePlan plan;
  for (const ItemRecord* item : chosen) {
    if (inBirthdayList(*item))
      plan.birthdayRefused = true;
    else
      plan.items.push_back(item);
  }
  if (!plan.items.empty()) plan.question = deleteQuestion(plan.items);
  return plan;
}

}  // namespace

DeletePlan planDeleteOne(const ItemRecord& item) { return planFor({&item}); }

// Marks past the end of rows are ignored; with nothing marked, the current row is used when it is
// valid.
DeletePlan planDeleteChecked(const std::vector<ItemRecord*>& rows, const std::vector<bool>& marks,
                             int currentRow) {
  std::vector<const ItemRecord*> chosen;
  for (std::size_t i = 0; i < rows.size() && i < marks.size(); ++i)
    if (marks[i]) chosen.push_back(rows[i]);
  if (chosen.empty() && currentRow >= 0 && static_cast<std::size_t>(currentRow) < rows.size())
    chosen.push_back(rows[currentRow]);
  return planFor(chosen);
}

// ------------------------------------------------------------ task completion

std::string completionToggleBody(const Json& cachedTask, base::DateTime today) {
  // The body is written as JSON text, one member per CRLF line, with every value passed through
  // jsonString; only the last member has no trailing comma. Notes are rejoined with '\n' and
  // trimmed.
  std::vector<std::string> lines = {"{"};
  lines.push_back(" \"id\": " + jsonString(text(cachedTask, "id").value_or("")) + ",");
  lines.push_back(" \"title\": " + jsonString(text(cachedTask, "title").value_or("")) + ",");
  if (const auto due = text(cachedTask, "due")) lines.push_back(" \"due\": " + jsonString(*due) + ",");
  if (const auto notes = text(cachedTask, "notes")) {
    std::string joined;
    for (const std::string& line : textLines(*notes)) joined += (joined.empty() ? "" : "\n") + line;
    lines.push_back(" \"notes\": " + jsonString(base::trim(joined)) + ",");
  }
  // A missing status counts as not completed, so the toggle then marks the task completed.
  if (text(cachedTask, "status") != "completed") {
    lines.push_back(" \"status\": \"completed\",");
    // The completion time is today's date at midnight, written as UTC whatever the local time.
    lines.push_back(" \"completed\": \"" + dateText(today) + "T00:00:00.000Z\"");
  } else {
    lines.push_back(" \"status\": \"needsAction\"");
  }
  lines.push_back("}");
  std::string body;
  for (const std::string& line : lines) body += line + "\r\n";
  return body;
}

std::optional<Json> completionToggle(const gsync::CacheStore& store, const ItemRecord& task, base::DateTime today) {
  if (!task.list) return std::nullopt;
  const std::optional<Json> cached = store.cachedItem(task.list->id, task.id);
  if (!cached) return std::nullopt;
  // Parsing without exceptions turns a malformed body into a discarded value, which gives nullopt,
  // as do a missing list or cached task.
  Json body = Json::parse(completionToggleBody(*cached, today), nullptr, false);
  if (body.is_discarded()) return std::nullopt;
  return body;
}

// ------------------------------------------------------------ text message

SmsDraft smsDraft(const ItemRecord& item, const Json* cached) {
  SmsDraft draft;
  // The draft opens with the row date (dot-separated, with hh:mm only for timed events) and the
  // title in brackets. Tasks go to the sender and add notes, due date and completion; events add
  // location and description and collect attendee emails. Without cached JSON only the date and
  // title are given.
  const base::DateTime date = rowDate(item);
  std::string when;
  if (date > 0) {
    when = dateText(date, '.');
    if (item.timed && !isTask(item)) {
      const base::Time t = base::decodeTime(date);
      when += base::format(" %02d:%02d", t.hour, t.minute);
    }
  }
  draft.text = when + "\r\n[" + item.title + "]";
  if (isTask(item)) {
    draft.toSelf = true;
    if (!cached) return draft;
    if (const auto notes = text(*cached, "notes"); notes && !base::trim(*notes).empty())
      draft.text += "\r\n" + base::trim(*notes);
    if (const auto due = dateMember(*cached, "due")) draft.text += "\r\n마감: " + dateText(*due);
    if (const auto completed = timeMember(*cached, "completed")) draft.text += "\r\n완료: " + dateText(*completed);
    return draft;
  }
  if (!cached) return draft;
  if (const auto location = text(*cached, "location"); location && !location->empty())
    draft.text += "\r\n장소: " + *location;
  if (const auto description = text(*cached, "description"); description && !base::trim(*description).empty())
    draft.text += "\r\n" + base::trim(*description);
  if (const Json* attendees = member(*cached, "attendees"); attendees && attendees->is_array())
    for (const Json& attendee : *attendees)
      if (const auto email = text(attendee, "email"); email && !email->empty())
        draft.attendeeEmails.push_back(*email);
  return draft;
}

}  // namespace views
