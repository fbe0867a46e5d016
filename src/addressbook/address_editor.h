// What the address book window does, without drawing: it works on copies of
// the shared lists and of the memberships, keeps the view (all persons, a
// group, or a search) with its initial-consonant tab and sort order, applies
// grid edits, runs the group and person commands and the workbook import,
// and writes everything back at once when saved.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/address_book.h"
#include "addressbook/google_contacts.h"
#include "addressbook/geocoder.h"
#include "addressbook/person_view.h"
#include "addressbook/spreadsheet.h"

namespace app {
struct AppSettings;
}

namespace addressbook {

// Grid columns of the window.
enum Column {
  kColCheck = 0, kColName, kColMobile, kColPhone1, kColPhone2, kColFax, kColAddress, kColPosition,
  kColCompany, kColRegistered, kColEmail, kColComment, kColHomepage, kColMap, kColumnCount
};
inline constexpr const char* kNewPersonName = "그사람";

// What the contact editor hands back.
struct ContactInput {
  std::string name, mobile, phone1, phone2, fax, position, company;
  std::string homepage, address, email, comment;
  bool groupsChanged = false;
  std::vector<std::string> groupIds;
  std::optional<std::pair<double, double>> lookedUp;  // map X, Y found by the route map
};

struct ImportOutcome {
  bool wrongWidth = false;
  int imported = 0;
  std::vector<std::string> newIds;
};

class AddressEditor {
 public:
  using Geocoder = std::function<GeoResult(const std::string& address)>;

  AddressEditor(AddressFolder folder, const AddressBook& shared, Geocoder geocoder);

  const AddressFolder& folder() const { return folder_; }
  const std::vector<AddressGroup>& groups() const { return book_.groups; }
  const std::vector<AddressPerson>& persons() const { return book_.persons; }
  const Memberships& memberships() const { return memberships_; }

  // ---- the view
  void showView(const std::string& key, int tab);
  void showSearch(const std::string& text);
  const std::string& viewKey() const { return viewKey_; }
  int tab() const { return tab_; }
  int viewSize() const { return int(view_.size()); }
  // Index in persons() of view row `row`; -1 beyond the view.
  int personAt(int row) const;
  int rowOfPerson(const std::string& id) const;
  static bool sortable(int column);
  void sortBy(int column);
  std::string cellText(int row, int column) const;
  std::string detailsText(int row) const;
  std::string totalsText() const;
  // Status panel 1 after the last view change ("" when it keeps its text).
  const std::string& groupStatusText() const { return groupStatus_; }
  std::vector<std::string> suggestions(const std::string& typed) const;
  // After a search: the first group (in list order) whose stored membership
  // file lists the first person found; empty for none.
  std::string storedGroupOfFirstFound() const;

  // ---- persons
  // Applies a typed cell; a row beyond the view makes a new person first.
  // Returns true when a new person was made.
  bool applyCell(int row, int column, const std::string& text);
  // Changes the person from the contact editor; an error text when one of
  // its numbers belongs to someone else (nothing changes then).
  std::optional<std::string> changePerson(int personIndex, const ContactInput& input);
  void deletePersons(std::vector<int> personIndexes);

  // ---- groups
  std::string addGroup();  // the new group's id (empty name)
  // An error text when another group has the name; an empty name changes nothing.
  std::optional<std::string> renameGroup(const std::string& id, const std::string& name);
  void deleteGroups(const std::vector<std::string>& ids);
  std::vector<std::string> groupsOf(const std::string& personId) const;
  std::string groupName(const std::string& id) const;
  void addToGroup(const std::string& groupId, const std::string& personId);
  void removeFromGroup(const std::string& groupId, const std::string& personId);
  // The persons become members of exactly the chosen groups.
  void assignGroups(const std::vector<std::string>& personIds, const std::vector<std::string>& groupIds);

  // ---- Google
  // Merges a read of Google's groups and contacts: groups by name, persons by
  // a mobile, phone or fax number (new persons otherwise); Google's values
  // overwrite.  `state` becomes the state of this read.
  MergeCounts mergeGoogle(const std::vector<GoogleGroup>& groups, const std::vector<GoogleContact>& contacts,
                          SyncState& state);

  // ---- import, export, save
  ImportOutcome importSheet(const Sheet& sheet);
  std::vector<AddressPerson> exportOrder() const;
  // (person index, column) of the first number too short to be real.
  std::optional<std::pair<int, int>> invalidNumber() const;
  std::vector<std::string> lackingCharacters() const;
  bool changed() const;
  // Writes the book and replaces the shared lists; an own address that
  // changed becomes the user's address (looked up on the map) in `settings`.
  bool save(AddressBook& shared, app::AppSettings& settings);

 private:
  void fillView();
  void sortView(int column, int sign);
  AddressPerson& newPerson();
  std::optional<GeoResult> lookUp(const std::string& address) const;

  AddressFolder folder_;
  AddressBook book_;
  AddressBook original_;
  Memberships memberships_, storedMemberships_;
  Geocoder geocoder_;
  std::vector<int> view_;
  std::string viewKey_;
  int tab_ = 0;
  std::string searchText_;
  std::string groupStatus_;
  std::array<int, kColumnCount> signs_{};
  int lastSorted_ = kColName;
  int lastSign_ = 1;
  long long highestGroup_ = 1, highestPerson_ = 1;
};

}  // namespace addressbook
