/*
 * Checks the video list helpers by their results: "key=singer|title|code|time" lines parsed into
 * VideoEntry values, CP949 list files with CRLF endings, list file names, continuous-play indexes,
 * new keys, sorting and row swaps, required fields and display titles. The later tests check site
 * addresses taken from DAYBOOK_VIDEO_SITE and default lists fetched from a local HTTP server named
 * by DAYBOOK_WEB_BASE, with the bundled list as the fallback. ScopedEnv and ListServer are
 * scope-bound, so each test's environment variables and server are undone when its block ends.
 */
#include "media/video_list.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "base/files.h"
#include "base/text.h"
#include "support/cache_fixtures.h"

namespace {

using media::VideoEntry;

// Builds an entry with only key, singer and title set; code and time stay empty, so it suits tests
// of keys and titles only.
VideoEntry song(std::string key, std::string singer = {}, std::string title = {}) {
  VideoEntry e;
  e.key = std::move(key);
  e.singer = std::move(singer);
  e.title = std::move(title);
  return e;
}

// Duration is minutes*60 + seconds + 1, and an unreadable part counts as zero: "3:30" gives
// 180+30+1 = 211, "4" gives 241, "3:xx" gives 181. Minutes that overflow or are negative also
// count as zero, so "99999999999:1" gives 0+1+1 = 2 and "-3:10" gives 0+10+1 = 11.
TEST(VideoList, DurationIsMinutesAndSecondsPlusOne) {
  const struct {
    const char* time;
    int duration;
  } cases[] = {{"3:30", 211}, {"4", 241}, {"0:59", 60}, {"", 1},
               {"abc", 1},     {"3:xx", 181}, {" 2 : 05 ", 126}, {"99999999999:1", 2}, {"-3:10", 11}};
  for (const auto& c : cases) EXPECT_EQ(media::durationOf(c.time), c.duration) << c.time;
}

TEST(VideoList, LineGivesFieldsWithoutLeadingBlanks) {
  // The key is everything before "=", and the remaining four fields are split at "|" in the order
  // singer, title, code, time; duration is derived from the time text.
  auto e = media::parseListLine("mv00001=가수|제목|abc|3:30");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->key, "mv00001");
  EXPECT_EQ(e->singer, "가수");
  EXPECT_EQ(e->title, "제목");
  EXPECT_EQ(e->code, "abc");
  EXPECT_EQ(e->time, "3:30");
  EXPECT_EQ(e->duration, 211);

  // Leading blanks are dropped from each field, but a middle field keeps its trailing blank ("  가수
  // " becomes "가수 "). The last field loses its trailing blanks too, so "  4  " becomes "4".
  e = media::parseListLine("k1=  가수 |  제목|  abc|  4  ");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->singer, "가수 ");
  EXPECT_EQ(e->title, "제목");
  EXPECT_EQ(e->code, "abc");
  EXPECT_EQ(e->time, "4");
  EXPECT_EQ(e->duration, 241);

  // Keys and fields are cut to their CP949 widths without splitting a character.
  e = media::parseListLine("mv000012345=" + std::string(60, 'x') + "가|t|" + std::string(30, 'c') + "|1:00");
  ASSERT_TRUE(e);
  // "mv000012345" is cut to its first seven characters, the key width.
  EXPECT_EQ(e->key, "mv00001");
  EXPECT_EQ(e->code.size(), media::kCodeWidth);
  // The singer field keeps all 60 'x' plus the whole Korean character rather than half of it.
  EXPECT_EQ(e->singer, std::string(60, 'x') + "가");

  // A cut that ends in blanks leaves none, as the next read of the saved line would.
  e = media::parseListLine("k=s|t|c|3:53" + std::string(16, '\t') + "x");
  ASSERT_TRUE(e);
  // Sixteen tabs after "3:53" push the cut inside the blanks; the trailing tabs are then removed,
  // leaving "3:53".
  EXPECT_EQ(e->time, "3:53");
}

TEST(VideoList, BlankLinesAndShortLinesNeverBreakTheList) {
  // Empty and blank-only lines are skipped. A line without "=" or "|" still becomes an entry, with
  // empty fields after the ones present, so five input lines give three entries.
  const auto list = media::parseList({"", "   ", "a=b|c|d|1:00", "onlykey", "k=s|t"});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].key, "onlykey");
  EXPECT_EQ(list[1].code, "");
  EXPECT_EQ(list[2].title, "t");
  EXPECT_EQ(list[2].code, "");
}

