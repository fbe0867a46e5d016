// The main window's tree, schedule list, detail pane, search and item
// commands over the sample cache, driven through the real widgets.
#include "ui/main/main_views.h"

#include <gtest/gtest.h>

#include <random>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTextBrowser>
#include <deque>
#include <functional>

#include "app/event_extra.h"
#include "base/files.h"
#include "base/text.h"
#include "support/cache_fixtures.h"
#include "support/synthetic_cache.h"
#include "support/time_zone.h"
#include "support/ui_test_support.h"
#include "ui/common/count_thread.h"
#include "ui/common/progress_window.h"
#include "ui/main/calendar_tree.h"
#include "ui/main/detail_pane.h"
#include "ui/main/main_window.h"
#include "ui/main/schedule_controller.h"
#include "ui/main/schedule_list.h"
#include "ui/main/tree_controller.h"
#include "support/process_state.h"

namespace {

using gsync::ItemRecord;

// Test double for the question and refusal boxes. It records every text shown and answers
// questions from a queue, so a test can script a run of Yes and No answers and then check the
// exact wording.
struct FakePrompter : ui::Prompter {
  std::deque<bool> answers;
  QStringList asked, refused;
  // Takes the next queued answer. Once the queue is empty it answers false, which is why a click
  // with no answers queued counts as "answered No" in the tests below.
  bool ask(QWidget*, const QString& text) override {
    asked << text;
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void refuse(QWidget*, const QString& text) override { refused << text; }
};

// Records every command instead of running it. Because offers() returns true for every command,
// every command button stays enabled while this sink is set.
struct FakeSink : ui::ItemCommandSink {
  bool offers(ui::ItemCommand) const override { return true; }
  std::vector<std::vector<ui::ItemRef>> deletions;
  std::vector<std::pair<std::string, std::vector<std::string>>> listDeletions;
  std::vector<std::pair<std::string, std::string>> toggles;
  std::vector<gsync::Json> toggleBodies;
  std::vector<int> downloads;
  // Returned from downloadItems. The pending-download test sets it true, and the loading then
  // stays busy at that slot until slotDownloaded is called for it.
  bool downloadsStart = false;
  std::vector<std::string> edited, addedEvents, addedTasks;
  int calendarDialogs = 0;
  std::vector<views::SmsDraft> sms;

  void deleteItems(const std::vector<ui::ItemRef>& items) override { deletions.push_back(items); }
  void deleteList(const gsync::ListRecord& list, const std::vector<std::string>& ids) override {
    listDeletions.emplace_back(list.id, ids);
  }
  void toggleTask(const std::string& listId, const std::string& taskId, const gsync::Json& body) override {
    toggles.emplace_back(listId, taskId);
    toggleBodies.push_back(body);
  }
  void addEvent(const std::string& calendarId, bool, QPoint) override {
    addedEvents.push_back(calendarId);
  }
  void addTask(const std::string& listId, QPoint) override { addedTasks.push_back(listId); }
  void editItem(const ItemRecord& item, QPoint) override { edited.push_back(item.id); }
  void editCalendar(const gsync::ListRecord*, QPoint) override { ++calendarDialogs; }
  void sendSms(const views::SmsDraft& draft) override { sms.push_back(draft); }
  bool downloadItems(const gsync::ListSlot& slot) override {
    downloads.push_back(slot.number);
    return downloadsStart;
  }
};

// Each test gets a fresh main window over its own copy of the sample cache, under a fixed clock
// and the sample's time zone. Rows shown for "this year" and the completion stamps of toggled
// tasks therefore do not depend on when the tests run.
class MainViewsTest : public ::testing::Test {
 protected:
  testsupport::FixedClock clock_{base::encodeDateTime(2025, 3, 9, 10, 0)};
  testsupport::FreshSharedRecords records_;
  // The sample's times are read as Seoul times.
  testsupport::ScopedTimeZone zone{testsupport::kSampleTimeZone};
  // Holds a private copy of the sample cache, so tests that delete, corrupt or rewrite list files
  // leave the shared sample untouched.
  testsupport::TempFolder folder;
  FakePrompter prompter;
  FakeSink sink;
  // Owns every widget below. views, tree and grid are raw pointers into it and are only valid
  // until TearDown resets the window.
  std::unique_ptr<ui::MainWindow> window;
  ui::MainViews* views = nullptr;
  ui::CalendarTree* tree = nullptr;
  ui::ScheduleGrid* grid = nullptr;

