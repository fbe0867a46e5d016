#include "addressbook/google_sync.h"

#include <map>
#include <set>
#include <stdexcept>

#include "base/text.h"
#include "sync/google_session.h"
#include "sync/request_layer.h"

namespace addressbook {
namespace {

constexpr const char* kReadProgress = "구글 주소록 읽는중... ";
constexpr const char* kConvertProgress = "주소록 구글형식 전환중...";
constexpr const char* kGroupProgress = "주소록 그룹 전송중... ";
constexpr const char* kPersonProgress = "주소록 계정 전송중... ";
constexpr const char* kUpdateMask = "names,addresses,organizations,phoneNumbers,emailAddresses,urls,memberships,biographies";

void report(const SyncProgress& progress, const char* text, int step) {
  if (progress) progress(text, step);
}

std::string statusMessage(const Json& entry) {
  if (entry.contains("status") && entry["status"].is_object()) return entry["status"].value("message", "");
  return {};
}

std::string refusedText(const std::string& name, const Json& entry) {
  const int status = entry.value("httpStatusCode", 0);
  const std::string message = statusMessage(entry);
  return base::format("'%s' 님을 구글 주소록에 저장하지 못했습니다 (%d%s%s).", name.c_str(), status,
                      message.empty() ? "" : ": ", message.c_str());
}

const AddressPerson* personById(const AddressEditor& editor, const std::string& id) {
  for (const AddressPerson& p : editor.persons())
    if (p.id == id) return &p;
  return nullptr;
}

}  // namespace

std::string readFailureText() { return "구글 주소록 읽기에 실패하였습니다."; }

std::string GoogleContactsSync::people(const std::string& path) const {
  const gsync::GoogleConfig& config = session_.config();
  return (config.peopleApiBase.empty() ? config.apiBase : config.peopleApiBase) + path;
}

Json GoogleContactsSync::request(int kind, const std::string& stage, const std::string& method, const std::string& url,
                                 const Json* body, const std::vector<std::pair<std::string, std::string>>& query) {
  gsync::RequestLayer& layer = session_.requests();
  gsync::HeldArguments held;
  held.contactsStage = stage;
  std::string text;
  if (body) text = body->dump();
  session_.run([&] {
    layer.sendRequest(static_cast<gsync::RequestKind>(kind), held, method, body ? &text : nullptr, query, url);
  });
  if (method == "DELETE") return Json::object();
  const Json answer = Json::parse(layer.answer(), nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) throw gsync::RequestError(gsync::unknownFailureText());
  return answer;
}

bool GoogleContactsSync::hasState() const { return SyncState::load(session_.cacheFolder()).has_value(); }

MergeCounts GoogleContactsSync::read(AddressEditor& editor, const SyncProgress& progress) {
  report(progress, kReadProgress, 1);
  const int kRead = static_cast<int>(gsync::RequestKind::ContactsDownload);
  std::vector<GoogleGroup> groups;
  std::string token;
  std::set<std::string> seen;
  do {
    std::vector<std::pair<std::string, std::string>> query = {{"pageSize", "1000"}};
    if (!token.empty()) query.emplace_back("pageToken", token);
    const Json page = request(kRead, "groups", "GET", people("/v1/contactGroups"), nullptr, query);
    for (GoogleGroup& g : parseContactGroups(page)) groups.push_back(std::move(g));
    token = page.value("nextPageToken", "");
  } while (!token.empty() && seen.insert(token).second);

  std::vector<GoogleContact> contacts;
  seen.clear();
  do {
    std::vector<std::pair<std::string, std::string>> query = {{"personFields", kPersonFields}, {"pageSize", "1000"}};
    if (!token.empty()) query.emplace_back("pageToken", token);
    const Json page = request(kRead, "contacts", "GET", people("/v1/people/me/connections"), nullptr, query);
    for (GoogleContact& c : parseConnections(page)) contacts.push_back(std::move(c));
    token = page.value("nextPageToken", "");
  } while (!token.empty() && seen.insert(token).second);

  SyncState state;
  const MergeCounts counts = editor.mergeGoogle(groups, contacts, state);
  if (!state.save(session_.cacheFolder())) throw gsync::RequestError(gsync::unknownFailureText());
  return counts;
}

WriteOutcome GoogleContactsSync::write(AddressEditor& editor, const SyncProgress& progress) {
  std::optional<SyncState> loaded = SyncState::load(session_.cacheFolder());
  if (!loaded) throw std::runtime_error(readFailureText());
  SyncState& state = *loaded;
  report(progress, kConvertProgress, 1);
  const WritePlan plan = planWrite(editor, state);
  WriteOutcome outcome;
  if (plan.empty()) {
    outcome.nothingToSend = true;
    return outcome;
  }
  const int kGroups = static_cast<int>(gsync::RequestKind::GroupsUpload);
  const int kPersons = static_cast<int>(gsync::RequestKind::ContactsUpload);
  // Whatever happens below, the state keeps what Google took.
  struct Keeper {
    SyncState& state;
    const std::string& folder;
    ~Keeper() { state.save(folder); }
  } keeper{state, session_.cacheFolder()};

  // Groups first: a group made now has its id before its members are sent.
  report(progress, kGroupProgress, 2);
  for (const WritePlan::GroupChange& g : plan.deleteGroups) {
    request(kGroups, "groups", "DELETE", people("/v1/" + g.resourceName), nullptr, {{"deleteContacts", "false"}});
    state.groups.erase(g.localId);
    ++outcome.sent;
  }
  for (const WritePlan::GroupChange& g : plan.renameGroups) {
    const Json body = {{"contactGroup", {{"name", g.name}, {"etag", g.etag}}}};
    const Json answer = request(kGroups, "groups", "PUT", people("/v1/" + g.resourceName), &body);
    state.groups[g.localId] = {g.resourceName, answer.value("etag", ""), g.name};
    ++outcome.sent;
  }
  for (const WritePlan::GroupChange& g : plan.createGroups) {
    const Json body = {{"contactGroup", {{"name", g.name}}}};
    const Json answer = request(kGroups, "groups", "POST", people("/v1/contactGroups"), &body);
    const std::string name = answer.value("resourceName", "");
    if (!isSafeResourceName(name)) throw gsync::RequestError(gsync::unknownFailureText());
    state.groups[g.localId] = {name, answer.value("etag", ""), g.name};
    ++outcome.sent;
  }

  report(progress, kPersonProgress, 3);
  const auto groupNamesOf = [&](const std::string& personId) {
    std::vector<std::string> names;
    for (const std::string& g : editor.groupsOf(personId))
      if (const auto found = state.groups.find(g); found != state.groups.end()) names.push_back(found->second.resourceName);
    return names;
  };
  std::map<std::string, std::size_t> snapshotIndex;
  for (std::size_t i = 0; i < state.snapshot.size(); ++i) snapshotIndex[state.snapshot[i].id] = i;
  const auto taken = [&](const AddressPerson& p, const Json& person) {
    state.persons[p.id] = {person.value("resourceName", ""), person.value("etag", "")};
    state.memberships[p.id] = editor.groupsOf(p.id);
    if (const auto found = snapshotIndex.find(p.id); found != snapshotIndex.end())
      state.snapshot[found->second] = p;
    else {
      snapshotIndex[p.id] = state.snapshot.size();
      state.snapshot.push_back(p);
    }
    ++outcome.sent;
  };

  for (const std::vector<std::string>& batch : batches(plan.createPersons)) {
    Json contacts = Json::array();
    for (const std::string& id : batch)
      contacts.push_back({{"contactPerson", personBody(*personById(editor, id), groupNamesOf(id))}});
    const Json body = {{"contacts", contacts}, {"readMask", kPersonFields}};
    const Json answer = request(kPersons, "contacts", "POST", people("/v1/people:batchCreateContacts"), &body);
    const Json created = answer.value("createdPeople", Json::array());
    for (std::size_t i = 0; i < batch.size(); ++i) {
      const AddressPerson& p = *personById(editor, batch[i]);
      const Json entry = i < created.size() ? created[i] : Json::object();
      const Json person = entry.value("person", Json::object());
      if (entry.value("httpStatusCode", 200) == 200 && isSafeResourceName(person.value("resourceName", "")))
        taken(p, person);
      else
        outcome.failures.push_back(refusedText(p.name, entry));
    }
  }
  for (const std::vector<std::string>& batch : batches(plan.updatePersons)) {
    Json contacts = Json::object();
    std::map<std::string, std::string> localOf;
    for (const std::string& id : batch) {
      const SyncState::Linked& link = state.persons.at(id);
      Json person = personBody(*personById(editor, id), groupNamesOf(id));
      person["etag"] = link.etag;
      contacts[link.resourceName] = person;
      localOf[link.resourceName] = id;
    }
    const Json body = {{"contacts", contacts}, {"updateMask", kUpdateMask}, {"readMask", kPersonFields}};
    const Json answer = request(kPersons, "contacts", "POST", people("/v1/people:batchUpdateContacts"), &body);
    const Json results = answer.value("updateResult", Json::object());
    for (const auto& [resourceName, id] : localOf) {
      const AddressPerson& p = *personById(editor, id);
      const Json entry = results.contains(resourceName) ? results[resourceName] : Json::object();
      if (entry.value("httpStatusCode", 0) == 200 && entry.contains("person"))
        taken(p, entry["person"]);
      else
        outcome.failures.push_back(refusedText(p.name, entry));
    }
  }
  std::map<std::string, std::string> localOfRemoved;
  for (const auto& [id, link] : state.persons) localOfRemoved[link.resourceName] = id;
  for (const std::vector<SyncState::Linked>& batch : batches(plan.deletePersons)) {
    Json names = Json::array();
    for (const SyncState::Linked& link : batch) names.push_back(link.resourceName);
    const Json body = {{"resourceNames", names}};
    request(kPersons, "contacts", "POST", people("/v1/people:batchDeleteContacts"), &body);
    for (const SyncState::Linked& link : batch) {
      const std::string id = localOfRemoved[link.resourceName];
      state.persons.erase(id);
      state.memberships.erase(id);
      if (const auto found = snapshotIndex.find(id); found != snapshotIndex.end()) state.snapshot[found->second].id.clear();
      ++outcome.sent;
    }
  }
  std::erase_if(state.snapshot, [](const AddressPerson& p) { return p.id.empty(); });
  return outcome;
}

}  // namespace addressbook
