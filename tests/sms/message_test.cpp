/*
 * Tests the message and recipient rules, which need no session. clampMessage and cutMessage fit
 * text to a byte limit measured by base::cp949Width. splitRecipients sorts entries into mobile
 * numbers that can be sent to and entries it rejects. checkSend combines the split with the clamp
 * and picks which refusal, if any, a send gets. Recipients keeps the list of up to ten recipients
 * that a person enters, looking up a name for each number.
 */
#include <gtest/gtest.h>

#include "base/text.h"
#include "sms/message.h"
#include "sms/recipients.h"

namespace {

// clampMessage trims both ends, turns CRLF into LF and drops any character that would cross the
// limit. In "가나다" with a limit of 5 each syllable is 2 bytes, so the third would end at byte 6 and
// only 4 bytes are kept.
TEST(ClampMessage, TrimsCountsLineBreaksAsOneByteAndNeverSplitsACharacter) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string clamped;
  } cases[] = {
      {"  안녕  ", 80, "안녕"},
      {"줄1\r\n줄2", 80, "줄1\n줄2"},
      {"가나다", 5, "가나"},  // the third syllable would need bytes 5 and 6
      {std::string(85, 'a'), 80, std::string(80, 'a')},
      {"", 80, ""},
  };
  for (const Case& c : cases) {
    const std::string clamped = sms::clampMessage(c.text, c.limit);
    EXPECT_EQ(clamped, c.clamped) << c.text;
    // Whatever the input, the result fits the limit.
    EXPECT_LE(base::cp949Width(clamped), c.limit);
  }
}

// Unlike clampMessage, cutMessage keeps trailing spaces and line breaks and cuts only when the
// carrier's limit is passed. Here messageLimit gives 140 for carrier 1 and 80 for carriers 0 and
// -1.
TEST(CutMessage, KeepsWhatIsBeingTypedAndCutsOnlyOverTheCarrierLimit) {
  const std::string ascii81(81, 'a');
  struct Case {
    std::string text;
    int carrier;
    std::string cut;
  } cases[] = {
      {ascii81, 1, ascii81},                  // KT: 140 bytes
      {ascii81, 0, std::string(80, 'a')},     // SK Telecom
      {ascii81, -1, std::string(80, 'a')},    // no session yet
      {"끝 ", 0, "끝 "},                      // a trailing space may be typed
      {"하나\r\n", 2, "하나\n"},              // ... and a trailing line break
      {std::string(79, 'a') + "가", 0, std::string(79, 'a')},  // Hangul straddling the limit goes whole
      {"줄1\r\n줄2\r\n줄3", 0, "줄1\n줄2\n줄3"},  // 11 bytes: two line breaks count one each
  };
  for (const Case& c : cases) EXPECT_EQ(sms::cutMessage(c.text, sms::messageLimit(c.carrier)), c.cut) << c.text;
  // "줄1" is 3 bytes, so three lines make 9, and the two LFs add 2, giving 11.
  EXPECT_EQ(base::cp949Width(sms::cutMessage("줄1\r\n줄2\r\n줄3", 80)), 11u);
}

// Hyphens are dropped before the check, so the first two entries are one number, kept once. The
// landline, the 7-digit number and the letters are rejected, and the blank entry lands in neither
// list.
TEST(SplitRecipients, KeepsMobileNumbersOnceAndNamesTheRest) {
  const sms::RecipientSplit split =
      sms::splitRecipients({"010-1234-5678", "01012345678", "02-123-4567", "0101234", "01198765432", "abc", " "});
  EXPECT_EQ(split.numbers, (std::vector<std::string>{"01012345678", "01198765432"}));
  EXPECT_EQ(split.rejected, (std::vector<std::string>{"02-123-4567", "0101234", "abc"}));
}

