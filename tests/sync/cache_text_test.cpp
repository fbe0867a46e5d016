/*
 * Checks how received answers become cache file text, how cache files and line lists are written
 * and read back, how read failures name their file, and how Google date-time and date strings are
 * parsed under a given local time zone. toCacheText is checked by exact bytes, while
 * writeCacheFile is checked by reading its output back through readCacheJson. The time cases set
 * the process zone for each case before parsing, so the same text can give different local times.
 */
#include <gtest/gtest.h>

#include "base/files.h"
#include "base/text.h"
#include "support/cache_fixtures.h"
#include "support/time_zone.h"
#include "sync/cache_text.h"
#include "sync/google_time.h"

namespace {

using gsync::toCacheText;

// One conversion case, where name labels the case in a failure message.
struct TextCase {
  const char* name;
  std::string answer;    // UTF-8 as received
  std::string expected;  // the file's bytes
};

TEST(CacheText, WritesPiecesAsUtf8LinesKeepingTheTextOfValues) {
  // The expected values show that a line break follows each '>'. A received break and its
  // indentation after '>' fold into that one CRLF, but blanks on the same line stay, as in ">  >".
  // A leading byte-order mark and leading layout are dropped, a trailing '|' is dropped, and inner
  // LF or CRLF becomes CRLF. Non-empty text always ends with a single CRLF, and empty input stays
  // empty.
  const TextCase cases[] = {
      {"no >", "{\"a\": 1}", "{\"a\": 1}\r\n"},
      {"> then blank", "{\"d\": \"x > y\"}", "{\"d\": \"x >\r\n y\"}\r\n"},
      {"> then line break", "{\"a\": \"<b>\"}\n", "{\"a\": \"<b>\r\n\"}\r\n"},
      {"ends with >", "<a><b>", "<a>\r\n<b>\r\n"},
      {"xml one element a line", "<feed>\n  <entry>t</entry>\n</feed>",
       "<feed>\r\n<entry>\r\nt</entry>\r\n</feed>\r\n"},
      {"byte-order mark", "\xEF\xBB\xBF{\"k\": \"v\"}", "{\"k\": \"v\"}\r\n"},
      {"byte-order mark and blank", "\xEF\xBB\xBF  {}", "{}\r\n"},
      {"zero-width no-break space after > kept", "{\"d\": \"x >\xEF\xBB\xBF  y\"}",
       "{\"d\": \"x >\r\n\xEF\xBB\xBF  y\"}\r\n"},
      {"every character kept", "{\"s\": \"파티🎉 漢字 café Ωμέγα\"}",
       "{\"s\": \"파티🎉 漢字 café Ωμέγα\"}\r\n"},
      {"question mark at the start kept", "?왜 > ?뭐", "?왜 >\r\n ?뭐\r\n"},
      {"trailing bar", "a>b|", "a>\r\nb\r\n"},
      {"inner line breaks", "{\r\n \"a\": 1,\n \"b\": 2\r\n}",
       "{\r\n \"a\": 1,\r\n \"b\": 2\r\n}\r\n"},
      {"blank pieces", ">  >", ">\r\n  >\r\n"},
      {"layout before the answer", " \r\n {}", "{}\r\n"},
      {"empty", "", ""},
  };
  // The case name is streamed so that a failure shows which case broke.
  for (const TextCase& c : cases) EXPECT_EQ(toCacheText(c.answer), c.expected) << c.name;
}

TEST(CacheText, ReadsBackWhatItWrote) {
  testsupport::TempFolder folder;
  const std::string path = folder.file("x.txt");
  const std::string title = "🎉 설날 漢字 Crème brûlée ①";
  // The answer starts with a byte-order mark, uses bare LF and holds '>' inside a string value, so
  // the read-back shows that splitting after '>' leaves the parsed values unchanged.
  const std::string answer = "\xEF\xBB\xBF{\n \"items\": [\n  {\n   \"id\": \"e1\",\n   \"title\": \"" + title +
                             "\",\n   \"description\": \"준비물 > 노트북 > 충전기\"\n  }\n ]\n}\n";
  ASSERT_TRUE(gsync::writeCacheFile(path, answer));
  std::string error;
  const auto json = gsync::readCacheJson(path, error);
  ASSERT_TRUE(json) << error;
  EXPECT_EQ((*json)["items"][0]["title"], title);
  EXPECT_EQ((*json)["items"][0]["description"], "준비물 > 노트북 > 충전기");
  // Every line of the file ends with CR LF.
  const std::string bytes = *base::readBytes(path);
  // The file must hold no LF that is not preceded by CR, including the one at index 0.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n') {
      ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at " << i;
    }
}

