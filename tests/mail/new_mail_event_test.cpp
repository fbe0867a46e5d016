// The new-mail event against the Google stand-in: body, tag, reminder, and
// its deletion from the queue.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/event_extra.h"
#include "base/datetime.h"
#include "base/files.h"
#include "base/http.h"
#include "mail/new_mail_event.h"
#include "standin.h"
#include "support/time_zone.h"
#include "sync/cache_store.h"
#include "sync/cache_text.h"
#include "sync/google_session.h"
#include "sync/request_layer.h"

namespace {

using Json = nlohmann::json;

// Sets only the address, the name and the hot and reserved marks; every other field keeps its
// default.
mail::MailEntry entry(const char* address, const char* name, bool hot, bool reserved) {
  mail::MailEntry e;
  e.senderAddress = address;
  e.senderName = name;
  e.hot = hot;
  e.reserved = reserved;
  return e;
}

TEST(NewMailSummaryTest, NamesOnlyTheNewReservedMailsAndEscapesQuotes) {
  const std::vector<mail::MailEntry> entries = {
      entry("kim@example.com", "김철수", true, true), entry("ad@shop.com", "광고", true, false),
      entry("old@example.com", "예전", false, true), entry("x@example.com", "", true, true)};
  // Only entries that are both hot and reserved are named. The second entry is not reserved and
  // the third is not hot; the fourth has no name, so it appears by its address.
  EXPECT_EQ(mail::newMailSummary(entries), "새예약메일 2통(김철수, x@example.com)");
  EXPECT_EQ(mail::newMailHint(2), " 새예약메일 - 2통");

  const std::vector<mail::MailEntry> quoted = {entry("q@example.com", "Park \"PJ\" \\ Minsu", true, true)};
  // The body is dumped and parsed again, so the quotes and backslash in the name must survive JSON
  // escaping unchanged.
  const Json body = Json::parse(mail::newMailEventBody(mail::newMailSummary(quoted), 46000.5, "Asia/Seoul").dump());
  EXPECT_EQ(body["summary"], "새예약메일 1통(Park \"PJ\" \\ Minsu)");
  // 46000.5 is noon. The event starts at 12:02 and ends at 13:00, local time in the given zone.
  EXPECT_EQ(body["start"]["dateTime"], "2025-12-09T12:02:00");
  EXPECT_EQ(body["end"]["dateTime"], "2025-12-09T13:00:00");
  EXPECT_EQ(body["start"]["timeZone"], "Asia/Seoul");
}

class NewMailEventTest : public ::testing::Test {
 protected:
  // Starts the server with its seed account and gives the session an access token valid for one
  // hour (1/24 of a day). It then builds the calendar store for kCalendar before the test body
  // runs.
  void SetUp() override {
    standin::Options options;
    options.seedFile = std::string(DAYBOOK_SOURCE_DIR) + "/tools/google-standin/seed/demo-account.json";
    server_ = std::make_unique<standin::Server>(options);
    server_->start();
    folder_ = (std::filesystem::temp_directory_path() / ("daybook-mailevent-" + std::to_string(getpid()))).string() + "/";
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    gsync::GoogleSessionOptions so;
    so.cacheFolder = folder_;
    so.config.apiBase = server_->baseUrl();
    so.config.tokenUrl = server_->baseUrl() + "/o/oauth2/token";
    so.config.clientId = "123456789012-daybook.apps.googleusercontent.com";
    so.config.clientSecret = "daybook-secret";
    session_ = std::make_unique<gsync::GoogleSession>(so);
    session_->tokens().authorizationCode = "standin";
    session_->tokens().accessToken = server_->issueAccessToken();
    session_->tokens().refreshToken = "none";
    session_->tokens().expiry = base::now() + 1.0 / 24;
    gsync::CacheStoreOptions store;
    store.googleId = kCalendar;
    store.extras = &extras_;
    // buildStore returns a reference owned by the session, so store_ is valid only while session_
    // lives. extras_, which the store points to, is declared before session_ and so outlives it.
    store_ = &session_->buildStore(store);
    session_->run([&] { store_->enterChain(); });
  }
  void TearDown() override {
    // The session is released first, before the server it talks to stops and before its cache
    // folder is removed.
    session_.reset();
    server_->stop();
    std::filesystem::remove_all(folder_);
  }

  Json getEvent(const std::string& id) {
    base::HttpRequest r;
    r.url = server_->baseUrl() + "/calendar/v3/calendars/" + kCalendar + "/events/" + id;
    r.headers = {{"Authorization", "Bearer " + session_->tokens().accessToken}};
    const base::HttpResponse answer = base::CurlHttpClient().send(r);
    // Any status other than 200 comes back as an object holding only that status, so a caller can
    // test for "id".
    return answer.status == 200 ? Json::parse(answer.body) : Json{{"status", answer.status}};
  }

  static constexpr const char* kCalendar = "minji.kim@gmail.com";
  testsupport::ScopedTimeZone zone_{"Asia/Seoul"};
  std::unique_ptr<standin::Server> server_;
  std::string folder_;
  app::EventExtraList extras_;
  std::unique_ptr<gsync::GoogleSession> session_;
  gsync::CacheStore* store_ = nullptr;
};

TEST_F(NewMailEventTest, InsertedTaggedWithOnePopupAndDeletedFromTheQueue) {
  const base::DateTime now = base::now();
  mail::sendNewMailEvent(*session_, kCalendar, store_->timeZone(),
                         {entry("kim@example.com", "김철수", true, true)}, now);
  // Sending also queues the event for deletion: delevents.txt gets one line, and the part after
  // its first | is the event id.
  const auto queued = gsync::readCacheLines(folder_ + "delevents.txt");
  ASSERT_TRUE(queued && queued->size() == 1u);
  const std::string id = queued->front().substr(queued->front().find('|') + 1);
  const Json event = getEvent(id);
  ASSERT_TRUE(event.contains("id")) << event.dump();
  EXPECT_EQ(event["summary"], "새예약메일 1통(김철수)");
  // The private tag, and one one-minute popup in place of the calendar's default reminders.
  EXPECT_EQ(event["extendedProperties"]["private"][gsync::kMailEventTag], "1");
  EXPECT_EQ(event["reminders"]["useDefault"], false);
  ASSERT_EQ(event["reminders"]["overrides"].size(), 1u);
  EXPECT_EQ(event["reminders"]["overrides"][0]["method"], "popup");
  EXPECT_EQ(event["reminders"]["overrides"][0]["minutes"], 1);
  EXPECT_FALSE(base::fileExists(folder_ + "mail.txt"));  // no body or answer passes through a file

  // The exit's deletion pass removes it from the calendar.
  int refused = -1;
  // The queued deletion is carried out inside the session; zero refused deletions are expected.
  session_->run([&] { refused = session_->events().deleteQueued(); });
  EXPECT_EQ(refused, 0);
  const Json after = getEvent(id);
  // A deleted event may read as missing or as cancelled; either counts as deleted.
  EXPECT_TRUE(!after.contains("id") || after.value("status", "") == "cancelled") << after.dump();
}

}  // namespace
