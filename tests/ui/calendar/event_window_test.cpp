// The event window over the Google stand-in: the main window, the connection
// window, the session and the connection are put together as the program
// does, the window is opened through the connection, the test types and
// presses "확인(&O)", and the stand-in's stored event is read back.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/settings.h"
#include "base/datetime.h"
#include "base/http.h"
#include "standin.h"
#include "support/signed_in_main_window.h"
#include "support/ui_test_support.h"
#include "calendar/holidays.h"
#include "calendar/lunar.h"
#include "sync/cache_text.h"
#include "sync/google_session.h"
#include "sync/request_layer.h"
#include "sync/upkeep.h"
#include "ui/calendar/colour_row.h"
#include "ui/addressbook/select_mails.h"
#include "ui/calendar/event_window.h"
#include "ui/calendar/time_dial.h"
#include "ui/google/navigate_window.h"
#include "support/standin_config.h"
#include "ui/main/google_connection.h"
#include "ui/main/main_views.h"
#include "ui/main/main_window.h"
#include "ui/month/month_calendar.h"
#include "ui/month/month_grid_widget.h"

namespace {

using uitest::child;

const std::string kFamily = "c_1f8d4e6a9b2c3d5e7f0a1b2c3d4e5f6a@group.calendar.google.com";
const std::string kFamilyMeeting = "6f8h0j2l4n6p8r0t2v4a6c8e0g";  // "가족 모임"

class EventWindowTest : public uitest::SignedInMainWindowTest {
 protected:
  void beforeStart() override {
    connection_->setRuleEditor([this](QWidget*, QPoint, base::DateTime, bool timed, const std::string& current) {
      ruleAsked_.push_back(current);
      ruleTimed_ = timed;
      return ruleAnswer_;
    });
  }

  gsync::Json getJson(const std::string& path) {
    const base::HttpResponse answer = get(path);
    EXPECT_EQ(answer.status, 200) << path;
    return gsync::Json::parse(answer.body, nullptr, false);
  }

  void patchOnServer(const std::string& body) {
    base::CurlHttpClient client;
    base::HttpRequest request;
    request.method = "PATCH";
    request.url = server_->baseUrl() + "/calendar/v3/calendars/" + kFamily + "/events/" + kFamilyMeeting;
    request.headers = {{"Authorization", "Bearer " + token_}, {"Content-Type", "application/json"}};
    request.body = body;
    ASSERT_EQ(client.send(request).status, 200);
  }

  // The family calendar's stored event with this title (null when none).
  gsync::Json storedEvent(const std::string& title) {
    const gsync::Json list = getJson("/calendar/v3/calendars/" + kFamily + "/events");
    if (list.contains("items"))
      for (const auto& event : list["items"])
        if (event.value("summary", std::string()) == title && event.value("status", std::string()) != "cancelled")
          return event;
    return nullptr;
  }

  // Opens the window through the connection; `fill` runs with it shown.
  template <class Open>
  void withWindow(Open open, const std::function<void(ui::EventWindow*)>& fill) {
    bool ran = false;
    uitest::whenModal<ui::EventWindow>([&](ui::EventWindow* window) {
      ran = true;
      fill(window);
      if (window->isVisible()) window->close();
    });
    open();
    EXPECT_TRUE(ran);
  }

  void addEvent(bool lunar = false) { connection_->addEvent(kFamily, lunar, {}); }
  void editEvent(const std::string& id) {
    const gsync::ItemRecord* item = main_->views()->store()->findItem(id);
    ASSERT_NE(item, nullptr);
    connection_->editItem(*item, {});
  }

  static void pickTime(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
  }

  // The reminder grid's cells as shown, row by row.
  static std::vector<QStringList> reminderCells(ui::EventWindow* w) {
    auto* grid = child<QTableWidget>(*w, "HygAlarm");
    std::vector<QStringList> rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < 3; ++c) cells << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
      rows.push_back(cells);
    }
    return rows;
  }
  // Types into a cell of the grid (the edit is committed as Enter does).
  static void typeCell(ui::EventWindow* w, int row, int column, const QString& text) {
    auto* grid = child<QTableWidget>(*w, "HygAlarm");
    ASSERT_LT(row, grid->rowCount());
    grid->item(row, column)->setText(text);
    QCoreApplication::processEvents();
  }

  std::optional<std::string> ruleAnswer_;
  std::vector<std::string> ruleAsked_;
  bool ruleTimed_ = false;
};

QDateTime seoul(QDate date, QTime time) { return QDateTime(date, time, QTimeZone("Asia/Seoul")); }

QDateTime instant(const gsync::Json& when) {
  return QDateTime::fromString(QString::fromStdString(when.value("dateTime", std::string())), Qt::ISODate);
}

