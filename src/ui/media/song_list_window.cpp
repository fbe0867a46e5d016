/*
 * Edits a copy of the player's video list in a seven-column grid: a check box, singer, title,
 * code, time, a play cell and a save cell. The constructor builds the controls, fills the list
 * choice and then the grid, and `entries_` is the only model: the grid is always rebuilt from it
 * with `fillGrid`/`fillRow`. Cell edits reach `cellEdited` through `itemChanged` unless `filling_`
 * is set. Clicks toggle checks, preview videos or start a `VideoSaver`, which is kept in `saves_`
 * and found by its index (`seqId`). `closeWindow` is the one way out: it asks about unsaved edits
 * and running saves first.
 */
#include "ui/media/song_list_window.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <algorithm>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "base/files.h"
#include "base/text.h"
#include "ui/common/message.h"
#include "ui/common/resources.h"
#include "ui/common/skin.h"
#include "platform/web/converter_host.h"
#include "ui/media/format_select_window.h"
#include "ui/media/player_view.h"

namespace ui {

namespace {

// Both the starting size and the minimum size.
constexpr int kWidth = 801;
constexpr int kHeight = 616;
constexpr int kMinRows = 7;  // data rows shown even for a short list
constexpr int kPlayColumn = 5;
constexpr int kSaveColumn = 6;
// Always item 0 of `CbSongList`, so index 0 means the default list and indexes from 1 are `.lst`
// files.
const char* const kDefaultListItem = "원래 리스트";

QString fromStd(const std::string& s) { return QString::fromStdString(s); }
std::string toStd(const QString& s) { return s.toStdString(); }

QPushButton* button(QWidget* parent, const QString& text, const char* name, const QString& hint,
                    const QString& icon) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setFont(koreanFont(9));
  b->setIcon(loadIcon(icon));
  if (!hint.isEmpty()) b->setToolTip(hint);
  return b;
}

// Maps the text columns 1 to 4 to an entry's strings and gives null for any other column;
// `fillRow` shows null as an empty cell, and `cellEdited` only calls this for columns 1 to 4.
std::string* fieldOf(media::VideoEntry& e, int column) {
  switch (column) {
    case 1: return &e.singer;
    case 2: return &e.title;
    case 3: return &e.code;
    case 4: return &e.time;
  }
  return nullptr;
}

// Column 4 and any column not listed get the time width.
std::size_t widthOf(int column) {
  switch (column) {
    case 1: return media::kSingerWidth;
    case 2: return media::kTitleWidth;
    case 3: return media::kCodeWidth;
  }
  return media::kTimeWidth;
}

}  // namespace

// `entries_` copies `options_.entries` after `options_` is moved in, which is valid only because
// `options_` is declared before `entries_`.
SongListWindow::SongListWindow(Options options, QWidget* parent)
    : SkinnedWindow(QStringLiteral("재생 목록 관리"), kMainBarColour, kMainClientColour,
                    kMinimise | kMaximise | kClose, parent),
      options_(std::move(options)),
      entries_(options_.entries) {
  setObjectName(QStringLiteral("TFrmSongList"));
  setWindowModality(Qt::ApplicationModal);
  setFont(koreanFont(9));
  resize(kWidth, kHeight);
  setMinimumSize(kWidth, kHeight);
  setResizable(true);
  createControls();
  fillListChoice();
  fillGrid();
  // The first fill runs with `filling_` set, and the window starts out counting as unchanged.
  changed_ = false;
}

void SongListWindow::createControls() {
  buildToolbar();
  HygSongs = buildSongGrid();
  connectSongGrid();
  // A child of the header, drawn over column 0's header; `placeCheckAll` positions it on each
  // resize.
  CheckAll = new QCheckBox(HygSongs->horizontalHeader());
  CheckAll->setObjectName(QStringLiteral("CheckAll"));
  connect(CheckAll, &QCheckBox::clicked, this, &SongListWindow::CheckAllClick);
  buildStatusAndPlayer();
  BtnOk = button(this, QStringLiteral("확인"), "BtnOk", QString(), QStringLiteral("IMAGE_OK"));
  BtnSave = button(this, QStringLiteral("저장"), "BtnSave", QStringLiteral("리스트 저장"), QStringLiteral("IMAGE_SAVE"));
  // Only "확인" closes with `confirmed` true; the window's close button passes false.
  connect(BtnOk, &QPushButton::clicked, this, [this] { closeWindow(true); });
  connect(BtnSave, &QPushButton::clicked, this, [this] { saveList(); });
}

