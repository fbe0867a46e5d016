/*
 * Converts between the local address book and Google contacts. It parses the JSON answers for
 * contact groups and connections into GoogleGroup and GoogleContact, merges them into an
 * AddressEditor, and plans and builds the writes back. SyncState links the two sides and is kept
 * as text files in a cache folder: local ids mapped to resource names and etags, each person's
 * group list, a snapshot of persons as merged, and in-flight creation tokens. mergeGoogle rebuilds
 * that state from nothing, and planWrite later compares the editor with it to choose what to
 * create, rename, update or delete. Creation marks carry a local id and a random token in
 * clientData.
 */
#include "addressbook/google_contacts.h"

#include <algorithm>
#include <random>

#include "addressbook/address_editor.h"
#include "base/datetime.h"
#include "base/fields.h"
#include "base/files.h"
#include "base/text.h"

namespace addressbook {
namespace {

// Returns the member from the first entry of the array field that is an object holding it as a
// string; other entries are skipped. For example, names [{}, {"displayName":"A"}] gives "A".
std::string firstValue(const Json& person, const char* field, const char* member) {
  const auto found = person.find(field);
  if (found == person.end() || !found->is_array()) return {};
  for (const Json& entry : *found)
    if (entry.is_object() && entry.contains(member) && entry[member].is_string()) return entry[member].get<std::string>();
  return {};
}

// Keeps the value of "key=value" lines apart from the "|"-joined rest.
std::vector<std::string> splitBar(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Using <= keeps an empty last part, so "" gives one empty part and "a|" gives "a" and "". The
  // result is therefore never empty, and SyncState::load relies on that when it reads parts[0].
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('|', start), text.size());
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::pair<std::string, std::string> splitKey(const std::string& line) {
  // The split is at the first '=', so "a=b=c" gives "a" and "b=c"; a line with no '=' becomes a
  // key with an empty value.
  const std::size_t eq = line.find('=');
  if (eq == std::string::npos) return {line, {}};
  return {line.substr(0, eq), line.substr(eq + 1)};
}

constexpr const char* kInFlightFile = "inflight.dat";

Json values(const std::string& value, const char* member = "value") {
  // An empty value gives an empty array; otherwise one object holds it, so values("x@y") gives
  // [{"value":"x@y"}].
  return value.empty() ? Json::array() : Json::array({{{member, value}}});
}

}  // namespace

bool isSafeResourceName(const std::string& name) {
  // Only non-empty names of at most 200 characters made of letters, digits, '/', '_' and '-' pass.
  // That rules out the '=', '|' and line breaks the state files use as separators. For example,
  // "people/c12" passes and "a/../b" fails on "..".
  if (name.empty() || name.size() > 200) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '-')) return false;
  return name.find("..") == std::string::npos;
}

std::vector<GoogleGroup> parseContactGroups(const Json& answer) {
  std::vector<GoogleGroup> groups;
  for (const Json& g : answer.value("contactGroups", Json::array())) {
    // Only user-made groups are kept; others are skipped. Names are trimmed, and a group with an
    // unacceptable resource name or a blank name is dropped.
    if (!g.is_object() || g.value("groupType", "") != "USER_CONTACT_GROUP") continue;
    GoogleGroup group{g.value("resourceName", ""), g.value("etag", ""), base::trim(g.value("name", ""))};
    if (isSafeResourceName(group.resourceName) && !group.name.empty()) groups.push_back(std::move(group));
  }
  return groups;
}