TEST_F(EventWindowTest, NewTimedEventIsStoredWithWhatWasTyped) {
  ruleAnswer_ = "RRULE:FREQ=WEEKLY;BYDAY=TH";
  withWindow([&] { addEvent(); }, [&](ui::EventWindow* w) {
    auto* ok = child<QPushButton>(*w, "BtnOk");
    EXPECT_FALSE(ok->isEnabled());  // no title yet
    EXPECT_EQ(child<QComboBox>(*w, "CbCalendar")->currentData().toString().toStdString(), kFamily);
    auto* name = child<QLineEdit>(*w, "EdName");
    name->setFocus();
    uitest::typeText(name, QStringLiteral("주간 \"회의\""));
    EXPECT_TRUE(ok->isEnabled());
    child<QDateEdit>(*w, "DateStart")->setDate(QDate(2025, 3, 20));
    pickTime(child<QComboBox>(*w, "CbStartTime"), 20);  // 10:00; the end follows to 10:30
    EXPECT_EQ(child<QComboBox>(*w, "CbFinalTime")->currentIndex(), 21);
    // Unchecking all day opens the dial; its end edge is dragged to 11:30.
    bool dialed = false;
    uitest::whenModal<ui::TimeDialWindow>([&](ui::TimeDialWindow* dial) {
      dialed = true;
      auto* face = child<ui::TimeDial>(*dial, "ImgClock");
      auto* status = child<QLabel>(*dial, "StatusBar");
      EXPECT_EQ(status->text(), QStringLiteral("[시작] 오전 10:00    [종료] 오전 10:30"));
      QTest::mousePress(face, Qt::LeftButton, {}, ui::TimeDial::pointAt(21 * 7.5, 130).toPoint());
      QTest::mouseMove(face, ui::TimeDial::pointAt(23 * 7.5 + 1, 130).toPoint());
      QTest::mouseRelease(face, Qt::LeftButton, {}, ui::TimeDial::pointAt(23 * 7.5 + 1, 130).toPoint());
      EXPECT_EQ(status->text(), QStringLiteral("[시작] 오전 10:00    [종료] 오전 11:30"));
      uitest::saveScreenshot(dial, "time_dial");
      QTest::mouseClick(child<QPushButton>(*dial, "BtnOk"), Qt::LeftButton);
    });
    child<QCheckBox>(*w, "ChkDay")->click();
    EXPECT_TRUE(dialed);
    EXPECT_FALSE(child<QCheckBox>(*w, "ChkDay")->isChecked());
    EXPECT_EQ(child<QComboBox>(*w, "CbStartTime")->currentIndex(), 20);
    EXPECT_EQ(child<QComboBox>(*w, "CbFinalTime")->currentIndex(), 23);
    EXPECT_EQ(child<QDateEdit>(*w, "DateFinal")->date(), QDate(2025, 3, 20));
    child<QCheckBox>(*w, "ChkRepeat")->click();
    EXPECT_TRUE(child<QCheckBox>(*w, "ChkRepeat")->isChecked());
    EXPECT_FALSE(child<QLineEdit>(*w, "EdRepeat")->text().isEmpty());
    uitest::typeText(child<QLineEdit>(*w, "EdPlace"), QStringLiteral("본가 거실"));
    uitest::typeText(child<QLineEdit>(*w, "EdAttendee"), QStringLiteral("a@example.com;;b@example.com;"));
    child<QPlainTextEdit>(*w, "MmDescription")->setPlainText(QStringLiteral("첫째 줄\n둘째 줄"));
    // The default reminder came with the title, and an entry row below it.
    ASSERT_EQ(reminderCells(w).size(), 2u);
    EXPECT_EQ(reminderCells(w)[0], (QStringList{"팝업", "1", "일"}));
    uitest::saveScreenshot(w, "event_window");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
  });
  EXPECT_TRUE(warnings_.empty()) << warnings_.front().toStdString();
  ASSERT_EQ(ruleAsked_.size(), 1u);
  EXPECT_TRUE(ruleTimed_);

  const gsync::Json event = storedEvent("주간 \"회의\"");
  ASSERT_TRUE(event.is_object());
  // The times typed are Seoul's, the zone in the field.
  EXPECT_EQ(instant(event["start"]), seoul(QDate(2025, 3, 20), QTime(10, 0)));
  EXPECT_EQ(instant(event["end"]), seoul(QDate(2025, 3, 20), QTime(11, 30)));
  EXPECT_EQ(event["start"].value("timeZone", std::string()), "Asia/Seoul");
  EXPECT_EQ(event["recurrence"], gsync::Json::array({"RRULE:FREQ=WEEKLY;BYDAY=TH"}));
  EXPECT_EQ(event.value("location", std::string()), "본가 거실");
  EXPECT_EQ(event.value("description", std::string()), "첫째 줄\n둘째 줄");
  ASSERT_EQ(event["attendees"].size(), 2u);
  EXPECT_EQ(event["attendees"][0].value("email", std::string()), "a@example.com");
  EXPECT_EQ(event["attendees"][1].value("email", std::string()), "b@example.com");
  EXPECT_EQ(event["reminders"].value("useDefault", true), false);
  // The default reminder came with the title, while the event was all day.
  EXPECT_EQ(event["reminders"]["overrides"],
            gsync::Json::parse(R"([{"method":"popup","minutes":1440}])"));
  // The main window's store has it too (the upload's follow-up).
  bool cached = false;
  for (const auto& item : main_->views()->store()->items()) cached |= item->title == "주간 \"회의\"";
  EXPECT_TRUE(cached);
}

