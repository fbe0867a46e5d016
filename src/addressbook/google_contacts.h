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
  // Persons whose create was sent but whose answer is not kept yet: local
  // person id -> the token of that create, which their mark on Google
  // carries.  A write that finds any looks them up before creating again.
  std::map<std::string, std::string> inFlight;

  // group.org, member.dat, group.inf, person.dat and inflight.dat of the
  // cache folder; a folder without inflight.dat has nothing in flight.
  static std::optional<SyncState> load(const std::string& cacheFolder);
  // inflight.dat goes last, so a save cut short leaves the persons of the
  // last create in flight, to be looked up again.
  bool save(const std::string& cacheFolder) const;
  // inflight.dat alone, before a create is sent.
  bool saveInFlight(const std::string& cacheFolder) const;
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

// A created person carries its local id and its create's token in the
// People API's clientData, which Google keeps and returns: after a create
// whose answer was lost, the person is found by it instead of being created
// again.  The token tells this address book's persons from those another
// installation made with the same local id.
inline constexpr const char* kLocalIdKey = "daybookLocalId";
inline constexpr const char* kCreateTokenKey = "daybookCreateToken";
struct CreationMark {
  std::string localId;
  std::string token;
};
Json creationMarkData(const CreationMark& mark);
// The mark of a person from the API; nothing when it carries none.
std::optional<CreationMark> creationMarkOf(const Json& person);
// A fresh token for one create request: 16 random hexadecimal digits.
std::string newCreateToken();

// Splits `items` into batches of at most kBatchSize.
template <class T>
std::vector<std::vector<T>> batches(const std::vector<T>& items) {
  std::vector<std::vector<T>> out;
  for (std::size_t i = 0; i < items.size(); i += kBatchSize)
    out.emplace_back(items.begin() + i, items.begin() + std::min(items.size(), i + kBatchSize));
  return out;
}

}  // namespace addressbook
