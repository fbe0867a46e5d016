/*
 * Checks the address book's workbook code against files from outside it. An exported sheet is read
 * back both by openpyxl, through the support helpers, and by readWorkbook. Sheets written by
 * openpyxl or in the old binary format must read the same, while damaged, oversized or
 * non-workbook files are refused with a fixed error text. Each test works in a temporary folder
 * the fixture gives it, and files of a shape no writer makes are built with a short Python script.
 */
#include "addressbook/spreadsheet.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "base/files.h"
#include "base/text.h"
#include "support/workbook_support.h"
#include "support/temp_folder.h"

namespace addressbook {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder, and SetUp takes root_ from it. File names are appended
// to root_ directly with no separator added, as the expected export path shows.
class Workbooks : public ::testing::Test {
 protected:
  testsupport::TempFolder temp_;
  void SetUp() override {
    root_ = temp_.folder();
  }
  std::string root_;
};

TEST_F(Workbooks, ExportReadsBackInAnIndependentReader) {
  std::vector<AddressPerson> persons = {
      {.id = "me00001", .name = "김민지", .mobile = "01012345678", .phone1 = "021234567",
       .address = "서울특별시 강남구 청담동", .position = "과장", .company = "데이북", .email = "minji@example.com",
       .registered = base::encodeDateTime(2025, 3, 9, 14, 30), .comment = "대학 동기", .homepage = "https://minji.example"},
      {.id = "me00002", .name = "Park", .fax = "0317654321", .registered = base::encodeDateTime(2024, 12, 31, 23, 59)},
  };
  // The export path puts the file in a subfolder and names it by the date, so 9 March 2025 gives
  // 주소록(20250309).xlsx. The test makes that subfolder itself before writing.
  const std::string path = exportFilePath(root_, base::encodeDate(2025, 3, 9));
  EXPECT_EQ(path, root_ + "데이북/주소록(20250309).xlsx");
  base::makeDirectories(root_ + "데이북");
  ASSERT_TRUE(writeAddressWorkbook(path, persons));

  const nlohmann::json read = workbooktest::readXlsx(path);
  ASSERT_TRUE(read.is_object()) << "openpyxl could not read the workbook";
  // The expected rows are the caption row, then one row per person in column order, with empty
  // fields as empty strings. Phone numbers come out hyphenated after their prefix: 01012345678
  // becomes 010-1234-5678, and 021234567 becomes 02-123-4567. Registration times come out as
  // year.month.day hour:minute.
  std::vector<std::vector<std::string>> expected = {{std::begin(kSheetCaptions), std::end(kSheetCaptions)}};
  expected.push_back({"김민지", "010-1234-5678", "02-123-4567", "", "", "minji@example.com", "https://minji.example",
                      "서울특별시 강남구 청담동", "과장", "데이북", "대학 동기", "2025.03.09 14:30"});
  expected.push_back({"Park", "", "", "", "031-765-4321", "", "", "", "", "", "", "2024.12.31 23:59"});
  EXPECT_EQ(read["rows"].get<std::vector<std::vector<std::string>>>(), expected);
  // The workbook is expected to name exactly one font.
  EXPECT_EQ(read["fonts"], nlohmann::json::array({"맑은 고딕"}));

  // Our own reader agrees.
  const auto sheet = readWorkbook(path);
  ASSERT_TRUE(sheet);
  // Width is the column count, twelve here, which is the number of captions.
  EXPECT_EQ(sheet->width, 12);
  EXPECT_EQ(sheet->rows, expected);
}

// The same rows go through an xlsx writer and an old binary writer. The last row has only its
// eleventh cell filled, so a width of 11 shows that the reader counts columns up to the furthest
// value, not just the header's three.
TEST_F(Workbooks, ReadsXlsxWrittenByOpenpyxlAndOldXls) {
  const std::vector<std::vector<std::string>> rows = {
      {"이름", "핸드폰", "전화번호1"},
      {"김민지", "010-1234-5678", ""},
      {"", "", "", "", "", "", "", "", "", "", "끝 열"},
  };
  for (const char* name : {"a.xlsx", "b.xls"}) {
    const std::string path = root_ + name;
    ASSERT_TRUE(base::endsWith(name, ".xlsx") ? workbooktest::writeXlsx(path, rows) : workbooktest::writeXls(path, rows))
        << name;
    const auto sheet = readWorkbook(path);
    ASSERT_TRUE(sheet) << name;
    EXPECT_EQ(sheet->width, 11) << name;
    ASSERT_EQ(sheet->rows.size(), 3u) << name;
    EXPECT_EQ(sheet->rows[1][0], "김민지") << name;
    EXPECT_EQ(sheet->rows[1][1], "010-1234-5678") << name;
    EXPECT_EQ(sheet->rows[2][10], "끝 열") << name;
  }
}

// openpyxl stores these values as numeric cells. The reader returns their text: the integer
// 1012345678 without a decimal part and 3.25 as written, so a leading zero lost in the file stays
// lost.
TEST_F(Workbooks, ReadsNumbersAsTheirDigits) {
  const std::string path = root_ + "n.xlsx";
  // Numbers typed as numbers (a mobile number that lost its leading zero).
  ASSERT_EQ(workbooktest::runCommand("/usr/bin/python3 -c " +
                                     workbooktest::quoted("import openpyxl,sys\nb=openpyxl.Workbook()\n"
                                                          "b.active.append(['김', 1012345678, 3.25])\nb.save(sys.argv[1])") +
                                     " " + path),
            "");
  const auto sheet = readWorkbook(path);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->rows[0], (std::vector<std::string>{"김", "1012345678", "3.25"}));
}

