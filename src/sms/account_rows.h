// The account settings' working copy of the stored portal accounts: one row
// per account with its test-connection state.  The rows become the stored
// list (and the run's account list) only when the settings are confirmed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sms/accounts.h"

namespace base {
class IniFile;
}

namespace sms {

// Carrier types in the order of the carrier list: 0 SK Telecom, 1 KT, 2 Chollian.
inline constexpr int kCarrierTypeCount = 3;
std::string carrierTypeName(int carrierType);

// The carrier's own page for its accounts (identity check, member type,
// SMS sign-up); empty for an unknown type.
std::string carrierSiteUrl(int carrierType, const PortalConfig& portals);

struct AccountRow {
  bool Connecting = false;  // a test connection of this row is running
  int Reported = -1;        // the free count this row's test reported; -1: none yet
  SmsAccount Account;
};

enum class LinkState { Disconnected, Connecting, Connected };

// How the account grid shows a row's link: a symbol, and the hint over it.
struct LinkMark {
  const char* symbol;
  const char* hint;
};
LinkMark linkMark(LinkState state);

enum class TestStart {
  Started,
  Busy,       // another test is running
  NoSession,  // the carrier cannot be used yet
  Incomplete  // the row has no id or no password
};

class AccountRows {
 public:
  AccountRows(const std::vector<SmsAccount>& accounts, const CarrierSessions& sessions);

  const std::vector<AccountRow>& rows() const { return Rows; }
  std::size_t size() const { return Rows.size(); }

  // A carrier chosen below the last row: a new row for it with the id and
  // password typed there (trimmed, at most 30 bytes each), unless a row of
  // that carrier exists.  True when added.
  bool addRow(int carrierType, const std::string& userId, const std::string& password);
  void setCarrier(std::size_t row, int carrierType);
  void setUserId(std::size_t row, const std::string& userId);
  // Only for a password the user typed: the text is taken as it is, even
  // when it begins with "*".
  void setPassword(std::size_t row, const std::string& password);
  void swap(std::size_t a, std::size_t b);
  // Removes the rows and answers their sessions (each once), to be closed.
  std::vector<CarrierSession*> remove(std::vector<std::size_t> rows);

  // "남은문자": the count of the row's own login, "0" while it is being
  // tested, "-" when there is none.
  std::string countText(std::size_t row) const;
  LinkState linkOf(std::size_t row) const;

  // The test connection: marks the row; the caller then logs the session in.
  TestStart startTest(std::size_t row);
  bool busy() const { return Testing.has_value(); }
  CarrierSession* testingSession() const;
  std::optional<std::size_t> testingRow() const { return Testing; }
  // The session of the running test reported its count: the tested row is
  // connected with it, other rows of that session no longer are.  Answers
  // the row; nothing when the session is not the one being tested.
  std::optional<std::size_t> testReported(const CarrierSession& session, int count);
  // The test failed or was given up: the row is no longer connecting.
  std::optional<std::size_t> testEnded(const CarrierSession& session);
  // Free messages left over every session.
  int totalAvailable() const;

  // Writes the rows with an id and a password to [SMS] (stale keys removed)
  // and answers them as the run's new account list; a row keeps its
  // connection state.
  std::vector<SmsAccount> store(base::IniFile& ini) const;

 private:
  CarrierSession* sessionOf(int carrierType) const { return Sessions.forCarrierType(carrierType); }

  const CarrierSessions& Sessions;
  std::vector<AccountRow> Rows;
  std::optional<std::size_t> Testing;
};

}  // namespace sms