// Add and delete rows, the list choice, and the way to YouTube.
void SongListWindow::buildToolbar() {
  BtnAdd = button(this, QStringLiteral("행추가"), "BtnAdd", QStringLiteral("새곡 추가"), QStringLiteral("IMAGE_ADD"));
  BtnDel = button(this, QStringLiteral("삭제"), "BtnDel", QStringLiteral("곡삭제"), QStringLiteral("IMAGE_TRASH"));
  CbSongList = new QComboBox(this);
  CbSongList->setObjectName(QStringLiteral("CbSongList"));
  BtnYoutube = button(this, QStringLiteral("유튜브로"), "BtnYoutube", QStringLiteral("유튜브로 이동"),
                      QStringLiteral("IMAGE_YOUTUBE"));
  connect(BtnAdd, &QPushButton::clicked, this, &SongListWindow::BtnAddClick);
  connect(BtnDel, &QPushButton::clicked, this, &SongListWindow::BtnDelClick);
  // `activated` fires on user choices only, so the `setCurrentIndex` calls in `fillListChoice` and
  // `saveList` do not reload the list through here.
  connect(CbSongList, &QComboBox::activated, this, &SongListWindow::CbSongListChange);
  connect(BtnYoutube, &QPushButton::clicked, this, [this] {
    if (options_.openUrl) options_.openUrl(fromStd(media::searchUrl("")));
  });
}

QTableWidget* SongListWindow::buildSongGrid() {
  // Columns: 0 check, 1 singer, 2 title, 3 code, 4 time, 5 play, 6 save.
  auto* grid = new QTableWidget(0, 7, this);
  grid->setObjectName(QStringLiteral("HygSongs"));
  grid->setHorizontalHeaderLabels({QString(), QStringLiteral("가수"), QStringLiteral("곡명"),
                                   QStringLiteral("유튜브 코드"), QStringLiteral("재생시간"), QStringLiteral("▶"),
                                   QStringLiteral("저장")});
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(25);
  grid->horizontalHeader()->setFixedHeight(28);
  grid->horizontalHeader()->setSectionsClickable(true);
  grid->horizontalHeader()->setHighlightSections(false);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  grid->setIconSize(QSize(16, 16));
  // Column 0's 29 pixels match the width `placeCheckAll` centres the check box in.
  const int widths[] = {29, 200, 311, 84, 64, 32, 32};
  for (int c = 0; c < 7; ++c) grid->setColumnWidth(c, widths[c]);
  // The title takes what the other columns leave, whatever the window's size.
  grid->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  for (int c = 1; c <= 4; ++c)
    grid->horizontalHeaderItem(c)->setToolTip(QStringLiteral("여기를 클릭하면 정렬이 됩니다."));
  // Needed so that `MouseMove` reaches the event filter without a button held, which lets the
  // cursor change over the play and save cells.
  grid->viewport()->setMouseTracking(true);
  return grid;
}

// The filter looks at HygSongs: installed once it is set.
void SongListWindow::connectSongGrid() {
  // The viewport gets the mouse events and the grid itself gets the keys; `eventFilter` tells them
  // apart.
  HygSongs->viewport()->installEventFilter(this);
  HygSongs->installEventFilter(this);
  connect(HygSongs, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // `fillRow`/`fillGrid` set `filling_` while writing cells, so their own text changes are not
    // taken as user edits.
    if (!filling_) cellEdited(item->row(), item->column());
  });
  connect(HygSongs, &QTableWidget::cellClicked, this, &SongListWindow::cellClicked);
  connect(HygSongs, &QTableWidget::cellDoubleClicked, this, &SongListWindow::cellDoubleClicked);
  connect(HygSongs->horizontalHeader(), &QHeaderView::sectionClicked, this, &SongListWindow::headerClicked);
}