// The editor shows the last day of an all-day event; Google stores the day after.
TEST_F(EventWindowTest, AllDayThreeDaysShowsTheLastDayAndStoresTheDayAfter) {
  withWindow([&] { addEvent(); }, [&](ui::EventWindow* w) {
    uitest::typeText(child<QLineEdit>(*w, "EdName"), QStringLiteral("제주 여행"));
    EXPECT_TRUE(child<QCheckBox>(*w, "ChkDay")->isChecked());
    EXPECT_FALSE(child<QComboBox>(*w, "CbStartTime")->isEnabled());
    child<QDateEdit>(*w, "DateStart")->setDate(QDate(2025, 4, 1));
    EXPECT_EQ(child<QDateEdit>(*w, "DateFinal")->date(), QDate(2025, 4, 1));  // the end follows the start
    child<QDateEdit>(*w, "DateFinal")->setDate(QDate(2025, 4, 3));
    child<QComboBox>(*w, "CbSort")->setCurrentIndex(3);  // "기념일"
    QTest::mouseClick(child<QPushButton>(*w, "BtnOk"), Qt::LeftButton);
  });
  const gsync::Json event = storedEvent("제주 여행");
  ASSERT_TRUE(event.is_object());
  EXPECT_EQ(event["start"], gsync::Json::parse(R"({"date":"2025-04-01"})"));
  EXPECT_EQ(event["end"], gsync::Json::parse(R"({"date":"2025-04-04"})"));
  EXPECT_EQ(event["reminders"]["overrides"], gsync::Json::parse(R"([{"method":"popup","minutes":1440}])"));

  std::string id = event.value("id", std::string());
  // The category went with the accepted insert.
  ASSERT_NE(main_->views()->store()->extras().find(id), nullptr);
  EXPECT_EQ(main_->views()->store()->extras().find(id)->category, 3);
  withWindow([&] { editEvent(id); }, [&](ui::EventWindow* w) {
    EXPECT_TRUE(child<QCheckBox>(*w, "ChkDay")->isChecked());
    EXPECT_FALSE(child<QComboBox>(*w, "CbCalendar")->isEnabled());
    EXPECT_EQ(child<QDateEdit>(*w, "DateStart")->date(), QDate(2025, 4, 1));
    EXPECT_EQ(child<QDateEdit>(*w, "DateFinal")->date(), QDate(2025, 4, 3));
    ASSERT_GE(reminderCells(w).size(), 1u);
    EXPECT_EQ(reminderCells(w)[0], (QStringList{"팝업", "1", "일"}));
    // A one-day event: equal dates in the editor, the next day on Google.
    child<QDateEdit>(*w, "DateFinal")->setDate(QDate(2025, 4, 1));
    QTest::mouseClick(child<QPushButton>(*w, "BtnOk"), Qt::LeftButton);
  });
  const gsync::Json changed = storedEvent("제주 여행");
  EXPECT_EQ(changed["end"], gsync::Json::parse(R"({"date":"2025-04-02"})"));
}

