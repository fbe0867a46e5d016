#include "addressbook/spreadsheet.h"

#include <freexl.h>
#include <unzip.h>
#include <xlsxwriter.h>

#include <cmath>
#include <cstdint>
#include <string_view>
#include <map>
#include <pugixml.hpp>

#include "base/files.h"
#include "base/text.h"

namespace addressbook {
namespace {

constexpr const char* kUnreadable = "엑셀 파일을 읽을 수 없습니다.";
// An entry of a workbook larger than this is not an address list.
constexpr std::size_t kMaxEntryBytes = 64u << 20;
constexpr int kMaxColumns = 16384;

void setError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

std::string numberText(double value) {
  if (!std::isfinite(value)) return {};
  if (value == std::floor(value) && std::fabs(value) < 1e15) return base::format("%.0f", value);
  return base::format("%.15g", value);
}

// An address list is some thousands of rows of twelve columns.  A sheet that
// would need more cells than this (one stray value at XFD1048576 of an
// otherwise small file, a value in the last column of every row) is refused
// rather than filled out in memory.
constexpr std::size_t kMaxCells = std::size_t(1) << 21;
constexpr const char* kTooLarge = "엑셀 파일이 너무 커서 주소록으로 읽을 수 없습니다.";

// The cells read so far, within the budget above.
class SheetBuilder {
 public:
  // Blank cells past the rows and columns already held add nothing: the
  // sheet ends at its last row and column holding a value.  False once the
  // sheet has grown too large.
  bool set(std::size_t row, int column, std::string text) {
    if (column < 0 || column >= kMaxColumns) return !tooLarge_;
    const bool blank = base::trim(text).empty();
    if (blank && (row >= sheet_.rows.size() || std::size_t(column) >= sheet_.rows[row].size())) return !tooLarge_;
    if (tooLarge_ || !grow(row, std::size_t(column))) return false;
    if (!blank) sheet_.width = std::max(sheet_.width, column + 1);
    sheet_.rows[row][column] = std::move(text);
    return true;
  }

  // Every row filled out to the sheet's width; nothing with the reason when
  // the sheet is too large.
  std::optional<Sheet> finish(std::string* error) {
    if (tooLarge_ || sheet_.rows.size() * std::size_t(sheet_.width) > kMaxCells)
      return setError(error, kTooLarge), std::nullopt;
    for (auto& cells : sheet_.rows) cells.resize(sheet_.width);
    return std::move(sheet_);
  }

 private:
  bool grow(std::size_t row, std::size_t column) {
    const std::size_t newRows = row >= sheet_.rows.size() ? row + 1 - sheet_.rows.size() : 0;
    const std::size_t held = newRows ? 0 : sheet_.rows[row].size();
    const std::size_t newCells = column >= held ? column + 1 - held : 0;
    if (newRows > kMaxCells - cells_ || newCells > kMaxCells - cells_ - newRows) {
      tooLarge_ = true;
      return false;
    }
    cells_ += newRows + newCells;
    if (newRows) sheet_.rows.resize(row + 1);
    if (newCells) sheet_.rows[row].resize(column + 1);
    return true;
  }

  Sheet sheet_;
  std::size_t cells_ = 0;  // rows and cells held, against kMaxCells
  bool tooLarge_ = false;
};

// ------------------------------------------------------------ .xlsx

class Package {
 public:
  explicit Package(const std::string& path) : zip_(unzOpen64(path.c_str())) {}
  ~Package() {
    if (zip_) unzClose(zip_);
  }
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;
  bool open() const { return zip_ != nullptr; }

  std::optional<std::string> entry(const std::string& name) {
    if (unzLocateFile(zip_, name.c_str(), 2) != UNZ_OK) return std::nullopt;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.uncompressed_size > kMaxEntryBytes || unzOpenCurrentFile(zip_) != UNZ_OK)
      return std::nullopt;
    std::string bytes;
    char buffer[65536];
    int got = 0;
    while ((got = unzReadCurrentFile(zip_, buffer, sizeof buffer)) > 0) {
      bytes.append(buffer, std::size_t(got));
      if (bytes.size() > kMaxEntryBytes) break;
    }
    const bool ok = got == 0 && unzCloseCurrentFile(zip_) == UNZ_OK && bytes.size() <= kMaxEntryBytes;
    return ok ? std::optional<std::string>(std::move(bytes)) : std::nullopt;
  }

