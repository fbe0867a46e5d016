/*
 * Keeps a working copy of the shared book and of the memberships loaded from the folder, plus
 * untouched snapshots (original_, storedMemberships_) that changed() compares against. The view is
 * a list of indexes into book_.persons; showPersons fills it and sortBy orders it. Edits, group
 * commands, the contact editor and the sheet import change only the copies. save writes the folder
 * and then copies the result into the shared book and both snapshots. New ids come from
 * base::nextRecordId, with the highest person and group numbers tracked so far.
 */
#include "addressbook/address_editor.h"

#include <algorithm>

#include "app/settings.h"
#include "base/fields.h"
#include "base/files.h"
#include "base/ini.h"
#include "base/record_ids.h"
#include "base/secret.h"
#include "base/text.h"

namespace addressbook {
namespace {

bool isOwn(const AddressPerson& p) { return p.id == kOwnId; }

// Three-way result (negative, zero, positive). Columns without a case, such as the numbers,
// homepage, map and check columns, compare equal, so a stable sort leaves their rows in place.
// Registered is compared as a number, not as text.
int compareBy(int column, const AddressPerson& a, const AddressPerson& b) {
  switch (column) {
    case kColName: return compareText(a.name, b.name);
    case kColAddress: return compareText(a.address, b.address);
    case kColPosition: return compareText(a.position, b.position);
    case kColCompany: return compareText(a.company, b.company);
    case kColRegistered: return a.registered < b.registered ? -1 : (a.registered > b.registered ? 1 : 0);
    case kColEmail: return compareText(a.email, b.email);
    case kColComment: return compareText(a.comment, b.comment);
    default: return 0;
  }
}

// A text that does not parse gives 0, which the person's map fields treat as "no position".
double mapValue(const std::string& text) {
  double value = 0;
  return base::parseDouble(text, value) ? value : 0;
}

// Empty digits stay empty instead of going through formatPhone.
std::string numberCell(const std::string& digits) { return digits.empty() ? std::string() : formatPhone(digits); }

// The four numbers as typed, normalised; phone2 moves up when phone1 is empty.
std::array<std::string, 4> numbersOf(std::string mobile, std::string phone1, std::string phone2, std::string fax) {
  std::array<std::string, 4> n = {normalisePhone(base::trim(mobile)), normalisePhone(base::trim(phone1)),
                                  normalisePhone(base::trim(phone2)), normalisePhone(base::trim(fax))};
  // Example: phone1 "" and phone2 "02-123-4567" give n[1] = "021234567" and n[2] = "". The fax is
  // never moved up.
  if (n[1].empty() && !n[2].empty()) std::swap(n[1], n[2]);
  for (std::string& s : n) s = fitField(s, kNumberWidth);
  return n;
}

}  // namespace

// Both the working copy and original_ start as the shared lists, so changed() is false until
// something is edited.
AddressEditor::AddressEditor(AddressFolder folder, const AddressBook& shared, Geocoder geocoder)
    : folder_(std::move(folder)), book_(shared), original_(shared), geocoder_(std::move(geocoder)) {
  // Sign 1 is ascending, so the first sortBy on any column sorts it ascending.
  signs_.fill(1);
  for (const AddressGroup& g : book_.groups)
    highestGroup_ = std::max(highestGroup_, base::idNumber(g.id, kGroupPrefix));
  for (const AddressPerson& p : book_.persons)
    highestPerson_ = std::max(highestPerson_, base::idNumber(p.id, kPersonPrefix));
  memberships_ = folder_.loadMemberships(book_.groups);
  // Baseline for changed() and for storedGroupOfFirstFound, which both use what the files held
  // rather than unsaved edits.
  storedMemberships_ = memberships_;
  showView("", 0);
}

// ------------------------------------------------------------ the view

void AddressEditor::fillView() {
  // The rows are indexes into book_.persons, and the status text is replaced on every refill, even
  // when it is empty.
  ShownPersons shown = showPersons(book_, memberships_, viewKey_, tab_, searchText_);
  view_ = std::move(shown.rows);
  groupStatus_ = std::move(shown.statusText);
}

void AddressEditor::showView(const std::string& key, int tab) {
  viewKey_ = key;
  tab_ = tab;
  fillView();
  // The name sign is reset to 1, so every fresh view comes up ascending by name and the next click
  // on the name column sorts it descending.
  if (!view_.empty()) {
    signs_[kColName] = 1;
    sortBy(kColName);
  }
}

void AddressEditor::showSearch(const std::string& text) {
  searchText_ = text;
  showView(kSearchKey, 0);
}

// -1 for any row outside the view; applyCell takes -1 to mean "make a new person".
int AddressEditor::personAt(int row) const { return row >= 0 && row < int(view_.size()) ? view_[row] : -1; }

int AddressEditor::rowOfPerson(const std::string& id) const {
  for (std::size_t r = 0; r < view_.size(); ++r)
    if (book_.persons[view_[r]].id == id) return int(r);
  return -1;
}

// Registered and e-mail are included because they lie between address and comment in the Column
// enum.
bool AddressEditor::sortable(int column) { return column == kColName || (column >= kColAddress && column <= kColComment); }

void AddressEditor::sortView(int column, int sign) {
  // Multiplying by sign -1 reverses the order. Ties keep their earlier relative order, so rows
  // sorted by one column stay in that order within equal values of the next.
  std::stable_sort(view_.begin(), view_.end(), [&](int a, int b) {
    return compareBy(column, book_.persons[a], book_.persons[b]) * sign < 0;
  });
}

// Toggles per column: a call with sign 1 sorts ascending and leaves -1, so the next call on the
// same column sorts descending. lastSign_ keeps the sign just used; exportOrder uses it.
void AddressEditor::sortBy(int column) {
  if (!sortable(column)) return;
  sortView(column, signs_[column]);
  lastSorted_ = column;
  lastSign_ = signs_[column];
  signs_[column] = -signs_[column];
}

std::string AddressEditor::cellText(int row, int column) const {
  const int index = personAt(row);
  if (index < 0) return {};
  const AddressPerson& p = book_.persons[index];
  switch (column) {
    case kColName: return p.name;
    case kColMobile: return numberCell(p.mobile);
    case kColPhone1: return numberCell(p.phone1);
    case kColPhone2: return numberCell(p.phone2);
    case kColFax: return numberCell(p.fax);
    case kColAddress: return p.address;
    case kColPosition: return p.position;
    case kColCompany: return p.company;
    case kColRegistered: return formatRegistered(p.registered);
    case kColEmail: return p.email;
    case kColComment: return p.comment;
    case kColHomepage: return p.homepage;
    // Only the X coordinate is checked; a person whose X is 0 or below shows nothing.
    case kColMap: return p.mapX > 0 ? "길찾기" : "";
    default: return {};
  }
}

std::string AddressEditor::detailsText(int row) const {
  const int index = personAt(row);
  if (index < 0) return {};
  const AddressPerson& p = book_.persons[index];
  std::string text;
  const std::vector<std::string> groups = groupsOf(p.id);
  // The group line appears only for members of at least one group, with group names in list order.
  if (!groups.empty()) {
    text += "그룹:";
    for (std::size_t i = 0; i < groups.size(); ++i) text += (i ? ", " : " ") + groupName(groups[i]);
    text += "\n";
  }
  text += base::format("이름: %s (등록일: %s)\n", p.name.c_str(), formatRegistered(p.registered, true).c_str());
  std::string phones;
  // Phone1, phone2 and fax are joined by ", ", and empty numbers are skipped.
  for (const std::string* n : {&p.phone1, &p.phone2, &p.fax})
    if (!n->empty()) phones += (phones.empty() ? "" : ", ") + formatPhone(*n);
  text += base::format("핸드폰: %s, 전화번호: %s\n", numberCell(p.mobile).c_str(), phones.c_str());
  text += "주소: " + p.address + "\n이메일: " + p.email + "\n(s)He is: " + p.comment;
  return text;
}

std::string AddressEditor::totalsText() const {
  return base::format("전체 등록된 주소 %d개", int(book_.persons.size()));
}

std::vector<std::string> AddressEditor::suggestions(const std::string& typed) const {
  return nameSuggestions(book_.persons, typed);
}

// Only for the search view. It reads the stored memberships, so groups changed since the last load
// or save are not seen.
std::string AddressEditor::storedGroupOfFirstFound() const {
  if (viewKey_ != kSearchKey || view_.empty()) return {};
  return firstGroupListing(book_.groups, storedMemberships_, book_.persons[view_.front()].id);
}

// ------------------------------------------------------------ persons

AddressPerson& AddressEditor::newPerson() {
  AddressPerson p;
  // highestPerson_ then follows the new id's number so the next call continues from it.
  p.id = base::nextRecordId(idsOf(book_.persons), kPersonPrefix, highestPerson_);
  highestPerson_ = base::idNumber(p.id, kPersonPrefix);
  p.registered = base::now();
  book_.persons.push_back(std::move(p));
  // Appended at the end of the view without re-sorting. The returned reference points into the
  // vector and lasts only until the next person is pushed.
  view_.push_back(int(book_.persons.size()) - 1);
  return book_.persons.back();
}

std::optional<GeoResult> AddressEditor::lookUp(const std::string& address) const {
  // Without a geocoder or with a blank address, nothing is asked. A result that is not found() is
  // also treated as no result.
  if (!geocoder_ || base::trim(address).empty()) return std::nullopt;
  GeoResult result = geocoder_(address);
  if (!result.found()) return std::nullopt;
  return result;
}

bool AddressEditor::applyCell(int row, int column, const std::string& typed) {
  const std::string text = base::trim(typed);
  // Empty text, the check, registered and map columns, and columns outside the grid change nothing
  // and return false. So a new row is never made from empty text.
  if (text.empty() || column < kColName || column > kColHomepage || column == kColRegistered) return false;
  const bool made = personAt(row) < 0;
  // Example: row == viewSize() gives personAt -1, so newPerson is called and the text goes into
  // the new person.
  AddressPerson& p = made ? newPerson() : book_.persons[personAt(row)];
  switch (column) {
    case kColName: p.name = fitField(text, kNameWidth); break;
    case kColMobile: p.mobile = fitField(normalisePhone(text), kNumberWidth); break;
    case kColPhone1: p.phone1 = fitField(normalisePhone(text), kNumberWidth); break;
    case kColPhone2: p.phone2 = fitField(normalisePhone(text), kNumberWidth); break;
    case kColFax: p.fax = fitField(normalisePhone(text), kNumberWidth); break;
    case kColAddress:
      p.address = fitField(text, kAddressWidth);
      // The own record's position is the user's, set when the book is saved.
      if (!isOwn(p)) {
        // When nothing is found, the previous map coordinates stay.
        if (const auto found = lookUp(p.address)) {
          p.mapX = mapValue(found->mapX);
          p.mapY = mapValue(found->mapY);
        }
      }
      break;
    case kColPosition: p.position = fitField(text, kPositionWidth); break;
    case kColCompany: p.company = fitField(text, kCompanyWidth); break;
    case kColEmail: p.email = fitField(text, kEmailWidth); break;
    case kColComment: p.comment = fitField(text, kCommentWidth); break;
    case kColHomepage: p.homepage = fitField(text, kHomepageWidth); break;
    default: break;
  }
  // A new person made from a number or other column gets the placeholder name.
  if (made && p.name.empty()) p.name = kNewPersonName;
  return made;
}

std::optional<std::string> AddressEditor::changePerson(int personIndex, const ContactInput& in) {
  if (personIndex < 0 || personIndex >= int(book_.persons.size())) return std::nullopt;
  const std::array<std::string, 4> numbers = numbersOf(in.mobile, in.phone1, in.phone2, in.fax);
  // The person's own index is skipped, so its own numbers do not clash. The check runs before any
  // change, so an error leaves the person and the memberships as they were.
  const auto [numberIndex, other] =
      findPersonByNumbers({numbers.begin(), numbers.end()}, book_.persons, personIndex);
  if (other >= 0)
    return base::format("'%s' 전화번호는 이미 존재합니다.", formatPhone(numbers[numberIndex]).c_str());
  AddressPerson& p = book_.persons[personIndex];
  // Only when the editor reports a change is every group in the list checked: the person is added
  // to the chosen groups and removed from the rest.
  if (in.groupsChanged) {
    for (const AddressGroup& g : book_.groups) {
      if (std::find(in.groupIds.begin(), in.groupIds.end(), g.id) != in.groupIds.end())
        addToGroup(g.id, p.id);
      else
        removeFromGroup(g.id, p.id);
    }
  }
  // Every field is overwritten, so an empty input clears the field.
  p.name = fitField(base::trim(in.name), kNameWidth);
  p.mobile = numbers[0];
  p.phone1 = numbers[1];
  p.phone2 = numbers[2];
  p.fax = numbers[3];
  p.position = fitField(base::trim(in.position), kPositionWidth);
  p.company = fitField(base::trim(in.company), kCompanyWidth);
  p.homepage = fitField(base::trim(in.homepage), kHomepageWidth);
  p.address = fitField(base::trim(in.address), kAddressWidth);
  p.email = fitField(base::trim(in.email), kEmailWidth);
  p.comment = fitField(base::trim(in.comment), kCommentWidth);
  // A position found by the route map wins, even for the own record. Otherwise only other persons
  // are looked up, and the own record keeps its coordinates.
  if (in.lookedUp) {
    p.mapX = in.lookedUp->first;
    p.mapY = in.lookedUp->second;
  } else if (!isOwn(p)) {
    if (const auto found = lookUp(p.address)) {
      p.mapX = mapValue(found->mapX);
      p.mapY = mapValue(found->mapY);
    }
  }
  return std::nullopt;
}

void AddressEditor::deletePersons(std::vector<int> indexes) {
  // Sorting and dropping duplicates lets callers pass indexes in any order. Erasing from the
  // highest index down keeps the lower indexes valid.
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
    if (*it < 0 || *it >= int(book_.persons.size())) continue;
    const std::string id = book_.persons[*it].id;
    for (const AddressGroup& g : book_.groups) removeFromGroup(g.id, id);
    book_.persons.erase(book_.persons.begin() + *it);
  }
  const std::vector<int> before = view_;
  view_.clear();
  for (int index : before) {
    // Each remaining row moves down by the count of listed indexes below it. Example: deleting
    // {1,3} from view [0,2,4,3] gives [0,1,2].
    if (std::binary_search(indexes.begin(), indexes.end(), index)) continue;
    const int shift = int(std::lower_bound(indexes.begin(), indexes.end(), index) - indexes.begin());
    view_.push_back(index - shift);
  }
}

