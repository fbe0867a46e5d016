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


// Drops the first `count` entries of `items`.
template <class T>
void dropFront(std::vector<T>& items, std::size_t count) {
  items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(std::min(count, items.size())));
}

}  // namespace

std::string readFailureText() { return "구글 주소록 읽기에 실패하였습니다."; }

GoogleContactsSync::GoogleContactsSync(gsync::GoogleSession& session, ContactsSyncListener& listener)
    : session_(session), listener_(listener) {}

GoogleContactsSync::~GoogleContactsSync() = default;

std::string GoogleContactsSync::people(const std::string& path) const {
  const gsync::GoogleConfig& config = session_.config();
  return (config.peopleApiBase.empty() ? config.apiBase : config.peopleApiBase) + path;
}

void GoogleContactsSync::report(const char* text, int number) const {
  if (progress_) progress_(text, number);
}

bool GoogleContactsSync::step(Step which, const std::function<void()>& body) {
  // An answer whose members have unexpected types is a failed request.
  const auto guarded = [&body] {
    try {
      body();
    } catch (const Json::exception&) {
      throw gsync::RequestError(gsync::unknownFailureText());
    }
  };
  const std::weak_ptr<bool> alive = alive_;
  bool ran = false;
  session_.run([&] {
    ran = session_.requests().operate(guarded, [this, alive, which] {
      if (alive.lock()) repeat(which);
    });
  });
  return ran;
}

void GoogleContactsSync::repeat(Step which) {
  switch (which) {
    case Step::Read: read(); break;
    case Step::Groups: sendGroups(); break;
    case Step::Persons: sendContacts(); break;
  }
}

Json GoogleContactsSync::request(const std::string& method, const std::string& url, const Json* body,
                                 const std::vector<std::pair<std::string, std::string>>& query) {
  gsync::RequestLayer& layer = session_.requests();
  if (method == "DELETE") {
    layer.deleteResource(gsync::withQuery(url, query));
    return Json::object();
  }
  if (!body) return layer.getJson(url, query);
  return layer.sendJson(method, url, *body, query);
}

std::vector<GoogleGroup> GoogleContactsSync::userGroups() {
  std::vector<GoogleGroup> groups;
  std::string token;
  std::set<std::string> seen;
  do {
    std::vector<std::pair<std::string, std::string>> query = {{"pageSize", "1000"}};
    if (!token.empty()) query.emplace_back("pageToken", token);
    const Json page = request("GET", people("/v1/contactGroups"), nullptr, query);
    for (GoogleGroup& g : parseContactGroups(page)) groups.push_back(std::move(g));
    token = page.value("nextPageToken", "");
  } while (!token.empty() && seen.insert(token).second);
  return groups;
}

void GoogleContactsSync::forEachConnection(const char* fields,
                                           const std::function<void(const Json&)>& visit) {
  std::string token;
  std::set<std::string> seen;
  do {
    std::vector<std::pair<std::string, std::string>> query = {{"personFields", fields}, {"pageSize", "1000"}};
    if (!token.empty()) query.emplace_back("pageToken", token);
    const Json page = request("GET", people("/v1/people/me/connections"), nullptr, query);
    const Json connections = page.value("connections", Json::array());
    if (connections.is_array())
      for (const Json& person : connections)
        if (person.is_object()) visit(person);
    token = page.value("nextPageToken", "");
  } while (!token.empty() && seen.insert(token).second);
}

bool GoogleContactsSync::hasState() const { return SyncState::load(session_.cacheFolder()).has_value(); }

// ------------------------------------------------------------ read

void GoogleContactsSync::read() {
  report(kReadProgress, 1);
  std::vector<GoogleGroup> groups;
  std::vector<GoogleContact> contacts;
  // Always from the groups on, also when the step runs again.
  const bool ran = step(Step::Read, [&] {
    contacts.clear();
    groups = userGroups();
    forEachConnection(kPersonFields, [&contacts](const Json& person) {
      for (GoogleContact& c : parseConnections({{"connections", Json::array({person})}})) contacts.push_back(std::move(c));
    });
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

// Whatever a step ends with, the state keeps what Google took (a step that
// ends normally keeps it with keepState(), which stops the write when the
// state cannot be kept).
struct StateKeeper {
  const SyncState& state;
  const std::string& folder;
  ~StateKeeper() { state.save(folder); }
};

}  // namespace

// Nothing more is sent before the state keeps what Google took.
void GoogleContactsSync::keepState() {
  if (!write_->state.save(session_.cacheFolder())) throw gsync::RequestError(gsync::unknownFailureText());
}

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
    const bool ran = step(Step::Groups, [&] {
      const StateKeeper keeper{state, session_.cacheFolder()};
      // Each change leaves the plan once Google took it and the state keeps
      // it before the next is sent, so a step that runs again, or a write
      // after the program was killed, sends only the rest.
      for (std::size_t sent = 0; sent < kBatchSize && remaining() > 0; ++sent) {
        if (!plan.deleteGroups.empty()) {
          deleteGroup(plan.deleteGroups.front());
          plan.deleteGroups.erase(plan.deleteGroups.begin());
        } else if (!plan.renameGroups.empty()) {
          renameGroup(plan.renameGroups.front());
          plan.renameGroups.erase(plan.renameGroups.begin());
        } else {
          createGroup(plan.createGroups.front());
          plan.createGroups.erase(plan.createGroups.begin());
        }
        ++outcome_.sent;
        keepState();
      }
    });
    if (!ran) return;  // runs again after the sign-in, or already ran after the refresh
  }
  if (remaining() > 0)
    listener_.groupsBatchSent();
  else
    listener_.groupsSent();
}