 private:
  unzFile zip_;
};

std::string textOf(const pugi::xml_node& node) {
  std::string text;
  for (const pugi::xpath_node& t : node.select_nodes(".//*[local-name()='t']")) {
    // Phonetic guides ride along in <rPh>; they are not part of the text.
    if (std::string_view(t.node().parent().name()).find("rPh") != std::string_view::npos) continue;
    text += t.node().text().get();
  }
  return text;
}

// "B12" -> column 1, row 11.
bool parseReference(std::string_view ref, int& column, std::size_t& row) {
  std::size_t i = 0;
  long long col = 0;
  // Letters past the last column would only overflow the sum.
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && col <= kMaxColumns)
    col = col * 26 + (ref[i++] - 'A' + 1);
  long long r = 0;
  if (col == 0 || col > kMaxColumns || i == ref.size() || !base::parseInt64(ref.substr(i), r) || r < 1 ||
      r > 1'048'576)
    return false;
  column = int(col - 1);
  row = std::size_t(r - 1);
  return true;
}

std::string firstSheetPath(Package& package) {
  const std::string fallback = "xl/worksheets/sheet1.xml";
  const auto workbook = package.entry("xl/workbook.xml");
  const auto rels = package.entry("xl/_rels/workbook.xml.rels");
  if (!workbook || !rels) return fallback;
  pugi::xml_document wb, rl;
  if (!wb.load_buffer(workbook->data(), workbook->size()) || !rl.load_buffer(rels->data(), rels->size()))
    return fallback;
  const pugi::xml_node sheet = wb.select_node("//*[local-name()='sheet']").node();
  std::string rid;
  for (const pugi::xml_attribute& a : sheet.attributes())
    if (base::endsWith(a.name(), ":id")) rid = a.value();
  for (const pugi::xpath_node& r : rl.select_nodes("//*[local-name()='Relationship']")) {
    if (rid != r.node().attribute("Id").value()) continue;
    std::string target = r.node().attribute("Target").value();
    if (base::startsWith(target, "/")) return target.substr(1);
    return "xl/" + target;
  }
  return fallback;
}

std::optional<Sheet> readXlsx(const std::string& path, std::string* error) {
  Package package(path);
  if (!package.open()) return setError(error, kUnreadable), std::nullopt;
  std::vector<std::string> shared;
  if (const auto strings = package.entry("xl/sharedStrings.xml")) {
    pugi::xml_document doc;
    if (doc.load_buffer(strings->data(), strings->size()))
      for (const pugi::xpath_node& si : doc.select_nodes("//*[local-name()='si']"))
        shared.push_back(textOf(si.node()));
  }
  const auto sheetXml = package.entry(firstSheetPath(package));
  pugi::xml_document doc;
  if (!sheetXml || !doc.load_buffer(sheetXml->data(), sheetXml->size()))
    return setError(error, kUnreadable), std::nullopt;

  SheetBuilder sheet;
  std::size_t nextRow = 0;
  for (const pugi::xpath_node& rowNode : doc.select_nodes("//*[local-name()='sheetData']/*[local-name()='row']")) {
    std::size_t row = nextRow;
    long long r = 0;
    if (base::parseInt64(rowNode.node().attribute("r").value(), r) && r >= 1 && r <= 1'048'576)
      row = std::size_t(r - 1);
    nextRow = row + 1;
    int nextColumn = 0;
    for (const pugi::xml_node& c : rowNode.node().children()) {
      if (std::string_view(c.name()) != "c" && !base::endsWith(c.name(), ":c")) continue;
      int column = nextColumn;
      std::size_t cellRow = row;
      if (const char* ref = c.attribute("r").value(); *ref && !parseReference(ref, column, cellRow)) continue;
      nextColumn = column + 1;
      const std::string type = c.attribute("t").value();
      const std::string v = c.child("v").text().get();
      std::string text;
      if (type == "s") {
        long long index = -1;
        if (base::parseInt64(v, index) && index >= 0 && std::size_t(index) < shared.size()) text = shared[index];
      } else if (type == "inlineStr") {
        text = textOf(c.child("is"));
      } else if (type == "str" || type == "e" || type == "b") {
        text = v;
      } else {
        double number = 0;
        text = base::parseDouble(v, number) ? numberText(number) : v;
      }
      if (!sheet.set(row, column, std::move(text))) return sheet.finish(error);
    }
  }
  return sheet.finish(error);
}