// ------------------------------------------------------------ groups

std::string AddressEditor::addGroup() {
  AddressGroup g;
  // The new group has an empty name and is not shown in the view until one is set.
  g.id = base::nextRecordId(idsOf(book_.groups), kGroupPrefix, highestGroup_);
  highestGroup_ = base::idNumber(g.id, kGroupPrefix);
  book_.groups.push_back(g);
  return g.id;
}

std::optional<std::string> AddressEditor::renameGroup(const std::string& id, const std::string& name) {
  // The duplicate check uses the trimmed, cut name and ignores the group being renamed.
  const std::string text = fitField(base::trim(name), kGroupNameWidth);
  if (text.empty()) return std::nullopt;
  for (const AddressGroup& g : book_.groups)
    if (g.id != id && g.name == text) return std::string("같은 그룹이름이 이미 존재합니다.");
  for (AddressGroup& g : book_.groups)
    if (g.id == id) g.name = text;
  return std::nullopt;
}

void AddressEditor::deleteGroups(const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    // The group's memberships go with it. The view is reset because the shown group may no longer
    // exist.
    memberships_.erase(id);
    std::erase_if(book_.groups, [&](const AddressGroup& g) { return g.id == id; });
  }
  showView("", 0);
}

std::vector<std::string> AddressEditor::groupsOf(const std::string& personId) const {
  std::vector<std::string> ids;
  // Follows the order of book_.groups; memberships for ids not in the list are ignored.
  for (const AddressGroup& g : book_.groups) {
    const auto found = memberships_.find(g.id);
    if (found != memberships_.end() && std::find(found->second.begin(), found->second.end(), personId) != found->second.end())
      ids.push_back(g.id);
  }
  return ids;
}