std::vector<GoogleContact> parseConnections(const Json& answer) {
  std::vector<GoogleContact> contacts;
  for (const Json& p : answer.value("connections", Json::array())) {
    if (!p.is_object()) continue;
    GoogleContact c;
    c.resourceName = p.value("resourceName", "");
    // A connection whose resource name fails the check is dropped entirely, because it could not
    // be linked in the state files.
    if (!isSafeResourceName(c.resourceName)) continue;
    c.etag = p.value("etag", "");
    c.name = firstValue(p, "names", "displayName");
    if (c.name.empty()) c.name = firstValue(p, "names", "unstructuredName");
    c.address = firstValue(p, "addresses", "formattedValue");
    c.company = firstValue(p, "organizations", "name");
    c.position = firstValue(p, "organizations", "title");
    c.email = firstValue(p, "emailAddresses", "value");
    for (const Json& u : p.value("urls", Json::array()))
      if (u.is_object() && base::contains(u.value("value", ""), ".")) {
        c.homepage = u.value("value", "");
        break;
      }
    c.notes = firstValue(p, "biographies", "value");
    for (const Json& n : p.value("phoneNumbers", Json::array())) {
      if (!n.is_object()) continue;
      const std::string type = base::toLowerAscii(n.value("type", ""));
      const std::string number = normalisePhone(n.value("value", ""));
      if (number.empty()) continue;
      // A type is compared in lower case: "mobile" exactly is mobile, anything containing "fax"
      // (such as "workFax") is fax, and the rest are phones. Numbers that normalise to empty are
      // skipped.
      const char* kind = type == "mobile" ? "mobile" : base::contains(type, "fax") ? "fax" : "phone";
      c.numbers.emplace_back(kind, number);
    }
    for (const Json& m : p.value("memberships", Json::array())) {
      const std::string group = m.is_object() && m.contains("contactGroupMembership")
                                    ? m["contactGroupMembership"].value("contactGroupResourceName", "")
                                    : std::string();
      // Membership in kMyContacts is not kept as a group; personBody adds it back on every write.
      if (isSafeResourceName(group) && group != kMyContacts) c.groups.push_back(group);
    }
    contacts.push_back(std::move(c));
  }
  return contacts;
}

// ------------------------------------------------------------ state files

std::optional<SyncState> SyncState::load(const std::string& cacheFolder) {
  const auto members = base::readLines(cacheFolder + "member.dat");
  const auto snapshot = base::readLines(cacheFolder + "person.dat");
  // member.dat and person.dat are required, and a missing one gives no state. group.org, group.inf
  // and inflight.dat count as empty when absent.
  if (!members || !snapshot) return std::nullopt;
  SyncState state;
  for (const std::string& line : *members) {
    const auto [id, rest] = splitKey(line);
    const std::vector<std::string> parts = splitBar(rest);
    // Line format is "id=resource|etag", and the etag may be missing.
    if (!id.empty() && isSafeResourceName(parts[0])) state.persons[id] = {parts[0], parts.size() > 1 ? parts[1] : ""};
  }
  for (const std::string& line : base::readLines(cacheFolder + "group.org").value_or(std::vector<std::string>{})) {
    const auto [id, rest] = splitKey(line);
    const std::vector<std::string> parts = splitBar(rest);
    if (!id.empty() && isSafeResourceName(parts[0]))
      state.groups[id] = {parts[0], parts.size() > 1 ? parts[1] : "", parts.size() > 2 ? parts[2] : ""};
  }
  for (const std::string& line : base::readLines(cacheFolder + "group.inf").value_or(std::vector<std::string>{})) {
    const auto [id, rest] = splitKey(line);
    if (id.empty()) continue;
    std::vector<std::string> groups;
    for (const std::string& g : splitBar(rest))
      if (!g.empty()) groups.push_back(g);
    // Empty group ids are dropped, but a person is recorded even with an empty list.
    state.memberships[id] = groups;
  }
  for (const std::string& line : *snapshot)
    if (!line.empty()) state.snapshot.push_back(parsePersonLine(line));
  for (const std::string& line : base::readLines(cacheFolder + kInFlightFile).value_or(std::vector<std::string>{})) {
    const auto [id, token] = splitKey(line);
    // Both the resource name and the token must pass isSafeResourceName; hex tokens from
    // newCreateToken do.
    if (isSafeResourceName(id) && isSafeResourceName(token)) state.inFlight[id] = token;
  }
  return state;
}

