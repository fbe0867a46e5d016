#include "addressbook/google_sync.h"

#include <algorithm>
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

constexpr gsync::RequestKind kRead = gsync::RequestKind::ContactsDownload;
constexpr gsync::RequestKind kGroups = gsync::RequestKind::GroupsUpload;
constexpr gsync::RequestKind kPersons = gsync::RequestKind::ContactsUpload;

// Drops the first `count` entries of `items`.
template <class T>
void dropFront(std::vector<T>& items, std::size_t count) {
  items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(std::min(count, items.size())));
}

}  // namespace

std::string readFailureText() { return "구글 주소록 읽기에 실패하였습니다."; }

GoogleContactsSync::GoogleContactsSync(gsync::GoogleSession& session, ContactsSyncListener& listener)
    : session_(session), listener_(listener) {
  session_.requests().setContactsOperation(
      [this](gsync::RequestKind kind, const gsync::HeldArguments&) { repeat(kind); });
}

GoogleContactsSync::~GoogleContactsSync() {
  gsync::RequestLayer& layer = session_.requests();
  layer.setContactsOperation(nullptr);
  // Nobody is left to run a step that waits for a sign-in.
  const gsync::RequestKind held = layer.heldKind();
  if (held == kRead || held == kGroups || held == kPersons) layer.forgetHeld();
}

std::string GoogleContactsSync::people(const std::string& path) const {
  const gsync::GoogleConfig& config = session_.config();
  return (config.peopleApiBase.empty() ? config.apiBase : config.peopleApiBase) + path;
}

void GoogleContactsSync::report(const char* text, int number) const {
  if (progress_) progress_(text, number);
}

bool GoogleContactsSync::step(gsync::RequestKind kind, const char* stage, const std::function<void()>& body) {
  // An answer whose members have unexpected types is a failed request.
  const auto guarded = [&body] {
    try {
      body();
    } catch (const Json::exception&) {
      throw gsync::RequestError(gsync::unknownFailureText());
    }
  };
  bool ran = false;
  session_.run([&] { ran = session_.requests().contactsStep(kind, stage, guarded); });
  return ran;
}

void GoogleContactsSync::repeat(gsync::RequestKind kind) {
  switch (kind) {
    case kRead: read(); break;
    case kGroups: sendGroups(); break;
    case kPersons: sendContacts(); break;
    default: break;
  }
}

Json GoogleContactsSync::request(gsync::RequestKind kind, const char* stage, const std::string& method,
                                 const std::string& url, const Json* body,
                                 const std::vector<std::pair<std::string, std::string>>& query) {
  gsync::RequestLayer& layer = session_.requests();
  gsync::HeldArguments held;  // names the answer's file: group.txt or member.txt
  held.contactsStage = stage;
  std::string text;
  if (body) text = body->dump();
  layer.sendRequest(kind, held, method, body ? &text : nullptr, query, url);
  if (method == "DELETE") return Json::object();
  const Json answer = Json::parse(layer.answer(), nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) throw gsync::RequestError(gsync::unreadableAnswerText());
  return answer;
}

bool GoogleContactsSync::hasState() const { return SyncState::load(session_.cacheFolder()).has_value(); }

// ------------------------------------------------------------ read

void GoogleContactsSync::read() {
  report(kReadProgress, 1);
  std::vector<GoogleGroup> groups;
  std::vector<GoogleContact> contacts;
  // Always from the groups on, also when the step runs again.
  const bool ran = step(kRead, "groups", [&] {
    groups.clear();
    contacts.clear();
    std::string token;
    std::set<std::string> seen;
    do {
      std::vector<std::pair<std::string, std::string>> query = {{"pageSize", "1000"}};
      if (!token.empty()) query.emplace_back("pageToken", token);
      const Json page = request(kRead, "groups", "GET", people("/v1/contactGroups"), nullptr, query);
      for (GoogleGroup& g : parseContactGroups(page)) groups.push_back(std::move(g));
      token = page.value("nextPageToken", "");
    } while (!token.empty() && seen.insert(token).second);

    seen.clear();
    token.clear();
    do {
      std::vector<std::pair<std::string, std::string>> query = {{"personFields", kPersonFields}, {"pageSize", "1000"}};
      if (!token.empty()) query.emplace_back("pageToken", token);
      const Json page = request(kRead, "contacts", "GET", people("/v1/people/me/connections"), nullptr, query);
      for (GoogleContact& c : parseConnections(page)) contacts.push_back(std::move(c));
      token = page.value("nextPageToken", "");
    } while (!token.empty() && seen.insert(token).second);
  });
  if (!ran) return;
  readGroups_ = std::move(groups);
  readContacts_ = std::move(contacts);
  listener_.contactsRead();
}