std::string AddressEditor::groupName(const std::string& id) const {
  for (const AddressGroup& g : book_.groups)
    if (g.id == id) return g.name;
  return {};
}

void AddressEditor::addToGroup(const std::string& groupId, const std::string& personId) {
  if (groupId.empty() || personId.empty()) return;
  // operator[] creates the group's list on first use, and a person already listed is not added
  // again.
  std::vector<std::string>& ids = memberships_[groupId];
  if (std::find(ids.begin(), ids.end(), personId) == ids.end()) ids.push_back(personId);
}

void AddressEditor::removeFromGroup(const std::string& groupId, const std::string& personId) {
  const auto found = memberships_.find(groupId);
  if (found == memberships_.end()) return;
  std::erase(found->second, personId);
  if (found->second.empty()) memberships_.erase(found);  // an empty group has no membership file
}

void AddressEditor::assignGroups(const std::vector<std::string>& personIds, const std::vector<std::string>& groupIds) {
  for (const AddressGroup& g : book_.groups) {
    const bool chosen = std::find(groupIds.begin(), groupIds.end(), g.id) != groupIds.end();
    for (const std::string& id : personIds) chosen ? addToGroup(g.id, id) : removeFromGroup(g.id, id);
  }
  // The view switches to the first chosen group in list order and keeps the tab. With no group
  // chosen, the view is unchanged.
  for (const AddressGroup& g : book_.groups)
    if (std::find(groupIds.begin(), groupIds.end(), g.id) != groupIds.end()) return showView(g.id, tab_);
}

