/*
 * Runs the diary manager window. The constructor loads every entry into all_, search filters them
 * into shown_, and fillRows mirrors shown_ into the table row for row, so a table row index is
 * also an index into shown_. The editor holds the text of entryRow_, and loadedText_ is that text
 * as stored; isTextModified compares the two. Every move away from edited text (a new search,
 * choosing another row, closing) first goes through settleUnsavedText, with saveCurrent as the
 * save step. closeEvent records the current row's day in chosen_ only when finish(true) set
 * choosing_, and execModal returns that value.
 */
#include "ui/diary/diary_manager.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <algorithm>

#include "base/text.h"
#include "ui/common/message.h"
#include "ui/common/resources.h"
#include "ui/common/skin.h"
#include "ui/diary/diary_prompts.h"

namespace ui {
namespace {

const QColor kClientColour{242, 242, 242};
const QColor kHitColour{220, 0, 90};
const QColor kHitBackground{255, 246, 170};
// These are the table's column indexes. Every row gets one check item in kCheckColumn, and the
// handlers below assume that item exists.
constexpr int kCheckColumn = 0, kDateColumn = 1, kTitleColumn = 2;

QString dateText(int day) {
  const base::Date d = base::dateOfDayNumber(day);
  // The day number is turned back into a date and written as year.month.day, padded to four, two
  // and two digits.
  return QString::asprintf("%04d.%02d.%02d", d.year, d.month, d.day);
}

QPushButton* textButton(const QString& text, const QString& hint, QWidget* parent, const QString& icon) {
  auto* b = new QPushButton(text, parent);
  b->setFont(koreanFont(9));
  b->setToolTip(hint);
  if (!icon.isEmpty()) b->setIcon(QIcon(loadPixmap(icon)));
  return b;
}

}  // namespace

DiaryManagerWindow::DiaryManagerWindow(const std::string& diaryFolder, const QString& searchText, const QColor& bar,
                           QWidget* parent)
    : SkinnedWindow(QStringLiteral("다이어리 관리"), bar, kClientColour, kMinimise | kMaximise | kClose, parent),
      folder_(diaryFolder) {
  setObjectName(QStringLiteral("TFrmMgrDiary"));
  setWindowModality(Qt::ApplicationModal);
  setResizable(true);
  setFont(koreanFont(9));
  setMinimumSize(420, 360);
  createControls();
  resize(600, 560);
  // The entries are read only once. Later saves and deletes edit all_ and shown_ in place instead
  // of listing the folder again.
  all_ = folder_.entries();
  EdSearch->setText(searchText);
  // Applying the given text also fills the table and shows the first matching entry.
  search(searchText);
}

void DiaryManagerWindow::createControls() {
  GrdDiary = new QTableWidget(0, 3, this);
  GrdDiary->setObjectName(QStringLiteral("GrdDiary"));
  GrdDiary->setHorizontalHeaderLabels({QStringLiteral("✓"), QStringLiteral("날짜"), QStringLiteral("제목")});
  GrdDiary->horizontalHeaderItem(kCheckColumn)->setToolTip(QStringLiteral("모두 선택하거나 모두 해제"));
  GrdDiary->verticalHeader()->hide();
  GrdDiary->setSelectionBehavior(QAbstractItemView::SelectRows);
  GrdDiary->setSelectionMode(QAbstractItemView::SingleSelection);
  GrdDiary->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GrdDiary->verticalHeader()->setDefaultSectionSize(22);
  GrdDiary->setColumnWidth(kCheckColumn, 29);
  GrdDiary->setColumnWidth(kDateColumn, 68);
  GrdDiary->setColumnWidth(kTitleColumn, 442);
  GrdDiary->horizontalHeader()->setStretchLastSection(true);
  GrdDiary->horizontalHeader()->setSectionsClickable(true);
  // A click on the check column's header toggles all rows: if every row is checked, all become
  // unchecked; otherwise all become checked. With no rows it does nothing.
  connect(GrdDiary->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    if (section != kCheckColumn || GrdDiary->rowCount() == 0) return;
    bool all = true;
    for (int row = 0; row < GrdDiary->rowCount(); ++row)
      all = all && GrdDiary->item(row, kCheckColumn)->checkState() == Qt::Checked;
    for (int row = 0; row < GrdDiary->rowCount(); ++row)
      GrdDiary->item(row, kCheckColumn)->setCheckState(all ? Qt::Unchecked : Qt::Checked);
  });
  // The check items lack ItemIsUserCheckable, so the checkbox is flipped here instead, for a click
  // anywhere in the check cell.
  connect(GrdDiary, &QTableWidget::cellClicked, this, [this](int row, int column) {
    if (column != kCheckColumn) return;
    QTableWidgetItem* item = GrdDiary->item(row, kCheckColumn);
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  });
  // Changes of the current row go through rowChosen, which may ask about unsaved text and put the
  // selection back.
  connect(GrdDiary, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int, int) { rowChosen(row); });
  // A double click on any cell chooses the current row and closes the window, and that close runs
  // through closeEvent's unsaved-text question.
  connect(GrdDiary, &QTableWidget::cellDoubleClicked, this, [this] { finish(true); });

  EdSearch = new QLineEdit(this);
  EdSearch->setObjectName(QStringLiteral("EdSearch"));
  EdSearch->setStyleSheet(QStringLiteral("QLineEdit:focus { background: rgb(223,254,143); }"));
  connect(EdSearch, &QLineEdit::returnPressed, this, [this] { search(EdSearch->text()); });
  BtnSearch = new QToolButton(this);
  BtnSearch->setObjectName(QStringLiteral("BtnSearch"));
  BtnSearch->setIcon(QIcon(loadPixmap(QStringLiteral("IMAGE_SEARCH"))));
  BtnSearch->setToolTip(QStringLiteral("다이어리 검색"));
  connect(BtnSearch, &QToolButton::clicked, this, [this] { search(EdSearch->text()); });
  BtnDelete = textButton(QStringLiteral("삭제"), QStringLiteral("다이어리 삭제"), this, QStringLiteral("IMAGE_TRASH"));
  BtnDelete->setObjectName(QStringLiteral("BtnDelete"));
  connect(BtnDelete, &QPushButton::clicked, this, &DiaryManagerWindow::deleteEntries);
  BtnSave = textButton(QStringLiteral("저장"), QStringLiteral("다이어리 저장"), this, QStringLiteral("IMAGE_SAVE"));
  BtnSave->setObjectName(QStringLiteral("BtnSave"));
  connect(BtnSave, &QPushButton::clicked, this, &DiaryManagerWindow::saveCurrent);

  MmText = new QTextEdit(this);
  MmText->setObjectName(QStringLiteral("MmText"));
  MmText->setAcceptRichText(false);  // pasted text arrives plain; only the highlight is coloured
  MmText->setFont(koreanFont(10));

  BtnOk = textButton(QStringLiteral("확인"), QStringLiteral("닫기"), this, QStringLiteral("IMAGE_OK"));
  BtnOk->setObjectName(QStringLiteral("BtnOk"));
  connect(BtnOk, &QPushButton::clicked, this, [this] { finish(true); });
}

