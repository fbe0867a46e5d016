/*
 * Keeps an in-memory contact book in two maps keyed by resource name, groups_ and people_, with
 * one serial_ counter that numbers every etag and every created resource name. load rebuilds both
 * maps from a seed. The list methods walk the maps in key order and page them with "p<offset>"
 * tokens. The write methods check field names against one fixed set and group references against
 * groups_, then change entries and give each changed entry a fresh etag. Deleting a group also
 * strips its memberships from people, and group views count members by scanning all people.
 */
#include "people.h"

#include <algorithm>
#include <set>

#include "google_json.h"

namespace standin {
namespace {

constexpr const char* kGroupPrefix = "contactGroups/";
constexpr const char* kPersonPrefix = "people/";
constexpr std::size_t kBatchLimit = 200;  // Google's limit per batch request

// The only names accepted in personFields, readMask and updateMask, and the only keys checkPerson
// allows on a person besides resourceName and etag.
const std::set<std::string>& personFieldNames() {
  static const std::set<std::string> names = {"names", "addresses", "organizations", "phoneNumbers", "emailAddresses",
                                              "urls", "memberships", "biographies", "birthdays", "nicknames",
                                              "relations", "events", "metadata", "clientData"};
  return names;
}

// Splits on commas and drops empty pieces: "names,,urls," gives names and urls, and "" gives an
// empty list. The loop runs while start <= size, so a last piece with no trailing comma is still
// taken; min turns find's npos into the text's end.
std::vector<std::string> splitFields(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(',', start), text.size());
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::vector<std::string> checkedFields(const std::string& text, const char* what) {
  if (text.empty()) throw badRequest("badRequest", std::string(what) + " is required");
  std::vector<std::string> fields = splitFields(text);
  for (const std::string& f : fields)
    if (!personFieldNames().contains(f)) throw badRequest("badRequest", "Invalid " + std::string(what) + ": " + f);
  return fields;
}

std::string queryValue(const Query& query, const std::string& key) {
  const auto found = query.find(key);
  return found == query.end() ? std::string() : found->second;
}

// The page of `keys` that starts at the token's offset.
std::pair<std::size_t, std::size_t> pageOf(const Query& query, std::size_t total, int defaultSize) {
  const std::string token = queryValue(query, "pageToken");
  const std::string sizeText = queryValue(query, "pageSize");
  std::size_t offset = 0, size = std::size_t(defaultSize);
  try {
    if (!token.empty()) offset = std::stoul(token.substr(1));
    if (!sizeText.empty()) size = std::stoul(sizeText);
  } catch (const std::exception&) {
    throw badRequest("badRequest", "Invalid page token or size");
  }
  if (!token.empty() && token[0] != 'p') throw badRequest("badRequest", "Invalid page token");
  if (size == 0 || size > 1000) size = std::size_t(defaultSize);
  return {std::min(offset, total), size};
}

// Google works out the display name of a name it was given in parts.
void fillDisplayNames(Json& person) {
  if (!person.contains("names")) return;
  // Only names without a displayName are filled. unstructuredName wins; otherwise familyName and
  // givenName are joined with no separator, so "F" and "G" give "FG", and a name with neither gets
  // "".
  for (Json& n : person["names"]) {
    if (n.contains("displayName")) continue;
    const std::string whole = n.value("unstructuredName", "");
    n["displayName"] = !whole.empty() ? whole : n.value("familyName", "") + n.value("givenName", "");
  }
}

}  // namespace

// pageSize_ caps whatever size pageOf chose: with pageSize_ 2, a request for 100 yields 2, while 0
// leaves the size alone.
std::pair<std::size_t, std::size_t> PeopleBook::page(const Query& query, std::size_t total, int defaultSize) const {
  auto [offset, size] = pageOf(query, total, defaultSize);
  if (pageSize_ > 0) size = std::min(size, std::size_t(pageSize_));
  return {offset, size};
}

// Pre-increments, so the first etag after load is "%Eg1". createGroup and batchCreate read serial_
// for a new name before calling this, so the increment here keeps the next name distinct.
std::string PeopleBook::nextEtag() { return "%Eg" + std::to_string(++serial_); }

// Clears everything and restarts serial_, so the same seed always yields the same etags and
// generated names. The five system groups take etags 1 to 5, then seed groups and people follow in
// seed order.
void PeopleBook::load(const Json& seed) {
  groups_.clear();
  people_.clear();
  serial_ = 0;
  for (const char* system : {"myContacts", "starred", "friends", "family", "coworkers"}) {
    const std::string name = std::string(kGroupPrefix) + system;
    groups_[name] = {{"resourceName", name}, {"etag", nextEtag()}, {"name", system},
                     {"formattedName", system}, {"groupType", "SYSTEM_CONTACT_GROUP"}};
  }
  for (const Json& g : seed.value("groups", Json::array())) {
    const std::string name = kGroupPrefix + g.at("id").get<std::string>();
    groups_[name] = {{"resourceName", name}, {"etag", nextEtag()}, {"name", g.at("name")},
                     {"formattedName", g.at("name")}, {"groupType", "USER_CONTACT_GROUP"}};
  }
  // The seed's "id" becomes the resourceName and its "groups" list becomes memberships, always led
  // by myContacts. These group ids are not checked against groups_, unlike checkPerson on writes.
  for (const Json& p : seed.value("people", Json::array())) {
    Json person = p;
    const std::string name = kPersonPrefix + person.at("id").get<std::string>();
    person.erase("id");
    Json memberships = Json::array();
    memberships.push_back({{"contactGroupMembership", {{"contactGroupResourceName", "contactGroups/myContacts"}}}});
    for (const Json& g : p.value("groups", Json::array()))
      memberships.push_back({{"contactGroupMembership", {{"contactGroupResourceName", kGroupPrefix + g.get<std::string>()}}}});
    person.erase("groups");
    person["memberships"] = memberships;
    person["resourceName"] = name;
    person["etag"] = nextEtag();
    people_[name] = person;
  }
}

// memberCount is left out entirely for a group nobody belongs to, rather than written as 0.
Json PeopleBook::groupView(const Json& group) const {
  Json view = group;
  int members = 0;
  for (const auto& [name, p] : people_)
    for (const Json& m : p.value("memberships", Json::array()))
      if (m.contains("contactGroupMembership") &&
          m["contactGroupMembership"].value("contactGroupResourceName", "") == group["resourceName"])
        ++members;
  if (members) view["memberCount"] = members;
  return view;
}

Json PeopleBook::listGroups(const Query& query) const {
  // With 7 groups and pageSize 3, offset 0 lists groups 0 to 2 with token "p3". "p6" lists group 6
  // alone and, as 6 + 3 is not below 7, sets no token.
  const auto [offset, size] = page(query, groups_.size(), 30);
  Json list = Json::array();
  std::size_t i = 0;
  for (const auto& [name, g] : groups_) {
    if (i >= offset && i < offset + size) list.push_back(groupView(g));
    ++i;
  }
  Json answer = {{"contactGroups", list}, {"totalItems", groups_.size()}};
  if (offset + size < groups_.size()) answer["nextPageToken"] = "p" + std::to_string(offset + size);
  return answer;
}

// Names are compared with every group, system ones included, so "starred" gives 409. The id is
// 1000 plus serial_ with a "g": with serial_ at 5 it is "contactGroups/1005g", and nextEtag then
// raises serial_ to 6.
Json PeopleBook::createGroup(const Json& body) {
  const std::string title = body.at("contactGroup").value("name", "");
  if (title.empty()) throw badRequest("badRequest", "Contact group name is required");
  for (const auto& [name, g] : groups_)
    if (g["name"] == title) throw ApiError(409, "alreadyExists", "Contact group name already exists");
  const std::string name = kGroupPrefix + std::to_string(1000 + serial_) + "g";
  groups_[name] = {{"resourceName", name}, {"etag", nextEtag()}, {"name", title},
                   {"formattedName", title}, {"groupType", "USER_CONTACT_GROUP"}};
  return groups_[name];
}

Json PeopleBook::updateGroup(const std::string& id, const Json& body) {
  const auto found = groups_.find(kGroupPrefix + id);
  if (found == groups_.end()) throw notFound();
  Json& group = found->second;
  if (group["groupType"] != "USER_CONTACT_GROUP") throw badRequest("badRequest", "System groups cannot be changed");
  const Json& change = body.at("contactGroup");
  // System groups are refused before the etag is read. The etag is compared only when the change
  // carries one; the name is required on every update, and success renews the etag.
  if (change.contains("etag") && change["etag"] != group["etag"])
    throw badRequest("failedPrecondition", "Request must have the latest etag");
  const std::string title = change.value("name", "");
  if (title.empty()) throw badRequest("badRequest", "Contact group name is required");
  group["name"] = title;
  group["formattedName"] = title;
  group["etag"] = nextEtag();
  return group;
}

void PeopleBook::deleteGroup(const std::string& id) {
  const std::string name = kGroupPrefix + id;
  const auto found = groups_.find(name);
  if (found == groups_.end()) throw notFound();
  if (found->second["groupType"] != "USER_CONTACT_GROUP") throw badRequest("badRequest", "System groups cannot be deleted");
  groups_.erase(found);
  // People who lose the membership keep their etags.
  for (auto& [pn, p] : people_) {
    Json kept = Json::array();
    for (const Json& m : p.value("memberships", Json::array()))
      if (!m.contains("contactGroupMembership") || m["contactGroupMembership"].value("contactGroupResourceName", "") != name)
        kept.push_back(m);
    p["memberships"] = kept;
  }
}

// Names in fields are not validated here, so callers run checkedFields first. Empty values count
// as absent: a person with "urls": [] shows no urls key.
Json PeopleBook::personView(const Json& person, const std::string& fields) {
  Json view = {{"resourceName", person["resourceName"]}, {"etag", person["etag"]}};
  for (const std::string& f : splitFields(fields))
    if (person.contains(f) && !person[f].empty()) view[f] = person[f];
  return view;
}

Json PeopleBook::listConnections(const Query& query) const {
  const std::string fields = queryValue(query, "personFields");
  // Only validates; the result is dropped and personView splits the text again.
  checkedFields(fields, "personFields");
  const auto [offset, size] = page(query, people_.size(), 100);
  Json list = Json::array();
  std::size_t i = 0;
  for (const auto& [name, p] : people_) {
    if (i >= offset && i < offset + size) list.push_back(personView(p, fields));
    ++i;
  }
  Json answer = {{"connections", list}, {"totalPeople", people_.size()}, {"totalItems", people_.size()}};
  if (offset + size < people_.size()) answer["nextPageToken"] = "p" + std::to_string(offset + size);
  return answer;
}

void PeopleBook::checkPerson(const Json& person) const {
  // Every other key must be a known field holding an array, so "names": {} is refused as well as
  // an unknown key.
  for (const auto& [key, value] : person.items()) {
    if (key == "resourceName" || key == "etag") continue;
    if (!personFieldNames().contains(key) || !value.is_array()) throw badRequest("badRequest", "Invalid person field: " + key);
  }
  // ClientData entries: a string "key" and "value", kept as given and
  // returned when asked for.
  for (const Json& d : person.value("clientData", Json::array()))
    if (!d.is_object() || (d.contains("key") && !d["key"].is_string()) || (d.contains("value") && !d["value"].is_string()))
      throw badRequest("badRequest", "Invalid clientData");
  // A membership lacking contactGroupMembership.contactGroupResourceName as a string makes at() or
  // get() throw, which the route wrapper answers as 400.
  for (const Json& m : person.value("memberships", Json::array())) {
    const std::string group = m.at("contactGroupMembership").at("contactGroupResourceName").get<std::string>();
    if (!groups_.contains(group)) throw badRequest("badRequest", "Contact group not found: " + group);
  }
}

Json PeopleBook::batchCreate(const Json& body) {
  const Json& contacts = body.at("contacts");
  const std::string readMask = body.value("readMask", "");
  checkedFields(readMask, "readMask");
  if (!contacts.is_array() || contacts.empty() || contacts.size() > kBatchLimit)
    throw badRequest("badRequest", "Between 1 and 200 contacts per batch");
  // All contacts are checked before any is stored, so one bad contact leaves the book unchanged.
  for (const Json& c : contacts) checkPerson(c.at("contactPerson"));
  Json created = Json::array();
  for (const Json& c : contacts) {
    Json person = c.at("contactPerson");
    if (!person.contains("memberships") || person["memberships"].empty())
      person["memberships"] = Json::array(
          {{{"contactGroupMembership", {{"contactGroupResourceName", "contactGroups/myContacts"}}}}});
    // The name reads serial_ before nextEtag raises it: with serial_ at 12, the first contact is
    // "people/c900012" and the second "people/c900013".
    const std::string name = std::string(kPersonPrefix) + "c" + std::to_string(900000 + serial_);
    person["resourceName"] = name;
    person["etag"] = nextEtag();
    fillDisplayNames(person);
    people_[name] = person;
    created.push_back({{"httpStatusCode", 200}, {"person", personView(person, readMask)}});
  }
  return {{"createdPeople", created}};
}

// Each contact is answered on its own: a stale etag or an unknown person is
// refused (400, 404) while the others are written.
Json PeopleBook::batchUpdate(const Json& body) {
  const Json& contacts = body.at("contacts");
  const std::vector<std::string> mask = checkedFields(body.value("updateMask", ""), "updateMask");
  const std::string readMask = body.value("readMask", "");
  checkedFields(readMask, "readMask");
  // Here contacts is an object keyed by resource name, not batchCreate's array.
  if (!contacts.is_object() || contacts.empty() || contacts.size() > kBatchLimit)
    throw badRequest("badRequest", "Between 1 and 200 contacts per batch");
  Json results = Json::object();
  for (const auto& [name, change] : contacts.items()) {
    const auto found = people_.find(name);
    if (found == people_.end()) {
      results[name] = {{"httpStatusCode", 404}, {"status", {{"code", 5}, {"message", "Requested entity was not found."}}}};
      continue;
    }
    // A change without an etag is compared as "", which no stored etag equals, so leaving the etag
    // out counts as stale.
    if (change.value("etag", "") != found->second["etag"]) {
      results[name] = {{"httpStatusCode", 400},
                       {"status", {{"code", 9}, {"message", "Request person.etag is different than the current person.etag."}}}};
      continue;
    }
    checkPerson(change);
    Json& person = found->second;
    // A masked field present and non-empty in the change replaces the stored one; otherwise it is
    // erased. So updateMask "names,urls" with only names sent drops the stored urls. Fields sent
    // but not masked are ignored.
    for (const std::string& f : mask) {
      if (change.contains(f) && !change[f].empty())
        person[f] = change[f];
      else
        person.erase(f);
    }
    fillDisplayNames(person);
    person["etag"] = nextEtag();
    results[name] = {{"httpStatusCode", 200}, {"person", personView(person, readMask)}};
  }
  return {{"updateResult", results}};
}

void PeopleBook::batchDelete(const Json& body) {
  const Json& names = body.at("resourceNames");
  if (!names.is_array() || names.empty() || names.size() > 500)
    throw badRequest("badRequest", "Between 1 and 500 resource names per batch");
  // Every name is checked before any is erased, so one unknown name answers 404 and deletes
  // nothing. A repeated name is simply erased once.
  for (const Json& n : names)
    if (!people_.contains(n.get<std::string>())) throw notFound();
  for (const Json& n : names) people_.erase(n.get<std::string>());
}

}  // namespace standin
