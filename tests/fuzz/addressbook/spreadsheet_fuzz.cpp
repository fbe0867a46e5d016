// Spreadsheet import on any bytes.  An input that begins like a zip package
// or an old binary workbook is read as the file itself; any other input is a
// set of package parts ("@@@ xl/worksheets/sheet1.xml" lines, the first part
// being [Content_Types].xml) stored into a fresh zip, so that mutations reach
// the XML rather than the compressed bytes.  A sheet that reads must be
// square and no wider than a worksheet can be.
#include <zip.h>

#include <cstdlib>

#include "addressbook/spreadsheet.h"
#include "base/text.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr std::size_t kMaxInput = 256 * 1024;
constexpr int kWorksheetColumns = 16384;

// Parts are named as they are: the names go into the zip, never onto disk,
// and package names have several levels ("xl/worksheets/sheet1.xml").
std::vector<fuzz::NamedPart> packageParts(std::string_view input) {
  std::vector<fuzz::NamedPart> parts{{"[Content_Types].xml", {}}};
  std::size_t pos = 0;
  while (pos < input.size()) {
    std::size_t end = input.find('\n', pos);
    if (end == std::string_view::npos) end = input.size();
    std::string_view line = input.substr(pos, end - pos);
    if (line.substr(0, 4) == "@@@ ") {
      line.remove_prefix(4);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      parts.push_back({std::string(line.substr(0, 200)), {}});
    } else {
      parts.back().bytes.append(line);
      if (end < input.size()) parts.back().bytes.push_back('\n');
    }
    pos = end + 1;
  }
  return parts;
}

bool writePackage(const std::string& path, std::string_view input) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  for (const auto& part : packageParts(input)) {
    zip_fileinfo info{};
    if (zipOpenNewFileInZip64(zip, part.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0) != ZIP_OK)
      continue;
    zipWriteInFileInZip(zip, part.bytes.data(), static_cast<unsigned>(part.bytes.size()));
    zipCloseFileInZip(zip);
  }
  return zipClose(zip, nullptr) == ZIP_OK;
}

void checkSheet(const addressbook::Sheet& sheet) {
  if (sheet.width < 0 || sheet.width > kWorksheetColumns) std::abort();
  for (const auto& cells : sheet.rows)
    if (cells.size() != static_cast<std::size_t>(sheet.width)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view input = fuzz::asText(data, size);
  fuzz::scratch().reset();
  const std::string path = fuzz::scratch().str() + "/book.xlsx";
  if (base::startsWith(input, "PK") || base::startsWith(input, "\xD0\xCF\x11\xE0"))
    fuzz::scratch().write("book.xlsx", input);
  else if (!writePackage(path, input))
    return 0;
  std::string error;
  const auto sheet = addressbook::readWorkbook(path, &error);
  if (sheet) checkSheet(*sheet);
  else if (error.empty()) std::abort();
  return 0;
}
