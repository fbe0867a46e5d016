#include "cli/command.h"

#include <algorithm>
#include <ostream>

#include "app/folders.h"
#include "app/secret_migration.h"
#include "base/ini.h"
#include "keyring/secrets.h"
#include "sms/accounts.h"
#include "sync/accounts.h"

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

void registerCommand(Command command) { registry().push_back(std::move(command)); }

const std::vector<Command>& commands() { return registry(); }

int runCli(const std::vector<std::string>& args, Io& io) {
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
    // Temporary files that a killed writer (of this tool or the program)
    // left behind go before a command reads or writes the folders.
    app::sweepStaleTemporaries(app::programFolder(), app::cacheFolder());
    prepareSecrets(io);
    return c.run(std::vector<std::string>(args.begin() + 1, args.end()), io);
  }
  io.err << "daybook-cli: unknown command \"" << args[0] << "\" (try: daybook-cli help)\n";
  return 2;
}

}  // namespace cli
