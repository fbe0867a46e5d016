// The local address book: persons, groups and the memberships between them,
// kept in the folder "bees/" of the program folder as CP949 line files
// (person.dat, group.dat and one membership file per group, "gr00003.dat").
// Texts in memory are UTF-8; the widths below are CP949 bytes and a cut never
// splits a character.  The address book window, the contact editor, the
// other windows' lookups and daybook-cli all work through this module.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/datetime.h"

namespace app {
struct AppSettings;
}

namespace addressbook {

inline constexpr const char* kOwnId = "me00000";
inline constexpr const char* kOwnName = "나";
inline constexpr const char* kPersonPrefix = "me";
inline constexpr const char* kGroupPrefix = "gr";
inline constexpr const char* kPersonFile = "person.dat";
inline constexpr const char* kGroupFile = "group.dat";

// Field widths in CP949 bytes.
inline constexpr std::size_t kNameWidth = 20;
inline constexpr std::size_t kNumberWidth = 20;
inline constexpr std::size_t kAddressWidth = 120;
inline constexpr std::size_t kPositionWidth = 80;
inline constexpr std::size_t kCompanyWidth = 80;
inline constexpr std::size_t kEmailWidth = 80;
inline constexpr std::size_t kCommentWidth = 120;
inline constexpr std::size_t kHomepageWidth = 120;
inline constexpr std::size_t kGroupNameWidth = 100;

struct AddressPerson {
  std::string id;
  std::string name;
  std::string mobile, phone1, phone2, fax;  // digits only
  std::string address;
  std::string position;
  std::string company;
  std::string email;
  base::DateTime registered = 0;
  std::string comment;
  double mapX = 0, mapY = 0;  // "congnamul" map coordinates; 0: no position
  std::string homepage;
  bool operator==(const AddressPerson&) const = default;
};

struct AddressGroup {
  std::string id;
  std::string name;
  bool operator==(const AddressGroup&) const = default;
};

// Group id -> person ids of its members, in file order.
using Memberships = std::map<std::string, std::vector<std::string>>;

struct AddressBook {
  std::vector<AddressGroup> groups;
  std::vector<AddressPerson> persons;
};

// The process-wide lists, filled at start by loadAddressBook.
AddressBook& sharedBook();

// ------------------------------------------------------------ fields

// The text as a field can hold it: "|" and line breaks become blanks (a
// record is one line of "|"-separated fields), then cut to `width` bytes.
std::string fitField(std::string_view text, std::size_t width);
// The characters of the text that CP949 cannot hold (each once, in order).
std::vector<std::string> charactersCp949Lacks(std::string_view text);
// Every text of the person, for the check above.
std::string allTextOf(const AddressPerson& person);

// One line of person.dat; fields missing at the end are empty, a registered
// or map field that is not a number reads as 0, and the fifteenth field is
// the rest of the line.
AddressPerson parsePersonLine(std::string_view line);
std::string formatPersonLine(const AddressPerson& person);
AddressGroup parseGroupLine(std::string_view line);
std::string formatGroupLine(const AddressGroup& group);

// ------------------------------------------------------------ numbers

// A typed number as digits: the won sign, dashes, blanks, parentheses and
// every other character but digits and "." are dropped; "+82" becomes the
// national "0".  An empty text gives "0".
std::string normaliseNumber(std::string_view text);
// normaliseNumber, with "0" turned into the empty text.
std::string normalisePhone(std::string_view text);
// A Korean number with hyphens ("010-1234-5678", "02-123-4567"); lengths the
// rules do not know come back as typed.
std::string formatPhone(std::string_view text);

// The ids of the records, for base::nextRecordId.
std::vector<std::string> idsOf(const std::vector<AddressPerson>& persons);
std::vector<std::string> idsOf(const std::vector<AddressGroup>& groups);

// ------------------------------------------------------------ lookups

// All comparisons of numbers are between normalised numbers.
const AddressPerson* findPersonByNumber(const std::vector<AddressPerson>& persons, std::string_view number);
std::string findNameByNumber(const std::vector<AddressPerson>& persons, std::string_view number);
// numbers: mobile, phone1, phone2, fax.  (number index 0-3, person index), or
// (-1, -1).  `skip` is a person index to leave out (-1: none).
std::pair<int, int> findPersonByNumbers(const std::vector<std::string>& numbers,
                                        const std::vector<AddressPerson>& persons, int skip = -1);
const AddressPerson* findPersonByEmail(const std::vector<AddressPerson>& persons, std::string_view email);
// The mobile number of the person with this e-mail address; empty for none.
std::string findMobileByEmail(const std::vector<AddressPerson>& persons, std::string_view email);
std::string findMobileByEmail(std::string_view email);  // over the shared list

// ------------------------------------------------------------ the folder

class AddressFolder {
 public:
  explicit AddressFolder(std::string path);  // "…/bees/"
  static AddressFolder inProgramFolder(const std::string& programFolder);

  const std::string& path() const { return path_; }
  bool ensureExists() const;
  std::string personFile() const;
  std::string groupFile() const;
  // "gr00003.dat", or its working copy "gr00003.~dat".
  std::string membershipFile(std::string_view groupId, bool working = false) const;

  std::vector<std::string> members(std::string_view groupId, bool working = false) const;
  bool isGroupMember(std::string_view groupId, std::string_view personId, bool working = false) const;
  // Appends the person unless already there (working copy).
  bool addGroupMember(std::string_view groupId, std::string_view personId) const;
  // Removes the person's line; an emptied file is deleted.
  bool removeGroupMember(std::string_view groupId, std::string_view personId, bool working = false) const;
  // Makes the person a member of exactly the given groups of `groups`.
  bool setPersonGroups(const std::vector<AddressGroup>& groups, std::string_view personId,
                       const std::vector<std::string>& groupIds) const;

  // Replaces the lists from the files (a missing person.dat gets the own
  // record first; see syncOwnRecord).  What killed saves left behind is
  // removed first.
  void load(AddressBook& book, const app::AppSettings& settings) const;
  // Removes the stale temporary files of the folder and the stale whole-book
  // folders a killed save left beside it.
  void sweepStaleTemporaries() const;
  Memberships loadMemberships(const std::vector<AddressGroup>& groups) const;

  // Writes the whole book: person.dat, group.dat and a membership file for
  // every group with members.  All files are written into a fresh folder that
  // then takes the place of this one in one step, so a crash leaves either
  // the old or the new book.  Files of the folder the book does not own are
  // carried over.
  bool save(const AddressBook& book, const Memberships& memberships) const;

 private:
  std::string path_;
};

// Keeps the own record of person.dat ("me00000|나") in step with the
// settings (mobile, my phone, my address, map X and Y); appends it when
// missing.  Writes only when the line changes; true when it wrote.
bool syncOwnRecord(const std::string& personFile, const app::AppSettings& settings);

// loadAddressBook of the program: the shared lists from the program folder.
void loadAddressBook(const std::string& programFolder, const app::AppSettings& settings);

}  // namespace addressbook
