// A whole address book folder ("bees/") from one input: person.dat first,
// group.dat and membership files after "@@@ name" lines; a part named
// "up/name" goes beside the book instead.  The book is loaded and saved
// twice: the second load must equal the third (a save writes what the next
// load reads), the first save keeps every record; then the membership edits
// run with the file's group ids.  No file beside the book may appear or
// change.
#include <cstdlib>
#include <filesystem>
#include <map>

#include "addressbook/address_book.h"
#include "app/settings.h"
#include "base/files.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr std::size_t kMaxInput = 64 * 1024;

struct Loaded {
  addressbook::AddressBook book;
  addressbook::Memberships memberships;
};

Loaded load(const addressbook::AddressFolder& folder, const app::AppSettings& settings) {
  Loaded out;
  folder.load(out.book, settings);
  out.memberships = folder.loadMemberships(out.book.groups);
  return out;
}

bool sameBook(const Loaded& a, const Loaded& b) {
  return a.book.persons == b.book.persons && a.book.groups == b.book.groups && a.memberships == b.memberships;
}

// Every file beside the book's folder with its bytes.
std::map<std::string, std::string> filesBeside() {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(fuzz::scratch().path())) {
    const auto relative = entry.path().lexically_relative(fuzz::scratch().path()).string();
    if (relative == "bees" || relative.starts_with("bees/")) continue;
    files[relative] = entry.is_regular_file() ? base::readBytes(entry.path().string()).value_or("") : "<folder>";
  }
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  fuzz::scratch().reset();
  for (const auto& part : fuzz::splitFiles(fuzz::asText(data, size), addressbook::kPersonFile)) {
    const bool beside = part.name.starts_with("up/") && part.name.size() > 3;
    fuzz::scratch().write(beside ? part.name.substr(3) : "bees/" + part.name, part.bytes);
  }
  const auto beside = filesBeside();
  const addressbook::AddressFolder folder(fuzz::scratch().str() + "/bees/");
  const app::AppSettings settings;

  const Loaded first = load(folder, settings);
  if (!folder.save(first.book, first.memberships) || filesBeside() != beside) std::abort();
  const Loaded second = load(folder, settings);
  if (second.book.persons.size() != first.book.persons.size() ||
      second.book.groups.size() != first.book.groups.size())
    std::abort();
  if (!folder.save(second.book, second.memberships) || filesBeside() != beside) std::abort();
  const Loaded third = load(folder, settings);
  if (!sameBook(second, third)) std::abort();

  // The contact editor's membership edits with the file's own group ids.
  if (!third.book.persons.empty()) {
    const std::string& person = third.book.persons.front().id;
    std::vector<std::string> chosen;
    for (std::size_t i = 0; i < third.book.groups.size() && i < 4; ++i) {
      const std::string& group = third.book.groups[i].id;
      folder.addGroupMember(group, person);
      (void)folder.isGroupMember(group, person, true);
      folder.removeGroupMember(group, person, true);
      if (i % 2 == 0) chosen.push_back(group);
    }
    folder.setPersonGroups(third.book.groups, person, chosen);
    folder.setPersonGroups(third.book.groups, person, {});
    if (filesBeside() != beside) std::abort();
  }
  return 0;
}
