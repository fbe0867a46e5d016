// Which persons a view shows, for the address book window and the picker alike.
#include "addressbook/person_view.h"

#include <gtest/gtest.h>

namespace {

namespace ab = addressbook;

TEST(PersonView, KeysTabsAndTheirStatusTexts) {
  ab::AddressBook book;
  book.groups = {{.id = "gr00001", .name = "가족"}, {.id = "gr00002", .name = "회사"}};
  for (const char* name : {"김민지", "박서준", "Alice", "김하늘"}) book.persons.push_back({.name = name});
  for (std::size_t i = 0; i < book.persons.size(); ++i) book.persons[i].id = "me0000" + std::to_string(i + 1);
  const ab::Memberships memberships = {{"gr00001", {"me00004", "me00001"}}, {"gr00002", {}}};

  const struct {
    std::string key;
    int tab;
    std::string search;
    std::vector<int> rows;
    std::string status;
  } cases[] = {
      {"", 0, "", {0, 1, 2, 3}, ""},
      {"", 1, "", {0, 3}, ""},      // "가": 김
      {"", 15, "", {2}, ""},        // "A": not Hangul
      {"gr00001", 0, "", {0, 3}, "'가족' 그룹에 등록된 주소는 2개입니다."},
      {"gr00001", 6, "", {}, "'가족' 그룹에 등록된 주소가 없습니다."},
      {"gr00002", 0, "", {}, "'회사' 그룹에 등록된 주소가 없습니다."},
      // A search names the root whatever it found, as the window always did.
      {ab::kSearchKey, 0, "하늘", {3}, "'전체' 그룹에 등록된 주소가 없습니다."},
      {ab::kSearchKey, 0, "없는", {}, "'전체' 그룹에 등록된 주소가 없습니다."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " " + std::to_string(c.tab) + " " + c.search);
    const ab::ShownPersons shown = ab::showPersons(book, memberships, c.key, c.tab, c.search);
    EXPECT_EQ(shown.rows, c.rows);
    EXPECT_EQ(shown.statusText, c.status);
  }
  EXPECT_EQ(ab::nameSuggestions(book.persons, "김"), (std::vector<std::string>{"김민지", "김하늘"}));
  EXPECT_TRUE(ab::nameSuggestions(book.persons, "").empty());
  EXPECT_EQ(ab::firstGroupListing(book.groups, memberships, "me00004"), "gr00001");
  EXPECT_EQ(ab::firstGroupListing(book.groups, memberships, "me00002"), "");
}

}  // namespace
