/*
 * Keeps the editable list of SMS account rows and at most one row whose login is under test. Each
 * row holds a carrier type, trimmed and cut credentials, and that carrier's session. Changing a
 * row's carrier or user id resets its connection state, and swap and remove keep Testing on the
 * same row. A test runs startTest and then either testReported or testEnded, matched by session.
 * store saves the rows through saveAccounts and copies the connection states onto the rows that
 * were written.
 */
#include "sms/account_rows.h"

#include <algorithm>

#include "base/text.h"

namespace sms {
namespace {

// The text is trimmed, then cut to kAccountFieldBytes measured in CP949 width.
std::string fitted(const std::string& text) { return base::cutToCp949Width(base::trim(text), kAccountFieldBytes); }

}  // namespace

std::string carrierTypeName(int carrierType) {
  // A type outside the known range gives an empty name.
  return carrierType >= 0 && carrierType < kCarrierTypeCount ? carrierNameOf(carrierType) : std::string();
}

LinkMark linkMark(LinkState state) {
  switch (state) {
    case LinkState::Connected: return {"●", "접속됨"};
    case LinkState::Connecting: return {"◐", "접속중"};
    case LinkState::Disconnected: break;
  }
  return {"○", "접속하기"};
}

std::string carrierSiteUrl(int carrierType, const PortalConfig& portals) {
  switch (carrierType) {
    case 0: return portals.skt + "/normal.do?serviceId=S_CERT0001&viewId=V_CERT0000&UP_CD=INIT&SiteCd=est";
    case 1: return portals.ktLogin + "/wamui/MemSelectMemberType.do?domainNameCd=2";
    case 2: return portals.chollian + "/chol_sms_new.php?returl=cash";
    default: return {};
  }
}

AccountRows::AccountRows(const std::vector<SmsAccount>& accounts, const CarrierSessions& sessions)
    : Sessions(sessions) {
  for (const SmsAccount& account : accounts) Rows.push_back({false, -1, account});
}

bool AccountRows::addRow(int carrierType, const std::string& userId, const std::string& password) {
  if (carrierType < 0 || carrierType >= kCarrierTypeCount) return false;
  // Only one row per carrier type is allowed, so a second row of the same type is refused.
  if (std::any_of(Rows.begin(), Rows.end(), [&](const AccountRow& r) { return r.Account.CarrierType == carrierType; }))
    return false;
  AccountRow row;
  row.Account.CarrierType = carrierType;
  row.Account.UserId = fitted(userId);
  row.Account.Password = fitted(password);
  row.Account.Session = sessionOf(carrierType);
  Rows.push_back(std::move(row));
  return true;
}

void AccountRows::setCarrier(std::size_t row, int carrierType) {
  if (row >= Rows.size() || carrierType < 0 || carrierType >= kCarrierTypeCount) return;
  SmsAccount& account = Rows[row].Account;
  if (account.CarrierType == carrierType) return;
  account.CarrierType = carrierType;
  account.Session = sessionOf(carrierType);
  // The state and the reported count belonged to the old carrier's login, so both are reset.
  account.State = 0;
  Rows[row].Reported = -1;
}

void AccountRows::setUserId(std::size_t row, const std::string& userId) {
  if (row >= Rows.size()) return;
  const std::string id = fitted(userId);
  if (id == Rows[row].Account.UserId) return;
  Rows[row].Account.UserId = id;
  Rows[row].Account.State = 0;  // a tested login was another account's
  Rows[row].Reported = -1;
}

void AccountRows::setPassword(std::size_t row, const std::string& password) {
  if (row >= Rows.size()) return;
  // Unlike a user id change, a new password leaves the connection state as it is.
  Rows[row].Account.Password = fitted(password);
}

void AccountRows::swap(std::size_t a, std::size_t b) {
  if (a >= Rows.size() || b >= Rows.size() || a == b) return;
  std::swap(Rows[a], Rows[b]);
  // Testing keeps following the row it names.
  if (Testing == a)
    Testing = b;
  else if (Testing == b)
    Testing = a;
}

std::vector<CarrierSession*> AccountRows::remove(std::vector<std::size_t> rows) {
  // Row indices are sorted and deduplicated, then erased from last to first so that earlier
  // indices stay valid. For example, {3, 1, 3} becomes {1, 3}, and row 3 is erased before row 1.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::vector<CarrierSession*> sessions;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    const std::size_t row = *it;
    if (row >= Rows.size()) continue;
    if (CarrierSession* session = Rows[row].Account.Session;
        session && std::find(sessions.begin(), sessions.end(), session) == sessions.end())
      sessions.push_back(session);
    // A tested row below a removed one moves up: with Testing at 4, removing row 1 makes it 3.
    if (Testing == row)
      Testing.reset();
    else if (Testing && *Testing > row)
      --*Testing;
    Rows.erase(Rows.begin() + static_cast<std::ptrdiff_t>(row));
  }
  // Each session of a removed row is listed once.
  return sessions;
}

