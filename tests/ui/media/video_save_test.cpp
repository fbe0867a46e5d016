// Video saving in Qt WebEngine (offscreen) against the fixture converter
// sites over real sockets: both flows from the manager's "저장" cell end with
// the site's file saved byte for byte, and a site that never lists formats
// ends in a message within its bound.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include "base/files.h"
#include "converters.h"
#include "media/video_list.h"
#include "platform/web/converter_host.h"
#include "support/cache_fixtures.h"
#include "support/ui_test_support.h"
#include "ui/media/format_select_window.h"
#include "ui/media/song_list_window.h"

namespace {

using uitest::child;

// Short timings so every save ends inside the tests' waits: a 300 ms poll, at most four format
// polls and 20 s caps on load, download start and download.
media::SaveTiming quick() {
  media::SaveTiming t;
  t.pollMs = 300;
  t.pagePolls = 20;
  t.formatPolls = 4;
  t.filePolls = 20;
  t.loadMs = 20000;
  t.downloadStartMs = 20000;
  t.downloadMs = 20000;
  return t;
}

void answerMessage(const QString& prefix) {
  // Only a button whose text starts with the prefix is clicked.
  uitest::whenModal<QMessageBox>([prefix](QMessageBox* box) {
    for (QAbstractButton* b : box->buttons())
      if (b->text().startsWith(prefix)) return b->click();
  });
}

// qWaitFor runs the event loop while waiting, 30 s by default.
bool waitFor(const std::function<bool()>& done, int ms = 30000) { return QTest::qWaitFor(done, ms); }

TEST(VideoSave, BothFlowsFromTheManagerSaveTheSitesFileByteForByte) {
  uitest::application();
  // The fixture sites serve the converted files and log each submit and start, which the end of
  // the test checks.
  saveconverters::Converters sites;
  testsupport::TempFolder home, music, videos;
  ui::SongListWindow::Options options;
  options.entries = {{"mv00001", "가수", "첫 노래", "code1", "3:00", 181},
                     {"mv00002", "가수", "둘째 영상", "code2", "4:00", 241}};
  options.folder = home.path();
  // MP3 files go to the music folder and MP4 files to the video folder, each a separate temporary
  // folder.
  options.saveSites = {sites.mp3Url(), sites.mp4Url()};
  options.saveTiming = quick();
  options.musicFolder = music.path();
  options.videoFolder = videos.path();
  QStringList busy, notices;
  // busy records the text when switched on and "off" when switched off; notices collects error
  // lines, which must stay empty.
  options.busy = [&busy](bool on, const QString& text) { busy << (on ? text : QStringLiteral("off")); };
  options.notice = [&notices](const QStringList& lines) { notices << lines; };
  ui::SongListWindow window(std::move(options));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* grid = child<QTableWidget>(window, "HygSongs");
  auto* status = child<QLabel>(window, "LblStatus");
  // Column 6 is the save cell.
  auto clickSave = [grid](int row) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, 6)).center());
  };

  // MP3: "예" to the question.
  answerMessage(QStringLiteral("예"));
  // "예" picks MP3; the file name "[singer] title.mp3" is on the clipboard at once.
  clickSave(0);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "[가수] 첫 노래.mp3");
  EXPECT_EQ(window.savesRunning(), 1);
  // A second click on the same video while it saves is refused with a message and the count stays
  // at 1.
  answerMessage(QStringLiteral("확인"));  // a second save of the same video is refused
  clickSave(0);
  EXPECT_EQ(window.savesRunning(), 1);
  // The wait ends on completion or on a notice, so a failure reports its lines instead of timing
  // out.
  ASSERT_TRUE(waitFor([&] { return status->text().startsWith("유튜브 저장이 완료되었습니다.") || !notices.isEmpty(); }))
      << status->text().toStdString();
  ASSERT_TRUE(notices.isEmpty()) << notices.join(' ').toStdString();
  const std::string mp3 = base::joinPath(music.path(), "[가수] 첫 노래.mp3");
  EXPECT_EQ(base::readBytes(mp3), saveconverters::Converters::fileBytes("mp3"));
  EXPECT_EQ(busy, (QStringList{"'[가수] 첫 노래' 유튜브 파일을 저장합니다.", "off"}));
  // The next flow starts only once no save is running.
  ASSERT_TRUE(waitFor([&] { return window.savesRunning() == 0; }));

  // MP4: "아니요", then the file type; a cancelled choice leaves the video
  // ready to be saved again, and the third format is chosen the second time.
  answerMessage(QStringLiteral("아니요"));
  // Closing the format window without confirming cancels the save.
  uitest::whenModal<ui::FormatSelectWindow>([](ui::FormatSelectWindow* select) { select->close(); });
  clickSave(1);
  ASSERT_TRUE(waitFor([&] { return status->text() == "유튜브 저장을 취소하였습니다."; }))
      << status->text().toStdString();
  ASSERT_TRUE(waitFor([&] { return window.savesRunning() == 0; }));

  QString caption;
  QStringList items;
  answerMessage(QStringLiteral("아니요"));
  // Records the caption and radio texts, then confirms the third format, MP4 1080p.
  uitest::whenModal<ui::FormatSelectWindow>([&](ui::FormatSelectWindow* select) {
    caption = select->windowTitle();
    for (QRadioButton* r : select->Radios) items << r->text();
    EXPECT_TRUE(uitest::saveScreenshot(select, "format_select_window"));
    select->Radios[2]->click();
    select->BtnOk->click();
  });
  clickSave(1);
  ASSERT_TRUE(waitFor([&] { return status->text().startsWith("유튜브 저장이 완료되었습니다.") || !notices.isEmpty(); }))
      << status->text().toStdString();
  ASSERT_TRUE(notices.isEmpty()) << notices.join(' ').toStdString();
  EXPECT_EQ(caption, "'[가수] 둘째 영상' 파일 종류 선택");
  EXPECT_EQ(items, (QStringList{"[MP4] MP4 360p", "[MP4] MP4 720p", "[MP4] MP4 1080p"}));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "[가수] 둘째 영상.mp4");
  EXPECT_EQ(base::readBytes(base::joinPath(videos.path(), "[가수] 둘째 영상.mp4")),
            saveconverters::Converters::fileBytes("mp4"));
  EXPECT_TRUE(uitest::saveScreenshot(&window, "song_list_window_saved"));

  std::vector<std::string> submitted, started;
  for (const auto& e : sites.log()) {
    if (e.kind == "submit") submitted.push_back(e.site + " " + e.value);
    if (e.kind == "start") started.push_back(e.value);
  }
  // The first submission goes to the MP3 site with the first entry's watch address.
  EXPECT_EQ(submitted.front(), "mp3 " + media::watchUrl("code1"));
  // The single started download is "2", the third radio's index.
  EXPECT_EQ(started, std::vector<std::string>{"2"});
  // Each folder holds exactly its saved file.
  EXPECT_TRUE(base::listFiles(music.path()).size() == 1 && base::listFiles(videos.path()).size() == 1)
      << "no part files are left";
}

