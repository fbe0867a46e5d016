// The mail watch against a real Dovecot over TLS, and the alarm conditions.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>

#include "base/datetime.h"
#include "base/files.h"
#include "base/text.h"
#include "support/dovecot_server.h"
#include "mail/imap_client.h"
#include "mail/mail_list.h"
#include "mail/mail_view.h"
#include "mail/mail_watch.h"
#include "support/time_zone.h"

namespace {

// EVP_EncodeBlock writes four characters for each started group of three bytes, then a closing
// NUL, hence the +1. For example, nine input bytes need 4*3+1 = 13 bytes; the call returns 12, and
// the string is cut to that.
std::string base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(n);
  return out;
}

// Every byte, ASCII or not, is written as =XX in upper-case hex (0xC0 becomes =C0); this is valid
// Q-encoding because any byte may be escaped.
std::string qEncode(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) out += base::format("=%02X", c);
  return out;
}

// RFC 5322 date of a local time `daysAgo` days before now.
std::string mailDate(double daysAgo) {
  // daysAgo is in days, so 0.01 is 864 seconds. The result is written in the process's local zone
  // with its numeric offset (%z).
  const time_t t = time(nullptr) - static_cast<time_t>(daysAgo * 86400);
  char buf[64];
  std::tm tm{};
  localtime_r(&t, &tm);
  strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S %z", &tm);
  return buf;
}

std::string message(const std::string& from, const std::string& subject, const std::string& date) {
  // Builds a minimal message with CRLF line ends and a blank line before the body. from and
  // subject are inserted as given, so callers pass text that is already encoded.
  return "From: " + from + "\r\nTo: user@gmail.com\r\nSubject: " + subject + "\r\nDate: " + date +
         "\r\nMessage-ID: <" + std::to_string(rand()) + "@example.com>\r\n\r\nbody\r\n";
}

// Each test gets a fresh Dovecot under a per-process temporary folder, an account pointing at it,
// and the Asia/Seoul zone. The CA variable lets the client accept the server's certificate.
class MailWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("daybook-mail-" + std::to_string(getpid()));
    // Clears anything a run with the same process id may have left behind.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "cache");
    server_ = std::make_unique<testsupport::DovecotServer>((root_ / "dovecot").string());
    setenv("DAYBOOK_CA_FILE", server_->caFile().c_str(), 1);
    account_.url = server_->url();
    account_.user = testsupport::DovecotServer::kUser;
    account_.password = testsupport::DovecotServer::kPassword;
    account_.timeoutSeconds = 5;
  }
  void TearDown() override {
    server_.reset();
    unsetenv("DAYBOOK_CA_FILE");
    std::filesystem::remove_all(root_);
  }
  std::string cache() const { return (root_ / "cache").string(); }
  std::string cacheFile(const char* name) const { return base::joinPath(cache(), name); }

  std::filesystem::path root_;
  std::unique_ptr<testsupport::DovecotServer> server_;
  mail::ImapAccount account_;
  // Built with the fixture, before SetUp runs, so local times in the messages and in the cache use
  // this zone for the whole test.
  testsupport::ScopedTimeZone zone_{"Asia/Seoul"};
};