void DiaryManagerWindow::placeControls() {
  const int w = width(), h = height();
  // The grid gets 45% of the height above 120 pixels, but never less than 120 pixels. For example,
  // a height of 560 gives (560 - 120) * 45 / 100 = 198.
  const int gridHeight = std::max(120, (h - 120) * 45 / 100);
  GrdDiary->setGeometry(10, 38, w - 20, gridHeight);
  const int row = 38 + gridHeight + 6;
  // The search line gets the width left after the search button, the two 78-pixel buttons and
  // their gaps, but never less than 120 pixels.
  EdSearch->setGeometry(10, row + 1, std::max(120, w - 20 - 25 - 6 - 2 * 78 - 12), 23);
  BtnSearch->setGeometry(EdSearch->geometry().right() + 3, row, 25, 25);
  BtnSave->setGeometry(w - 10 - 78, row, 78, 25);
  BtnDelete->setGeometry(BtnSave->x() - 6 - 78, row, 78, 25);
  const int editorTop = row + 31;
  // The editor fills the space from below the search row down to 44 pixels above the bottom edge,
  // which leaves room for the OK button.
  MmText->setGeometry(10, editorTop, w - 20, h - editorTop - 44);
  BtnOk->setGeometry(w - 10 - 84, h - 36, 84, 27);
}

void DiaryManagerWindow::resizeEvent(QResizeEvent* event) {
  SkinnedWindow::resizeEvent(event);
  placeControls();
}

std::optional<base::DateTime> DiaryManagerWindow::execModal() {
  // The window is centred on the primary screen when one is found; otherwise it stays where it is.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  runModal(GrdDiary);
  // chosen_ stays empty unless the window was closed through finish(true) while a row was current.
  return chosen_;
}

int DiaryManagerWindow::currentRow() const {
  const int row = GrdDiary->currentRow();
  // The answer is -1 when nothing is current, and also when the table's current row has no
  // matching entry in shown_.
  return row >= 0 && row < static_cast<int>(shown_.size()) ? row : -1;
}

bool DiaryManagerWindow::isTextModified() const {
  // Damaged entries are read-only and never count as modified, so leaving one never asks to save.
  // With no entry shown, the answer is false.
  return entryRow_ >= 0 && !entryDamaged_ && MmText->toPlainText() != loadedText_;
}