TEST(VideoSave, ASiteThatNeverListsFormatsOrCutsTheFileEndsInAMessage) {
  uitest::application();
  // One host serves both cases; each case gets its own fixture sites with its option.
  platform::ConverterHost host;
  testsupport::TempFolder videos, music;
  struct Case {
    const char* name;
    saveconverters::Options options;
    bool mp3;
    std::string message;
  };
  // A file cut short keeps its connection open: only the stall watch ends it
  // before the whole download's limit.
  const Case cases[] = {
      {"never lists formats", {.neverListFormats = true}, false, media::kNoAnswerText},
      {"cuts the file short", {.shortFile = true}, true,
       std::string(media::kDownloadFailedText) + "\r\n파일 전송이 멈췄습니다."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    saveconverters::Converters sites(c.options);
    media::SaveTiming timing = quick();
    timing.downloadMs = 60000;
    // With the whole download allowed 60 s but a 3 s stall limit, the cut file ends after about 3
    // s, inside the 20 s wait below, which the 60 s limit alone could not meet.
    timing.stallMs = 3000;
    media::VideoSaver save(host, 0, "code1", {sites.mp3Url(), sites.mp4Url()}, timing);
    std::vector<std::string> messages;
    int alarms = 0, done = 0;
    save.OnMessage = [&](media::VideoSaver&, const std::string& t) { messages.push_back(t); };
    save.OnAlarm = [&](media::VideoSaver&) { ++alarms; };
    save.OnDone = [&](media::VideoSaver&, const std::string&) { ++done; };
    // The cut-file case saves MP3 to the music folder, the format case MP4 to the video folder.
    ASSERT_TRUE(save.StartSave(media::watchUrl("code1"), c.mp3, c.mp3 ? music.path() : videos.path(), "제목"));
    ASSERT_TRUE(waitFor([&] { return !messages.empty() || done > 0; }, 20000));
    // Exactly one message, and neither the alarm nor the done callback fires.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], c.message);
    EXPECT_EQ(alarms, 0);
    EXPECT_EQ(done, 0);
    // Gives the event loop 200 ms before the folder is checked for leftovers.
    QTest::qWait(200);
    EXPECT_TRUE(base::listFiles(c.mp3 ? music.path() : videos.path()).empty()) << "nothing half-saved stays";
    if (!c.mp3) {
      int submits = 0;
      for (const auto& e : sites.log()) submits += e.kind == "submit";
      // A slow machine may fit fewer polls into the wait; never more.
      EXPECT_GE(submits, 1);
      // quick() allows four format polls, so the address is submitted one to four times.
      EXPECT_LE(submits, quick().formatPolls) << "the address is submitted a bounded number of times";
    }
  }
}

}  // namespace
