// daybook-cli contacts and geocode: the address book of the program folder
// ("bees/") and the map lookup, through the same functions as the address
// book window.
#include <iterator>
#include <ostream>

#include "addressbook/address_book.h"
#include "addressbook/address_editor.h"
#include "addressbook/geocoder.h"
#include "addressbook/spreadsheet.h"
#include "app/folders.h"
#include "app/settings.h"
#include "base/text.h"
#include "cli/command.h"

namespace cli {
namespace {

constexpr const char* kUsage =
    "사용법: daybook-cli contacts list | export FILE.xlsx | import FILE.xlsx|FILE.xls\n";

struct LoadedBook {
  app::AppSettings settings;
  addressbook::AddressFolder folder = addressbook::AddressFolder::inProgramFolder(app::programFolder());
  addressbook::AddressBook book;
};

void load(LoadedBook& loaded) {
  app::loadSettings(loaded.settings, app::settingsPath());
  loaded.settings.settingsFile = app::settingsPath();
  loaded.folder.load(loaded.book, loaded.settings);
}

addressbook::AddressEditor::Geocoder mapLookup() {
  return [](const std::string& address) { return addressbook::geocodeAddress(address); };
}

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
  if (outcome.imported > 0 && !editor.save(loaded.book, loaded.settings)) {
    io.err << "주소록을 저장하지 못했습니다: " << loaded.folder.path() << '\n';
    return 1;
  }
  io.out << base::format("'주소 %d개'가 추가(수정)되었습니다.", outcome.imported) << '\n';
  return 0;
}

int contactsCommand(const std::vector<std::string>& args, Io& io) {
  const std::string sub = args.empty() ? "" : args[0];
  if (sub == "list" && args.size() == 1) return list(io);
  if (sub == "export" && args.size() == 2) return exportBook(args[1], io);
  if (sub == "import" && args.size() == 2) return importBook(args[1], io);
  io.err << kUsage;
  return 1;
}

int geocodeCommand(const std::vector<std::string>& args, Io& io) {
  std::string address;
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
  io.out << base::formatShortest(result.longitude) << '\t' << base::formatShortest(result.latitude) << '\t'
         << result.mapX << '\t' << result.mapY << '\n';
  return 0;
}

const Registration contacts{{"contacts", "contacts list | export FILE.xlsx | import FILE.xlsx|FILE.xls", contactsCommand}};
const Registration geocode{{"geocode", "geocode ADDRESS", geocodeCommand}};

}  // namespace
}  // namespace cli
