// Saving a video as an MP3 or MP4 file through a converter site: `VideoSaver`
// drives the site's pages in a hidden browser page (address in, formats out,
// the finished file's link), lets the page download the file and puts it in
// the chosen folder under the save title.  Every wait has a bound and every
// way that does not end with the file on disk ends in `OnMessage`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/web_page.h"

namespace media {

// The converter sites' base addresses ($DAYBOOK_SAVE_MP3, $DAYBOOK_SAVE_MP4);
// empty when not configured.
struct SaveSites {
  std::string mp3;
  std::string mp4;
  static SaveSites fromEnvironment();
};

// Every wait of a save.  Tests shorten them.
struct SaveTiming {
  int pollMs = 10000;          // between two looks at the converter's page
  int pagePolls = 6;           // looks before a page without the expected fields is given up
  int formatPolls = 6;         // submits of the address before the formats must be listed
                               // (looks at a page still loading count as page polls)
  int filePolls = 30;          // looks for the finished file's link
  int loadMs = 60000;          // the converter's first page must load within
  int downloadStartMs = 60000; // the file must start arriving within
  int downloadMs = 1800000;    // and must be complete within
  int stallMs = 60000;         // a download with no new bytes for this long is given up
};

// What a save needs from its surroundings: hidden pages and one-shot timers.
class SaveHost {
 public:
  virtual ~SaveHost() = default;
  virtual std::unique_ptr<web::WebPage> openPage() = 0;
  virtual int startTimer(int ms, std::function<void()> callback) = 0;
  virtual void stopTimer(int id) = 0;
};

enum class SaveState : std::uint8_t {
  Idle = 0,
  Failed = 1,
  Opening = 2,          // the converter's page is loading
  WaitingFormats = 3,   // MP4: the address was submitted
  FormatsOffered = 4,   // MP4: `Lines` are waiting for the user's choice
  Mp3Loaded = 5,        // MP3: the page is there
  WaitingFile = 6,      // MP4: a format was chosen
  Mp3Submitted = 7,     // MP3: the address was submitted
  Downloading = 8,      // the file's address was opened
  Done = 9,             // the file is in its folder
};

// Texts of the save.
inline constexpr const char* kConnectingText = "Mp3/Mp4 저장서버에 접속합니다...";
inline constexpr const char* kSavingMp4Text = "Mp4 동영상 파일을 저장합니다...";
inline constexpr const char* kOverloadText =
    "[유튜브 저장 오류]\r\n죄송합니다.\r\n현재 서버폭주로 인하여 작업을 진행할 수 없습니다.\r\n다음에 이용해주십시오.";
inline constexpr const char* kConnectErrorText = "접속 오류가 발생하였습니다.\r\n다음에 시도해주세요.";
inline constexpr const char* kUnexpectedPageText =
    "[유튜브 저장 오류]\r\n저장 서버의 화면이 예상과 달라 진행할 수 없습니다.\r\n다음에 이용해주십시오.";
inline constexpr const char* kNoAnswerText =
    "[유튜브 저장 오류]\r\n저장 서버가 제시간에 응답하지 않았습니다.\r\n다음에 이용해주십시오.";
inline constexpr const char* kDownloadFailedText = "[유튜브 저장 오류]\r\n파일을 받지 못했습니다.";
inline constexpr const char* kWriteFailedText = "[유튜브 저장 오류]\r\n받은 파일을 저장하지 못했습니다.";
inline constexpr const char* kClosedText = "[유튜브 저장 오류]\r\n저장 서버 창이 닫혀 저장을 멈추었습니다.";
inline constexpr const char* kNotConfiguredText = "[유튜브 저장 오류]\r\n저장 서버 주소가 설정되지 않았습니다.";

// The scripts the save runs on the converter's pages; each gives a string,
// or null when the page has no body or the element is missing.
namespace savescripts {
std::string bodyHtml();
std::string setValue(std::string_view id, std::string_view value);
// "1" when the element is displayed, "0" when hidden or absent.
std::string isShown(std::string_view id);
std::string innerHtml(std::string_view id);
std::string innerText(std::string_view id);
std::string clickById(std::string_view id);
std::string checkById(std::string_view id);
// Enter in the form's field: the form is submitted as the key would.
std::string pressEnter(std::string_view form, std::string_view field);
// The address of the first link whose address contains `part`.
std::string linkContaining(std::string_view part);
std::string hrefById(std::string_view id);
// Clicks the first INPUT whose HTML, double quotes removed, contains `part`.
std::string clickInputWithHtml(std::string_view part);
}  // namespace savescripts

// Whether the format list's HTML holds the first format (`id=0`).
bool formatsListed(std::string_view selectHtml);
// The formats one per line: trimmed, empty lines dropped.
std::vector<std::string> formatLines(std::string_view innerText);
// A file name made of the save title: no path separators or control
// characters, no leading dot, at most 200 bytes; `fallback` when nothing is left.
std::string fileNameOf(std::string_view title, std::string_view fallback);
// Moves a downloaded file into `folder` as `name` + `extension`, or
// "name (2)" and so on when that exists; the final path, or nothing.
std::optional<std::string> placeFile(const std::string& from, const std::string& folder, const std::string& name,
                                     const std::string& extension);
// Whether the download is whole: finished, not empty, as long as the server
// said and as long on disk as received.  The reason when it is not.
std::optional<std::string> incompleteReason(const web::DownloadResult& result);

class VideoSaver : protected web::WebPageListener {
 public:
  VideoSaver(SaveHost& host, int seqId, std::string videoId, SaveSites sites, SaveTiming timing = {});
  ~VideoSaver() override;
  VideoSaver(const VideoSaver&) = delete;
  VideoSaver& operator=(const VideoSaver&) = delete;