TEST_F(MailWatchTest, FirstCheckMarksTodaysUnreadHotAndDecodesEveryCharset) {
  const std::string euc = base::utf8ToCp949("세미나 안내");
  // Messages 1 to 3 are unread and at most 0.03 days (43 minutes) old. Their names and subjects
  // use UTF-8, EUC-KR and ks_c_5601-1987 encoded words in B and Q forms. The last argument of
  // addMessage is the seen flag, as message 5 shows.
  server_->addMessage("1", message("=?UTF-8?B?" + base64("김철수") + "?= <kim@example.com>",
                                   "=?UTF-8?B?" + base64("오늘 회의") + "?=", mailDate(0.01)), false);
  server_->addMessage("2", message("=?EUC-KR?Q?" + qEncode(base::utf8ToCp949("이영희")) + "?= <lee@corp.co.kr>",
                                   "=?euc-kr?B?" + base64(euc) + "?=", mailDate(0.02)), false);
  server_->addMessage("3", message("\"Park \\\"P|J\\\" Minsu\" <park@example.org>",
                                   "=?ks_c_5601-1987?B?" + base64(base::utf8ToCp949("견적서 송부")) + "?=",
                                   mailDate(0.03)), false);
  server_->addMessage("4", message("old@example.com", "Two days old", mailDate(2.1)), false);
  server_->addMessage("5", message("read@example.com", "Already read", mailDate(0.04)), true);

  // Code 0 is success. The next test shows that a refused login gives -2 and every other failure
  // -1.
  ASSERT_EQ(mail::resultCode(mail::checkMailbox(account_, cache())), 0);
  mail::MailList list = mail::loadMailList(cache(), {}, {});
  ASSERT_EQ(list.entries.size(), 5u);
  std::map<std::string, mail::MailEntry> by;
  for (const auto& e : list.entries) by[e.senderAddress] = e;
  EXPECT_EQ(by["kim@example.com"].senderName, "김철수");
  EXPECT_EQ(by["kim@example.com"].subject, "오늘 회의");
  EXPECT_EQ(by["lee@corp.co.kr"].senderName, "이영희");
  EXPECT_EQ(by["lee@corp.co.kr"].subject, "세미나 안내");
  EXPECT_EQ(by["park@example.org"].subject, "견적서 송부");
  // The | in the name comes back as the full-width ｜, because mails.dat separates fields with |
  // (see the lines written in the rules test).
  EXPECT_EQ(by["park@example.org"].senderName, "Park \"P｜J\" Minsu");
  EXPECT_TRUE(by["kim@example.com"].hot);
  EXPECT_TRUE(by["lee@corp.co.kr"].hot);
  EXPECT_TRUE(by["park@example.org"].hot);
  EXPECT_FALSE(by["old@example.com"].hot) << "two days old";
  EXPECT_FALSE(by["read@example.com"].hot) << "seen";
  EXPECT_TRUE(by["read@example.com"].seen);
  // Dates are day counts: 0.01 days is 14.4 minutes, and the 1/1440 tolerance is one minute.
  EXPECT_NEAR(by["kim@example.com"].date, base::now() - 0.01, 1.0 / 1440);
  // Every line of mails.dat reads back: a "|" in a name cannot split it.
  auto lines = base::splitLines(*base::readBytes(cacheFile(mail::kMailsFile)));
  EXPECT_EQ(lines.size(), 5u);
  for (const auto& l : lines) EXPECT_TRUE(mail::parseMailsLine(l)) << l;

  // A second check sees the same unread mails but marks none of them hot and writes no hot file;
  // the new file still holds three lines.
  ASSERT_EQ(mail::resultCode(mail::checkMailbox(account_, cache())), 0);
  EXPECT_FALSE(base::fileExists(cacheFile(mail::kHotFile))) << "reported once per run";
  list = mail::loadMailList(cache(), {}, {});
  for (const auto& e : list.entries) EXPECT_FALSE(e.hot) << e.senderAddress;
  EXPECT_EQ(base::splitLines(*base::readBytes(cacheFile(mail::kNewFile))).size(), 3u);
}

TEST_F(MailWatchTest, FailuresWriteNothingAndOnlyARefusedLoginIsMinusTwo) {
  server_->addMessage("1", message("kim@example.com", "hello", mailDate(0.01)), false);
  mail::ImapAccount wrong = account_;
  wrong.password = "wrong";
  // A wrong password is reported as -2, and nothing is written to the cache.
  EXPECT_EQ(mail::resultCode(mail::checkMailbox(wrong, cache())), -2);
  EXPECT_FALSE(base::fileExists(cacheFile(mail::kMailsFile)));

  // Without the CA file the server's certificate is not accepted, and the check fails with -1, not
  // -2.
  unsetenv("DAYBOOK_CA_FILE");
  EXPECT_EQ(mail::resultCode(mail::checkMailbox(account_, cache())), -1) << "untrusted certificate";
  setenv("DAYBOOK_CA_FILE", server_->caFile().c_str(), 1);

  mail::ImapAccount byName = account_;
  // Same server reached by name: the certificate has to match localhost as well as 127.0.0.1.
  byName.url = base::replaceAll(account_.url, "127.0.0.1", "localhost");
  EXPECT_EQ(mail::resultCode(mail::checkMailbox(byName, cache())), 0) << "the certificate names localhost too";

  server_->stop();
  EXPECT_EQ(mail::resultCode(mail::checkMailbox(account_, cache())), -1) << "stopped server";
  mail::ImapAccount badUrl = account_;
  // A URL with another scheme fails the same way as an unreachable server.
  badUrl.url = "http://127.0.0.1:1";
  EXPECT_EQ(mail::resultCode(mail::checkMailbox(badUrl, cache())), -1);
}

