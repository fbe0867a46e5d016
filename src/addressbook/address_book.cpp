#include "addressbook/address_book.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <iterator>
#include <set>

#include "app/settings.h"
#include "base/fields.h"
#include "base/files.h"
#include "base/text.h"

namespace addressbook {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string digitsOnly(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (isDigit(c)) digits += c;
  return digits;
}

double numberOr0(std::string_view text) {
  double value = 0;
  if (!base::parseDouble(text, value) || !std::isfinite(value)) return 0;
  return value;
}

// "registered" as the shortest decimal text that reads back to the same time.
std::string generalFormat(double value) { return base::formatShortest(value); }

bool isMembershipFileName(std::string_view name) {
  return base::startsWith(name, "gr") && (base::endsWith(name, ".dat") || base::endsWith(name, ".~dat"));
}

// A group's membership file is named after its id.  An id that is not a
// plain file name ("../x", "a/b") would put that file outside the book, so
// such a group has no membership file.
bool hasMembershipFile(std::string_view groupId) { return base::isPlainFileName(groupId); }

bool sameId(std::string_view a, std::string_view b) { return base::equalsIgnoreCaseAscii(a, b); }

// Creates the folder, which must not exist yet.
bool makeFreshFolder(const std::string& fresh) {
  const std::size_t slash = fresh.rfind('/');
  if (slash != std::string::npos && slash > 0 && !base::makeDirectories(fresh.substr(0, slash))) return false;
  return ::mkdir(fresh.c_str(), 0700) == 0 && ::chmod(fresh.c_str(), 0700) == 0;
}

std::string withoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

AddressBook& sharedBook() {
  static AddressBook book;
  return book;
}

// ------------------------------------------------------------ fields

std::string fitField(std::string_view text, std::size_t width) {
  std::string clean(text);
  for (char& c : clean)
    if (c == '|' || c == '\r' || c == '\n') c = ' ';
  return base::cutToCp949Width(clean, width);
}

std::vector<std::string> charactersCp949Lacks(std::string_view text) {
  std::vector<std::string> lacking;
  for (const std::string& ch : base::characters(text)) {
    if (ch == "?" || base::cp949Lossy(ch) == ch) continue;
    if (std::find(lacking.begin(), lacking.end(), ch) == lacking.end()) lacking.push_back(ch);
  }
  return lacking;
}

std::string allTextOf(const AddressPerson& p) {
  return p.name + p.mobile + p.phone1 + p.phone2 + p.fax + p.address + p.position + p.company +
         p.email + p.comment + p.homepage;
}

AddressPerson parsePersonLine(std::string_view line) {
  std::string rest(line);
  AddressPerson p;
  p.id = base::takeField("|", rest);
  p.name = base::cutToCp949Width(base::takeField("|", rest), kNameWidth);
  p.mobile = base::cutToCp949Width(base::takeField("|", rest), kNumberWidth);
  p.phone1 = base::cutToCp949Width(base::takeField("|", rest), kNumberWidth);
  p.phone2 = base::cutToCp949Width(base::takeField("|", rest), kNumberWidth);
  p.fax = base::cutToCp949Width(base::takeField("|", rest), kNumberWidth);
  p.address = base::cutToCp949Width(base::takeField("|", rest), kAddressWidth);
  p.email = base::cutToCp949Width(base::takeField("|", rest), kEmailWidth);
  p.registered = numberOr0(base::takeField("|", rest));
  p.comment = base::cutToCp949Width(base::takeField("|", rest), kCommentWidth);
  p.mapX = numberOr0(base::takeField("|", rest));
  p.mapY = numberOr0(base::takeField("|", rest));
  p.position = base::cutToCp949Width(base::takeField("|", rest), kPositionWidth);
  p.company = base::cutToCp949Width(base::takeField("|", rest), kCompanyWidth);
  p.homepage = base::cutToCp949Width(rest, kHomepageWidth);
  return p;
}

std::string formatPersonLine(const AddressPerson& p) {
  const std::string fields[] = {
      fitField(p.id, 1000),
      fitField(p.name, kNameWidth),
      fitField(p.mobile, kNumberWidth),
      fitField(p.phone1, kNumberWidth),
      fitField(p.phone2, kNumberWidth),
      fitField(p.fax, kNumberWidth),
      fitField(p.address, kAddressWidth),
      fitField(p.email, kEmailWidth),
      generalFormat(p.registered),
      fitField(p.comment, kCommentWidth),
      base::format("%.0f", std::isfinite(p.mapX) ? p.mapX : 0.0),
      base::format("%.0f", std::isfinite(p.mapY) ? p.mapY : 0.0),
      fitField(p.position, kPositionWidth),
      fitField(p.company, kCompanyWidth),
      fitField(p.homepage, kHomepageWidth),
  };
  std::string line = fields[0];
  for (std::size_t i = 1; i < std::size(fields); ++i) line += "|" + fields[i];
  return line;
}

AddressGroup parseGroupLine(std::string_view line) {
  std::string rest(line);
  AddressGroup g;
  g.id = base::takeField("|", rest);
  g.name = base::cutToCp949Width(rest, kGroupNameWidth);
  return g;
}

std::string formatGroupLine(const AddressGroup& g) {
  return fitField(g.id, 1000) + "|" + fitField(g.name, kGroupNameWidth);
}

// ------------------------------------------------------------ numbers

std::string normaliseNumber(std::string_view text) {
  std::string t = base::replaceFirst(std::string(text), "원", "");
  t = base::replaceFirst(t, "-", "");
  if (t.empty()) return "0";
  const bool international = base::startsWith(base::trim(t), "+82");
  std::string kept;
  for (char c : t)
    if (isDigit(c) || c == '.') kept += c;
  if (kept == ".") kept.clear();
  if (international && base::startsWith(kept, "82")) {
    kept.erase(0, 2);
    if (!base::startsWith(kept, "0")) kept.insert(0, "0");
  }
  return kept;
}

std::string normalisePhone(std::string_view text) {
  std::string n = normaliseNumber(text);
  return n == "0" ? std::string() : n;
}

std::string formatPhone(std::string_view text) {
  const std::string d = digitsOnly(text);
  if (d.empty()) return {};
  const std::size_t n = d.size();
  std::vector<int> groups;
  if (d[0] != '0') {
    if (n == 4) groups = {3, 1};
    else if (n == 7) groups = {3, 4};
    else if (n == 8) groups = {4, 4};
  } else if (base::startsWith(d, "02")) {
    if (n == 3) groups = {2, 1};
    else if (n == 6) groups = {2, 3, 1};
    else if (n == 9) groups = {2, 3, 4};
    else if (n == 10) groups = {2, 4, 4};
  } else if (n >= 2 && d[1] == '1') {
    if (n == 4) groups = {3, 1};
    else if (n == 7) groups = {3, 3, 1};
    else if (n == 10) groups = {3, 3, 4};
    else if (n == 11) groups = {3, 4, 4};
  } else {
    if (n == 3) groups = {3};
    else if (n == 6) groups = {3, 3};
    else if (n == 9) groups = {3, 2, 4};
    else if (n == 10) groups = {3, 3, 4};
    else if (n == 11) groups = {3, 4, 4};
  }
  if (groups.empty()) return std::string(text);
  std::string out;
  std::size_t at = 0;
  for (int size : groups) {
    if (!out.empty()) out += '-';
    out += d.substr(at, size);
    at += size;
  }
  return out;
}

std::vector<std::string> idsOf(const std::vector<AddressPerson>& persons) {
  std::vector<std::string> ids;
  for (const AddressPerson& p : persons) ids.push_back(p.id);
  return ids;
}

std::vector<std::string> idsOf(const std::vector<AddressGroup>& groups) {
  std::vector<std::string> ids;
  for (const AddressGroup& g : groups) ids.push_back(g.id);
  return ids;
}

// ------------------------------------------------------------ lookups

std::pair<int, int> findPersonByNumbers(const std::vector<std::string>& numbers,
                                        const std::vector<AddressPerson>& persons, int skip) {
  std::vector<std::string> wanted;
  for (const std::string& n : numbers) wanted.push_back(normalisePhone(base::trim(n)));
  for (std::size_t i = 0; i < persons.size(); ++i) {
    if (int(i) == skip) continue;
    const AddressPerson& p = persons[i];
    const std::string held[] = {normalisePhone(p.mobile), normalisePhone(p.phone1),
                                normalisePhone(p.phone2), normalisePhone(p.fax)};
    for (std::size_t k = 0; k < wanted.size(); ++k) {
      if (wanted[k].empty()) continue;
      for (const std::string& h : held)
        if (h == wanted[k]) return {int(k), int(i)};
    }
  }
  return {-1, -1};
}

const AddressPerson* findPersonByNumber(const std::vector<AddressPerson>& persons, std::string_view number) {
  const std::string wanted = normalisePhone(number);
  if (wanted.empty()) return nullptr;
  for (const AddressPerson& p : persons)
    for (const std::string* held : {&p.mobile, &p.phone1, &p.phone2, &p.fax})
      if (normalisePhone(*held) == wanted) return &p;
  return nullptr;
}

std::string findNameByNumber(const std::vector<AddressPerson>& persons, std::string_view number) {
  const AddressPerson* p = findPersonByNumber(persons, number);
  return p ? p->name : std::string();
}

const AddressPerson* findPersonByEmail(const std::vector<AddressPerson>& persons, std::string_view email) {
  if (email.empty()) return nullptr;
  for (const AddressPerson& p : persons)
    if (p.email == email) return &p;
  return nullptr;
}

std::string findMobileByEmail(const std::vector<AddressPerson>& persons, std::string_view email) {
  const AddressPerson* p = findPersonByEmail(persons, email);
  return p ? p->mobile : std::string();
}

std::string findMobileByEmail(std::string_view email) { return findMobileByEmail(sharedBook().persons, email); }

// ------------------------------------------------------------ the folder

AddressFolder::AddressFolder(std::string path) : path_(base::withTrailingSlash(path)) {}

AddressFolder AddressFolder::inProgramFolder(const std::string& programFolder) {
  return AddressFolder(base::joinPath(programFolder, "bees"));
}

bool AddressFolder::ensureExists() const { return base::makeDirectories(path_); }
std::string AddressFolder::personFile() const { return path_ + kPersonFile; }
std::string AddressFolder::groupFile() const { return path_ + kGroupFile; }

std::string AddressFolder::membershipFile(std::string_view groupId, bool working) const {
  return path_ + std::string(groupId) + (working ? ".~dat" : ".dat");
}

std::vector<std::string> AddressFolder::members(std::string_view groupId, bool working) const {
  std::vector<std::string> ids;
  if (!hasMembershipFile(groupId)) return ids;
  const auto lines = base::readLines(membershipFile(groupId, working));
  if (!lines) return ids;
  for (const std::string& line : *lines) {
    const std::string id = base::trim(line);
    if (!id.empty()) ids.push_back(id);
  }
  return ids;
}

bool AddressFolder::isGroupMember(std::string_view groupId, std::string_view personId, bool working) const {
  const std::vector<std::string> ids = members(groupId, working);
  return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) { return sameId(id, personId); });
}

