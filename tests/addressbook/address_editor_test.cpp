/*
 * Checks AddressEditor, the editing layer that sits between a shared AddressBook and its
 * AddressFolder. The Editor fixture builds four persons and two groups, puts me00004 in gr00001 on
 * disk and marks the book as saved before. Each test then builds a fresh editor over that state.
 * The tests cover the visible view (tabs, search, sorting), typed cell edits, number checks, group
 * and membership edits through save, the contact dialog's input, and sheet import.
 */
#include "addressbook/address_editor.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "app/settings.h"
#include "base/files.h"
#include "support/temp_folder.h"
#include "support/process_state.h"

namespace addressbook {
namespace {

namespace fs = std::filesystem;

class Editor : public ::testing::Test {
 protected:
  testsupport::FixedClock clock_{base::encodeDateTime(2025, 3, 9, 14, 30)};
  testsupport::TempFolder temp_;
  void SetUp() override {
    root_ = temp_.path();
    bees_ = root_ + "/bees/";
    fs::create_directories(bees_);
    // Persons are deliberately not in name or id order: me00004 comes before me00002, so
    // index-based results and the next free id ("me00005") can be told apart.
    book_.groups = {{"gr00001", "가족"}, {"gr00003", "회사"}};
    book_.persons = {
        {.id = "me00000", .name = "나", .mobile = "01011112222"},
        {.id = "me00001", .name = "하지원", .mobile = "01012345678"},
        {.id = "me00004", .name = "김민지", .phone1 = "021234567", .address = "서울특별시 강남구 청담동"},
        {.id = "me00002", .name = "박서준", .company = "데이북"},
    };
    ASSERT_TRUE(base::writeLines(bees_ + "gr00001.dat", {"me00004"}));
    ASSERT_TRUE(base::writeLines(bees_ + "person.dat", {}));  // the book has been saved before
  }
  AddressEditor editor(AddressEditor::Geocoder geocoder = nullptr) {
    return AddressEditor(AddressFolder(bees_), book_, std::move(geocoder));
  }
  // Reads the name column of every visible row in view order; most assertions compare this list.
  std::vector<std::string> names(const AddressEditor& e) {
    std::vector<std::string> out;
    for (int r = 0; r < e.viewSize(); ++r) out.push_back(e.cellText(r, kColName));
    return out;
  }
  std::string root_, bees_;
  AddressBook book_;
};

TEST_F(Editor, ViewsTabsAndSorting) {
  AddressEditor e = editor();
  EXPECT_EQ(names(e), (std::vector<std::string>{"김민지", "나", "박서준", "하지원"}));
  // The view starts sorted ascending by name, so clicking the name column again reverses it.
  e.sortBy(kColName);  // the second click on "이름" sorts descending
  EXPECT_EQ(names(e), (std::vector<std::string>{"하지원", "박서준", "나", "김민지"}));
  e.sortBy(kColMobile);  // not a sort column
  EXPECT_EQ(names(e).front(), "하지원");
  // Tab 6 keeps only names starting with the "바" syllable group, here 박서준 alone.
  e.showView("", 6);  // "바"
  EXPECT_EQ(names(e), std::vector<std::string>{"박서준"});
  e.showView("gr00001", 0);
  EXPECT_EQ(names(e), std::vector<std::string>{"김민지"});
  EXPECT_EQ(e.groupStatusText(), "'가족' 그룹에 등록된 주소는 1개입니다.");
  e.showView("gr00003", 0);
  EXPECT_EQ(e.viewSize(), 0);
  EXPECT_EQ(e.groupStatusText(), "'회사' 그룹에 등록된 주소가 없습니다.");
  // A search matches the text anywhere in the name. The first person found, 김민지, belongs to
  // gr00001, which the editor reports as the group to show.
  e.showSearch("지");
  EXPECT_EQ(names(e), (std::vector<std::string>{"김민지", "하지원"}));
  EXPECT_EQ(e.storedGroupOfFirstFound(), "gr00001");
  EXPECT_EQ(e.suggestions("민"), std::vector<std::string>{"김민지"});
  // Numbers are stored normalised but shown formatted with dashes.
  EXPECT_EQ(e.cellText(0, kColPhone1), "02-123-4567");
}

TEST_F(Editor, CellsApplyAsTyped) {
  AddressEditor e = editor();
  const int row = e.rowOfPerson("me00001");
  // Blank text is ignored rather than clearing the field, and changed() stays false.
  e.applyCell(row, kColCompany, "   ");  // an empty text changes nothing
  EXPECT_FALSE(e.changed());
  e.applyCell(row, kColMobile, "010-9876-5432");
  EXPECT_EQ(e.persons()[1].mobile, "01098765432");
  EXPECT_EQ(e.cellText(row, kColMobile), "010-9876-5432");
  e.applyCell(row, kColComment, "줄|바꿈\n있음");
  EXPECT_EQ(e.persons()[1].comment, "줄 바꿈 있음");
  EXPECT_TRUE(e.changed());

  // A new row whose first cell is the address is "그사람", with the next free id.
  EXPECT_TRUE(e.applyCell(e.viewSize(), kColAddress, "부산광역시 해운대구 우동"));
  EXPECT_EQ(e.persons().back().name, kNewPersonName);
  EXPECT_EQ(e.persons().back().id, "me00005");
  EXPECT_EQ(e.persons().back().registered, base::encodeDateTime(2025, 3, 9, 14, 30));
}

TEST_F(Editor, ShortNumbersStopTheSave) {
  AddressEditor e = editor();
  EXPECT_FALSE(e.invalidNumber());
  // The result pair is the person's index in persons() (박서준 is fourth, index 3) and the column,
  // not the view row. Nine digits are too short, ten pass.
  e.applyCell(e.rowOfPerson("me00002"), kColMobile, "010-123-456");  // 9 digits
  EXPECT_EQ(e.invalidNumber(), std::make_pair(3, int(kColMobile)));
  e.applyCell(e.rowOfPerson("me00002"), kColMobile, "010-123-4567");  // 10 digits
  EXPECT_FALSE(e.invalidNumber());
}

TEST_F(Editor, GroupsAndMembershipOnlyEdits) {
  AddressEditor e = editor();
  e.addToGroup("gr00003", "me00002");
  // changed() compares against the saved memberships, so adding and then removing the same member
  // reports no change.
  EXPECT_TRUE(e.changed());  // memberships alone count
  e.removeFromGroup("gr00003", "me00002");
  EXPECT_FALSE(e.changed());

  const std::string id = e.addGroup();
  // The new group takes the next free id after gr00003 and starts with an empty name.
  EXPECT_EQ(id, "gr00004");
  // A duplicate name is refused with the message shown, and the group keeps its previous, empty
  // name.
  EXPECT_EQ(e.renameGroup(id, "회사"), std::optional<std::string>("같은 그룹이름이 이미 존재합니다."));
  EXPECT_EQ(e.groupName(id), "");
  EXPECT_FALSE(e.renameGroup(id, "동호회"));
  EXPECT_EQ(e.groupName(id), "동호회");

  // assignGroups replaces the persons' groups and switches the view to the group. me00004
  // therefore leaves gr00001, which empties that group.
  e.assignGroups({"me00001", "me00004"}, {id});
  EXPECT_EQ(e.viewKey(), id);
  EXPECT_EQ(e.groupsOf("me00004"), std::vector<std::string>{id});

  // The last member of "가족" left above; saving writes no file for it.
  app::AppSettings settings;
  AddressBook shared = book_;
  // Saving writes the folder and the given book, and the editor then counts as unchanged.
  ASSERT_TRUE(e.save(shared, settings));
  EXPECT_FALSE(base::fileExists(bees_ + "gr00001.dat"));
  EXPECT_EQ(AddressFolder(bees_).members(id), (std::vector<std::string>{"me00001", "me00004"}));
  EXPECT_EQ(shared.groups.size(), 3u);
  EXPECT_FALSE(e.changed());

  // Deleting a person takes it out of its groups.
  e.deletePersons({1});
  EXPECT_EQ(e.groupsOf("me00001"), std::vector<std::string>{});
  EXPECT_EQ(e.memberships().at(id), std::vector<std::string>{"me00004"});
  // Deleting a group removes its membership entry. The view falls back to all persons ("") because
  // the shown group is gone.
  e.deleteGroups({id});
  EXPECT_TRUE(e.memberships().empty());
  EXPECT_EQ(e.viewKey(), "");
}

// changePerson refuses a number owned by another person, here 하지원's mobile, and changes nothing.
// Once that number is fixed, the empty phone1 takes phone2's value, the looked-up coordinates fill
// the map fields, and groupsChanged makes groupIds replace the person's groups.
TEST_F(Editor, ContactEditorRefusesANumberOfSomeoneElse) {
  AddressEditor e = editor();
  ContactInput in{.name = "박서준", .mobile = "010-1234-5678", .phone2 = "031-765-4321"};
  EXPECT_EQ(e.changePerson(3, in), std::optional<std::string>("'010-1234-5678' 전화번호는 이미 존재합니다."));
  EXPECT_EQ(e.persons()[3].phone1, "");
  in.mobile = "010-5555-6666";
  in.groupsChanged = true;
  in.groupIds = {"gr00003"};
  in.lookedUp = std::make_pair(500000.0, 1100000.0);
  EXPECT_FALSE(e.changePerson(3, in));
  EXPECT_EQ(e.persons()[3].phone1, "0317654321");  // phone2 moved up
  EXPECT_EQ(e.persons()[3].phone2, "");
  EXPECT_EQ(e.persons()[3].mapX, 500000.0);
  EXPECT_EQ(e.groupsOf("me00002"), std::vector<std::string>{"gr00003"});
}

// Pads every row to the widest one, so the sheet is rectangular like a read file.
Sheet sheetOf(std::vector<std::vector<std::string>> rows) {
  Sheet sheet;
  sheet.rows = std::move(rows);
  for (const auto& r : sheet.rows) sheet.width = std::max(sheet.width, int(r.size()));
  for (auto& r : sheet.rows) r.resize(sheet.width);
  return sheet;
}

// Rows are read bottom-up, so new ids follow that order: 한소희 gets me00005 and 나영석 me00006. The
// blank row and the user's own "나" add no one. 하지원 matches an existing mobile and is updated, with
// registered set to now. 최우식 repeats 한소희's number under another name and adds no person. Imported
// is 3 while only two ids are new, so an update also counts.
TEST_F(Editor, ImportFromTheLastRowUp) {
  AddressEditor e = editor();
  const std::vector<std::string> caption(std::begin(kSheetCaptions), std::end(kSheetCaptions));
  const Sheet sheet = sheetOf({
      caption,
      {"최우식", "010-7777-8888", "", "", "", "", "", "", "", "", "", ""},    // row 2: same number, other name
      {"나", "010-0000-0000", "", "", "", "", "", "", "", "", "", ""},        // the user: skipped
      {"나영석", "010-3333-4444", "", "02-999-8888", "", "na@example.com", "", "", "PD", "", "", ""},
      {"한소희", "010-7777-8888", "", "", "", "", "", "서울특별시 마포구 와우산로 94", "", "", "", ""},
      {"하지원", "010-1234-5678", "", "", "", "", "", "", "배우", "", "", ""},  // updates
      {"", "", "", "", "", "", "", "", "", "", "", ""},
  });
  const ImportOutcome outcome = e.importSheet(sheet);
  EXPECT_FALSE(outcome.wrongWidth);
  EXPECT_EQ(outcome.imported, 3);
  ASSERT_EQ(outcome.newIds, (std::vector<std::string>{"me00005", "me00006"}));
  EXPECT_EQ(e.persons()[4].name, "한소희");
  EXPECT_EQ(e.persons()[5].name, "나영석");
  EXPECT_EQ(e.persons()[5].phone1, "029998888");
  EXPECT_EQ(e.persons()[1].position, "배우");
  EXPECT_EQ(e.persons()[1].registered, base::encodeDateTime(2025, 3, 9, 14, 30));
  EXPECT_EQ(e.persons().size(), 6u);

  // A sheet only ten columns wide is refused as a whole, with no person added.
  Sheet narrow = sheetOf({{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}});
  EXPECT_TRUE(e.importSheet(narrow).wrongWidth);
  EXPECT_EQ(e.persons().size(), 6u);
}

}  // namespace
}  // namespace addressbook
