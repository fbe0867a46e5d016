// The stored portal accounts: [SMS] Count and Account%d of daybook.ini, each
// "carrier|id|" through the stored-secret encoding, with the password in the
// secret store (kind sms-password, the id and the carrier number).  Older
// versions kept "carrier|id|password" in the file; such a password still
// counts until the start moves it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/secret_migration.h"
#include "keyring/secrets.h"
#include "sms/portal_config.h"
#include "sms/session.h"

namespace base {
class IniFile;
}

namespace sms {

class SktSession;
class KtSession;
class KtMobileSession;
class ChollianSession;

// The carrier sessions of the run, one per carrier, shared by every account
// of that carrier: SK Telecom, KT's two portals (olleh internet and mobile,
// sharing one login) and Chollian.
class CarrierSessions {
 public:
  CarrierSessions(web::SessionHost& host, const PortalConfig& portals, const SessionTiming& timing = {});
  ~CarrierSessions();
  // Carrier type 0 SK Telecom, 1 KT (its mobile portal), 2 Chollian;
  // nothing for any other.  No account type selects the olleh internet
  // session; it serves KT accounts when asked for by name.
  CarrierSession* forCarrierType(int carrierType) const;
  SktSession& skt() const { return *Skt; }
  KtSession& ktInternet() const { return *KtInternet; }
  KtMobileSession& ktMobile() const { return *KtMobile; }
  ChollianSession& chollian() const { return *Chollian; }
  // SK Telecom, KT olleh internet, KT mobile, Chollian.
  std::vector<CarrierSession*> all() const;

 private:
  std::unique_ptr<SktSession> Skt;
  std::unique_ptr<KtSession> KtInternet;
  std::unique_ptr<KtMobileSession> KtMobile;
  std::unique_ptr<ChollianSession> Chollian;
};

struct SmsAccount {
  int State = 0;        // 0 not tried, 1 connected, 2 closed, 3 send waiting for it
  int CarrierType = 0;  // 0 SK Telecom, 1 KT (mobile portal), 2 Chollian
  std::string UserId;   // at most 30 bytes (CP949)
  std::string Password;
  CarrierSession* Session = nullptr;  // not owned
};

inline constexpr std::size_t kAccountFieldBytes = 30;

// "carrier|id|password" decoded text -> record; false when the carrier is not
// a number or the text is empty.
bool parseAccountText(const std::string& text, SmsAccount& out);
std::string accountText(const SmsAccount& account);

// Reads [SMS] in key order; undecodable or empty values are skipped.
std::vector<SmsAccount> loadAccounts(const base::IniFile& ini, const CarrierSessions* sessions,
                                      keyring::SecretStore& store = keyring::secrets());
// Writes the rows that have both an id and a password as Account0, 1, ...,
// Count as the number written, and removes every other Account%d key; the
// passwords go to `store`.  The written rows come back (with their
// sessions) as the new account list.  `passwordsKept` (when given) is false
// when the store refused a password.
std::vector<SmsAccount> saveAccounts(base::IniFile& ini, const std::vector<SmsAccount>& rows,
                                      const CarrierSessions* sessions,
                                      keyring::SecretStore& store = keyring::secrets(),
                                      bool* passwordsKept = nullptr);
keyring::SecretKey passwordKey(const SmsAccount& account);
// The portal passwords an older version kept in [SMS].
void moveAccountSecrets(base::IniFile& ini, std::vector<app::PendingSecret>& secrets);

}  // namespace sms