MergeCounts GoogleContactsSync::merge(AddressEditor& editor) {
  if (!readGroups_) throw std::runtime_error(readFailureText());
  SyncState state;
  const MergeCounts counts = editor.mergeGoogle(*readGroups_, readContacts_, state);
  readGroups_.reset();
  readContacts_.clear();
  if (!state.save(session_.cacheFolder())) throw std::runtime_error(gsync::unknownFailureText());
  return counts;
}

// ------------------------------------------------------------ write

namespace {

// Whatever a step ends with, the state keeps what Google took.
struct StateKeeper {
  const SyncState& state;
  const std::string& folder;
  ~StateKeeper() { state.save(folder); }
};

}  // namespace

void GoogleContactsSync::write(AddressEditor& editor) {
  std::optional<SyncState> loaded = SyncState::load(session_.cacheFolder());
  if (!loaded) throw std::runtime_error(readFailureText());
  report(kConvertProgress, 1);
  outcome_ = {};
  write_ = Write{};
  write_->editor = &editor;
  write_->state = std::move(*loaded);
  write_->plan = planWrite(editor, write_->state);
  sendGroups();
}

void GoogleContactsSync::sendGroups() {
  if (!write_) return;
  WritePlan& plan = write_->plan;
  SyncState& state = write_->state;
  const auto remaining = [&plan] {
    return plan.deleteGroups.size() + plan.renameGroups.size() + plan.createGroups.size();
  };
  if (remaining() > 0) {
    report(kGroupProgress, 2);
    const bool ran = step(kGroups, "groups", [&] {
      const StateKeeper keeper{state, session_.cacheFolder()};
      // Each change leaves the plan once Google took it, so a step that
      // runs again sends only the rest.
      for (std::size_t sent = 0; sent < kBatchSize && remaining() > 0; ++sent) {
        if (!plan.deleteGroups.empty()) {
          const WritePlan::GroupChange& g = plan.deleteGroups.front();
          request(kGroups, "groups", "DELETE", people("/v1/" + g.resourceName), nullptr, {{"deleteContacts", "false"}});
          state.groups.erase(g.localId);
          plan.deleteGroups.erase(plan.deleteGroups.begin());
        } else if (!plan.renameGroups.empty()) {
          const WritePlan::GroupChange& g = plan.renameGroups.front();
          const Json body = {{"contactGroup", {{"name", g.name}, {"etag", g.etag}}}};
          const Json answer = request(kGroups, "groups", "PUT", people("/v1/" + g.resourceName), &body);
          state.groups[g.localId] = {g.resourceName, answer.value("etag", ""), g.name};
          plan.renameGroups.erase(plan.renameGroups.begin());
        } else {
          const WritePlan::GroupChange& g = plan.createGroups.front();
          const Json body = {{"contactGroup", {{"name", g.name}}}};
          const Json answer = request(kGroups, "groups", "POST", people("/v1/contactGroups"), &body);
          const std::string name = answer.value("resourceName", "");
          if (!isSafeResourceName(name)) throw gsync::RequestError(gsync::unknownFailureText());
          state.groups[g.localId] = {name, answer.value("etag", ""), g.name};
          plan.createGroups.erase(plan.createGroups.begin());
        }
        ++outcome_.sent;
      }
    });
    if (!ran) return;  // runs again after the sign-in, or already ran after the refresh
  }
  if (remaining() > 0)
    listener_.groupsBatchSent();
  else
    listener_.groupsSent();
}

std::vector<std::string> GoogleContactsSync::groupNamesOf(const std::string& personId) const {
  std::vector<std::string> names;
  for (const std::string& g : write_->editor->groupsOf(personId))
    if (const auto found = write_->state.groups.find(g); found != write_->state.groups.end())
      names.push_back(found->second.resourceName);
  return names;
}

void GoogleContactsSync::taken(const AddressPerson& p, const Json& person) {
  SyncState& state = write_->state;
  state.persons[p.id] = {person.value("resourceName", ""), person.value("etag", "")};
  state.memberships[p.id] = write_->editor->groupsOf(p.id);
  const auto found = std::find_if(state.snapshot.begin(), state.snapshot.end(),
                                  [&](const AddressPerson& s) { return s.id == p.id; });
  if (found != state.snapshot.end())
    *found = p;
  else
    state.snapshot.push_back(p);
  ++outcome_.sent;
}

void GoogleContactsSync::sendContacts() {
  if (!write_) return;
  WritePlan& plan = write_->plan;
  const auto remaining = [&plan] {
    return !plan.createPersons.empty() || !plan.updatePersons.empty() || !plan.deletePersons.empty();
  };
  if (remaining()) {
    report(kPersonProgress, 3);
    const bool ran = step(kPersons, "contacts", [&] {
      const StateKeeper keeper{write_->state, session_.cacheFolder()};
      if (!plan.createPersons.empty())
        createPersons();
      else if (!plan.updatePersons.empty())
        updatePersons();
      else
        deletePersons();
    });
    if (!ran) return;  // runs again after the sign-in, or already ran after the refresh
  }
  if (remaining()) {
    listener_.contactsBatchSent();
    return;
  }
  write_.reset();
  listener_.contactsSent();
}

