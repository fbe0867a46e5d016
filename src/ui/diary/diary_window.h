// The diary window "나의 일기장": a large month calendar in the month's
// colour whose days carry their entry marks and a diary mark, the chosen
// day's schedule, a year and month picker, the editor of the day's diary
// text with "저장", and "찾기", which opens the diary manager.
#pragma once

#include <QPixmap>
#include <functional>
#include <optional>
#include <string>

#include "base/datetime.h"
#include "diary/diary.h"
#include "ui/common/skinned_window.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace gsync {
class CacheStore;
}

namespace ui {

class DiaryGrid;
class MonthSource;
class DiaryPicture;
class DiaryPicker;

// The month colours of the text resource CALENDAR_COLOR ("sun", "sat", "1"
// ... "12"); a grey for a name the resource lacks.
QColor calendarColour(const QString& name);

class DiaryWindow : public SkinnedWindow {
  Q_OBJECT
 public:
  static constexpr int kWidth = 555;
  static constexpr int kHeight = 697;
  static constexpr int kEditorLimit = 300;  // characters
  using StoreGetter = std::function<gsync::CacheStore*()>;

  // `source` gives the month's entries (not owned; may be null), `store` the
  // cache store whose cached items describe them in the schedule pane.
  DiaryWindow(const std::string& diaryFolder, MonthSource* source, StoreGetter store = {},
            QWidget* parent = nullptr);
  ~DiaryWindow() override;

  // Shows the window modally (the diary folder is created first) until it
  // is closed.
  void execModal();

  // Leaves the shown day (asking about its edited text) and shows `date`;
  // false when the user stayed.
  bool goToDate(base::DateTime date);
  base::DateTime shownDate() const { return shown_; }
  // The colour of the shown month, and the colours derived from it.
  QColor monthColour() const { return monthColour_; }
  QColor captionColour() const;
  QColor paneColour() const;

  // "저장": saves the editor's text for the shown day (asking first about
  // characters CP949 cannot keep); false when nothing was saved.
  bool saveText();
  bool isTextModified() const;
  // "찾기": opens the manager with the search text.
  void find();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void repaintBackground() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void createControls();
  DiaryPicture* buildPicture();
  void buildNavigationButtons();
  void stepMonths(int years, int months);
  DiaryPicker* buildPicker();
  void buildSearchRow(int row);
  QPlainTextEdit* buildDiaryEditor(int top);
  void showDate(base::DateTime date);
  void paintPicture();
  void loadDay();
  void fillSchedulePane(int cell);
  void dayClick(int cell);
  void pictureClicked(const QPoint& pos);
  void openPicker(bool years);
  void pickerChosen(int value);
  void limitEditor();

  diary::DiaryFolder folder_;
  MonthSource* source_ = nullptr;
  StoreGetter store_;
  base::DateTime shown_ = 0;
  QColor monthColour_;
  QString savedText_;  // the shown day's text as stored
  bool dayDamaged_ = false;
  bool pickingYears_ = false;
  QString lastEditorText_;
  QPixmap frame_;

  DiaryPicture* ImgCal = nullptr;
  DiaryGrid* SgDate = nullptr;
  DiaryPicker* PnlPicker = nullptr;
  QPlainTextEdit* MmDaily = nullptr;
  QAbstractButton* BtnPrevYear = nullptr;
  QAbstractButton* BtnNextYear = nullptr;
  QAbstractButton* BtnPrevMonth = nullptr;
  QAbstractButton* BtnNextMonth = nullptr;
  QPushButton* BtnToday = nullptr;
  QLabel* LblSearch = nullptr;
  QLineEdit* EdSearch = nullptr;
  QPushButton* BtnFind = nullptr;
  QPushButton* BtnSave = nullptr;
  QPlainTextEdit* MmDiary = nullptr;
  QPushButton* BtnOk = nullptr;
};

// The twelve years of the year picker for the shown and the current year.
int firstPickerYear(int shownYear, int currentYear);

}  // namespace ui
