/*
 * Drives the song list manager window through its real widgets: the grid of entries, the list
 * combo, and the check, delete, save and confirm buttons. Each test opens one window over a fresh
 * temporary folder and checks both what the grid shows and what entries() returns. Message boxes
 * and file dialogs are answered by handlers registered before the click that opens them. Modal
 * runs go through runModal, so the test steps execute inside the window's own modal loop. URLs the
 * window asks to open are collected in opened_ rather than opened.
 */
#include "ui/media/song_list_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "base/files.h"
#include "media/video_list.h"
#include "support/cache_fixtures.h"
#include "support/ui_test_support.h"

namespace {

using media::VideoEntry;
using uitest::child;

// Each entry holds key, singer, title, code, duration text and a number; the third has an empty
// code, which the tests use for the save-cell icon, the code check on save and the play cell's
// site search.
std::vector<VideoEntry> threeSongs() {
  return {{"mv00001", "김광석", "서른 즈음에", "code1", "4:43", 284},
          {"mv00002", "아이유", "좋은 날", "code2", "3:54", 235},
          {"mv00003", "들국화", "행진", "", "4:33", 274}};
}

// Clicks the message box button whose text starts with `prefix` and keeps its text.
void answerMessage(const QString& prefix, QString* text = nullptr) {
  // The handler acts on the next modal message box, so callers register it before the click that
  // opens the box; that click only returns once the box is answered.
  uitest::whenModal<QMessageBox>([prefix, text](QMessageBox* box) {
    if (text) *text = box->text();
    for (QAbstractButton* b : box->buttons())
      if (b->text().startsWith(prefix)) return b->click();
    // When no button text matches the prefix, the first button is clicked so that the box still
    // closes.
    box->buttons().first()->click();
  });
}

// opened_ stands in for opening a browser: the window's openUrl callback appends each URL to it,
// in order.
class SongList : public ::testing::Test {
 protected:
  void SetUp() override { uitest::application(); }

  void open(std::vector<VideoEntry> entries, std::string songList = {}) {
    ui::SongListWindow::Options options;
    options.entries = std::move(entries);
    options.songList = std::move(songList);
    // The window reads and writes its list files in this temporary folder, so each test starts
    // with only the files it writes itself.
    options.folder = folder_.path();
    options.openUrl = [this](const QString& url) { opened_ << url; };
    window_ = std::make_unique<ui::SongListWindow>(std::move(options));
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    // Columns as the tests use them: 0 check cell, 1 singer, 2 title, 3 code, 4 duration, 5 play,
    // 6 save.
    grid_ = child<QTableWidget>(*window_, "HygSongs");
  }

  // Runs `steps` while the window is shown modally; true when it closed confirmed.
  bool runModal(std::function<void()> steps) {
    // A zero-delay single shot runs the steps only once execModal's own event loop is running; run
    // directly, they would act before the window is modal and execModal would then wait.
    QTimer::singleShot(0, window_.get(), std::move(steps));
    return window_->execModal();
  }

  void edit(int row, int column, const QString& text) {
    grid_->item(row, column)->setText(text);
    // Processing events lets the window handle the item change (new entry, trimming, duration
    // parsing) before the test reads entries().
    QCoreApplication::processEvents();
  }

  QStringList column(int c) const {
    QStringList out;
    // Reads every row, empty filler rows included, so callers cut the result with mid().
    for (int r = 0; r < grid_->rowCount(); ++r) out << grid_->item(r, c)->text();
    return out;
  }

  QPoint cellCentre(int row, int column) const {
    // visualRect is in viewport coordinates, so mouse events at this point are sent to the grid's
    // viewport.
    return grid_->visualRect(grid_->model()->index(row, column)).center();
  }