TEST_F(MailWatchTest, DeleteMovesToTheTrashMailbox) {
  // "keep" was flagged \Deleted by another client: only our message may go.
  server_->addMessage("1", message("a@example.com", "keep", mailDate(0.01)), true);
  // In Maildir, adding T after S flags the message \Deleted, as another client could. An expunge
  // of every deleted message after the move would therefore also remove "keep".
  std::filesystem::rename(server_->maildir() + "/cur/1:2,S", server_->maildir() + "/cur/1:2,ST");
  server_->addMessage("2", message("b@example.com", "delete me", mailDate(0.02)), false);
  mail::InboxSnapshot inbox;
  ASSERT_TRUE(mail::fetchInbox(account_, inbox).ok());
  ASSERT_EQ(inbox.messages.size(), 2u);
  std::uint32_t uid = 0;
  for (const auto& m : inbox.messages)
    if (m.subject == "delete me") uid = m.uid;
  // The move is refused when the given UIDVALIDITY differs from the mailbox's, so UIDs from an
  // older snapshot are not applied.
  EXPECT_FALSE(mail::moveToTrash(account_, inbox.uidValidity + 1, {uid}).ok()) << "another UIDVALIDITY";
  ASSERT_TRUE(mail::moveToTrash(account_, inbox.uidValidity, {uid}).ok());
  ASSERT_TRUE(mail::fetchInbox(account_, inbox).ok());
  ASSERT_EQ(inbox.messages.size(), 1u);
  EXPECT_EQ(inbox.messages[0].subject, "keep");
  // The trash mailbox (modified UTF-7 on disk) now holds the message.
  bool found = false;
  // Maildir++ keeps each folder as a dot-prefixed directory, and & starts a modified UTF-7 run.
  // The trash folder is therefore the one whose name starts with ".&", and its cur and new folders
  // are searched for the moved message.
  for (const auto& d : std::filesystem::directory_iterator(server_->maildir()))
    if (d.path().filename().string().rfind(".&", 0) == 0)
      for (const char* sub : {"cur", "new"})
        for (const auto& f : std::filesystem::directory_iterator(d.path() / sub))
          found = found || base::contains(*base::readBytes(f.path().string()), "delete me");
  EXPECT_TRUE(found);
}

TEST(HeaderTextTest, KoreanCharsetsReadAsCp949AndAnyLengthIsSafe) {
  // Each pair is a raw header and its decoded text. Several spellings of the Korean charsets
  // decode, including one with an RFC 2231 language suffix (*ko). Plain text stays as it is, and
  // so does an encoded word that lacks its closing ?=.
  const std::pair<std::string, std::string> cases[] = {
      {"=?ks_c_5601-1987?B?sei5zsH2?=", "김민지"},
      {"=?EUC-KR?B?sei5zsH2?= 님", "김민지 님"},
      {"=?euc-kr*ko?Q?=C0=BA=C7=E0?=", "은행"},
      {"=?euckr?B?sei5zsH2?=", "김민지"},
      {"=?euc-kr*ko no end", "=?euc-kr*ko no end"},
      {"plain text", "plain text"},
  };
  for (const auto& [raw, decoded] : cases) EXPECT_EQ(mail::decodeHeaderText(raw), decoded) << raw;
  // A server may send a header of any length after the charset's start.
  const std::string endless = "=?euc-kr*" + std::string(200000, 'a');
  EXPECT_EQ(mail::decodeHeaderText(endless), endless);
}

