// The diary manager "다이어리 관리": every entry in a list (newest first),
// a search by words whose hits are highlighted in the chosen entry's text,
// and saving and deleting entries.  Closing it with "확인" or a double click
// hands the chosen entry's date to the diary window.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/datetime.h"
#include "diary/diary.h"
#include "ui/common/skinned_window.h"

class QLineEdit;
class QPushButton;
class QTableWidget;
class QTextEdit;
class QToolButton;

namespace ui {

class DiaryManagerWindow : public SkinnedWindow {
  Q_OBJECT
 public:
  // Reads the entries of `diaryFolder` (rebuilding header.dat when needed)
  // and applies `searchText`.
  DiaryManagerWindow(const std::string& diaryFolder, const QString& searchText, const QColor& bar,
               QWidget* parent = nullptr);

  // Shows the manager modally; the chosen entry's date when it was closed
  // with "확인" or a double click and the list is not empty.
  std::optional<base::DateTime> execModal();

  // Lists the entries whose one line holds every word of the text (all
  // entries for an empty text).
  void search(const QString& text);
  // The listed entries, in list order.
  const std::vector<diary::Entry>& shownEntries() const { return shown_; }
  // "저장": saves the editor's text for the chosen entry; false when nothing was saved.
  bool saveCurrent();
  // "삭제": the checked entries, or the chosen one when none is checked.
  void deleteEntries();
  bool isTextModified() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void createControls();
  void placeControls();
  void fillRows();
  void setRowTexts(int row);
  void rowChosen(int row);
  void showEntry(int row);
  void highlightWords();
  void finish(bool choose);
  int currentRow() const;

  diary::DiaryFolder folder_;
  std::vector<diary::Entry> all_;
  std::vector<diary::Entry> shown_;
  std::vector<std::string> words_;
  int entryRow_ = -1;     // the row whose text the editor holds
  QString loadedText_;    // that text as stored
  bool entryDamaged_ = false;
  bool choosing_ = false;
  std::optional<base::DateTime> chosen_;

  QTableWidget* GrdDiary = nullptr;
  QLineEdit* EdSearch = nullptr;
  QToolButton* BtnSearch = nullptr;
  QPushButton* BtnDelete = nullptr;
  QPushButton* BtnSave = nullptr;
  QTextEdit* MmText = nullptr;
  QPushButton* BtnOk = nullptr;
};

}  // namespace ui