void DiaryManagerWindow::search(const QString& text) {
  // A Cancel, or a save that did not happen, keeps the current list and the editor as they are.
  if (!settleUnsavedText(this, isTextModified(), [this] { return saveCurrent(); })) return;
  // words_ is kept after the search so that highlightWords can mark the hits in every entry that
  // is shown later.
  words_ = diary::searchWords(text.toStdString());
  shown_.clear();
  for (const diary::Entry& entry : all_)
    if (words_.empty() || diary::textMatches(folder_.readDay(entry.day).text, words_)) shown_.push_back(entry);
  fillRows();
}

void DiaryManagerWindow::fillRows() {
  // entryRow_ is reset first, so isTextModified is false while the table is rebuilt, and the first
  // row is loaded fresh instead of being skipped by rowChosen.
  entryRow_ = -1;
  {
    // Signals are blocked so that clearing and refilling the table does not run rowChosen for rows
    // that are only passing through.
    const QSignalBlocker blocker(GrdDiary);
    GrdDiary->clearContents();
    GrdDiary->setRowCount(static_cast<int>(shown_.size()));
    for (int row = 0; row < GrdDiary->rowCount(); ++row) setRowTexts(row);
  }
  if (shown_.empty()) {
    MmText->clear();
    loadedText_.clear();
    return;
  }
  // setCurrentCell emits nothing when the cell was already current, so showEntry is also called
  // directly.
  GrdDiary->setCurrentCell(0, kTitleColumn);
  showEntry(0);
}

void DiaryManagerWindow::setRowTexts(int row) {
  const diary::Entry& entry = shown_[static_cast<std::size_t>(row)];
  auto* check = new QTableWidgetItem;
  // Leaving out ItemIsUserCheckable means only the cellClicked handler changes the check.
  check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  check->setCheckState(Qt::Unchecked);
  GrdDiary->setItem(row, kCheckColumn, check);
  GrdDiary->setItem(row, kDateColumn, new QTableWidgetItem(dateText(entry.day)));
  GrdDiary->setItem(row, kTitleColumn, new QTableWidgetItem(QString::fromStdString(entry.title)));
}

void DiaryManagerWindow::rowChosen(int row) {
  // Choosing the row that is already shown, or ending up with no current row, changes nothing.
  if (row == entryRow_ || row < 0) return;
  if (!settleUnsavedText(this, isTextModified(), [this] { return saveCurrent(); })) {
    const QSignalBlocker blocker(GrdDiary);
    // With signals blocked, the selection returns to the edited row without entering rowChosen
    // again.
    GrdDiary->setCurrentCell(entryRow_, kTitleColumn);
    return;
  }
  // Saving may have emptied and so removed the entry that was shown.
  if (row >= static_cast<int>(shown_.size())) row = currentRow();
  if (row >= 0) showEntry(row);
}

void DiaryManagerWindow::showEntry(int row) {
  entryRow_ = row;
  // readDay gives back the readable lines and a flag that says whether any line could not be read.
  const diary::DayText text = folder_.readDay(shown_[static_cast<std::size_t>(row)].day);
  entryDamaged_ = text.damaged;
  loadedText_ = QString::fromStdString(text.text);
  MmText->setPlainText(loadedText_);
  // A damaged entry is made read-only, so its readable part can never be saved over the whole
  // file.
  MmText->setReadOnly(entryDamaged_);
  MmText->setToolTip(entryDamaged_ ? QStringLiteral("이 날의 일기 파일에 읽을 수 없는 줄이 있어 고칠 수 없습니다.")
                                   : QString());
  highlightWords();
}

// Every occurrence of every search word bold and coloured; the first hit is
// scrolled into view.  Extra selections leave the text itself untouched.
void DiaryManagerWindow::highlightWords() {
  QList<QTextEdit::ExtraSelection> selections;
  int firstHit = -1;
  // Each word is searched separately from the start of the document. Hits from different words may
  // overlap, and each one gets its own selection.
  for (const std::string& word : words_) {
    const QString w = QString::fromStdString(word);
    QTextCursor cursor(MmText->document());
    while (true) {
      // Every search starts where the last hit ended and matches case-sensitively.
      cursor = MmText->document()->find(w, cursor, QTextDocument::FindCaseSensitively);
      if (cursor.isNull()) break;
      QTextEdit::ExtraSelection selection;
      selection.cursor = cursor;
      selection.format.setFontWeight(QFont::Bold);
      selection.format.setForeground(kHitColour);
      selection.format.setBackground(kHitBackground);
      selections << selection;
      // firstHit is the earliest start found across all the words, not just the first word's
      // earliest hit.
      if (firstHit < 0 || cursor.selectionStart() < firstHit) firstHit = cursor.selectionStart();
    }
  }
  MmText->setExtraSelections(selections);
  QTextCursor at(MmText->document());
  // With no hits, the cursor goes to the start of the text.
  at.setPosition(std::max(firstHit, 0));
  MmText->setTextCursor(at);
  MmText->ensureCursorVisible();
}