std::string AccountRows::countText(std::size_t row) const {
  if (row >= Rows.size()) return "-";
  const AccountRow& r = Rows[row];
  if (r.Connecting) return "0";
  const CarrierSession* session = r.Account.Session;
  // The session holds whichever account of its carrier logged in last.
  const bool sessionIsThisAccount = session && !r.Account.UserId.empty() && session->UserId == r.Account.UserId;
  // A connected row whose session holds its login shows the live count. Otherwise it shows the
  // count reported at its last test, and a disconnected row shows the session's count only when
  // that is positive.
  if (r.Account.State == 1 && sessionIsThisAccount) return std::to_string(session->iAvailable);
  if (r.Account.State == 1 && r.Reported >= 0) return std::to_string(r.Reported);
  if (sessionIsThisAccount && session->iAvailable > 0) return std::to_string(session->iAvailable);
  return "-";
}

LinkState AccountRows::linkOf(std::size_t row) const {
  if (row >= Rows.size()) return LinkState::Disconnected;
  if (Rows[row].Connecting) return LinkState::Connecting;
  return Rows[row].Account.State == 1 ? LinkState::Connected : LinkState::Disconnected;
}

TestStart AccountRows::startTest(std::size_t row) {
  if (Testing) return TestStart::Busy;
  if (row >= Rows.size()) return TestStart::Incomplete;
  AccountRow& r = Rows[row];
  if (!r.Account.Session) return TestStart::NoSession;
  if (r.Account.UserId.empty() || r.Account.Password.empty()) return TestStart::Incomplete;
  r.Connecting = true;
  r.Reported = -1;
  Testing = row;
  return TestStart::Started;
}

CarrierSession* AccountRows::testingSession() const { return Testing ? Rows[*Testing].Account.Session : nullptr; }

std::optional<std::size_t> AccountRows::testReported(const CarrierSession& session, int count) {
  if (!Testing || Rows[*Testing].Account.Session != &session) return std::nullopt;
  const std::size_t tested = *Testing;
  Testing.reset();
  for (std::size_t i = 0; i < Rows.size(); ++i)
    if (i != tested && Rows[i].Account.Session == &session && Rows[i].Account.State == 1) Rows[i].Account.State = 2;
  AccountRow& r = Rows[tested];
  r.Connecting = false;
  r.Reported = count;
  r.Account.State = 1;
  return tested;
}

std::optional<std::size_t> AccountRows::testEnded(const CarrierSession& session) {
  // A test that ends without a count leaves the row's State as it was.
  if (!Testing || Rows[*Testing].Account.Session != &session) return std::nullopt;
  const std::size_t tested = *Testing;
  Testing.reset();
  Rows[tested].Connecting = false;
  return tested;
}

int AccountRows::totalAvailable() const {
  int total = 0;
  // Each session is counted once, however many rows use it.
  for (const CarrierSession* session : Sessions.all()) total += session->iAvailable;
  return total;
}

std::vector<SmsAccount> AccountRows::store(base::IniFile& ini) const {
  std::vector<SmsAccount> rows;
  for (const AccountRow& r : Rows) rows.push_back(r.Account);
  std::vector<SmsAccount> written = saveAccounts(ini, rows, &Sessions);
  // saveAccounts keeps the complete rows in order; carry their connection over.
  std::size_t next = 0;
  for (const SmsAccount& row : rows) {
    if (row.UserId.empty() || row.Password.empty()) continue;
    // For example, with rows A (complete, State 1), B (no password) and C (complete, State 2), the
    // written list is A then C. A gets 1, C gets 2, and B is skipped. Any other state is written
    // as 0.
    if (next < written.size()) written[next++].State = row.State == 1 || row.State == 2 ? row.State : 0;
  }
  return written;
}

}  // namespace sms