TEST(MailRulesTest, SubjectDomainAndKnownSenders) {
  mail::MailAlarmRules rules;
  rules.subjectOn = rules.domainOn = true;
  rules.include = {"세미나", "Offer"};
  rules.exclude = {"취소"};
  rules.domains = {"corp.co.kr"};
  struct Case {
    const char* subject;
    const char* address;
    bool reserved;
  } cases[] = {
      {"세미나 안내", "x@example.com", true},
      {"세미나 취소 안내", "x@example.com", false},
      {"special OFFER", "x@example.com", true},  // ASCII case ignored in subjects
      {"  ", "x@example.com", false},
      {"hello", "kim@corp.co.kr", true},
      {"hello", "kim@CORP.co.kr", false},  // domains compare case-sensitively
      {"hello", "boss@example.com", true},  // known sender wins
  };
  std::string dir = (std::filesystem::temp_directory_path() / ("daybook-rules-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  std::string mails;
  int uid = 1;
  for (const Case& c : cases) {
    mail::MailEntry e;
    e.uidValidity = 7;
    // UIDs run from 1 to 7 in case order, so the hot file's 7:1, 7:2 and 7:7 name the first,
    // second and last cases.
    e.uid = uid++;
    e.subject = c.subject;
    e.senderAddress = c.address;
    e.date = 46000;
    mails += mail::mailsLine(e) + "\r\n";
  }
  // Two lines that do not parse: one with no fields, and one whose fourth field is not a number.
  // Both must be skipped.
  mails += "garbage line\r\n7:99=0|a|b|not-a-number|s\r\n";
  base::writeBytesAtomic(base::joinPath(dir, mail::kMailsFile), mails);
  base::writeBytesAtomic(base::joinPath(dir, mail::kHotFile), "7:1\r\n7:2\r\n7:7\r\n");
  auto lookup = [](std::string_view a) -> std::optional<std::string> {
    if (a == "boss@example.com") return "사장님";
    return std::nullopt;
  };
  mail::MailList list = mail::loadMailList(dir, rules, lookup);
  ASSERT_EQ(list.entries.size(), std::size(cases)) << "unreadable lines are skipped";
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(list.entries[i].reserved, cases[i].reserved) << cases[i].subject << " " << cases[i].address;
  EXPECT_EQ(list.entries.back().senderName, "사장님");
  // Of the hot uids 1, 2 and 7, uid 2 is ruled out by its exclude word, which leaves two new
  // reserved mails.
  EXPECT_EQ(list.newReservedCount, 2) << "hot 1 and 7 are reserved, hot 2 is not";

  // Without a lookup, reserved is worked out from the rules alone, so the known sender's mail
  // loses it.
  mail::refreshMailFlags(list.entries, rules);
  EXPECT_FALSE(list.entries.back().reserved) << "refreshing leaves the address book out";

  ASSERT_TRUE(mail::saveAlarmRules(dir, rules));
  // Reloaded with the last flag false, so the domain rule stays off even for a listed domain.
  mail::MailAlarmRules back = mail::loadAlarmRules(dir, true, false);
  EXPECT_EQ(back.include, rules.include);
  EXPECT_EQ(back.exclude, rules.exclude);
  EXPECT_EQ(back.domains, rules.domains);
  EXPECT_FALSE(mail::matchesDomainRule(back, "kim@corp.co.kr")) << "domain rule off";
  EXPECT_FALSE(mail::matchesSubjectRule(mail::MailAlarmRules{}, "세미나")) << "no include file, no match";
  // The argument is in minutes: 10 gives 600000 ms, while zero and negative values fall back to
  // one minute.
  EXPECT_EQ(mail::checkIntervalMs(0), 60'000);
  EXPECT_EQ(mail::checkIntervalMs(-5), 60'000);
  EXPECT_EQ(mail::checkIntervalMs(10), 600'000);
  std::filesystem::remove_all(dir);
}

// What the mail list window takes, in which order, and under which title.
TEST(MailListViewTest, NotificationFormRemembersNewMailsAndSortsBySign) {
  auto entry = [](std::uint32_t uid, const char* subject, const char* address, double date, bool hot, bool reserved) {
    mail::MailEntry e;
    e.uidValidity = 3;
    e.uid = uid;
    e.subject = subject;
    e.senderAddress = address;
    e.date = date;
    e.hot = hot;
    e.reserved = reserved;
    return e;
  };
  // The dates 46000.5, 46001.5 and 45999.5 put the entries in the order 2, 1, 3, newest first.
  // Only entry 1 is reserved; entries 1 and 3 are hot.
  std::vector<mail::MailEntry> shared = {entry(1, "b 회의", "Kim@x.com", 46000.5, true, true),
                                         entry(2, "A 소식", "lee@x.com", 46001.5, false, false),
                                         entry(3, "c 안내", "ad@x.com", 45999.5, true, false)};
  mail::MailListView full(mail::MailListForm::Full);
  full.fill(shared);
  auto subjects = [](const mail::MailListView& v) {
    std::vector<std::string> out;
    for (const auto& e : v.entries()) out.push_back(e.subject);
    return out;
  };
  EXPECT_EQ(full.title(), " 전체 메일 - 3통");
  EXPECT_EQ(subjects(full), (std::vector<std::string>{"A 소식", "b 회의", "c 안내"})) << "newest first";
  full.sortBy(mail::MailListView::kDateColumn);
  EXPECT_EQ(subjects(full).front(), "A 소식") << "the first click keeps newest first";
  full.sortBy(mail::MailListView::kDateColumn);
  EXPECT_EQ(subjects(full).front(), "c 안내");
  full.sortBy(mail::MailListView::kSubjectColumn);
  EXPECT_EQ(subjects(full), (std::vector<std::string>{"A 소식", "b 회의", "c 안내"})) << "letter case ignored";
  full.sortBy(mail::MailListView::kSenderColumn);
  EXPECT_EQ(full.entries().front().senderAddress, "ad@x.com");
  // Only "b" is reserved, and it sorts after the unreserved entries.
  full.sortBy(mail::MailListView::kReservedColumn);
  EXPECT_EQ(full.entries().back().subject, "b 회의");
  // Entries are removed by uidValidity:uid key; all three go, so the count drops to 0.
  full.remove({"3:1", "3:2", "3:3"});
  EXPECT_EQ(full.title(), " 전체 메일 - 0통");

  // A later check no longer marks 1 and 3 new; the window keeps them.
  mail::MailListView note(mail::MailListForm::Notification);
  // The notification form shows only hot entries, here 1 and 3.
  note.fill(shared);
  EXPECT_EQ(note.title(), " 새 예약메일 - 2통");
  for (auto& e : shared) e.hot = false;
  shared[1].hot = true;
  // The refill adds entry 2 and keeps 1 and 3, even though they are no longer hot in the shared
  // list; every entry shown stays marked hot.
  note.fill(shared);
  EXPECT_EQ(note.title(), " 새 예약메일 - 3통");
  for (const auto& e : note.entries()) EXPECT_TRUE(e.hot) << e.subject;

  EXPECT_EQ(mail::senderText(entry(1, "", "kim@x.com", 0, false, false)), "kim@x.com");
  mail::MailEntry named = entry(1, "", "kim@x.com", 0, false, false);
  named.senderName = "김철수";
  EXPECT_EQ(mail::senderText(named), "\"김철수\" <kim@x.com>");
  // 46000.5 is noon of that day: the fraction of the day count is the time of day.
  EXPECT_EQ(mail::mailDateText(46000.5), "2025.12.09 12:00:00");
}

}  // namespace

namespace {

// XOAUTH2 with a token of the Google stand-in, which Dovecot checks at the
// stand-in's user-info endpoint.
TEST(MailXoauth2Test, StandinTokenSignsInAndAnExpiredOneIsRefused) {
  // Dovecot checks XOAUTH2 logins at this server's user-info endpoint, so a bearer token issued by
  // this server decides whether the login succeeds.
  standin::Options options;
  options.seedFile = std::string(DAYBOOK_SOURCE_DIR) + "/tools/google-standin/seed/demo-account.json";
  standin::Server google(options);
  google.start();
  const std::string root =
      (std::filesystem::temp_directory_path() / ("daybook-xoauth2-" + std::to_string(getpid()))).string();
  testsupport::DovecotServer server(root, google.baseUrl() + "/oauth2/v3/userinfo");
  // This test has no fixture, so it sets the CA variable itself and unsets it at the end.
  setenv("DAYBOOK_CA_FILE", server.caFile().c_str(), 1);
  server.addMessage("1", message("kim@example.com", "hello", mailDate(0.01)), false);

  mail::ImapAccount account;
  account.url = server.url();
  account.user = "minji.kim@gmail.com";
  account.accessToken = google.issueAccessToken();
  account.timeoutSeconds = 10;
  mail::InboxSnapshot inbox;
  const mail::ImapOutcome ok = mail::fetchInbox(account, inbox);
  EXPECT_TRUE(ok.ok()) << ok.reason << " — see " << root << "/dovecot.log";
  EXPECT_EQ(inbox.messages.size(), 1u);

  // Once expired, the same token is refused with -2. Adding a password gives -2 again, so no
  // password attempt follows a refused token.
  google.expireAccessTokens();
  EXPECT_EQ(mail::resultCode(mail::fetchInbox(account, inbox)), -2);
  account.password = testsupport::DovecotServer::kPassword;
  EXPECT_EQ(mail::resultCode(mail::fetchInbox(account, inbox)), -2) << "a refused token is never followed by a password";
  unsetenv("DAYBOOK_CA_FILE");
  server.stop();
  std::filesystem::remove_all(root);
}

}  // namespace
