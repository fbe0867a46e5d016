// The event window "이벤트 추가" (EventWindow): creates an event in a calendar or
// changes one read from its list's item file, and sends the change to Google
// through the session.  The body comes from gsync::eventBody; local
// attributes (category, lunar date, payment day) follow only an accepted
// write.  In lunar mode the event is a one-day anniversary on this year's
// solar day of its lunar date (next year's once it has passed); the upkeep
// moves it on every year.
#pragma once

#include <QPoint>
#include <functional>
#include <optional>
#include <string>

#include "app/event_extra.h"
#include "base/datetime.h"
#include "sync/cache_text.h"
#include "sync/event_body.h"
#include "ui/common/skinned_window.h"
#include "ui/common/time_zone_field.h"
#include "views/event_form.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace gsync {
class CacheStore;
class GoogleSession;
struct ItemRecord;
}  // namespace gsync

namespace ui {

// The rule editor: owner, position, start, timed, current rule.
using RuleEditor = std::function<std::optional<std::string>(QWidget*, QPoint, base::DateTime, bool,
                                                            const std::string&)>;

struct EventWindowContext {
  gsync::GoogleSession* session = nullptr;
  gsync::CacheStore* store = nullptr;
  std::string myName;
  // Runs a request with the program's wait and error display; false when it failed.
  std::function<bool(const std::function<void()>&)> runRequest;
  // Yes/No question (the 412 answer): true to overwrite.
  std::function<bool(QWidget*, const QString&)> ask;
  // Called after a refused conditional write when the user chose to reload.
  std::function<void(const std::string& listId)> reload;
  RuleEditor ruleEditor;  // empty: ui::editRecurrence
  // A refusal of what was typed (Korean text); empty: ui::showWarning.
  std::function<void(QWidget*, const QString&)> refuse;
  // Opens the compose window for the attendees' addresses with a text;
  // empty: the "문자" button stays off.
  std::function<void(QWidget*, const std::vector<std::string>& emails, const std::string& text)> sendSms;
  // The attendee picker: owner, current attendee text; the new text after
  // OK, nothing when closed.  Empty: ui::pickAttendees.
  std::function<std::optional<QString>(QWidget*, const QString&)> pickAttendees;
};

class ColourRow;

class EventWindow : public SkinnedWindow {
  Q_OBJECT
 public:
  // `item` null: a new event in `calendarId` starting at `start`; `lunar`
  // opens it in lunar mode.
  EventWindow(EventWindowContext context, const std::string& calendarId, const gsync::ItemRecord* item,
            base::DateTime start, QWidget* parent = nullptr, bool lunar = false);

  // OK: builds the body, sends it and closes when Google accepted it.
  // Returns true when the change was accepted.
  bool confirm();
  bool accepted() const { return accepted_; }

 private:
  void build();
  void fillCalendars(const std::string& calendarId);
  void readEvent(const gsync::Json& event);
  void setStart(base::DateTime start, bool allDay);
  void updateOk();
  void updateTimes();
  void repeatToggled(bool on);
  void buildReminderGrid(int& row, QGridLayout* grid);
  void buildDayCounter(int& row, QGridLayout* grid);
  void readWhen(const gsync::Json& event);
  void readRule(const gsync::Json& event);
  void readReminders(const gsync::Json& event);
  QLabel* addLabel(QGridLayout* grid, int row, const QString& text);
  void buildTitleRows(int& row, QGridLayout* grid);
  void buildWhenRows(int& row, QGridLayout* grid);
  void connectWhenRows();
  void buildKindRow(int& row, QGridLayout* grid);
  void buildRepeatRows(int& row, QGridLayout* grid);
  void buildAttendeeRow(int& row, QGridLayout* grid);
  void buildDescriptionAndButtons(int& row, QGridLayout* grid);
  void showReminders();
  void reminderEdited(QTableWidgetItem* cell);
  void reminderClicked(int row, int column);
  void titleEdited();
  void openTimeDial();
  void calendarChanged();
  void setLunarMode(bool lunar);
  void lunarDateChanged();
  void openDayCounter();
  void sendSmsToAttendees();
  void countDays();
  void refuse(const QString& text);
  void pickAttendees();
  // The calendar's display name: the account's name for its own calendar.
  std::string calendarName(const std::string& id, const std::string& name) const;
  // Local attributes of the accepted event (lunar date, payment day).
  void keepExtra(const std::string& eventId, int category, bool lunar, base::DateTime date);
  void commitReminderEdit();
  std::vector<std::string> attendeeAddresses() const;
  std::optional<gsync::EventDraft> draftFromFields();
  app::EventExtra localAttributes() const;

  EventWindowContext context_;
  const gsync::ItemRecord* item_ = nullptr;
  std::string itemId_, itemListId_;
  std::optional<gsync::Json> cached_;
  std::string rule_;
  bool accepted_ = false;
  bool sending_ = false;
  bool lunar_ = false;
  bool fillingReminders_ = false;
  views::ReminderGrid reminders_;
  std::vector<bool> smsReminders_;  // rows read as "sms", sent as popups

  QLineEdit* name_ = nullptr;
  QComboBox* calendar_ = nullptr;
  QLineEdit* place_ = nullptr;
  QDateEdit* dateStart_ = nullptr;
  QDateEdit* dateFinal_ = nullptr;
  QComboBox* startTime_ = nullptr;
  QComboBox* finalTime_ = nullptr;
  QCheckBox* allDay_ = nullptr;
  QComboBox* dayType_ = nullptr;
  QComboBox* sort_ = nullptr;
  QCheckBox* repeat_ = nullptr;
  QLineEdit* repeatText_ = nullptr;
  QLineEdit* timeZone_ = nullptr;
  QListWidget* suggest_ = nullptr;
  QTableWidget* alarms_ = nullptr;
  QLineEdit* attendees_ = nullptr;
  QPlainTextEdit* description_ = nullptr;
  ColourRow* colour_ = nullptr;
  QDateEdit* dateLunar_ = nullptr;
  QLabel* startLabel_ = nullptr;
  QLabel* finalLabel_ = nullptr;
  QPushButton* btnCal_ = nullptr;
  QFrame* dayCounter_ = nullptr;
  QDateEdit* counterBase_ = nullptr;
  QLineEdit* counterDays_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* btnTime_ = nullptr;
};

// The IANA zone names offered by the time-zone field.

}  // namespace ui
