// A video save over converter pages that answer whatever the input says (see
// fuzz/web/fuzzed_page.h for the page lines), and downloads that end as the
// input says.  The other lines drive the save:
//   site mp3|mp4 URL     the converter sites (before the first start)
//   folder file          the save folder is a file, not a folder
//   existing NAME        a file already in the save folder
//   start mp3|mp4 TITLE  the save starts for that title
//   choose N             the user picks format N
//   download-start URL / progress N
//   download-end ok|fail RECEIVED TOTAL ONDISK [ERROR]
//                        a download of the chosen page ends; ONDISK bytes
//                        are on disk (none when negative)
// Whatever the pages do, within bounded steps:
//  - the save is not left running once the clock has run out; a failed save
//    told the user, a finished one handed over its file;
//  - a finished file is in the save folder, named after the title, with the
//    bytes received; no downloaded file is left anywhere else;
//  - the offered formats are trimmed, non-empty lines.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "base/files.h"
#include "base/text.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/web/fuzzed_page.h"
#include "media/video_saver.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxInput = 16 * 1024;
constexpr int kMaxLoadsPerStep = 200;
constexpr int kMaxFiringsPerStep = 2000;
constexpr long long kRunOutMs = 4LL * 3600 * 1000;
constexpr long long kMaxFileBytes = 4096;
constexpr const char* kVideoId = "vid-0";
constexpr const char* kVideoUrl = "http://video.test/watch?v=vid-0";

class Host : public media::SaveHost {
 public:
  explicit Host(fuzzpage::Pages& pages) : pages_(pages) {}
  std::unique_ptr<web::WebPage> openPage() override { return pages_.open(); }
  int startTimer(int ms, std::function<void()> callback) override { return clock.start(ms, std::move(callback)); }
  void stopTimer(int id) override { clock.stop(id); }

  fuzzpage::Clock clock;

 private:
  fuzzpage::Pages& pages_;
};

std::set<std::string> filesUnder(const fs::path& root) {
  std::set<std::string> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error))
    if (it->is_regular_file()) files.insert(it->path().string());
  return files;
}

struct Saved {
  std::string path, name, extension;  // where it went, and what its name must be made of
};

struct Outcome {
  std::vector<std::string> messages;  // since the last start
  std::vector<Saved> done;
  std::string name, extension;  // of the last start
};

// The file the page wrote, handed to the save as the page would.
void downloadEnd(fuzzpage::FuzzedPage& page, const std::vector<std::string>& args, const Outcome& outcome,
                 int& downloads) {
  if (!page.listener() || page.downloadFolder().empty() || args.size() < 4) return;
  web::DownloadResult result;
  result.url = page.url();
  result.ok = args[0] == "ok";
  result.receivedBytes = fuzzpage::numberOr(args[1], 0);
  result.totalBytes = fuzzpage::numberOr(args[2], -1);
  result.error = args.size() > 4 ? args[4] : "";
  const long long onDisk = std::min(fuzzpage::numberOr(args[3], -1), kMaxFileBytes);
  std::error_code error;
  fs::create_directories(page.downloadFolder(), error);
  const fs::path path = fs::path(page.downloadFolder()) / (".download-" + std::to_string(++downloads));
  result.suggestedName = path.filename().string();
  result.path = path.string();
  if (onDisk >= 0 && fs::is_directory(page.downloadFolder())) {
    std::ofstream(path, std::ios::binary) << std::string(static_cast<std::size_t>(onDisk), 'x');
  }
  const std::size_t doneBefore = outcome.done.size();
  page.listener()->downloadFinished(page, result);
  // The save either took the file or removed it.
  if (fs::exists(path)) std::abort();
  if (outcome.done.size() > doneBefore) {
    std::error_code sizeError;
    if (fs::file_size(outcome.done.back().path, sizeError) != static_cast<std::uintmax_t>(result.receivedBytes) ||
        sizeError)
      std::abort();
  }
}

void checkDone(const Outcome& outcome, const std::string& folder, const std::set<std::string>& existing) {
  for (const Saved& saved : outcome.done) {
    const fs::path p(saved.path);
    if (p.parent_path() != fs::path(folder) || !fs::is_regular_file(p) || existing.count(saved.path)) std::abort();
    const std::string name = p.filename().string();
    if (!base::startsWith(name, saved.name) || !base::endsWith(name, saved.extension)) std::abort();
  }
}

