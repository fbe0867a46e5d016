// Every writer of the program, killed at random moments while it writes
// version B over version A.  Prints one table line per writer; fails on any
// torn or missing file, any temporary file left after the next start, and
// any set of files the start does not bring into agreement.

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <algorithm>

#include "addressbook/address_book.h"
#include "app/event_extra.h"
#include "app/settings.h"
#include "base/files.h"
#include "base/ini.h"
#include "base/text.h"
#include "diary/diary.h"
#include "kill_harness.h"
#include "mail/mail_list.h"
#include "mail/mail_watch.h"
#include "media/video_list.h"
#include "sms/sent_log.h"
#include "sync/cache_patch.h"
#include "standin.h"
#include "sync/cache_store.h"
#include "sync/google_session.h"
#include "sync/refresh.h"

namespace reliability {
namespace {

// Keeps each writer's Outcome in a function-local static, so the list exists before any test runs
// and is still alive when PrintTable's TearDown reads it; a skipped test adds no entry.
std::vector<Outcome>& outcomes() {
  static std::vector<Outcome> list;
  return list;
}

// A gtest environment whose TearDown runs once after every test has finished, so the table shows
// each writer that ran, passed or failed.
class PrintTable : public ::testing::Environment {
 public:
  void TearDown() override { std::cout << "\n" << formatTable(outcomes()) << std::flush; }
};
// Registering during static initialization makes the table print without any change to main; gtest
// takes ownership of the environment, and kTable only exists to force the call.
const auto* const kTable = ::testing::AddGlobalTestEnvironment(new PrintTable);

// DAYBOOK_KILLS sets the kills per writer; an unset, unparsable (atoi gives 0), zero or negative
// value falls back to 200, so "50" gives 50 and "abc" gives 200.
int killsPerWriter() {
  const char* text = std::getenv("DAYBOOK_KILLS");
  const int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : 200;
}

// Records the outcome before asserting, so a failing writer still gets its table line; the first
// few faults are appended to each failure message, and the last check confirms that every
// requested kill ran.
void runWriter(const Writer& writer) {
  const Outcome outcome = runKills(writer, killsPerWriter());
  outcomes().push_back(outcome);
  std::string faults;
  for (const std::string& f : outcome.faults) faults += "\n  " + f;
  EXPECT_EQ(outcome.torn, 0) << writer.name << faults;
  EXPECT_EQ(outcome.leftovers, 0) << writer.name << faults;
  EXPECT_EQ(outcome.disagreeing, 0) << writer.name << faults;
  EXPECT_EQ(outcome.kills, killsPerWriter());
}

// Text of a given size, so that a write lasts long enough to be cut.
std::string filler(const std::string& seed, std::size_t size) {
  // Appends the seed, a space, the length so far and a space until the size is reached, so the
  // text may run one chunk past it: filler("A", 5) gives "A 0 " (4 bytes), then "A 0 A 4 " (8
  // bytes).
  std::string out;
  while (out.size() < size) out += seed + " " + std::to_string(out.size()) + " ";
  return out;
}

// ------------------------------------------------------------ settings, plan.dat

void writeSettings(const Folders& f, const std::string& version) {
  // The versions differ in song list, grade and account, and 60 note keys of filler make the ini
  // long enough for a kill to land in the middle of its write.
  base::IniFile ini(f.program + "daybook.ini");
  app::AppSettings s;
  s.songList = "list-" + version + ".lst";
  s.simpleGrade = version == "A" ? 200 : 230;
  app::writeExitEnvironment(ini, s);
  app::writeAccount(ini, "minji." + version, "gmail.com");
  for (int i = 0; i < 60; ++i)
    ini.writeString("Notes", "Key" + std::to_string(i), filler("설정 " + version, 40));
  ASSERT_TRUE(app::saveSettingsFile(ini));
}

// Writer fields by position: name, prepare, write, start, no agrees check, and wholeSet, so after
// the start every file must be all A or all B; the loaded settings are discarded, since only the
// start's effect on files and its exit status count.
TEST(KilledWriter, Settings) {
  runWriter({"settings (daybook.ini)",
             [](const Folders& f) { writeSettings(f, "A"); },
             [](const Folders& f) { writeSettings(f, "B"); },
             [](const Folders& f) {
               app::AppSettings s;
               app::loadSettings(s, f.program + "daybook.ini", "gmail.com");
             },
             {},
             true});
}

// Versions differ only in count (400 against 500 entries); each long name makes the file large,
// while category cycles through 0 to 5 and lunar alternates.
void writePlan(const Folders& f, int count) {
  app::EventExtraList list;
  for (int i = 0; i < count; ++i) {
    app::EventExtra& e = list.add("event" + std::to_string(i) + "_" + std::string(40, 'x'));
    e.category = i % 6;
    e.lunar = i % 2;
    e.date = 45000 + i;
  }
  ASSERT_TRUE(list.save(f.program + "plan.dat"));
}

// The start loads plan.dat and discards the list; wholeSet demands all old or all new afterwards.
TEST(KilledWriter, PlanDat) {
  runWriter({"plan.dat",
             [](const Folders& f) { writePlan(f, 400); },
             [](const Folders& f) { writePlan(f, 500); },
             [](const Folders& f) {
               app::EventExtraList list;
               list.load(f.program + "plan.dat");
             },
             {},
             true});
}

// ------------------------------------------------------------ the cache

gsync::Json eventsAnswer(const std::string& version, int count) {
  // The version letter goes into every summary, description and the sync token, so no item of A
  // equals an item of B.
  gsync::Json items = gsync::Json::array();
  for (int i = 0; i < count; ++i)
    items.push_back({{"kind", "calendar#event"},
                     {"id", "ev" + std::to_string(i)},
                     {"summary", "일정 " + version + " " + std::to_string(i)},
                     {"description", filler(version, 60)},
                     {"start", {{"dateTime", "2026-12-13T10:00:00+09:00"}}},
                     {"end", {{"dateTime", "2026-12-13T11:00:00+09:00"}}}});
  // The sync token "token-B" is what the CachePatch check looks for to tell a patched list file.
  return {{"kind", "calendar#events"}, {"nextSyncToken", "token-" + version}, {"items", items}};
}

// Version A is a cached list file plus a year index file built from it; the patch must not leave
// the index beside a new list.
void prepareCache(const Folders& f) {
  ASSERT_TRUE(gsync::writeCacheFile(f.cache + "primary.txt", eventsAnswer("A", 80).dump(1)));
  ASSERT_TRUE(base::writeLines(f.cache + "2026.tmp", {"year index built from version A"}));
}

// Patches 100 B items in, deletes ev3 and stores token-B; with no start and no wholeSet, files are
// checked one by one and the agrees function is the only check across files.
TEST(KilledWriter, CachePatch) {
  runWriter({"cache patch",
             prepareCache,
             [](const Folders& f) {
               const gsync::Json answer = eventsAnswer("B", 100);
               const std::vector<gsync::Json> upserts(answer["items"].begin(), answer["items"].end());
               gsync::patchCachedList(f.cache, "primary", upserts, {"ev3"}, "token-B");
             },
             {},
             // A list file of the new version never goes with the old year index.
             [](const Folders& f) -> std::string {
               // The fault is the pair: the index still present while the list already holds
               // token-B; either alone, or neither, agrees.
               const bool indexed = base::fileExists(f.cache + "2026.tmp");
               const bool patched = base::readBytes(f.cache + "primary.txt")->find("token-B") != std::string::npos;
               return indexed && patched ? "the year index of the old list outlived the patch" : "";
             }});
}

// The whole download of an account from the local Google stand-in (served
// by this process's threads; the killed child talks to it over the socket).
standin::Server& standinServer() {
  static standin::Server* server = [] {
    standin::Options options;
    options.seedFile = std::string(DAYBOOK_SOURCE_DIR) + "/tools/google-standin/seed/demo-account.json";
    options.today = "2026-12-13";
    auto* s = new standin::Server(options);
    s->start();
    return s;
  }();
  return *server;
}

void downloadAccount(const Folders& f, const std::string& token) {
  gsync::GoogleSessionOptions options;
  options.cacheFolder = f.cache;
  options.config.apiBase = standinServer().baseUrl();
  options.config.tokenUrl = standinServer().baseUrl() + "/o/oauth2/token";
  gsync::GoogleSession session(options);
  gsync::TokenState& tokens = session.tokens();
  tokens.authorizationCode = "stored";
  tokens.accessToken = token;
  tokens.refreshToken = "stored-refresh";
  tokens.expiry = base::now() + 1.0 / 24;
  app::EventExtraList extras;
  gsync::CacheStoreOptions storeOptions;
  storeOptions.googleId = "minji.kim@gmail.com";
  storeOptions.myName = "김민지";
  storeOptions.extras = &extras;
  // The store is built by the session and enterChain runs inside session.run, which drives the
  // download.
  gsync::CacheStore& store = session.buildStore(storeOptions);
  session.run([&] { store.enterChain(); });
}

TEST(KilledWriter, DownloadFromTheStandin) {
#ifdef DAYBOOK_SANITIZED_BUILD
  // The stand-in serves from threads of this process; a child forked while
  // one of them holds the sanitizer allocator's lock never gets it.  The
  // plain build runs this writer.
  GTEST_SKIP() << "forks beside the stand-in's threads stall under the sanitizers";
#endif
  // Issued once in the parent, so the write child and the start child use the same access token.
  const std::string token = standinServer().issueAccessToken();
  // Version A is the empty fresh folders; the start repeats the download, which must finish
  // whatever a kill cut off, and the whole predicate stands in for byte comparison.
  runWriter({"download (stand-in)",
             [](const Folders&) {},
             [token](const Folders& f) { downloadAccount(f, token); },
             // The start loads the cache, downloading what is missing.
             [token](const Folders& f) { downloadAccount(f, token); },
             {},
             true,
             // The server's sync tokens change from run to run: a file of the
             // new version is whole when it is a complete answer.
             [](const std::string& relative, const std::string& bytes) {
               // Folder entries are always whole; the sync state file is whole when it ends with a
               // newline.
               if (relative.ends_with("/")) return true;
               if (relative.ends_with(gsync::kSyncStateFile)) return bytes.ends_with("\n");
               // Parsing without a callback and without exceptions yields a discarded value on bad
               // input, for which is_object is false, so a cut cache file counts as not whole.
               const gsync::Json json = gsync::Json::parse(gsync::fromCacheText(bytes), nullptr, false);
               return json.is_object();
             }});
}

// ------------------------------------------------------------ diary

void prepareDiary(const Folders& f) {
  // Ten days saved through the diary's own saver, each with a title line and a long body, and each
  // save asserted.
  const diary::DiaryFolder folder = diary::DiaryFolder::inProgramFolder(f.program);
  for (int d = 0; d < 10; ++d)
    ASSERT_EQ(folder.saveDay(46000 + d, "첫 줄 " + std::to_string(d) + "\n" + filler("일기", 300)),
              diary::SaveResult::Saved);
}

// Rewrites one existing day with a longer title and body; the start lists the entries.
TEST(KilledWriter, Diary) {
  runWriter({"diary",
             prepareDiary,
             [](const Folders& f) {
               diary::DiaryFolder::inProgramFolder(f.program)
                   .saveDay(46004, "고친 제목\n" + filler("고친 일기", 2000));
             },
             [](const Folders& f) { diary::DiaryFolder::inProgramFolder(f.program).entries(); },
             {},
             true});
}

// Deletes one of the ten prepared days; a kill must leave that day whole or gone.
TEST(KilledWriter, DiaryDelete) {
  runWriter({"diary delete",
             prepareDiary,
             [](const Folders& f) { diary::DiaryFolder::inProgramFolder(f.program).deleteDay(46005); },
             [](const Folders& f) { diary::DiaryFolder::inProgramFolder(f.program).entries(); },
             {},
             true});
}

// ------------------------------------------------------------ address book

addressbook::AddressBook bookVersion(int persons) {
  // The own entry comes first with fixed values; persons numbered from 1 get ids such as me00007
  // for i = 7, a mobile ending in the zero-padded number, and a registered day 45000 + i.
  addressbook::AddressBook book;
  addressbook::AddressPerson own;
  own.id = addressbook::kOwnId;
  own.name = addressbook::kOwnName;
  own.registered = 45000;
  // As the start keeps it in step with default settings.
  own.address = app::kDefaultAddress;
  own.mapX = 513068;
  own.mapY = 1108038;
  book.persons.push_back(own);
  for (int i = 1; i <= persons; ++i) {
    addressbook::AddressPerson p;
    p.id = base::format("me%05d", i);
    p.name = "사람" + std::to_string(i);
    p.mobile = "0101234" + base::format("%04d", i);
    p.address = "서울특별시 중구 " + std::to_string(i);
    p.registered = 45000 + i;
    book.persons.push_back(p);
  }
  book.groups = {{"gr00001", "가족"}, {"gr00002", "친구"}};
  return book;
}

// Odd-numbered persons join gr00001 and even ones gr00002, so 3 goes to gr00001 and 4 to gr00002;
// the same ids as bookVersion keep memberships pointing at real persons.
void saveBook(const Folders& f, int persons) {
  const addressbook::AddressFolder folder = addressbook::AddressFolder::inProgramFolder(f.program);
  addressbook::Memberships members;
  for (int i = 1; i <= persons; ++i) members[i % 2 ? "gr00001" : "gr00002"].push_back(base::format("me%05d", i));
  ASSERT_TRUE(folder.save(bookVersion(persons), members));
}

// A file of another program sits in bees/ in both versions, so a save that removes it counts as
// missing and one that cuts it counts as torn.
TEST(KilledWriter, AddressBook) {
  runWriter({"address book (bees/)",
             [](const Folders& f) {
               ASSERT_TRUE(base::makeDirectories(f.program + "bees"));
               ASSERT_TRUE(base::writeBytesAtomic(f.program + "bees/notes.txt", "다른 프로그램의 파일"));
               saveBook(f, 60);
             },
             [](const Folders& f) { saveBook(f, 80); },
             [](const Folders& f) {
               addressbook::AddressBook book;
               addressbook::AddressFolder::inProgramFolder(f.program).load(book, app::AppSettings{});
             },
             {},
             true});
}

// ------------------------------------------------------------ SMS

std::string historyProblems(const Folders& f) {
  // Returns the first problem found, or empty: each listed entry needs its .dat text file, a
  // non-empty text, and, when it has a list, at least two recipients.
  const std::string out = f.program + "smsout";
  for (const sms::HistoryEntry& e : sms::loadHistory(out)) {
    if (!base::fileExists(out + "/" + e.key + ".dat")) return e.key + " is listed without its text";
    if (e.text.empty()) return e.key + " has an empty text";
    if (e.hasList && sms::loadRecipientList(out, e.key).size() < 2) return e.key + " has a broken list";
  }
  return {};
}

// Two messages, the second with two recipients so it has a list, and one sender number.
void prepareHistory(const Folders& f) {
  const std::string out = f.program + "smsout";
  ASSERT_FALSE(sms::appendHistory(out, {"01011112222"}, 45000.5, filler("첫 문자", 80)).empty());
  ASSERT_FALSE(sms::appendHistory(out, {"01033334444", "01055556666"}, 45001.5, filler("둘째", 80)).empty());
  ASSERT_TRUE(sms::addSentFrom(f.program, "01099998888"));
}

// Appends a message with three recipients and a long text, then adds a sender number; with no
// wholeSet, only file-by-file checks and historyProblems judge the result.
TEST(KilledWriter, SmsSend) {
  runWriter({"sms send (smsout/)",
             prepareHistory,
             [](const Folders& f) {
               sms::appendHistory(f.program + "smsout", {"01077776666", "01012341234", "01043214321"}, 45002.5,
                                  filler("셋째 문자", 2000));
               sms::addSentFrom(f.program, "01022223333");
             },
             [](const Folders& f) { sms::loadHistory(f.program + "smsout"); },
             historyProblems});
}

// Deletes every entry the history loads, so B is an emptied history.
TEST(KilledWriter, SmsDelete) {
  runWriter({"sms delete (smsout/)",
             prepareHistory,
             [](const Folders& f) {
               const std::string out = f.program + "smsout";
               sms::deleteHistory(out, sms::loadHistory(out));
             },
             [](const Folders& f) { sms::loadHistory(f.program + "smsout"); },
             historyProblems});
}

// ------------------------------------------------------------ mail

mail::InboxSnapshot inbox(int count) {
  // Every message shares uidValidity 7 and gets uid i; the flag is set for each third one.
  mail::InboxSnapshot snapshot;
  snapshot.uidValidity = 7;
  for (int i = 1; i <= count; ++i)
    snapshot.messages.push_back({static_cast<std::uint32_t>(i), i % 3 == 0, "제목 " + std::to_string(i),
                                 "sender" + std::to_string(i) + "@example.com", "보낸이", 46000.5});
  return snapshot;
}

// Version A records 200 messages and B 260 with changed alarm rules; the start loads the rules and
// the list.
TEST(KilledWriter, Mail) {
  runWriter({"mail files",
             [](const Folders& f) {
               ASSERT_TRUE(mail::recordInbox(f.cache, inbox(200), 46000.6));
               ASSERT_TRUE(mail::saveAlarmRules(f.program, {true, true, {"회의"}, {"광고"}, {"example.com"}}));
             },
             [](const Folders& f) {
               mail::recordInbox(f.cache, inbox(260), 46000.7);
               mail::saveAlarmRules(f.program, {true, true, {"회의", "보고"}, {"광고", "할인"}, {"example.org"}});
             },
             [](const Folders& f) {
               const mail::MailAlarmRules rules = mail::loadAlarmRules(f.program, true, true);
               mail::loadMailList(f.cache, rules, {});
             },
             // Every new message noted as reported was offered to the notification.
             [](const Folders& f) -> std::string {
               // A missing hot or new file reads as empty, so nothing reported means no fault.
               const auto hot = base::splitLines(base::readBytes(f.cache + mail::kHotFile).value_or(""));
               const auto reported = base::splitLines(base::readBytes(f.cache + mail::kNewFile).value_or(""));
               // Keys whose number after the colon exceeds 200 are messages only in B; a key such
               // as ":230" must appear in hot.dat or the check fails.
               for (const std::string& key : reported)
                 if (std::stoi(key.substr(key.find(':') + 1)) > 200 &&
                     std::find(hot.begin(), hot.end(), key) == hot.end())
                   return key + " is noted as reported but was never in hot.dat";
               return {};
             }});
}

// ------------------------------------------------------------ video lists

std::vector<media::VideoEntry> videos(const std::string& version, int count) {
  // Ids run mv00000 upward and the singer name carries the version, so A and B differ in every
  // entry.
  std::vector<media::VideoEntry> list;
  for (int i = 0; i < count; ++i)
    list.push_back({base::format("mv%05d", i), "가수 " + version, "노래 " + std::to_string(i),
                    "code" + std::to_string(i), "3:30", 211});
  return list;
}

// The list grows from 200 to 300 entries; the start loads it by name from the program folder.
TEST(KilledWriter, VideoList) {
  runWriter({"video list (.lst)",
             [](const Folders& f) { ASSERT_TRUE(media::writeListFile(f.program + "mylist.lst", videos("A", 200))); },
             [](const Folders& f) { media::writeListFile(f.program + "mylist.lst", videos("B", 300)); },
             [](const Folders& f) { media::loadVideoList(f.program, "mylist.lst"); },
             {},
             true});
}

}  // namespace
}  // namespace reliability