// The demo's monthly family meeting: opened with its times and rule, a
// changed place is stored, the rule and its exception dates stay, and an
// SMS reminder comes back as a popup with the hint.
TEST_F(EventWindowTest, ExistingEventKeepsItsRuleLinesAndTurnsSmsIntoPopup) {
  // Changed elsewhere, then read again (a 412 answered "no" reloads).
  patchOnServer(R"({"recurrence":["RRULE:FREQ=MONTHLY;BYDAY=1SA","EXDATE;TZID=Asia/Seoul:20250405T200000"],
                    "reminders":{"useDefault":false,"overrides":[{"method":"sms","minutes":90},{"method":"email","minutes":1440}]}})");
  prompter_.answer = false;
  withWindow([&] { editEvent(kFamilyMeeting); }, [&](ui::EventWindow* w) {
    uitest::typeText(child<QLineEdit>(*w, "EdPlace"), QStringLiteral("할머니 댁"));
    child<QComboBox>(*w, "CbSort")->setCurrentIndex(2);  // "약속"
    QTest::mouseClick(child<QPushButton>(*w, "BtnOk"), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());  // nothing sent; the calendar is read again
  });
  // The category follows only an accepted change.
  const app::EventExtra* extra = main_->views()->store()->extras().find(kFamilyMeeting);
  EXPECT_TRUE(extra == nullptr || extra->category == 0);
  ASSERT_EQ(prompter_.asked.size(), 1u);
  EXPECT_EQ(prompter_.asked[0].toStdString(), gsync::conflictText());
  EXPECT_FALSE(storedEvent("가족 모임").contains("location"));
  QTRY_VERIFY_WITH_TIMEOUT(main_->views()->store()->findItem(kFamilyMeeting) != nullptr, 10'000);

  withWindow([&] { editEvent(kFamilyMeeting); }, [&](ui::EventWindow* w) {
    EXPECT_EQ(child<QLineEdit>(*w, "EdName")->text(), QStringLiteral("가족 모임"));
    EXPECT_FALSE(child<QCheckBox>(*w, "ChkDay")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(*w, "ChkRepeat")->isChecked());
    auto* alarms = child<QTableWidget>(*w, "HygAlarm");
    // Two rows and no entry row: a third reminder cannot be made.
    EXPECT_EQ(reminderCells(w), (std::vector<QStringList>{{"팝업", "90", "분"}, {"이메일", "1", "일"}}));
    EXPECT_FALSE(alarms->item(0, 0)->toolTip().isEmpty());  // read as an SMS reminder
    uitest::typeText(child<QLineEdit>(*w, "EdPlace"), QStringLiteral("할머니 댁"));
    child<QComboBox>(*w, "CbSort")->setCurrentIndex(2);
    QTest::mouseClick(child<QPushButton>(*w, "BtnOk"), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
  });
  ASSERT_NE(main_->views()->store()->extras().find(kFamilyMeeting), nullptr);
  EXPECT_EQ(main_->views()->store()->extras().find(kFamilyMeeting)->category, 2);
  const gsync::Json event = storedEvent("가족 모임");
  ASSERT_TRUE(event.is_object());
  EXPECT_EQ(event.value("location", std::string()), "할머니 댁");
  EXPECT_EQ(event["recurrence"], gsync::Json::parse(
                                     R"(["RRULE:FREQ=MONTHLY;BYDAY=1SA","EXDATE;TZID=Asia/Seoul:20250405T200000"])"));
  EXPECT_EQ(event["reminders"]["overrides"],
            gsync::Json::parse(R"([{"method":"popup","minutes":90},{"method":"email","minutes":1440}])"));
  EXPECT_TRUE(event["start"].contains("dateTime"));
}

// A 412 answered "yes" overwrites what the server holds.
TEST_F(EventWindowTest, ChangedEventIsOverwrittenWhenTheUserSaysSo) {
  patchOnServer(R"j({"summary":"가족 모임 (장소 변경)"})j");
  prompter_.answer = true;
  withWindow([&] { editEvent(kFamilyMeeting); }, [&](ui::EventWindow* w) {
    auto* name = child<QLineEdit>(*w, "EdName");
    name->clear();
    uitest::typeText(name, QStringLiteral("가족 저녁"));
    QTest::mouseClick(child<QPushButton>(*w, "BtnOk"), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
  });
  ASSERT_EQ(prompter_.asked.size(), 1u);
  EXPECT_TRUE(storedEvent("가족 저녁").is_object());
}

// The lunar form: the start is this year's solar day of the chosen lunar
// date (next year's once it has passed), the event is one day, and the
// lunar date stays with it for the upkeep, only after Google accepted it.
TEST_F(EventWindowTest, LunarEventIsPlacedByItsLunarDateAndKeptForTheUpkeep) {
  const int year = base::yearOf(base::now());
  const calendar::SolarResult thisYear = calendar::lunarDateToSolar(year, 1, 1);
  const calendar::SolarResult nextYear = calendar::lunarDateToSolar(year + 1, 1, 1);
  ASSERT_TRUE(thisYear.ok && nextYear.ok);
  const QDate seollal(thisYear.solar.year, thisYear.solar.month, thisYear.solar.day);
  const QDate expected = seollal >= QDate::currentDate()
                             ? seollal
                             : QDate(nextYear.solar.year, nextYear.solar.month, nextYear.solar.day);
  withWindow([&] { addEvent(/*lunar=*/true); }, [&](ui::EventWindow* w) {
    EXPECT_EQ(child<QComboBox>(*w, "CbDayType")->currentIndex(), 1);
    EXPECT_TRUE(child<QDateEdit>(*w, "DateLunar")->isVisible());
    EXPECT_TRUE(child<QCheckBox>(*w, "ChkDay")->isChecked());
    for (const char* locked : {"ChkDay", "DateStart", "DateFinal", "ChkRepeat", "BtnCal", "CbStartTime"})
      EXPECT_FALSE(child<QWidget>(*w, locked)->isEnabled()) << locked;
    uitest::typeText(child<QLineEdit>(*w, "EdName"), QStringLiteral("설날"));
    child<QDateEdit>(*w, "DateLunar")->setDate(QDate(year, 1, 1));
    EXPECT_EQ(child<QDateEdit>(*w, "DateStart")->date(), expected);
    EXPECT_EQ(child<QDateEdit>(*w, "DateFinal")->date(), seollal);  // "그해양력"
    uitest::saveScreenshot(w, "event_window_lunar");
    QTest::mouseClick(child<QPushButton>(*w, "BtnOk"), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
  });
  EXPECT_TRUE(warnings_.empty()) << warnings_.front().toStdString();
  const gsync::Json event = storedEvent("설날");
  ASSERT_TRUE(event.is_object());
  EXPECT_EQ(event["start"].value("date", std::string()), expected.toString(Qt::ISODate).toStdString());
  EXPECT_EQ(event["end"].value("date", std::string()), expected.addDays(1).toString(Qt::ISODate).toStdString());

  gsync::CacheStore& store = *main_->views()->store();
  const std::string id = event.value("id", std::string());
  const app::EventExtra* extra = store.extras().find(id);
  ASSERT_NE(extra, nullptr);
  EXPECT_TRUE(extra->lunar);
  EXPECT_EQ(extra->date, base::encodeDate(year, 1, 1));
  const gsync::ItemRecord* record = store.findItem(id);
  ASSERT_NE(record, nullptr);
  EXPECT_NE(std::find(store.lunarItems().begin(), store.lunarItems().end(), record), store.lunarItems().end());
  EXPECT_FALSE(std::filesystem::exists(root_ / "google" / "plan.dat"));

  // Opened again, it is in lunar mode with its lunar date.
  withWindow([&] { editEvent(id); }, [&](ui::EventWindow* w) {
    EXPECT_EQ(child<QComboBox>(*w, "CbDayType")->currentIndex(), 1);
    EXPECT_EQ(child<QDateEdit>(*w, "DateLunar")->date(), QDate(year, 1, 1));
    EXPECT_EQ(child<QDateEdit>(*w, "DateStart")->date(), expected);
  });
}

// Google refuses the insert: the error is shown, the window stays with what
// was typed, and no lunar date or category is kept for anything.
TEST_F(EventWindowTest, ARefusedInsertKeepsNoLocalAttributes) {
  standin::Fault fault;
  fault.path = "/calendar/v3/calendars/*/events";
  fault.method = "POST";
  fault.status = 400;
  server_->addFault(fault);
  gsync::CacheStore& store = *main_->views()->store();
  const std::size_t extrasBefore = store.extras().size();
  const std::size_t upkeepBefore = store.lunarItems().size();
  withWindow([&] { addEvent(/*lunar=*/true); }, [&](ui::EventWindow* w) {
    uitest::typeText(child<QLineEdit>(*w, "EdName"), QStringLiteral("거절된 제사"));
    child<QComboBox>(*w, "CbSort")->setCurrentIndex(3);
    QTest::mouseClick(child<QPushButton>(*w, "BtnOk"), Qt::LeftButton);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(child<QLineEdit>(*w, "EdName")->text(), QStringLiteral("거절된 제사"));
  });
  EXPECT_FALSE(warnings_.empty());
  EXPECT_TRUE(storedEvent("거절된 제사").is_null());
  EXPECT_EQ(store.extras().size(), extrasBefore);
  EXPECT_EQ(store.lunarItems().size(), upkeepBefore);
  EXPECT_FALSE(std::filesystem::exists(root_ / "google" / "plan.dat"));
}

// An attendee that is no address is refused before anything is sent; the
// window stays open with what was typed.
TEST_F(EventWindowTest, AnAttendeeThatIsNoAddressIsRefusedBeforeSending) {
  server_->clearLog();
  withWindow([&] { addEvent(); }, [&](ui::EventWindow* w) {
    uitest::typeText(child<QLineEdit>(*w, "EdName"), QStringLiteral("팀 회의"));
    uitest::typeText(child<QLineEdit>(*w, "EdAttendee"), QStringLiteral("a@example.com; 김민지"));
    prompter_.refused.clear();
    QTest::mouseClick(child<QPushButton>(*w, "BtnOk"), Qt::LeftButton);
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(prompter_.refused.size(), 1u);
    EXPECT_TRUE(prompter_.refused.back().contains(QStringLiteral("김민지"))) << prompter_.refused.back().toStdString();
    w->close();
  });
  for (const standin::LogEntry& e : server_->log()) EXPECT_NE(e.method, "POST") << e.path;
  EXPECT_TRUE(storedEvent("팀 회의").is_null());
}

// A recurring payment day: its category and day go with the accepted insert,
// and the upkeep finds it at once (15 March 2025 is a Saturday: the copy
// goes on Monday the 17th).
TEST_F(EventWindowTest, PaymentDayIsKeptForTheUpkeepOnceGoogleAcceptedIt) {
  ruleAnswer_ = "RRULE:FREQ=MONTHLY;BYMONTHDAY=15";
  withWindow([&] { addEvent(); }, [&](ui::EventWindow* w) {
    uitest::typeText(child<QLineEdit>(*w, "EdName"), QStringLiteral("학원비 납부"));
    child<QDateEdit>(*w, "DateStart")->setDate(QDate(2025, 3, 15));
    child<QCheckBox>(*w, "ChkRepeat")->click();
    child<QComboBox>(*w, "CbSort")->setCurrentIndex(4);  // "결제일"
    QTest::mouseClick(child<QPushButton>(*w, "BtnOk"), Qt::LeftButton);
  });
  const gsync::Json event = storedEvent("학원비 납부");
  ASSERT_TRUE(event.is_object());
  const std::string id = event.value("id", std::string());
  gsync::CacheStore& store = *main_->views()->store();
  const app::EventExtra* extra = store.extras().find(id);
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(extra->category, app::kPaymentDay);
  EXPECT_FALSE(extra->lunar);
  EXPECT_EQ(extra->date, base::encodeDate(2025, 3, 15));
  const gsync::ItemRecord* record = store.findItem(id);
  ASSERT_NE(record, nullptr);
  EXPECT_NE(std::find(store.lunarItems().begin(), store.lunarItems().end(), record), store.lunarItems().end());

  const std::vector<gsync::UpkeepChange> changes =
      gsync::planUpkeep(store, base::encodeDate(2025, 3, 1), calendar::bundledHolidays());
  const auto copy = std::find_if(changes.begin(), changes.end(),
                                 [&](const gsync::UpkeepChange& c) { return c.itemId == id; });
  ASSERT_NE(copy, changes.end());
  EXPECT_EQ(copy->action, gsync::UpkeepChange::Action::Copy);
  EXPECT_EQ(base::formatDate(copy->day), "2025-03-17");
}

// The colour row and its pin, the day counter and typed reminder rows.
TEST_F(EventWindowTest, ColourDayCounterAndTypedRemindersReachTheEvent) {
  withWindow([&] { addEvent(); }, [&](ui::EventWindow* w) {
    // Calendars are shown by name: the account's own by the user's name.
    auto* calendars = child<QComboBox>(*w, "CbCalendar");
    for (int i = 0; i < calendars->count(); ++i) {
      EXPECT_NE(calendars->itemText(i), calendars->itemData(i).toString());
      EXPECT_FALSE(calendars->itemText(i).contains('@')) << calendars->itemText(i).toStdString();
    }
    EXPECT_NE(calendars->findText(QStringLiteral("김민지")), -1);

    uitest::typeText(child<QLineEdit>(*w, "EdName"), QStringLiteral("치과 예약"));
    auto* colours = child<ui::ColourRow>(*w, "ImgColor");
    EXPECT_EQ(colours->chosen(), 0);
    QTest::mouseClick(colours, Qt::LeftButton, {}, colours->square(3).center());
    EXPECT_EQ(colours->chosen(), 3);
    QTest::mouseClick(colours, Qt::LeftButton, {}, colours->square(3).topRight() + QPoint(3, 0));  // between squares
    EXPECT_EQ(colours->chosen(), 3);
    QTest::mouseClick(colours, Qt::LeftButton, {}, colours->calendarSwatch().center());
    EXPECT_EQ(colours->chosen(), 0);
    QTest::mouseClick(colours, Qt::LeftButton, {}, colours->square(5).center());
    EXPECT_EQ(colours->chosen(), 5);

    child<QDateEdit>(*w, "DateStart")->setDate(QDate(2025, 3, 1));
    child<QPushButton>(*w, "BtnCal")->click();
    EXPECT_TRUE(child<QWidget>(*w, "PnlCal")->isVisible());
    EXPECT_EQ(child<QDateEdit>(*w, "DateCalBase")->date(), QDate(2025, 3, 1));
    uitest::typeText(child<QLineEdit>(*w, "EdCalDays"), "0");
    child<QPushButton>(*w, "BtnCalculate")->click();
    ASSERT_EQ(prompter_.refused.size(), 1u);
    EXPECT_EQ(prompter_.refused.back(), QStringLiteral("날짜 수는 1 이상의 숫자로 입력하세요."));
    child<QLineEdit>(*w, "EdCalDays")->setText("100");
    child<QPushButton>(*w, "BtnCalculate")->click();
    EXPECT_FALSE(child<QWidget>(*w, "PnlCal")->isVisible());
    EXPECT_EQ(child<QDateEdit>(*w, "DateStart")->date(), QDate(2025, 6, 8));
    EXPECT_EQ(child<QDateEdit>(*w, "DateFinal")->date(), QDate(2025, 6, 8));

    // Row 0 came with the title (all day: one day before); row 1 is typed.
    EXPECT_EQ(reminderCells(w)[0], (QStringList{"팝업", "1", "일"}));
    typeCell(w, 1, 1, "2");
    EXPECT_EQ(reminderCells(w)[1], (QStringList{"팝업", "2", "분"}));
    EXPECT_EQ(reminderCells(w).size(), 2u);  // no entry row past two
    typeCell(w, 1, 2, QStringLiteral("주"));
    EXPECT_EQ(reminderCells(w)[1], (QStringList{"팝업", "1", "주"}));
    typeCell(w, 1, 1, "5");  // five weeks: past Google's four
    EXPECT_EQ(reminderCells(w)[1], (QStringList{"팝업", "1", "주"}));
    EXPECT_EQ(prompter_.refused.back(), QStringLiteral("알림은 최대 40320분(4주) 전까지 설정할 수 있습니다."));
    typeCell(w, 0, 1, QStringLiteral("이틀"));
    EXPECT_EQ(prompter_.refused.back(), QStringLiteral("알림 시간은 숫자로 입력하세요."));
    typeCell(w, 0, 0, QStringLiteral("이메일"));
    typeCell(w, 0, 1, "1.5");
    EXPECT_EQ(reminderCells(w)[0], (QStringList{"이메일", "1.5", "일"}));
    QTest::mouseClick(child<QPushButton>(*w, "BtnOk"), Qt::LeftButton);
  });
  const gsync::Json event = storedEvent("치과 예약");
  ASSERT_TRUE(event.is_object());
  EXPECT_EQ(event.value("colorId", std::string()), "5");
  EXPECT_EQ(event["start"], gsync::Json::parse(R"({"date":"2025-06-08"})"));
  EXPECT_EQ(event["reminders"]["overrides"],
            gsync::Json::parse(R"([{"method":"email","minutes":2160},{"method":"popup","minutes":10080}])"));
}

// 10:00 in New York is stored as 10:00 New York time, summer or winter, and
// shows as 10:00 when the event is opened again.
TEST_F(EventWindowTest, TimesInAnotherZoneAreThatZonesWallClock) {
  const QTimeZone newYork("America/New_York");
  withWindow([&] { addEvent(); }, [&](ui::EventWindow* w) {
    uitest::typeText(child<QLineEdit>(*w, "EdName"), QStringLiteral("뉴욕 통화"));
    child<QDateEdit>(*w, "DateStart")->setDate(QDate(2025, 7, 10));
    child<QCheckBox>(*w, "ChkDay")->setChecked(false);
    pickTime(child<QComboBox>(*w, "CbStartTime"), 20);
    auto* zone = child<QLineEdit>(*w, "EdTimeZone");
    zone->setText("America/New_York");
    QTest::mouseClick(child<QPushButton>(*w, "BtnOk"), Qt::LeftButton);
  });
  gsync::Json event = storedEvent("뉴욕 통화");
  ASSERT_TRUE(event.is_object());
  EXPECT_EQ(instant(event["start"]), QDateTime(QDate(2025, 7, 10), QTime(10, 0), newYork));
  EXPECT_EQ(instant(event["end"]), QDateTime(QDate(2025, 7, 10), QTime(10, 30), newYork));
  const std::string id = event.value("id", std::string());

  withWindow([&] { editEvent(id); }, [&](ui::EventWindow* w) {
    EXPECT_EQ(child<QLineEdit>(*w, "EdTimeZone")->text(), "America/New_York");
    EXPECT_EQ(child<QDateEdit>(*w, "DateStart")->date(), QDate(2025, 7, 10));
    EXPECT_EQ(child<QComboBox>(*w, "CbStartTime")->currentIndex(), 20);
    child<QDateEdit>(*w, "DateStart")->setDate(QDate(2025, 1, 9));
    QTest::mouseClick(child<QPushButton>(*w, "BtnOk"), Qt::LeftButton);
  });
  event = storedEvent("뉴욕 통화");
  EXPECT_EQ(instant(event["start"]), QDateTime(QDate(2025, 1, 9), QTime(10, 0), newYork));
  EXPECT_EQ(event["start"].value("dateTime", std::string()), "2025-01-09T10:00:00-05:00");
}

// Time-zone suggestions come from the system's zone database: any case,
// every zone holding the typed letters, Asia/Seoul ahead of the rest.
TEST_F(EventWindowTest, TimeZoneFieldSuggestsMatchingNames) {
  withWindow([&] { addEvent(); }, [&](ui::EventWindow* w) {
    auto* zone = child<QLineEdit>(*w, "EdTimeZone");
    auto* list = child<QListWidget>(*w, "LbSuggest");
    const auto shown = [&] {
      QStringList names;
      for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
      return names;
    };
    zone->clear();
    QTest::keyClicks(zone, "ASIA/S");
    ASSERT_GT(list->count(), 1);
    EXPECT_EQ(shown().front(), QStringLiteral("Asia/Seoul")) << "ahead of Asia/Samarkand";
    zone->clear();
    QTest::keyClicks(zone, "ang");
    const QStringList names = shown();
    // Yangon was never among a fixed few; Los Angeles matches in another case.
    for (const char* expected : {"Asia/Bangkok", "Asia/Shanghai", "Asia/Yangon", "America/Los_Angeles"})
      EXPECT_TRUE(names.contains(QLatin1String(expected))) << expected;
    for (const QString& name : names) {
      EXPECT_TRUE(name.contains("ang", Qt::CaseInsensitive)) << name.toStdString();
      EXPECT_TRUE(QTimeZone(name.toUtf8()).isValid()) << name.toStdString();
      EXPECT_EQ(names.count(name), 1) << name.toStdString();
    }
    EXPECT_TRUE(list->isVisible());
    QTest::keyClick(zone, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(zone->text(), names.front());
    EXPECT_FALSE(list->isVisible());
    QTest::keyClicks(zone, "zzz");
    EXPECT_FALSE(list->isVisible());
    // A button left for later work says so.
    auto* sms = child<QPushButton>(*w, "BtnSMS");
    EXPECT_FALSE(sms->isEnabled());
    EXPECT_EQ(sms->toolTip(), QString::fromUtf8(ui::kNotReadyText));
    // The address book button opens the attendee picker with the typed text
    // and takes its answer back.
    auto* attendees = child<QLineEdit>(*w, "EdAttendee");
    attendees->setText(QStringLiteral("guest@example.com; 회의실"));
    std::size_t opened = 0;
    uitest::whenModal<ui::AddressPickerWindow>([&](ui::AddressPickerWindow* picker) {
      opened = picker->picker().attendees().size();
      picker->confirm();
    });
    QTest::mouseClick(child<QPushButton>(*w, "BtnEmail"), Qt::LeftButton);
    EXPECT_EQ(opened, 1u);
    EXPECT_EQ(attendees->text(), QStringLiteral("guest@example.com;"));
  });
}

// A click on an empty day after today opens a new event on that day.
TEST_F(EventWindowTest, EmptyFutureDayOpensANewEventOnIt) {
  auto* month = child<ui::MonthCalendar>(*main_, "ImgSchedule");
  const base::DateTime later = base::now() + 400;
  month->showMonth(later);
  int cell = -1;
  for (int c = 0; c < 42 && cell < 0; ++c)
    if (month->cellDate(c) > base::now() + 1 && !month->grid()->hasEntry(c) &&
        base::decodeDate(month->cellDate(c)).month == base::decodeDate(later).month)
      cell = c;
  ASSERT_GE(cell, 0);
  const base::Date day = base::decodeDate(month->cellDate(cell));
  QDate shown;
  uitest::whenModal<ui::EventWindow>([&](ui::EventWindow* w) {
    shown = child<QDateEdit>(*w, "DateStart")->date();
    w->close();
  });
  QTest::mouseClick(month->grid(), Qt::LeftButton, {}, month->grid()->cellRect(cell).center());
  QTRY_VERIFY_WITH_TIMEOUT(shown.isValid(), 5'000);
  EXPECT_EQ(shown, QDate(day.year, day.month, day.day));
}

// What a user does in the demo: add an event and change it through the event
// window, delete another one with "삭제"; the rows and month marks follow at
// once, and a restart (everything downloaded again) shows the same.
TEST_F(EventWindowTest, AddedChangedAndDeletedEventsStaySoAfterARestart) {
  const auto rowOf = [this](const QString& title) {
    auto* grid = child<QTableWidget>(*main_, "HygPlan");
    for (int r = 0; r < grid->rowCount(); ++r)
      if (const QTableWidgetItem* cell = grid->item(r, 2); cell && cell->text() == title) return r;
    return -1;
  };
  const auto marked = [this](const std::string& id) {
    auto* month = child<ui::MonthCalendar>(*main_, "ImgSchedule");
    month->showMonth(base::encodeDate(2025, 3, 1));
    for (const std::string& entry : month->cellItems())
      if (entry.size() > id.size() && entry.compare(entry.size() - id.size(), id.size(), id) == 0) return true;
    return false;
  };
  const auto idOf = [this](const std::string& title) {
    for (const auto& item : main_->views()->store()->items())
      if (item->title == title) return item->id;
    return std::string();
  };

  withWindow([&] { addEvent(); }, [&](ui::EventWindow* w) {
    uitest::typeText(child<QLineEdit>(*w, "EdName"), QStringLiteral("장보기 약속"));
    child<QDateEdit>(*w, "DateStart")->setDate(QDate(2025, 3, 21));
    QTest::mouseClick(child<QPushButton>(*w, "BtnOk"), Qt::LeftButton);
  });
  const std::string added = idOf("장보기 약속");
  ASSERT_FALSE(added.empty());
  EXPECT_GE(rowOf(QStringLiteral("장보기 약속")), 0);
  EXPECT_TRUE(marked(added));

  withWindow([&] { editEvent(added); }, [&](ui::EventWindow* w) {
    auto* name = child<QLineEdit>(*w, "EdName");
    name->selectAll();
    uitest::typeText(name, QStringLiteral("장보기 약속 (토요일)"));
    child<QDateEdit>(*w, "DateStart")->setDate(QDate(2025, 3, 22));
    QTest::mouseClick(child<QPushButton>(*w, "BtnOk"), Qt::LeftButton);
  });
  EXPECT_EQ(rowOf(QStringLiteral("장보기 약속")), -1);
  EXPECT_GE(rowOf(QStringLiteral("장보기 약속 (토요일)")), 0);

  auto* grid = child<QTableWidget>(*main_, "HygPlan");
  const int doomed = rowOf(QStringLiteral("가족 모임"));
  ASSERT_GE(doomed, 0);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                    grid->visualRect(grid->model()->index(doomed, 2)).center());
  child<QPushButton>(*main_, "BtnItemDel")->click();
  EXPECT_EQ(rowOf(QStringLiteral("가족 모임")), -1);
  EXPECT_FALSE(marked(kFamilyMeeting));
  EXPECT_TRUE(warnings_.empty()) << warnings_.front().toStdString();

  restart();
  EXPECT_GE(rowOf(QStringLiteral("장보기 약속 (토요일)")), 0);
  EXPECT_EQ(rowOf(QStringLiteral("장보기 약속")), -1);
  EXPECT_EQ(rowOf(QStringLiteral("가족 모임")), -1);
  const gsync::ItemRecord* kept = main_->views()->store()->findItem(added);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->start, base::encodeDate(2025, 3, 22));
  EXPECT_TRUE(marked(added));
}

}  // namespace
