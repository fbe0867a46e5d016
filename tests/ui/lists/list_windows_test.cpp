// The task window and the calendar and task-list dialogs over the Google
// stand-in: the main window, the connection window, the session and the
// connection are put together as the program does, a window is opened
// through the connection or the main window's buttons, the test types and
// presses "확인(&O)", and what the stand-in stores is read back.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QMenu>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/files.h"
#include "base/http.h"
#include "standin.h"
#include "support/signed_in_main_window.h"
#include "support/ui_test_support.h"
#include "sync/cache_store.h"
#include "sync/cache_text.h"
#include "sync/request_layer.h"
#include "ui/calendar/event_window.h"
#include "ui/lists/calendar_window.h"
#include "ui/lists/list_window.h"
#include "ui/lists/task_list_window.h"
#include "ui/lists/task_window.h"
#include "ui/main/google_connection.h"
#include "ui/main/main_views.h"
#include "ui/main/main_window.h"

namespace {

using uitest::child;

// The primary calendar's id is the account's address: editCalendar looks it up by this id, and the
// calendarList path uses it unencoded.
constexpr const char* kPrimary = "minji.kim@gmail.com";
// Id of the seeded task list that the task tests add to and edit; the tasks paths are built from
// it as it stands.
constexpr const char* kTaskList = "MDk4NzY1NDMyMTA5ODc2NTQzMjE6MDow";  // "할일 목록"
// Id of the contacts' birthdays calendar, which the user may not change; it always passes through
// gsync::encodeId before going into a path.
constexpr const char* kBirthdays = "addressbook#contacts@group.v.calendar.google.com";

class ListWindowsTest : public uitest::SignedInMainWindowTest {
 protected:
  // An ASSERT inside the base SetUp returns only from that function, so the check stops the child
  // lookup from running against a main window that was never built.
  void SetUp() override {
    SignedInMainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    tree_ = child<QTreeWidget>(*main_, "TvList");
  }

  // A status other than 200 gives a null Json. Parsing is asked not to throw, so a bad body gives
  // a value that is not an object, and the callers' is_object checks fail instead of the test
  // aborting.
  gsync::Json getJson(const std::string& path) {
    const base::HttpResponse answer = get(path);
    return answer.status == 200 ? gsync::Json::parse(answer.body, nullptr, false) : gsync::Json();
  }

  // The first item of a list answer whose member `key` is `value`.
  gsync::Json findIn(const std::string& path, const char* key, const std::string& value) {
    // No list, no "items" or no match all end in a null Json, whose is_object() is false, so the
    // callers' ASSERT catches a missing entry.
    const gsync::Json list = getJson(path);
    if (list.is_object() && list.contains("items"))
      for (const auto& item : list["items"])
        if (item.value(key, std::string()) == value) return item;
    return nullptr;
  }

  // rfind(pathStart, 0) == 0 is a prefix test, so "/calendar/v3/calendars" also counts
  // "/calendar/v3/calendars/x/events". Callers therefore name the method so that reads and other
  // kinds of request don't count.
  int requestsTo(const std::string& method, const std::string& pathStart) const {
    int count = 0;
    for (const standin::LogEntry& entry : server_->log())
      if (entry.method == method && entry.path.rfind(pathStart, 0) == 0) ++count;
    return count;
  }

  // Opens a window of type W; `fill` runs while it is shown.
  template <class W>
  void withWindow(const std::function<void()>& open, const std::function<void(W*)>& fill) {
    // The handler is registered before open() runs, and `ran` records whether a W ever showed; it
    // stays false if open() brought up no window of that type.
    bool ran = false;
    uitest::whenModal<W>([&](W* window) {
      ran = true;
      fill(window);
      // Closing a window that fill left open ends it, so open() and the test go on.
      if (window->isVisible()) window->close();
    });
    open();
    EXPECT_TRUE(ran);
  }

  // Every insert at this path answers 400 ms late.
  void slowDown(const std::string& path) {
    standin::Fault fault;
    fault.path = path;
    fault.method = "POST";
    // A count of -1 puts the delay on every matching POST, not only the first.
    fault.count = -1;
    fault.delayMs = 400;
    server_->addFault(fault);
  }

