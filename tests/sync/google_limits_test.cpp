// The limits Google's servers enforce, refused before sending: each limit just under,
// at and over, counted the way Google counts, and the addresses an attendee
// may have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sync/event_body.h"
#include "sync/list_body.h"

namespace {

// `count` copies of a character (UTF-8).
std::string repeated(const std::string& character, std::size_t count) {
  // Appends the whole character each time, so a multi-byte character gives count times its byte
  // length: 1,024 copies of "한" are 3,072 bytes.
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += character;
  return text;
}

const std::string kEmoji = "\xF0\x9F\x93\x9D";  // outside the BMP: two UTF-16 code units

// googleTextLength counts UTF-16 units. "할일 목록" is four syllables and a space, so five units; the
// precomposed "é" is two bytes but one unit; the four-byte character plus a letter is three units.
TEST(GoogleLimits, TextsAreCountedInUtf16CodeUnits) {
  EXPECT_EQ(gsync::googleTextLength(""), 0u);
  EXPECT_EQ(gsync::googleTextLength("task"), 4u);
  EXPECT_EQ(gsync::googleTextLength("할일 목록"), 5u);  // three bytes each, one unit each
  EXPECT_EQ(gsync::googleTextLength("é"), 1u);
  EXPECT_EQ(gsync::googleTextLength(kEmoji + "a"), 3u);
}

// Every refusal is computed while the array is built, before the loop runs. An empty refusal means
// the draft would be sent.
TEST(GoogleLimits, EachLimitJustUnderAtAndOver) {
  struct Case {
    const char* name;
    std::string refusal;  // the checker's answer
    bool refused;
  };
  const auto title = [](const std::string& text) {
    gsync::TaskDraft draft;
    draft.title = text;
    return gsync::taskDraftRefusal(draft);
  };
  const auto notes = [](const std::string& text) {
    gsync::TaskDraft draft;
    // The title is a single letter, so only the notes can cause a refusal.
    draft.title = "x";
    draft.notes = text;
    return gsync::taskDraftRefusal(draft);
  };
  const auto reminders = [](std::size_t count) {
    gsync::EventDraft draft;
    // Makes count copies of one valid popup reminder, so the count is the only thing that can be
    // refused.
    draft.reminders = std::vector<gsync::EventReminder>(count, gsync::EventReminder{"popup", 10});
    return gsync::eventDraftRefusal(draft);
  };
  // The limits are five reminders, 1,024 units for task and task-list titles, and 8,192 units for
  // notes. 512 four-byte characters make exactly 1,024 units and pass. A task-list title of 1,024
  // units between two blanks also passes, so leading and trailing blanks are not counted.
  const Case cases[] = {
      {"4 reminders", reminders(4), false},
      {"5 reminders", reminders(5), false},
      {"6 reminders", reminders(6), true},
      {"task title of 1,023", title(repeated("a", 1023)), false},
      {"task title of 1,024 Hangul (3,072 bytes)", title(repeated("한", 1024)), false},
      {"task title of 1,025", title(repeated("a", 1025)), true},
      {"task title of 512 emoji (1,024 units)", title(repeated(kEmoji, 512)), false},
      {"task title of 512 emoji and a letter (1,025 units, 513 code points)", title(repeated(kEmoji, 512) + "a"), true},
      {"notes of 8,191", notes(repeated("a", 8191)), false},
      {"notes of 8,192", notes(repeated("가", 8192)), false},
      {"notes of 8,193", notes(repeated("a", 8193)), true},
      {"notes of 4,096 emoji and a letter", notes(repeated(kEmoji, 4096) + "a"), true},
      {"task-list title of 1,023", gsync::taskListTitleRefusal(repeated("a", 1023)), false},
      {"task-list title of 1,024 between blanks", gsync::taskListTitleRefusal(" " + repeated("목", 1024) + " "), false},
      {"task-list title of 1,025", gsync::taskListTitleRefusal(repeated("a", 1025)), true},
      {"task-list title of 513 emoji", gsync::taskListTitleRefusal(repeated(kEmoji, 513)), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(!c.refusal.empty(), c.refused) << c.refusal;
  }
  // These are the exact refusal texts, with each limit written with digit grouping.
  EXPECT_EQ(reminders(6), "알림은 5개까지만 정할 수 있습니다.");
  EXPECT_EQ(title(repeated("a", 1025)), "할일 제목은 1,024자를 넘을 수 없습니다.");
  EXPECT_EQ(notes(repeated("a", 8193)), "할일 메모는 8,192자를 넘을 수 없습니다.");
  EXPECT_EQ(gsync::taskListTitleRefusal(repeated("a", 1025)), "할일 목록 이름은 1,024자를 넘을 수 없습니다.");
}

// Accepted forms include quoted local parts holding a space or an escaped quote, non-ASCII local
// parts and domains, a bracketed IPv4 literal, and a local part of exactly 64 characters.
TEST(GoogleLimits, AttendeesMustBeAddresses) {
  const std::string local64 = repeated("a", 64);
  const std::vector<std::string> addresses = {
      "a@example.com", "first.last@example.co.kr", "user+tag@mail.example.com", "\"b c\"@example.org",
      "\"a\\\"b\"@example.org", "o'brien@example.ie", "민지@예시.한국", "x@[192.0.2.1]", local64 + "@example.com",
      "A_B-c@sub-domain.example.com"};
  for (const std::string& address : addresses) EXPECT_TRUE(gsync::isMailAddress(address)) << address;
  // Refused forms include a domain without a dot, a dot at either end of the local part or
  // doubled, a display name or angle brackets, a 65-character local part, a 64-character domain
  // label, a 253-character domain and an unclosed bracket.
  const std::vector<std::string> notAddresses = {
      "", "minji", "minji@", "@example.com", "minji@localhost", "a..b@example.com", ".a@example.com",
      "a.@example.com", "김민지 <minji@example.com>", "<minji@example.com>", "a b@example.com", "a@-example.com",
      "a@example-.com", "a@example..com", "a@exa_mple.com", "\"open@example.com", "a(comment)@example.com",
      "a@example.com,b@example.com", local64 + "a@example.com", "a@" + repeated("b", 64) + ".com",
      "a@" + repeated("abcdefghi.", 25) + "com", "a@[192.0.2.1", "a@b@example.com"};
  for (const std::string& address : notAddresses) EXPECT_FALSE(gsync::isMailAddress(address)) << address;
}

TEST(GoogleLimits, AnEventDraftNamesTheFirstAttendeeThatIsNoAddress) {
  gsync::EventDraft draft;
  draft.attendees = std::vector<std::string>{" a@example.com ", "", "  ", "b@example", "c@"};
  // Blank entries are skipped and the others trimmed before the check. Only the first failing
  // address is named, so "c@" after it is never reported.
  EXPECT_EQ(gsync::eventDraftRefusal(draft), "참석자의 메일 주소가 올바르지 않습니다: b@example");
  draft.attendees = std::vector<std::string>{" a@example.com ", "", "  "};  // blanks are skipped, as the body does
  EXPECT_EQ(gsync::eventDraftRefusal(draft), "");
}

}  // namespace
