// A portal may take a message for some numbers and refuse it for others:
// which numbers its answer names, and how the refusal is told.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sms {

// The numbers of `sent` (in their order, each once) that the portal's answer
// names; digits in the answer are compared with hyphens, spaces and markup
// left out.  Numbers the answer names but that were not sent are ignored.
std::vector<std::string> refusedAmong(const std::vector<std::string>& sent, std::string_view answer);
// `sent` without the refused numbers.
std::vector<std::string> withoutRefused(const std::vector<std::string>& sent, const std::vector<std::string>& refused);
// "다음 받는 사람에게는 문자가 전송되지 않았습니다: ..." with the given labels
// (names or formatted numbers) joined.
std::string refusedText(const std::vector<std::string>& labels);

}  // namespace sms