// A song's text columns preview it; on the rows past the list they edit a new song.
void SongListWindow::cellDoubleClicked(int row, int column) {
  if (column >= 1 && column < kPlayColumn && row < entryCount()) previewOrSearch(row);
}

void SongListWindow::buildStatusAndPlayer() {
  LblStatus = new QLabel(this);
  LblStatus->setObjectName(QStringLiteral("LblStatus"));
  LblStatus->setFrameShape(QFrame::StyledPanel);
  YouTubePlayer = new PlayerView(this);
}

void SongListWindow::resizeEvent(QResizeEvent* event) {
  SkinnedWindow::resizeEvent(event);
  // `resize` in the constructor runs before `createControls`, so the controls may not exist yet.
  if (!HygSongs) return;
  const int w = width(), h = height();
  BtnAdd->setGeometry(10, 36, 80, 26);
  BtnDel->setGeometry(92, 36, 70, 26);
  BtnYoutube->setGeometry(w - 100, 36, 90, 26);
  CbSongList->setGeometry(w - 270, 36, 166, 26);
  // The grid and the player share the height that the toolbar, status line and buttons leave. At
  // 616 high: player (616-128)/2 = 244, grid 616-68-22-244-44 = 238. The status line is at y 306,
  // the player runs from 328 to 572 and the buttons sit at 580.
  const int playerHeight = (h - 36 - 30 - 40 - 22) / 2;
  const int gridHeight = h - 68 - 22 - playerHeight - 44;
  HygSongs->setGeometry(10, 66, w - 20, gridHeight);
  LblStatus->setGeometry(10, 66 + gridHeight + 2, w - 20, 20);
  YouTubePlayer->setGeometry(10, 66 + gridHeight + 24, w - 20, playerHeight);
  BtnOk->setGeometry((w - 80) / 2, h - 36, 80, 28);
  BtnSave->setGeometry(w - 100, h - 36, 90, 28);
  placeCheckAll();
}

void SongListWindow::placeCheckAll() {
  const int size = 16;
  // Centres a 16-pixel box in column 0 (29 wide) and the header (28 high): x = 6+2 = 8, y = 6.
  CheckAll->setGeometry((29 - size) / 2 + 2, (28 - size) / 2, size + 4, size);
}

bool SongListWindow::execModal() {
  // Reset before the loop so that a close by any path other than "확인" gives false.
  confirmed_ = false;
  runModal(HygSongs);
  return confirmed_;
}

std::string SongListWindow::chosenSongList() const {
  // Index 0 (the default list) and -1 (nothing chosen) both give an empty name.
  return CbSongList->currentIndex() > 0 ? toStd(CbSongList->currentText()) : std::string();
}

SongListWindow::Answer SongListWindow::ask(const QString& text) {
  QMessageBox box(QMessageBox::Information, messageTitle(this), text, QMessageBox::NoButton, this);
  box.setTextFormat(Qt::PlainText);
  box.setObjectName(QStringLiteral("MessageBox"));
  QPushButton* yes = box.addButton(QStringLiteral("예(&Y)"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("아니요(&N)"), QMessageBox::NoRole);
  QPushButton* cancel = box.addButton(QStringLiteral("취소"), QMessageBox::RejectRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == yes) return Yes;
  // Escape and any other way of closing the box count as Cancel.
  return box.clickedButton() == no ? No : Cancel;
}

// ------------------------------------------------------------ list choice

void SongListWindow::fillListChoice() {
  CbSongList->clear();
  CbSongList->addItem(QString::fromUtf8(kDefaultListItem));
  for (const std::string& name : media::listFileNames(options_.folder)) CbSongList->addItem(fromStd(name));
  // A remembered list that is no longer in the folder makes `findText` give -1, so nothing is
  // chosen.
  const int chosen = options_.songList.empty() ? 0 : CbSongList->findText(fromStd(options_.songList));
  CbSongList->setCurrentIndex(chosen);
}

void SongListWindow::CbSongListChange(int index) {
  readList(index);
  fillGrid();
}

void SongListWindow::readList(int index) {
  // Covers index 0 and -1; both load the default list.
  if (index <= 0) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    entries_ = media::loadDefaultVideoList();
    QApplication::restoreOverrideCursor();
    return;
  }
  auto list = media::readListFile(base::joinPath(options_.folder, toStd(CbSongList->itemText(index))));
  // A file that cannot be read leaves an empty list and shows a warning.
  entries_ = list ? std::move(*list) : std::vector<media::VideoEntry>{};
  if (!list) showWarning(this, QStringLiteral("'%1' 목록을 읽을 수 없습니다.").arg(CbSongList->itemText(index)));
}

