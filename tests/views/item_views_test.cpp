/*
 * Tests the item-list helpers of the views layer, using the loaded sample cache and hand-built
 * records. Covered: year filters, detail-pane lines, row date and time texts, column sorting and
 * direction toggling, title search, removal of repeated birthdays, link spans, delete targets and
 * plans, task completion bodies and SMS drafts. SampleFixture supplies the loaded store and its
 * cache folder. Its item() finds a record by title, and detail() reads that record's cached JSON
 * back from the list file before rendering. makeItem builds bare records for the tests that need
 * no cache.
 */
#include <gtest/gtest.h>

#include "base/files.h"
#include "base/text.h"
#include "support/sample_fixture.h"
#include "support/cache_fixtures.h"
#include "sync/cache_store.h"
#include "views/item_views.h"

namespace {

using gsync::ItemRecord;
using gsync::ListRecord;
using views::YearFilter;
using testsupport::TempFolder;

// The sample cache, loaded as the window loads it.
struct SampleFixture : testsupport::SampleCacheTest {
  // Linear scan over the store, first title match wins; a title absent from the sample throws, so
  // the test fails at once instead of reading through a bad reference.
  const ItemRecord& item(const std::string& title) const {
    for (const auto& i : store->items())
      if (i->title == title) return *i;
    throw std::runtime_error("no item " + title);
  }
  // Returns a one-line "(missing)" vector when the list file holds no entry, so an equality check
  // fails with readable output rather than dereferencing an empty optional.
  std::vector<std::string> detail(const std::string& title) const {
    const ItemRecord& i = item(title);
    // Dereferences i.list, so only records that belong to a list can be passed here.
    const std::optional<gsync::Json> cached = views::findCachedItem(folder.path(), i.list->id, i.id);
    if (!cached) return {"(missing)"};
    return views::detailText(*cached, i).lines;
  }
};

// Sets only title, start, kind and list; every other field keeps its default, and list stays null
// unless given, so tests that call helpers reading the list must pass one.
ItemRecord makeItem(std::string title, base::DateTime start, int kind = gsync::kSingleEvent,
                    const ListRecord* list = nullptr) {
  ItemRecord item;
  item.title = std::move(title);
  item.start = start;
  item.kind = kind;
  item.list = list;
  return item;
}

// The three narrower filters split the sample with no overlap: 23 + 4 + 1 equals the 28 rows of
// All.
TEST_F(SampleFixture, YearFilterSplitsTheSampleByStartYear) {
  // The sample spans 2024 (a birthday) to 2026; 2025 is "this year" here.
  struct Case {
    YearFilter filter;
    std::size_t rows;
  } cases[] = {{YearFilter::All, 28}, {YearFilter::ThisYear, 23}, {YearFilter::UpToLastYear, 4},
               {YearFilter::FromNextYear, 1}};
  for (const Case& c : cases) {
    // The current year is passed in as 2025, so the counts do not depend on the machine's clock.
    const auto rows = views::applyYearFilter(store->items(), c.filter, 2025);
    EXPECT_EQ(rows.size(), c.rows) << static_cast<int>(c.filter);
    // Each row the list filter keeps must also pass the per-item predicate, so the two functions
    // must agree.
    for (const ItemRecord* row : rows) EXPECT_TRUE(views::inYearFilter(*row, c.filter, 2025));
  }
  // The boundaries: 1 January belongs to its own year.
  const ItemRecord newYear = makeItem("a", base::encodeDate(2025, 1, 1));
  // The last minute of 2024 still counts as last year when the current year is 2025.
  const ItemRecord lastMoment = makeItem("b", base::encodeDateTime(2024, 12, 31, 23, 59));
  EXPECT_TRUE(views::inYearFilter(newYear, YearFilter::ThisYear, 2025));
  EXPECT_TRUE(views::inYearFilter(lastMoment, YearFilter::UpToLastYear, 2025));
  // With 2024 as the current year, 1 January 2025 already falls under next year.
  EXPECT_TRUE(views::inYearFilter(newYear, YearFilter::FromNextYear, 2024));
}

// The expected order is title, created, link, content, place, time and attendees; a second
// attendee goes on its own line, space-indented under the first, with no label.
TEST_F(SampleFixture, DetailLinesOfATimedEvent) {
  EXPECT_EQ(detail("팀 주간 회의"),
            (std::vector<std::string>{
                "일정: 팀 주간 회의",
                "작성일: 2025-01-02 12:01",  // 03:01 UTC
                "링크: https://www.google.com/calendar/event?eid=7hq2c9v1bn4m6k8j0l3p5r7t9v",
                "내용: 준비물: 노트북 > 충전기 > 발표 자료 🎉 잊지 말 것!",
                "장소: 본사 3층 대회의실",
                "시간: 2025-03-10 오전 10:00 ~ 2025-03-10 오전 11:00",
                "참석자: jihoon.park@example.co.kr",
                "          minji.kim@gmail.com",
            }));
}

TEST_F(SampleFixture, AllDayEventsShowTheirLastDayNotGooglesExclusiveEnd) {
  const auto trip = detail("제주도 가족 여행");  // 3 May to 6 May exclusive: three days
  EXPECT_EQ(trip.back(), "기간: 2025-05-03 ~ 2025-05-05");
  // A one-day all-day event gets a single "날짜" line instead of the "기간" range.
  const auto oneDay = detail("엄마 병원 예약");
  EXPECT_EQ(oneDay.back(), "날짜: 2025-03-14");
}

// The line before last shows the first occurrence's times; only the rule line's "매주" prefix and
// its Tuesday are pinned, not its full wording.
TEST_F(SampleFixture, DetailOfARecurringEventDescribesItsRuleNotItsExceptions) {
  const auto lines = detail("요가 수업");
  EXPECT_EQ(lines[lines.size() - 2], "시간: 2025-03-04 오후 07:30 ~ 2025-03-04 오후 08:30");
  EXPECT_TRUE(base::startsWith(lines.back(), "반복설정: 매주")) << lines.back();
  EXPECT_TRUE(base::contains(lines.back(), "화요일")) << lines.back();
}

// An open task shows its due date as "마감"; the second part checks a completed one, whose last line
// is "완료" and whose taskNote is set from the cache.
TEST_F(SampleFixture, DetailOfTasksSetsTheirNoteFromTheCache) {
  EXPECT_EQ(detail("자동차 보험 갱신"),
            (std::vector<std::string>{"일정: 자동차 보험 갱신", "작성일: 2025-03-02 11:11",
                                      "내용: 보험사 두 곳 견적 비교 > 3월 15일까지", "마감: 2025-03-20"}));
  const ItemRecord& done = item("연말정산 서류 제출");
  const auto cached = views::findCachedItem(folder.path(), done.list->id, done.id);
  ASSERT_TRUE(cached);
  const views::DetailText text = views::detailText(*cached, done);
  EXPECT_EQ(text.lines.back(), "완료: 2025-02-12");
  EXPECT_EQ(text.taskNote, std::optional<std::string>("완료"));

  // A missing list file shows nothing more than an empty pane.
  ASSERT_TRUE(base::removeFile(folder.file(gsync::itemFileName(done.list->id))));
  EXPECT_FALSE(views::findCachedItem(folder.path(), done.list->id, done.id));
}

// Leading and trailing spaces are trimmed, and both CRLF and LF split the note; continuation lines
// carry eight spaces of indent. A task whose start is 0 shows no due line.
TEST(DetailText, BlocksKeepTheirLinesIndented) {
  const ListRecord list{true, 1, "할일", "L", 0};
  const ItemRecord task = makeItem("t", 0, gsync::kTask, &list);
  const auto cached = gsync::Json::parse(R"({"id":"t","notes":"  첫째 줄\r\n둘째 줄\n셋째  "})");
  EXPECT_EQ(views::detailText(cached, task).lines,
            (std::vector<std::string>{"일정: t", "내용: 첫째 줄", "        둘째 줄", "        셋째"}));
}

// A task whose end equals its start shows only a date. A completed one shows its end as date and
// time. Start and end of 0 give empty texts. Times use a 12-hour clock: 12:05 is 오후 12:05 and
// 00:30 is 오전 12:30.
TEST(RowTexts, DateAndTimeOfEventsAndTasks) {
  const ListRecord list{true, 1, "할일", "L", 0};
  ItemRecord open = makeItem("열린 일", base::encodeDate(2025, 3, 20), gsync::kTask, &list);
  open.note = "진행중";
  open.end = open.start;
  ItemRecord done = open;
  done.note = "완료";
  done.end = base::encodeDateTime(2025, 3, 3, 12, 0);
  ItemRecord noDue = open;
  noDue.start = noDue.end = 0;
  const ItemRecord evening = makeItem("저녁", base::encodeDateTime(2025, 3, 4, 19, 30));
  const ItemRecord noon = makeItem("점심", base::encodeDateTime(2025, 3, 4, 12, 5));
  const ItemRecord midnightHalf = makeItem("자정", base::encodeDateTime(2025, 3, 4, 0, 30));

  struct Case {
    const ItemRecord* item;
    const char* date;
    const char* time;
  } cases[] = {{&open, "2025-03-20", ""},         {&done, "2025-03-03", "오후 12:00"},
               {&noDue, "", ""},                  {&evening, "2025-03-04", "오후 07:30"},
               {&noon, "2025-03-04", "오후 12:05"}, {&midnightHalf, "2025-03-04", "오전 12:30"}};
  for (const Case& c : cases) {
    EXPECT_EQ(views::rowDateText(*c.item), c.date) << c.item->title;
    EXPECT_EQ(views::rowTimeText(*c.item), c.time) << c.item->title;
  }
}

// Start values 3, 1 and 2 give ascending order Apple (1), cherry (2), banana (3).
TEST(Sorting, EachColumnComparesItsOwnField) {
  app::EventExtra payment{"p", app::kPaymentDay, false, 0}, none{"n", 0, false, 0};
  ItemRecord a = makeItem("banana", 3), b = makeItem("Apple", 1), c = makeItem("cherry", 2);
  a.note = "매주";
  b.note = "매일";
  c.note = "";
  a.extra = &payment;
  c.extra = &none;  // b has no attributes at all: counts as 0
  std::vector<ItemRecord*> rows = {&a, &b, &c};
  const auto titles = [&] {
    std::string out;
    for (const ItemRecord* r : rows) out += r->title + " ";
    return out;
  };
  views::sortRows(rows, views::SortColumn::Title, 1);
  EXPECT_EQ(titles(), "Apple banana cherry ");
  views::sortRows(rows, views::SortColumn::Title, -1);
  EXPECT_EQ(titles(), "cherry banana Apple ");
  views::sortRows(rows, views::SortColumn::Start, 1);
  EXPECT_EQ(titles(), "Apple cherry banana ");
  // Descending by category puts banana first because its extra holds kPaymentDay, while c's extra
  // holds 0 and b, with no extra, counts as 0.
  views::sortRows(rows, views::SortColumn::Category, -1);
  EXPECT_EQ(rows[0]->title, "banana");
  // Ascending by note puts the empty note first, then "매일" before "매주".
  views::sortRows(rows, views::SortColumn::Note, 1);
  EXPECT_EQ(titles(), "cherry Apple banana ");

  // take returns the direction to use and flips it for the next call on that column: Start gives
  // 1, then -1, then 1 again, while Title keeps its own state. reset puts every column back to 1,
  // and of reads a direction without flipping it.
  views::SortDirections directions;
  EXPECT_EQ(directions.take(views::SortColumn::Start), 1);
  EXPECT_EQ(directions.take(views::SortColumn::Start), -1);
  EXPECT_EQ(directions.take(views::SortColumn::Title), 1);  // independent per column
  EXPECT_EQ(directions.take(views::SortColumn::Start), 1);
  directions.reset();
  EXPECT_EQ(directions.of(views::SortColumn::Start), 1);
}

// ASCII letters match regardless of case, spaces must match exactly and Korean text is compared as
// written; an empty search text matches any title.
TEST(Search, AsciiLettersFoldKoreanMatchesExactly) {
  struct Case {
    const char* title;
    const char* text;
    bool match;
  } cases[] = {{"abc", "ab", true},        {"xABy", "ab", true},     {"Abacus", "aB", true},
               {"a b", "ab", false},       {"팀 주간 회의", "주간", true}, {"팀 주간 회의", "주 간", false},
               {"LA 지사", "la 지", true}, {"회의", "", true}};
  for (const Case& c : cases) EXPECT_EQ(views::titleMatches(c.title, c.text), c.match) << c.title << "/" << c.text;

  ItemRecord a = makeItem("Lab", 0), b = makeItem("회의", 0), c = makeItem("AB", 0);
  // matchingRows returns the row indices that match, here 0 and 2; unlike titleMatches, an empty
  // search text gives no rows.
  EXPECT_EQ(views::matchingRows({&a, &b, &c}, "ab"), (std::vector<std::size_t>{0, 2}));
  EXPECT_TRUE(views::matchingRows({&a}, "").empty());
}

// With 2026 as the year, the removal deletes two older birthday entries of the person who has
// three, so the store drops from 28 to 26 items.
TEST_F(SampleFixture, RepeatedBirthdaysKeepOnlyThisYearsEntry) {
  // 박서준 has 2024, 2025 and 2026 entries; 이하은 only 2025.
  EXPECT_EQ(views::removeRepeatedTitles(*store, 2026), 2u);
  std::vector<std::string> birthdays;
  for (const auto& i : store->items())
    if (views::inBirthdayList(*i)) birthdays.push_back(i->id);
  EXPECT_EQ(birthdays, (std::vector<std::string>{"2026_BIRTHDAY_c7f3a1b2", "2025_BIRTHDAY_d9e8f7a6"}));
  EXPECT_EQ(store->items().size(), 26u);
}

// Only the birthday calendar's repeated titles are pruned; the work list keeps both "주간 회의" events
// of different years.
TEST(RepeatedTitles, OnlyTheBirthdayCalendarIsCleanedAndEachItemOnce) {
  const ListRecord birthdays{false, 3, "주소록 친구들", "addressbook#contacts@group.v.calendar.google.com", 0};
  const ListRecord work{false, 4, "회사", "work", 0};
  std::vector<std::unique_ptr<ItemRecord>> items;
  const auto add = [&](const ListRecord& list, const char* title, int year) {
    items.push_back(std::make_unique<ItemRecord>(makeItem(title, base::encodeDate(year, 5, 1), -1, &list)));
    return items.back().get();
  };
  // Ordinary events of other years that share a title stay.
  add(work, "주간 회의", 2024);
  add(work, "주간 회의", 2025);
  const ItemRecord* old1 = add(birthdays, "A님의 생일", 2023);
  add(birthdays, "A님의 생일", 2025);
  // Non-adjacent repeat of a birthday.
  const ItemRecord* old2 = add(birthdays, "B님의 생일", 2022);
  add(work, "점심", 2025);
  const ItemRecord* old3 = add(birthdays, "B님의 생일", 2023);
  const ItemRecord* bLatest = add(birthdays, "B님의 생일", 2024);  // none in 2025: the latest stays
  items.push_back(std::make_unique<ItemRecord>(makeItem("", 0, -1, &work)));
  const ItemRecord* blank = items.back().get();

  // Removals come in item order, and each item appears at most once. A birthday with a 2025 entry
  // loses its older ones. One with no 2025 entry loses all but its latest, 2024, entry. The
  // blank-titled work item is also listed.
  const auto removed = views::repeatedTitleRemovals(items, 2025);
  EXPECT_EQ(removed, (std::vector<const ItemRecord*>{old1, old2, old3, blank}));
  EXPECT_EQ(std::count(removed.begin(), removed.end(), bLatest), 0);
}

TEST(Links, WebAndMailAddressesOnlyOpenWhenSafe) {
  const auto spans = views::linkSpans("자료: https://ex.com/a?b=1, 메일 kim@ex.co.kr 또는 www.ex.com.");
  ASSERT_EQ(spans.size(), 7u);
  EXPECT_EQ(spans[0].text, "자료: ");
  EXPECT_EQ(spans[1].url, "https://ex.com/a?b=1");
  EXPECT_EQ(spans[2].text, ", 메일 ");
  EXPECT_EQ(spans[3].url, "mailto:kim@ex.co.kr");
  // Span 4 is the plain text " 또는 " between the mail address and the web address.
  EXPECT_EQ(spans[5].text, "www.ex.com");
  EXPECT_EQ(spans[5].url, "http://www.ex.com");
  EXPECT_EQ(spans[6].text, ".");
  // Korean right after an address is not part of it.
  EXPECT_EQ(views::linkSpans("http://a.kr에서")[0].url, "http://a.kr");
  // file: and javascript: are not treated as links, so the whole line stays one plain span.
  EXPECT_TRUE(views::linkSpans("file:///etc/passwd javascript:alert(1)").size() == 1);

  // Where a link starts, what it covers and what it becomes.
  struct Case {
    const char* line;
    std::vector<std::pair<std::string, std::string>> spans;  // text, url
  } cases[] = {
      {"x.y.www.kim@ex.com", {{"x.y.www.kim@ex.com", "mailto:x.y.www.kim@ex.com"}}},
      {"see WWW.Ex.kr/a).", {{"see ", ""}, {"WWW.Ex.kr/a", "http://WWW.Ex.kr/a"}, {").", ""}}},
      {"mailto:a@b.c", {{"mailto:a@b.c", "mailto:a@b.c"}}},
      {"a@b a@b. a@-.x", {{"a@b a@b. ", ""}, {"a@-.x", "mailto:a@-.x"}}},
      {"xhttp://h http:// www.", {{"x", ""}, {"http://h", "http://h"}, {" http:// www.", ""}}},
      {"a@@b.com kim@ex.co.kr.", {{"a@@b.com ", ""}, {"kim@ex.co.kr", "mailto:kim@ex.co.kr"}, {".", ""}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> got;
    for (const views::TextSpan& span : views::linkSpans(c.line)) got.emplace_back(span.text, span.url);
    EXPECT_EQ(got, c.spans) << c.line;
  }

  // A megabyte line, with and without addresses, is scanned without deep recursion.
  const std::string run(1 << 20, 'a');
  EXPECT_EQ(views::linkSpans(run).size(), 1u);
  EXPECT_EQ(views::linkSpans("http://" + run).at(0).url.size(), run.size() + 7);
  const auto mail = views::linkSpans(run + "@" + std::string(1 << 20, 'b') + ".kr");
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(mail[0].url.substr(0, 9), "mailto:aa");

  // Accepts http or https in any case, and mailto; refuses file, javascript, ftp, smb and the
  // empty string.
  for (const char* ok : {"http://a", "HTTPS://a", "mailto:x@y"}) EXPECT_TRUE(views::isOpenableUrl(ok)) << ok;
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "smb://h/s", ""})
    EXPECT_FALSE(views::isOpenableUrl(bad)) << bad;
}

TEST(DeleteTarget, CheckedLeafElseFocusedNode) {
  using N = views::TreeNodeInfo;
  // 전체, 캘린더, two calendars, the default task list, another task list.
  std::vector<N> nodes = {{"전체", false, true, ""},  {"캘린더", false, true, ""}, {"김민지", false, false, "p"},
                          {"가족", false, false, "f"}, {"할일", false, false, "t"},  {"장보기", false, false, "s"}};
  // Nodes are given positionally; the third field is true for the two group rows.
  EXPECT_EQ(views::deleteTargetIndex(nodes, 3), 3);  // nothing checked: the focused node
  EXPECT_EQ(views::deleteTargetIndex(nodes, 0), -1);  // a group node is no list
  EXPECT_EQ(views::deleteTargetIndex(nodes, -1), -1);
  nodes[4].checked = true;  // "할일" is never the checked target
  nodes[5].checked = true;
  // With the default task list and another list checked, the checked list at index 5 wins over the
  // focused index 2.
  EXPECT_EQ(views::deleteTargetIndex(nodes, 2), 5);
  nodes[0].checked = true;  // everything checked: the focused node again
  EXPECT_EQ(views::deleteTargetIndex(nodes, 2), 2);

  const ListRecord calendar{false, 3, "가족", "f", 0}, tasks{true, 1, "장보기", "s", 0};
  ListRecord reader{false, 4, "주소록 친구들", "b", 0};
  reader.owned = false;
  // An owned calendar's events go with it; someone else's calendar only
  // leaves the user's list.
  EXPECT_EQ(views::listDeleteQuestion(calendar),
            "'가족' 캘린더를 삭제하시겠습니까?\r\n\r\n캘린더의 일정도 모두 함께 삭제됩니다.");
  EXPECT_EQ(views::listDeleteQuestion(tasks), "'장보기' 할일 목록을 삭제하시겠습니까?");
  EXPECT_EQ(views::listDeleteQuestion(reader),
            "'주소록 친구들' 캘린더를 내 목록에서 빼시겠습니까?\r\n\r\n"
            "다른 사람의 캘린더이므로 캘린더와 일정은 구글에 그대로 남습니다.");
  // A list that cannot be deleted gets this fixed refusal wording with its title quoted.
  EXPECT_EQ(views::listDeleteRefusal(calendar), "'가족' 목록은 삭제할 수 없습니다!");
}

TEST(DeletePlan, QuestionsAndBirthdayRefusals) {
  const ListRecord cal{false, 3, "가족", "f", 0}, birthdays{false, 4, "주소록 친구들", "b", 0},
      tasks{true, 1, "할일", "t", 0};
  ItemRecord e1 = makeItem("회의", 1, -1, &cal), e2 = makeItem("여행", 2, -1, &cal),
             t1 = makeItem("장보기", 3, gsync::kTask, &tasks), bd = makeItem("생일", 4, -1, &birthdays);
  std::vector<ItemRecord*> rows = {&e1, &e2, &t1, &bd};

  // Flags line up with rows, and the last argument is the current row. Three checked non-birthday
  // rows give a question by count.
  auto plan = views::planDeleteChecked(rows, {true, true, true, false}, 0);
  EXPECT_EQ(plan.items.size(), 3u);
  EXPECT_EQ(plan.question, "'일정 3개'를 삭제하시겠습니까?");
  // With nothing checked, the current row, index 2, is the only target.
  plan = views::planDeleteChecked(rows, {false, false, false, false}, 2);  // none checked: current row
  EXPECT_EQ(plan.question, "'장보기' 일정을 삭제하시겠습니까?");
  // A checked birthday is dropped and flagged as refused. The one remaining event's question uses
  // "이벤트", while the single current-row question above used "일정".
  plan = views::planDeleteChecked(rows, {false, true, false, true}, 0);
  EXPECT_TRUE(plan.birthdayRefused);
  EXPECT_EQ(plan.items, (std::vector<const ItemRecord*>{&e2}));
  EXPECT_EQ(plan.question, "'여행' 이벤트를 삭제하시겠습니까?");
  // A lone birthday gives nothing to delete and no question, only the refusal flag.
  plan = views::planDeleteOne(bd);
  EXPECT_TRUE(plan.birthdayRefused);
  EXPECT_TRUE(plan.items.empty());
  EXPECT_TRUE(plan.question.empty());
  EXPECT_TRUE(views::planDeleteChecked({}, {}, 0).question.empty());
}

// The body is JSON with CRLF line ends and one-space indent. An open task becomes "completed",
// with "completed" set to today at 00:00 UTC, and its due date and notes carried from the cache.
TEST_F(SampleFixture, CompletionToggleBodies) {
  const base::DateTime today = base::encodeDate(2025, 3, 9);
  const ItemRecord& open = item("자동차 보험 갱신");
  const auto cachedOpen = store->cachedItem(open.list->id, open.id);
  ASSERT_TRUE(cachedOpen);
  EXPECT_EQ(views::completionToggleBody(*cachedOpen, today),
            "{\r\n"
            " \"id\": \"MTA0NTc4OTIzNDU2Nzg5MDEyMzQ6MDoxMDAw\",\r\n"
            " \"title\": \"자동차 보험 갱신\",\r\n"
            " \"due\": \"2025-03-20T00:00:00.000Z\",\r\n"
            " \"notes\": \"보험사 두 곳 견적 비교 > 3월 15일까지\",\r\n"
            " \"status\": \"completed\",\r\n"
            " \"completed\": \"2025-03-09T00:00:00.000Z\"\r\n"
            "}\r\n");

  // A completed task goes back to open, without a completion member.
  const ItemRecord& done = item("연말정산 서류 제출");
  // completionToggle reads the cached item through the store and returns the toggled JSON; a
  // completed task goes to "needsAction".
  const std::optional<gsync::Json> toggled = views::completionToggle(*store, done, today);
  ASSERT_TRUE(toggled);
  EXPECT_EQ(toggled->value("status", ""), "needsAction");
  const std::string body = views::completionToggleBody(*store->cachedItem(done.list->id, done.id), today);
  EXPECT_TRUE(base::contains(body, " \"status\": \"needsAction\"\r\n}")) << body;
  EXPECT_FALSE(base::contains(body, "completed"));

  // Escapes and joined note lines.
  const auto cached =
      gsync::Json::parse(R"({"id":"q","title":"\"따옴표\" \\","notes":"a\r\nb\n","status":"completed"})");
  EXPECT_EQ(views::completionToggleBody(cached, today),
            "{\r\n \"id\": \"q\",\r\n \"title\": \"\\\"따옴표\\\" \\\\\",\r\n \"notes\": \"a\\nb\",\r\n"
            " \"status\": \"needsAction\"\r\n}\r\n");