// A group already gone (deleted by a write whose answer was lost, or
// elsewhere) counts as deleted.
void GoogleContactsSync::deleteGroup(const WritePlan::GroupChange& g) {
  try {
    request("DELETE", people("/v1/" + g.resourceName), nullptr, {{"deleteContacts", "false"}});
  } catch (const gsync::RequestError& error) {
    if (error.status() != 404) throw;
  }
  write_->state.groups.erase(g.localId);
}

// A rename refused for its etag is taken when Google's group has the new
// name already (a rename whose answer was lost).
void GoogleContactsSync::renameGroup(const WritePlan::GroupChange& g) {
  const Json body = {{"contactGroup", {{"name", g.name}, {"etag", g.etag}}}};
  std::string etag;
  try {
    etag = request("PUT", people("/v1/" + g.resourceName), &body).value("etag", "");
  } catch (const gsync::RequestError& error) {
    if (error.status() != 400) throw;
    const std::optional<GoogleGroup> there = groupOnGoogle([&g](const GoogleGroup& o) { return o.resourceName == g.resourceName; });
    if (!there || there->name != g.name) throw;
    etag = there->etag;
  }
  write_->state.groups[g.localId] = {g.resourceName, etag, g.name};
}

// Google refuses a second group of the same name (409): the one a create
// whose answer was lost made is taken instead.
void GoogleContactsSync::createGroup(const WritePlan::GroupChange& g) {
  const Json body = {{"contactGroup", {{"name", g.name}}}};
  GoogleGroup made;
  try {
    const Json answer = request("POST", people("/v1/contactGroups"), &body);
    made = {answer.value("resourceName", ""), answer.value("etag", ""), g.name};
  } catch (const gsync::RequestError& error) {
    if (error.status() != 409) throw;
    const std::optional<GoogleGroup> there = groupOnGoogle([&g](const GoogleGroup& o) { return o.name == g.name; });
    if (!there) throw;
    made = *there;
  }
  if (!isSafeResourceName(made.resourceName)) throw gsync::RequestError(gsync::unknownFailureText());
  write_->state.groups[g.localId] = {made.resourceName, made.etag, g.name};
}

