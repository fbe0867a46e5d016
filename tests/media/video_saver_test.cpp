// VideoSaver over a scripted converter page and a hand-moved clock: the MP3 and
// MP4 flows, their bounds and the checks on the downloaded file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "base/files.h"
#include "media/video_saver.h"
#include "support/manual_timers.h"

namespace {

namespace fs = std::filesystem;
namespace ss = media::savescripts;
using media::SaveState;

// A converter page whose scripts are answered from a table the test sets.
class FakePage : public web::WebPage {
 public:
  // The saver registers itself as listener; load() and the download calls in the tests go through
  // this pointer, so they need it set first.
  void setListener(web::WebPageListener* l) override { listener = l; }
  void navigate(const std::string& url) override { navigations.push_back(url); }
  std::string url() const override { return navigations.empty() ? std::string() : navigations.back(); }
  std::string title() const override { return {}; }
  // Every script run is recorded for count(). A script with no entry in answers yields nullopt,
  // which is how the tests make an element look absent.
  std::optional<std::string> runScript(const std::string& script) override {
    ran.push_back(script);
    const auto it = answers.find(script);
    return it == answers.end() ? std::nullopt : it->second;
  }
  void typeText(const std::string&) override {}
  void setVisible(bool v) override { visible = v; }
  bool isVisible() const override { return visible; }
  void setDownloadFolder(const std::string& folder) override { downloadFolder = folder; }

  int count(const std::string& script) const { return static_cast<int>(std::count(ran.begin(), ran.end(), script)); }
  // Stands for the end of a page load, reported to the saver with the given success flag.
  void load(bool ok = true) { listener->loadFinished(*this, ok); }

