/*
 * Saves a video through a converter site by driving a hidden browser page as a state machine,
 * started by StartSave. One poll timer runs a script on the page at each step: the MP4 path
 * submits the address, offers the listed formats through OnAlarm and waits for ChooseFormat, while
 * the MP3 path submits the address and looks for the file's link. Both paths then open the link,
 * let the page download the file and move it into the folder. A watch timer bounds page loads and
 * the download, a stall timer bounds gaps between received bytes, and Failing stops all three and
 * reports through OnMessage. Events from any page other than the current Browser are ignored.
 */
#include "media/video_saver.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/files.h"
#include "base/text.h"
#include "web/page_scripts.h"

namespace media {

namespace {

// Runs `body` with `d` the top document; an exception or a missing body gives null.
std::string withDocument(const std::string& body) {
  // The try/catch turns any script error into null, as a missing body does, so a step cannot fail
  // with a script exception.
  return "(function(){try{var d=document;if(!d||!d.body)return null;" + body + "}catch(e){return null;}})()";
}

std::string byId(std::string_view id) { return "var e=d.getElementById(" + web::scripts::literal(id) + ");"; }

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable gives an empty address, which StartSave reports as not configured.
  return value ? base::trim(value) : std::string();
}

}  // namespace

SaveSites SaveSites::fromEnvironment() { return {environment("DAYBOOK_SAVE_MP3"), environment("DAYBOOK_SAVE_MP4")}; }

namespace savescripts {

std::string bodyHtml() { return withDocument("return d.body.innerHTML;"); }

std::string setValue(std::string_view id, std::string_view value) {
  // The '1' marks success, so a missing element (null) and a successful set can be told apart by
  // the caller.
  return withDocument(byId(id) + "if(!e)return null;e.value=" + web::scripts::literal(value) + ";return '1';");
}

// Hidden by its own style or by a style sheet alike.
std::string isShown(std::string_view id) {
  return withDocument(byId(id) +
                      "if(!e)return '0';var s=window.getComputedStyle(e);"
                      "return (e.style.display=='none'||s.display=='none'||s.visibility=='hidden')?'0':'1';");
}

std::string innerHtml(std::string_view id) { return withDocument(byId(id) + "return e?e.innerHTML:null;"); }

std::string innerText(std::string_view id) { return withDocument(byId(id) + "return e?e.innerText:null;"); }

std::string clickById(std::string_view id) {
  return withDocument(byId(id) + "if(!e)return null;e.click();return '1';");
}

std::string checkById(std::string_view id) {
  return withDocument(byId(id) + "if(!e)return null;e.checked=true;return '1';");
}

// requestSubmit is used where the browser has it, because it fires the form's submit handlers as
// pressing Enter does. The plain submit() is the fallback.
std::string pressEnter(std::string_view form, std::string_view field) {
  return withDocument("var f=d.forms[" + web::scripts::literal(form) + "];if(!f)return null;var e=f.elements[" +
                      web::scripts::literal(field) +
                      "];if(!e)return null;e.focus();"
                      "if(f.requestSubmit)f.requestSubmit();else f.submit();return '1';");
}

std::string linkContaining(std::string_view part) {
  return withDocument("var p=" + web::scripts::literal(part) +
                      ";var a=d.getElementsByTagName('a');for(var i=0;i<a.length;i++)"
                      "{if(a[i].href&&a[i].href.indexOf(p)>=0)return a[i].href;}return null;");
}

std::string hrefById(std::string_view id) { return withDocument(byId(id) + "return e&&e.href?e.href:null;"); }

// Double quotes are stripped before the match, so both value="Start!" and value=Start! match the
// "value=Start!" that ChooseFormat passes.
std::string clickInputWithHtml(std::string_view part) {
  return withDocument("var p=" + web::scripts::literal(part) +
                      ";var l=d.getElementsByTagName('input');for(var i=0;i<l.length;i++)"
                      "{if(l[i].outerHTML.replace(/\"/g,'').indexOf(p)>=0){l[i].click();return '1';}}return null;");
}

}  // namespace savescripts

bool formatsListed(std::string_view selectHtml) {
  // The id may appear with or without quotes in the HTML the browser hands back.
  return base::contains(selectHtml, "id=0") || base::contains(selectHtml, "id=\"0\"");
}