  // No list file: nothing to send.
  ASSERT_TRUE(base::removeFile(folder.file(gsync::itemFileName(open.list->id))));
  // Without the list file there is no cached item, so no JSON is returned.
  EXPECT_FALSE(views::completionToggle(*store, open, today));
}

// The record's title is cut for display; the body carries the task's own
// title, byte for byte, whatever characters it holds.
TEST(CompletionToggle, SendsTheCachedTitleWhole) {
  // Builds the smallest cache folder the loader accepts: the calendar and task list files, the two
  // clr files and one list file holding a single task.
  TempFolder folder;
  const std::string title = "🎉 설날 準備物 — Crème brûlée, 祝 新年 快樂! 떡국 재료: 가래떡·소고기·대파·달걀 🥚";
  auto write = [&](const std::string& name, const std::string& json) {
    ASSERT_TRUE(gsync::writeCacheFile(folder.file(name), json));
  };
  write("calendar.txt", R"({"items": []})");
  write("tasklist.txt", R"({"items": [{"id": "L1", "title": "할일"}]})");
  write("clr_calendar.txt", R"({"calendar": {}})");
  write("clr_event.txt", R"({"event": {}})");
  write("L1.txt", R"({"items": [{"id": "t1", "title": ")" + title +
                      R"(", "notes": "漢字 > ok", "due": "2025-03-09T00:00:00.000Z", "status": "needsAction"}]})");
  // Loaded the way the application loads a cache folder; the store then holds only task t1.
  testsupport::LoadedStore loaded(folder.path());
  ASSERT_EQ(loaded.store().items().size(), 1u);
  const ItemRecord& task = *loaded.store().items()[0];
  ASSERT_NE(task.title, title);  // cut for display

  // The toggled JSON keeps the cached title, not the shortened title of the record.
  const std::optional<gsync::Json> toggled = views::completionToggle(loaded.store(), task, base::encodeDate(2025, 3, 9));
  ASSERT_TRUE(toggled);
  EXPECT_EQ(toggled->value("title", ""), title);
  EXPECT_EQ(views::completionToggleBody(*loaded.store().cachedItem("L1", "t1"), base::encodeDate(2025, 3, 9)),
            "{\r\n"
            " \"id\": \"t1\",\r\n"
            " \"title\": \"" + title + "\",\r\n"
            " \"due\": \"2025-03-09T00:00:00.000Z\",\r\n"
            " \"notes\": \"漢字 > ok\",\r\n"
            " \"status\": \"completed\",\r\n"
            " \"completed\": \"2025-03-09T00:00:00.000Z\"\r\n"
            "}\r\n");
}

