// daybook-cli contacts and geocode: the address book of the program folder
// ("bees/") and the map lookup, through the same functions as the address
// book window.  "contacts google-read" and "google-write" exchange it with
// the account's Google contacts over the session stored in daybook.ini; the
// state of the last read stays in the cache folder for the next write.
#include <iterator>
#include <ostream>
#include <stdexcept>

#include "keyring/secrets.h"
#include "addressbook/address_book.h"
#include "addressbook/address_editor.h"
#include "addressbook/geocoder.h"
#include "addressbook/google_sync.h"
#include "addressbook/spreadsheet.h"
#include "app/folders.h"
#include "app/settings.h"
#include "base/files.h"
#include "base/text.h"
#include "cli/command.h"
#include "sync/google_session.h"

namespace cli {
namespace {

// Printed to the error stream for any argument shape contactsCommand does not accept. It already
// ends in a newline, so none is added after it.
constexpr const char* kUsage =
    "사용법: daybook-cli contacts list | export FILE.xlsx | import FILE.xlsx|FILE.xls\n"
    "       daybook-cli contacts google-read | google-write [--cache DIR]\n";
// Used both when no stored session exists and when a request asks for a sign-in partway through.
constexpr const char* kNoSession = "저장된 구글 로그인 정보가 없습니다. 데이북에서 먼저 로그인하세요.";

// Without windows there is no sign-in: a request that needs one ends the command.
struct NoSession {};
// A sign-in request throws NoSession. That unwinds out of the running request into google()'s
// catch, which reports kNoSession and sets exit status 2.
class CliHost final : public gsync::RequestHost {
 public:
  void signInNeeded() override { throw NoSession{}; }
};

struct LoadedBook {
  app::AppSettings settings;
  addressbook::AddressFolder folder = addressbook::AddressFolder::inProgramFolder(app::programFolder());
  addressbook::AddressBook book;
};

// Settings are read first because the folder's load receives them. settingsFile is set so the
// later editor.save calls have the settings path.
void load(LoadedBook& loaded) {
  app::loadSettings(loaded.settings, app::settingsPath());
  loaded.settings.settingsFile = app::settingsPath();
  loaded.folder.load(loaded.book, loaded.settings);
}

// Only import and the Google commands give the editor this lookup. list and export pass nullptr
// and so do no map lookups.
addressbook::AddressEditor::Geocoder mapLookup() {
  return [](const std::string& address) { return addressbook::geocodeAddress(address); };
}

// One tab-separated line per person with eleven fields, the last being the person's group names
// joined by ",".
int list(Io& io) {
  LoadedBook loaded;
  load(loaded);
  const addressbook::AddressEditor editor(loaded.folder, loaded.book, nullptr);
  for (const addressbook::AddressPerson& p : loaded.book.persons) {
    std::string groups;
    for (const std::string& id : editor.groupsOf(p.id)) groups += (groups.empty() ? "" : ",") + editor.groupName(id);
    const std::string fields[] = {p.id,      p.name,    p.mobile,  p.phone1,   p.phone2, p.fax,
                                  p.email,   p.address, p.position, p.company, groups};
    for (std::size_t i = 0; i < std::size(fields); ++i) io.out << (i ? "\t" : "") << fields[i];
    io.out << '\n';
  }
  return 0;
}

int exportBook(const std::string& path, Io& io) {
  LoadedBook loaded;
  load(loaded);
  const addressbook::AddressEditor editor(loaded.folder, loaded.book, nullptr);
  std::string error;
  if (!addressbook::writeAddressWorkbook(path, editor.exportOrder(), &error)) {
    io.err << error << '\n';
    return 1;
  }
  io.out << base::format("'%s' 파일로 저장되었습니다.", path.c_str()) << '\n';
  return 0;
}

// The steps run in order: read the workbook, check its width, check for characters the book cannot
// store, then save. Any failure returns 1 before the book file is written.
int importBook(const std::string& path, Io& io) {
  LoadedBook loaded;
  load(loaded);
  std::string error;
  const auto sheet = addressbook::readWorkbook(path, &error);
  if (!sheet) {
    io.err << error << '\n';
    return 1;
  }
  addressbook::AddressEditor editor(loaded.folder, loaded.book, mapLookup());
  const addressbook::ImportOutcome outcome = editor.importSheet(*sheet);
  if (outcome.wrongWidth) {
    io.err << "이엑셀파일의 형식이어야 추가될 수 있습니다. (열 11개 또는 12개)\n";
    return 1;
  }
  const std::vector<std::string> lacking = editor.lackingCharacters();
  if (!lacking.empty()) {
    std::string list;
    for (const std::string& ch : lacking) list += (list.empty() ? "" : " ") + ch;
    io.err << "주소록에 저장할 수 없는 글자가 있습니다: " << list << '\n';
    return 1;
  }
  // Saving is skipped when nothing was imported, but the message is still printed, e.g. "'주소 0개'가
  // 추가(수정)되었습니다.".
  if (outcome.imported > 0 && !editor.save(loaded.book, loaded.settings)) {
    io.err << "주소록을 저장하지 못했습니다: " << loaded.folder.path() << '\n';
    return 1;
  }
  io.out << base::format("'주소 %d개'가 추가(수정)되었습니다.", outcome.imported) << '\n';
  return 0;
}

// google-read: merge, then save the book; google-write: send, then save.
int google(bool write, const std::string& cacheArgument, Io& io) {
  // The folder is given a trailing slash and is created when missing, before the session is built
  // on it.
  const std::string cache = base::withTrailingSlash(cacheArgument.empty() ? app::cacheFolder() : cacheArgument);
  if (!app::makeCacheFolder(cache)) {
    io.err << "캐시 폴더를 만들 수 없습니다: " << cache << "\n";
    return 1;
  }
  LoadedBook loaded;
  load(loaded);
  CliHost host;
  gsync::GoogleSessionOptions options;
  options.settingsFile = app::settingsPath();
  options.cacheFolder = cache;
  options.config = gsync::googleConfigFor(app::settingsPath(), keyring::secrets());
  gsync::GoogleSession session(options, &host);
  // This is checked before any request is made. whyNoStoredSession may add a line of detail, and
  // the exit status is 2, as for a sign-in demand.
  if (!session.hasStoredSession()) {
    if (const std::string why = session.whyNoStoredSession(); !why.empty()) io.err << why << "\n";
    io.err << kNoSession << "\n";
    return 2;
  }
  addressbook::AddressEditor editor(loaded.folder, loaded.book, mapLookup());
  addressbook::ContactsSyncRun sync(session);
  int status = 0;
  addressbook::MergeCounts counts;
  addressbook::WriteOutcome outcome;
  try {
    // google-write needs the state a previous google-read left in this cache folder, and otherwise
    // ends with status 1.
    if (write && !sync.sync().hasState()) {
      io.err << "먼저 구글읽기(google-read)를 하세요.\n";
      status = 1;
    } else if (write) {
      // An empty result keeps the default outcome, so the counts printed below come from that
      // default.
      outcome = sync.write(editor).value_or(outcome);
    } else {
      counts = sync.read(editor).value_or(counts);
    }
  } catch (const NoSession&) {
    io.err << kNoSession << "\n";
    status = 2;
  } catch (const std::runtime_error& error) {  // the request layer's, or the cache folder's
    io.err << error.what() << "\n";
    status = 1;
  }
  // Runs on every path past the stored-session check, including a NoSession or runtime_error exit.
  session.saveAccounts(loaded.settings.googleId);
  // The book is saved only when the read or write raised no error.
  if (status != 0) return status;
  if (!editor.save(loaded.book, loaded.settings)) {
    io.err << "주소록을 저장하지 못했습니다: " << loaded.folder.path() << "\n";
    return 1;
  }
  if (!write) {
    io.out << base::format("+%d added, ~%d changed", counts.added, counts.changed) << "\n";
    return 0;
  }
  for (const std::string& failure : outcome.failures) io.err << failure << "\n";
  io.out << base::format("%d sent, %d failed", outcome.sent, int(outcome.failures.size())) << "\n";
  // The book has already been saved by this point, yet any contact that failed to send still makes
  // the exit status 1.
  return outcome.failures.empty() ? 0 : 1;
}

int contactsCommand(const std::vector<std::string>& args, Io& io) {
  const std::string sub = args.empty() ? "" : args[0];
  if (sub == "list" && args.size() == 1) return list(io);
  if (sub == "export" && args.size() == 2) return exportBook(args[1], io);
  if (sub == "import" && args.size() == 2) return importBook(args[1], io);
  // --cache is accepted only as the second and third arguments; any other count or order prints
  // the usage.
  if ((sub == "google-read" || sub == "google-write") && (args.size() == 1 || (args.size() == 3 && args[1] == "--cache")))
    return google(sub == "google-write", args.size() == 3 ? args[2] : std::string(), io);
  io.err << kUsage;
  return 1;
}

int geocodeCommand(const std::vector<std::string>& args, Io& io) {
  std::string address;
  // All arguments are joined with single spaces, so an address written without quotes still works.
  for (const std::string& a : args) address += (address.empty() ? "" : " ") + a;
  if (base::trim(address).empty()) {
    io.err << "사용법: daybook-cli geocode ADDRESS\n";
    return 1;
  }
  const addressbook::GeoResult result = addressbook::geocodeAddress(address);
  if (!result.found()) {
    io.err << addressbook::geoFailureText(result, address) << '\n';
    return 1;
  }
  // Output is longitude and latitude in shortest form, then the map X and Y, separated by tabs.
  io.out << base::formatShortest(result.longitude) << '\t' << base::formatShortest(result.latitude) << '\t'
         << result.mapX << '\t' << result.mapY << '\n';
  return 0;
}

// These objects register the commands when the program is statically initialised, through
// Registration's constructor.
const Registration contacts{{"contacts",
                              "contacts list | export FILE.xlsx | import FILE.xlsx|FILE.xls | google-read | google-write "
                              "[--cache DIR]",
                              contactsCommand}};
const Registration geocode{{"geocode", "geocode ADDRESS", geocodeCommand}};

}  // namespace
}  // namespace cli