// The package holds only the worksheet part, with no workbook or shared-strings part. Reading
// still succeeds, taking the inline and str-typed text straight from the cells.
TEST_F(Workbooks, AFarStrayValueIsRefusedAndBlankCellsAddNoRows) {
  // A package with only its first worksheet, as some tools write it.
  const auto package = [&](const std::string& name, const std::string& rows) {
    const std::string sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                              "<sheetData>" + rows + "</sheetData></worksheet>";
    const std::string script = "import sys,zipfile\nwith zipfile.ZipFile(sys.argv[1],'w') as z: "
                               "z.writestr('xl/worksheets/sheet1.xml', sys.argv[2])";
    EXPECT_EQ(workbooktest::runCommand("/usr/bin/python3 -c " + workbooktest::quoted(script) + " " +
                                       workbooktest::quoted(root_ + name) + " " + workbooktest::quoted(sheet)),
              "");
    return root_ + name;
  };
  const std::string a1 = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>이름</t></is></c></row>";
  // A value in the very last cell of the grid, or as far down as row 300000, makes the whole file
  // refused with the size error.
  for (const char* far : {"<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>",
                          "<row r=\"300000\"><c r=\"L300000\"><v>1</v></c></row>"}) {
    std::string error;
    EXPECT_FALSE(readWorkbook(package("far.xlsx", a1 + far), &error)) << far;
    EXPECT_EQ(error, "엑셀 파일이 너무 커서 주소록으로 읽을 수 없습니다.") << far;
  }
  // Blank cells add nothing. The whitespace-only Z2 and the empty cell in the last row neither
  // widen the sheet past column B nor add rows, so the width is 2 and the header row is padded
  // with one empty string.
  const auto sheet = readWorkbook(package("blank.xlsx", a1 + "<row r=\"2\"><c r=\"B2\" t=\"str\"><v>x</v></c>"
                                                              "<c r=\"Z2\" t=\"str\"><v> </v></c></row>"
                                                              "<row r=\"1048576\"><c r=\"A1048576\"/></row>"));
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->width, 2);
  EXPECT_EQ(sheet->rows, (std::vector<std::vector<std::string>>{{"이름", ""}, {"", "x"}}));
}

// A stored old binary workbook from the fuzz corpus reads as 82 rows of twelve columns. Its mobile
// number in the third row reads as digits without a leading zero.
TEST_F(Workbooks, OldWorkbooksAreReadOnlyFromASoundContainer) {
  const std::string corpus = std::string(DAYBOOK_SOURCE_DIR) + "/tests/fuzz/corpus/spreadsheet/";
  const auto sheet = readWorkbook(corpus + "old-address-list.xls");
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->width, 12);
  ASSERT_EQ(sheet->rows.size(), 82u);
  EXPECT_EQ(sheet->rows[1][0], "김민지");
  EXPECT_EQ(sheet->rows[2][1], "1012345678");
  // A long list: its shared strings run on in continuation records, some
  // strings split across them.
  std::vector<std::vector<std::string>> rows;
  // Odd rows carry a short Latin string and even rows a Hangul one. Every row also adds distinct
  // text, so the shared-string table grows with the 1500 rows, and the whole list must read back
  // unchanged.
  for (int i = 0; i < 1500; ++i)
    rows.push_back({"사람 " + std::to_string(i), "010-1234-" + std::to_string(1000 + i), i % 2 ? "abc" : "가나다라"});
  ASSERT_TRUE(workbooktest::writeXls(root_ + "long.xls", rows));
  const auto longSheet = readWorkbook(root_ + "long.xls");
  ASSERT_TRUE(longSheet);
  EXPECT_EQ(longSheet->rows, rows);

  // A directory outside the file used to make the reader run over its
  // buffers; a sheet record inside a sheet made it read the sheet twice; a
  // shared string stating more bytes than there are made it read anywhere.
  for (const char* name : {"regression-xls-directory-outside-file", "regression-xls-sheet-record-in-sheet",
                           "regression-xls-string-longer-than-table"}) {
    // Each damaged file must give the general read error, not the size error.
    std::string error;
    EXPECT_FALSE(readWorkbook(corpus + name, &error)) << name;
    EXPECT_EQ(error, "엑셀 파일을 읽을 수 없습니다.") << name;
  }
}

// A missing file, comma-separated text and two short files of stray bytes all give the same
// general read error. An empty entry marks the missing file, for which nothing is written.
TEST_F(Workbooks, RefusesWhatIsNoWorkbook) {
  const std::pair<const char*, std::string> cases[] = {
      {"missing.xlsx", ""}, {"text.xlsx", "이름,핸드폰\n김민지,010\n"}, {"broken.xlsx", std::string("PK\x03\x04garbage")},
      {"broken.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 not really")},
  };
  for (const auto& [name, bytes] : cases) {
    if (!bytes.empty()) {
      ASSERT_TRUE(base::writeBytesAtomic(root_ + name, bytes));
    }
    std::string error;
    EXPECT_FALSE(readWorkbook(root_ + name, &error)) << name;
    EXPECT_EQ(error, "엑셀 파일을 읽을 수 없습니다.") << name;
  }
}

}  // namespace
}  // namespace addressbook
