#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "support/workbook_support.h"
#include "base/files.h"
#include "cli/cli_test_support.h"
#include "geo_standin.h"
#include "support/process_state.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class ContactsCli : public ::testing::Test {
 protected:
  testsupport::ScopedEnvironment environment_;
  testsupport::TempFolder temp_;
  void SetUp() override {
    home_ = temp_.folder();
    // temp_.folder() ends with a separator, so paths are built by plain concatenation.
    fs::create_directories(home_ + "bees");
    ASSERT_TRUE(base::writeLines(home_ + "bees/person.dat",
                                 {"me00001|김민지|01012345678|021234567|||서울특별시 강남구 청담동|minji@example.com|45725.5||0|0|과장|데이북|"}));
    ASSERT_TRUE(base::writeLines(home_ + "bees/group.dat", {"gr00001|가족", "gr00002|친구"}));
    // Each group file lists member ids, so me00001 is in both groups.
    ASSERT_TRUE(base::writeLines(home_ + "bees/gr00001.dat", {"me00001"}));
    ASSERT_TRUE(base::writeLines(home_ + "bees/gr00002.dat", {"me00001"}));
    environment_.set("DAYBOOK_HOME", home_);
    ASSERT_TRUE(standin_.start());
    environment_.set("DAYBOOK_GEO_API", standin_.base());
    environment_.set("DAYBOOK_GEO_KEY", "cli-key");
  }
  std::string home_;
  geostandin::GeoStandin standin_{"cli-key", {{"부산광역시 해운대구 우동", 129.158927591458, 35.1631139674063}}};
};

TEST_F(ContactsCli, ListsTheBookWithItsGroups) {
  const clitest::Outcome o = clitest::run({"contacts", "list"});
  ASSERT_EQ(o.status, 0) << o.err;
  ASSERT_EQ(o.lines().size(), 2u);  // and the own record, added on loading
  // Tab fields: id, name, mobile, two phones, two empty fields, email, address, title, company,
  // then the groups joined by commas.
  EXPECT_EQ(o.lines()[0],
            "me00001\t김민지\t01012345678\t021234567\t\t\tminji@example.com\t서울특별시 강남구 청담동\t과장\t데이북\t가족,친구");
  EXPECT_TRUE(base::startsWith(o.lines()[1], "me00000\t나\t")) << o.lines()[1];
}

TEST_F(ContactsCli, ExportThenImportRoundTrips) {
  const std::string file = home_ + "out.xlsx";
  clitest::Outcome o = clitest::run({"contacts", "export", file});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "'" + file + "' 파일로 저장되었습니다.\n");
  const nlohmann::json read = workbooktest::readXlsx(file);
  ASSERT_EQ(read["rows"].size(), 3u);  // captions, 김민지, 나
  // Export writes the mobile number with dashes.
  EXPECT_EQ(read["rows"][1][1], "010-1234-5678");

  const std::string in = home_ + "in.xlsx";
  ASSERT_TRUE(workbooktest::writeXlsx(in, {{"이름", "핸드폰", "전화번호1", "전화번호2", "팩스번호", "이메일", "홈페이지",
                                            "주소", "직위", "회사", "(s)He is"},
                                           {"한소희", "010-7777-8888", "", "", "", "", "", "부산광역시 해운대구 우동", "",
                                            "", "배우"}}));
  o = clitest::run({"contacts", "import", in});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "'주소 1개'가 추가(수정)되었습니다.\n");
  o = clitest::run({"contacts", "list"});
  ASSERT_EQ(o.lines().size(), 3u);
  // The new person gets the next id, the dashes are stripped, and the empty columns stay empty.
  EXPECT_EQ(o.lines()[2], "me00002\t한소희\t01077778888\t\t\t\t\t부산광역시 해운대구 우동\t\t\t");
  // The import made one request to the coordinate conversion path.
  EXPECT_EQ(standin_.count("/v2/local/geo/transcoord.json"), 1);
}

TEST_F(ContactsCli, AWorkbookOfTheWrongWidthChangesNothing) {
  ASSERT_EQ(clitest::run({"contacts", "list"}).status, 0);  // adds the own record
  // The snapshot is taken after the own record exists, so any later change to person.dat would
  // come from an import.
  const std::string before = *base::readBytes(home_ + "bees/person.dat");
  for (const char* name : {"ten.xlsx", "ten.xls"}) {
    const std::string in = home_ + name;
    // A single ten-column row with no caption row, written once as xlsx and once as xls.
    const std::vector<std::vector<std::string>> rows = {{"한소희", "010-7777-8888", "", "", "", "", "", "", "", "열"}};
    ASSERT_TRUE(base::endsWith(name, "x") ? workbooktest::writeXlsx(in, rows) : workbooktest::writeXls(in, rows));
    const clitest::Outcome o = clitest::run({"contacts", "import", in});
    EXPECT_EQ(o.status, 1) << name;
    EXPECT_NE(o.err.find("이엑셀파일의 형식이어야 추가될 수 있습니다."), std::string::npos) << o.err;
  }
  // Both refused imports left the file unchanged, byte for byte.
  EXPECT_EQ(*base::readBytes(home_ + "bees/person.dat"), before);
}

TEST_F(ContactsCli, ImportsAnOldXlsWorkbook) {
  const std::string in = home_ + "old.xls";
  // Twelve columns: an extra trailing column does not stop the import.
  ASSERT_TRUE(workbooktest::writeXls(in, {{"이름", "핸드폰", "전화번호1", "전화번호2", "팩스번호", "이메일", "홈페이지", "주소",
                                          "직위", "회사", "(s)He is", "등록일"},
                                         {"나영석", "010-3333-4444", "", "", "", "na@example.com", "", "", "PD", "", "", ""}}));
  const clitest::Outcome o = clitest::run({"contacts", "import", in});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "'주소 1개'가 추가(수정)되었습니다.\n");
}

TEST_F(ContactsCli, Geocode) {
  // Separate words are joined into one address.
  clitest::Outcome o = clitest::run({"geocode", "부산광역시", "해운대구", "우동"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<std::string> fields = base::split(o.lines()[0], '\t');
  ASSERT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields[0], "129.158927591458");
  EXPECT_EQ(fields[1], "35.1631139674063");
  const auto [x, y] = geostandin::toCongnamul(129.158927591458, 35.1631139674063);
  EXPECT_NEAR(std::stod(fields[2]), x, 1e-6);
  EXPECT_NEAR(std::stod(fields[3]), y, 1e-6);

  o = clitest::run({"geocode", "없는시 없는구 없는동"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "'없는시 없는구 없는동' 주소는 지도상에 존재하지 않습니다.\n");
  // Without the key the command returns status 1 and says the key is not set.
  unsetenv("DAYBOOK_GEO_KEY");
  o = clitest::run({"geocode", "부산광역시 해운대구 우동"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("설정되어 있지 않습니다"), std::string::npos);
}

}  // namespace