// The event draft starts with date and time, then the bracketed title, the place and the note,
// joined by CRLF. The attendees' addresses are returned apart from the text, and toSelf is false.
TEST_F(SampleFixture, SmsDraftsOfAnEventAndATask) {
  const ItemRecord& meeting = item("팀 주간 회의");
  auto cached = views::findCachedItem(folder.path(), meeting.list->id, meeting.id);
  ASSERT_TRUE(cached);
  const views::SmsDraft event = views::smsDraft(meeting, &*cached);
  EXPECT_EQ(event.text,
            "2025.03.10 10:00\r\n[팀 주간 회의]\r\n장소: 본사 3층 대회의실\r\n준비물: 노트북 > 충전기 > 발표 자료 🎉 잊지 말 것!");
  EXPECT_EQ(event.attendeeEmails, (std::vector<std::string>{"jihoon.park@example.co.kr", "minji.kim@gmail.com"}));
  EXPECT_FALSE(event.toSelf);

  // For a completed task, the first line is the completion date, followed by the due and
  // completion lines; toSelf is true.
  const ItemRecord& task = item("연말정산 서류 제출");
  cached = views::findCachedItem(folder.path(), task.list->id, task.id);
  const views::SmsDraft todo = views::smsDraft(task, &*cached);
  EXPECT_EQ(todo.text, "2025.02.12\r\n[연말정산 서류 제출]\r\n마감: 2025-02-14\r\n완료: 2025-02-12");
  EXPECT_TRUE(todo.toSelf);
}

}  // namespace