bool SyncState::save(const std::string& cacheFolder) const {
  std::vector<std::string> members, groupLines, infLines, personLines;
  // These lines use the same formats that load reads back.
  for (const auto& [id, link] : persons) members.push_back(id + "=" + link.resourceName + "|" + link.etag);
  for (const auto& [id, link] : groups) groupLines.push_back(id + "=" + link.resourceName + "|" + link.etag + "|" + link.name);
  for (const auto& [id, list] : memberships) {
    std::string line = id + "=";
    for (std::size_t i = 0; i < list.size(); ++i) line += (i ? "|" : "") + list[i];
    infLines.push_back(line);
  }
  // Every field went through fitField: no "|" and no line break inside, so
  // one line is one record.
  for (const AddressPerson& p : snapshot) personLines.push_back(formatPersonLine(p));
  // The files are written in this order, and the first failed write stops the rest, leaving the
  // later files as they were.
  return base::writeLines(cacheFolder + "member.dat", members) && base::writeLines(cacheFolder + "group.org", groupLines) &&
         base::writeLines(cacheFolder + "group.inf", infLines) && base::writeLines(cacheFolder + "person.dat", personLines) &&
         saveInFlight(cacheFolder);
}

bool SyncState::saveInFlight(const std::string& cacheFolder) const {
  std::vector<std::string> lines;
  for (const auto& [id, token] : inFlight) lines.push_back(id + "=" + token);
  return base::writeLines(cacheFolder + kInFlightFile, lines);
}

// ------------------------------------------------------------ merge

MergeCounts AddressEditor::mergeGoogle(const std::vector<GoogleGroup>& groups, const std::vector<GoogleContact>& contacts,
                                       SyncState& state) {
  MergeCounts counts;
  // The state is cleared first, so it ends up describing only this merge's groups, contacts and
  // snapshot.
  state = SyncState{};
  std::map<std::string, std::string> localGroupOf;  // resource name -> local id
  for (const GoogleGroup& g : groups) {
    std::string id;
    for (const AddressGroup& local : book_.groups)
      if (local.name == fitField(g.name, kGroupNameWidth)) {
        id = local.id;
        break;
      }
    if (id.empty()) {
      id = addGroup();
      renameGroup(id, g.name);
    }
    localGroupOf[g.resourceName] = id;
    state.groups[id] = {g.resourceName, g.etag, groupName(id)};
  }
  for (const GoogleContact& c : contacts) {
    int index = -1;
    // Numbers are tried in contact order, and for each one every person except kOwnId is scanned;
    // the first match wins. A "phone" matches phone1 or phone2. A contact without numbers never
    // matches and is always added.
    for (const auto& [kind, number] : c.numbers) {
      for (std::size_t i = 0; i < book_.persons.size() && index < 0; ++i) {
        const AddressPerson& p = book_.persons[i];
        if (p.id == kOwnId) continue;
        const bool same = kind == "mobile"  ? normalisePhone(p.mobile) == number
                          : kind == "fax"   ? normalisePhone(p.fax) == number
                                            : normalisePhone(p.phone1) == number || normalisePhone(p.phone2) == number;
        if (same) index = int(i);
      }
      if (index >= 0) break;
    }
    const bool isNew = index < 0;
    if (isNew) {
      newPerson();
      // The new person is taken as the last one in book_.persons.
      index = int(book_.persons.size()) - 1;
      ++counts.added;
    }
    AddressPerson& p = book_.persons[index];
    // The copy made before the changes is what decides whether the person counts as changed.
    const AddressPerson before = p;
    if (!base::trim(c.name).empty()) p.name = fitField(base::trim(c.name), kNameWidth);
    std::vector<std::string> phones;
    for (const auto& [kind, number] : c.numbers) {
      if (kind == "mobile") p.mobile = fitField(number, kNumberWidth);
      else if (kind == "fax") p.fax = fitField(number, kNumberWidth);
      else phones.push_back(number);
    }
    // The first two phones go to phone1 and phone2, and any further ones are dropped. With a
    // single phone, an old phone2 equal to the new phone1 is cleared. For mobile and fax, the last
    // number of each kind wins.
    if (!phones.empty()) {
      p.phone1 = fitField(phones[0], kNumberWidth);
      if (phones.size() > 1) p.phone2 = fitField(phones[1], kNumberWidth);
      else if (p.phone2 == p.phone1) p.phone2.clear();
    }
    // The address is looked up again only when the fitted text differs; a coordinate whose text
    // does not parse becomes 0, and a failed lookup keeps the old coordinates.
    if (!base::trim(c.address).empty() && fitField(base::trim(c.address), kAddressWidth) != p.address) {
      p.address = fitField(base::trim(c.address), kAddressWidth);
      if (const auto found = lookUp(p.address)) {
        double x = 0, y = 0;
        p.mapX = base::parseDouble(found->mapX, x) ? x : 0;
        p.mapY = base::parseDouble(found->mapY, y) ? y : 0;
      }
    }
    if (!c.position.empty()) p.position = fitField(base::trim(c.position), kPositionWidth);
    if (!c.company.empty()) p.company = fitField(base::trim(c.company), kCompanyWidth);
    // E-mail and homepage are filled only when empty locally, while name, position, company and
    // comment take Google's value whenever it is given.
    if (p.email.empty()) p.email = fitField(base::trim(c.email), kEmailWidth);
    if (!c.notes.empty()) p.comment = fitField(base::trim(c.notes), kCommentWidth);
    if (p.homepage.empty()) p.homepage = fitField(base::trim(c.homepage), kHomepageWidth);
    std::vector<std::string> local;
    for (const std::string& g : c.groups)
      if (const auto found = localGroupOf.find(g); found != localGroupOf.end()) {
        addToGroup(found->second, p.id);
        local.push_back(found->second);
      }
    // Only existing persons count as changed; new ones are already counted in added.
    if (!isNew && !(p == before)) ++counts.changed;
    state.persons[p.id] = {c.resourceName, c.etag};
    // The recorded groups come from the editor after the adds, so local memberships are included
    // as well.
    state.memberships[p.id] = groupsOf(p.id);
    state.snapshot.push_back(p);
  }
  return counts;
}

