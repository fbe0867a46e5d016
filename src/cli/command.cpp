#include "cli/command.h"

#include <algorithm>
#include <ostream>

#include "app/folder_lock.h"
#include "app/folders.h"
#include "app/secret_migration.h"
#include "base/ini.h"
#include "keyring/secrets.h"
#include "sms/accounts.h"
#include "sync/accounts.h"
#include "sync/google_session.h"

namespace cli {

namespace {
std::vector<Command>& registry() {
  static std::vector<Command> list;
  return list;
}
}  // namespace

void prepareSecrets(Io& io) {
  const std::string settings = app::settingsPath();
  const base::IniFile ini(settings);
  keyring::chooseSecretStore(app::programFolder(), ini.readBool("Environment", "SecretsInFile", false));
  const app::MigrationResult moved = app::migrateStoredSecrets(
      settings, keyring::secrets(), {gsync::moveLoginSecrets, sms::moveAccountSecrets});
  if (const std::string text = app::migrationText(moved); !text.empty()) io.err << text << "\n";
  // Only a program folder with an account has a sign-in to remember.
  if (!ini.readString("Login", "GoogleId").empty())
    if (const std::string notice = keyring::takeNotRememberedNotice(); !notice.empty()) io.err << notice << "\n";
}

namespace {

// Commands that neither read nor write the program's folders.
bool touchesNoFolder(const std::string& name) {
  for (const char* pure : {"folders", "expand-rule", "describe-rule", "encode-secret", "lunar-to-solar",
                           "solar-to-lunar", "geocode"})
    if (name == pure) return true;
  return false;
}

// The cache folder a command works in: its --cache, else the program's.
std::string cacheFolderOf(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i + 1 < args.size(); ++i)
    if (args[i] == "--cache") return args[i + 1];
  return app::cacheFolder();
}

}  // namespace

void registerCommand(Command command) { registry().push_back(std::move(command)); }

const std::vector<Command>& commands() { return registry(); }

int runCli(const std::vector<std::string>& args, Io& io, bool foldersHeldByParent) {
  if (args.empty() || args[0] == "help" || args[0] == "--help") {
    io.out << "usage: daybook-cli COMMAND [ARGS]\n";
    std::vector<Command> sorted = registry();
    std::sort(sorted.begin(), sorted.end(),
              [](const Command& a, const Command& b) { return a.name < b.name; });
    for (const Command& c : sorted) io.out << "  " << c.usage << "\n";
    return args.empty() ? 2 : 0;
  }
  for (const Command& c : registry()) {
    if (c.name != args[0]) continue;
    if (touchesNoFolder(c.name)) return c.run(std::vector<std::string>(args.begin() + 1, args.end()), io);
    if (const std::string wrong = app::checkFolders(app::programFolder(), cacheFolderOf(args)); !wrong.empty()) {
      io.err << wrong << "\n";
      return 1;
    }
    // One writer per folder: the window or another command holding one of
    // them is waited for, a while.
    app::FolderLock program, cache;
    if (!foldersHeldByParent && (!program.take(app::programFolder(), app::kFolderWaitMs) ||
                                 !cache.take(cacheFolderOf(args), app::kFolderWaitMs))) {
      io.err << app::folderBusyText() << "\n";
      return 4;
    }
    // Temporary files that a killed writer (of this tool or the program)
    // left behind go before a command reads or writes the folders.
    app::sweepStaleTemporaries(app::programFolder(), app::cacheFolder());
    prepareSecrets(io);
    const int status = c.run(std::vector<std::string>(args.begin() + 1, args.end()), io);
    if (const std::string notice = gsync::takeTokensNotKeptNotice(); !notice.empty()) io.err << notice << "\n";
    return status;
  }
  io.err << "daybook-cli: unknown command \"" << args[0] << "\" (try: daybook-cli help)\n";
  return 2;
}

}  // namespace cli