// ------------------------------------------------------------ import, export, save

ImportOutcome AddressEditor::importSheet(const Sheet& sheet) {
  ImportOutcome outcome;
  // Any other sheet width sets wrongWidth and imports nothing.
  if (sheet.width != 11 && sheet.width != 12) {
    outcome.wrongWidth = true;
    return outcome;
  }
  const base::DateTime started = base::now();
  // Rows are handled from last to first. When two rows share a number and a name, the upper row is
  // handled later and its values win.
  for (auto it = sheet.rows.rbegin(); it != sheet.rows.rend(); ++it) {
    std::vector<std::string> cells = *it;
    // Padding to kSheetColumns lets the indexes below be read even from short rows.
    cells.resize(kSheetColumns);
    for (std::string& c : cells) c = base::trim(c);
    const std::string& name = cells[0];
    // The caption row, the user's own record and rows without a name.
    if (name.empty() || name == kOwnName || name == kSheetCaptions[0]) continue;
    const std::array<std::string, 4> numbers = numbersOf(cells[1], cells[2], cells[3], cells[4]);
    const auto [numberIndex, match] = findPersonByNumbers({numbers.begin(), numbers.end()}, book_.persons);
    (void)numberIndex;
    const std::string fittedName = fitField(name, kNameWidth);
    // A number that belongs to someone with a different name skips the row, and the row is not
    // counted.
    if (match >= 0 && book_.persons[match].name != fittedName) continue;
    AddressPerson* p = nullptr;
    if (match >= 0) {
      p = &book_.persons[match];
    } else {
      AddressPerson fresh;
      fresh.id = base::nextRecordId(idsOf(book_.persons), kPersonPrefix, highestPerson_);
      highestPerson_ = base::idNumber(fresh.id, kPersonPrefix);
      // A person made by an earlier row can be matched by a later row through its numbers.
      book_.persons.push_back(std::move(fresh));
      p = &book_.persons.back();
      outcome.newIds.push_back(p->id);
    }
    p->name = fittedName;
    p->mobile = numbers[0];
    p->phone1 = numbers[1];
    p->phone2 = numbers[2];
    p->fax = numbers[3];
    p->email = fitField(cells[5], kEmailWidth);
    p->homepage = fitField(cells[6], kHomepageWidth);
    p->address = fitField(cells[7], kAddressWidth);
    p->position = fitField(cells[8], kPositionWidth);
    p->company = fitField(cells[9], kCompanyWidth);
    p->comment = fitField(cells[10], kCommentWidth);
    // Every imported or updated person gets the same stamp, the time the import began.
    p->registered = started;
    if (const auto found = lookUp(p->address)) {
      p->mapX = mapValue(found->mapX);
      p->mapY = mapValue(found->mapY);
    }
    // Counts updated persons as well as new ones; only new ones are listed in newIds.
    ++outcome.imported;
  }
  return outcome;
}

