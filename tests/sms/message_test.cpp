#include <gtest/gtest.h>

#include "base/text.h"
#include "sms/message.h"

namespace {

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
    EXPECT_LE(base::cp949Width(clamped), c.limit);
  }
}

TEST(SplitRecipients, KeepsMobileNumbersOnceAndNamesTheRest) {
  const sms::RecipientSplit split =
      sms::splitRecipients({"010-1234-5678", "01012345678", "02-123-4567", "0101234", "01198765432", "abc", " "});
  EXPECT_EQ(split.numbers, (std::vector<std::string>{"01012345678", "01198765432"}));
  EXPECT_EQ(split.rejected, (std::vector<std::string>{"02-123-4567", "0101234", "abc"}));
}

}  // namespace