TEST(CacheText, LinesAreUtf8WithCrLf) {
  testsupport::TempFolder folder;
  const std::string path = folder.file("delevents.txt");
  // The '|' and the non-ASCII text are stored as given, one entry per line.
  const std::vector<std::string> lines = {"한글@group.calendar.google.com|e1", "c|🎉"};
  ASSERT_TRUE(gsync::writeCacheLines(path, lines));
  EXPECT_EQ(*base::readBytes(path), lines[0] + "\r\n" + lines[1] + "\r\n");
  EXPECT_EQ(gsync::readCacheLines(path), lines);
  // A file with a bare LF and no final line break is still split into the same list.
  ASSERT_TRUE(base::writeBytesAtomic(path, "a\nb"));
  EXPECT_EQ(gsync::readCacheLines(path), (std::vector<std::string>{"a", "b"}));
  // A file that does not exist reads as absent, not as an empty list.
  EXPECT_FALSE(gsync::readCacheLines(folder.file("none.txt")));
}

TEST(CacheText, BadFileIsReportedWithItsName) {
  testsupport::TempFolder folder;
  std::string error;
  // Each failure below must also leave a message naming the file that failed.
  EXPECT_FALSE(gsync::readCacheJson(folder.file("missing.txt"), error));
  EXPECT_NE(error.find("missing.txt"), std::string::npos);
  ASSERT_TRUE(base::writeBytesAtomic(folder.file("broken.txt"), "{\"items\": [ {\"id\": "));
  EXPECT_FALSE(gsync::readCacheJson(folder.file("broken.txt"), error));
  EXPECT_NE(error.find("broken.txt"), std::string::npos);
  // Text that is not UTF-8 (a file from an older CP949 cache) is no answer.
  ASSERT_TRUE(base::writeBytesAtomic(folder.file("cp949.txt"), "{\"s\": \"" + base::utf8ToCp949("회의") + "\"}"));
  EXPECT_FALSE(gsync::readCacheJson(folder.file("cp949.txt"), error));
  EXPECT_NE(error.find("cp949.txt"), std::string::npos);
}

// Local date-time as "YYYY-MM-DD HH:MM:SS", or "-" for nothing.
std::string localText(std::optional<base::DateTime> value) {
  // An absent result prints as "-", so parse failures can still be compared as text.
  if (!value) return "-";
  const base::Time t = base::decodeTime(*value);
  // Only whole seconds are printed, so fractions such as .999999 are cut off, not rounded.
  return base::formatDate(*value) + base::format(" %02d:%02d:%02d", t.hour, t.minute, t.second);
}

