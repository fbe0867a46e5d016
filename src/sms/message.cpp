/*
 * Prepares a message and its numbers before a send. clampMessage and cutMessage normalise line
 * breaks to one byte and cut to a CP949 byte width; clampMessage also trims spaces at the ends.
 * splitRecipients reduces each entry to digits, keeps mobile numbers once each and returns the
 * rest as given. checkSend runs the split and the clamp, then picks at most one refusal.
 */
#include "sms/message.h"

#include <algorithm>

#include "base/text.h"
#include "sms/recipients.h"

namespace sms {

std::string clampMessage(std::string_view text, std::size_t limitBytes) {
  std::string plain(text);
  const std::size_t first = plain.find_first_not_of(' ');
  // Only ' ' is trimmed, not tabs or line breaks; all spaces gives "". Example: "  hi " has first
  // 2 and last 3, so substr(2, 2) is "hi".
  plain = first == std::string::npos ? std::string() : plain.substr(first, plain.find_last_not_of(' ') - first + 1);
  plain = base::replaceAll(std::move(plain), "\r\n", "\n");
  return base::cutToCp949Width(plain, limitBytes);
}

std::string digitsOnly(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

// Only index 1 gets the larger limit; every other index, -1 included, gets kMessageBytes.
std::size_t messageLimit(int carrierIndex) { return carrierIndex == 1 ? kKtMessageBytes : kMessageBytes; }

std::string cutMessage(std::string_view text, std::size_t limitBytes) {
  std::string plain = base::replaceAll(std::string(text), "\r\n", "\n");
  if (base::cp949Width(plain) <= limitBytes) return plain;
  return base::cutToCp949Width(plain, limitBytes);
}

RecipientSplit splitRecipients(const std::vector<std::string>& given) {
  RecipientSplit split;
  for (const std::string& number : given) {
    std::string digits;
    for (char c : number)
      if (c >= '0' && c <= '9') digits += c;
    // Example: "010-1234-5678" becomes "01012345678" (11 digits) and is kept; "012345678" (9
    // digits) is rejected.
    if (digits.size() > 9 && base::startsWith(digits, "01")) {
      if (std::find(split.numbers.begin(), split.numbers.end(), digits) == split.numbers.end())
        split.numbers.push_back(digits);
    } else if (!base::trim(number).empty()) {
      split.rejected.push_back(number);
    }
  }
  return split;
}

SendCheck checkSend(const std::vector<std::string>& recipients, std::string_view typed, std::size_t limitBytes) {
  SendCheck check;
  RecipientSplit split = splitRecipients(recipients);
  // The count is taken after duplicates are removed, so eleven entries with one repeat still pass.
  if (split.numbers.size() > kMaxRecipients) {
    check.refusal = kTooManyRecipientsText;
    return check;
  }
  check.numbers = std::move(split.numbers);
  check.rejected = std::move(split.rejected);
  check.text = clampMessage(typed, limitBytes);
  if (check.numbers.empty()) check.refusal = "보낼 번호가 없어 문자전송을 취소합니다.";
  else if (check.text.empty()) check.refusal = "보낼 문자를 입력하세요.";
  return check;
}

}  // namespace sms