// Eleven mobile numbers plus a landline are more than ten, so that refusal comes first and leaves
// rejected and text empty. Past that check, having no number is refused before blank text is. A
// send that passes keeps its rejects, and its text is trimmed and cut to 80 bytes.
TEST(CheckSend, RefusesTooManyNumbersThenNoNumberThenNoText) {
  std::vector<std::string> eleven;
  for (int i = 0; i < 11; ++i) eleven.push_back("0109000000" + std::to_string(i));
  eleven.push_back("02-123-4567");
  using Numbers = std::vector<std::string>;
  struct Case {
    Numbers recipients;
    std::string typed;
    std::string refusal;
    Numbers rejected;
    std::string text;
  } cases[] = {
      {eleven, "안녕", sms::kTooManyRecipientsText, {}, ""},  // no warning about the landline then
      {{"02-123-4567", "abc"}, "안녕", "보낼 번호가 없어 문자전송을 취소합니다.", {"02-123-4567", "abc"}, "안녕"},
      {{}, "안녕", "보낼 번호가 없어 문자전송을 취소합니다.", {}, "안녕"},
      {{"010-1111-2222"}, "   ", "보낼 문자를 입력하세요.", {}, ""},
      {{"010-1111-2222", "0101234"}, " " + std::string(85, 'a'), "", {"0101234"}, std::string(80, 'a')},
  };
  for (const Case& c : cases) {
    const sms::SendCheck check = sms::checkSend(c.recipients, c.typed, sms::kMessageBytes);
    EXPECT_EQ(check.refusal, c.refusal) << c.typed;
    EXPECT_EQ(check.rejected, c.rejected) << c.refusal;
    EXPECT_EQ(check.text, c.text) << c.refusal;
  }
  // Two spellings of one number give a single number.
  EXPECT_EQ(sms::checkSend({"010-1111-2222", "01011112222"}, "a", 80).numbers, (Numbers{"01011112222"}));
}

}  // namespace

namespace {

TEST(Recipients, AcceptMobileNumbersOnceAndAtMostTen) {
  // The lookup supplies the name stored with an added number, so an empty name is passed to add.
  sms::Recipients recipients([](const std::string& n) { return n == "01011112222" ? "홍길동" : ""; });
  struct Case {
    std::string number;
    sms::AddResult result;
  } cases[] = {
      {"010-1111-2222", sms::AddResult::Added},       // hyphens dropped, name looked up
      {"01011112222", sms::AddResult::Duplicate},
      {"0101234567", sms::AddResult::Added},          // 10 digits
      {"010123456", sms::AddResult::Added},           // 9 digits: kept, refused at send
      {"01012345", sms::AddResult::NotANumber},       // 8 digits
      {"0212345678", sms::AddResult::NotANumber},
      {"", sms::AddResult::NotANumber},
  };
  for (const Case& c : cases) EXPECT_EQ(recipients.add("", c.number), c.result) << c.number;
  EXPECT_EQ(recipients.list().front().name, "홍길동");
  EXPECT_EQ(recipients.list().front().number, "01011112222");
  // Fills the list with 11-digit numbers until it holds ten.
  for (int i = 0; recipients.size() < 10; ++i) recipients.add("", "0109000000" + std::to_string(i));
  EXPECT_EQ(recipients.add("", "01099999999"), sms::AddResult::Full);
  EXPECT_EQ(sms::recipientsLabel(recipients.size()), "받는 사람: 10명");
  EXPECT_EQ(sms::recipientsLabel(0), "받는 사람:");
  // The 9-digit number is kept as a recipient but never sent to.
  EXPECT_EQ(sms::splitRecipients(recipients.numbers()).rejected, (std::vector<std::string>{"010123456"}));

  // Index 2 given twice removes one row, so ten minus two leaves 8, and the old index 1 is now
  // first.
  recipients.remove({0, 2, 2});
  EXPECT_EQ(recipients.size(), 8u);
  EXPECT_EQ(recipients.list().front().number, "0101234567");
  EXPECT_EQ(recipients.replaceNumber(0, "010-5555-6666"), sms::AddResult::Added);
  // Putting row 0's new number into row 1 is refused as a Duplicate.
  EXPECT_EQ(recipients.replaceNumber(1, "01055556666"), sms::AddResult::Duplicate);
}

}  // namespace