bool AddressFolder::addGroupMember(std::string_view groupId, std::string_view personId) const {
  if (!hasMembershipFile(groupId) || personId.empty()) return false;
  std::vector<std::string> ids = members(groupId, true);
  if (std::any_of(ids.begin(), ids.end(), [&](const std::string& id) { return sameId(id, personId); }))
    return true;
  ids.emplace_back(personId);
  return base::writeLines(membershipFile(groupId, true), ids);
}

bool AddressFolder::removeGroupMember(std::string_view groupId, std::string_view personId, bool working) const {
  const std::string file = membershipFile(groupId, working);
  if (!hasMembershipFile(groupId) || !base::fileExists(file)) return true;
  std::vector<std::string> ids = members(groupId, working);
  const auto found =
      std::find_if(ids.begin(), ids.end(), [&](const std::string& id) { return sameId(id, personId); });
  if (found == ids.end()) return true;
  ids.erase(found);
  return ids.empty() ? base::removeFile(file) : base::writeLines(file, ids);
}

bool AddressFolder::setPersonGroups(const std::vector<AddressGroup>& groups, std::string_view personId,
                                    const std::vector<std::string>& groupIds) const {
  bool ok = true;
  for (const AddressGroup& g : groups) {
    if (!hasMembershipFile(g.id)) continue;
    const bool wanted = std::find(groupIds.begin(), groupIds.end(), g.id) != groupIds.end();
    if (!wanted) {
      ok = removeGroupMember(g.id, personId, false) && ok;
      continue;
    }
    std::vector<std::string> ids = members(g.id, false);
    if (std::none_of(ids.begin(), ids.end(), [&](const std::string& id) { return sameId(id, personId); })) {
      ids.emplace_back(personId);
      ok = base::writeLines(membershipFile(g.id, false), ids) && ok;
    }
  }
  return ok;
}