// A written list is CP949 bytes with one CRLF-terminated line per entry. Reading it back restores
// the UTF-8 text and recomputes durations ("3:05" gives 186).
TEST(VideoList, FileRoundTripIsCp949WithCrLf) {
  testsupport::TempFolder dir;
  const std::vector<VideoEntry> entries = {
      {"mv00001", "김광석", "서른 즈음에", "abc", "4:43", 284},
      {"mv00002", "Singer", "Title", "x_y-Z", "3:05", 186}};
  const std::string path = dir.file("mylist.lst");
  ASSERT_TRUE(media::writeListFile(path, entries));
  const auto bytes = base::readBytes(path);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, base::utf8ToCp949("mv00001=김광석|서른 즈음에|abc|4:43\r\nmv00002=Singer|Title|x_y-Z|3:05\r\n"));
  const auto back = media::readListFile(path);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0].title, "서른 즈음에");
  EXPECT_EQ((*back)[1].duration, 186);
  // A missing file gives an empty result rather than an empty list.
  EXPECT_FALSE(media::readListFile(dir.file("missing.lst")));
}

// The proposed name is "mylist.lst", then "mylistN.lst" for the lowest free N from 2 up. With
// mylist, mylist2 and mylist4 present, the gap at 3 is taken.
TEST(VideoList, ProposedNameTakesTheFirstFreeNumber) {
  testsupport::TempFolder dir;
  EXPECT_EQ(media::proposedListName(dir.path()), "mylist.lst");
  base::writeBytesAtomic(dir.file("mylist.lst"), "");
  EXPECT_EQ(media::proposedListName(dir.path()), "mylist2.lst");
  base::writeBytesAtomic(dir.file("mylist2.lst"), "");
  base::writeBytesAtomic(dir.file("mylist4.lst"), "");
  EXPECT_EQ(media::proposedListName(dir.path()), "mylist3.lst");
  base::writeBytesAtomic(dir.file("notes.txt"), "");
  // Only ".lst" files are listed, in name order; notes.txt is left out.
  EXPECT_EQ(media::listFileNames(dir.path()),
            (std::vector<std::string>{"mylist.lst", "mylist2.lst", "mylist4.lst"}));
}

TEST(VideoList, TypedListNamesStayInTheProgramFolder) {
  const struct {
    const char* typed;
    const char* name;
  } cases[] = {{"mylist5.lst", "mylist5.lst"}, {"노래", "노래.lst"},   {"/tmp/x/a.LST", "a.LST"},
               {"..\\..\\b", "b.lst"},          {"../", ""},          {"  ", ""}};
  // A typed name loses any folder part, whether written with "/" or "\\", and gains ".lst" unless
  // it already ends in ".lst" in any letter case. A name that is empty after this gives "".
  for (const auto& c : cases) EXPECT_EQ(media::listFileNameOf(c.typed), c.name) << c.typed;
}

TEST(VideoList, ContinuousPlayWrapsAroundAndBadIndexesFallBack) {
  // Three entries, starting at the first: the fourth expiry plays the first again.
  int current = 0;
  std::vector<int> played;
  // Starting at index 0 with three entries, the sequence is 1, 2, then it wraps to 0, then 1.
  for (int expiry = 0; expiry < 4; ++expiry) played.push_back(current = media::nextIndex(current, 3));
  EXPECT_EQ(played, (std::vector<int>{1, 2, 0, 1}));
  // An empty list has no next index (-1), and an index past the end restarts at 0.
  EXPECT_EQ(media::nextIndex(0, 0), -1);
  EXPECT_EQ(media::nextIndex(7, 3), 0);
  // validIndex keeps an index that is in range and otherwise falls back to 0, or to -1 when the
  // list is empty.
  EXPECT_EQ(media::validIndex(5, 3), 0);
  EXPECT_EQ(media::validIndex(-1, 3), 0);
  EXPECT_EQ(media::validIndex(2, 3), 2);
  EXPECT_EQ(media::validIndex(0, 0), -1);
}