// ------------------------------------------------------------ grid

void SongListWindow::fillGrid() {
  filling_ = true;
  // At least `kMinRows` rows; rows past the entries are blank, and typing in one creates an entry.
  HygSongs->setRowCount(std::max(kMinRows, entryCount()));
  // Every check is cleared on each rebuild, blank rows included, so the check state never outlives
  // a change to the list.
  checks_.assign(HygSongs->rowCount(), false);
  for (int r = 0; r < HygSongs->rowCount(); ++r) fillRow(r);
  CheckAll->setChecked(false);
  BtnDel->setEnabled(!entries_.empty());
  filling_ = false;
}

void SongListWindow::fillRow(int row) {
  // Restores the caller's flag afterwards, so a call from inside `fillGrid` does not clear
  // `filling_` early.
  const bool wasFilling = filling_;
  filling_ = true;
  const bool isEntry = row < entryCount();
  auto cell = [this, row](int column) {
    QTableWidgetItem* item = HygSongs->item(row, column);
    if (!item) {
      item = new QTableWidgetItem;
      HygSongs->setItem(row, column, item);
    }
    return item;
  };
  QTableWidgetItem* check = cell(0);
  // Only enabled: the check, play and save cells can be neither edited nor selected, but still
  // deliver clicks.
  check->setFlags(Qt::ItemIsEnabled);
  check->setIcon(isEntry ? loadIcon(checks_[row] ? QStringLiteral("IMAGE_CHECKCLICK") : QStringLiteral("IMAGE_CHECK"))
                         : QIcon());
  for (int c = 1; c <= 4; ++c) {
    const std::string* text = isEntry ? fieldOf(entries_[row], c) : nullptr;
    cell(c)->setText(text ? fromStd(*text) : QString());
  }
  QTableWidgetItem* play = cell(kPlayColumn);
  play->setFlags(Qt::ItemIsEnabled);
  play->setIcon(isEntry ? loadIcon(QStringLiteral("IMAGE_PLAY")) : QIcon());
  QTableWidgetItem* save = cell(kSaveColumn);
  save->setFlags(Qt::ItemIsEnabled);
  // The save icon needs a code as stored, while `cellClicked` also trims it before starting a
  // save.
  const bool canSave = isEntry && !entries_[row].code.empty();
  save->setIcon(canSave ? loadIcon(QStringLiteral("IMAGE_SAVE")) : QIcon());
  save->setToolTip(canSave ? QStringLiteral("Mp3 또는 Mp4 파일로 저장") : QString());
  filling_ = wasFilling;
}

void SongListWindow::cellEdited(int row, int column) {
  if (column < 1 || column > 4 || row < 0) return;
  // All seven items of every row exist, because `fillRow` creates missing ones.
  const std::string text = base::trim(toStd(HygSongs->item(row, column)->text()));
  if (text.empty()) {
    // On a blank row this simply leaves the row empty, and no entry is created.
    fillRow(row);  // an emptied cell keeps the entry's value
    return;
  }
  // An edit on any row past the list appends one entry at the end. With 2 entries, typing in row 5
  // adds entry 2, and the rebuild shows it on row 2.
  const bool isNew = row >= entryCount();
  if (isNew) {
    media::VideoEntry e;
    e.key = media::nextEntryKey(entries_);
    entries_.push_back(std::move(e));
  }
  // Stores the text cut to the column's CP949 width.
  media::VideoEntry& e = isNew ? entries_.back() : entries_[row];
  *fieldOf(e, column) = base::cutToCp949Width(text, widthOf(column));
  // The time column also sets the numeric duration parsed from the text.
  if (column == 4) e.duration = media::durationOf(text);
  changed_ = true;
  if (isNew) {
    // A new song started from the title, code or time column gets the default singer.
    if (base::trim(e.singer).empty()) e.singer = media::kDefaultSinger;
    const int newRow = entryCount() - 1;
    // Filled from the edited item's own signal: rebuild once the edit is over.
    QMetaObject::invokeMethod(this, [this, newRow, column] {
      fillGrid();
      HygSongs->setCurrentCell(newRow, column);
    }, Qt::QueuedConnection);
  } else {
    fillRow(row);
  }
}