  testsupport::TempFolder folder_;
  std::unique_ptr<ui::SongListWindow> window_;
  QTableWidget* grid_ = nullptr;
  QStringList opened_;
};

TEST_F(SongList, ShowsTheEntriesWithAtLeastSevenRows) {
  open(threeSongs());
  EXPECT_EQ(window_->windowTitle(), "재생 목록 관리");
  EXPECT_EQ(window_->size(), QSize(801, 616));
  // Three entries still give seven rows: the grid pads with empty rows up to at least seven.
  EXPECT_EQ(grid_->rowCount(), 7);
  // Row 3 is the first filler row; its singer cell is empty.
  EXPECT_EQ(column(1).mid(0, 4), (QStringList{"김광석", "아이유", "들국화", ""}));
  EXPECT_EQ(grid_->item(0, 4)->text(), "4:43");
  EXPECT_FALSE(grid_->item(0, 6)->icon().isNull());  // a code: it can be saved
  EXPECT_TRUE(grid_->item(2, 6)->icon().isNull());
  EXPECT_TRUE(grid_->item(3, 5)->icon().isNull());   // no entry, no play picture
  EXPECT_EQ(child<QComboBox>(*window_, "CbSongList")->currentText(), "원래 리스트");
  EXPECT_TRUE(child<QPushButton>(*window_, "BtnDel")->isEnabled());
  EXPECT_TRUE(uitest::saveScreenshot(window_.get(), "song_list_window"));
}

TEST_F(SongList, TypingIntoEmptyRowsMakesNewEntriesAtTheEnd) {
  open({});
  EXPECT_FALSE(child<QPushButton>(*window_, "BtnDel")->isEnabled());
  // Surrounding spaces are trimmed from the title; the new entry takes the next key, mv00001, and
  // the default singer 그사람, which also shows in column 1.
  edit(0, 2, "  첫 곡 ");
  ASSERT_EQ(window_->entries().size(), 1u);
  EXPECT_EQ(window_->entries()[0].key, "mv00001");
  EXPECT_EQ(window_->entries()[0].singer, "그사람");
  EXPECT_EQ(window_->entries()[0].title, "첫 곡");
  EXPECT_EQ(grid_->item(0, 1)->text(), "그사람");

  edit(5, 2, "둘째 곡");  // a lower empty row: the entry joins the end of the list
  ASSERT_EQ(window_->entries().size(), 2u);
  EXPECT_EQ(window_->entries()[1].key, "mv00002");
  EXPECT_EQ(window_->entries()[1].title, "둘째 곡");
  EXPECT_EQ(grid_->item(1, 2)->text(), "둘째 곡");
  EXPECT_EQ(grid_->item(5, 2)->text(), "");

  edit(1, 4, "3:30");
  // The cell is minutes:seconds; 3:30 is 210 seconds and the entry holds 211, the same pattern as
  // 4:43 with 284 in threeSongs().
  EXPECT_EQ(window_->entries()[1].duration, 211);
  edit(1, 1, "   ");  // a blank cell changes nothing
  EXPECT_EQ(window_->entries()[1].singer, "그사람");
  EXPECT_TRUE(window_->isChanged());
}

TEST_F(SongList, SortingAndDraggingDoNotAskOnConfirm) {
  open(threeSongs());
  QHeaderView* header = grid_->horizontalHeader();
  const auto clickHeader = [&](int section) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
  };
  // A first click on the title header sorts ascending and a second click descending; the duration
  // column sorts by time.
  clickHeader(2);
  EXPECT_EQ(column(2).mid(0, 3), (QStringList{"서른 즈음에", "좋은 날", "행진"}));
  clickHeader(2);
  EXPECT_EQ(column(2).mid(0, 3), (QStringList{"행진", "좋은 날", "서른 즈음에"}));
  clickHeader(4);
  EXPECT_EQ(column(4).mid(0, 3), (QStringList{"3:54", "4:33", "4:43"}));
  clickHeader(3);  // the code column does not sort
  EXPECT_EQ(column(4).mid(0, 3), (QStringList{"3:54", "4:33", "4:43"}));

  // Dragging row 0 onto row 2 swaps the two; row 1 stays.
  QWidget* viewport = grid_->viewport();
  // QTest::mouseMove cannot carry a held button, so a MouseMove with the left button held is sent
  // directly to make the drag.
  QTest::mousePress(viewport, Qt::LeftButton, {}, cellCentre(0, 2));
  QMouseEvent move(QEvent::MouseMove, cellCentre(2, 2), viewport->mapToGlobal(cellCentre(2, 2)), Qt::NoButton,
                   Qt::LeftButton, {});
  QApplication::sendEvent(viewport, &move);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, cellCentre(2, 2));
  // After the duration sort the rows were 3:54, 4:33, 4:43; the drag swaps the first and third and
  // leaves 4:33 in place.
  EXPECT_EQ(column(4).mid(0, 3), (QStringList{"4:43", "4:33", "3:54"}));
  EXPECT_FALSE(window_->isChanged());

  // Nothing to save: "확인" closes at once (a question would hold the window open).
  EXPECT_TRUE(runModal([this] { child<QPushButton>(*window_, "BtnOk")->click(); }));
  EXPECT_FALSE(window_->isVisible());
  // entries() follows the displayed order: 서른 즈음에 (4:43) first and 좋은 날 (3:54) third.
  EXPECT_EQ(window_->entries()[0].title, "서른 즈음에");
  EXPECT_EQ(window_->entries()[2].title, "좋은 날");
  EXPECT_EQ(window_->chosenSongList(), "");
}

TEST_F(SongList, DeletingAsksAboutTheCurrentRowOrTheCheckedRows) {
  open(threeSongs());
  grid_->setCurrentCell(1, 2);
  QString question;
  // With nothing checked, deleting asks about the current row by its title; "아니요" keeps all three
  // entries.
  answerMessage("아니요", &question);
  child<QPushButton>(*window_, "BtnDel")->click();
  EXPECT_EQ(question, "'좋은 날' 목록을 삭제하시겠습니까?");
  EXPECT_EQ(window_->entries().size(), 3u);

  // Checking rows 0 and 2 by their check cells.
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, cellCentre(0, 0));
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, cellCentre(2, 0));
  answerMessage("예", &question);
  child<QPushButton>(*window_, "BtnDel")->click();
  // With two checked rows the question counts them instead of naming one; "예" removes 서른 즈음에 and
  // 행진.
  EXPECT_EQ(question, "'목록 2개'를 삭제하시겠습니까?");
  ASSERT_EQ(window_->entries().size(), 1u);
  EXPECT_EQ(window_->entries()[0].title, "좋은 날");
  EXPECT_TRUE(window_->isChanged());

  // The check-all box marks every entry row.
  child<QCheckBox>(*window_, "CheckAll")->click();
  answerMessage("취소", &question);
  child<QPushButton>(*window_, "BtnDel")->click();
  EXPECT_EQ(question, "'좋은 날' 목록을 삭제하시겠습니까?");
  EXPECT_FALSE(child<QCheckBox>(*window_, "CheckAll")->isChecked());
}