std::vector<std::string> formatLines(std::string_view innerText) {
  std::vector<std::string> lines;
  for (const std::string& line : base::splitLines(innerText)) {
    std::string trimmed = base::trim(line);
    if (!trimmed.empty()) lines.push_back(std::move(trimmed));
  }
  return lines;
}

std::string fileNameOf(std::string_view title, std::string_view fallback) {
  std::string name;
  for (const std::string& ch : base::characters(title)) {
    // A character of several bytes is never replaced; only single bytes that are control
    // characters, DEL or slashes become '_'. So "a/b" gives "a_b".
    const unsigned char c = static_cast<unsigned char>(ch[0]);
    if (ch.size() == 1 && (c < 0x20 || c == 0x7F || c == '/' || c == '\\'))
      name += '_';
    else
      name += ch;
  }
  // Dots in front would hide the file, also when blanks stand between them.
  const std::size_t start = name.find_first_not_of(". ");
  // ". .name" loses its leading dots and blanks and gives "name". A title of only dots and blanks
  // leaves nothing.
  name = base::trim(start == std::string::npos ? std::string() : name.substr(start));
  // Room for " (99).mp4" within the usual 255-byte limit.
  std::string cut;
  for (const std::string& ch : base::characters(name)) {
    // The cut stops before a character that would pass 200 bytes, so no multi-byte character is
    // split.
    if (cut.size() + ch.size() > 200) break;
    cut += ch;
  }
  cut = base::trim(cut);
  // The fallback is cleaned the same way, with an empty fallback of its own, so the recursion
  // ends. When both are empty the name is "video".
  if (cut.empty()) return fallback.empty() ? std::string("video") : fileNameOf(fallback, {});
  return cut;
}

