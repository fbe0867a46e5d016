// The recurrence window "반복 설정" (RecurrenceWindow): composes an RRULE with check
// boxes.  The event window opens it below its repeat box.
#pragma once

#include <QPoint>
#include <optional>
#include <string>

#include "base/datetime.h"
#include "ui/common/skinned_window.h"
#include "views/recurrence_choice.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QWidget;

namespace ui {

class RecurrenceWindow : public SkinnedWindow {
  Q_OBJECT
 public:
  // Opens on the event's rule when the controls can hold it, else on the
  // monthly defaults for `start`.
  RecurrenceWindow(base::DateTime start, bool timed, const std::string& currentRule, QWidget* parent = nullptr);

  // What the boxes say now, and the rule they compose.
  views::RecurrenceChoice choice() const;
  std::string rule() const;
  QString statusText() const;
  // True once "확인(&O)" (or Enter) closed the window.
  bool accepted() const { return accepted_; }

 private:
  void buildTopPanel();
  void buildDailyPanel();
  void buildWeeklyPanel();
  void buildMonthlyPanel();
  void buildYearlyPanel();
  void buildDayGrids();
  QCheckBox* addBox(QWidget* parent, const QString& objectName, const QString& caption);
  void showChoice(const views::RecurrenceChoice& choice);
  void tabSelected(int index);
  void endOptionChanged();
  void updateLinkedBoxes();
  void ordinalGridClicked();
  void dayGridClicked();
  void rebuild();
  void confirm();

  base::DateTime start_;
  bool timed_;
  bool accepted_ = false;
  bool showing_ = false;  // boxes are being set from a choice: no linking, one rebuild

  QDateEdit* DateStart = nullptr;
  QLabel* LbInterval = nullptr;
  QLineEdit* EdInterval = nullptr;
  QLabel* LbIntervalUnit = nullptr;
  QComboBox* CbOptions = nullptr;
  QLineEdit* EdCount = nullptr;
  QLabel* LbCount = nullptr;
  QDateEdit* DateFinal = nullptr;
  QLabel* LbFinal = nullptr;
  QTabBar* MDTabSet = nullptr;
  QWidget* PnDaily = nullptr;
  QWidget* PnWeekly = nullptr;
  QWidget* PnMonthly = nullptr;
  QWidget* PnYearly = nullptr;
  QWidget* PnDays = nullptr;
  QCheckBox* ChkDailyMonth[12] = {};
  QCheckBox* ChkWeeky[7] = {};
  QCheckBox* ChkMonthWeek[7] = {};
  QCheckBox* ChkMonthADay = nullptr;
  QCheckBox* ChkMonthLast = nullptr;
  QLineEdit* EdMonth = nullptr;
  QCheckBox* ChkMonthLeft[35] = {};
  QCheckBox* ChkMonthRight[35] = {};
  QCheckBox* ChkMonthDay[31] = {};
  QCheckBox* ChkMonthDayLast[31] = {};
  QCheckBox* ChkYearMonth[12] = {};
  QCheckBox* ChkWeek[7] = {};
  QCheckBox* ChkYear = nullptr;
  QCheckBox* ChkYearLast = nullptr;
  QLineEdit* EdWeekTh = nullptr;
  QLabel* StatusBar = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnCancel = nullptr;
};

// Opens the window modally at `at` (screen coordinates) for an event starting
// at `start`; `timed` says whether the event has times (an end date "까지" then
// covers that whole local day).  `currentRule` is the event's rule line, shown
// in the controls when they can hold it.  Returns the composed rule
// ("RRULE:..."; a frequency alone such as "RRULE:FREQ=DAILY" is a rule too),
// or nothing when the window was closed without "확인(&O)" (the event keeps
// its rule).
std::optional<std::string> editRecurrence(QWidget* owner, QPoint at, base::DateTime start, bool timed,
                                          const std::string& currentRule);

}  // namespace ui