// ------------------------------------------------------------ write

WritePlan planWrite(const AddressEditor& editor, const SyncState& state) {
  WritePlan plan;
  for (const auto& [groupId, link] : state.groups) {
    const std::string& id = groupId;
    const auto local = std::find_if(editor.groups().begin(), editor.groups().end(),
                                    [&](const AddressGroup& g) { return g.id == id; });
    // A linked group missing locally is deleted; one renamed locally to a non-empty name is
    // renamed on Google with the local name.
    if (local == editor.groups().end())
      plan.deleteGroups.push_back({id, link.resourceName, link.etag, link.name});
    else if (local->name != link.name && !local->name.empty())
      plan.renameGroups.push_back({id, link.resourceName, link.etag, local->name});
  }
  for (const AddressGroup& g : editor.groups())
    if (!state.groups.contains(g.id) && !g.name.empty()) plan.createGroups.push_back({g.id, "", "", g.name});

  // The pointers point into state.snapshot, so state must stay unchanged while they are used.
  std::map<std::string, const AddressPerson*> snapshot;
  for (const AddressPerson& s : state.snapshot) snapshot[s.id] = &s;
  for (const AddressPerson& p : editor.persons()) {
    // The kOwnId entry is never planned for writing.
    if (p.id == kOwnId) continue;
    const auto link = state.persons.find(p.id);
    if (link == state.persons.end()) {
      plan.createPersons.push_back(p.id);
      continue;
    }
    // Linked but with nothing to compare with (found again after a create
    // whose answer was lost): Google gets the whole person.
    const auto before = snapshot.find(p.id);
    if (before == snapshot.end()) {
      plan.updatePersons.push_back(p.id);
      continue;
    }
    const auto was = state.memberships.find(p.id);
    const std::vector<std::string> groups = editor.groupsOf(p.id);
    // Group lists are compared in order, and a person with no recorded list counts as having an
    // empty one.
    const bool membershipChanged = groups != (was == state.memberships.end() ? std::vector<std::string>{} : was->second);
    // Compared as stored: a date read back from its text may differ from the
    // one in memory in its last bits.
    if (membershipChanged || formatPersonLine(*before->second) != formatPersonLine(p)) plan.updatePersons.push_back(p.id);
  }
  // A linked person no longer in the editor is deleted using its stored link.
  for (const auto& [personId, link] : state.persons)
    if (std::none_of(editor.persons().begin(), editor.persons().end(),
                     [&, &id = personId](const AddressPerson& p) { return p.id == id; }))
      plan.deletePersons.push_back(link);
  return plan;
}

