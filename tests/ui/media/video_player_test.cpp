// The lock mode's player over a stand-in of the video site's embed player on
// 127.0.0.1: the page holds an iframe of the player for the code, continuous
// play moves on when the time has passed, stopping clears the page.
#include "ui/media/video_player.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <mutex>
#include <thread>

#include "app/lock_password.h"
#include "app/settings.h"
#include "support/cache_fixtures.h"
#include "support/ui_test_support.h"
#include "ui/main/main_window.h"
#include "ui/main/reminder_controller.h"
#include "ui/media/player_view.h"
#include "ui/media/song_list_window.h"

namespace {

// The embed player as far as the page goes: it answers /embed/<code> and
// remembers what was asked for.
class EmbedStandIn {
 public:
  EmbedStandIn() {
    // The regex group is the code; it appears in the recorded request and in the served page's
    // heading.
    server_.Get(R"(/embed/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        // Each request is recorded as "code?autoplay=<value>", or "code?" when the parameter is
        // absent, matching the strings tests pass to asked(). The lock is needed because this
        // handler runs on the server thread while asked() runs on the test thread.
        requests_.push_back(req.matches[1].str() + "?" + (req.has_param("autoplay") ? "autoplay=" + req.get_param_value("autoplay") : ""));
      }
      res.set_content("<html><body style='background:#222;color:#fff'><h1>player " + req.matches[1].str() +
                          "</h1></body></html>",
                      "text/html");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    qputenv("DAYBOOK_VIDEO_SITE", QByteArray("http://127.0.0.1:") + QByteArray::number(port_));
  }
  ~EmbedStandIn() {
    // stop() makes listen_after_bind return, so the join below does not block.
    server_.stop();
    thread_.join();
    qputenv("DAYBOOK_VIDEO_SITE", "http://127.0.0.1:9");
  }
  bool asked(const std::string& request) {
    std::lock_guard lock(mutex_);
    return std::find(requests_.begin(), requests_.end(), request) != requests_.end();
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

// runJavaScript is asynchronous and hands its result to the callback, so this polls with qWait,
// which runs the event loop, up to 300 times at 50 ms (15 s); on timeout the expectation fails and
// an empty string is returned.
QString evaluate(QWebEngineView* browser, const QString& script) {
  QString result;
  bool done = false;
  browser->page()->runJavaScript(script, [&](const QVariant& value) {
    result = value.toString();
    done = true;
  });
  for (int i = 0; i < 300 && !done; ++i) QTest::qWait(50);
  EXPECT_TRUE(done) << script.toStdString();
  return result;
}

constexpr int kPageWaitMs = 60'000;  // the first page starts the browser engine

// Polls every 50 ms while processing events and returns false once kPageWaitMs (60 s) has passed.
bool waitUntil(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > kPageWaitMs) return false;
    QTest::qWait(50);
  }
  return true;
}

TEST(VideoPlayer, PlaysInAnIframeMovesOnAndStops) {
  uitest::application();
  EmbedStandIn site;
  QWidget window;
  window.resize(640, 420);
  auto* songs = new QComboBox(&window);
  auto* next = new QCheckBox(&window);
  auto* cover = new QWidget(&window);
  cover->setGeometry(0, 40, 640, 380);
  // The callback returning true lets a selection play; the start-up test passes false and then
  // nothing plays.
  ui::VideoPlayer player(songs, next, cover, [] { return true; });
  // The last field sets the continuous-play interval: 2, 61 and 241 seconds.
  player.setEntries({{"mv00001", "가수1", "노래1", "c1", "0:01", 2},
                     {"mv00002", "가수2", "노래2", "c2", "1:00", 61},
                     {"mv00003", "가수3", "노래3", "c3", "4", 241}},
                    0);
  // Combo items read "[singer] title".
  EXPECT_EQ(songs->itemText(1), "[가수2] 노래2");
  window.show();
  next->setChecked(true);
  // With continuous play on, the selection plays the first entry and starts the timer at its
  // number times 1000: 2 gives 2000 ms.
  player.CbSongsChange();
  EXPECT_TRUE(player.timer()->isActive());
  EXPECT_EQ(player.timer()->interval(), 2000);

  ASSERT_TRUE(waitUntil([&] { return site.asked("c1?autoplay=1"); }));
  QWebEngineView* browser = player.view()->browser();
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(evaluate(browser, "document.getElementById('player').src").endsWith("/embed/c1?autoplay=1"));

  // The first entry's two seconds pass: the second one plays.
  ASSERT_TRUE(waitUntil([&] { return site.asked("c2?autoplay=1"); }));
  // After the 2 s the combo moves to index 1 and the interval becomes 61 × 1000 = 61,000 ms.
  EXPECT_EQ(songs->currentIndex(), 1);
  EXPECT_EQ(player.timer()->interval(), 61'000);
  // From the last entry continuous play wraps to the first.
  player.TmrNextTimer();
  player.TmrNextTimer();
  EXPECT_EQ(player.current(), 0);
  EXPECT_EQ(player.view()->code(), "c1");

  player.stopPlayer();
  EXPECT_FALSE(player.timer()->isActive());
  // The page updates asynchronously, so the test polls until no iframe remains.
  ASSERT_TRUE(waitUntil([&] { return evaluate(browser, "String(document.querySelector('iframe') === null)") == "true"; }));

  // Continuous play off: the video plays without a timer.
  next->click();
  // Unchecking continuous play stops the timer and stores autoPlay as false in the shared
  // settings.
  EXPECT_FALSE(player.timer()->isActive());
  EXPECT_FALSE(app::settings().autoPlay);
  // Restores the shared setting for later tests in the same process.
  app::settings().autoPlay = true;
}

TEST(VideoPlayer, EmptyListPlaysNothingAndWaitsForNothing) {
  uitest::application();
  QWidget window;
  auto* songs = new QComboBox(&window);
  auto* next = new QCheckBox(&window);
  next->setChecked(true);
  auto* cover = new QWidget(&window);
  ui::VideoPlayer player(songs, next, cover, [] { return true; });
  // Stored index 5 on an empty list gives current -1; none of the calls that follow creates a
  // browser or starts the timer.
  player.setEntries({}, 5);
  player.CbSongsChange();
  player.TmrNextTimer();
  next->click();
  next->click();
  EXPECT_EQ(player.current(), -1);
  EXPECT_FALSE(player.timer()->isActive());
  EXPECT_EQ(player.view()->browser(), nullptr);
  // A stored index past a new list's end falls back to the first entry.
  player.setEntries({{"k", "s", "t", "c", "1:00", 61}}, 9);
  EXPECT_EQ(player.current(), 0);
}

TEST(VideoPlayer, StartsWithTheUserListElseTheBundledOne) {
  uitest::application();
  testsupport::TempFolder home;
  // A saved user list with one entry in the temporary home folder.
  ASSERT_TRUE(media::writeListFile(home.file("mylist.lst"), {{"mv00001", "가수", "제목", "abc", "3:30", 211}}));
  QWidget window;
  auto* songs = new QComboBox(&window);
  ui::VideoPlayer player(songs, new QCheckBox(&window), new QWidget(&window), [] { return false; });
  app::AppSettings& s = app::settings();
  s.songList = "mylist.lst";
  s.songIndex = 4;  // past the end of the saved list
  // Index 4 on a one-entry list falls back to 0.
  player.loadAtStart(home.path());
  ASSERT_EQ(player.entries().size(), 1u);
  EXPECT_EQ(player.current(), 0);
  EXPECT_EQ(songs->itemText(0), "[가수] 제목");
  // A missing list file makes the player load the bundled list instead.
  s.songList = "gone.lst";
  player.loadAtStart(home.path());
  EXPECT_EQ(player.entries().size(), media::bundledVideoList().size());
  // Restores the shared settings the test changed.
  s.songList.clear();
  s.songIndex = 0;
  // Outside lock mode the selection plays nothing.
  player.CbSongsChange();
  EXPECT_EQ(player.view()->browser(), nullptr);
}

TEST(VideoPlayer, LockModePlaysAndTheManagerOpensFromTheWindow) {
  uitest::application();
  EmbedStandIn site;
  // A stored lock hash makes locking possible; songIndex 1 makes lock mode start at the second
  // entry.
  app::settings().lockHash = app::hashLockPassword("secret");
  app::settings().songIndex = 1;
  ui::MainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ui::VideoPlayer* player = window.player();
  ASSERT_FALSE(player->entries().empty());
  auto* manage = uitest::child<QPushButton>(window, "BtnYoutube");
  EXPECT_TRUE(manage->isEnabled());
  EXPECT_EQ(manage->toolTip(), "재생할 비디오 관리");

  // Locking starts the stored entry, and the combo follows it at index 1.
  uitest::child<QAbstractButton>(window, "ChkLock")->click();
  ASSERT_TRUE(window.isLocked());
  const std::string code = player->entries()[1].code;
  ASSERT_TRUE(waitUntil([&] { return site.asked(code + "?autoplay=1"); }));
  EXPECT_EQ(uitest::child<QComboBox>(window, "CbSongs")->currentIndex(), 1);
  QTest::qWait(1500);  // the frame's page paints after its request
  EXPECT_TRUE(uitest::saveScreenshot(&window, "main_window_lock_player"));

  // "유튜브관리" in lock mode: the manager, confirmed; its list starts at its first entry.
  bool shown = false;
  // The handler confirms the manager at once; afterwards the player restarts from entry 0 and its
  // view holds that entry's code.
  uitest::whenModal<ui::SongListWindow>([&shown](ui::SongListWindow* manager) {
    shown = true;
    uitest::child<QPushButton>(*manager, "BtnOk")->click();
  });
  uitest::child<QPushButton>(window, "BtnYoutubeTop")->click();
  EXPECT_TRUE(shown);
  EXPECT_EQ(player->current(), 0);
  EXPECT_EQ(player->view()->code(), QString::fromStdString(player->entries()[0].code));

  // Another account signs in: nothing plays on.
  auto* next = uitest::child<QAbstractButton>(window, "ChkNext");
  // Continuous play is turned on if needed so the timer runs before the reset that must stop it.
  if (!next->isChecked()) next->click();
  ASSERT_TRUE(player->timer()->isActive());
  // Switching accounts clears the view's code and stops the timer.
  window.resetForAccount();
  EXPECT_TRUE(player->view()->code().isEmpty());
  EXPECT_FALSE(player->timer()->isActive());
  // Clears the lock hash so later tests start unlocked.
  app::settings().lockHash.clear();
}

TEST(VideoPlayer, ClosingTheWhatsNewNoticeOpensTheManager) {
  uitest::application();
  ui::MainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  app::settings().noAccountStored = true;
  bool shown = false;
  uitest::whenModal<ui::SongListWindow>([&shown](ui::SongListWindow* manager) {
    shown = true;
    uitest::child<QPushButton>(*manager, "BtnOk")->click();
  });
  // With noAccountStored set, closing the notice opens the manager later, hence the polling wait;
  // afterwards the flag is false.
  emit window.reminders()->whatsNewClosed();
  ASSERT_TRUE(waitUntil([&] { return shown; }));
  EXPECT_FALSE(app::settings().noAccountStored);
}

}  // namespace