TEST_F(SongList, SavingProposesTheFirstFreeNameAndSelectsTheFile) {
  // mylist.lst and mylist2.lst already exist, so the first free proposed name is mylist3.lst; the
  // first file holds one entry with key a.
  base::writeBytesAtomic(folder_.file("mylist.lst"), "a=b|c|d|1:00\r\n");
  base::writeBytesAtomic(folder_.file("mylist2.lst"), "");
  open(threeSongs());
  QString message;
  answerMessage("확인", &message);
  child<QPushButton>(*window_, "BtnSave")->click();
  EXPECT_EQ(message, "유튜브 코드를 입력하세요.");  // the third entry has no code
  // Saving stops at the first entry without a code and moves the current cell to that entry's code
  // cell, row 2 column 3.
  EXPECT_EQ(grid_->currentRow(), 2);
  EXPECT_EQ(grid_->currentColumn(), 3);

  edit(2, 3, "code3");
  QString proposed;
  uitest::whenModal<QFileDialog>([&proposed](QFileDialog* dialog) {
    // The dialog's preselected file is the name the window proposes.
    proposed = dialog->selectedFiles().value(0);
    static_cast<QDialog*>(dialog)->accept();  // the file dialog's own accept checks the name
  });
  child<QPushButton>(*window_, "BtnSave")->click();
  EXPECT_TRUE(proposed.endsWith("/mylist3.lst")) << proposed.toStdString();
  const auto saved = media::readListFile(folder_.file("mylist3.lst"));
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->size(), 3u);
  EXPECT_EQ((*saved)[2].code, "code3");
  // After saving, the combo shows the new file and the list no longer counts as changed.
  EXPECT_EQ(child<QComboBox>(*window_, "CbSongList")->currentText(), "mylist3.lst");
  EXPECT_FALSE(window_->isChanged());

  // Choosing another list reads it without a question.
  auto* choice = child<QComboBox>(*window_, "CbSongList");
  const int first = choice->findText("mylist.lst");
  choice->setCurrentIndex(first);
  // setCurrentIndex does not emit activated, so it is emitted here to run the window's list choice
  // as a user pick would.
  emit choice->activated(first);
  ASSERT_EQ(window_->entries().size(), 1u);
  EXPECT_EQ(window_->entries()[0].key, "a");
  EXPECT_TRUE(runModal([this] { child<QPushButton>(*window_, "BtnOk")->click(); }));
  EXPECT_EQ(window_->chosenSongList(), "mylist.lst");
}

TEST_F(SongList, ClosingWithChangesAsks) {
  open(threeSongs());
  edit(0, 2, "바뀐 제목");
  // Cancel keeps the window open with its edits.
  answerMessage("취소");
  child<QPushButton>(*window_, "BtnOk")->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(window_->isVisible());
  // No: "확인" still hands the window's list over.
  QString question;
  answerMessage("아니요", &question);
  // "아니요" closes confirmed without writing any file, yet entries() still holds the edited title.
  EXPECT_TRUE(runModal([this] { child<QPushButton>(*window_, "BtnOk")->click(); }));
  EXPECT_EQ(question, "바뀐 내용을 저장하시겠습니까?");
  EXPECT_EQ(window_->entries()[0].title, "바뀐 제목");
  EXPECT_TRUE(base::listFiles(folder_.path(), ".lst").empty());
}

TEST_F(SongList, EscapeClosesUnconfirmed) {
  open(threeSongs());
  // Escape closes the window with a false result from execModal.
  EXPECT_FALSE(runModal([this] { QTest::keyClick(window_.get(), Qt::Key_Escape); }));
}

TEST_F(SongList, PlayCellOfAnEntryWithoutCodeSearchesTheSite) {
  open(threeSongs());
  // The play cell of row 2, which has no code, opens a site search for the title followed by the
  // singer.
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, cellCentre(2, 5));
  ASSERT_EQ(opened_.size(), 1);
  EXPECT_EQ(opened_[0], QString::fromStdString(media::searchUrl("행진 들국화")));
  child<QPushButton>(*window_, "BtnYoutube")->click();
  // The 유튜브 button opens a search with an empty query as the second URL.
  EXPECT_EQ(opened_.value(1), QString::fromStdString(media::searchUrl("")));
}

}  // namespace
