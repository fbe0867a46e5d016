// The SMS files of a program folder from one input: daybook.ini first (its
// [SMS] accounts), then sent.dat and the history folder's smsout/call.dat,
// smsout/<key>.dat and smsout/<key>.lst after "@@@ name" lines.
//  - accounts: load, the settings' rows, store, load again gives the rows;
//  - the sent-from list survives a save;
//  - history: a message appended gets a fresh key and reads back, and
//    deleting every entry touches no file outside the history folder.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "base/files.h"
#include "base/ini.h"
#include "fuzz/fuzz_support.h"
#include "sms/account_rows.h"
#include "sms/message.h"
#include "sms/recipients.h"
#include "support/scripted_page.h"
#include "sms/sent_log.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxInput = 64 * 1024;

bool sameAccounts(const std::vector<sms::SmsAccount>& a, const std::vector<sms::SmsAccount>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].CarrierType != b[i].CarrierType || a[i].UserId != b[i].UserId || a[i].Password != b[i].Password)
      return false;
  return true;
}

void checkAccounts(const std::string& iniPath) {
  smstest::ManualHost host;
  const sms::CarrierSessions sessions(host, sms::PortalConfig::defaults());
  base::IniFile ini(iniPath);
  const std::vector<sms::SmsAccount> loaded = sms::loadAccounts(ini, &sessions);
  sms::AccountRows rows(loaded, sessions);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    (void)rows.countText(i);
    (void)sms::carrierSiteUrl(rows.rows()[i].Account.CarrierType, sms::PortalConfig::defaults());
  }
  const std::vector<sms::SmsAccount> stored = rows.store(ini);
  if (!ini.save()) return;
  if (!sameAccounts(sms::loadAccounts(base::IniFile(iniPath), &sessions), stored)) std::abort();
}

void checkSentFrom(const std::string& folder) {
  const std::vector<std::string> numbers = sms::loadSentFrom(folder);
  sms::Recipients recipients;
  for (const std::string& n : numbers) recipients.add("", n);
  if (recipients.size() > sms::kMaxRecipients) std::abort();
  // (An input may make sent.dat a folder, which cannot be saved.)
  if (sms::saveSentFrom(folder, numbers) && sms::loadSentFrom(folder) != numbers) std::abort();
}

// Every file outside the history folder with its bytes.
std::map<std::string, std::string> filesOutside(const fs::path& root, const fs::path& history) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || entry.path().parent_path() == history) continue;
    files[entry.path().string()] = base::readBytes(entry.path().string()).value_or("");
  }
  return files;
}

void checkHistory(const fs::path& root) {
  const fs::path history = root / "smsout";
  const std::string folder = history.string();
  const auto before = filesOutside(root, history);
  const std::vector<sms::HistoryEntry> entries = sms::loadHistory(folder);
  for (const sms::HistoryEntry& e : entries) (void)sms::loadRecipientList(folder, e.key);

  const std::string key = sms::appendHistory(folder, {"01012345678", "0109876-5432"}, 45725.5, "안녕\n하세요");
  if (!key.empty()) {
    if (std::any_of(entries.begin(), entries.end(), [&](const sms::HistoryEntry& e) { return e.key == key; }))
      std::abort();
    const std::vector<sms::HistoryEntry> after = sms::loadHistory(folder);
    const auto added = std::find_if(after.begin(), after.end(), [&](const sms::HistoryEntry& e) { return e.key == key; });
    if (added == after.end() || added->text != "안녕\n하세요" || !added->hasList ||
        sms::loadRecipientList(folder, key).size() != 2)
      std::abort();
  }
  sms::deleteHistory(folder, sms::loadHistory(folder));
  if (filesOutside(root, history) != before) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  fuzz::writeFiles(fuzz::asText(data, size), "daybook.ini");
  const fs::path root = fuzz::scratch().path();
  checkAccounts((root / "daybook.ini").string());
  checkSentFrom(base::withTrailingSlash(root.string()));
  checkHistory(root);
  return 0;
}
