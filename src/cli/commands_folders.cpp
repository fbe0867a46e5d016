#include <ostream>

#include "app/folders.h"
#include "cli/command.h"

namespace cli {
namespace {

// Where this copy keeps its files: the program folder (daybook.ini, plan.dat)
// and the cache folder, as the organiser itself would choose them.
int foldersCommand(const std::vector<std::string>& args, Io& io) {
  if (!args.empty()) {
    io.err << "usage: daybook-cli folders\n";
    return 2;
  }
  io.out << "program " << app::programFolder() << "\n";
  io.out << "cache " << app::cacheFolder() << "\n";
  return 0;
}

const Registration folders{{"folders", "folders", foldersCommand}};

}  // namespace
}  // namespace cli