void AddressFolder::sweepStaleTemporaries() const {
  // A save killed half-way leaves a temporary book beside the book.
  const std::string folder = withoutSlash(path_);
  base::sweepStaleTemporaries(folder);
  base::sweepStaleTemporaries(base::parentFolder(folder));
}

void AddressFolder::load(AddressBook& book, const app::AppSettings& settings) const {
  sweepStaleTemporaries();
  book.groups.clear();
  if (const auto lines = base::readLines(groupFile())) {
    for (const std::string& line : *lines) {
      AddressGroup g = parseGroupLine(line);
      if (!base::trim(g.id).empty()) book.groups.push_back(std::move(g));
    }
  }
  book.persons.clear();
  if (ensureExists()) syncOwnRecord(personFile(), settings);
  if (const auto lines = base::readLines(personFile())) {
    for (const std::string& line : *lines) {
      if (base::trim(line).empty()) continue;
      book.persons.push_back(parsePersonLine(line));
    }
  }
}

Memberships AddressFolder::loadMemberships(const std::vector<AddressGroup>& groups) const {
  Memberships memberships;
  for (const AddressGroup& g : groups) {
    std::vector<std::string> ids = members(g.id, false);
    if (!ids.empty()) memberships[g.id] = std::move(ids);
  }
  return memberships;
}