  // Presses OK, and again 50 ms later while the slowed answer is on its way.
  static void pressOkTwice(ui::ListWindow* window) {
    auto* ok = child<QPushButton>(*window, "BtnOk");
    // The timer is set before the first click so that it fires 50 ms later whether or not that
    // click returns before the answer comes; at 50 ms the 400 ms delay is still running.
    QTimer::singleShot(50, window, [window, ok] {
      // The first request is still on its way.
      EXPECT_TRUE(window->sending());
      EXPECT_FALSE(ok->isEnabled());
      // Mouse, Return and Escape all go to a window that is busy sending; requestsTo later checks
      // that they added no request, and the visibility check shows that Escape did not close it.
      QTest::mouseClick(ok, Qt::LeftButton);
      QTest::keyClick(window, Qt::Key_Return);
      // Nor does it close before the answer is in.
      QTest::keyClick(window, Qt::Key_Escape);
      EXPECT_TRUE(window->isVisible());
    });
    QTest::mouseClick(ok, Qt::LeftButton);
  }

  QTreeWidgetItem* nodeNamed(const QString& name) const {
    // The match is exact and searches the whole tree, and the first hit is taken; null means no
    // such node, which the tests use to check that a node was removed or renamed.
    const QList<QTreeWidgetItem*> found = tree_->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
  }

  void deleteNode(QTreeWidgetItem* node) {
    // An ASSERT here ends only this helper; the caller's next ASSERT on the prompter then stops
    // the test.
    ASSERT_NE(node, nullptr);
    // visualItemRect gives viewport coordinates, so the click goes to the viewport to select the
    // node as a user would; the next check makes sure the click selected it.
    QTest::mouseClick(tree_->viewport(), Qt::LeftButton, {}, tree_->visualItemRect(node).center());
    ASSERT_EQ(tree_->currentItem(), node);
    child<QPushButton>(*main_, "BtnListDel")->click();
  }

  // A linear scan of the store's lists by display name; the first match is returned, or null when
  // none matches.
  const gsync::ListRecord* listNamed(const std::string& name) const {
    for (const gsync::ListRecord* list : main_->views()->store()->lists())
      if (list->name == name) return list;
    return nullptr;
  }

  // Cache files sit in the "google" folder under the test root.
  std::string cacheFile(const std::string& name) const { return (root_ / "google" / name).string(); }