void run(std::string_view input) {
  const fs::path root = fuzz::scratch().path();
  const std::string folder = (root / "videos").string();
  fuzzpage::Pages pages(media::savescripts::bodyHtml(), kMaxLoadsPerStep);
  Host host(pages);
  media::SaveSites sites;
  std::unique_ptr<media::VideoSaver> save;
  Outcome outcome;
  bool folderIsFile = false;
  int downloads = 0;
  std::set<std::string> existing;
  auto settle = [&] { pages.settle(); };

  for (const fuzzpage::Line& line : fuzzpage::linesOf(input)) {
    pages.nextStep();
    if (pages.take(line, host.clock, kMaxFiringsPerStep)) continue;
    const std::vector<std::string> args = fuzzpage::words(line.rest);
    if (line.word == "site" && args.size() >= 2 && !save) {
      (args[0] == "mp3" ? sites.mp3 : sites.mp4) = args[1];
    } else if (line.word == "folder" && line.rest == "file" && !save) {
      folderIsFile = true;
      fuzz::scratch().write("videos", "not a folder");
    } else if (line.word == "existing" && !folderIsFile && existing.size() < 8) {
      const std::string name = fuzzpage::unescape(line.rest);
      // A file name holds no "/" and no NUL (the system would cut it there).
      if (name.empty() || name.find_first_of(std::string("/\0", 2)) != std::string::npos || name == "." ||
          name == "..")
        continue;
      std::error_code error;
      fs::create_directories(folder, error);
      const std::string path = (fs::path(folder) / name).string();
      // A name the system refuses (too long) makes no file.
      if (!fs::exists(path, error) && !error) {
        std::ofstream(path, std::ios::binary) << "old";
        if (fs::is_regular_file(path, error)) existing.insert(path);
      }
    } else if (line.word == "start" && !args.empty()) {
      if (!save) {
        save = std::make_unique<media::VideoSaver>(host, 0, kVideoId, sites);
        save->OnMessage = [&](media::VideoSaver&, const std::string& text) { outcome.messages.push_back(text); };
        save->OnDone = [&](media::VideoSaver&, const std::string& path) {
          outcome.done.push_back({path, outcome.name, outcome.extension});
        };
        save->OnAlarm = [&](media::VideoSaver& s) {
          for (const std::string& l : s.Lines())
            if (l.empty() || l != base::trim(l) || base::contains(l, "\n")) std::abort();
        };
      }
      const std::size_t space = line.rest.find(' ');
      const bool mp3 = line.rest.substr(0, space) == "mp3";
      const std::string title = space == std::string::npos ? std::string() : fuzzpage::unescape(line.rest.substr(space + 1));
      const std::string name = media::fileNameOf(title, kVideoId);
      if (name.empty() || name.size() > 200 || name[0] == '.' || base::contains(name, "/")) std::abort();
      if (!save->running()) {
        outcome.messages.clear();
        outcome.name = name;
        outcome.extension = mp3 ? ".mp3" : ".mp4";
      }
      save->StartSave(kVideoUrl, mp3, folder, title);
    } else if (line.word == "choose" && save) {
      save->ChooseFormat(static_cast<int>(fuzzpage::numberOr(line.rest, -1)));
    } else if (line.word == "download-start" || line.word == "progress") {
      fuzzpage::FuzzedPage* page = pages.target();
      if (!page || !page->listener() || page->downloadFolder().empty()) continue;
      if (line.word == "download-start")
        page->listener()->downloadStarted(*page, line.rest);
      else
        page->listener()->downloadProgress(*page, fuzzpage::numberOr(line.rest, 0));
    } else if (line.word == "download-end") {
      if (fuzzpage::FuzzedPage* page = pages.target()) downloadEnd(*page, args, outcome, downloads);
    }
    settle();
  }
  pages.nextStep();
  host.clock.advance(kRunOutMs, kMaxFiringsPerStep, settle);
  if (save) {
    if (save->running()) std::abort();  // a wait without end
    if (save->state() == media::SaveState::Failed && outcome.messages.empty()) std::abort();
    if (save->state() == media::SaveState::Done && outcome.done.empty()) std::abort();
  }
  checkDone(outcome, folder, existing);
  // Nothing but the files that were there and the saved ones.
  std::set<std::string> expected = existing;
  for (const Saved& saved : outcome.done) expected.insert(saved.path);
  std::set<std::string> found = filesUnder(root);
  if (folderIsFile) found.erase(folder);
  if (found != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  fuzz::scratch().reset();
  run(fuzz::asText(data, size));
  return 0;
}
