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
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/settings.h"
#include "base/datetime.h"
#include "base/http.h"
#include "standin.h"
#include "support/signed_in_main_window.h"
#include "support/ui_test_support.h"
#include "sync/cache_text.h"
#include "sync/google_session.h"
#include "sync/request_layer.h"
#include "ui/calendar/event_window.h"
#include "ui/calendar/time_dial.h"
#include "ui/google/navigate_window.h"
#include "ui/google/standin_config.h"
#include "ui/main/google_connection.h"
#include "ui/main/main_views.h"
#include "ui/main/main_window.h"
#include "ui/main/month_calendar.h"
#include "ui/main/month_grid_widget.h"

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
  void withWindow(Open open, const std::function<void(ui::TFrmEvent*)>& fill) {
    bool ran = false;
    uitest::whenModal<ui::TFrmEvent>([&](ui::TFrmEvent* window) {
      ran = true;
      fill(window);
      if (window->isVisible()) window->close();
    });
    open();
    EXPECT_TRUE(ran);
  }

  void addEvent() {
    connection_->addEvent(kFamily, false, {});
  }
  void editEvent(const std::string& id) {
    const gsync::ItemRecord* item = main_->views()->store()->findItem(id);
    ASSERT_NE(item, nullptr);
    connection_->editItem(*item, {});
  }

  static void pickTime(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
  }

  std::optional<std::string> ruleAnswer_;
  std::vector<std::string> ruleAsked_;
  bool ruleTimed_ = false;
};

QDateTime instant(const gsync::Json& when) {
  return QDateTime::fromString(QString::fromStdString(when.value("dateTime", std::string())), Qt::ISODate);
}

TEST_F(EventWindowTest, NewTimedEventIsStoredWithWhatWasTyped) {
  ruleAnswer_ = "RRULE:FREQ=WEEKLY;BYDAY=TH";
  withWindow([&] { addEvent(); }, [&](ui::TFrmEvent* w) {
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
    uitest::whenModal<ui::TFrmTime>([&](ui::TFrmTime* dial) {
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
    auto* alarms = child<QTableWidget>(*w, "HygAlarm");
    ASSERT_EQ(alarms->rowCount(), 1);  // the default reminder came with the title
    uitest::saveScreenshot(w, "event_window");
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
  });
  EXPECT_TRUE(warnings_.empty()) << warnings_.front().toStdString();
  ASSERT_EQ(ruleAsked_.size(), 1u);
  EXPECT_TRUE(ruleTimed_);

  const gsync::Json event = storedEvent("주간 \"회의\"");
  ASSERT_TRUE(event.is_object());
  EXPECT_EQ(instant(event["start"]), QDateTime(QDate(2025, 3, 20), QTime(10, 0)));
  EXPECT_EQ(instant(event["end"]), QDateTime(QDate(2025, 3, 20), QTime(11, 30)));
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
  withWindow([&] { addEvent(); }, [&](ui::TFrmEvent* w) {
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
  withWindow([&] { editEvent(id); }, [&](ui::TFrmEvent* w) {
    EXPECT_TRUE(child<QCheckBox>(*w, "ChkDay")->isChecked());
    EXPECT_FALSE(child<QComboBox>(*w, "CbCalendar")->isEnabled());
    EXPECT_EQ(child<QDateEdit>(*w, "DateStart")->date(), QDate(2025, 4, 1));
    EXPECT_EQ(child<QDateEdit>(*w, "DateFinal")->date(), QDate(2025, 4, 3));
    auto* alarms = child<QTableWidget>(*w, "HygAlarm");
    ASSERT_EQ(alarms->rowCount(), 1);
    EXPECT_EQ(alarms->item(0, 1)->text(), "1");
    EXPECT_EQ(qobject_cast<QComboBox*>(alarms->cellWidget(0, 2))->currentText(), QStringLiteral("일"));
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
  withWindow([&] { editEvent(kFamilyMeeting); }, [&](ui::TFrmEvent* w) {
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

  withWindow([&] { editEvent(kFamilyMeeting); }, [&](ui::TFrmEvent* w) {
    EXPECT_EQ(child<QLineEdit>(*w, "EdName")->text(), QStringLiteral("가족 모임"));
    EXPECT_FALSE(child<QCheckBox>(*w, "ChkDay")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(*w, "ChkRepeat")->isChecked());
    auto* alarms = child<QTableWidget>(*w, "HygAlarm");
    ASSERT_EQ(alarms->rowCount(), 2);
    auto* smsMethod = qobject_cast<QComboBox*>(alarms->cellWidget(0, 0));
    EXPECT_EQ(smsMethod->currentText(), QStringLiteral("팝업"));
    EXPECT_FALSE(smsMethod->toolTip().isEmpty());
    EXPECT_EQ(alarms->item(0, 1)->text(), "90");
    EXPECT_EQ(qobject_cast<QComboBox*>(alarms->cellWidget(0, 2))->currentText(), QStringLiteral("분"));
    EXPECT_EQ(qobject_cast<QComboBox*>(alarms->cellWidget(1, 0))->currentText(), QStringLiteral("이메일"));
    EXPECT_EQ(alarms->item(1, 1)->text(), "1");
    child<QPushButton>(*w, "BtnAddAlarm")->click();
    EXPECT_EQ(alarms->rowCount(), 2);  // no third row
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
  withWindow([&] { editEvent(kFamilyMeeting); }, [&](ui::TFrmEvent* w) {
    auto* name = child<QLineEdit>(*w, "EdName");
    name->clear();
    uitest::typeText(name, QStringLiteral("가족 저녁"));
    QTest::mouseClick(child<QPushButton>(*w, "BtnOk"), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
  });
  ASSERT_EQ(prompter_.asked.size(), 1u);
  EXPECT_TRUE(storedEvent("가족 저녁").is_object());
}

// Time-zone suggestions: any case, every name holding the typed letters.
TEST_F(EventWindowTest, TimeZoneFieldSuggestsMatchingNames) {
  withWindow([&] { addEvent(); }, [&](ui::TFrmEvent* w) {
    auto* zone = child<QLineEdit>(*w, "EdTimeZone");
    auto* list = child<QListWidget>(*w, "LbSuggest");
    zone->clear();
    QTest::keyClicks(zone, "ang");
    QStringList shown;
    for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
    QStringList expected;
    for (const QString& name : ui::timeZoneNames())
      if (name.contains("ang", Qt::CaseInsensitive)) expected << name;
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(list->isVisible());
    QTest::keyClick(zone, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(zone->text(), expected.front());
    EXPECT_FALSE(list->isVisible());
    QTest::keyClicks(zone, "zzz");
    EXPECT_FALSE(list->isVisible());
    // Buttons left for later work say so.
    for (const char* name : {"BtnEmail", "BtnSMS", "BtnCal"}) {
      auto* button = child<QPushButton>(*w, name);
      EXPECT_FALSE(button->isEnabled()) << name;
      EXPECT_EQ(button->toolTip(), QString::fromUtf8(ui::kNotReadyText)) << name;
    }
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
  uitest::whenModal<ui::TFrmEvent>([&](ui::TFrmEvent* w) {
    shown = child<QDateEdit>(*w, "DateStart")->date();
    w->close();
  });
  QTest::mouseClick(month->grid(), Qt::LeftButton, {}, month->grid()->cellRect(cell).center());
  QTRY_VERIFY_WITH_TIMEOUT(shown.isValid(), 5'000);
  EXPECT_EQ(shown, QDate(day.year, day.month, day.day));
}

}  // namespace