Json personBody(const AddressPerson& p, const std::vector<std::string>& groupResourceNames) {
  Json body = Json::object();
  // Each field is always present, as an empty array when the local value is empty.
  body["names"] = p.name.empty() ? Json::array() : Json::array({{{"unstructuredName", p.name}}});
  Json numbers = Json::array();
  if (!p.mobile.empty()) numbers.push_back({{"value", formatPhone(p.mobile)}, {"type", "mobile"}});
  // phone1 and phone2 are sent as "work" and fax as "workFax", which parseConnections reads back
  // as phone and fax.
  if (!p.phone1.empty()) numbers.push_back({{"value", formatPhone(p.phone1)}, {"type", "work"}});
  if (!p.phone2.empty()) numbers.push_back({{"value", formatPhone(p.phone2)}, {"type", "work"}});
  if (!p.fax.empty()) numbers.push_back({{"value", formatPhone(p.fax)}, {"type", "workFax"}});
  body["phoneNumbers"] = numbers;
  body["addresses"] = values(p.address, "formattedValue");
  // Organizations carry company and position together when either one is non-empty.
  body["organizations"] = p.company.empty() && p.position.empty()
                              ? Json::array()
                              : Json::array({{{"name", p.company}, {"title", p.position}}});
  body["emailAddresses"] = values(p.email);
  body["urls"] = values(p.homepage);
  body["biographies"] = p.comment.empty() ? Json::array()
                                          : Json::array({{{"value", p.comment}, {"contentType", "TEXT_PLAIN"}}});
  // Memberships always begin with kMyContacts, followed by the given group resource names.
  Json memberships = Json::array({{{"contactGroupMembership", {{"contactGroupResourceName", kMyContacts}}}}});
  for (const std::string& g : groupResourceNames)
    memberships.push_back({{"contactGroupMembership", {{"contactGroupResourceName", g}}}});
  body["memberships"] = memberships;
  return body;
}

Json creationMarkData(const CreationMark& mark) {
  // The mark is two key/value entries, so creationMarkOf can find them among other client data.
  return Json::array({{{"key", kLocalIdKey}, {"value", mark.localId}}, {{"key", kCreateTokenKey}, {"value", mark.token}}});
}

std::optional<CreationMark> creationMarkOf(const Json& person) {
  const auto data = person.find("clientData");
  if (data == person.end() || !data->is_array()) return std::nullopt;
  CreationMark mark;
  for (const Json& entry : *data) {
    // Entries without string key and value are skipped, and a later entry with the same key
    // overwrites an earlier one.
    if (!entry.is_object() || !entry.contains("key") || !entry["key"].is_string() || !entry.contains("value") ||
        !entry["value"].is_string())
      continue;
    const std::string key = entry["key"].get<std::string>();
    if (key == kLocalIdKey) mark.localId = entry["value"].get<std::string>();
    if (key == kCreateTokenKey) mark.token = entry["value"].get<std::string>();
  }
  // A mark is returned only when both the local id and the token are non-empty.
  if (mark.localId.empty() || mark.token.empty()) return std::nullopt;
  return mark;
}

std::string newCreateToken() {
  std::random_device device;
  std::uniform_int_distribution<int> digit(0, 15);
  std::string token;
  // Builds 16 characters, each a random hex digit from random_device, so the token always passes
  // isSafeResourceName.
  for (int i = 0; i < 16; ++i) token += "0123456789abcdef"[digit(device)];
  return token;
}

}  // namespace addressbook