// ------------------------------------------------------------ .xls

// Little-endian numbers of an old workbook's bytes.
std::uint32_t le16(std::string_view bytes, std::size_t at) {
  return std::uint8_t(bytes[at]) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8;
}
std::uint32_t le32(std::string_view bytes, std::size_t at) { return le16(bytes, at) | le16(bytes, at + 2) << 16; }

// FreeXL trusts the compound file that holds an old workbook: a directory
// sector outside the file, or a directory entry whose name is longer than
// its 64-byte field, makes it read past its buffers.  So the container is
// checked first, as the format defines it: the header, the sector
// allocation table, and every directory entry on the directory's chain.
class CompoundFile {
 public:
  explicit CompoundFile(std::string_view bytes) : bytes_(bytes) {}

  bool isSound() {
    if (bytes_.size() < 512 || u16(0x1C) != 0xFFFE) return false;
    const unsigned shift = u16(0x1E);
    if (shift != 9 && shift != 12) return false;
    sectorSize_ = std::size_t(1) << shift;
    if (bytes_.size() < 2 * sectorSize_) return false;
    sectorCount_ = (bytes_.size() - sectorSize_) / sectorSize_;
    return readAllocationTable() && directoryIsSound(u32(0x30));
  }

  // The bytes of the stream with this (ASCII) name; nothing when there is
  // none or its chain leaves the file.  Only after isSound().
  std::optional<std::string> stream(std::string_view name) const {
    for (std::size_t entry : entries_) {
      if (bytes_[entry + 0x42] != 2 || u16(entry + 0x40) != 2 * (name.size() + 1)) continue;
      bool same = true;
      for (std::size_t i = 0; i < name.size() && same; ++i)
        same = u16(entry + 2 * i) == std::uint8_t(name[i]);
      if (!same) continue;
      const std::size_t size = u32(entry + 0x78);
      if (size >= u32(0x38)) return chain(u32(entry + 0x74), size);
      // A small stream lives in the mini stream, in 64-byte sectors.
      const auto mini = chain(u32(entries_.front() + 0x74), u32(entries_.front() + 0x78));
      const auto miniTable = chain(u32(0x3C), std::size_t(u32(0x40)) * sectorSize_);
      if (!mini || !miniTable) return std::nullopt;
      std::string out;
      std::uint32_t sector = u32(entry + 0x74);
      for (std::size_t steps = 0; out.size() < size; ++steps) {
        const std::size_t at = std::size_t(sector) * 64;
        if (at + 64 > mini->size() || 4 * (std::size_t(sector) + 1) > miniTable->size() || steps > mini->size())
          return std::nullopt;
        out.append(*mini, at, std::min<std::size_t>(64, size - out.size()));
        sector = le32(*miniTable, 4 * std::size_t(sector));
      }
      return out;
    }
    return std::nullopt;
  }

 private:
  static constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;

  std::uint32_t u16(std::size_t at) const { return le16(bytes_, at); }
  std::uint32_t u32(std::size_t at) const { return le32(bytes_, at); }
  std::size_t sectorAt(std::uint32_t sector) const { return (std::size_t(sector) + 1) * sectorSize_; }