std::vector<AddressPerson> AddressEditor::exportOrder() const {
  std::vector<AddressPerson> persons = book_.persons;
  // Takes the sign of the last sortBy on any column, but always orders by name.
  const int sign = lastSign_;
  std::stable_sort(persons.begin(), persons.end(), [sign](const AddressPerson& a, const AddressPerson& b) {
    return compareBy(kColName, a, b) * sign < 0;
  });
  return persons;
}

std::optional<std::pair<int, int>> AddressEditor::invalidNumber() const {
  for (std::size_t i = 0; i < book_.persons.size(); ++i) {
    const AddressPerson& p = book_.persons[i];
    const std::pair<const std::string*, int> numbers[] = {
        {&p.mobile, kColMobile}, {&p.phone1, kColPhone1}, {&p.phone2, kColPhone2}, {&p.fax, kColFax}};
    for (const auto& [number, column] : numbers) {
      const std::string digits = normalisePhone(*number);
      // Mobile numbers need 10 digits and the others 9, and empty numbers pass. Example: a phone1
      // of "0212345" (7 digits) returns that person with kColPhone1.
      const std::size_t least = column == kColMobile ? 10 : 9;
      if (!digits.empty() && digits.size() < least) return std::make_pair(int(i), column);
    }
  }
  return std::nullopt;
}

