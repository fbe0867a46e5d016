// The People API part of the account: contact groups and the user's
// contacts ("connections"), seeded from the account file's "contacts"
// member.  Every person and group carries an etag that changes with each
// write; an update with a stale etag is refused.  Callers hold the lock.
#pragma once

#include <map>
#include <string>

#include "account.h"

namespace standin {

class PeopleBook {
 public:
  // seed: {"groups": [{"id", "name", "system"?}], "people": [person in the
  // People API form, "id" instead of "resourceName", "groups": [group ids]]}.
  void load(const Json& seed);
  void setPageSize(int size) { pageSize_ = size; }

  Json listGroups(const Query& query) const;
  Json createGroup(const Json& body);
  Json updateGroup(const std::string& id, const Json& body);
  void deleteGroup(const std::string& id);

  // personFields is required, as Google requires it; pageSize at most 1000.
  Json listConnections(const Query& query) const;
  Json batchCreate(const Json& body);
  Json batchUpdate(const Json& body);
  void batchDelete(const Json& body);

  // The stored people in resource-name order (tests).
  const std::map<std::string, Json>& people() const { return people_; }
  const std::map<std::string, Json>& groups() const { return groups_; }

 private:
  std::string nextEtag();
  Json groupView(const Json& group) const;
  std::pair<std::size_t, std::size_t> page(const Query& query, std::size_t total, int defaultSize) const;
  // The person with only the asked fields (plus resourceName and etag).
  static Json personView(const Json& person, const std::string& fields);
  // Checks the person's fields and group memberships; throws ApiError 400.
  void checkPerson(const Json& person) const;

  std::map<std::string, Json> groups_;  // "contactGroups/…"
  std::map<std::string, Json> people_;  // "people/…"
  long long serial_ = 0;
  int pageSize_ = 0;
};

}  // namespace standin