bool DiaryManagerWindow::saveCurrent() {
  // Nothing is saved when no entry is shown or when the shown entry is damaged.
  if (entryRow_ < 0 || entryDamaged_) return false;
  const QString text = MmText->toPlainText();
  // If the user goes back to fix the characters, the entry stays unsaved and focus returns to the
  // editor.
  if (!acceptLostCharacters(this, text)) {
    MmText->setFocus();
    return false;
  }
  const int day = shown_[static_cast<std::size_t>(entryRow_)].day;
  const diary::SaveResult result = folder_.saveDay(day, text.toStdString());
  if (result == diary::SaveResult::Failed) {
    showWarning(this, QStringLiteral("일기를 저장하지 못했습니다: %1").arg(QString::fromStdString(folder_.path())));
    return false;
  }
  loadedText_ = text;
  const auto sameDay = [day](const diary::Entry& e) { return e.day == day; };
  // A Deleted result removes the day from both lists and removes only its own table row. This
  // keeps the remaining rows aligned with shown_ without a refill.
  if (result == diary::SaveResult::Deleted) {
    std::erase_if(all_, sameDay);
    std::erase_if(shown_, sameDay);
    const int row = entryRow_;
    entryRow_ = -1;
    // With signals blocked, the row that moves into place does not reach rowChosen here. The
    // caller settles the new current row itself.
    const QSignalBlocker blocker(GrdDiary);
    GrdDiary->removeRow(row);
    MmText->clear();
    loadedText_.clear();
    return true;
  }
  // The title is taken from the text after cp949Lossy, so it matches what the file now holds.
  const std::string title = diary::titleOf(base::cp949Lossy(text.toStdString()));
  // The same day can appear in both all_ and shown_, so the new title is written into both.
  for (std::vector<diary::Entry>* list : {&all_, &shown_})
    for (diary::Entry& e : *list)
      if (e.day == day) e.title = title;
  GrdDiary->item(entryRow_, kTitleColumn)->setText(QString::fromStdString(title));
  return true;
}

void DiaryManagerWindow::deleteEntries() {
  std::vector<int> rows;
  for (int row = 0; row < GrdDiary->rowCount(); ++row)
    if (GrdDiary->item(row, kCheckColumn)->checkState() == Qt::Checked) rows.push_back(row);
  // When nothing is checked, the current row is deleted instead.
  if (rows.empty() && currentRow() >= 0) rows.push_back(currentRow());
  if (rows.empty()) return;
  const QString question =
      rows.size() == 1
          ? QStringLiteral("'%1' 기록을 삭제하시겠습니까?").arg(dateText(shown_[static_cast<std::size_t>(rows[0])].day))
          : QStringLiteral("'%1개' 기록을 삭제하시겠습니까?").arg(rows.size());
  // Any answer other than Yes also clears every check.
  if (askYesNoCancel(this, question) != Answer::Yes) {
    for (int row = 0; row < GrdDiary->rowCount(); ++row)
      GrdDiary->item(row, kCheckColumn)->setCheckState(Qt::Unchecked);
    return;
  }
  std::vector<int> days;
  // The days are collected before anything is erased, because erasing from shown_ shifts the row
  // indexes.
  for (int row : rows) days.push_back(shown_[static_cast<std::size_t>(row)].day);
  bool failed = false;
  for (int day : days) {
    if (!folder_.deleteDay(day)) {
      failed = true;  // the entry stays listed: its file is still there
      continue;
    }
    const auto sameDay = [day](const diary::Entry& e) { return e.day == day; };
    std::erase_if(all_, sameDay);
    std::erase_if(shown_, sameDay);
  }
  // The table is rebuilt from what is left in shown_, and the first row becomes current again.
  fillRows();
  if (failed) showWarning(this, QStringLiteral("일부 기록을 삭제하지 못했습니다."));
}

void DiaryManagerWindow::finish(bool choose) {
  // choosing_ is set before close() because closeEvent reads it.
  choosing_ = choose;
  close();
}

void DiaryManagerWindow::closeEvent(QCloseEvent* event) {
  if (!settleUnsavedText(this, isTextModified(), [this] { return saveCurrent(); })) {
    // The choice is dropped when closing is cancelled, so a later close from the title bar does
    // not hand back a date.
    choosing_ = false;
    event->ignore();
    return;
  }
  const int row = currentRow();
  if (choosing_ && row >= 0) chosen_ = base::DateTime(shown_[static_cast<std::size_t>(row)].day);
  choosing_ = false;
  SkinnedWindow::closeEvent(event);
}

}  // namespace ui