TEST(GoogleDateTime, TimesWithAZoneBecomeLocalTime) {
  struct Case {
    const char* zone;
    const char* text;
    const char* expected;
  };
  // Zoned times convert to local time. For example, 16:00-07:00 is 23:00 UTC, which is 08:00 the
  // next day in Seoul (+09:00). Lowercase 't' and 'z' are accepted. The two 01:30 results in New
  // York come from different UTC moments on either side of the fall-back hour.
  const Case cases[] = {
      {"Asia/Seoul", "2014-04-01T09:00:00Z", "2014-04-01 18:00:00"},
      {"Asia/Seoul", "2025-03-10T10:00:00+09:00", "2025-03-10 10:00:00"},
      {"Asia/Seoul", "2025-03-12T16:00:00-07:00", "2025-03-13 08:00:00"},
      {"Asia/Seoul", "2025-02-12T05:12:44.000Z", "2025-02-12 14:12:44"},
      {"Asia/Seoul", "2024-12-31T20:30:00-05:00", "2025-01-01 10:30:00"},  // into the next year
      {"Asia/Seoul", "2024-02-29T23:59:59.999999z", "2024-03-01 08:59:59"},
      {"Asia/Seoul", "2025-03-10t10:00:00+05:30", "2025-03-10 13:30:00"},
      // New York: EST (-05:00) until 2 a.m. on 9 March 2025, EDT (-04:00) after.
      {"America/New_York", "2014-04-01T09:00:00Z", "2014-04-01 05:00:00"},
      {"America/New_York", "2025-03-09T06:59:59Z", "2025-03-09 01:59:59"},
      {"America/New_York", "2025-03-09T07:00:00Z", "2025-03-09 03:00:00"},
      {"America/New_York", "2025-01-15T09:00:00.123-05:00", "2025-01-15 09:00:00"},
      {"America/New_York", "2025-07-01T12:00:00-04:00", "2025-07-01 12:00:00"},
      {"America/New_York", "2025-07-01T12:00:00-05:00", "2025-07-01 13:00:00"},
      {"America/New_York", "2025-07-01T12:00:00+09:00", "2025-06-30 23:00:00"},
      {"America/New_York", "2025-11-02T05:30:00Z", "2025-11-02 01:30:00"},  // EDT, then
      {"America/New_York", "2025-11-02T06:30:00Z", "2025-11-02 01:30:00"},  // EST again
      // Without a zone the text is local time already; a date is midnight.
      {"America/New_York", "2025-03-10T10:00:00", "2025-03-10 10:00:00"},
      {"America/New_York", "2025-03-14", "2025-03-14 00:00:00"},
      {"Asia/Seoul", "2025-03-10T10:00:00", "2025-03-10 10:00:00"},
      {"Asia/Seoul", "2025-03-14", "2025-03-14 00:00:00"},
  };
  for (const Case& c : cases) {
    // Each case sets its own zone before parsing, because the result depends on it.
    testsupport::ScopedTimeZone zone(c.zone);
    EXPECT_EQ(localText(gsync::parseGoogleDateTime(c.text)), c.expected) << c.zone << " " << c.text;
  }
}

TEST(GoogleDateTime, MalformedTextIsAbsent) {
  // The rejected forms include a month or day out of range, missing seconds, an offset without a
  // colon or with hours of 24, a '.' with no digits, trailing text, a leading sign and a leading
  // byte-order mark. Each must be refused by both parsers in both zones.
  const char* const texts[] = {
      "", "내일", "2025-13-01", "2025-02-30", "2025-03", "2025-3-1", "2025-03-10X",
      "2025-03-10T1x:00:00Z", "2025-03-10T25:00:00Z", "2025-03-10T10:60:00Z", "2025-03-10T10:00Z",
      "2025-03-10T10:00:00.Z", "2025-03-10T10:00:00+0900", "2025-03-10T10:00:00+09",
      "2025-03-10T10:00:00+24:00", "2025-03-10T10:00:00+09:00junk", "2025-03-10T10:00:00ZZ",
      "+2025-03-10", "2025-03-10T", "\xEF\xBB\xBF" "2025-03-10"};
  for (const char* zone : {"Asia/Seoul", "America/New_York"}) {
    testsupport::ScopedTimeZone scoped(zone);
    for (const char* text : texts) {
      EXPECT_FALSE(gsync::parseGoogleDateTime(text)) << text;
      EXPECT_FALSE(gsync::parseGoogleDate(text)) << text;
    }
  }
}

// A task's "due" is a date sent as midnight UTC; west of Greenwich that
// moment is the evening before, but the date is the one written.
TEST(GoogleDateTime, DueDatesKeepTheirDateInEveryZone) {
  // The zones lie east and west of UTC as far apart as the Pacific allows, so a midnight-UTC
  // moment falls on different local dates in them.
  for (const char* zone : {"Asia/Seoul", "America/New_York", "Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
    testsupport::ScopedTimeZone scoped(zone);
    EXPECT_EQ(localText(gsync::parseGoogleDate("2025-03-09T00:00:00.000Z")), "2025-03-09 00:00:00") << zone;
    EXPECT_EQ(localText(gsync::parseGoogleDate("2025-03-09")), "2025-03-09 00:00:00") << zone;
    // Even with a non-UTC offset and a late hour, only the written date is kept, at local
    // midnight.
    EXPECT_EQ(localText(gsync::parseGoogleDate("2025-03-09T23:30:00-05:00")), "2025-03-09 00:00:00") << zone;
  }
}

}  // namespace
