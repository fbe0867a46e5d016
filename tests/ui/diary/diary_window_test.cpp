/*
 * Tests ui::DiaryWindow and ui::DiaryManagerWindow against a real diary folder in a temporary
 * directory, with a MemorySource supplying items and holidays. A FixedClock pins the current time,
 * which fixes today's date and the year list in the picker. Tests click grid cells, type into
 * editors and answer save or delete questions with answerNextBox. They then check the stored files
 * through diary::DiaryFolder. DiaryManagerTest adds three saved entries to search, retitle and
 * delete.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <filesystem>
#include <map>
#include <memory>

#include "base/datetime.h"
#include "base/files.h"
#include "base/secret.h"
#include "diary/diary.h"
#include "support/ui_test_support.h"
#include "ui/diary/diary_grid.h"
#include "ui/diary/diary_manager.h"
#include "ui/diary/diary_window.h"
#include "ui/month/month_source.h"
#include "support/memory_month_source.h"
#include "support/temp_folder.h"
#include "support/process_state.h"

namespace {

using base::DateTime;
using uitest::application;
using uitest::child;

// date gives a base::DateTime for navigation, while day gives the day number that DiaryFolder uses
// as the key for a day.
DateTime date(int y, int m, int d) { return base::encodeDate(y, m, d); }
int day(int y, int m, int d) { return base::dayNumberOf(y, m, d); }

// Year indexes, items and holidays held in memory.
class MemorySource : public uitest::MemoryMonthSource {
 public:
  // Starts the source with one holiday record, id "ho00003"; tests put that id on a day to see it
  // listed.
  MemorySource() : MemoryMonthSource({{"ho00003", false, 3, 1, 1, 0, "삼일절"}}) {}
};

// Answers the next message box with the button of that text and keeps its text.
void answerNextBox(const QString& button, QString* text = nullptr) {
  // Must be called before the action that opens the box. It clicks the first button with exactly
  // that text. If none matches, it records a failure and rejects the box, so the blocking call
  // still returns.
  uitest::whenModal<QMessageBox>([button, text](QMessageBox* box) {
    if (text) *text = box->text();
    for (QAbstractButton* b : box->buttons())
      if (b->text() == button) return b->click();
    ADD_FAILURE() << "no button " << button.toStdString();
    box->reject();
  });
}

class DiaryWindowTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the fixed clock is in place before the folder, the
  // source and any window exist.
  testsupport::FixedClock clock_{base::encodeDateTime(2025, 3, 20, 9, 30)};
  testsupport::TempFolder temp_;
  void SetUp() override {
    application();
    root_ = temp_.path();
    // folder_ ends with a slash so a day's file path is folder_ plus a name such as
    // "20250309.dat".
    folder_ = root_ + "/diary/";
  }

  diary::DiaryFolder folder() const { return diary::DiaryFolder(folder_); }
  // The window must be exposed before goToDate so later grabs and clicks act on a painted window.
  // A failed goToDate is recorded but the window is still returned.
  std::unique_ptr<ui::DiaryWindow> openDiary(DateTime shown) {
    auto window = std::make_unique<ui::DiaryWindow>(folder_, &source_);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(window->goToDate(shown));
    return window;
  }
  static void clickDay(ui::DiaryWindow& window, int dayOfMonth) {
    auto* grid = child<ui::DiaryGrid>(window, "SgDate");
    // cellOfDay maps a day of the shown month to its grid cell, and the click lands on that cell's
    // centre.
    const int cell = views::cellOfDay(grid->monthLayout(), dayOfMonth);
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(cell).center());
  }
  static void typeInto(QWidget* editor, const QString& text) {
    editor->setFocus();
    // Ctrl+End puts the cursor at the end, so the typed text is appended to what the editor
    // already holds.
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    uitest::typeText(editor, text);
  }

  std::string root_, folder_;
  MemorySource source_;
};

TEST_F(DiaryWindowTest, MarchColourOnThePictureHeadingPaneAndCaption) {
  auto window = openDiary(date(2025, 3, 9));
  EXPECT_EQ(window->size(), QSize(555, 697));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("나의 일기장"));
  // CALENDAR_COLOR gives March #3E9C6A.
  const QColor march(0x3E, 0x9C, 0x6A);
  ASSERT_EQ(window->monthColour(), march);

  const QImage picture = child<QWidget>(*window, "ImgCal")->grab().toImage();
  EXPECT_EQ(picture.pixelColor(1, 1), march);            // the frame
  EXPECT_EQ(picture.pixelColor(5, 5), QColor(Qt::white));  // inside it
  EXPECT_EQ(picture.pixelColor(15, 346), march);         // the band behind the pane
  // Heading row: Sunday and Saturday in their colours, Monday M, Tuesday M
  // blended 40 % toward white.
  EXPECT_EQ(picture.pixelColor(14 + 3, 36), QColor(0xCE, 0x51, 0x31));
  EXPECT_EQ(picture.pixelColor(14 + 70 + 3, 36), march);
  EXPECT_EQ(picture.pixelColor(14 + 140 + 3, 36), QColor(139, 196, 166));
  EXPECT_EQ(picture.pixelColor(14 + 420 + 3, 36), QColor(0x31, 0x8A, 0xB6));

  // The pane: M blended 92 % toward white.
  auto* pane = child<QPlainTextEdit>(*window, "MmDaily");
  // 92 % toward white: 62 + 193 × 0.92 = 239.56 gives 240, 156 + 99 × 0.92 = 247.08 gives 247, and
  // 106 + 149 × 0.92 = 243.08 gives 243.
  EXPECT_EQ(pane->viewport()->grab().toImage().pixelColor(pane->viewport()->width() - 3, 3), QColor(240, 247, 243));
  // The caption bar: M 25 % toward black, then 50 % toward black.
  EXPECT_EQ(window->grab().toImage().pixelColor(300, 3), QColor(23, 58, 39));

  // Another month brings its own colour everywhere.
  child<QAbstractButton>(*window, "BtnNextMonth")->click();
  // The next-month button moves the shown date into the following month, which brings that month's
  // own colour.
  EXPECT_EQ(base::monthOf(window->shownDate()), 4);
  EXPECT_EQ(child<QWidget>(*window, "ImgCal")->grab().toImage().pixelColor(1, 1), QColor(0xD9, 0x6A, 0x92));
  EXPECT_NE(window->grab().toImage().pixelColor(300, 3), QColor(23, 58, 39));
}

TEST(DiaryColours, BlendRoundsEachChannel) {
  EXPECT_EQ(ui::blendColour(QColor(62, 156, 106), Qt::white, 40), QColor(139, 196, 166));
  // The expected values show halves rounding down: 62 × 0.75 = 46.5 gives 46, and 106 × 0.75 =
  // 79.5 gives 79.
  EXPECT_EQ(ui::blendColour(QColor(62, 156, 106), Qt::black, 25), QColor(46, 117, 79));
  // Blending a colour toward itself leaves it unchanged at any percentage.
  EXPECT_EQ(ui::blendColour(QColor(10, 20, 30), QColor(10, 20, 30), 50), QColor(10, 20, 30));
}

// Nothing typed is lost: leaving the day asks; Yes saves, No drops the
// text, Cancel stays on the day with the text.
TEST_F(DiaryWindowTest, TypingThenLeavingTheDayAsks) {
  struct Case {
    const char* answer;
    bool saved;
    bool moved;
  } cases[] = {{"예(&Y)", true, true}, {"아니요(&N)", false, true}, {"취소", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // The cases share one folder, so each starts by removing the day's saved text.
    folder().deleteDay(day(2025, 3, 9));
    auto window = openDiary(date(2025, 3, 9));
    auto* editor = child<QPlainTextEdit>(*window, "MmDiary");
    typeInto(editor, QStringLiteral("오늘은 \"봄비\"가 왔다"));
    ASSERT_TRUE(window->isTextModified());

    QString question;
    // Armed before the click, because clicking another day is what raises the question.
    answerNextBox(QString::fromUtf8(c.answer), &question);
    clickDay(*window, 10);
    EXPECT_EQ(question, QStringLiteral("고친 일기를 저장하시겠습니까?"));
    // readDay of a day with no file gives empty text, so the No and Cancel cases expect "".
    EXPECT_EQ(folder().readDay(day(2025, 3, 9)).text, c.saved ? "오늘은 \"봄비\"가 왔다" : "");
    EXPECT_EQ(window->shownDate(), c.moved ? date(2025, 3, 10) : date(2025, 3, 9));
    if (!c.moved) {
      EXPECT_EQ(editor->toPlainText(), QStringLiteral("오늘은 \"봄비\"가 왔다"));
      // Closing asks as well; Yes saves and closes.
      answerNextBox(QStringLiteral("예(&Y)"));
      // After Cancel the text is still modified, so closing through OK asks again.
      child<QPushButton>(*window, "BtnOk")->click();
      EXPECT_FALSE(window->isVisible());
      EXPECT_EQ(folder().readDay(day(2025, 3, 9)).text, "오늘은 \"봄비\"가 왔다");
    }
  }
}

TEST_F(DiaryWindowTest, EmptyingADayDeletesItsFileAndHeaderLine) {
  // Two days are saved first, so emptying one must leave the other in entries().
  ASSERT_EQ(folder().saveDay(day(2025, 3, 5), "다섯째 날"), diary::SaveResult::Saved);
  ASSERT_EQ(folder().saveDay(day(2025, 3, 9), "아홉째 날\n둘째 줄"), diary::SaveResult::Saved);
  auto window = openDiary(date(2025, 3, 9));
  auto* grid = child<ui::DiaryGrid>(*window, "SgDate");
  auto* editor = child<QPlainTextEdit>(*window, "MmDiary");
  EXPECT_EQ(editor->toPlainText(), QStringLiteral("아홉째 날\n둘째 줄"));
  EXPECT_TRUE(grid->hasDiary(views::cellOfDay(grid->monthLayout(), 9)));

  editor->setFocus();
  // Select-all then Delete empties the editor. Saving an empty day removes its file and its entry
  // instead of writing an empty one.
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_Delete);
  child<QPushButton>(*window, "BtnSave")->click();

  EXPECT_FALSE(base::fileExists(folder_ + "20250309.dat"));
  // Each entry holds the day number and the title, which is the first line of the text.
  EXPECT_EQ(folder().entries(), (std::vector<diary::Entry>{{day(2025, 3, 5), "다섯째 날"}}));
  EXPECT_FALSE(grid->hasDiary(views::cellOfDay(grid->monthLayout(), 9)));
  EXPECT_FALSE(window->isTextModified());
}

TEST_F(DiaryWindowTest, CharactersCp949CannotHoldAreNamedBeforeSaving) {
  auto window = openDiary(date(2025, 3, 9));
  auto* editor = child<QPlainTextEdit>(*window, "MmDiary");
  // The emoji is outside the CP949 character set.
  typeInto(editor, QStringLiteral("웃음😀"));

  QString question;
  // The first save names the character in its question. No cancels the save and keeps the editor
  // text.
  answerNextBox(QStringLiteral("아니요(&N)"), &question);
  child<QPushButton>(*window, "BtnSave")->click();
  EXPECT_TRUE(question.contains(QStringLiteral("😀"))) << question.toStdString();
  EXPECT_FALSE(base::fileExists(folder_ + "20250309.dat"));
  EXPECT_EQ(editor->toPlainText(), QStringLiteral("웃음😀"));

  answerNextBox(QStringLiteral("예(&Y)"));
  child<QPushButton>(*window, "BtnSave")->click();
  // Yes saves with the character that CP949 cannot hold replaced by "?".
  EXPECT_EQ(folder().readDay(day(2025, 3, 9)).text, "웃음?");
}

TEST_F(DiaryWindowTest, PickerClampsTheDayToTheChosenMonth) {
  // The picker lists twelve years ending at the current year. A shown year inside that span gives
  // the same start; an earlier shown year moves the start back to five years before it.
  EXPECT_EQ(ui::firstPickerYear(2025, 2025), 2014);
  EXPECT_EQ(ui::firstPickerYear(2023, 2025), 2014);
  EXPECT_EQ(ui::firstPickerYear(2010, 2025), 2005);

  auto window = openDiary(date(2025, 1, 31));
  auto* picture = child<QWidget>(*window, "ImgCal");
  auto* picker = child<QWidget>(*window, "PnlPicker");
  // Clicking the picture near x 165 on row 25 opens the month picker; near x 60 it opens the year
  // picker.
  QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(165, 25));  // the month
  ASSERT_TRUE(picker->isVisible());
  uitest::saveScreenshot(window.get(), "diary_month_picker");
  // Picker cells are laid out four to a row, 62 pixels wide and 28 tall. The second cell is
  // February, and the 31st clamps to the 28th.
  QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(62 + 30, 14));  // "2월"
  EXPECT_FALSE(picker->isVisible());
  EXPECT_EQ(window->shownDate(), date(2025, 2, 28));

  ASSERT_TRUE(window->goToDate(date(2024, 2, 29)));
  QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(60, 25));  // the year
  ASSERT_TRUE(picker->isVisible());
  // 2014 ... 2025: "2023년" is the tenth cell.
  QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(62 + 30, 2 * 28 + 14));
  // The year moves but the target year has no 29th, so the day clamps to the 28th.
  EXPECT_EQ(window->shownDate(), date(2023, 2, 28));
}

TEST_F(DiaryWindowTest, DayClickListsTheDaysItemsAndHolidays) {
  source_.addItem("ev-dentist", -1, "치과 예약");
  source_.put(date(2025, 3, 12), {"ev-dentist"});
  // On the holiday's day the pane shows the holiday name alone, while a day with an item shows the
  // item with a prefix.
  source_.put(date(2025, 3, 1), {"ho00003"});
  auto window = openDiary(date(2025, 3, 9));
  auto* pane = child<QPlainTextEdit>(*window, "MmDaily");
  clickDay(*window, 1);
  // Clicking a day in the shown month also makes it the shown date, as the second click confirms.
  EXPECT_EQ(pane->toPlainText(), QStringLiteral("삼일절"));
  clickDay(*window, 12);
  EXPECT_EQ(window->shownDate(), date(2025, 3, 12));
  EXPECT_EQ(pane->toPlainText(), QStringLiteral("일정: 치과 예약"));
}

TEST_F(DiaryWindowTest, AnUnreadableDayIsShownAsAnErrorAndNotOverwritten) {
  ASSERT_EQ(folder().saveDay(day(2025, 3, 8), "멀쩡한 날"), diary::SaveResult::Saved);
  // The first line is properly encoded and the second cannot be decoded. The file is written
  // directly, not through DiaryFolder.
  const std::string broken = base::encodeSecret("읽히는 줄") + "\r\n%%broken%%\r\n";
  ASSERT_TRUE(base::writeBytesAtomic(folder_ + "20250309.dat", broken));
  auto window = openDiary(date(2025, 3, 9));
  auto* editor = child<QPlainTextEdit>(*window, "MmDiary");
  EXPECT_EQ(editor->toPlainText(), QStringLiteral("읽히는 줄"));
  // An unreadable day shows its readable part, locks the editor and reports the problem in the
  // pane. Saving then leaves the file's bytes unchanged.
  EXPECT_TRUE(editor->isReadOnly());
  EXPECT_TRUE(child<QPlainTextEdit>(*window, "MmDaily")->toPlainText().contains(QStringLiteral("읽을 수 없는")));
  child<QPushButton>(*window, "BtnSave")->click();
  EXPECT_EQ(base::readBytes(folder_ + "20250309.dat"), broken);
  clickDay(*window, 8);
  EXPECT_EQ(editor->toPlainText(), QStringLiteral("멀쩡한 날"));
  // Moving to a readable day restores normal editing.
  EXPECT_FALSE(editor->isReadOnly());
}

TEST_F(DiaryWindowTest, ScreenshotWithKoreanText) {
  source_.addItem("ev-trip", -1, "부산 출장");
  source_.put(date(2025, 3, 12), {"ev-trip"});
  source_.put(date(2025, 3, 1), {"ho00003"});
  for (int d : {3, 7, 9, 15})
    ASSERT_EQ(folder().saveDay(day(2025, 3, d), "일기 " + std::to_string(d)), diary::SaveResult::Saved);
  auto window = openDiary(date(2025, 3, 9));
  clickDay(*window, 12);
  typeInto(child<QPlainTextEdit>(*window, "MmDiary"),
           QStringLiteral("오늘은 부산으로 출장을 다녀왔다.\n바닷바람이 차가웠지만 \"돼지국밥\"은 따뜻했다."));
  child<QLineEdit>(*window, "EdSearch")->setText(QStringLiteral("출장, 바다"));
  EXPECT_TRUE(uitest::saveScreenshot(window.get(), "diary_window"));
  // Answering No keeps the typed text from being saved when the window closes.
  answerNextBox(QStringLiteral("아니요(&N)"));
  window->close();
}

// Seeds three entries whose first lines are their titles. Two contain both search words on one
// line; the third contains only one of them.
class DiaryManagerTest : public DiaryWindowTest {
 protected:
  void SetUp() override {
    DiaryWindowTest::SetUp();
    ASSERT_TRUE(folder().ensureExists());
    ASSERT_EQ(folder().saveDay(day(2025, 3, 9), "봄 산책\n공원에서 친구를 만났다"), diary::SaveResult::Saved);
    ASSERT_EQ(folder().saveDay(day(2025, 3, 1), "삼일절\n공원 친구 태극기"), diary::SaveResult::Saved);
    ASSERT_EQ(folder().saveDay(day(2024, 12, 25), "성탄절\n친구 모임"), diary::SaveResult::Saved);
  }
  static QStringList rows(QTableWidget* grid) {
    QStringList out;
    for (int row = 0; row < grid->rowCount(); ++row)
      out << grid->item(row, 1)->text() + "\t" + grid->item(row, 2)->text();
    return out;
  }
};

TEST_F(DiaryManagerTest, SearchListsEntriesWithEveryWordInOneLineAndHighlightsThem) {
  // With the comma-separated words, an entry is listed only if one of its lines holds both. The
  // one-word entry is left out, and entries run newest first.
  ui::DiaryManagerWindow manager(folder_, QStringLiteral("공원,친구"), QColor(23, 58, 39));
  manager.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&manager));
  auto* grid = child<QTableWidget>(manager, "GrdDiary");
  EXPECT_EQ(rows(grid), (QStringList{"2025.03.09\t봄 산책", "2025.03.01\t삼일절"}));
  auto* text = child<QTextEdit>(manager, "MmText");
  EXPECT_EQ(text->toPlainText(), QStringLiteral("봄 산책\n공원에서 친구를 만났다"));
  // The shown entry gets one bold highlight for each word found in its matching line.
  EXPECT_EQ(text->extraSelections().size(), 2);
  EXPECT_EQ(text->extraSelections()[0].format.fontWeight(), QFont::Bold);
  EXPECT_TRUE(uitest::saveScreenshot(&manager, "diary_manager"));

  auto* box = child<QLineEdit>(manager, "EdSearch");
  // A space separates words as well as a comma. Only one entry has both of these words on a line.
  box->setText(QStringLiteral("공원 태극기"));
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(rows(grid), (QStringList{"2025.03.01\t삼일절"}));
  // An empty search lists every entry again.
  box->setText(QString());
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(grid->rowCount(), 3);
}

TEST_F(DiaryManagerTest, SaveRetitlesAndDeleteRemovesCheckedEntries) {
  ui::DiaryManagerWindow manager(folder_, QString(), QColor(23, 58, 39));
  manager.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&manager));
  auto* grid = child<QTableWidget>(manager, "GrdDiary");
  auto* text = child<QTextEdit>(manager, "MmText");
  text->setPlainText(QStringLiteral("봄날 산책\n공원"));
  // Save rewrites the current entry, here row 0, and takes its new title from the first line.
  child<QPushButton>(manager, "BtnSave")->click();
  EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("봄날 산책"));
  EXPECT_EQ(folder().entries()[0].title, "봄날 산책");

  // Two checked rows: one question naming the count; Cancel clears the checks.
  for (int row : {0, 2}) QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, 0)).center());
  QString question;
  answerNextBox(QStringLiteral("취소"), &question);
  child<QPushButton>(manager, "BtnDelete")->click();
  // Cancel deletes nothing and clears every check.
  EXPECT_EQ(question, QStringLiteral("'2개' 기록을 삭제하시겠습니까?"));
  EXPECT_EQ(grid->item(0, 0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(grid->rowCount(), 3);

  for (int row : {0, 2}) QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, 0)).center());
  answerNextBox(QStringLiteral("예(&Y)"));
  child<QPushButton>(manager, "BtnDelete")->click();
  // Yes removes both checked entries along with their files.
  EXPECT_EQ(rows(grid), (QStringList{"2025.03.01\t삼일절"}));
  EXPECT_FALSE(base::fileExists(folder_ + "20250309.dat"));
  EXPECT_FALSE(base::fileExists(folder_ + "20241225.dat"));
  EXPECT_EQ(folder().entries(), (std::vector<diary::Entry>{{day(2025, 3, 1), "삼일절"}}));
}

TEST_F(DiaryManagerTest, FindOpensTheManagerAndShowsTheChosenEntry) {
  auto window = openDiary(date(2025, 3, 20));
  // The surrounding spaces do not stop the search, as all three entries are listed.
  child<QLineEdit>(*window, "EdSearch")->setText(QStringLiteral("  친구  "));
  uitest::whenModal<ui::DiaryManagerWindow>([](ui::DiaryManagerWindow* manager) {
    auto* grid = child<QTableWidget>(*manager, "GrdDiary");
    EXPECT_EQ(grid->rowCount(), 3);
    grid->setCurrentCell(2, 2);
    child<QPushButton>(*manager, "BtnOk")->click();
  });
  // BtnFind opens the manager modally. OK on the chosen row, the oldest entry, moves the diary to
  // that day and loads its text.
  child<QPushButton>(*window, "BtnFind")->click();
  EXPECT_EQ(window->shownDate(), date(2024, 12, 25));
  EXPECT_EQ(child<QPlainTextEdit>(*window, "MmDiary")->toPlainText(), QStringLiteral("성탄절\n친구 모임"));
}

}  // namespace