// Used before reading `entries_` (add, validate, close). Afterwards, `sendPostedEvents` runs the
// queued rebuild from `cellEdited` at once, so the grid and the list agree.
void SongListWindow::applyCurrentCell() {
  // Commits an editor that is still open, which runs cellEdited.
  if (QWidget* editor = HygSongs->indexWidget(HygSongs->currentIndex())) {
    QMetaObject::invokeMethod(HygSongs, "commitData", Q_ARG(QWidget*, editor));
    QMetaObject::invokeMethod(HygSongs, "closeEditor", Q_ARG(QWidget*, editor),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
  }
  QApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void SongListWindow::BtnAddClick() {
  applyCurrentCell();
  // Lets the commit's effects settle before the row count is read.
  QCoreApplication::processEvents();
  // The new row goes after every row, blank ones included; an edit there still appends to the end
  // of `entries_`.
  const int row = HygSongs->rowCount();
  HygSongs->setRowCount(row + 1);
  checks_.push_back(false);
  fillRow(row);
  HygSongs->scrollToItem(HygSongs->item(row, 1));
  HygSongs->setCurrentCell(row, 1);
  HygSongs->editItem(HygSongs->item(row, 1));
}

void SongListWindow::BtnDelClick() {
  std::vector<int> rows;
  // The checked entries are deleted, or else the current row if it holds an entry.
  for (int r = 0; r < entryCount(); ++r)
    if (checks_[r]) rows.push_back(r);
  if (rows.empty()) {
    const int current = HygSongs->currentRow();
    if (current >= 0 && current < entryCount()) rows.push_back(current);
  }
  if (!rows.empty()) {
    const QString question = rows.size() == 1
                                 ? QStringLiteral("'%1' 목록을 삭제하시겠습니까?").arg(fromStd(entries_[rows[0]].title))
                                 : QStringLiteral("'목록 %1개'를 삭제하시겠습니까?").arg(rows.size());
    if (ask(question) == Yes) {
      // Erasing from the highest index down keeps the lower indexes valid: for rows {1, 3}, 3 goes
      // first and then 1.
      for (auto it = rows.rbegin(); it != rows.rend(); ++it) entries_.erase(entries_.begin() + *it);
      changed_ = true;
      fillGrid();
    }
  }
  // Checks are cleared whether or not the deletion was confirmed.
  CheckAll->setChecked(false);
  std::fill(checks_.begin(), checks_.end(), false);
  for (int r = 0; r < HygSongs->rowCount(); ++r) fillRow(r);
}

void SongListWindow::CheckAllClick(bool checked) {
  // Only entry rows; blank rows stay unchecked.
  for (int r = 0; r < entryCount(); ++r) {
    checks_[r] = checked;
    fillRow(r);
  }
}

void SongListWindow::cellClicked(int row, int column) {
  if (row < 0 || row >= entryCount()) return;
  if (column == 0) {
    checks_[row] = !checks_[row];
    // Unchecking any row also clears the "all" box.
    if (!checks_[row] && CheckAll->isChecked()) CheckAll->setChecked(false);
    fillRow(row);
  } else if (column == kPlayColumn) {
    previewOrSearch(row);
  } else if (column == kSaveColumn && !base::trim(entries_[row].code).empty()) {
    startVideoSave(row);
  }
}

void SongListWindow::previewOrSearch(int row) {
  if (row < 0 || row >= entryCount()) return;
  const media::VideoEntry& e = entries_[row];
  if (!base::trim(e.code).empty()) {
    // Stopping first replaces the old page even when the same code is shown again.
    YouTubePlayer->stopPlayer();
    YouTubePlayer->showVideo(fromStd(e.code));
    LblStatus->setText(fromStd(media::songItemText(e)));
  } else if (options_.openUrl) {
    // An entry without a code searches the site by its title and singer.
    options_.openUrl(fromStd(media::searchUrl(e.title + " " + e.singer)));
  }
}

void SongListWindow::headerClicked(int column) {
  // Only singer, title and time sort; other header clicks do nothing.
  media::SortColumn by;
  switch (column) {
    case 1: by = media::SortColumn::Singer; break;
    case 2: by = media::SortColumn::Title; break;
    case 4: by = media::SortColumn::Time; break;
    default: return;
  }
  // Each column keeps its own sign, starting at 1, and the sign flips after each sort, so clicks
  // on the same column alternate the direction.
  media::sortEntries(entries_, by, sortSigns_[column] > 0);
  sortSigns_[column] = -sortSigns_[column];
  fillGrid();
  HygSongs->scrollToTop();
}

// Rows are swapped by pressing on one and letting go over another; the
// pointer is a hand over the play and save cells of entries.
bool SongListWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == HygSongs && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // An open editor gets the keys itself, so this is the grid's own Enter.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Enter moves one column right up to the code column and stays put from there on. It is
      // swallowed in every case.
      if (HygSongs->currentColumn() < 3) HygSongs->setCurrentCell(HygSongs->currentRow(), HygSongs->currentColumn() + 1);
      return true;
    }
  }
  if (watched != HygSongs->viewport()) return SkinnedWindow::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const int row = HygSongs->rowAt(mouse->position().toPoint().y());
      // A press outside the entries gives -1, which rules out a drag.
      dragRow_ = row >= 0 && row < entryCount() ? row : -1;
      dragStart_ = mouse->position().toPoint();
      dragging_ = false;
      break;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint pos = mouse->position().toPoint();
      // The drag starts only after a 4-pixel move with the left button held.
      if (dragRow_ >= 0 && (mouse->buttons() & Qt::LeftButton) &&
          (pos - dragStart_).manhattanLength() >= 4)
        dragging_ = true;
      const int row = HygSongs->rowAt(pos.y()), column = HygSongs->columnAt(pos.x());
      // `>= kPlayColumn` covers both the play column and the save column.
      const bool hand = dragging_ || (row >= 0 && row < entryCount() && column >= kPlayColumn);
      HygSongs->viewport()->setCursor(dragging_ ? Qt::DragMoveCursor : hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
      if (dragging_) return true;  // no selection sweep while dragging
      break;
    }
    case QEvent::MouseButtonRelease: {
      const bool dropped = dragging_;
      const int from = dragRow_;
      dragging_ = false;
      dragRow_ = -1;
      // Without a drag the release goes on to the grid, so ordinary clicks still work.
      if (!dropped) break;
      HygSongs->viewport()->setCursor(Qt::ArrowCursor);
      // `rowAt` gives -1 below the last row; `swapEntries` decides whether `from` and `to` can be
      // swapped, and nothing is redrawn when it refuses.
      const int to = HygSongs->rowAt(static_cast<QMouseEvent*>(event)->position().toPoint().y());
      if (media::swapEntries(entries_, from, to)) {
        fillGrid();
        HygSongs->setCurrentCell(to, 1);
      }
      // After a drag the release is swallowed, so the grid does not also treat it as a click.
      return true;
    }
    default:
      break;
  }
  return SkinnedWindow::eventFilter(watched, event);
}