// A batch leaves the plan only once Google answered it, so a batch refused
// as a whole is sent again by the next step.
void GoogleContactsSync::createPersons() {
  std::vector<std::string>& pending = write_->plan.createPersons;
  const AddressEditor& editor = *write_->editor;
  std::vector<const AddressPerson*> batch;
  std::size_t used = 0;
  for (; used < pending.size() && batch.size() < kBatchSize; ++used)
    if (const AddressPerson* p = personById(editor, pending[used])) batch.push_back(p);  // else deleted meanwhile
  if (!batch.empty()) {
    Json contacts = Json::array();
    for (const AddressPerson* p : batch) contacts.push_back({{"contactPerson", personBody(*p, groupNamesOf(p->id))}});
    const Json body = {{"contacts", contacts}, {"readMask", kPersonFields}};
    const Json answer = request(kPersons, "contacts", "POST", people("/v1/people:batchCreateContacts"), &body);
    Json created = answer.value("createdPeople", Json::array());
    if (!created.is_array()) created = Json::array();
    for (std::size_t i = 0; i < batch.size(); ++i) {
      const Json entry = i < created.size() && created[i].is_object() ? created[i] : Json::object();
      const Json person = entry.value("person", Json::object());
      if (entry.value("httpStatusCode", 200) == 200 && person.is_object() &&
          isSafeResourceName(person.value("resourceName", "")))
        taken(*batch[i], person);
      else
        outcome_.failures.push_back(refusedText(batch[i]->name, entry));
    }
  }
  dropFront(pending, used);
}

void GoogleContactsSync::updatePersons() {
  std::vector<std::string>& pending = write_->plan.updatePersons;
  const AddressEditor& editor = *write_->editor;
  const SyncState& state = write_->state;
  Json contacts = Json::object();
  std::map<std::string, const AddressPerson*> localOf;
  std::size_t used = 0;
  for (; used < pending.size() && localOf.size() < kBatchSize; ++used) {
    const AddressPerson* p = personById(editor, pending[used]);
    const auto link = state.persons.find(pending[used]);
    if (!p || link == state.persons.end()) continue;  // deleted since the write began
    Json person = personBody(*p, groupNamesOf(p->id));
    person["etag"] = link->second.etag;
    contacts[link->second.resourceName] = person;
    localOf[link->second.resourceName] = p;
  }
  if (!localOf.empty()) {
    const Json body = {{"contacts", contacts}, {"updateMask", kUpdateMask}, {"readMask", kPersonFields}};
    const Json answer = request(kPersons, "contacts", "POST", people("/v1/people:batchUpdateContacts"), &body);
    const Json results = answer.value("updateResult", Json::object());
    for (const auto& [resourceName, p] : localOf) {
      const Json entry = results.is_object() && results.contains(resourceName) && results[resourceName].is_object()
                             ? results[resourceName]
                             : Json::object();
      if (entry.value("httpStatusCode", 0) == 200 && entry.contains("person") && entry["person"].is_object())
        taken(*p, entry["person"]);
      else
        outcome_.failures.push_back(refusedText(p->name, entry));
    }
  }
  dropFront(pending, used);
}

void GoogleContactsSync::deletePersons() {
  std::vector<SyncState::Linked>& pending = write_->plan.deletePersons;
  SyncState& state = write_->state;
  const std::vector<SyncState::Linked> batch(pending.begin(),
                                             pending.begin() + static_cast<std::ptrdiff_t>(std::min(kBatchSize, pending.size())));
  Json names = Json::array();
  for (const SyncState::Linked& link : batch) names.push_back(link.resourceName);
  const Json body = {{"resourceNames", names}};
  request(kPersons, "contacts", "POST", people("/v1/people:batchDeleteContacts"), &body);
  std::set<std::string> gone;
  for (const SyncState::Linked& link : batch)
    for (const auto& [id, linked] : state.persons)
      if (linked.resourceName == link.resourceName) gone.insert(id);
  for (const std::string& id : gone) {
    state.persons.erase(id);
    state.memberships.erase(id);
  }
  std::erase_if(state.snapshot, [&](const AddressPerson& p) { return gone.contains(p.id); });
  outcome_.sent += int(batch.size());
  dropFront(pending, batch.size());
}

// ------------------------------------------------------------ without an event loop

std::optional<MergeCounts> ContactsSyncRun::read(AddressEditor& editor) {
  editor_ = &editor;
  done_ = false;
  sync_.read();
  if (!done_) return std::nullopt;
  return counts_;
}

void ContactsSyncRun::contactsRead() {
  counts_ = sync_.merge(*editor_);
  done_ = true;
}

std::optional<WriteOutcome> ContactsSyncRun::write(AddressEditor& editor) {
  done_ = false;
  sync_.write(editor);
  if (!done_) return std::nullopt;
  return sync_.outcome();
}

}  // namespace addressbook
