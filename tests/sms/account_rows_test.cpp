/*
 * Tests sms::AccountRows, a list of account rows over one CarrierSessions. Rows are built as
 * SmsAccount values in the order {State, CarrierType, UserId, Password, Session}, and rows of one
 * carrier type share that carrier's single session. AccountRows checks rows as they are added and
 * keeps track of the one row whose session is under test, even as rows are swapped and removed. It
 * maps session reports back to that row and stores complete rows to an ini file, with the
 * passwords going to the secret store. In these tests carrier type 0 is skt() and type 2 is
 * chollian().
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "base/ini.h"
#include "base/secret.h"
#include "keyring/secrets.h"
#include "sms/account_rows.h"
#include "support/scripted_page.h"
#include "sms/skt_session.h"

namespace {

// Each test gets a fresh ManualHost and sessions built from the default portals. The pointer
// equality checks below rely on forCarrierType returning the same session on every call.
class AccountRowsTest : public ::testing::Test {
 protected:
  smstest::ManualHost host;
  sms::CarrierSessions sessions{host, sms::PortalConfig::defaults()};
  sms::CarrierSession* skt() { return sessions.forCarrierType(0); }
  sms::CarrierSession* chollian() { return sessions.forCarrierType(2); }
};

// addRow refuses a carrier type that some row already has, so row 0 with type 0 blocks a second
// type 0 row. setCarrier makes no such check.
TEST_F(AccountRowsTest, TheEmptyRowAddsOneRowPerCarrierButExistingRowsMayShareOne) {
  sms::AccountRows rows({{1, 0, "skt-a", "pw", skt()}}, sessions);
  EXPECT_FALSE(rows.addRow(0, "skt-b", "pw")) << "a second SK Telecom row through the empty row";
  // The id loses its surrounding spaces, and only the first 30 of the 40 password bytes are kept.
  EXPECT_TRUE(rows.addRow(2, "  천리안아이디  ", std::string(40, 'p')));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.rows()[1].Account.UserId, "천리안아이디");
  EXPECT_EQ(rows.rows()[1].Account.Password, std::string(30, 'p')) << "cut to 30 bytes";
  EXPECT_EQ(rows.rows()[1].Account.Session, chollian());

  rows.setCarrier(1, 0);
  EXPECT_EQ(rows.rows()[1].Account.Session, skt()) << "two SK Telecom rows share its one session";
  EXPECT_FALSE(rows.addRow(7, "x", "y"));
}

// Rows 0 and 1 both use skt(), so a report from that session must be mapped to the row actually
// under test, not to the first row that shares it.
TEST_F(AccountRowsTest, TheTestedRowGetsTheCountEvenWhenAnEarlierRowSharesItsSession) {
  sms::AccountRows rows({{1, 0, "first", "pw1", skt()}, {0, 0, "second", "pw2", skt()}, {0, 2, "", "", chollian()}},
                        sessions);
  // Row 1 starts its test while row 0 shares its session. Until the session reports, the count
  // reads "0" and the link reads Connecting.
  ASSERT_EQ(rows.startTest(1), sms::TestStart::Started);
  EXPECT_EQ(rows.countText(1), "0");
  EXPECT_EQ(rows.linkOf(1), sms::LinkState::Connecting);
  // Only one test runs at a time, whichever row asks.
  EXPECT_EQ(rows.startTest(0), sms::TestStart::Busy);
  EXPECT_EQ(rows.testingSession(), skt());

  // A report from any session other than the tested one is ignored and yields nullopt.
  EXPECT_EQ(rows.testReported(*chollian(), 5), std::nullopt) << "not the session being tested";
  skt()->UserId = "second";
  skt()->iAvailable = 17;
  // The report returns the tested row's index, 1, and ends the test.
  EXPECT_EQ(rows.testReported(*skt(), 17), 1u);
  EXPECT_FALSE(rows.busy());
  EXPECT_EQ(rows.countText(1), "17");
  EXPECT_EQ(rows.linkOf(1), sms::LinkState::Connected);
  EXPECT_EQ(rows.countText(0), "-") << "the session now holds the second account";
  EXPECT_EQ(rows.linkOf(0), sms::LinkState::Disconnected);
  // Only row 1 holds a count, so the total is 17.
  EXPECT_EQ(rows.totalAvailable(), 17);

  // Row 2 has an empty id and password, so it cannot start a test.
  EXPECT_EQ(rows.startTest(2), sms::TestStart::Incomplete);
  rows.setUserId(2, "chol");
  rows.setPassword(2, "pw");
  ASSERT_EQ(rows.startTest(2), sms::TestStart::Started);
  // testEnded also returns the tested row's index. With no count reported, row 2 goes back to
  // Disconnected.
  EXPECT_EQ(rows.testEnded(*chollian()), 2u);
  EXPECT_EQ(rows.linkOf(2), sms::LinkState::Disconnected);
  EXPECT_FALSE(rows.busy());
}

TEST_F(AccountRowsTest, SwapAndRemoveFollowTheRowUnderTest) {
  sms::AccountRows rows({{0, 0, "a", "1", skt()}, {0, 2, "b", "2", chollian()}, {0, 0, "c", "3", skt()}}, sessions);
  ASSERT_EQ(rows.startTest(2), sms::TestStart::Started);
  // The tested row moves with the swap, from index 2 to index 0.
  rows.swap(2, 0);
  EXPECT_EQ(rows.testingRow(), 0u);
  // remove returns the sessions of the removed rows. Removing index 1 leaves the tested row 0 in
  // place.
  EXPECT_EQ(rows.remove({1}), std::vector<sms::CarrierSession*>{chollian()});
  EXPECT_EQ(rows.testingRow(), 0u);
  rows.swap(0, 1);
  EXPECT_EQ(rows.testingRow(), 1u);
  // Index 1 given twice removes one row. The two rows sharing skt() give that session back once,
  // and removing the tested row ends the test.
  EXPECT_EQ(rows.remove({0, 1, 1}), std::vector<sms::CarrierSession*>{skt()}) << "each session once";
  EXPECT_FALSE(rows.busy());
  EXPECT_EQ(rows.size(), 0u);
}

TEST_F(AccountRowsTest, StoreWritesCompleteRowsKeepsPasswordsAsTypedAndDropsStaleKeys) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("account_rows_" + std::to_string(::getpid()) + ".ini")).string();
  base::IniFile ini(path);
  // Four old rows are written first, so the test can see store() lower Count and delete Account2
  // and Account3.
  ini.writeInteger("SMS", "Count", 4);
  for (int i = 0; i < 4; ++i) ini.writeString("SMS", "Account" + std::to_string(i), base::encodeSecret("0|old|pw"));

  sms::AccountRows rows({{1, 0, "skt", "old", skt()}, {3, 2, "chol", "pw", chollian()}}, sessions);
  rows.setPassword(0, "*starts-with-star");
  rows.setUserId(1, "chol");  // unchanged: keeps its state
  ASSERT_TRUE(rows.addRow(1, "kt-without-password", ""));
  // store() returns only the rows that have both an id and a password. The row added without a
  // password is left out.
  const std::vector<sms::SmsAccount> stored = rows.store(ini);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].Password, "*starts-with-star");
  EXPECT_EQ(stored[0].State, 1) << "a connected row stays connected";
  EXPECT_EQ(stored[1].State, 0) << "a send waiting in the compose window does not survive";
  EXPECT_EQ(ini.readInteger("SMS", "Count", -1), 2);
  // The file keeps carrier and id; the passwords are in the secret store.
  EXPECT_EQ(base::decodeSecret(ini.readString("SMS", "Account0")), "0|skt|");
  EXPECT_EQ(base::decodeSecret(ini.readString("SMS", "Account1")), "2|chol|");
  // The secret store is keyed by kind, user id and the carrier type as text.
  EXPECT_EQ(keyring::secrets().lookup({keyring::SecretKind::SmsPassword, "skt", "0"}), "*starts-with-star");
  EXPECT_EQ(keyring::secrets().lookup({keyring::SecretKind::SmsPassword, "chol", "2"}), "pw");
  EXPECT_FALSE(ini.hasKey("SMS", "Account2"));
  EXPECT_FALSE(ini.hasKey("SMS", "Account3"));
  EXPECT_EQ(rows.size(), 3u) << "the row without a password stays while the window is open";
}

// Each known type joins a portal from the config with a fixed path. Type 3 has no site and yields
// an empty string.
TEST(CarrierSites, EachCarrierHasItsAccountPage) {
  const sms::PortalConfig portals{"https://skt.test", "https://msg.skt.test", "https://chol.test", "https://login.chol.test",
                                  "https://kt.test",  "https://login.kt.test", "https://m.kt.test", "https://zone.kt.test"};
  EXPECT_EQ(sms::carrierSiteUrl(0, portals),
            "https://skt.test/normal.do?serviceId=S_CERT0001&viewId=V_CERT0000&UP_CD=INIT&SiteCd=est");
  EXPECT_EQ(sms::carrierSiteUrl(1, portals), "https://login.kt.test/wamui/MemSelectMemberType.do?domainNameCd=2");
  EXPECT_EQ(sms::carrierSiteUrl(2, portals), "https://chol.test/chol_sms_new.php?returl=cash");
  EXPECT_EQ(sms::carrierSiteUrl(3, portals), "");
}

}  // namespace
