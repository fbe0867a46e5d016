// People API answers as "구글읽기" takes them in: the groups answer, then
// after a line "@@@ connections" the connections answer.  An answer whose
// members have unexpected types fails the read (as the sync step makes it);
// otherwise the contacts are merged into an address book, the state of the
// read is saved and read back, and a write planned from it must send
// nothing: the address book holds exactly what Google has.
#include <cstdlib>
#include <filesystem>

#include "addressbook/address_editor.h"
#include "addressbook/google_contacts.h"
#include "fuzz/fuzz_support.h"

namespace ab = addressbook;

namespace {

ab::Json answerOf(const std::vector<fuzz::NamedPart>& parts, const std::string& name) {
  for (const auto& part : parts)
    if (part.name == name) return ab::Json::parse(part.bytes, nullptr, false);
  return ab::Json::object();
}

bool sameState(const ab::SyncState& a, const ab::SyncState& b) {
  if (a.persons.size() != b.persons.size() || a.groups.size() != b.groups.size() ||
      a.memberships != b.memberships || a.snapshot != b.snapshot)
    return false;
  for (const auto& [id, link] : a.persons) {
    const auto it = b.persons.find(id);
    if (it == b.persons.end() || it->second.resourceName != link.resourceName || it->second.etag != link.etag)
      return false;
  }
  for (const auto& [id, link] : a.groups) {
    const auto it = b.groups.find(id);
    if (it == b.groups.end() || it->second.resourceName != link.resourceName || it->second.name != link.name)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  const auto parts = fuzz::splitFiles(fuzz::asText(data, size), "groups");
  const ab::Json groupsAnswer = answerOf(parts, "groups");
  const ab::Json connectionsAnswer = answerOf(parts, "connections");
  if (!groupsAnswer.is_object() || !connectionsAnswer.is_object()) return 0;
  std::vector<ab::GoogleGroup> groups;
  std::vector<ab::GoogleContact> contacts;
  try {
    groups = ab::parseContactGroups(groupsAnswer);
    contacts = ab::parseConnections(connectionsAnswer);
  } catch (const ab::Json::exception&) {
    return 0;  // the read fails as a whole
  }
  for (const auto& contact : contacts)
    if (!ab::isSafeResourceName(contact.resourceName)) std::abort();

  fuzz::scratch().reset();
  const std::string root = fuzz::scratch().str() + "/";
  std::filesystem::create_directories(root + "bees");
  std::filesystem::create_directories(root + "cache");
  const ab::AddressBook empty;
  ab::AddressEditor editor(ab::AddressFolder(root + "bees/"), empty, nullptr);
  ab::SyncState state;
  const ab::MergeCounts counts = editor.mergeGoogle(groups, contacts, state);
  if (counts.added < 0 || counts.changed < 0) std::abort();
  if (!state.save(root + "cache/")) return 0;
  const std::optional<ab::SyncState> loaded = ab::SyncState::load(root + "cache/");
  if (!loaded || !sameState(state, *loaded)) std::abort();
  const ab::WritePlan plan = ab::planWrite(editor, *loaded);
  if (!plan.empty()) std::abort();
  for (const ab::AddressPerson& person : editor.persons()) (void)ab::personBody(person, {}).dump();
  return 0;
}