  // The order matters. The application object must exist before any widget, the cache is copied
  // before any test opens it, and the fake prompter and sink are installed before the window is
  // shown, so no command can reach a real dialog.
  void SetUp() override {
    uitest::application();
    testsupport::copySampleCache(folder.path());
    window = std::make_unique<ui::MainWindow>();
    views = window->views();
    tree = window->findChild<ui::CalendarTree*>("TvList");
    grid = window->findChild<ui::ScheduleGrid*>("HygPlan");
    views->setPrompter(&prompter);
    views->setCommandSink(&sink);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  // Closes any progress window a test left open, for example after a loading that was stopped
  // midway, so the next test starts without one.
  void TearDown() override {
    ui::closeProgress();
    window.reset();
  }

  // Opens the sample and waits for the end of the loading. The count()==1 check covers a finish
  // signal already emitted inside openCache, which wait() alone would miss and then time out on.
  void load() {
    QSignalSpy done(&views->tree(), &ui::TreeController::itemsLoadingFinished);
    views->openCache(folder.path(), testsupport::kSampleGoogleId, testsupport::kSampleMyName);
    ASSERT_TRUE(done.count() == 1 || done.wait(5000));
  }
  // Returns the first node in the tree's display order whose text matches, or nullptr. Tests rely
  // on the nullptr to check that a deleted list is gone.
  QTreeWidgetItem* node(const char* name) const {
    for (QTreeWidgetItem* n : tree->nodesInOrder())
      if (n->text(0) == QString::fromUtf8(name)) return n;
    return nullptr;
  }
  // Linear search by title that returns the first matching row, or -1 when no row has that title.
  int rowOf(const char* title) const {
    for (int r = 0; r < grid->rowCount(); ++r)
      if (grid->itemAt(r)->title == title) return r;
    return -1;
  }
  // Gives the list names in the order they first appear among the rows, each name once. The
  // expected vectors therefore follow row order, not the order of ticking.
  std::vector<std::string> listsShown() const {
    std::vector<std::string> ids;
    for (const ItemRecord* item : grid->rows())
      if (std::find(ids.begin(), ids.end(), item->list->name) == ids.end())
        ids.push_back(item->list->name);
    return ids;
  }
  // Scrolls first because visualItemRect gives no usable point for a cell outside the viewport,
  // and the click would miss.
  void clickCell(int row, int column) {
    grid->scrollToItem(grid->item(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualItemRect(grid->item(row, column)).center());
  }
  // sectionViewportPosition already allows for horizontal scrolling, so the computed point is the
  // middle of the section as it is currently drawn.
  void clickHeading(int column) {
    QHeaderView* header = grid->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  }
  template <class T>
  T* child(const char* name) const {
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // Chooses a year filter with the keyboard, as the user would.
  void setYear(int index) {
    QComboBox* year = child<QComboBox>("CbYear");
    year->setFocus();
    // Choosing the shown entry again re-applies it; the keys only report a change.
    if (year->currentIndex() == 0) QTest::keyClick(year, Qt::Key_Down);
    QTest::keyClick(year, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(year, Qt::Key_Down);
    ASSERT_EQ(year->currentIndex(), index);
  }
  // Clicks a node's check box where the style draws it.
  void clickCheckBox(QTreeWidgetItem* n) {
    // Builds the option the way an item view would for this node. The style places the check
    // indicator relative to the display text and decoration, so those features, the icon and the
    // text must match the real node.
    QStyleOptionViewItem option;
    option.initFrom(tree);
    option.rect = tree->visualItemRect(n);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay |
                      QStyleOptionViewItem::HasDecoration;
    option.decorationSize = tree->iconSize();
    option.text = n->text(0);
    option.icon = n->icon(0);
    const QRect box =
        tree->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree);
    const Qt::CheckState before = n->checkState(0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, box.center());
    // Fails right here if the computed box missed the indicator, instead of in a later, less clear
    // row count.
    ASSERT_NE(n->checkState(0), before) << n->text(0).toStdString();
  }
};

TEST_F(MainViewsTest, SampleCacheLoadsIntoTreeAndList) {
  QSignalSpy done(&views->tree(), &ui::TreeController::itemsLoadingFinished);
  views->openCache(folder.path(), testsupport::kSampleGoogleId, testsupport::kSampleMyName);
  // The files are read away from the window: the lists arrive through its event loop.
  EXPECT_TRUE(views->tree().isLoading());
  // The list count is known as soon as the slots are read, while listsDone only counts up as each
  // file arrives.
  EXPECT_EQ(views->tree().listCount(), 6);
  ASSERT_NE(ui::progressWindow(), nullptr);
  // The progress text names the first of the six lists while the remaining ones are still pending.
  EXPECT_EQ(ui::progressWindow()->LblText->text(), QStringLiteral("데이북를 읽습니다...(1/6)"));
  ASSERT_TRUE(done.wait(5000));
  EXPECT_FALSE(views->tree().isLoading());
  EXPECT_EQ(views->tree().listsDone(), 6);
  // The progress window is closed once the last list has arrived.
  EXPECT_EQ(ui::progressWindow(), nullptr);

  QStringList names;
  for (QTreeWidgetItem* n : tree->nodesInOrder()) names << n->text(0);
  // Calendars sit under the calendar group, while task lists hang directly under the root, as the
  // two parent checks below confirm.
  EXPECT_EQ(names, (QStringList{"전체", "캘린더", "김민지", "우리 가족", "회사 일정",
                                "주소록 친구들", "할일", "장보기"}));
  EXPECT_EQ(node("우리 가족")->parent(), tree->calendarNode());
  EXPECT_EQ(node("장보기")->parent(), tree->topNode());
  EXPECT_TRUE(child<QAbstractButton>("BtnListDel")->isEnabled());
  EXPECT_TRUE(child<QAbstractButton>("BtnLogin")->isEnabled());
  // Of the three yearly entries of one birthday only this year's stays.
  EXPECT_EQ(grid->rowCount(), 26);
  EXPECT_EQ(rowOf("박서준님의 생일") >= 0, true);
  int birthdays = 0;
  for (const ItemRecord* item : grid->rows()) birthdays += item->title == "박서준님의 생일";
  EXPECT_EQ(birthdays, 1);
  EXPECT_EQ(grid->item(rowOf("팀 주간 회의"), ui::ScheduleGrid::kTime)->text(),
            QStringLiteral("오전 10:00"));
  // The records keep the tree's order of lists, whichever file was read first.
  std::vector<const gsync::ListRecord*> order;
  // Collects the run of distinct list pointers in item order. This only yields one entry per list
  // if each list's items are kept together.
  for (const auto& item : views->store()->items())
    if (order.empty() || order.back() != item->list) order.push_back(item->list);
  std::vector<const gsync::ListRecord*> slotOrder;
  // Keeps only the slots whose lists produced items, so that slots without items do not break the
  // order comparison.
  for (const gsync::ListSlot& slot : views->store()->listSlots())
    if (std::find(order.begin(), order.end(), slot.list) != order.end()) slotOrder.push_back(slot.list);
  EXPECT_EQ(order, slotOrder);
}

TEST_F(MainViewsTest, AFailedOrPendingDownloadDoesNotStopTheLoading) {
  // The work calendar's items are missing: the sink is asked for them.
  const std::string work = "c_7a3e9b1d5f2c8e4a6b0d2f4e6a8c0e2b@group.calendar.google.com";
  // Removing the file makes the loader ask the sink for slot 2. The sink reports the download as
  // started, so the loading must wait for it.
  ASSERT_TRUE(base::removeFile(folder.file(work + ".txt")));
  sink.downloadsStart = true;
  QSignalSpy done(&views->tree(), &ui::TreeController::itemsLoadingFinished);
  views->openCache(folder.path(), testsupport::kSampleGoogleId, testsupport::kSampleMyName);
  // QTRY polls the event loop until the request shows up, since the files are read off the
  // window's thread.
  QTRY_COMPARE(sink.downloads, std::vector<int>{2});
  // The loading waits for the download in its turn without blocking the event loop.
  QTest::qWait(100);
  EXPECT_TRUE(views->tree().isLoading());
  // Only the two lists ahead of the missing one count as done while the download is outstanding.
  EXPECT_EQ(views->tree().listsDone(), 2);
  // The lists after it were read meanwhile: the loading may end at once.
  views->slotDownloaded(2, false);
  ASSERT_TRUE(done.count() == 1 || done.wait(5000));
  // 26 sample rows minus the work calendar's three events gives 23, so the failed download drops
  // only that calendar's rows.
  EXPECT_EQ(grid->rowCount(), 23);  // everything but the work calendar's three events
}

// Another account signs in while the lists are read: the loading stops
// wherever it is, no row is left pointing at a freed record, news from the
// stopped loading is dropped, and the next loading shows every list.
TEST_F(MainViewsTest, AnAccountResetAtAnyMomentOfTheLoadingLeavesNoDanglingRow) {
  // A large synthetic cache, so the loading lasts long enough for a reset to land in the middle of
  // it.
  testsupport::TempFolder big;
  testsupport::SyntheticCacheShape shape;
  shape.calendars = 8;
  shape.events = 4000;
  shape.recurringEvents = 400;
  shape.tasks = 400;
  testsupport::writeSyntheticCache(big.path(), shape);
  // The expected item count comes from a store loaded directly. It is scoped so that store is
  // freed before the window loads the same files.
  std::size_t expected = 0;
  {
    testsupport::LoadedStore plain(big.path(), shape.googleId, "테스터");
    expected = plain.store().items().size();
  }
  // A fixed seed makes the reset points, waits of 0 to 59 ms, vary from round to round but repeat
  // from run to run.
  std::mt19937 random(36);
  for (int round = 0; round < 12; ++round) {
    views->openCache(big.path(), shape.googleId, "테스터");
    QTest::qWait(static_cast<int>(random() % 60));
    views->resetForAccount();
    EXPECT_FALSE(views->tree().isLoading());
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_TRUE(views->store()->items().empty());
    QTest::qWait(5);  // stale news arrives and changes nothing
    EXPECT_TRUE(views->store()->items().empty());
  }
  QSignalSpy done(&views->tree(), &ui::TreeController::itemsLoadingFinished);
  views->openCache(big.path(), shape.googleId, "테스터");
  ASSERT_TRUE(done.wait(10000));
  EXPECT_EQ(views->store()->items().size(), expected);
  EXPECT_GT(grid->rowCount(), 0);
  const std::vector<const gsync::ListRecord*> lists = views->store()->lists();
  // Every remaining row must point into the store's current lists, not at a record left over from
  // a stopped round.
  for (const ItemRecord* row : grid->rows())
    ASSERT_NE(std::find(lists.begin(), lists.end(), row->list), lists.end());
}

TEST_F(MainViewsTest, CheckChangesFollowTheTreeAndFilterTheRows) {
  load();
  for (QTreeWidgetItem* n : tree->nodesInOrder()) EXPECT_EQ(n->checkState(0), Qt::Checked);
  // Clearing one calendar takes the tick off the calendar group, while the root and the other
  // calendars keep theirs.
  node("우리 가족")->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(tree->calendarNode()->checkState(0), Qt::Unchecked);
  EXPECT_EQ(tree->topNode()->checkState(0), Qt::Checked);
  EXPECT_EQ(node("김민지")->checkState(0), Qt::Checked);
  EXPECT_EQ(listsShown(),
            (std::vector<std::string>{"김민지", "회사 일정", "주소록 친구들", "할일", "장보기"}));

  // Clearing "전체" clears everything and empties the list.
  tree->topNode()->setCheckState(0, Qt::Unchecked);
  for (QTreeWidgetItem* n : tree->nodesInOrder()) EXPECT_EQ(n->checkState(0), Qt::Unchecked);
  EXPECT_EQ(grid->rowCount(), 0);
  EXPECT_FALSE(child<QAbstractButton>("BtnItemDel")->isEnabled());
  // Ticking one list shows it alone; clicking "전체" shows every row again.
  node("장보기")->setCheckState(0, Qt::Checked);
  EXPECT_EQ(listsShown(), (std::vector<std::string>{"장보기"}));
  // Clicking the root's text rather than its box shows all 26 rows again and ticks the root.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                    tree->visualItemRect(tree->topNode()).center());
  EXPECT_EQ(grid->rowCount(), 26);
  // Clicking a list's name shows its rows only.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                    tree->visualItemRect(node("회사 일정")).center());
  EXPECT_EQ(listsShown(), (std::vector<std::string>{"회사 일정"}));
}

// Goes through real mouse clicks on the indicators, unlike the setCheckState calls in the previous
// test.
TEST_F(MainViewsTest, ClickedCheckBoxesKeepTheFilterTheySet) {
  load();
  ASSERT_EQ(grid->rowCount(), 26);
  clickCheckBox(tree->topNode());
  EXPECT_EQ(node("장보기")->checkState(0), Qt::Unchecked);
  EXPECT_EQ(grid->rowCount(), 0);
  clickCheckBox(node("장보기"));
  clickCheckBox(node("회사 일정"));
  // The order is the rows' order, not the order the boxes were clicked in.
  EXPECT_EQ(listsShown(), (std::vector<std::string>{"회사 일정", "장보기"}));
  clickCheckBox(node("장보기"));
  EXPECT_EQ(listsShown(), (std::vector<std::string>{"회사 일정"}));
}

TEST_F(MainViewsTest, AReloadLetsGoOfTheRowsBeforeTheRecordsAreFreed) {
  load();
  // Selecting a row fills the detail pane, so the test can later see whether the pane was cleared
  // during the reload.
  clickCell(rowOf("팀 주간 회의"), ui::ScheduleGrid::kTitle);
  ASSERT_FALSE(child<QTextBrowser>("MemDetail")->toPlainText().isEmpty());
  // A list file gone bad: its message comes while the items are reread.
  base::writeTextFile(folder.file("minji.kim@gmail.com.txt"), "{ not json");
  int rowsWhileAsking = -1;
  QString detailWhileAsking = QStringLiteral("?");
  // Captures the grid's row count and the detail text at the moment the refusal for the broken
  // file is shown.
  struct CountingPrompter : FakePrompter {
    std::function<void()> onRefuse;
    void refuse(QWidget* owner, const QString& text) override {
      onRefuse();
      FakePrompter::refuse(owner, text);
    }
  } counting;
  counting.onRefuse = [&] {
    rowsWhileAsking = grid->rowCount();
    detailWhileAsking = child<QTextBrowser>("MemDetail")->toPlainText();
    window->repaint();  // a message box repaints the window under it
  };
  views->setPrompter(&counting);
  // Rereads the items inside this call. The checks follow without any wait, so the refusal was
  // shown before startLink returned.
  views->store()->startLink(gsync::ChainLink::Items);
  ASSERT_EQ(counting.refused.size(), 1);
  // Zero rows and an empty detail pane while the box is up show that the rows let go of the old
  // records before they were freed.
  EXPECT_EQ(rowsWhileAsking, 0);
  EXPECT_TRUE(detailWhileAsking.isEmpty());
  EXPECT_GT(grid->rowCount(), 0);
  EXPECT_EQ(rowOf("요가 수업"), -1);  // that calendar's items are gone
}

TEST_F(MainViewsTest, CommandsTheSinkDoesNotOfferAreOffAndSaySo) {
  load();
  EXPECT_TRUE(child<QAbstractButton>("BtnItemAdd")->isEnabled());
  // The base sink offers no command, so every command button turns off and shows the not-ready
  // tooltip.
  ui::ItemCommandSink nothing;  // offers no command
  views->setCommandSink(&nothing);
  for (const char* name :
       {"BtnListAdd", "BtnListDel", "BtnItemAdd", "BtnItemEdit", "BtnItemDel", "BtnSms"}) {
    EXPECT_FALSE(child<QAbstractButton>(name)->isEnabled()) << name;
    EXPECT_EQ(child<QAbstractButton>(name)->toolTip(), QString::fromUtf8(ui::kNotReadyText))
        << name;
  }
  // The keys of the list say so too, instead of doing nothing.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  clickCell(rowOf("팀 주간 회의"), ui::ScheduleGrid::kTitle);
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Insert);
  QTest::keyClick(grid, Qt::Key_Delete);
  // Insert and Delete each give one refusal with the not-ready text, and no question is ever
  // asked.
  EXPECT_EQ(prompter.refused, (QStringList{ui::kNotReadyText, ui::kNotReadyText}));
  EXPECT_TRUE(prompter.asked.isEmpty());
}

TEST(PictureList, SharedColoursAndMagenta) {
  uitest::application();
  ui::PictureList pictures;
  // Pictures are handed out per colour starting at kFirstColour. A colour that was already seen
  // gets its earlier picture back.
  const int first = pictures.pictureForColour(0x9fe1e7);
  EXPECT_EQ(first, ui::PictureList::kFirstColour);
  EXPECT_EQ(pictures.pictureForColour(0xf691b2), first + 1);
  EXPECT_EQ(pictures.pictureForColour(0x9fe1e7), first);  // two calendars, one picture
  const int magenta = pictures.pictureForColour(0xff00ff);
  const QImage image = pictures.picture(magenta).toImage();
  EXPECT_EQ(image.pixel(3, 3), qRgb(255, 0, 255));  // the colour itself is not made transparent
  EXPECT_EQ(qAlpha(image.pixel(13, 0)), 0);         // the ground is
  EXPECT_EQ(pictures.count(), 6);
}

TEST_F(MainViewsTest, ListDeleteTargetsAndThePrimaryCalendarRefusal) {
  load();
  // With nothing ticked, the delete button falls back to the focused node.
  tree->topNode()->setCheckState(0, Qt::Unchecked);
  // Nothing checked: the focused node.  The primary calendar is refused.
  tree->setCurrentItem(node("김민지"));
  QTest::mouseClick(child<QAbstractButton>("BtnListDel"), Qt::LeftButton);
  // The primary calendar is refused outright, before any question is asked.
  EXPECT_EQ(prompter.refused, QStringList{"'김민지' 목록은 삭제할 수 없습니다!"});
  EXPECT_TRUE(prompter.asked.isEmpty());

  tree->setCurrentItem(node("우리 가족"));
  prompter.answers = {true};
  QTest::mouseClick(child<QAbstractButton>("BtnListDel"), Qt::LeftButton);
  EXPECT_EQ(prompter.asked.last(),
            QStringLiteral("'우리 가족' 캘린더를 삭제하시겠습니까?\r\n\r\n캘린더의 일정도 모두 함께 삭제됩니다."));
  ASSERT_EQ(sink.listDeletions.size(), 1u);
  EXPECT_EQ(sink.listDeletions[0].first,
            "c_1f8d4e6a9b2c3d5e7f0a1b2c3d4e5f6a@group.calendar.google.com");
  // Three ids are sent, one for each of that calendar's items, matching the 26 to 23 drop below.
  EXPECT_EQ(sink.listDeletions[0].second.size(), 3u);
  // A checked leaf wins over the focused node; "할일" never is that leaf.
  node("할일")->setCheckState(0, Qt::Checked);
  node("장보기")->setCheckState(0, Qt::Checked);
  // The queue is empty, so the question is answered No and no second deletion reaches the sink.
  QTest::mouseClick(child<QAbstractButton>("BtnListDel"), Qt::LeftButton);  // answered No
  EXPECT_EQ(prompter.asked.last(), QStringLiteral("'장보기' 할일 목록을 삭제하시겠습니까?"));
  EXPECT_EQ(sink.listDeletions.size(), 1u);

  // The server's answer removes the list from the tree and the rows.
  views->tree().listDeleted(sink.listDeletions[0].first);
  EXPECT_EQ(node("우리 가족"), nullptr);
  // 26 rows minus the deleted calendar's three leaves 23.
  EXPECT_EQ(grid->rowCount(), 23);
}

TEST_F(MainViewsTest, HeadingClicksSortEachColumnWithItsOwnDirection) {
  load();
  // Collects each row's start time in the order the rows are shown.
  const auto starts = [&] {
    std::vector<double> s;
    for (const ItemRecord* item : grid->rows()) s.push_back(item->start);
    return s;
  };
  clickHeading(ui::ScheduleGrid::kDate);
  auto s = starts();
  EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
  clickHeading(ui::ScheduleGrid::kDate);
  s = starts();
  EXPECT_TRUE(std::is_sorted(s.rbegin(), s.rend()));
  // Strictly larger at the front rules out equal start times, which would satisfy both sorted
  // checks at once.
  EXPECT_GT(s.front(), s.back());
  // The title column starts ascending whatever the date column did.
  clickHeading(ui::ScheduleGrid::kTitle);
  EXPECT_EQ(grid->itemAt(0)->title, "LA 지사 화상 회의");
  // The heading tooltip tells the user that clicking sorts the column.
  EXPECT_EQ(grid->horizontalHeaderItem(ui::ScheduleGrid::kDate)->toolTip(),
            QStringLiteral("여기를 클릭하면 정렬이 됩니다."));
}

TEST_F(MainViewsTest, YearFilterOnTheSample) {
  load();
  struct Case {
    int index;
    int rows;
  } cases[] = {{1, 23}, {2, 3}, {3, 0}, {0, 26}};
  for (const Case& c : cases) {
    // Unticking one list first makes the root's tick at the check below prove that choosing a year
    // ticks every node again.
    node("장보기")->setCheckState(0, Qt::Unchecked);  // the filter checks every node again
    setYear(c.index);
    EXPECT_EQ(grid->rowCount(), c.rows) << c.index;
    EXPECT_EQ(tree->topNode()->checkState(0), Qt::Checked);
    // Edit is only enabled when at least one row remains.
    EXPECT_EQ(child<QAbstractButton>("BtnItemEdit")->isEnabled(), c.rows > 0);
  }
}

TEST_F(MainViewsTest, DetailPaneDescribesTheCurrentRowWithSafeLinks) {
  load();
  std::vector<QUrl> opened;
  auto* detail = window->findChild<ui::DetailPane*>("MemDetail");
  // Replaces the opener so no browser starts; the test just records each URL that would be opened.
  detail->setLinkOpener([&](const QUrl& url) { opened.push_back(url); });
  clickCell(rowOf("팀 주간 회의"), ui::ScheduleGrid::kTitle);
  const QString text = detail->toPlainText();
  EXPECT_TRUE(text.startsWith(
      QStringLiteral("일정: 팀 주간 회의\n작성일: 2025-01-02 12:01\n링크: https://")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("시간: 2025-03-10 오전 10:00 ~ 2025-03-10 오전 11:00")));
  EXPECT_TRUE(text.contains(QStringLiteral("          minji.kim@gmail.com")));
  EXPECT_TRUE(
      detail->toHtml().contains(QStringLiteral("href=\"mailto:jihoon.park@example.co.kr\"")));

  // Markup in a description is shown as written, never run.
  clickCell(rowOf("LA 지사 화상 회의"), ui::ScheduleGrid::kTitle);
  EXPECT_TRUE(detail->toPlainText().contains(QStringLiteral("내용: <b>안건</b> 1.")));

  // Of these three links only the https one reaches the opener; the file and javascript links are
  // dropped.
  detail->openLink(QUrl(QStringLiteral("https://www.google.com/calendar")));
  detail->openLink(QUrl(QStringLiteral("file:///etc/passwd")));
  detail->openLink(QUrl(QStringLiteral("javascript:alert(1)")));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].scheme(), QStringLiteral("https"));