bool AddressFolder::save(const AddressBook& book, const Memberships& memberships) const {
  const std::string folder = withoutSlash(path_);
  // The whole book is written into a folder of the temporary files' naming
  // beside it, so that a save killed half-way leaves a folder the next start
  // recognises as stale and removes.
  const std::string fresh = base::temporaryNameFor(folder);
  base::removeDirectoryTree(folder + ".new");  // where older versions wrote it
  if (!makeFreshFolder(fresh)) return false;
  const std::string freshSlash = base::withTrailingSlash(fresh);

  // Files the book does not own (left by other versions or tools) go along;
  // one that cannot be written fails the save, or it would be lost with the
  // old folder.
  bool ok = true;
  for (const std::string& name : base::listFiles(path_)) {
    if (name == kPersonFile || name == kGroupFile || isMembershipFileName(name)) continue;
    if (base::isTemporaryName(name)) continue;
    if (const auto bytes = base::readBytes(path_ + name)) ok = ok && base::writeBytesAtomic(freshSlash + name, *bytes);
  }

  std::vector<std::string> personLines, groupLines;
  for (const AddressPerson& p : book.persons) personLines.push_back(formatPersonLine(p));
  for (const AddressGroup& g : book.groups) groupLines.push_back(formatGroupLine(g));
  ok = ok && base::writeLines(freshSlash + kPersonFile, personLines) &&
       base::writeLines(freshSlash + kGroupFile, groupLines);
  std::set<std::string> personIds;
  for (const AddressPerson& p : book.persons) personIds.insert(p.id);
  for (const AddressGroup& g : book.groups) {
    const auto found = memberships.find(g.id);
    if (found == memberships.end() || !hasMembershipFile(g.id)) continue;
    std::vector<std::string> ids;
    for (const std::string& id : found->second)
      if (personIds.count(id) && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    if (!ids.empty()) ok = ok && base::writeLines(freshSlash + g.id + ".dat", ids);
  }
  if (!ok) {
    base::removeDirectoryTree(fresh);
    return false;
  }

  const std::string parent = base::parentFolder(folder);
  // A parent folder that cannot be flushed fails the save, though the new
  // book is in place: it may not outlive a power cut.
  if (!base::directoryExists(folder)) {
    if (::rename(fresh.c_str(), folder.c_str()) != 0) return false;
    return base::syncDirectory(parent);
  }
  if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0) {
    const bool flushed = base::syncDirectory(parent);
    base::removeDirectoryTree(fresh);  // the old book now lives there
    return flushed;
  }
  // A file system without the exchange: the new files replace the old ones
  // one by one (each rename is atomic), then stale membership files go.
  std::set<std::string> written;
  for (const std::string& name : base::listFiles(freshSlash)) {
    written.insert(name);
    if (::rename((freshSlash + name).c_str(), (path_ + name).c_str()) != 0) ok = false;
  }
  for (const std::string& name : base::listFiles(path_))
    if (isMembershipFileName(name) && !written.count(name)) base::removeFile(path_ + name);
  base::removeDirectoryTree(fresh);
  return ok;
}

bool syncOwnRecord(const std::string& personFile, const app::AppSettings& settings) {
  std::vector<std::string> lines = base::readLines(personFile).value_or(std::vector<std::string>{});
  const std::string marker = std::string(kOwnId) + "|" + kOwnName;
  const auto found = std::find_if(lines.begin(), lines.end(),
                                  [&](const std::string& line) { return base::contains(line, marker); });
  AddressPerson own;
  if (found != lines.end()) {
    own = parsePersonLine(*found);
  } else {
    own.registered = base::now();
  }
  own.id = kOwnId;
  own.name = kOwnName;
  own.mobile = normalisePhone(settings.cellPhone);
  own.phone1 = normalisePhone(settings.myPhone);
  own.address = settings.myAddress;
  own.email.clear();
  if (found == lines.end() || !settings.mapX.empty()) {
    own.mapX = numberOr0(settings.mapX);
    own.mapY = numberOr0(settings.mapY);
  } else {
    own.mapX = own.mapY = 0;
  }
  const std::string line = formatPersonLine(own);
  if (found != lines.end()) {
    if (*found == line) return false;
    *found = line;
  } else {
    while (!lines.empty() && base::trim(lines.back()).empty()) lines.pop_back();
    lines.push_back(line);
  }
  return base::writeLines(personFile, lines);
}

void loadAddressBook(const std::string& programFolder, const app::AppSettings& settings) {
  AddressFolder::inProgramFolder(programFolder).load(sharedBook(), settings);
}

}  // namespace addressbook