  // The sectors of the allocation table: 109 in the header, the rest on the
  // chain of extension sectors.
  bool readAllocationTable() {
    const std::uint32_t count = u32(0x2C);
    if (count == 0 || count > sectorCount_) return false;
    std::vector<std::uint32_t> tableSectors;
    for (std::size_t i = 0; i < 109 && tableSectors.size() < count; ++i) tableSectors.push_back(u32(0x4C + 4 * i));
    std::uint32_t extension = u32(0x44);
    for (std::size_t steps = 0; tableSectors.size() < count; ++steps) {
      if (extension >= sectorCount_ || steps > sectorCount_) return false;
      const std::size_t at = sectorAt(extension);
      for (std::size_t i = 0; i + 4 < sectorSize_ && tableSectors.size() < count; i += 4)
        tableSectors.push_back(u32(at + i));
      extension = u32(at + sectorSize_ - 4);
    }
    for (std::uint32_t sector : tableSectors) {
      if (sector >= sectorCount_) return false;
      for (std::size_t i = 0; i < sectorSize_; i += 4) table_.push_back(u32(sectorAt(sector) + i));
    }
    return true;
  }

  bool directoryIsSound(std::uint32_t sector) {
    if (sector >= sectorCount_) return false;  // no root entry
    for (std::size_t steps = 0; sector != kEndOfChain; ++steps) {
      if (sector >= sectorCount_ || sector >= table_.size() || steps > sectorCount_) return false;
      for (std::size_t entry = sectorAt(sector); entry < sectorAt(sector) + sectorSize_; entry += 128) {
        if (u16(entry + 0x40) > 64) return false;
        entries_.push_back(entry);
      }
      sector = table_[sector];
    }
    return true;
  }

  // `size` bytes along the chain of regular sectors from `sector`.
  std::optional<std::string> chain(std::uint32_t sector, std::size_t size) const {
    std::string out;
    for (std::size_t steps = 0; out.size() < size; ++steps) {
      if (sector >= sectorCount_ || sector >= table_.size() || steps > sectorCount_) return std::nullopt;
      out.append(bytes_.substr(sectorAt(sector), std::min(sectorSize_, size - out.size())));
      sector = table_[sector];
    }
    return out;
  }

  std::string_view bytes_;
  std::size_t sectorSize_ = 512;
  std::size_t sectorCount_ = 0;
  std::vector<std::uint32_t> table_;
  std::vector<std::size_t> entries_;  // where each directory entry starts
};

// The bytes of a record and the CONTINUE records after it, read across
// their boundaries as the shared strings are.
class RecordReader {
 public:
  // Starts at the first record that holds bytes: an empty first record
  // (a shared-string record of length 0) has nothing to read.
  explicit RecordReader(std::vector<std::string_view> parts) : parts_(std::move(parts)) {
    if (!parts_.empty() && parts_.front().empty()) next();
  }

  // Skips `n` bytes; false when the records end first.
  bool skip(std::size_t n) {
    while (n > 0) {
      if (part_ == parts_.size()) return false;
      const std::size_t here = std::min(n, parts_[part_].size() - at_);
      n -= here;
      at_ += here;
      if (at_ == parts_[part_].size()) next();
    }
    return true;
  }
  bool read(std::size_t n, std::uint32_t& value) {
    value = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (part_ == parts_.size()) return false;
      value |= std::uint32_t(std::uint8_t(parts_[part_][at_])) << (8 * i);
      if (++at_ == parts_[part_].size()) next();
    }
    return true;
  }
  // `count` characters of `width` bytes; a CONTINUE record inside them
  // starts with a byte giving the width of the rest.
  bool skipCharacters(std::size_t count, std::size_t width) {
    while (count > 0) {
      if (part_ == parts_.size()) return false;
      const std::size_t here = std::min(count, (parts_[part_].size() - at_) / width);
      if (here == 0) return false;
      count -= here;
      at_ += here * width;
      if (count > 0 && at_ == parts_[part_].size()) {
        next();
        std::uint32_t flags = 0;
        if (!read(1, flags)) return false;
        width = (flags & 1) ? 2 : 1;
      } else if (at_ == parts_[part_].size()) {
        next();
      }
    }
    return true;
  }
  bool atEnd() const { return part_ == parts_.size(); }

 private:
  void next() {
    ++part_;
    at_ = 0;
    while (part_ < parts_.size() && parts_[part_].empty()) ++part_;
  }
  std::vector<std::string_view> parts_;
  std::size_t part_ = 0, at_ = 0;
};

