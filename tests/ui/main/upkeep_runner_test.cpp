// The upkeep pass after the main window's load, against the local Google
// stand-in: a lunar event is moved to the solar day of its lunar date.
#include "ui/main/upkeep_runner.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "app/event_extra.h"
#include "base/text.h"
#include "calendar/lunar.h"
#include "support/signed_in_main_window.h"
#include "sync/cache_store.h"

namespace {

constexpr const char* kMotherBirthday = "1a3c5e7g9i0k2m4o6q8s0u1b3d";  // yearly, all day, 17 April

class UpkeepAfterLoading : public uitest::SignedInMainWindowTest {
 protected:
  void beforeStart() override {
    app::EventExtra& extra = app::eventExtras().findOrAdd(kMotherBirthday);
    extra.lunar = true;
    extra.date = base::encodeDate(2000, 3, 1);  // lunar 3/1
    runner_ = std::make_unique<ui::UpkeepRunner>(*main_, *navigate_, *session_);
    finished_ = std::make_unique<QSignalSpy>(runner_.get(), &ui::UpkeepRunner::finished);
  }
  void TearDown() override {
    finished_.reset();
    runner_.reset();
    app::EventExtra& extra = app::eventExtras().findOrAdd(kMotherBirthday);
    extra.lunar = false;
    extra.date = 0;
    SignedInMainWindowTest::TearDown();
  }

  std::unique_ptr<ui::UpkeepRunner> runner_;
  std::unique_ptr<QSignalSpy> finished_;
};

TEST_F(UpkeepAfterLoading, MovesALunarEventToItsSolarDay) {
  ASSERT_TRUE(finished_->count() > 0 || finished_->wait(20'000));
  EXPECT_EQ((*finished_)[0][0].toInt(), 1);  // sent
  EXPECT_EQ((*finished_)[0][1].toInt(), 0);  // refused
  EXPECT_TRUE(main_->views()->store()->lunarItems().empty());

  const base::HttpResponse answer =
      get("/calendar/v3/calendars/minji.kim%40gmail.com/events/" + std::string(kMotherBirthday));
  ASSERT_EQ(answer.status, 200);
  const gsync::Json event = gsync::Json::parse(answer.body);
  const std::string start = event["start"]["date"].get<std::string>();
  // This year's lunar 3/1, or next year's once it has passed.
  std::vector<std::string> candidates;
  const int year = base::yearOf(base::now());
  for (int y : {year, year + 1}) {
    const calendar::SolarResult solar = calendar::lunarToSolar(y, 3, 1, false);
    ASSERT_TRUE(solar.ok);
    candidates.push_back(base::format("%04d-%02d-%02d", solar.solar.year, solar.solar.month, solar.solar.day));
  }
  EXPECT_TRUE(start == candidates[0] || start == candidates[1]) << start;
  // The cache follows Google's answer.
  const gsync::ItemRecord* item = main_->views()->store()->findItem(kMotherBirthday);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(base::formatDate(item->start).substr(0, 10), start);
}

}  // namespace