// A new key is "mv" plus a five-digit number one above the largest number among keys starting with
// "mv". An empty list starts at mv00001; "mv00007" leads to "mv00008".
TEST(VideoList, NewKeysFollowTheLargestNumber) {
  std::vector<VideoEntry> entries;
  EXPECT_EQ(media::nextEntryKey(entries), "mv00001");
  entries.push_back(song("mv00007"));
  entries.push_back(song("song1"));  // keys from other lists do not count
  entries.push_back(song("mv00003"));
  EXPECT_EQ(media::nextEntryKey(entries), "mv00008");
  entries.push_back(song("mvxyz"));  // no number: counts as 0
  EXPECT_EQ(media::nextEntryKey(entries), "mv00008");
}

std::vector<std::string> titles(const std::vector<VideoEntry>& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e.title);
  return out;
}

// Sorting compares text without regard to letter case, so "Apple" precedes "banana", and the
// Korean title sorts after the Latin ones. The flag selects ascending (true) or descending
// (false).
TEST(VideoList, SortingAndDragging) {
  std::vector<VideoEntry> list = {{"1", "b", "banana", "", "4:00", 241},
                                  {"2", "A", "Apple", "", "0:30", 31},
                                  {"3", "c", "cherry", "", "10", 601},
                                  {"4", "가수", "가나다", "", "2:00", 121}};
  media::sortEntries(list, media::SortColumn::Title, true);
  EXPECT_EQ(titles(list), (std::vector<std::string>{"Apple", "banana", "cherry", "가나다"}));
  media::sortEntries(list, media::SortColumn::Title, false);
  EXPECT_EQ(titles(list), (std::vector<std::string>{"가나다", "cherry", "banana", "Apple"}));
  media::sortEntries(list, media::SortColumn::Time, true);
  // Time sorts by the derived duration (31, 121, 241, 601), not by the time text, where "10" would
  // come before "2:00".
  EXPECT_EQ(titles(list), (std::vector<std::string>{"Apple", "가나다", "banana", "cherry"}));
  media::sortEntries(list, media::SortColumn::Singer, false);
  EXPECT_EQ(titles(list), (std::vector<std::string>{"가나다", "cherry", "banana", "Apple"}));

  // A drop exchanges the two rows; the others keep their places.
  EXPECT_TRUE(media::swapEntries(list, 0, 3));
  EXPECT_EQ(titles(list), (std::vector<std::string>{"Apple", "cherry", "banana", "가나다"}));
  // A swap is refused when both rows are the same or either row has no entry; the list is then
  // unchanged.
  EXPECT_FALSE(media::swapEntries(list, 1, 1));
  EXPECT_FALSE(media::swapEntries(list, 1, 4));  // a row with no entry
  EXPECT_FALSE(media::swapEntries(list, -1, 0));
}

TEST(VideoList, FirstMissingFieldInOrder) {
  std::vector<VideoEntry> list = {{"1", "s", "t", "c", "1:00", 61}, {"2", "s", "", "", "", 0}};
  // Entries are checked in order, and within an entry the fields are checked in column order. The
  // second entry's title, column 2, is reported first, with its own message.
  auto missing = media::firstMissingField(list);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->entry, 1);
  EXPECT_EQ(missing->column, 2);
  EXPECT_EQ(missing->message, "제목을 입력하세요.");
  list[1].title = "t";
  list[1].code = "c";
  // With title and code filled in, the empty time is the next gap reported; once time is set,
  // nothing is missing.
  EXPECT_EQ(media::firstMissingField(list)->message, "재생길이(분:초)를 입력하세요.");
  list[1].time = "2";
  EXPECT_FALSE(media::firstMissingField(list));
}

TEST(VideoList, ItemAndSaveTitles) {
  // The list item and the save title both read "[singer] title". The save title drops the brackets
  // when one part is empty and is empty when both are.
  EXPECT_EQ(media::songItemText(song("k", "가수", "제목")), "[가수] 제목");
  EXPECT_EQ(media::saveTitle(song("k", "가수", "제목")), "[가수] 제목");
  EXPECT_EQ(media::saveTitle(song("k", "", "제목")), "제목");
  EXPECT_EQ(media::saveTitle(song("k", "가수", "")), "가수");
  EXPECT_EQ(media::saveTitle(song("k", "", "")), "");
}

// Sets an environment variable for the lifetime of the object. The destructor restores the earlier
// value, or unsets the variable when there was none before.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name passed in must outlive the object; the tests pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