// Every string of the shared-string table must lie within its records;
// FreeXL follows the lengths it states into any memory.
bool hasSoundSharedStrings(std::vector<std::string_view> parts) {
  RecordReader reader(std::move(parts));
  std::uint32_t total = 0, unique = 0;
  if (!reader.read(4, total) || !reader.read(4, unique)) return false;
  for (std::uint32_t i = 0; i < unique && !reader.atEnd(); ++i) {
    std::uint32_t characters = 0, flags = 0, runs = 0, extra = 0;
    if (!reader.read(2, characters) || !reader.read(1, flags)) return false;
    if ((flags & 0x08) && !reader.read(2, runs)) return false;
    if ((flags & 0x04) && !reader.read(4, extra)) return false;
    if (!reader.skipCharacters(characters, (flags & 1) ? 2 : 1) || !reader.skip(4 * std::size_t(runs)) ||
        !reader.skip(extra))
      return false;
  }
  return true;
}

// FreeXL also trusts the workbook's records: a sheet record past the
// workbook's own part, or a second size record in one sheet, has it read a
// sheet twice and lose the first copy.  The records are checked first.
bool hasSoundRecords(std::string_view stream) {
  const auto u16 = [&](std::size_t at) { return le16(stream, at); };
  int part = -1;  // -1 before the first BOF, 0 the workbook's own part, then the sheets
  bool inPart = false, sized = false, sharedStrings = false;
  for (std::size_t at = 0; at + 4 <= stream.size();) {
    const std::uint32_t type = u16(at), length = u16(at + 2);
    const std::string_view body = stream.substr(at + 4, length);
    at += 4 + length;
    if (type == 0x0809) {  // BOF
      if (inPart) return false;
      inPart = true;
      sized = false;
      ++part;
    } else if (type == 0x000A) {  // EOF
      inPart = false;
    } else if (type == 0x0085) {  // a sheet
      if (part != 0 || !inPart) return false;
    } else if (type == 0x00FC) {  // shared strings, continued by CONTINUE records
      if (part != 0 || sharedStrings) return false;
      sharedStrings = true;
      std::vector<std::string_view> parts{body};
      while (at + 4 <= stream.size() && u16(at) == 0x003C) {
        parts.push_back(stream.substr(at + 4, u16(at + 2)));
        at += 4 + u16(at + 2);
      }
      if (!hasSoundSharedStrings(std::move(parts))) return false;
    } else if (type == 0x0200) {  // a sheet's size
      if (part < 1 || sized) return false;
      sized = true;
    }
  }
  return true;
}

std::optional<Sheet> readXls(const std::string& path, std::string_view bytes, std::string* error) {
  CompoundFile container(bytes);
  if (!container.isSound()) return setError(error, kUnreadable), std::nullopt;
  // The workbook stream ("Book" in older files) must be whole, since FreeXL
  // reads on where its chain breaks.
  auto workbook = container.stream("Workbook");
  if (!workbook) workbook = container.stream("Book");
  if (!workbook || !hasSoundRecords(*workbook)) return setError(error, kUnreadable), std::nullopt;
  const void* handle = nullptr;
  if (freexl_open(path.c_str(), &handle) != FREEXL_OK) {
    if (handle) freexl_close(handle);
    return setError(error, kUnreadable), std::nullopt;
  }
  SheetBuilder sheet;
  unsigned int rows = 0;
  unsigned short columns = 0;
  const bool ok = freexl_select_active_worksheet(handle, 0) == FREEXL_OK &&
                  freexl_worksheet_dimensions(handle, &rows, &columns) == FREEXL_OK;
  // An old workbook has at most 65536 rows of 256 columns; larger stated
  // dimensions would only make the scan below long.
  bool fits = std::size_t(rows) * columns <= std::size_t(65536) * 256;
  for (unsigned int r = 0; ok && fits && r < rows; ++r) {
    for (unsigned short c = 0; fits && c < columns; ++c) {
      FreeXL_CellValue value;
      // Most cells of a sheet's stated area are usually empty.
      if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK || value.type == FREEXL_CELL_NULL) continue;
      std::string text;
      switch (value.type) {
        case FREEXL_CELL_INT: text = std::to_string(value.value.int_value); break;
        case FREEXL_CELL_DOUBLE: text = numberText(value.value.double_value); break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
          if (value.value.text_value) text = value.value.text_value;
          break;
        default: break;
      }
      if (text.empty()) continue;
      if (!base::isValidUtf8(text)) text = base::cp949ToUtf8(text);
      fits = sheet.set(r, c, std::move(text));
    }
  }
  freexl_close(handle);
  if (!ok) return setError(error, kUnreadable), std::nullopt;
  if (!fits) return setError(error, kTooLarge), std::nullopt;
  return sheet.finish(error);
}

}  // namespace