  clickCell(rowOf("연말정산 서류 제출"), ui::ScheduleGrid::kTitle);
  // For a completed task the detail ends with its due and completed days, and the date column
  // shows the completed day.
  EXPECT_TRUE(detail->toPlainText().endsWith(QStringLiteral("마감: 2025-02-14\n완료: 2025-02-12")));
  EXPECT_EQ(grid->item(rowOf("연말정산 서류 제출"), ui::ScheduleGrid::kDate)->text(),
            QStringLiteral("2025-02-12"));
}

TEST_F(MainViewsTest, SearchSuggestsMatchingTitlesAndFindsTheRow) {
  load();
  child<QLineEdit>("EdSearch")->setFocus();
  // Lower-case input matches the upper-case title, so the suggestion match ignores case.
  QTest::keyClicks(child<QLineEdit>("EdSearch"), "la");
  ASSERT_TRUE(child<QListWidget>("LstSuggest")->isVisible());
  ASSERT_EQ(child<QListWidget>("LstSuggest")->count(), 1);
  EXPECT_EQ(child<QListWidget>("LstSuggest")->item(0)->text(), QStringLiteral("LA 지사 화상 회의"));

  child<QLineEdit>("EdSearch")->clear();
  // Committed input-method text alone updates them; no key is released.
  uitest::typeText(child<QLineEdit>("EdSearch"), QStringLiteral("회의"));
  QStringList suggested;
  for (int i = 0; i < child<QListWidget>("LstSuggest")->count(); ++i)
    suggested << child<QListWidget>("LstSuggest")->item(i)->text();
  // Suggestions follow the rows' order.
  EXPECT_EQ(suggested, (QStringList{"팀 주간 회의", "LA 지사 화상 회의"}));

  // Down in the edit box moves to the first suggestion, and the next Down moves to the second one,
  // the video meeting, before Return picks it.
  QTest::keyClick(child<QLineEdit>("EdSearch"), Qt::Key_Down);
  EXPECT_EQ(child<QListWidget>("LstSuggest")->currentRow(), 0);
  QTest::keyClick(child<QListWidget>("LstSuggest"), Qt::Key_Down);
  QTest::keyClick(child<QListWidget>("LstSuggest"), Qt::Key_Return);
  EXPECT_FALSE(child<QListWidget>("LstSuggest")->isVisible());
  // Picking a suggestion hides the list, clears the edit box, and makes the found row both current
  // and marked.
  EXPECT_TRUE(child<QLineEdit>("EdSearch")->text().isEmpty());
  const int row = rowOf("LA 지사 화상 회의");
  EXPECT_EQ(grid->currentRow(), row);
  EXPECT_TRUE(grid->mark(row));
  EXPECT_TRUE(child<QTextBrowser>("MemDetail")
                  ->toPlainText()
                  .startsWith(QStringLiteral("일정: LA 지사 화상 회의")));
}

TEST_F(MainViewsTest, ADeclinedDeleteThenAConfirmedOneDeletesExactlyOneItem) {
  load();
  const int meeting = rowOf("팀 주간 회의");
  // A click in the mark column marks the row.
  clickCell(meeting, ui::ScheduleGrid::kMark);
  EXPECT_TRUE(grid->mark(meeting));
  prompter.answers = {false};
  QTest::mouseClick(child<QAbstractButton>("BtnItemDel"), Qt::LeftButton);
  EXPECT_EQ(prompter.asked.last(), QStringLiteral("'팀 주간 회의' 이벤트를 삭제하시겠습니까?"));
  EXPECT_TRUE(sink.deletions.empty());
  EXPECT_FALSE(grid->mark(meeting));  // No clears the marks and the work list
  EXPECT_TRUE(views->schedule().pendingDeletion().empty());

  // With no row marked, delete falls back to the current row, which a click on its title sets.
  clickCell(rowOf("요가 수업"), ui::ScheduleGrid::kTitle);
  prompter.answers = {true};
  QTest::mouseClick(child<QAbstractButton>("BtnItemDel"), Qt::LeftButton);
  ASSERT_EQ(sink.deletions.size(), 1u);
  ASSERT_EQ(sink.deletions[0].size(), 1u);
  EXPECT_EQ(sink.deletions[0][0],
            (ui::ItemRef{"minji.kim@gmail.com", "5m6n7o8p9q0r1s2t3u4v5a6b7c", false}));

  // Reporting success removes only the pending row, and the list file on disk no longer holds its
  // id.
  views->schedule().itemsDeleted();
  EXPECT_EQ(rowOf("요가 수업"), -1);
  EXPECT_NE(rowOf("팀 주간 회의"), -1);
  EXPECT_TRUE(views->schedule().pendingDeletion().empty());
  EXPECT_FALSE(base::contains(base::readBytes(folder.file("minji.kim@gmail.com.txt")).value_or(""),
                              "5m6n7o8p9q0r1s2t3u4v5a6b7c"));
}

TEST_F(MainViewsTest, CheckedRowsAndBirthdayRefusals) {
  load();
  for (const char* title : {"팀 주간 회의", "요가 수업", "가족 모임"})
    clickCell(rowOf(title), ui::ScheduleGrid::kMark);
  // The queue is empty, so this is answered No; it only checks the wording used for three marked
  // rows.
  QTest::mouseClick(child<QAbstractButton>("BtnItemDel"), Qt::LeftButton);  // answered No
  EXPECT_EQ(prompter.asked.last(), QStringLiteral("'일정 3개'를 삭제하시겠습니까?"));

  // The heading box marks every row; a birthday among them is refused once.
  grid->headingCheck()->click();
  // Rows 0 and 25 are the first and last of the 26.
  EXPECT_TRUE(grid->mark(0) && grid->mark(25));
  prompter.answers = {true};
  QTest::mouseClick(child<QAbstractButton>("BtnItemDel"), Qt::LeftButton);
  EXPECT_EQ(prompter.refused, QStringList{"'주소록 일정 삭제'는 구글주소록에서 하세요."});
  // 24 of the 26 rows are sent. The two birthday rows are held back, with a single refusal for
  // both.
  EXPECT_EQ(prompter.asked.last(), QStringLiteral("'일정 24개'를 삭제하시겠습니까?"));
  ASSERT_EQ(sink.deletions.size(), 1u);
  EXPECT_EQ(sink.deletions[0].size(), 24u);
  // A failed deletion also empties the pending work list.
  views->deletionFailed();
  EXPECT_TRUE(views->schedule().pendingDeletion().empty());

  // Editing a birthday is refused too.
  clickCell(rowOf("이하은님의 생일"), ui::ScheduleGrid::kTitle);
  QTest::mouseClick(child<QAbstractButton>("BtnItemEdit"), Qt::LeftButton);
  EXPECT_EQ(prompter.refused.last(), QStringLiteral("'주소록 일정 수정'은 구글주소록에서 하세요."));
  EXPECT_TRUE(sink.edited.empty());
  clickCell(rowOf("팀 주간 회의"), ui::ScheduleGrid::kTitle);
  QTest::mouseClick(child<QAbstractButton>("BtnItemEdit"), Qt::LeftButton);
  EXPECT_EQ(sink.edited, std::vector<std::string>{"7hq2c9v1bn4m6k8j0l3p5r7t9v"});
}

TEST_F(MainViewsTest, ClickingATasksMarkTogglesItOnceUntilAnswered) {
  load();
  const int row = rowOf("자동차 보험 갱신");
  // A click in a task's category column sends a toggle, and the body carries a completed stamp
  // taken from the fixed clock.
  clickCell(row, ui::ScheduleGrid::kCategory);
  ASSERT_EQ(sink.toggles.size(), 1u);
  EXPECT_EQ(sink.toggles[0], std::make_pair(std::string("MDk4NzY1NDMyMTA5ODc2NTQzMjE6MDow"),
                                            std::string("MTA0NTc4OTIzNDU2Nzg5MDEyMzQ6MDoxMDAw")));
  EXPECT_EQ(sink.toggleBodies[0]["completed"], "2025-03-09T00:00:00.000Z");
  clickCell(row, ui::ScheduleGrid::kCategory);
  // A second click while the first toggle is unanswered sends nothing.
  EXPECT_EQ(sink.toggles.size(), 1u);  // still outstanding
  views->schedule().taskChangeAnswered();
  clickCell(rowOf("연말정산 서류 제출"), ui::ScheduleGrid::kCategory);
  EXPECT_EQ(sink.toggles.size(), 2u);
  // Toggling an already-completed task sends needsAction, which reopens it.
  EXPECT_EQ(sink.toggleBodies[1]["status"], "needsAction");
  // Clicks on an event's category column do nothing.
  views->schedule().taskChangeAnswered();
  clickCell(rowOf("팀 주간 회의"), ui::ScheduleGrid::kCategory);
  EXPECT_EQ(sink.toggles.size(), 2u);
}

TEST_F(MainViewsTest, AddCommandsNeedAListAndPresetTheTarget) {
  views->schedule().addEvent();  // nothing loaded: no calendar
  EXPECT_EQ(prompter.refused, QStringList{"캘린더가 없습니다.\r\n\r\n캘린더부터 추가하세요!"});
  // The refusal also opens the calendar dialog, so the user can add a calendar right away.
  EXPECT_EQ(sink.calendarDialogs, 1);
  load();
  tree->topNode()->setCheckState(0, Qt::Unchecked);
  // With only the work calendar ticked, new events go to it. No task list is ticked, so addTask
  // gets an empty id.
  node("회사 일정")->setCheckState(0, Qt::Checked);
  views->schedule().addEvent();
  views->schedule().addTask();
  EXPECT_EQ(sink.addedEvents, std::vector<std::string>{
                                  "c_7a3e9b1d5f2c8e4a6b0d2f4e6a8c0e2b@group.calendar.google.com"});
  EXPECT_EQ(sink.addedTasks, std::vector<std::string>{""});

  // Index 0 is the choice that shows all 26 rows in the year test, so the meeting row is present.
  setYear(0);
  clickCell(rowOf("팀 주간 회의"), ui::ScheduleGrid::kTitle);
  QTest::mouseClick(child<QAbstractButton>("BtnSms"), Qt::LeftButton);
  ASSERT_EQ(sink.sms.size(), 1u);
  // The SMS draft starts with the event's start time on one line, followed by its title in
  // brackets.
  EXPECT_TRUE(base::startsWith(sink.sms[0].text, "2025.03.10 10:00\r\n[팀 주간 회의]"));
}

TEST_F(MainViewsTest, ShowOnlyListAndResetForAnotherAccount) {
  load();
  // Sorting by date first lets the reset be seen putting the start column's direction back to 1.
  clickHeading(ui::ScheduleGrid::kDate);
  views->showOnlyList(node("장보기"));
  EXPECT_EQ(node("김민지")->checkState(0), Qt::Unchecked);
  EXPECT_EQ(listsShown(), (std::vector<std::string>{"장보기"}));

  views->resetForAccount();
  QStringList names;
  for (QTreeWidgetItem* n : tree->nodesInOrder()) names << n->text(0);
  // Only the root and the calendar group survive a reset; every list node is removed.
  EXPECT_EQ(names, (QStringList{"전체", "캘린더"}));
  EXPECT_EQ(grid->rowCount(), 0);
  EXPECT_TRUE(child<QTextBrowser>("MemDetail")->toPlainText().isEmpty());
  EXPECT_EQ(views->schedule().sortDirections().of(views::SortColumn::Start), 1);
  EXPECT_TRUE(views->store()->items().empty());
  // The next sign-in loads again.
  QSignalSpy done(&views->tree(), &ui::TreeController::itemsLoadingFinished);
  views->openCache(folder.path(), testsupport::kSampleGoogleId, testsupport::kSampleMyName);
  ASSERT_TRUE(done.wait(5000));
  EXPECT_EQ(grid->rowCount(), 26);
}

TEST(CountThread, StepsAreAHundredMillisecondsApartAndWaitWhileSuspended) {
  uitest::application();
  std::vector<int> steps;
  bool done = false;
  QElapsedTimer clock;
  clock.start();
  QPointer<ui::SteppedLoader> thread;
  // Three steps. Step 1 suspends the loader, so step 2 only runs after resume().
  thread = new ui::SteppedLoader(
      3,
      [&](int step) {
        steps.push_back(step);
        if (step == 1) thread->suspend();  // waits for someone to resume
      },
      [&] { done = true; });
  thread->start();
  QTRY_COMPARE(steps.size(), std::size_t(2));
  QTest::qWait(250);
  // 250 ms later there are still only two steps, which shows that the suspended loader waits.
  EXPECT_EQ(steps.size(), 2u);
  thread->resume();
  QTRY_VERIFY(done);
  EXPECT_EQ(steps, (std::vector<int>{0, 1, 2}));
  // Three steps have two pauses between them, so at least two kPauseMs must have passed.
  EXPECT_GE(clock.elapsed(), 2 * ui::SteppedLoader::kPauseMs);
  // The QPointer turns null once the loader deletes itself after its last step.
  QTRY_VERIFY(thread.isNull());  // frees itself

  bool emptyDone = false;
  (new ui::SteppedLoader(
       0, [](int) { FAIL() << "no steps"; }, [&] { emptyDone = true; }))
      ->start();
  QTRY_VERIFY(emptyDone);
}

TEST_F(MainViewsTest, Screenshot) {
  load();
  node("회사 일정")->setExpanded(true);
  const int row = rowOf("팀 주간 회의");
  clickCell(row, ui::ScheduleGrid::kTitle);
  // Marks a task row, then selects the meeting again so the screenshot shows both a mark and the
  // meeting's detail.
  clickCell(rowOf("연말정산 서류 제출"), ui::ScheduleGrid::kMark);
  clickCell(row, ui::ScheduleGrid::kTitle);
  QTest::qWait(50);
  EXPECT_TRUE(uitest::saveScreenshot(window.get(), QStringLiteral("main_window_loaded")));

  grid->scrollToBottom();
  QTest::qWait(20);
  EXPECT_TRUE(uitest::saveScreenshot(window.get(), QStringLiteral("main_window_loaded_tasks")));

  // A larger window keeps the list's insides laid out by the list itself.
  window->resize(1300, 800);
  QTest::qWait(50);
  // The viewport fills the list's width apart from the vertical scroll bar.
  EXPECT_EQ(grid->viewport()->width(), grid->width() - grid->verticalScrollBar()->width());
  // Columns and rows grow with the font.
  EXPECT_GT(grid->horizontalHeader()->height(), ui::ScheduleGrid::kHeadingHeight);
  EXPECT_GT(grid->columnWidth(ui::ScheduleGrid::kDate), 70);
  EXPECT_TRUE(uitest::saveScreenshot(window.get(), QStringLiteral("main_window_loaded_large")));
}

}  // namespace