// ------------------------------------------------------------ saving and closing

bool SongListWindow::validate() {
  // Commits an open editor first. The first entry with a missing field gets a warning, and the
  // cursor moves to that field's cell.
  if (!entries_.empty()) applyCurrentCell();
  const auto missing = media::firstMissingField(entries_);
  if (!missing) return true;
  showWarning(this, fromStd(missing->message));
  HygSongs->setCurrentCell(missing->entry, missing->column);
  HygSongs->setFocus();
  return false;
}

bool SongListWindow::saveList() {
  if (!validate()) return false;
  QFileDialog dialog(this, QStringLiteral("리스트 저장"), fromStd(options_.folder),
                     QStringLiteral("재생 목록 (*.lst)"));
  dialog.setObjectName(QStringLiteral("DlgSaveList"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("lst"));
  dialog.selectFile(fromStd(media::proposedListName(options_.folder)));
  // A cancelled dialog leaves the list and `changed_` as they were.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  // Lists live in the program folder whatever folder was chosen.
  const std::string name = media::listFileNameOf(toStd(QFileInfo(dialog.selectedFiles().first()).fileName()));
  if (name.empty() || !media::writeListFile(base::joinPath(options_.folder, name), entries_)) {
    showWarning(this, QStringLiteral("목록을 저장하지 못했습니다."));
    return false;
  }
  // A new file name is added to the choice. The list is then read back from the file, so the grid
  // shows what was written.
  int index = CbSongList->findText(fromStd(name));
  if (index < 0) {
    CbSongList->addItem(fromStd(name));
    index = CbSongList->count() - 1;
  }
  CbSongList->setCurrentIndex(index);
  readList(index);
  fillGrid();
  changed_ = false;
  LblStatus->setText(QStringLiteral("'%1'에 저장했습니다.").arg(fromStd(name)));
  return true;
}

void SongListWindow::closeButtonClicked() { closeWindow(false); }

// ------------------------------------------------------------ video saving

int SongListWindow::savesRunning() const {
  // Released saves leave a null slot in `saves_`; only slots still holding a saver count.
  return static_cast<int>(std::count_if(saves_.begin(), saves_.end(), [](const RunningSave& s) { return s.save != nullptr; }));
}

// `seqId` is the index in `saves_`. It gives null for an index out of range or a slot already
// released.
SongListWindow::RunningSave* SongListWindow::runningSave(int seqId) {
  if (seqId < 0 || seqId >= static_cast<int>(saves_.size()) || !saves_[seqId].save) return nullptr;
  return &saves_[seqId];
}

void SongListWindow::startVideoSave(int row) {
  // The entry is copied, so what follows does not depend on `entries_` staying unchanged.
  const media::VideoEntry entry = entries_[row];
  const std::string code = base::trim(entry.code);
  // Only one save per trimmed code can run at a time.
  for (const RunningSave& s : saves_) {
    if (s.save && s.save->YouTube() == code) {
      showWarning(this, QStringLiteral("저장이 진행중입니다."));
      return;
    }
  }
  // Yes saves Mp3 into the music folder, No saves Mp4 into the video folder, and Cancel does
  // nothing.
  const Answer answer = ask(QStringLiteral("음성 파일 형식 Mp3로 저장하시겠습니까?"));
  if (answer == Cancel) return;
  const bool mp3 = answer == Yes;
  if (!saveHost_)
    saveHost_ = options_.makeSaveHost ? options_.makeSaveHost() : std::make_unique<platform::ConverterHost>();
  // The slot index is stable because slots are only emptied, never removed, until `releaseSave`
  // clears the whole vector once no save is left. Numbering then restarts at 0.
  const int seqId = static_cast<int>(saves_.size());
  RunningSave running;
  running.save = std::make_unique<media::VideoSaver>(*saveHost_, seqId, code, options_.saveSites, options_.saveTiming);
  running.title = fromStd(media::saveTitle(entry));
  bindSave(*running.save);
  const QString title = running.title;
  saves_.push_back(std::move(running));
  // The expected file name is put on the clipboard.
  if (mp3) QGuiApplication::clipboard()->setText(QStringLiteral("%1.mp3").arg(title));
  if (options_.busy)
    options_.busy(true, title.isEmpty() ? QStringLiteral("유튜브 파일을 저장합니다.")
                                        : QStringLiteral("'%1' 유튜브 파일을 저장합니다.").arg(title));
  // Started only after the saver is in `saves_`, so its callbacks can already find it through
  // `runningSave`.
  saves_.back().save->StartSave(media::watchUrl(code), mp3, mp3 ? options_.musicFolder : options_.videoFolder,
                                toStd(title));
}

// The save's events arrive from its page's events and timers; anything that
// waits for the user or frees the save runs after them.
void SongListWindow::bindSave(media::VideoSaver& save) {
  save.OnAlarm = [this](media::VideoSaver& s) {
    // Queued, so the modal format choice does not run inside the saver's own event.
    QMetaObject::invokeMethod(this, [this, seqId = s.SeqId] { offerFormats(seqId); }, Qt::QueuedConnection);
  };
  save.OnStatus = [this](media::VideoSaver&, const std::string& text, bool balloon) {
    showSaveStatus(fromStd(text), balloon);
  };
  save.OnMessage = [this](media::VideoSaver& s, const std::string& text) {
    if (options_.busy) options_.busy(false, QString());
    const QString message = fromStd(text);
    if (options_.notice) options_.notice(message.split(QStringLiteral("\r\n")));
    showSaveStatus(QString(message).replace(QStringLiteral("\r\n"), QStringLiteral(" ")), true);
    // Each end message and each completion releases the save; the release itself is deferred by
    // `releaseSave`.
    releaseSave(s.SeqId);
  };
  save.OnDone = [this](media::VideoSaver& s, const std::string& path) {
    showSaveStatus(QStringLiteral("유튜브 저장이 완료되었습니다. (%1)").arg(fromStd(path)), false);
    if (options_.busy) options_.busy(false, QString());
    releaseSave(s.SeqId);
  };
}

void SongListWindow::offerFormats(int seqId) {
  RunningSave* running = runningSave(seqId);
  // Ignored when the save was released, or has left the `FormatsOffered` state, before the queued
  // call ran.
  if (!running || running->save->state() != media::SaveState::FormatsOffered) return;
  raise();
  activateWindow();
  QStringList items;
  for (const std::string& line : running->save->Lines()) items << QStringLiteral("[MP4] %1").arg(fromStd(line));
  const QString caption = running->title.isEmpty() ? QStringLiteral("파일 종류 선택")
                                                   : QStringLiteral("'%1' 파일 종류 선택").arg(running->title);
  FormatSelectWindow select(caption, items, this);
  const int chosen = select.execModal();
  running = runningSave(seqId);  // the window may have gone meanwhile
  if (!running) return;
  if (chosen < 0) {
    // Nothing chosen: the save ends and the video can be saved again.
    if (options_.busy) options_.busy(false, QString());
    showSaveStatus(QStringLiteral("유튜브 저장을 취소하였습니다."), false);
    releaseSave(seqId);
    return;
  }
  // The clipboard gets the Mp4 file name before the chosen format is handed to the saver.
  QGuiApplication::clipboard()->setText(QStringLiteral("%1.mp4").arg(running->title));
  running->save->ChooseFormat(chosen);
}

void SongListWindow::showSaveStatus(const QString& text, bool balloon) {
  LblStatus->setText(text);
  if (balloon && options_.balloon) options_.balloon(text);
}

void SongListWindow::releaseSave(int seqId) {
  // Deferred by 100 ms, so a saver is not destroyed inside its own callback. The bounds check
  // covers a vector already cleared by an earlier release.
  QTimer::singleShot(100, this, [this, seqId] {
    if (seqId < static_cast<int>(saves_.size())) saves_[seqId].save.reset();
    if (savesRunning() == 0) saves_.clear();
  });
}

void SongListWindow::closeWindow(bool confirmed) {
  // Commits an open editor so that its edit counts toward `changed_`.
  applyCurrentCell();
  if (changed_) {
    const Answer answer = ask(QStringLiteral("바뀐 내용을 저장하시겠습니까?"));
    if (answer == Cancel) return;
    if (answer == Yes && !saveList()) return;  // stays open at the cell or after a cancelled dialog
  }
  // Saves end with the window: a file still arriving would be lost unasked.
  if (savesRunning() > 0 &&
      ask(QStringLiteral("유튜브 파일을 저장하는 중입니다. 창을 닫으면 저장이 취소됩니다.\n닫으시겠습니까?")) != Yes)
    return;
  // The player is stopped, and `confirmed_` is set before `close()`, so `execModal` returns the
  // right answer.
  YouTubePlayer->stopPlayer();
  confirmed_ = confirmed;
  close();
}

}  // namespace ui