std::optional<std::string> placeFile(const std::string& from, const std::string& folder, const std::string& name,
                                     const std::string& extension) {
  // A missing folder is created first, and a folder that cannot be created ends the placing.
  if (!base::directoryExists(folder) && !base::makeDirectories(folder)) return std::nullopt;
  for (int n = 1; n < 1000; ++n) {
    // The first try has no number; then "name (2)" up to "name (999)", so at most 999 names are
    // tried.
    const std::string file = n == 1 ? name + extension : name + " (" + std::to_string(n) + ")" + extension;
    const std::string path = base::joinPath(folder, file);
    // A name already taken is skipped, so no existing file is replaced.
    if (base::fileExists(path)) continue;
    if (base::renameFile(from, path)) return path;
    // A failed rename moves on to the next name only while the downloaded file still exists.
    if (!base::fileExists(from)) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> incompleteReason(const web::DownloadResult& r) {
  if (!r.ok) return r.error.empty() ? std::string("전송이 중단되었습니다.") : r.error;
  if (r.receivedBytes <= 0) return std::string("받은 파일이 비어 있습니다.");
  // A negative total means the server gave no length, and the check is skipped. With a total of
  // 1000 and 900 received, the message names both numbers.
  if (r.totalBytes >= 0 && r.totalBytes != r.receivedBytes)
    return base::format("%lld바이트 중 %lld바이트만 받았습니다.", static_cast<long long>(r.totalBytes),
                        static_cast<long long>(r.receivedBytes));
  std::error_code error;
  // This overload reports a missing file through `error` instead of throwing.
  const auto size = std::filesystem::file_size(r.path, error);
  if (error) return std::string("받은 파일이 디스크에 없습니다.");
  if (static_cast<std::int64_t>(size) != r.receivedBytes) return std::string("디스크의 파일 크기가 받은 크기와 다릅니다.");
  return std::nullopt;
}

VideoSaver::VideoSaver(SaveHost& host, int seqId, std::string videoId, SaveSites sites, SaveTiming timing)
    : SeqId(seqId), Host(host), Sites(std::move(sites)), Timing(timing), YouTube_(std::move(videoId)) {}

VideoSaver::~VideoSaver() {
  // `Closing` is set first, and every timer is stopped before the page goes, so no pending timer
  // callback runs on a destroyed saver.
  Closing = true;
  StopPoll();
  StopWatch();
  StopStall();
  DropBrowser();
}

bool VideoSaver::running() const {
  // FormatsOffered counts as not running, so a user who never chooses can start afresh, and page
  // events and timers stop acting while the choice waits.
  switch (State) {
    case SaveState::Idle:
    case SaveState::Failed:
    case SaveState::FormatsOffered:
    case SaveState::Done:
      return false;
    default:
      return true;
  }
}

bool VideoSaver::StartSave(const std::string& videoUrl, bool mp3, const std::string& folder, const std::string& title) {
  if (running()) return false;
  // Timers, page and formats of an earlier save are cleared before the new one starts.
  StopPoll();
  StopWatch();
  StopStall();
  DropBrowser();
  Lines_.clear();
  VideoUrl = videoUrl;
  Mp3 = mp3;
  Folder = folder;
  Title = fileNameOf(title, YouTube_);
  Polls = 0;
  State = SaveState::Opening;
  const std::string& site = mp3 ? Sites.mp3 : Sites.mp4;
  // A missing site still returns true: the save was taken, and its failure arrives through
  // OnMessage.
  if (site.empty()) {
    Failing(kNotConfiguredText);
    return true;
  }
  Status(kConnectingText, false);
  // OnStatus runs outside code that may change this saver. If the state moved on during the
  // callback, no page is opened.
  if (State != SaveState::Opening) return true;
  Browser = Host.openPage();
  // The listener is set before navigating, so the first page's loadFinished is delivered.
  Browser->setListener(this);
  Browser->setDownloadFolder(Folder);
  Browser->navigate(site);
  // If the first page does not load within loadMs, the watch fails the save.
  StartWatch(Timing.loadMs, kConnectErrorText);
  return true;
}

bool VideoSaver::ChooseFormat(int index) {
  if (State != SaveState::FormatsOffered || index < 0 || index >= static_cast<int>(Lines_.size())) return false;
  // The body is read first so that a page that gives nothing fails as a connection error before
  // any choice is made.
  if (!Run(savescripts::bodyHtml())) {
    Failing(kConnectErrorText);
    return true;
  }
  Status(kSavingMp4Text, false);
  // The state is checked again, because OnStatus may have changed it.
  if (State != SaveState::FormatsOffered) return true;
  State = SaveState::WaitingFile;
  Polls = 0;
  // The format's index is used as the id of its checkbox, matching the "id=0" that formatsListed
  // looks for. The site's Start input is then clicked.
  if (!Run(savescripts::checkById(std::to_string(index))) || !Run(savescripts::clickInputWithHtml("value=Start!"))) {
    Failing(kUnexpectedPageText);
    return true;
  }
  StartPoll();
  return true;
}

// ------------------------------------------------------------ the pages

void VideoSaver::loadFinished(web::WebPage& page, bool ok) {
  // Loads from another page or after the save ended are ignored, and so is the load of the file's
  // own address while it downloads.
  if (&page != Browser.get() || !running() || State == SaveState::Downloading) return;
  if (!ok) {
    Failing(kConnectErrorText);
    return;
  }
  if (State == SaveState::Opening) {
    StopWatch();
    // An MP4 save stays in Opening, where PollMp4Page fills in the address.
    if (Mp3) State = SaveState::Mp3Loaded;
    Polls = 0;
    // A look that is already scheduled is kept, not restarted.
    if (!PollTimer) StartPoll();
  } else if (State == SaveState::WaitingFile && !PollTimer) {
    StartPoll();
  }
}

void VideoSaver::PollTimerTimer() {
  // The timer is one-shot and has just fired, so its id is cleared before any step can schedule
  // the next look.
  PollTimer = 0;
  if (!Browser) return;
  switch (State) {
    case SaveState::Opening: return PollMp4Page();
    case SaveState::WaitingFormats: return PollFormats();
    case SaveState::Mp3Loaded: return PollMp3Page();
    case SaveState::Mp3Submitted: return PollMp3File();
    case SaveState::WaitingFile: return PollMp4File();
    default: return;
  }
}

void VideoSaver::PollAgainOrFail(int limit, const std::string& text) {
  // `Polls` counts the looks of the current state. With a limit of 6, the sixth failed look ends
  // the save.
  if (++Polls >= limit) return Failing(text);
  StartPoll();
}

void VideoSaver::PollMp4Page() {
  if (!Run(savescripts::setValue("mediaurl", VideoUrl)) || !Run(savescripts::pressEnter("converter", "mediaurl")))
    return PollAgainOrFail(Timing.pagePolls, kUnexpectedPageText);
  State = SaveState::WaitingFormats;
  // The submit just made counts toward formatPolls, and the loading looks start from zero.
  Polls = 1;  // one submit so far
  Waits = 0;
  StartPoll();
}

// The site lists the formats after one or more submits; each look without
// them submits again, a bounded number of times.
void VideoSaver::PollFormats() {
  if (Run(savescripts::isShown("error")) == "1") return Failing(kOverloadText);
  const std::optional<std::string> html = Run(savescripts::innerHtml("selecturl"));
  if (!html) {
    // No list at all: the answer to the last submit is still loading.
    if (++Waits >= Timing.pagePolls) return Failing(kNoAnswerText);
    return StartPoll();
  }
  if (formatsListed(*html)) {
    std::vector<std::string> lines = formatLines(Run(savescripts::innerText("selecturl")).value_or(""));
    if (!lines.empty()) {
      Lines_ = std::move(lines);
      State = SaveState::FormatsOffered;
      if (OnAlarm) OnAlarm(*this);
      return;
    }
    // Replaced while it was read: look again, a bounded number of times.
    if (++Waits >= Timing.pagePolls) return Failing(kUnexpectedPageText);
    return StartPoll();
  }
  // With formatPolls at 6, the sixth submit that brought no list ends the save.
  if (Polls >= Timing.formatPolls) return Failing(kNoAnswerText);
  // Looks without a readable list count until the next submit.
  Waits = 0;
  // A reloaded page may have lost the address.
  Run(savescripts::setValue("mediaurl", VideoUrl));
  // A failed submit spends the same `Polls` counter as a successful one, since PollAgainOrFail
  // increments it.
  if (!Run(savescripts::pressEnter("converter", "mediaurl"))) return PollAgainOrFail(Timing.formatPolls, kUnexpectedPageText);
  ++Polls;
  StartPoll();
}

void VideoSaver::PollMp3Page() {
  const std::optional<std::string> body = Run(savescripts::bodyHtml());
  // The checks stop at the first that fails, and any failure counts as one spent look of the page.
  if (!body || !base::contains(*body, "youtube-url") || !Run(savescripts::setValue("youtube-url", VideoUrl)) ||
      !Run(savescripts::clickById("submit")))
    return PollAgainOrFail(Timing.pagePolls, kUnexpectedPageText);
  State = SaveState::Mp3Submitted;
  Polls = 0;
  StartPoll();
}

void VideoSaver::PollMp3File() {
  if (Run(savescripts::isShown("error_text")) == "1") return Failing(kOverloadText);
  const std::string address = Run(savescripts::linkContaining("ts_create")).value_or("");
  if (!address.empty()) return Download(address);
  PollAgainOrFail(Timing.filePolls, kNoAnswerText);
}

void VideoSaver::PollMp4File() {
  if (Run(savescripts::isShown("error")) == "1") return Failing(kOverloadText);
  const std::string address = Run(savescripts::hrefById("downloadbutton")).value_or("");
  if (!address.empty()) return Download(address);
  PollAgainOrFail(Timing.filePolls, kNoAnswerText);
}

// ------------------------------------------------------------ the file

void VideoSaver::Download(const std::string& address) {
  // The state changes before navigating, so loadFinished ignores the download's own load, and
  // polling stops.
  State = SaveState::Downloading;
  StopPoll();
  Browser->navigate(address);
  StartWatch(Timing.downloadStartMs, std::string(kDownloadFailedText) + "\r\n파일 전송이 시작되지 않았습니다.");
}

void VideoSaver::downloadStarted(web::WebPage& page, const std::string&) {
  if (&page != Browser.get() || State != SaveState::Downloading) return;
  // The start watch is replaced by the limit for the whole download, and the stall watch begins.
  StartWatch(Timing.downloadMs, std::string(kDownloadFailedText) + "\r\n파일 전송이 제시간에 끝나지 않았습니다.");
  WatchStall();
}

void VideoSaver::downloadProgress(web::WebPage& page, std::int64_t) {
  // Once the stall timer has fired and failed the save, progress does not restart it.
  if (&page != Browser.get() || State != SaveState::Downloading || !StallTimer) return;
  WatchStall();
}

// A server that stops sending but keeps the connection open would otherwise
// hold the save until the whole download's limit.
void VideoSaver::WatchStall() {
  StopStall();
  StallTimer = Host.startTimer(Timing.stallMs, [this] {
    StallTimer = 0;
    if (running()) Failing(std::string(kDownloadFailedText) + "\r\n파일 전송이 멈췄습니다.");
  });
}

void VideoSaver::StopStall() {
  if (StallTimer) Host.stopTimer(StallTimer);
  StallTimer = 0;
}

void VideoSaver::downloadFinished(web::WebPage& page, const web::DownloadResult& result) {
  if (&page != Browser.get() || State != SaveState::Downloading) {
    // A file from a stale page or an ended save is removed so it leaves nothing behind.
    if (!result.path.empty()) base::removeFile(result.path);
    return;
  }
  StopWatch();
  StopStall();
  if (const auto reason = incompleteReason(result)) {
    base::removeFile(result.path);
    return Failing(std::string(kDownloadFailedText) + "\r\n" + *reason);
  }
  const std::optional<std::string> path = placeFile(result.path, Folder, Title, Mp3 ? ".mp3" : ".mp4");
  if (!path) {
    base::removeFile(result.path);
    return Failing(std::string(kWriteFailedText) + "\r\n" + Folder);
  }
  State = SaveState::Done;
  // The page is dropped before OnDone, so the handler sees a finished saver with no page.
  DropBrowser();
  if (OnDone) OnDone(*this, *path);
}

// ------------------------------------------------------------ the rest

void VideoSaver::popupCreated(web::WebPage&, std::unique_ptr<web::WebPage> popup) {
  // The flow uses no other window: pop-ups close as they came.
  popup.reset();
}

void VideoSaver::certificateError(web::WebPage& page, const std::string&, const std::string&) {
  // Only an error on the current page fails the save, and only while it runs.
  if (&page == Browser.get() && running()) Failing(kConnectErrorText);
}

void VideoSaver::closed(web::WebPage& page) {
  if (&page != Browser.get()) return;
  // The page is dropped first, so later scripts get nothing from a closed page.
  DropBrowser();
  if (running()) Failing(kClosedText);
}

void VideoSaver::Failing(const std::string& text) {
  // The state is read before it changes, because it decides the page's fate below.
  const bool downloading = State == SaveState::Downloading;
  State = SaveState::Failed;
  StopPoll();
  StopWatch();
  StopStall();
  // A file still arriving is cancelled with its page; otherwise the user may
  // look at what the site showed.
  if (downloading)
    DropBrowser();
  else if (Browser)
    Browser->setVisible(true);
  if (OnMessage) OnMessage(*this, text);
}

void VideoSaver::Status(const std::string& text, bool balloon) {
  if (OnStatus) OnStatus(*this, text, balloon);
}

std::optional<std::string> VideoSaver::Run(const std::string& script) {
  // With no page there is no result, which every step treats as a failed look.
  if (!Browser) return std::nullopt;
  return Browser->runScript(script);
}

void VideoSaver::StartPoll() {
  // The pending look is stopped first, so at most one poll timer exists.
  StopPoll();
  PollTimer = Host.startTimer(Timing.pollMs, [this] { PollTimerTimer(); });
}

void VideoSaver::StopPoll() {
  if (PollTimer) Host.stopTimer(PollTimer);
  PollTimer = 0;
}

void VideoSaver::StartWatch(int ms, std::string text) {
  StopWatch();
  // The message is moved into the callback, which fails the save only if it is still running when
  // the time is up.
  WatchTimer = Host.startTimer(ms, [this, text = std::move(text)] {
    WatchTimer = 0;
    if (running()) Failing(text);
  });
}

void VideoSaver::StopWatch() {
  if (WatchTimer) Host.stopTimer(WatchTimer);
  WatchTimer = 0;
}

void VideoSaver::DropBrowser() {
  if (!Browser) return;
  // The listener is cleared before the page is destroyed, so its teardown reports no events back
  // to the saver.
  Browser->setListener(nullptr);
  Browser.reset();
}

}  // namespace media
