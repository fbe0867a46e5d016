// People API answers as "구글읽기" takes them in: the groups answer, then
// after a line "@@@ connections" the connections answer.  An answer whose
// members have unexpected types fails the read (as the sync step makes it);
// otherwise the contacts are merged into an empty address book, the state of
// the read must read back from its files as saved (CP949: a character it
// lacks comes back as "?"), and a write planned right after the read must
// send nothing: the address book holds exactly what Google has.
#include <cstdlib>
#include <filesystem>

#include "addressbook/address_editor.h"
#include "addressbook/google_contacts.h"
#include "base/text.h"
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
      a.memberships != b.memberships || a.snapshot.size() != b.snapshot.size())
    return false;
  // The files are CP949: a character CP949 lacks comes back as "?".
  for (std::size_t i = 0; i < a.snapshot.size(); ++i)
    if (base::cp949Lossy(ab::formatPersonLine(a.snapshot[i])) !=
        ab::formatPersonLine(b.snapshot[i]))
      return false;
  for (const auto& [id, link] : a.persons) {
    const auto it = b.persons.find(id);
    if (it == b.persons.end() || it->second.resourceName != link.resourceName ||
        it->second.etag != link.etag)
      return false;
  }
  for (const auto& [id, link] : a.groups) {
    const auto it = b.groups.find(id);
    if (it == b.groups.end() || it->second.resourceName != link.resourceName ||
        it->second.name != base::cp949Lossy(link.name))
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
  if (!ab::planWrite(editor, state).empty()) std::abort();
  (void)ab::planWrite(editor, *loaded);
  for (const ab::AddressPerson& person : editor.persons()) (void)ab::personBody(person, {}).dump();
  return 0;
}