std::string formatRegistered(base::DateTime value, bool seconds) {
  const base::Date d = base::decodeDate(value);
  const base::Time t = base::decodeTime(value);
  if (seconds)
    return base::format("%04d.%02d.%02d %02d:%02d:%02d", d.year, d.month, d.day, t.hour, t.minute, t.second);
  return base::format("%04d.%02d.%02d %02d:%02d", d.year, d.month, d.day, t.hour, t.minute);
}

std::vector<std::string> sheetRowOf(const AddressPerson& p) {
  return {p.name,    formatPhone(p.mobile), formatPhone(p.phone1), formatPhone(p.phone2),
          formatPhone(p.fax), p.email,      p.homepage,            p.address,
          p.position, p.company,            p.comment,             formatRegistered(p.registered)};
}

std::string exportFilePath(const std::string& documentsFolder, base::DateTime today) {
  const base::Date d = base::decodeDate(today);
  return base::joinPath(base::joinPath(documentsFolder, "데이북"),
                        base::format("주소록(%04d%02d%02d).xlsx", d.year, d.month, d.day));
}

bool writeAddressWorkbook(const std::string& path, const std::vector<AddressPerson>& persons,
                          std::string* error) {
  lxw_workbook* workbook = workbook_new(path.c_str());
  if (!workbook) return setError(error, "엑셀 파일을 만들 수 없습니다: " + path), false;
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "주소록");
  lxw_format* caption = workbook_add_format(workbook);
  format_set_font_name(caption, "맑은 고딕");
  format_set_bold(caption);
  format_set_bg_color(caption, 0xDDEBF7);
  format_set_border(caption, LXW_BORDER_THIN);
  format_set_align(caption, LXW_ALIGN_CENTER);
  lxw_format* cell = workbook_add_format(workbook);
  format_set_font_name(cell, "맑은 고딕");
  format_set_border(cell, LXW_BORDER_THIN);
  const double widths[kSheetColumns] = {12, 15, 15, 15, 15, 26, 26, 40, 12, 16, 30, 17};
  for (int c = 0; c < kSheetColumns; ++c) {
    worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);
    worksheet_write_string(sheet, 0, lxw_col_t(c), kSheetCaptions[c], caption);
  }
  lxw_row_t row = 1;
  for (const AddressPerson& p : persons) {
    const std::vector<std::string> cells = sheetRowOf(p);
    for (int c = 0; c < kSheetColumns; ++c)
      worksheet_write_string(sheet, row, lxw_col_t(c), cells[c].c_str(), cell);
    ++row;
  }
  const lxw_error result = workbook_close(workbook);
  if (result != LXW_NO_ERROR) return setError(error, "엑셀 파일을 저장하지 못했습니다: " + path), false;
  return true;
}

std::optional<Sheet> readWorkbook(const std::string& path, std::string* error) {
  const auto bytes = base::readBytes(path);
  if (!bytes || bytes->size() < 8) return setError(error, kUnreadable), std::nullopt;
  if (base::startsWith(*bytes, "PK")) return readXlsx(path, error);
  if (base::startsWith(*bytes, "\xD0\xCF\x11\xE0")) return readXls(path, *bytes, error);
  setError(error, kUnreadable);
  return std::nullopt;
}

}  // namespace addressbook