  QTreeWidget* tree_ = nullptr;
};

// A new calendar with its colour, an event in it, a new colour that leaves
// its name alone, and its deletion after a question that names its events.
TEST_F(ListWindowsTest, CalendarIsCreatedFilledRecolouredAndDeleted) {
  // The first action of the add button's menu opens the calendar window.
  withWindow<ui::CalendarWindow>([&] { child<QToolButton>(*main_, "BtnListAdd")->menu()->actions()[0]->trigger(); },
                               [&](ui::CalendarWindow* w) {
    EXPECT_EQ(w->captionTitle(), QStringLiteral("캘린더 추가"));
    auto* ok = child<QPushButton>(*w, "BtnOk");
    // OK stays off until a name is typed.
    EXPECT_FALSE(ok->isEnabled());
    auto* palette = child<ui::ColourPalette>(*w, "ImgColor");
    // A new calendar starts on colour 6 before the click picks 14.
    EXPECT_EQ(palette->chosen(), 6);
    // The quotes in the name check that it reaches the server and the tree unchanged, through the
    // JSON and the tree's exact-match search.
    uitest::typeText(child<QLineEdit>(*w, "EdName"), QStringLiteral("독서 \"모임\""));
    EXPECT_TRUE(ok->isEnabled());
    child<QPlainTextEdit>(*w, "MmDescription")->setPlainText(QStringLiteral("매달 첫째 주\n토요일 오전"));
    uitest::typeText(child<QLineEdit>(*w, "EdPlace"), QStringLiteral("시립 도서관"));
    QTest::mouseClick(palette, Qt::LeftButton, {}, palette->centreOf(14));
    EXPECT_EQ(palette->chosen(), 14);
    uitest::saveScreenshot(w, "calendar_window");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
  });
  EXPECT_TRUE(warnings_.empty()) << warnings_.front().toStdString();

  const gsync::Json entry = findIn("/calendar/v3/users/me/calendarList", "summary", "독서 \"모임\"");
  ASSERT_TRUE(entry.is_object());
  const std::string id = entry["id"];
  EXPECT_EQ(entry.value("colorId", std::string()), "14");
  EXPECT_EQ(entry.value("description", std::string()), "매달 첫째 주\n토요일 오전");
  EXPECT_EQ(entry.value("location", std::string()), "시립 도서관");
  // No zone was typed, yet the calendar is stored with Asia/Seoul, the box's starting value (see
  // the time-zone test).
  EXPECT_EQ(entry.value("timeZone", std::string()), "Asia/Seoul");
  // The tree shows the new calendar alone; its item file holds its entry only.
  QTreeWidgetItem* node = nodeNamed(QStringLiteral("독서 \"모임\""));
  ASSERT_NE(node, nullptr);
  // After the creation only the new calendar is checked; a seeded calendar that was shown before
  // is now unchecked.
  EXPECT_EQ(node->checkState(0), Qt::Checked);
  EXPECT_EQ(nodeNamed(QStringLiteral("우리 가족"))->checkState(0), Qt::Unchecked);
  std::string error;
  std::optional<gsync::Json> itemFile = gsync::readCacheJson(cacheFile(gsync::itemFileName(id)), error);
  ASSERT_TRUE(itemFile.has_value());
  EXPECT_EQ(itemFile->value("id", std::string()), id);
  // A calendar with no events yet has an item file that holds its entry but no "items" member.
  EXPECT_FALSE(itemFile->contains("items"));

  // An event in it: its item file gains "items" with that event.
  withWindow<ui::EventWindow>([&] { connection_->addEvent(id, false, {}); }, [&](ui::EventWindow* w) {
    EXPECT_EQ(child<QComboBox>(*w, "CbCalendar")->currentData().toString().toStdString(), id);
    uitest::typeText(child<QLineEdit>(*w, "EdName"), QStringLiteral("3월 모임"));
    QTest::mouseClick(child<QPushButton>(*w, "BtnOk"), Qt::LeftButton);
  });
  itemFile = gsync::readCacheJson(cacheFile(gsync::itemFileName(id)), error);
  ASSERT_TRUE(itemFile.has_value());
  ASSERT_TRUE(itemFile->contains("items"));
  ASSERT_EQ((*itemFile)["items"].size(), 1u);
  EXPECT_EQ((*itemFile)["items"][0].value("summary", std::string()), "3월 모임");

  // Another colour: the name on the server stays as it was.
  withWindow<ui::CalendarWindow>([&] { connection_->editCalendar(main_->views()->store()->findList(id), {}); },
                               [&](ui::CalendarWindow* w) {
    EXPECT_EQ(w->captionTitle(), QStringLiteral("캘린더 수정"));
    EXPECT_EQ(child<QLineEdit>(*w, "EdName")->text(), QStringLiteral("독서 \"모임\""));
    EXPECT_EQ(child<QPlainTextEdit>(*w, "MmDescription")->toPlainText(), QStringLiteral("매달 첫째 주\n토요일 오전"));
    auto* palette = child<ui::ColourPalette>(*w, "ImgColor");
    EXPECT_EQ(palette->chosen(), 14);
    QTest::mouseClick(palette, Qt::LeftButton, {}, palette->centreOf(3));
    QTest::mouseClick(child<QPushButton>(*w, "BtnOk"), Qt::LeftButton);
  });
  // The id is not a plain word, so it is encoded before it goes into the path.
  const gsync::Json recoloured = getJson("/calendar/v3/users/me/calendarList/" + gsync::encodeId(id));
  EXPECT_EQ(recoloured.value("colorId", std::string()), "3");
  // Only the colour was changed; the summary and description still match what the first window
  // stored.
  EXPECT_EQ(recoloured.value("summary", std::string()), "독서 \"모임\"");
  EXPECT_EQ(recoloured.value("description", std::string()), "매달 첫째 주\n토요일 오전");

  deleteNode(nodeNamed(QStringLiteral("독서 \"모임\"")));
  // The one question names the events that go with the calendar, and the server, the tree and the
  // cache file all lose it.
  ASSERT_EQ(prompter_.asked.size(), 1u);
  EXPECT_TRUE(prompter_.asked[0].contains(QStringLiteral("일정도 모두 함께 삭제됩니다"))) << prompter_.asked[0].toStdString();
  EXPECT_EQ(nodeNamed(QStringLiteral("독서 \"모임\"")), nullptr);
  EXPECT_EQ(get("/calendar/v3/calendars/" + gsync::encodeId(id)).status, 404);
  EXPECT_FALSE(std::filesystem::exists(cacheFile(gsync::itemFileName(id))));
}

// The primary calendar shows the account's name; a new colour, with the
// focus tabbed through every box, changes neither its title nor its zone.
TEST_F(ListWindowsTest, PrimaryCalendarKeepsItsTitleAndZoneWhenOnlyItsColourChanges) {
  withWindow<ui::CalendarWindow>([&] { connection_->editCalendar(main_->views()->store()->findList(kPrimary), {}); },
                               [&](ui::CalendarWindow* w) {
    auto* name = child<QLineEdit>(*w, "EdName");
    auto* zone = child<QLineEdit>(*w, "EdTimeZone");
    // The box shows the account's name while the server's summary is the address (checked below);
    // saving must not write this name back.
    EXPECT_EQ(name->text(), QStringLiteral("김민지"));
    EXPECT_EQ(zone->text(), QStringLiteral("Asia/Seoul"));
    name->setFocus();
    // Tab moves the focus through the boxes six times; each time it lands on the zone box, the
    // text must not have been cleared or changed.
    for (int i = 0; i < 6; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      if (QApplication::focusWidget() == zone) {
        EXPECT_EQ(zone->text(), QStringLiteral("Asia/Seoul"));
      }
    }
    EXPECT_EQ(zone->text(), QStringLiteral("Asia/Seoul"));
    auto* palette = child<ui::ColourPalette>(*w, "ImgColor");
    QTest::mouseClick(palette, Qt::LeftButton, {}, palette->centreOf(20));
    QTest::mouseClick(child<QPushButton>(*w, "BtnOk"), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
  });
  EXPECT_TRUE(warnings_.empty()) << warnings_.front().toStdString();
  const gsync::Json entry = getJson(std::string("/calendar/v3/users/me/calendarList/") + kPrimary);
  // The summary stays the address, so the name shown in the box was not sent.
  EXPECT_EQ(entry.value("summary", std::string()), kPrimary);
  EXPECT_EQ(entry.value("colorId", std::string()), "20");
  EXPECT_EQ(entry.value("timeZone", std::string()), "Asia/Seoul");
  EXPECT_EQ(main_->views()->store()->findList(kPrimary)->name, "김민지");
}

// Suggestions follow the typed letters; Escape closes them and keeps the zone.
TEST_F(ListWindowsTest, TimeZoneBoxSuggestsAndNeverEmptiesItself) {
  // A null list opens the window for a new calendar.
  withWindow<ui::CalendarWindow>([&] { connection_->editCalendar(nullptr, {}); }, [&](ui::CalendarWindow* w) {
    auto* zone = child<QLineEdit>(*w, "EdTimeZone");
    auto* list = child<QListWidget>(*w, "LbSuggest");
    zone->setFocus();
    EXPECT_EQ(zone->text(), QStringLiteral("Asia/Seoul"));
    zone->clear();
    QTest::keyClicks(zone, "new");
    // Typing "new" into the emptied box must give more than one suggestion, each containing "new"
    // in any case.
    ASSERT_GT(list->count(), 1);
    for (int i = 0; i < list->count(); ++i)
      EXPECT_TRUE(list->item(i)->text().contains("new", Qt::CaseInsensitive)) << list->item(i)->text().toStdString();
    EXPECT_TRUE(list->isVisible());
    // Escape closes only the suggestion list: the window stays open and the typed text is kept.
    QTest::keyClick(zone, Qt::Key_Escape);
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(zone->text(), QStringLiteral("new"));
    QTest::keyClicks(zone, "_y");
    // With "new_y" typed, Down moves into the list and Return takes America/New_York into the box
    // and closes the list.
    QTest::keyClick(zone, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(zone->text(), QStringLiteral("America/New_York"));
    EXPECT_FALSE(list->isVisible());
    // A zone Google does not know is refused before anything is sent.
    uitest::typeText(child<QLineEdit>(*w, "EdName"), QStringLiteral("시험"));
    zone->setText(QStringLiteral("Mars/Olympus"));
    // An unknown zone makes confirm fail with one refusal that names the zone, and the check below
    // shows no calendar was posted.
    EXPECT_FALSE(w->confirm());
    ASSERT_EQ(prompter_.refused.size(), 1u);
    EXPECT_TRUE(prompter_.refused[0].contains(QStringLiteral("Mars/Olympus")));
  });
  EXPECT_EQ(requestsTo("POST", "/calendar/v3/calendars"), 0);
}

TEST_F(ListWindowsTest, TaskListIsCreatedRenamedAndDeleted) {
  // The second action of the add menu opens the task-list window.
  withWindow<ui::TaskListWindow>([&] { child<QToolButton>(*main_, "BtnListAdd")->menu()->actions()[1]->trigger(); },
                               [&](ui::TaskListWindow* w) {
    EXPECT_EQ(w->captionTitle(), QStringLiteral("할일 목록 추가"));
    auto* ok = child<QPushButton>(*w, "BtnOk");
    EXPECT_FALSE(ok->isEnabled());
    // A name of spaces alone keeps OK off, like an empty one.
    uitest::typeText(child<QLineEdit>(*w, "EdName"), QStringLiteral("  "));
    EXPECT_FALSE(ok->isEnabled());
    uitest::typeText(child<QLineEdit>(*w, "EdName"), QStringLiteral("주말 계획"));
    uitest::saveScreenshot(w, "task_list_window");
    // Return in the name box saves the list and closes the window, as OK would.
    QTest::keyClick(child<QLineEdit>(*w, "EdName"), Qt::Key_Return);
    EXPECT_FALSE(w->isVisible());
  });
  const gsync::Json created = findIn("/tasks/v1/users/@me/lists", "title", "주말 계획");
  ASSERT_TRUE(created.is_object());
  const std::string id = created["id"];
  ASSERT_NE(nodeNamed(QStringLiteral("주말 계획")), nullptr);
  // A newly created task list is checked in the tree, as a new calendar is.
  EXPECT_EQ(nodeNamed(QStringLiteral("주말 계획"))->checkState(0), Qt::Checked);

  withWindow<ui::TaskListWindow>([&] { connection_->editTaskList(main_->views()->store()->findList(id), {}); },
                               [&](ui::TaskListWindow* w) {
    EXPECT_EQ(w->captionTitle(), QStringLiteral("할일 목록 수정"));
    auto* name = child<QLineEdit>(*w, "EdName");
    EXPECT_EQ(name->text(), QStringLiteral("주말 계획"));
    name->clear();
    uitest::typeText(name, QStringLiteral("주말 일정"));
    QTest::mouseClick(child<QPushButton>(*w, "BtnOk"), Qt::LeftButton);
  });
  EXPECT_EQ(getJson("/tasks/v1/users/@me/lists/" + id).value("title", std::string()), "주말 일정");
  // The rename reaches the tree as well: no node keeps the old name.
  EXPECT_EQ(nodeNamed(QStringLiteral("주말 계획")), nullptr);

  deleteNode(nodeNamed(QStringLiteral("주말 일정")));
  ASSERT_EQ(prompter_.asked.size(), 1u);
  // For a task list the question is exactly this text, naming the list.
  EXPECT_EQ(prompter_.asked[0], QStringLiteral("'주말 일정' 할일 목록을 삭제하시겠습니까?"));
  EXPECT_EQ(get("/tasks/v1/users/@me/lists/" + id).status, 404);
  EXPECT_EQ(nodeNamed(QStringLiteral("주말 일정")), nullptr);
}

// The contacts' birthdays are someone else's calendar: it leaves the list
// and stays on Google.
TEST_F(ListWindowsTest, ReadOnlyCalendarLeavesTheListAndStaysOnTheServer) {
  deleteNode(nodeNamed(QStringLiteral("주소록 친구들")));
  ASSERT_EQ(prompter_.asked.size(), 1u);
  // For a calendar the user may not change, the question is about removing it from the list rather
  // than deleting it.
  EXPECT_TRUE(prompter_.asked[0].contains(QStringLiteral("내 목록에서 빼시겠습니까"))) << prompter_.asked[0].toStdString();
  EXPECT_TRUE(warnings_.empty()) << warnings_.front().toStdString();
  EXPECT_EQ(nodeNamed(QStringLiteral("주소록 친구들")), nullptr);
  EXPECT_EQ(main_->views()->store()->findList(kBirthdays), nullptr);
  const std::string path = gsync::encodeId(kBirthdays);
  // Only the user's calendarList entry is gone; the calendar itself still answers, and the find
  // shows its events answer does not hold an empty items array.
  EXPECT_EQ(get("/calendar/v3/users/me/calendarList/" + path).status, 404);
  EXPECT_EQ(get("/calendar/v3/calendars/" + path).status, 200);
  EXPECT_EQ(get("/calendar/v3/calendars/" + path + "/events").body.find("\"items\": []"), std::string::npos);
  // The removal sends no DELETE to the calendar itself.
  EXPECT_EQ(requestsTo("DELETE", "/calendar/v3/calendars/"), 0);
}

// Of someone else's calendar only the colour is the user's to change.
TEST_F(ListWindowsTest, ReadOnlyCalendarTakesANewColourOnly) {
  withWindow<ui::CalendarWindow>([&] { connection_->editCalendar(main_->views()->store()->findList(kBirthdays), {}); },
                               [&](ui::CalendarWindow* w) {
    EXPECT_EQ(child<QLineEdit>(*w, "EdName")->text(), QStringLiteral("주소록 친구들"));
    for (const char* name : {"EdName", "MmDescription", "EdPlace", "EdTimeZone"})
      EXPECT_FALSE(child<QWidget>(*w, name)->isEnabled()) << name;
    auto* palette = child<ui::ColourPalette>(*w, "ImgColor");
    QTest::mouseClick(palette, Qt::LeftButton, {}, palette->centreOf(10));
    QTest::mouseClick(child<QPushButton>(*w, "BtnOk"), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
  });
  EXPECT_TRUE(warnings_.empty()) << warnings_.front().toStdString();
  const gsync::Json entry = getJson("/calendar/v3/users/me/calendarList/" + gsync::encodeId(kBirthdays));
  EXPECT_EQ(entry.value("colorId", std::string()), "10");
  // The server's summary differs from the name the tree shows, and it stays as it was.
  EXPECT_EQ(entry.value("summary", std::string()), "주소록 친구의 생일 및 일정");
  // The new colour goes through the calendarList entry alone; the calendar itself is never
  // patched.
  EXPECT_EQ(requestsTo("PATCH", "/calendar/v3/calendars/"), 0);
}

TEST_F(ListWindowsTest, TaskIsCreatedChangedDoneAndOpenAgain) {
  // Path of the seeded task list's tasks; each task's own path adds "/" and its id.
  const std::string tasks = std::string("/tasks/v1/lists/") + kTaskList + "/tasks";
  withWindow<ui::TaskWindow>([&] { connection_->addTask(kTaskList, {}); }, [&](ui::TaskWindow* w) {
    EXPECT_EQ(w->captionTitle(), QStringLiteral("할일 추가"));
    auto* ok = child<QPushButton>(*w, "BtnOk");
    EXPECT_FALSE(ok->isEnabled());
    // The list passed to addTask is the one chosen in the list box.
    EXPECT_EQ(child<QComboBox>(*w, "CbTodo")->currentData().toString(), QString::fromUtf8(kTaskList));
    EXPECT_EQ(child<QComboBox>(*w, "CbTodo")->currentText(), QStringLiteral("할일 목록"));
    uitest::typeText(child<QLineEdit>(*w, "EdName"), QStringLiteral("세금 \"신고\""));
    child<QDateEdit>(*w, "DateFinal")->setDate(QDate(2025, 5, 31));
    child<QPlainTextEdit>(*w, "MmDescription")->setPlainText(QStringLiteral("홈택스\n서류 준비"));
    // A new task starts as not done.
    EXPECT_EQ(child<QLineEdit>(*w, "EdComplete")->text(), QStringLiteral("진행중"));
    uitest::saveScreenshot(w, "task_window");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
  });
  EXPECT_TRUE(warnings_.empty()) << warnings_.front().toStdString();
  gsync::Json task = findIn(tasks, "title", "세금 \"신고\"");
  ASSERT_TRUE(task.is_object());
  const std::string id = task["id"];
  // Only the date part of "due" is compared; what follows the first ten characters is not checked.
  EXPECT_EQ(task.value("due", std::string()).substr(0, 10), "2025-05-31");
  EXPECT_EQ(task.value("notes", std::string()), "홈택스\n서류 준비");
  ASSERT_NE(main_->views()->store()->findItem(id), nullptr);

  // New title and due date, marked done.
  withWindow<ui::TaskWindow>([&] { connection_->editItem(*main_->views()->store()->findItem(id), {}); },
                           [&](ui::TaskWindow* w) {
    EXPECT_EQ(w->captionTitle(), QStringLiteral("할일 수정"));
    // An existing task's list can't be changed here.
    EXPECT_FALSE(child<QComboBox>(*w, "CbTodo")->isEnabled());
    EXPECT_EQ(child<QDateEdit>(*w, "DateFinal")->date(), QDate(2025, 5, 31));
    auto* name = child<QLineEdit>(*w, "EdName");
    name->clear();
    uitest::typeText(name, QStringLiteral("세금 신고 마감"));
    child<QDateEdit>(*w, "DateFinal")->setDate(QDate(2025, 5, 30));
    // Checking the box shows the done state and sets the completion date to today.
    child<QCheckBox>(*w, "ChkComplete")->click();
    EXPECT_EQ(child<QLineEdit>(*w, "EdComplete")->text(), QStringLiteral("완료됨"));
    EXPECT_EQ(child<QDateEdit>(*w, "DateComplete")->date(), QDate::currentDate());
    QTest::mouseClick(child<QPushButton>(*w, "BtnOk"), Qt::LeftButton);
  });
  task = getJson(tasks + "/" + id);
  EXPECT_EQ(task.value("title", std::string()), "세금 신고 마감");
  EXPECT_EQ(task.value("due", std::string()).substr(0, 10), "2025-05-30");
  EXPECT_EQ(task.value("status", std::string()), "completed");
  // Marking the task done stores status "completed" together with a "completed" member.
  EXPECT_TRUE(task.contains("completed"));
  EXPECT_EQ(main_->views()->store()->findItem(id)->title, "세금 신고 마감");

  // Open again.
  withWindow<ui::TaskWindow>([&] { connection_->editItem(*main_->views()->store()->findItem(id), {}); },
                           [&](ui::TaskWindow* w) {
    EXPECT_TRUE(child<QCheckBox>(*w, "ChkComplete")->isChecked());
    // Unchecking brings the status back to "needsAction" and drops "completed", and the notes,
    // which were not touched, stay as they were.
    child<QCheckBox>(*w, "ChkComplete")->click();
    EXPECT_EQ(child<QLineEdit>(*w, "EdComplete")->text(), QStringLiteral("진행중"));
    QTest::mouseClick(child<QPushButton>(*w, "BtnOk"), Qt::LeftButton);
  });
  task = getJson(tasks + "/" + id);
  EXPECT_EQ(task.value("status", std::string()), "needsAction");
  EXPECT_FALSE(task.contains("completed"));
  EXPECT_EQ(task.value("notes", std::string()), "홈택스\n서류 준비");
}

// A task without a due date keeps having none when only its title changes.
TEST_F(ListWindowsTest, EditingATaskWithoutDueDateAddsNone) {
  const gsync::ItemRecord* task = nullptr;
  // The seeded task is found by its title; if several matched, the last would be taken.
  for (const auto& item : main_->views()->store()->items())
    if (item->title == "운동화 수선 맡기기") task = item.get();
  ASSERT_NE(task, nullptr);
  const std::string path = std::string("/tasks/v1/lists/") + kTaskList + "/tasks/" + task->id;
  // The task must start with no due date, or the final check would prove nothing.
  ASSERT_FALSE(getJson(path).contains("due"));
  withWindow<ui::TaskWindow>([&] { connection_->editItem(*task, {}); }, [&](ui::TaskWindow* w) {
    // The typed text is appended to the title already in the box, which gives "운동화 수선 맡기기 (급함)"
    // below.
    uitest::typeText(child<QLineEdit>(*w, "EdName"), QStringLiteral(" (급함)"));
    QTest::mouseClick(child<QPushButton>(*w, "BtnOk"), Qt::LeftButton);
  });
  const gsync::Json stored = getJson(path);
  EXPECT_EQ(stored.value("title", std::string()), "운동화 수선 맡기기 (급함)");
  EXPECT_FALSE(stored.contains("due"));
}

// OK pressed twice while the first answer is slow sends one request, and the
// window waits for that answer.
TEST_F(ListWindowsTest, OkPressedTwiceQuicklySendsOneRequest) {
  // Each window gets its own slowed insert path, and each must send exactly one POST however OK is
  // pressed.
  slowDown("/calendar/v3/calendars");
  withWindow<ui::CalendarWindow>([&] { connection_->editCalendar(nullptr, {}); }, [&](ui::CalendarWindow* w) {
    uitest::typeText(child<QLineEdit>(*w, "EdName"), QStringLiteral("한 번만"));
    pressOkTwice(w);
  });
  slowDown("/tasks/v1/users/@me/lists");
  withWindow<ui::TaskListWindow>([&] { connection_->editTaskList(nullptr, {}); }, [&](ui::TaskListWindow* w) {
    uitest::typeText(child<QLineEdit>(*w, "EdName"), QStringLiteral("한 번만"));
    pressOkTwice(w);
  });
  slowDown(std::string("/tasks/v1/lists/") + kTaskList + "/tasks");
  withWindow<ui::TaskWindow>([&] { connection_->addTask(kTaskList, {}); }, [&](ui::TaskWindow* w) {
    uitest::typeText(child<QLineEdit>(*w, "EdName"), QStringLiteral("한 번만"));
    pressOkTwice(w);
  });
  EXPECT_TRUE(warnings_.empty()) << warnings_.front().toStdString();
  EXPECT_EQ(requestsTo("POST", "/calendar/v3/calendars"), 1);
  EXPECT_EQ(requestsTo("POST", "/tasks/v1/users/@me/lists"), 1);
  EXPECT_EQ(requestsTo("POST", std::string("/tasks/v1/lists/") + kTaskList + "/tasks"), 1);
}

// Without a task list there is nothing to add a task to.
TEST(TaskWindow, OkStaysOffWithoutATaskList) {
  uitest::application();
  // An empty context and no list id leave the list box empty, so even with a name typed, OK stays
  // off and confirm fails.
  ui::TaskWindow window(ui::ListWindowContext{}, "", nullptr, base::now());
  uitest::typeText(child<QLineEdit>(window, "EdName"), QStringLiteral("할 일"));
  EXPECT_EQ(child<QComboBox>(window, "CbTodo")->count(), 0);
  EXPECT_FALSE(child<QPushButton>(window, "BtnOk")->isEnabled());
  EXPECT_FALSE(window.confirm());
}

TEST(ListWindowPlace, WindowsStayWhollyOnTheScreen) {
  const QRect area(0, 0, 1280, 1024);
  struct Case {
    QPoint at;
    QPoint expected;
  };
  // The 374x370 window must fit in 1280x1024, so x is kept between 0 and 906 (1280-374) and y
  // between 0 and 654 (1024-370): (1200, 900) becomes (906, 654) and (-159, 25) becomes (0, 25).
  const Case cases[] = {
      {{100, 200}, {100, 200}},    {{-159, 25}, {0, 25}},     {{1200, 900}, {906, 654}},
      {{5000, -40}, {906, 0}},     {{-10, 5000}, {0, 654}},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::placeWithin(c.at, QSize(374, 370), area), c.expected) << c.at.x();
  // A second screen to the left of the first (negative coordinates).
  EXPECT_EQ(ui::placeWithin({-100, 10}, QSize(276, 139), QRect(-1920, 0, 1920, 1080)), QPoint(-276, 10));

  uitest::application();
  ui::CalendarWindow window(ui::ListWindowContext{}, nullptr);
  // A point far off every screen must still leave the whole frame on the primary screen's free
  // area.
  window.placeAt(QPoint(100000, 100000));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(screen.contains(window.frameGeometry())) << window.frameGeometry().x();
}

// The palette: squares 16 wide, 20 apart from (6, 6); colours 1 to 12 in
// the first row, 13 to 24 in the second; gaps and margins hit nothing.
TEST(ColourPalette, HitTable) {
  struct Case {
    int x, y, colour;
  };
  // Column k (from 1) covers x from 6+20(k-1) to 21+20(k-1): (128, 30) falls in column 7 of row
  // two, which is 12+7 = 19, and (241, 41) is the last pixel of colour 24. x 22 to 25 and y 22 to
  // 25 are gaps, and y 42 lies below row two.
  const Case cases[] = {
      {6, 6, 1},    {21, 21, 1},   {22, 10, 0},  {25, 10, 0},  {26, 6, 2},   {5, 10, 0},   {0, 0, 0},
      {-3, 10, 0},  {10, 22, 0},   {10, 25, 0},  {10, 26, 13}, {241, 41, 24}, {242, 30, 0}, {246, 30, 0},
      {230, 10, 12}, {10, 42, 0},  {128, 30, 19},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::calendarColourAt({c.x, c.y}, 24), c.colour) << c.x << "," << c.y;
  // A table of fewer colours offers only those.
  EXPECT_EQ(ui::calendarColourAt({26, 30}, 12), 0);
  EXPECT_EQ(ui::calendarColourAt({26, 10}, 12), 2);
}

}  // namespace
