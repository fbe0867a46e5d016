#include <gtest/gtest.h>

#include "sms/refusal.h"

namespace {

using Numbers = std::vector<std::string>;

TEST(RefusalTest, TheAnswerNamesOnlyNumbersThatWereSent) {
  const Numbers sent = {"01011112222", "01033334444", "0105556666"};
  struct Case {
    const char* answer;
    Numbers refused;
  } cases[] = {
      {"", {}},
      {"전송 실패 <b>010-3333-4444</b>", {"01033334444"}},
      {"<li>010 1111 2222</li><li>0105556666</li>", {"01011112222", "0105556666"}},
      // Order of the sent list, each once.
      {"01033334444,01011112222,01033334444", {"01011112222", "01033334444"}},
      // Encoded separators between the numbers of an address.
      {"01011112222%2C01033334444", {"01011112222", "01033334444"}},
      // A number not sent, a part of one, or one inside a longer run is not a refusal.
      {"01099998888 0101111222 010111122223", {}},
      // Digits in markup are not text.
      {"<span data-n=\"01011112222\">남은 문자 7건</span>", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(sms::refusedAmong(sent, c.answer), c.refused) << c.answer;
  EXPECT_EQ(sms::withoutRefused(sent, {"01033334444"}), (Numbers{"01011112222", "0105556666"}));
  EXPECT_EQ(sms::refusedText({"홍길동(010-1111-2222)", "010-3333-4444"}),
            "다음 받는 사람에게는 문자가 전송되지 않았습니다: 홍길동(010-1111-2222), 010-3333-4444");
}

}  // namespace
