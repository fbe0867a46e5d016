// What the write commands of daybook-cli share: the option parsing, the
// failures and their exit statuses, and one write run over the stored
// session (the cache loaded as "daybook-cli sync" loads it, the change sent,
// the answer patching the cache).
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "keyring/secrets.h"
#include "app/event_extra.h"
#include "app/folders.h"
#include "app/settings.h"
#include "base/datetime.h"
#include "base/files.h"
#include "cli/command.h"
#include "cli/item_printing.h"
#include "sync/google_session.h"
#include "sync/write_handlers.h"

namespace cli {

inline constexpr const char* kNoSession = "저장된 구글 로그인 정보가 없습니다. 데이북에서 먼저 로그인하세요.";

struct NoSession {};
// A command line that cannot be used: a usage error (exit 2) or a value
// that is not valid (exit 1).
struct BadArguments {
  std::string message;
  bool usage = false;
};

class CliHost final : public gsync::RequestHost {
 public:
  void signInNeeded() override { throw NoSession{}; }
};

// Remembers what the accepted write changed, for printing.
class Changes final : public gsync::UploadListener {
 public:
  void itemAdded(gsync::ItemRecord& item) override { last = &item; }
  void itemChanged(gsync::ItemRecord& item) override { last = &item; }
  void itemsRemoved(const std::vector<std::string>& ids) override {
    removed.insert(removed.end(), ids.begin(), ids.end());
  }
  void cacheNotPatched(const std::string& message) override { problems.push_back(message); }
  void listAdded(const gsync::ListRecord& written) override { list = &written; }
  void listChanged(const gsync::ListRecord& written) override { list = &written; }
  void listRemoved(const std::string& id) override { removedLists.push_back(id); }

  gsync::ItemRecord* last = nullptr;
  const gsync::ListRecord* list = nullptr;  // the list written, held by the store
  std::vector<std::string> removedLists;
  std::vector<std::string> removed;
  std::vector<std::string> problems;
};

// The options of a command: "--name value" pairs (repeatable), flags and
// the words that are not options.
struct Arguments {
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<std::string> flags;
  std::vector<std::string> words;

  std::optional<std::string> value(const std::string& name) const {
    std::optional<std::string> found;
    for (const auto& [key, text] : values)
      if (key == name) found = text;
    return found;
  }
  std::vector<std::string> all(const std::string& name) const {
    std::vector<std::string> found;
    for (const auto& [key, text] : values)
      if (key == name) found.push_back(text);
    return found;
  }
  bool flag(const std::string& name) const {
    return std::find(flags.begin(), flags.end(), name) != flags.end();
  }
};

Arguments parseArguments(const std::vector<std::string>& args, const std::vector<std::string>& valueNames,
                         const std::vector<std::string>& flagNames);

struct WhenText {
  base::DateTime value = 0;
  bool timed = false;
  base::Date date;
};

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM".
WhenText parseWhen(const std::string& text, const char* option);

int parseNumber(const std::string& text, const char* option, int low, int high);

// One write: the session, its store loaded from the cache (missing files
// downloaded) and the follow-ups reporting to `changes`.
class WriteRun {
 public:
  WriteRun(const Arguments& arguments, Io& io) : io_(io) {
    std::string cache = arguments.value("--cache").value_or(app::cacheFolder());
    cache = base::withTrailingSlash(cache);
    if (!app::makeCacheFolder(cache)) throw BadArguments{"캐시 폴더를 만들 수 없습니다: " + cache};
    app::loadSettings(settings_, app::settingsPath());
    extras_.load(app::programFolder() + "plan.dat");
    gsync::GoogleSessionOptions options;
    options.settingsFile = app::settingsPath();
    options.cacheFolder = cache;
    options.config = gsync::googleConfigFor(app::settingsPath(), keyring::secrets());
    session_ = std::make_unique<gsync::GoogleSession>(options, &host_);
  }

  gsync::GoogleSession& session() { return *session_; }
  gsync::CacheStore& store() { return *store_; }
  app::EventExtraList& extras() { return extras_; }
  Changes& changes() { return changes_; }

  // Runs the command; maps the failures to the exit statuses.  `conflictList`
  // names the calendar to read again after a refused conditional write.
  int perform(const std::function<void()>& work, const std::function<std::string()>& conflictList = {}) {
    int status = 0;
    try {
      if (!session_->hasStoredSession()) throw NoSession{};
      gsync::CacheStoreOptions options;
      options.googleId = settings_.googleId;
      options.myName = session_->tokens().myName;
      options.extras = &extras_;
      store_ = &session_->buildStore(options);
      session_->setChangeListener(&changes_);
      session_->run([&] { store_->enterChain(); });
      for (const std::string& failure : session_->chain()->failures) io_.err << failure << "\n";
      work();
    } catch (const NoSession&) {
      if (const std::string why = session_->whyNoStoredSession(); !why.empty()) io_.err << why << "\n";
      io_.err << kNoSession << "\n";
      status = 2;
    } catch (const BadArguments& bad) {
      io_.err << bad.message << "\n";
      status = 1;
    } catch (const gsync::RequestError& error) {
      io_.err << error.what() << "\n";
      status = error.conflict() ? 3 : 1;
      if (error.conflict() && conflictList) {
        // The answer "no": the cache takes the server's version.
        try {
          session_->reloadList(conflictList());
        } catch (const gsync::RequestError& again) {
          io_.err << again.what() << "\n";
        }
      }
    }
    for (const std::string& problem : changes_.problems) io_.err << problem << "\n";
    // A refreshed token, or an ended session, is written back.
    session_->saveAccounts(settings_.googleId);
    if (status == 0) extras_.save(app::programFolder() + "plan.dat");
    return status;
  }

  // A write that met a change made on Google and kept Google's version:
  // told as the conflict it is (exit status 3, the list read again).
  static void requireDone(gsync::WriteResult result) {
    if (result == gsync::WriteResult::KeptTheirs) throw gsync::RequestError(gsync::conflictText(), 412, true);
  }

  gsync::ItemRecord& findItem(const std::string& id, bool task) {
    gsync::ItemRecord* item = store_->findItem(id);
    if (!item || !item->list || item->list->isTaskList != task)
      throw BadArguments{(task ? "할일을 찾을 수 없습니다: " : "일정을 찾을 수 없습니다: ") + id};
    return *item;
  }

  void printChanged() {
    if (changes_.last) printItem(*changes_.last, io_.out);
  }

 private:
  Io& io_;
  app::AppSettings settings_;
  app::EventExtraList extras_;  // outlives the session's store
  CliHost host_;
  std::unique_ptr<gsync::GoogleSession> session_;
  gsync::CacheStore* store_ = nullptr;
  Changes changes_;
};


}  // namespace cli