  web::WebPageListener* listener = nullptr;
  std::map<std::string, std::optional<std::string>> answers;
  std::vector<std::string> ran, navigations;
  std::string downloadFolder;
  bool visible = false;
};

// Hands each new page to the saver and keeps a raw pointer to it. Timers are the manual ones,
// which fire only when the test calls advance().
class ManualHost : public media::SaveHost, public testsupport::ManualTimers {
 public:
  std::unique_ptr<web::WebPage> openPage() override {
    auto page = std::make_unique<FakePage>();
    // The saver owns the page, so this pointer dangles once the saver closes it; tests check
    // save->page() before touching page() after that.
    pages.push_back(page.get());
    return page;
  }
  int startTimer(int ms, std::function<void()> callback) override { return start(ms, std::move(callback)); }
  void stopTimer(int id) override { stop(id); }
  std::vector<FakePage*> pages;
};

constexpr const char* kVideo = "http://video.test/watch?v=abc";
constexpr int kPoll = 1000;

// A short poll of one second with small poll counts. The load, start, stall and download limits
// all fall within the 60-second advance used by the failure test, except the full download limit,
// which the stall test drives past.
media::SaveTiming timing() {
  media::SaveTiming t;
  t.pollMs = kPoll;
  t.pagePolls = 3;
  t.formatPolls = 4;
  t.filePolls = 5;
  t.loadMs = 20000;
  t.downloadStartMs = 8000;
  t.downloadMs = 60000;
  t.stallMs = 10000;
  return t;
}

class SaveTest : public ::testing::Test {
 public:
  void SetUp() override {
    // Each test gets its own folder, named from the process id and the test name, and starts it
    // empty.
    folder = (fs::temp_directory_path() / ("daybook-save-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                 .string();
    fs::remove_all(folder);
    alarms = 0;
    statuses.clear();
    messages.clear();
    done.clear();
    // Index 0 and video id "abc"; the two sites are the MP3 and MP4 converter roots that StartSave
    // navigates to.
    save = std::make_unique<media::VideoSaver>(host, 0, "abc", media::SaveSites{"http://mp3.test", "http://mp4.test"},
                                             timing());
    save->OnAlarm = [this](media::VideoSaver&) { ++alarms; };
    save->OnStatus = [this](media::VideoSaver&, const std::string& t, bool) { statuses.push_back(t); };
    save->OnMessage = [this](media::VideoSaver&, const std::string& t) { messages.push_back(t); };
    save->OnDone = [this](media::VideoSaver&, const std::string& path) { done.push_back(path); };
  }
  void TearDown() override {
    // The saver is destroyed before the folder is removed, so its page and timers are gone before
    // the files are.
    save.reset();
    fs::remove_all(folder);
  }
  // The most recently opened page; valid only while the saver still holds it.
  FakePage& page() { return *host.pages.back(); }

  // The MP4 site up to the offered formats, listed after `submits` submits.
  void toFormats(int submits = 2) {
    // false selects the MP4 flow, which opens the MP4 site.
    ASSERT_TRUE(save->StartSave(kVideo, false, folder, "[가수] 제목"));
    page().answers[ss::setValue("mediaurl", kVideo)] = "1";
    page().answers[ss::pressEnter("converter", "mediaurl")] = "1";
    page().answers[ss::isShown("error")] = "0";
    page().answers[ss::innerHtml("selecturl")] = "";
    page().load();
    // While the format list is empty, each poll finds no formats; no alarm may fire yet.
    for (int i = 0; i < submits; ++i) host.advance(kPoll);
    EXPECT_EQ(alarms, 0);
    // Once a radio input with id 0 is listed, the next poll reads the text, trims each line and
    // drops empty ones, giving three formats.
    page().answers[ss::innerHtml("selecturl")] = R"(<input type="radio" id="0"><label>MP4 360p</label><br>)";
    page().answers[ss::innerText("selecturl")] = "MP4 360p\n MP4 720p \n\nMP4 1080p\n";
    host.advance(kPoll);
  }
  // A finished download of `bytes` in the page's folder.
  web::DownloadResult downloaded(const std::string& bytes, std::int64_t total) {
    web::DownloadResult r;
    // The part file goes in the folder the saver set on the page, so the saver can place it from
    // there.
    r.path = base::joinPath(page().downloadFolder, ".part-file");
    fs::create_directories(page().downloadFolder);
    std::ofstream(r.path, std::ios::binary) << bytes;
    r.ok = true;
    // totalBytes is what the server announced; -1 means no length was given.
    r.receivedBytes = static_cast<std::int64_t>(bytes.size());
    r.totalBytes = total;
    return r;
  }

  ManualHost host;
  std::string folder;
  std::unique_ptr<media::VideoSaver> save;
  int alarms = 0;
  std::vector<std::string> statuses, messages, done;
};

TEST_F(SaveTest, Mp4SubmitsUntilTheFormatsAreListedAndSavesTheChosenFormatsFile) {
  // Three submits without formats stay within the four format polls, so the formats are offered
  // and the alarm fires exactly once.
  toFormats(3);
  ASSERT_EQ(alarms, 1);
  EXPECT_EQ(page().navigations, std::vector<std::string>{"http://mp4.test"});
  EXPECT_EQ(page().count(ss::pressEnter("converter", "mediaurl")), 3) << "Enter again on every look without formats";
  EXPECT_EQ(page().count(ss::innerHtml("selecturl")), 3);
  EXPECT_EQ(save->state(), SaveState::FormatsOffered);
  EXPECT_EQ(save->Lines(), (std::vector<std::string>{"MP4 360p", "MP4 720p", "MP4 1080p"}));

  page().answers[ss::bodyHtml()] = "<div></div>";
  page().answers[ss::checkById("2")] = "1";
  page().answers[ss::clickInputWithHtml("value=Start!")] = "1";
  // Index 3 is past the three formats and is refused.
  EXPECT_FALSE(save->ChooseFormat(3)) << "past the list";
  ASSERT_TRUE(save->ChooseFormat(2));
  // The chosen index maps to the radio button whose id is that number.
  EXPECT_TRUE(page().count(ss::checkById("2")) == 1) << "the third format is the radio button with id 2";
  EXPECT_EQ(statuses, (std::vector<std::string>{media::kConnectingText, media::kSavingMp4Text}));
  EXPECT_EQ(save->state(), SaveState::WaitingFile);

  // Until the download button's link appears, the page is not sent anywhere new.
  host.advance(kPoll);  // the link is not there yet
  EXPECT_EQ(page().navigations.size(), 1u);
  page().answers[ss::hrefById("downloadbutton")] = "http://mp4.test/file?f=2";
  host.advance(kPoll);
  EXPECT_EQ(page().navigations.back(), "http://mp4.test/file?f=2");
  EXPECT_TRUE(done.empty()) << "handing over the link is not the end";

  const std::string bytes("\x00\x01mp4\xff", 6);
  FakePage& p = page();
  // The file is only placed when the download finishes; the title gives its name, with ".mp4"
  // added, in the target folder.
  p.listener->downloadStarted(p, "http://mp4.test/file?f=2");
  p.listener->downloadFinished(p, downloaded(bytes, 6));
  ASSERT_EQ(done.size(), 1u) << (messages.empty() ? "" : messages[0]);
  EXPECT_EQ(done[0], base::joinPath(folder, "[가수] 제목.mp4"));
  EXPECT_EQ(base::readBytes(done[0]), bytes);
  EXPECT_EQ(save->state(), SaveState::Done);
  // After a success the page is closed and no timer is left.
  EXPECT_EQ(save->page(), nullptr) << "the converter page is closed";
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(host.timers.empty());
}

TEST_F(SaveTest, EveryWaitEndsInOneMessageWithinItsBound) {
  struct Case {
    const char* name;
    std::function<void(SaveTest&)> drive;
    const char* message;
  };
  // Each case leaves one wait unanswered, and the whole wait must end in its message within the 60
  // seconds advanced below.
  const std::vector<Case> cases = {
      {"formats never listed",
       [](SaveTest& t) {
         ASSERT_TRUE(t.save->StartSave(kVideo, false, t.folder, ""));
         t.page().answers[ss::setValue("mediaurl", kVideo)] = "1";
         t.page().answers[ss::pressEnter("converter", "mediaurl")] = "1";
         t.page().answers[ss::innerHtml("selecturl")] = "";
         t.page().load();
       },
       media::kNoAnswerText},
      {"formats listed but never readable",
       [](SaveTest& t) {
         ASSERT_TRUE(t.save->StartSave(kVideo, false, t.folder, ""));
         t.page().answers[ss::setValue("mediaurl", kVideo)] = "1";
         t.page().answers[ss::pressEnter("converter", "mediaurl")] = "1";
         t.page().answers[ss::innerHtml("selecturl")] = R"(<input type="radio" id="0"><label>MP4 360p</label>)";
         t.page().load();
       },
       media::kUnexpectedPageText},
      {"clip site's error box",
       [](SaveTest& t) {
         ASSERT_TRUE(t.save->StartSave(kVideo, false, t.folder, ""));
         t.page().answers[ss::setValue("mediaurl", kVideo)] = "1";
         t.page().answers[ss::pressEnter("converter", "mediaurl")] = "1";
         t.page().answers[ss::isShown("error")] = "1";
         t.page().load();
       },
       media::kOverloadText},
      {"clip page without the address field",
       [](SaveTest& t) {
         // Without an answer to setValue, the address field counts as absent.
         ASSERT_TRUE(t.save->StartSave(kVideo, false, t.folder, ""));
         t.page().load();
       },
       media::kUnexpectedPageText},
      {"MP3 page without youtube-url",
       [](SaveTest& t) {
         ASSERT_TRUE(t.save->StartSave(kVideo, true, t.folder, ""));
         t.page().answers[ss::bodyHtml()] = "<p>new site</p>";
         t.page().load();
       },
       media::kUnexpectedPageText},
      {"MP3 error box",
       [](SaveTest& t) {
         ASSERT_TRUE(t.save->StartSave(kVideo, true, t.folder, ""));
         t.page().answers[ss::bodyHtml()] = R"(<input id="youtube-url">)";
         t.page().answers[ss::setValue("youtube-url", kVideo)] = "1";
         t.page().answers[ss::clickById("submit")] = "1";
         t.page().answers[ss::isShown("error_text")] = "1";
         t.page().load();
       },
       media::kOverloadText},
      {"MP3 file link never shown",
       [](SaveTest& t) {
         ASSERT_TRUE(t.save->StartSave(kVideo, true, t.folder, ""));
         t.page().answers[ss::bodyHtml()] = R"(<input id="youtube-url">)";
         t.page().answers[ss::setValue("youtube-url", kVideo)] = "1";
         t.page().answers[ss::clickById("submit")] = "1";
         t.page().load();
       },
       media::kNoAnswerText},
      {"site never loads", [](SaveTest& t) { ASSERT_TRUE(t.save->StartSave(kVideo, true, t.folder, "")); },
       media::kConnectErrorText},
      {"site fails to load",
       [](SaveTest& t) {
         ASSERT_TRUE(t.save->StartSave(kVideo, true, t.folder, ""));
         t.page().load(false);
       },
       media::kConnectErrorText},
      {"converter window closed",
       [](SaveTest& t) {
         ASSERT_TRUE(t.save->StartSave(kVideo, true, t.folder, ""));
         FakePage& p = t.page();
         p.listener->closed(p);
       },
       media::kClosedText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    messages.clear();
    c.drive(*this);
    // Long enough to pass every bound in timing() used by these cases.
    host.advance(60000);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], c.message);
    EXPECT_EQ(save->state(), SaveState::Failed);
    EXPECT_TRUE(host.timers.empty()) << "nothing polls after the message";
    // When the page is still open at failure, it is made visible.
    if (save->page()) {
      EXPECT_TRUE(page().visible) << "the site is shown to the user";
    }
  }
}

TEST_F(SaveTest, Mp3FlowRefusesAFileThatIsNotWholeAndKeepsNothingOfIt) {
  struct Case {
    const char* name;
    std::string bytes;
    std::int64_t total;
    bool ok;
    bool saved;
  };
  // A file counts as whole when it is not empty, the download reports ok, and it has as many bytes
  // as announced or the length is unknown (-1).
  const std::vector<Case> cases = {
      {"whole", "ID3 audio", 9, true, true},
      {"length not given", "ID3 audio", -1, true, true},
      {"shorter than announced", "ID3", 9, true, false},
      {"interrupted", "ID3 au", 9, false, false},
      {"empty", "", 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // The "/" in the title becomes "_" in the file name.
    ASSERT_TRUE(save->StartSave(kVideo, true, folder, "노래/제목"));
    FakePage& p = page();
    p.answers[ss::bodyHtml()] = R"(<input id="youtube-url">)";
    p.answers[ss::setValue("youtube-url", kVideo)] = "1";
    p.answers[ss::clickById("submit")] = "1";
    p.load();
    host.advance(kPoll);
    EXPECT_EQ(save->state(), SaveState::Mp3Submitted);
    // The MP3 flow follows the first link containing "ts_create" and navigates to it.
    p.answers[ss::linkContaining("ts_create")] = "http://mp3.test/ts_create?id=1";
    host.advance(kPoll);
    EXPECT_EQ(p.navigations.back(), "http://mp3.test/ts_create?id=1");
    web::DownloadResult r = downloaded(c.bytes, c.total);
    r.ok = c.ok;
    p.listener->downloadFinished(p, r);
    // The part file is removed in every case, whether it was placed or refused.
    EXPECT_FALSE(fs::exists(r.path)) << "the part file never stays";
    if (c.saved) {
      ASSERT_EQ(done.size(), 1u);
      EXPECT_EQ(done[0], base::joinPath(folder, "노래_제목.mp3"));
      EXPECT_EQ(base::readBytes(done[0]), c.bytes);
    } else {
      EXPECT_TRUE(done.empty());
      ASSERT_EQ(messages.size(), 1u);
      // rfind(text, 0) == 0 checks that the message starts with the download-failed text; a reason
      // may follow it.
      EXPECT_EQ(messages[0].rfind(media::kDownloadFailedText, 0), 0u) << messages[0];
      // A refused file leaves the target folder empty or not created.
      EXPECT_EQ(fs::exists(folder) ? std::distance(fs::directory_iterator(folder), {}) : 0, 0);
    }
  }
}

TEST_F(SaveTest, ADownloadThatNeverStartsEndsInAMessage) {
  toFormats();
  page().answers[ss::bodyHtml()] = "<div></div>";
  page().answers[ss::checkById("0")] = "1";
  page().answers[ss::clickInputWithHtml("value=Start!")] = "1";
  page().answers[ss::hrefById("downloadbutton")] = "http://mp4.test/file";
  ASSERT_TRUE(save->ChooseFormat(0));
  host.advance(kPoll);
  ASSERT_EQ(save->state(), SaveState::Downloading);
  // No downloadStarted arrives within downloadStartMs of the navigation, so the save fails.
  host.advance(timing().downloadStartMs);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind(media::kDownloadFailedText, 0), 0u);
  EXPECT_TRUE(host.timers.empty());
}

TEST_F(SaveTest, ADownloadEndsWhenItsBytesStopOrItsTimeIsUp) {
  for (const bool stalls : {true, false}) {
    SCOPED_TRACE(stalls ? "bytes stop" : "slow but steady");
    TearDown();
    SetUp();
    toFormats();
    page().answers[ss::bodyHtml()] = "<div></div>";
    page().answers[ss::checkById("0")] = "1";
    page().answers[ss::clickInputWithHtml("value=Start!")] = "1";
    page().answers[ss::hrefById("downloadbutton")] = "http://mp4.test/file";
    ASSERT_TRUE(save->ChooseFormat(0));
    host.advance(kPoll);
    FakePage& p = page();
    p.listener->downloadStarted(p, "http://mp4.test/file");
    const long long started = host.now;
    // Bytes keep arriving for longer than the stall limit.
    for (int i = 1; i <= 3; ++i) {
      host.advance(timing().stallMs - 1000);
      p.listener->downloadProgress(p, i * 1000);
    }
    ASSERT_TRUE(messages.empty()) << messages[0];
    ASSERT_EQ(save->state(), SaveState::Downloading);
    if (stalls) {
      // A full stall period with no progress ends the download with the stall reason.
      host.advance(timing().stallMs);
    } else {
      // Steady progress never stalls, so the overall downloadMs limit ends it. The loop's extra 20
      // seconds only bounds the test if no message comes.
      for (int i = 4; host.now - started < timing().downloadMs + 20000; ++i) {
        host.advance(timing().stallMs - 1000);
        // After the failure the page is destroyed, so p must not be used again.
        if (!messages.empty()) break;  // the page is gone with the download
        p.listener->downloadProgress(p, i * 1000);
      }
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], std::string(media::kDownloadFailedText) +
                               (stalls ? "\r\n파일 전송이 멈췄습니다." : "\r\n파일 전송이 제시간에 끝나지 않았습니다."));
    EXPECT_EQ(save->state(), SaveState::Failed);
    EXPECT_TRUE(host.timers.empty()) << "nothing waits after the message";
    EXPECT_EQ(save->page(), nullptr) << "the download is cancelled with its page";
  }
}

TEST_F(SaveTest, ACancelledFormatChoiceWaitsQuietlyAndTheSaveStartsAgain) {
  toFormats();
  ASSERT_EQ(alarms, 1);
  // Ten minutes with no ChooseFormat: the offer stays open, but the page is hidden and nothing
  // polls or reports.
  host.advance(10 * 60 * 1000);  // the user closed the choice
  EXPECT_EQ(save->state(), SaveState::FormatsOffered);
  EXPECT_FALSE(page().visible);
  EXPECT_TRUE(host.timers.empty());
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(save->running());

  ASSERT_TRUE(save->StartSave(kVideo, true, folder, ""));
  // A new StartSave after the unanswered offer opens a second page on the MP3 site.
  EXPECT_EQ(host.pages.size(), 2u) << "a fresh page for the new start";
  EXPECT_EQ(page().navigations, std::vector<std::string>{"http://mp3.test"});
  // While a save is running, a second start is refused, and so is a format choice, since no
  // formats are on offer.
  EXPECT_FALSE(save->StartSave(kVideo, true, folder, "")) << "not twice while running";
  EXPECT_FALSE(save->ChooseFormat(0));
}

TEST_F(SaveTest, FileNamesAndPlaces) {
  struct Case {
    const char* title;
    const char* name;
  };
  const Case cases[] = {
      {"[가수] 제목", "[가수] 제목"}, {"a/b\\c", "a_b_c"}, {"..숨김", "숨김"}, {"  ", "abc"}, {"줄\n바꿈", "줄_바꿈"},
  };
  // Path separators and line breaks become "_", leading dots are dropped, and a blank title falls
  // back to the video id.
  for (const Case& c : cases) EXPECT_EQ(media::fileNameOf(c.title, "abc"), c.name) << c.title;
  EXPECT_LE(media::fileNameOf(std::string(150, 'x') + std::string(100, 'y') + "가나다", "abc").size(), 200u);
  // 199 'x' plus one three-byte UTF-8 character would pass 200 bytes, so the whole character is
  // dropped.
  EXPECT_EQ(media::fileNameOf(std::string(199, 'x') + "가", "abc"), std::string(199, 'x')) << "never half a character";

  fs::create_directories(folder);
  const std::string first = base::joinPath(folder, "a.part"), second = base::joinPath(folder, "b.part");
  std::ofstream(first) << "1";
  std::ofstream(second) << "2";
  // The part file is moved to name+extension; when that name is taken, " (2)" is added before the
  // extension.
  EXPECT_EQ(media::placeFile(first, folder, "노래", ".mp3"), base::joinPath(folder, "노래.mp3"));
  EXPECT_EQ(media::placeFile(second, folder, "노래", ".mp3"), base::joinPath(folder, "노래 (2).mp3"));
  EXPECT_EQ(base::readBytes(base::joinPath(folder, "노래.mp3")), "1") << "an existing file is never replaced";

  // Formats count as listed only when an input with id 0 is present, quoted or not; id 10 does not
  // match.
  EXPECT_TRUE(media::formatsListed(R"(<input id="0">)"));
  EXPECT_TRUE(media::formatsListed("<input id=0>"));
  EXPECT_FALSE(media::formatsListed(R"(<input id="10">)"));
  EXPECT_FALSE(media::formatsListed(""));
}

TEST_F(SaveTest, WithoutAConfiguredSiteTheSaveSaysSo) {
  media::VideoSaver bare(host, 1, "abc", media::SaveSites{}, timing());
  std::vector<std::string> said;
  bare.OnMessage = [&](media::VideoSaver&, const std::string& t) { said.push_back(t); };
  // With no sites configured, StartSave still returns true but only reports that nothing is
  // configured, and opens no page.
  EXPECT_TRUE(bare.StartSave(kVideo, true, folder, ""));
  EXPECT_EQ(said, std::vector<std::string>{media::kNotConfiguredText});
  EXPECT_TRUE(host.pages.empty());
}

}  // namespace
