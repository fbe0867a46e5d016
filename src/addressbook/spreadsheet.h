// The address book as a workbook: export to .xlsx (libxlsxwriter) and
// reading of the first worksheet of an .xlsx (minizip + pugixml) or an old
// .xls (FreeXL) file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "addressbook/address_book.h"
#include "base/datetime.h"

namespace addressbook {

// Row 1 of an exported sheet; the columns of a row that an import reads.
inline constexpr const char* kSheetCaptions[] = {"이름",     "핸드폰", "전화번호1", "전화번호2",
                                                 "팩스번호", "이메일", "홈페이지",  "주소",
                                                 "직위",     "회사",   "(s)He is",  "등록일"};
inline constexpr int kSheetColumns = 12;

// The cells of one exported row, in the caption order (numbers formatted).
std::vector<std::string> sheetRowOf(const AddressPerson& person);
// "yyyy.mm.dd hh:nn" (the grid and the sheet), and with seconds (details).
std::string formatRegistered(base::DateTime value, bool seconds = false);

// "<documents>/데이북/주소록(yyyymmdd).xlsx".
std::string exportFilePath(const std::string& documentsFolder, base::DateTime today);
// Writes the persons, in the given order, under the captions; false with a
// Korean reason in `error` when the file cannot be written.
bool writeAddressWorkbook(const std::string& path, const std::vector<AddressPerson>& persons,
                          std::string* error = nullptr);

struct Sheet {
  int width = 0;  // columns from A to the last one holding a value
  std::vector<std::vector<std::string>> rows;  // from row 1; every row has `width` cells
};

// The first worksheet of a workbook, by content (a zip package or an old
// binary workbook, whatever the file name says); nothing with a Korean reason
// in `error` when it cannot be read.
std::optional<Sheet> readWorkbook(const std::string& path, std::string* error = nullptr);

}  // namespace addressbook
