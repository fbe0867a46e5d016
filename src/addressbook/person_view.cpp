/*
 * Picks the persons a grid shows and builds its status text, suggests names while one is typed,
 * and finds the first group that lists a person. Membership is looked up only in the memberships
 * map keyed by group id, and names only in the book's group list, so a group id missing from
 * either counts as having no members or no name.
 */
#include "addressbook/person_view.h"

#include <algorithm>

#include "base/fields.h"
#include "base/text.h"

namespace addressbook {
namespace {

bool listed(const Memberships& memberships, const std::string& groupId, const std::string& personId) {
  const auto found = memberships.find(groupId);
  return found != memberships.end() &&
         std::find(found->second.begin(), found->second.end(), personId) != found->second.end();
}

std::string groupName(const std::vector<AddressGroup>& groups, const std::string& id) {
  for (const AddressGroup& g : groups)
    if (g.id == id) return g.name;
  return {};
}

}  // namespace

ShownPersons showPersons(const AddressBook& book, const Memberships& memberships, const std::string& key, int tab,
                         const std::string& searchText) {
  ShownPersons shown;
  const bool group = base::startsWith(key, kGroupPrefix);
  const bool search = key == kSearchKey;
  // Tab 0 and any tab outside 1 to 15 show every initial; tab 3, for example, keeps only names
  // whose initialGroup is 3.
  const bool everyInitial = tab < 1 || tab > 15;
  for (std::size_t i = 0; i < book.persons.size(); ++i) {
    const AddressPerson& p = book.persons[i];
    if (group && !listed(memberships, key, p.id)) continue;
    if (search && !base::contains(p.name, searchText)) continue;
    if (everyInitial || base::initialGroup(p.name) == tab) shown.rows.push_back(int(i));
  }
  // The count covers only the rows left after the tab filter, and needs at least one; an empty key
  // leaves the status text empty.
  if (group && !shown.rows.empty())
    shown.statusText =
        base::format("'%s' 그룹에 등록된 주소는 %d개입니다.", groupName(book.groups, key).c_str(), int(shown.rows.size()));
  else if (!key.empty())
    shown.statusText =
        base::format("'%s' 그룹에 등록된 주소가 없습니다.", group ? groupName(book.groups, key).c_str() : "전체");
  return shown;
}

std::vector<std::string> nameSuggestions(const std::vector<AddressPerson>& persons, const std::string& typed) {
  std::vector<std::string> names;
  if (typed.empty()) return names;
  for (const AddressPerson& p : persons)
    if (base::contains(p.name, typed)) names.push_back(p.name);
  return names;
}

std::string firstGroupListing(const std::vector<AddressGroup>& groups, const Memberships& memberships,
                              const std::string& personId) {
  for (const AddressGroup& g : groups)
    if (listed(memberships, g.id, personId)) return g.id;
  return {};
}

int compareText(const std::string& a, const std::string& b) {
  // Only ASCII letters are lowered, so Hangul compares by its bytes; "abc" against "ABC" gives 0.
  const std::string la = base::toLowerAscii(a), lb = base::toLowerAscii(b);
  return la < lb ? -1 : (la > lb ? 1 : 0);
}

}  // namespace addressbook