// Site addresses are built on the base URL from DAYBOOK_VIDEO_SITE. The search text is trimmed,
// then percent-encoded as UTF-8 with spaces as %20.
TEST(VideoList, SiteAddressesAreEncoded) {
  ScopedEnv site("DAYBOOK_VIDEO_SITE", "http://127.0.0.1:9/");
  EXPECT_EQ(media::watchUrl("abc"), "http://127.0.0.1:9/watch?v=abc");
  EXPECT_EQ(media::searchUrl(" 서른 즈음에 김광석 "),
            "http://127.0.0.1:9/results?search_query=%EC%84%9C%EB%A5%B8%20%EC%A6%88%EC%9D%8C%EC%97%90%20"
            "%EA%B9%80%EA%B4%91%EC%84%9D");
  // An empty search gives the site root with no query.
  EXPECT_EQ(media::searchUrl(""), "http://127.0.0.1:9/");
  // The video id is percent-encoded inside the embed path, so "&" becomes %26.
  EXPECT_EQ(media::embedUrl("a&b"), "http://127.0.0.1:9/embed/a%26b?autoplay=1");
  // A blank id gives the blank page; an id containing a quote must not let a script tag into the
  // player page.
  EXPECT_EQ(media::playerPage(" "), media::kBlankPage);
  EXPECT_TRUE(base::contains(media::playerPage("abc"), "<iframe id=\"player\" src=\"http://127.0.0.1:9/embed/abc?autoplay=1\""));
  EXPECT_FALSE(base::contains(media::playerPage("x\"><script>"), "<script>"));
}

// Serves a fixed body and status at /program/movietime.dat on a loopback port chosen by the
// system, with the listen loop on its own thread.
class ListServer {
 public:
  ListServer(std::string body, int status) {
    server_.Get("/program/movietime.dat", [status, body](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, "text/plain");
    });
    // Binding happens before the thread starts, so the port is known as soon as the constructor
    // returns and base() can be called at once.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  // stop() ends the listen loop so that join() can return; the order matters.
  ~ListServer() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Every bundled entry must have a code and a duration over one minute.
TEST(VideoList, DefaultListComesFromTheServerElseTheBundle) {
  const auto bundled = media::bundledVideoList();
  ASSERT_FALSE(bundled.empty());
  for (const auto& e : bundled) {
    EXPECT_FALSE(e.code.empty()) << e.title;
    EXPECT_GT(e.duration, 60) << e.title;
  }
  {
    // The server sends CP949 text with a trailing blank line; that line is skipped, leaving one
    // entry whose "2:00" gives a duration of 121.
    ListServer server(base::utf8ToCp949("s1=서버 가수|서버 노래|srv01|2:00\r\n\r\n"), 200);
    ScopedEnv web("DAYBOOK_WEB_BASE", server.base());
    const auto list = media::loadDefaultVideoList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].title, "서버 노래");
    EXPECT_EQ(list[0].duration, 121);
  }
  // An HTML body sent with status 200, and a valid list sent with status 404, both lead to the
  // bundled list.
  for (const auto& [body, status] : {std::pair<std::string, int>{"<html>missing</html>", 200},
                                     std::pair<std::string, int>{"s1=a|b|c|1:00", 404}}) {
    ListServer server(body, status);
    ScopedEnv web("DAYBOOK_WEB_BASE", server.base());
    EXPECT_EQ(media::loadDefaultVideoList().size(), bundled.size()) << body;
  }
}

TEST(VideoList, UserListIsReadFromTheProgramFolder) {
  testsupport::TempFolder dir;
  // An empty server base makes the default list the bundled one, so the fallback size is known.
  ScopedEnv web("DAYBOOK_WEB_BASE", "");
  ASSERT_TRUE(media::writeListFile(dir.file("mylist.lst"), {{"mv00001", "가수", "제목", "abc", "3:30", 211}}));
  EXPECT_EQ(media::loadVideoList(dir.path(), "mylist.lst").size(), 1u);
  const auto bundledSize = media::bundledVideoList().size();
  EXPECT_EQ(media::loadVideoList(dir.path(), "").size(), bundledSize);
  EXPECT_EQ(media::loadVideoList(dir.path(), "gone.lst").size(), bundledSize);
  // A name that is empty, missing, or reaches outside the folder falls back to the bundled list
  // instead of being read.
  EXPECT_EQ(media::loadVideoList(dir.path(), "../mylist.lst").size(), bundledSize);
}

}  // namespace