  const std::string& YouTube() const { return YouTube_; }
  int SeqId;
  // The MP4 formats the site offers, once `OnAlarm` fired.
  const std::vector<std::string>& Lines() const { return Lines_; }

  std::function<void(VideoSaver&)> OnAlarm;
  std::function<void(VideoSaver&, const std::string& text, bool balloon)> OnStatus;
  std::function<void(VideoSaver&, const std::string& text)> OnMessage;
  // The file is complete in its folder; the path it got.
  std::function<void(VideoSaver&, const std::string& path)> OnDone;

  // Opens the converter site for MP3 or MP4.  The file goes into `folder`
  // named after `title` (the video id when empty).  A save that is running
  // is not started twice (false); a failed, finished or undecided one starts
  // afresh.
  bool StartSave(const std::string& videoUrl, bool mp3, const std::string& folder, const std::string& title);
  // The user chose format `index` of `Lines`; false when no choice is awaited.
  bool ChooseFormat(int index);

  SaveState state() const { return State; }
  bool running() const;
  bool mp3() const { return Mp3; }
  web::WebPage* page() const { return Browser.get(); }

 protected:
  void loadFinished(web::WebPage& page, bool ok) override;
  void popupCreated(web::WebPage& opener, std::unique_ptr<web::WebPage> popup) override;
  void dialogRaised(web::WebPage&, web::DialogKind, const std::string&) override {}
  void certificateError(web::WebPage& page, const std::string& url, const std::string& description) override;
  void closed(web::WebPage& page) override;
  void downloadStarted(web::WebPage& page, const std::string& url) override;
  void downloadProgress(web::WebPage& page, std::int64_t receivedBytes) override;
  void downloadFinished(web::WebPage& page, const web::DownloadResult& result) override;

 private:
  void PollTimerTimer();
  void PollMp4Page();
  void PollFormats();
  void PollMp3Page();
  void PollMp3File();
  void PollMp4File();
  void Download(const std::string& address);
  void Failing(const std::string& text);
  void Status(const std::string& text, bool balloon);
  std::optional<std::string> Run(const std::string& script);
  // Another look later, or `text` when `polls` looks were spent.
  void PollAgainOrFail(int limit, const std::string& text);
  void StartPoll();
  void StopPoll();
  void StartWatch(int ms, std::string text);
  void StopWatch();
  void WatchStall();
  void StopStall();
  void DropBrowser();

  SaveHost& Host;
  const SaveSites Sites;
  const SaveTiming Timing;
  const std::string YouTube_;
  std::vector<std::string> Lines_;
  SaveState State = SaveState::Idle;
  bool Closing = false;
  bool Mp3 = false;
  std::string VideoUrl, Folder, Title;
  std::unique_ptr<web::WebPage> Browser;
  int PollTimer = 0;  // 0: not running
  int WatchTimer = 0;
  int StallTimer = 0;  // while the file arrives: no new bytes for `stallMs`
  int Polls = 0;      // looks (or submits) spent in the current state
  int Waits = 0;      // looks at a page still loading
};

}  // namespace media
