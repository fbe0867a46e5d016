// The address book's side of Google contacts over the People API: reading
// groups and connections from the API's JSON, the merge into the address
// book window's working lists, the synchronisation state kept in the cache
// folder, and the plan of what a write sends (the difference against the
// state of the last read).  No requests here: addressbook/google_sync does
// them through the Google session.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "addressbook/address_book.h"

namespace addressbook {

class AddressEditor;
using Json = nlohmann::json;

inline constexpr std::size_t kBatchSize = 50;
inline constexpr const char* kMyContacts = "contactGroups/myContacts";
// What a read asks for, and what an update may change.
inline constexpr const char* kPersonFields =
    "names,addresses,organizations,phoneNumbers,emailAddresses,urls,memberships,biographies";

struct GoogleGroup {
  std::string resourceName;  // "contactGroups/…"
  std::string etag;
  std::string name;
};

struct GoogleContact {
  std::string resourceName;  // "people/…"
  std::string etag;
  std::string name, address, company, position, email, homepage, notes;
  // Numbers in the order Google lists them, normalised: "mobile", "phone" or "fax".
  std::vector<std::pair<std::string, std::string>> numbers;
  std::vector<std::string> groups;  // user group resource names
};

// A server id safe to keep in a line file and in a file name: letters,
// digits, "/", "_" and "-" only.
bool isSafeResourceName(const std::string& name);

// contactGroups.list: the user's groups (system groups are left out).
std::vector<GoogleGroup> parseContactGroups(const Json& answer);
// people.connections.list: one contact per person with a safe resource name.
std::vector<GoogleContact> parseConnections(const Json& answer);

// What the last read or write left in the cache folder.
struct SyncState {
  struct Linked {
    std::string resourceName;
    std::string etag;
  };
  struct LinkedGroup {
    std::string resourceName;
    std::string etag;
    std::string name;  // the group's name when last synchronised
  };
  std::map<std::string, LinkedGroup> groups;              // local group id ->
  std::map<std::string, Linked> persons;                  // local person id ->
  std::map<std::string, std::vector<std::string>> memberships;  // person id -> local group ids
  std::vector<AddressPerson> snapshot;                    // persons as last synchronised

  // group.org, member.dat, group.inf and person.dat of the cache folder.
  static std::optional<SyncState> load(const std::string& cacheFolder);
  bool save(const std::string& cacheFolder) const;
};

struct MergeCounts {
  int added = 0;
  int changed = 0;
};

// One write, worked out from the working lists and the state of the last read.
struct WritePlan {
  struct GroupChange {
    std::string localId;
    std::string resourceName;  // empty for a new group
    std::string etag;
    std::string name;
  };
  std::vector<GroupChange> createGroups, renameGroups, deleteGroups;
  std::vector<std::string> createPersons;  // local person ids
  std::vector<std::string> updatePersons;
  std::vector<SyncState::Linked> deletePersons;
  bool empty() const {
    return createGroups.empty() && renameGroups.empty() && deleteGroups.empty() && createPersons.empty() &&
           updatePersons.empty() && deletePersons.empty();
  }
};

WritePlan planWrite(const AddressEditor& editor, const SyncState& state);

// The People API form of a person: the modelled fields and the memberships
// (myContacts and the given user groups).
Json personBody(const AddressPerson& person, const std::vector<std::string>& groupResourceNames);
// Splits `items` into batches of at most kBatchSize.
template <class T>
std::vector<std::vector<T>> batches(const std::vector<T>& items) {
  std::vector<std::vector<T>> out;
  for (std::size_t i = 0; i < items.size(); i += kBatchSize)
    out.emplace_back(items.begin() + i, items.begin() + std::min(items.size(), i + kBatchSize));
  return out;
}

}  // namespace addressbook