std::vector<std::string> AddressEditor::lackingCharacters() const {
  std::string all;
  for (const AddressPerson& p : book_.persons) all += allTextOf(p);
  for (const AddressGroup& g : book_.groups) all += g.name;
  return charactersCp949Lacks(all);
}

bool AddressEditor::changed() const {
  if (book_.persons != original_.persons || book_.groups != original_.groups) return true;
  if (memberships_ != storedMemberships_) return true;
  // A book with persons but no person.dat counts as changed, so a book that was never written
  // still gets saved.
  return !book_.persons.empty() && !base::fileExists(folder_.personFile());
}

bool AddressEditor::save(AddressBook& shared, app::AppSettings& settings) {
  for (const AddressPerson& p : book_.persons) {
    // Only the own record, and only when its non-empty address differs from the settings, becomes
    // the user's address.
    if (!isOwn(p) || p.address.empty() || p.address == settings.myAddress) continue;
    settings.myAddress = p.address;
    if (const auto found = lookUp(p.address)) applyToSettings(*found, settings);
    if (!settings.settingsFile.empty()) {
      base::IniFile ini(settings.settingsFile);
      // Written at once, encoded, so the settings change even if the book save below fails.
      ini.writeString("Environment", "MyAddress", base::encodeSecret(app::formatMyAddress(settings)));
      app::saveSettingsFile(ini);
    }
  }
  // On failure nothing else is replaced, so the edits stay and changed() stays true.
  if (!folder_.ensureExists() || !folder_.save(book_, memberships_)) return false;
  shared = book_;
  original_ = book_;
  storedMemberships_ = memberships_;
  return true;
}

}  // namespace addressbook
