// daybook-cli sync [--incremental] [--cache DIR]: downloads the account's
// calendars, task lists, colours and items into the cache folder with the
// session stored in daybook.ini (refreshing an expired token), then prints
// the items as "daybook-cli items" does.  With --incremental, a cache folder
// that an earlier sync filled is brought up to date with what changed on the
// server since, and the changes are printed ("+ id title", "~ id title",
// "- id title").
#include <ostream>

#include "keyring/secrets.h"
#include "app/event_extra.h"
#include "app/folders.h"
#include "app/settings.h"
#include "base/files.h"
#include "cli/command.h"
#include "cli/item_printing.h"
#include "sync/google_session.h"

namespace cli {
namespace {

constexpr const char* kNoSession =
    "저장된 구글 로그인 정보가 없습니다. 데이북에서 먼저 로그인하세요.";

// Without windows there is no sign-in: a request that needs one ends the command.
struct NoSession {};

class CliHost final : public gsync::RequestHost {
 public:
  void signInNeeded() override { throw NoSession{}; }
};

int usage(Io& io) {
  io.err << "usage: daybook-cli sync [--incremental] [--cache DIR]\n";
  return 2;
}

int syncCommand(const std::vector<std::string>& args, Io& io) {
  std::string cache;
  bool incremental = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--cache" && i + 1 < args.size())
      cache = args[++i];
    else if (args[i] == "--incremental")
      incremental = true;
    else
      return usage(io);
  }
  if (cache.empty()) cache = app::cacheFolder();
  cache = base::withTrailingSlash(cache);
  if (!app::makeCacheFolder(cache)) {
    io.err << "캐시 폴더를 만들 수 없습니다: " << cache << "\n";
    return 1;
  }

  app::AppSettings settings;
  app::loadSettings(settings, app::settingsPath());
  app::EventExtraList extras;  // outlives the session's store
  extras.load(app::programFolder() + "plan.dat");
  CliHost host;
  gsync::GoogleSessionOptions sessionOptions;
  sessionOptions.settingsFile = app::settingsPath();
  sessionOptions.cacheFolder = cache;
  sessionOptions.config = gsync::googleConfigFor(app::settingsPath(), keyring::secrets());
  gsync::GoogleSession session(sessionOptions, &host);
  if (!session.hasStoredSession()) {
    if (const std::string why = session.whyNoStoredSession(); !why.empty()) io.err << why << "\n";
    io.err << kNoSession << "\n";
    return 2;
  }
  gsync::CacheStoreOptions options;
  options.googleId = settings.googleId;
  options.myName = session.tokens().myName;
  options.extras = &extras;
  gsync::CacheStore& store = session.buildStore(options);

  int status = 0;
  std::vector<gsync::RefreshChange> changes;
  try {
    session.run([&] { store.enterChain(); });
    if (incremental) changes = session.refresh();
  } catch (const NoSession&) {
    // A refused token ended the session: it is stored as ended.
    io.err << kNoSession << "\n";
    status = 2;
  } catch (const gsync::RequestError& error) {
    io.err << error.what() << "\n";
    status = 1;
  }
  // The session is written back (a refreshed token, or an ended session),
  // keeping every other key.
  session.saveAccounts(settings.googleId);
  if (status != 0) return status;
  for (const std::string& failure : session.chain()->failures) io.err << failure << "\n";
  if (incremental)
    for (const gsync::RefreshChange& change : changes)
      io.out << change.mark << ' ' << change.id << ' ' << change.title << "\n";
  else
    for (const auto& item : store.items()) printItem(*item, io.out);
  return session.chain()->failures.empty() ? 0 : 1;
}

const Registration sync{{"sync", "sync [--incremental] [--cache DIR]", syncCommand}};

}  // namespace
}  // namespace cli