std::optional<GoogleGroup> GoogleContactsSync::groupOnGoogle(const std::function<bool(const GoogleGroup&)>& wanted) {
  for (GoogleGroup& g : userGroups())
    if (wanted(g)) return std::move(g);
  return std::nullopt;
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
  const SyncState& state = write_->state;
  const auto remaining = [&plan, &state] {
    return !state.inFlight.empty() || !plan.createPersons.empty() || !plan.updatePersons.empty() ||
           !plan.deletePersons.empty();
  };
  if (remaining()) {
    report(kPersonProgress, 3);
    const bool ran = step(Step::Persons, [&] {
      const StateKeeper keeper{write_->state, session_.cacheFolder()};
      if (!state.inFlight.empty())
        settleInFlight();
      else if (!plan.createPersons.empty())
        createPersons();
      else if (!plan.updatePersons.empty())
        updatePersons();
      else
        deletePersons();
      keepState();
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

// Google's contacts that carry the mark of a create in flight are linked to
// their local person; the others in flight were never created and are
// created as planned.
void GoogleContactsSync::settleInFlight() {
  SyncState& state = write_->state;
  std::map<std::string, std::string> ownerOf;  // resource name -> local id
  for (const auto& [id, link] : state.persons) ownerOf[link.resourceName] = id;
  std::set<std::string> found;
  forEachConnection("clientData", [&](const Json& person) {
    const std::optional<CreationMark> mark = creationMarkOf(person);
    if (!mark || found.contains(mark->localId)) return;
    const auto flying = state.inFlight.find(mark->localId);
    const std::string name = person.value("resourceName", "");
    if (flying == state.inFlight.end() || flying->second != mark->token || !isSafeResourceName(name)) return;
    if (const auto owner = ownerOf.find(name); owner != ownerOf.end() && owner->second != mark->localId) return;
    adopt(mark->localId, {name, person.value("etag", "")});
    found.insert(mark->localId);
  });
  WritePlan& plan = write_->plan;
  for (const auto& [id, token] : state.inFlight) {
    const bool planned = std::find(plan.createPersons.begin(), plan.createPersons.end(), id) != plan.createPersons.end();
    if (!found.contains(id) && !planned && !state.persons.contains(id) && personById(*write_->editor, id))
      plan.createPersons.push_back(id);
  }
  state.inFlight.clear();
}

// A person Google already has is sent again as a whole update: the body it
// was created with may be older than the book.  One deleted from the book
// since is deleted on Google too.
void GoogleContactsSync::adopt(const std::string& localId, const SyncState::Linked& link) {
  SyncState& state = write_->state;
  WritePlan& plan = write_->plan;
  state.persons[localId] = link;
  std::erase_if(state.snapshot, [&](const AddressPerson& p) { return p.id == localId; });
  std::erase(plan.createPersons, localId);
  if (!personById(*write_->editor, localId))
    plan.deletePersons.push_back(link);
  else if (std::find(plan.updatePersons.begin(), plan.updatePersons.end(), localId) == plan.updatePersons.end())
    plan.updatePersons.push_back(localId);
}

// A batch leaves the plan only once Google answered it, so a batch refused
// as a whole is sent again by the next step, after the look-up of its
// persons: they are in flight from before the request until its answer is
// kept.
void GoogleContactsSync::createPersons() {
  std::vector<std::string>& pending = write_->plan.createPersons;
  SyncState& state = write_->state;
  const AddressEditor& editor = *write_->editor;
  std::vector<const AddressPerson*> batch;
  std::size_t used = 0;
  for (; used < pending.size() && batch.size() < kBatchSize; ++used)
    if (const AddressPerson* p = personById(editor, pending[used])) batch.push_back(p);  // else deleted meanwhile
  if (!batch.empty()) {
    const std::string token = newCreateToken();
    Json contacts = Json::array();
    for (const AddressPerson* p : batch) {
      Json person = personBody(*p, groupNamesOf(p->id));
      person["clientData"] = creationMarkData({p->id, token});
      contacts.push_back({{"contactPerson", person}});
      state.inFlight[p->id] = token;
    }
    // Recorded before the request: a kill during it leaves them to be looked up.
    if (!state.saveInFlight(session_.cacheFolder())) throw gsync::RequestError(gsync::unknownFailureText());
    const Json body = {{"contacts", contacts}, {"readMask", kPersonFields}};
    const Json answer = request("POST", people("/v1/people:batchCreateContacts"), &body);
    Json created = answer.value("createdPeople", Json::array());
    if (!created.is_array()) created = Json::array();
    for (std::size_t i = 0; i < batch.size(); ++i) {
      // An entry the answer lacks may still have been created: it stays in
      // flight for the next step to look up.
      if (i >= created.size() || !created[i].is_object()) continue;
      const Json& entry = created[i];
      const Json person = entry.value("person", Json::object());
      if (entry.value("httpStatusCode", 200) == 200 && person.is_object() &&
          isSafeResourceName(person.value("resourceName", "")))
        taken(*batch[i], person);
      else
        outcome_.failures.push_back(refusedText(batch[i]->name, entry));
      state.inFlight.erase(batch[i]->id);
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
    const Json answer = request("POST", people("/v1/people:batchUpdateContacts"), &body);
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
  const std::vector<SyncState::Linked> batch(pending.begin(),
                                             pending.begin() + static_cast<std::ptrdiff_t>(std::min(kBatchSize, pending.size())));
  Json names = Json::array();
  for (const SyncState::Linked& link : batch) names.push_back(link.resourceName);
  const Json body = {{"resourceNames", names}};
  try {
    request("POST", people("/v1/people:batchDeleteContacts"), &body);
  } catch (const gsync::RequestError& error) {
    // Google refuses the whole batch when one of them is gone already (a
    // delete whose answer was lost, or one made elsewhere).
    if (error.status() != 404 || !dropDeletedAlready(batch)) throw;
    return;
  }
  keepDeleted(batch);
  outcome_.sent += int(batch.size());
  dropFront(pending, batch.size());
}

bool GoogleContactsSync::dropDeletedAlready(const std::vector<SyncState::Linked>& batch) {
  std::set<std::string> present;
  forEachConnection("clientData",
                    [&present](const Json& person) { present.insert(person.value("resourceName", "")); });
  std::set<std::string> gone;
  for (const SyncState::Linked& link : batch)
    if (!present.contains(link.resourceName)) gone.insert(link.resourceName);
  if (gone.empty()) return false;  // all still there: the 404 means something else
  std::vector<SyncState::Linked> left, deleted;
  for (const SyncState::Linked& link : batch) (gone.contains(link.resourceName) ? deleted : left).push_back(link);
  keepDeleted(deleted);
  std::vector<SyncState::Linked>& pending = write_->plan.deletePersons;
  dropFront(pending, batch.size());
  pending.insert(pending.begin(), left.begin(), left.end());
  return true;
}

void GoogleContactsSync::keepDeleted(const std::vector<SyncState::Linked>& batch) {
  SyncState& state = write_->state;
  std::set<std::string> gone;
  for (const SyncState::Linked& link : batch)
    for (const auto& [id, linked] : state.persons)
      if (linked.resourceName == link.resourceName) gone.insert(id);
  for (const std::string& id : gone) {
    state.persons.erase(id);
    state.memberships.erase(id);
  }
  std::erase_if(state.snapshot, [&](const AddressPerson& p) { return gone.contains(p.id); });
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
