// Finding persons, alike in the address book window and the attendee
// picker: which persons a person grid shows (everyone, a group's members or
// the persons found by name, within an initial-consonant tab) with the
// view's status text, the names suggested while a name is typed, and the
// group to highlight after a search.
#pragma once

#include <string>
#include <vector>

#include "addressbook/address_book.h"

namespace addressbook {

// The view key of a search by name.
inline constexpr const char* kSearchKey = "g";

struct ShownPersons {
  std::vector<int> rows;   // indexes into the person list, in list order
  std::string statusText;  // "'가족' 그룹에 등록된 주소는 2개입니다." and the like
};

// key: "" (everyone), a group id, or kSearchKey (names holding
// `searchText`); tab 0 (every initial), 1 to 14 ("가" to "하") or 15 (names
// that do not begin with Hangul).  A group's members are those its
// membership lists.
ShownPersons showPersons(const AddressBook& book, const Memberships& memberships, const std::string& key, int tab,
                         const std::string& searchText);

// The names holding `typed`, in list order; none for an empty text.
std::vector<std::string> nameSuggestions(const std::vector<AddressPerson>& persons, const std::string& typed);

// The first group (in list order) whose membership lists `personId`; "" for none.
std::string firstGroupListing(const std::vector<AddressGroup>& groups, const Memberships& memberships,
                              const std::string& personId);

// The order of two texts with ASCII letters compared case-blind: -1, 0 or 1.
int compareText(const std::string& a, const std::string& b);

}  // namespace addressbook
