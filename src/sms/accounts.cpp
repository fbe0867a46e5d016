/*
 * Builds the run's carrier sessions and moves portal accounts between the [SMS] section of the ini
 * file and the secret store. Each account line is "carrier|id|" through base::encodeSecret under
 * an AccountN key, and its password sits in the store under passwordKey. loadAccounts reads the
 * keys in number order and fills a missing password from the store. saveAccounts renumbers from
 * zero, drops stale keys and sets Count. moveAccountSecrets queues passwords still in the file and
 * rewrites their lines without them.
 */
#include "sms/accounts.h"

#include <algorithm>

#include "base/fields.h"
#include "base/ini.h"
#include "base/secret.h"
#include "base/text.h"
#include "sms/chollian_session.h"
#include "sms/kt_session.h"
#include "sms/skt_session.h"

namespace sms {
namespace {

constexpr const char* kSection = "SMS";

// Only spaces are trimmed, and all-space text gives empty; "  pw " gives first 2, last 3, so "pw".
std::string trimSpaces(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "Account<digits>" -> the number; -1 for any other key.
int accountKeyNumber(const std::string& key) {
  // Bare "Account" is rejected, and the prefix ignores case.
  if (key.size() <= 7 || !base::equalsIgnoreCaseAscii(key.substr(0, 7), "Account")) return -1;
  int n = -1;
  // Signs and spaces are refused here, and a digit run that parseInt rejects also gives -1.
  for (char c : key.substr(7))
    if (c < '0' || c > '9') return -1;
  return base::parseInt(key.substr(7), n) ? n : -1;
}

}  // namespace

CarrierSessions::CarrierSessions(web::SessionHost& host, const PortalConfig& portals, const SessionTiming& timing)
    : Skt(std::make_unique<SktSession>(host, portals, timing)),
      KtInternet(std::make_unique<KtSession>(host, portals, timing)),
      KtMobile(std::make_unique<KtMobileSession>(host, portals, timing)),
      Chollian(std::make_unique<ChollianSession>(host, portals, timing)) {
  // The two KT sessions share one portal login, so each is told of the other.
  KtInternet->setOtherKind(KtMobile.get());
  KtMobile->setOtherKind(KtInternet.get());
}

CarrierSessions::~CarrierSessions() = default;

CarrierSession* CarrierSessions::forCarrierType(int carrierType) const {
  switch (carrierType) {
    case 0: return Skt.get();
    // Type 1 maps to the mobile portal; the olleh internet session is reached only through all()
    // or ktInternet().
    case 1: return KtMobile.get();
    case 2: return Chollian.get();
    default: return nullptr;
  }
}

std::vector<CarrierSession*> CarrierSessions::all() const {
  return {Skt.get(), KtInternet.get(), KtMobile.get(), Chollian.get()};
}

bool parseAccountText(const std::string& text, SmsAccount& out) {
  // A damaged value may decode to text with a NUL byte; it ends there, as it
  // does when the account is written back.
  std::string rest = text.substr(0, text.find('\0'));
  if (rest.empty()) return false;
  const std::string carrier = base::takeField("|", rest);
  int type = 0;
  if (!base::parseInt(carrier, type)) return false;
  // out is reset only once the carrier parsed, so a failed parse leaves it untouched.
  out = {};
  out.CarrierType = type;
  // The id is the text up to the next "|"; the rest, trimmed, is the password.
  const std::size_t bar = rest.find('|');
  // The id is not trimmed; with no second "|" all of rest is the id and the password is empty,
  // while "1|abc|  pw " gives carrier 1, id "abc", password "pw".
  out.UserId = base::cutToCp949Width(rest.substr(0, bar), kAccountFieldBytes);
  out.Password = bar == std::string::npos ? std::string()
                                          : base::cutToCp949Width(trimSpaces(rest.substr(bar + 1)), kAccountFieldBytes);
  return true;
}

std::string accountText(const SmsAccount& account) {
  return base::format("%d|%s|%s", account.CarrierType, account.UserId.c_str(), account.Password.c_str());
}

keyring::SecretKey passwordKey(const SmsAccount& account) {
  // The carrier is part of the key, so one id at two carriers keeps two passwords.
  return {keyring::SecretKind::SmsPassword, account.UserId, std::to_string(account.CarrierType)};
}

namespace {

// The Account%d keys below Count that exist, in number order.  The section's
// keys are walked rather than every number below Count, which a damaged file
// may set to billions.
std::vector<std::pair<int, std::string>> accountKeys(const base::IniFile& ini) {
  const int count = ini.readInteger(kSection, "Count", 0);
  std::vector<std::pair<int, std::string>> keys;
  for (const std::string& key : ini.keys(kSection)) {
    const int n = accountKeyNumber(key);
    // The exact-spelling check drops "Account01", which parses to 1 but does not match "Account1";
    // only case may differ.
    if (n >= 0 && n < count && base::equalsIgnoreCaseAscii(key, base::format("Account%d", n))) keys.emplace_back(n, key);
  }
  std::sort(keys.begin(), keys.end());
  // After sorting, the first key of each number is kept, so "ACCOUNT1" wins over "Account1"
  // because 'C' sorts before 'c'.
  keys.erase(std::unique(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
             keys.end());
  return keys;
}

}  // namespace

void moveAccountSecrets(base::IniFile& ini, std::vector<app::PendingSecret>& secrets) {
  for (const auto& [n, key] : accountKeys(ini)) {
    SmsAccount account;
    if (!parseAccountText(base::decodeSecret(ini.readString(kSection, key)), account) || account.Password.empty())
      continue;
    // The password is queued before the line is rewritten without it.
    secrets.push_back({passwordKey(account), account.Password});
    account.Password.clear();
    ini.writeString(kSection, key, base::encodeSecret(accountText(account)));
  }
}

std::vector<SmsAccount> loadAccounts(const base::IniFile& ini, const CarrierSessions* sessions,
                                      keyring::SecretStore& store) {
  std::vector<SmsAccount> accounts;
  for (const auto& [n, key] : accountKeys(ini)) {
    SmsAccount account;
    if (!parseAccountText(base::decodeSecret(ini.readString(kSection, key)), account)) continue;
    // A password still in the file wins over the store; a missing entry leaves the password empty,
    // but the account is still listed.
    if (account.Password.empty())
      account.Password = base::cutToCp949Width(store.lookup(passwordKey(account)).value_or(""), kAccountFieldBytes);
    account.Session = sessions ? sessions->forCarrierType(account.CarrierType) : nullptr;
    accounts.push_back(std::move(account));
  }
  return accounts;
}

std::vector<SmsAccount> saveAccounts(base::IniFile& ini, const std::vector<SmsAccount>& rows,
                                      const CarrierSessions* sessions, keyring::SecretStore& store,
                                      bool* passwordsKept) {
  std::vector<SmsAccount> written;
  if (passwordsKept) *passwordsKept = true;
  for (const SmsAccount& row : rows) {
    // Keys follow written.size(), so rows [complete, incomplete, complete] become Account0 and
    // Account1.
    if (row.UserId.empty() || row.Password.empty()) continue;
    SmsAccount account = row;
    account.UserId = base::cutToCp949Width(row.UserId, kAccountFieldBytes);
    account.Password = base::cutToCp949Width(row.Password, kAccountFieldBytes);
    account.State = 0;
    account.Session = sessions ? sessions->forCarrierType(account.CarrierType) : nullptr;
    // A refused password does not stop the line being written, and the returned account keeps its
    // password.
    if (!store.store(passwordKey(account), account.Password) && passwordsKept) *passwordsKept = false;
    SmsAccount line = account;
    line.Password.clear();
    ini.writeString(kSection, base::format("Account%zu", written.size()), base::encodeSecret(accountText(line)));
    written.push_back(std::move(account));
  }
  // Keys a longer list left behind would come back at the next load.
  for (const std::string& key : ini.keys(kSection)) {
    if (!base::startsWith(base::toLowerAscii(key), "account")) continue;
    const int n = accountKeyNumber(key);
    // With two rows written, Account2, Account05 and "AccountX" (number -1) are all deleted.
    if (n < 0 || n >= static_cast<int>(written.size()) ||
        !base::equalsIgnoreCaseAscii(key, base::format("Account%d", n)))
      ini.deleteKey(kSection, key);
  }
  ini.writeInteger(kSection, "Count", static_cast<int>(written.size()));
  return written;
}

}  // namespace sms
