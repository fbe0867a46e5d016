/*
 * Checks AttendeePicker, which turns a ";"-separated attendee text into a list and lets the user
 * add attendees by picking book persons or typing rows. Named new addresses can be written back
 * into the book. The fixture writes the group, membership and person files, then builds book_ by
 * parsing the same person lines, so the in-memory book and the folder agree. Every test builds its
 * picker from that state and an optional starting text.
 */
#include "addressbook/attendee_picker.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "base/datetime.h"
#include "app/settings.h"
#include "base/files.h"
#include "support/temp_folder.h"
#include "support/process_state.h"

namespace {

namespace ab = addressbook;

class AttendeePickerTest : public ::testing::Test {
 protected:
  testsupport::FixedClock clock_{base::encodeDateTime(2025, 3, 9, 14, 30)};
  testsupport::TempFolder temp_;
  void SetUp() override {
    bees_ = temp_.path() + "/bees/";
    std::filesystem::create_directories(bees_);
    ASSERT_TRUE(base::writeLines(bees_ + "group.dat", {"gr00001|가족", "gr00002|친구"}));
    ASSERT_TRUE(base::writeLines(bees_ + "gr00002.dat", {"me00002", "me00004"}));
    ASSERT_TRUE(base::writeLines(bees_ + "person.dat",
                                 {"me00000|나|01011112222||||||45725.5||0|0|||",
                                  "me00002|박서준|01098765432|||||seojun@example.com|45725.5||0|0|||",
                                  "me00004|김민지|01012345678|||||minji@example.com|45725.5||0|0|||",
                                  "me00007|Alice Kim||||||alice@example.com|45725.5||0|0|||",
                                  "me00009|하지원|||||부산||45725.5||0|0|배우||"}));
    book_.groups = {{"gr00001", "가족"}, {"gr00002", "친구"}};
    const std::vector<std::string> lines = *base::readLines(bees_ + "person.dat");
    for (const std::string& line : lines) book_.persons.push_back(ab::parsePersonLine(line));
  }
  // Builds a picker over the fixture's folder and book, with the given text as the starting
  // attendee list.
  ab::AttendeePicker picker(std::string_view text = "") { return ab::AttendeePicker(ab::AddressFolder(bees_), book_, text); }
  static std::vector<std::string> names(const ab::AttendeePicker& p) {
    std::vector<std::string> out;
    for (int r = 0; r < p.viewSize(); ++r) out.push_back(p.personAt(r)->name);
    return out;
  }
  std::string bees_;
  ab::AddressBook book_;
};

// Parts are trimmed, and empty parts and text without an address, like "회의실", are dropped. An
// address the book knows gets the person's name. An unknown one has an empty name and its flag set
// to true.
TEST_F(AttendeePickerTest, OpeningKeepsOnlyAddressesAndNamesThoseTheBookKnows) {
  struct Case {
    std::string text;
    std::vector<ab::Attendee> expected;
  } cases[] = {
      {"minji@example.com; 회의실 ;stranger@test.kr",
       {{false, "김민지", "minji@example.com"}, {true, "", "stranger@test.kr"}}},
      {"", {}},
      {";;  seojun@example.com  ;", {{false, "박서준", "seojun@example.com"}}},
      {"MINJI@example.com", {{true, "", "MINJI@example.com"}}},  // the book's lookup is exact
  };
  for (const Case& c : cases) EXPECT_EQ(picker(c.text).attendees(), c.expected) << c.text;
}

TEST_F(AttendeePickerTest, ViewsByGroupTabAndSearch) {
  ab::AttendeePicker p = picker();
  // The name order puts the Latin "Alice Kim" before the Korean names.
  EXPECT_EQ(names(p), (std::vector<std::string>{"Alice Kim", "김민지", "나", "박서준", "하지원"}));
  p.showView("gr00002", 0);
  EXPECT_EQ(names(p), (std::vector<std::string>{"김민지", "박서준"}));
  EXPECT_EQ(p.groupStatusText(), "'친구' 그룹에 등록된 주소는 2개입니다.");
  p.showView("gr00001", 0);
  EXPECT_EQ(p.viewSize(), 0);
  EXPECT_EQ(p.groupStatusText(), "'가족' 그룹에 등록된 주소가 없습니다.");
  p.showView("", 15);  // "A": names not starting with a Korean character
  EXPECT_EQ(names(p), (std::vector<std::string>{"Alice Kim"}));
  p.showView("", 14);  // "하"
  EXPECT_EQ(names(p), (std::vector<std::string>{"하지원"}));
  p.showSearch("민");
  EXPECT_EQ(names(p), (std::vector<std::string>{"김민지"}));
  // 김민지, the only match, is in gr00002, which the picker reports.
  EXPECT_EQ(p.groupOfFirstFound(), "gr00002");
  p.showView("", 0);
  // Sorting by email puts persons without one first; the mobile column is shown formatted.
  p.sortBy(ab::kPickEmail);
  EXPECT_EQ(p.cellText(0, ab::kPickEmail), "");
  EXPECT_EQ(p.cellText(p.viewSize() - 1, ab::kPickEmail), "seojun@example.com");
  EXPECT_EQ(p.cellText(p.viewSize() - 1, ab::kPickMobile), "010-9876-5432");
}

TEST_F(AttendeePickerTest, AddingFromTheBookSkipsPersonsWithoutEmailAndRepeatsDuplicates) {
  ab::AttendeePicker p = picker();  // Alice Kim, 김민지, 나, 박서준, 하지원
  // Indices are view rows: 1 is 김민지 and 4 is 하지원. 하지원 has no email, so that name comes back as
  // skipped and is not added.
  EXPECT_EQ(p.addFromBook({1, 4}), (std::vector<std::string>{"하지원"}));
  EXPECT_EQ(ab::AttendeePicker::skippedText({"하지원"}), "'하지원' 님은 이메일주소가 없어 추가할 수 없습니다.");
  // One skipped person is named; two or more are counted instead.
  EXPECT_EQ(ab::AttendeePicker::skippedText({"나", "하지원"}),
            "선택한 주소중 '2개' 는 이메일주소가 없어 추가할 수 없습니다.");
  EXPECT_TRUE(p.addFromBook({1}).empty());
  // Adding 김민지 again is not refused, so the address appears twice, each followed by ";".
  EXPECT_EQ(p.resultText(), "minji@example.com;minji@example.com;");
  EXPECT_EQ(p.statusText(), "추가된 참석자 전체 이메일 갯수는 2개입니다.");
  EXPECT_EQ(p.removeQuestion({0}), "'minji@example.com' 참석자를 삭제하시겠습니까?");
  EXPECT_EQ(p.removeQuestion({0, 1}), "'참석자 2개'를 삭제하시겠습니까?");
  // A repeated index is tolerated, and the two attendees are both removed.
  p.removeAttendees({1, 0, 1});
  EXPECT_TRUE(p.attendees().empty());
  EXPECT_EQ(p.statusText(), "");
}

TEST_F(AttendeePickerTest, TypedAttendeesFillKnownNamesAndOnlyNewOnesJoinTheBook) {
  // "broken" has no address, so the list starts empty and row 0 is the new row past the end.
  ab::AttendeePicker p = picker("broken;");
  // Blank input is refused and adds no row.
  EXPECT_FALSE(p.applyAttendeeCell(0, ab::kPickEmail, "   "));
  // A known address typed without a name takes the book's name.
  ASSERT_TRUE(p.applyAttendeeCell(0, ab::kPickEmail, " seojun@example.com "));
  EXPECT_EQ(p.attendees()[0].name, "박서준");
  // A new name with an address, typed name first.
  ASSERT_TRUE(p.applyAttendeeCell(1, ab::kPickName, "  최우식  "));
  ASSERT_TRUE(p.applyAttendeeCell(1, ab::kPickEmail, "woosik@test.kr"));
  // An address nobody knows, without a name: an attendee, not a person.
  ASSERT_TRUE(p.applyAttendeeCell(2, ab::kPickEmail, "nobody@test.kr"));
  // A name without an address adds a row but never reaches the result text.
  ASSERT_TRUE(p.applyAttendeeCell(3, ab::kPickName, "메일없음"));
  EXPECT_EQ(p.resultText(), "seojun@example.com;woosik@test.kr;nobody@test.kr;");

  // Only rows with both a name and an address unknown to the book become persons, so only 최우식 is
  // added. Its id follows the highest existing one: me00009 gives me00010.
  ASSERT_TRUE(p.addNewPersons(book_));
  ASSERT_EQ(book_.persons.size(), 6u);
  const ab::AddressPerson& added = book_.persons.back();
  EXPECT_EQ(added.id, "me00010");
  EXPECT_EQ(added.name, "최우식");
  EXPECT_EQ(added.email, "woosik@test.kr");
  EXPECT_EQ(added.registered, base::encodeDateTime(2025, 3, 9, 14, 30));
  // Written at once: a reload of the folder keeps the new person and the memberships.
  ab::AddressBook reloaded;
  app::AppSettings settings;
  ab::AddressFolder(bees_).load(reloaded, settings);
  EXPECT_EQ(reloaded.persons.size(), 6u);
  EXPECT_EQ(reloaded.persons.back().email, "woosik@test.kr");
  // The new person is written at once, while membership files stay as they were.
  EXPECT_EQ(*base::readLines(bees_ + "gr00002.dat"), (std::vector<std::string>{"me00002", "me00004"}));
}

TEST_F(AttendeePickerTest, AttendeeSortReversesOnEachClick) {
  ab::AttendeePicker p = picker("b@x.kr;C@x.kr;a@x.kr");
  p.sortAttendees(ab::kPickEmail);
  EXPECT_EQ(p.resultText(), "a@x.kr;b@x.kr;C@x.kr;");
  p.sortAttendees(ab::kPickEmail);
  EXPECT_EQ(p.resultText(), "C@x.kr;b@x.kr;a@x.kr;");
}

}  // namespace
