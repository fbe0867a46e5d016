// The message and its numbers as every sending front end prepares them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sms {

inline constexpr std::size_t kMaxRecipients = 10;
inline constexpr std::size_t kMessageBytes = 80;  // SK Telecom and Chollian
inline constexpr std::size_t kKtMessageBytes = 140;
// The byte limit of a message sent through the carrier (0 SK Telecom, 1 KT,
// 2 Chollian, -1 none chosen yet).
std::size_t messageLimit(int carrierIndex);

// The ASCII digits of the text (any other character dropped).
std::string digitsOnly(std::string_view text);

// Trimmed of spaces at both ends, "\r\n" as "\n" (one byte), and cut to
// `limitBytes` CP949 bytes without splitting a character.
std::string clampMessage(std::string_view text, std::size_t limitBytes);
// While the message is typed: "\r\n" as "\n", cut to the limit only when it
// is over it, spaces and line breaks at the ends kept (they may be followed
// by more text).
std::string cutMessage(std::string_view text, std::size_t limitBytes);

struct RecipientSplit {
  std::vector<std::string> numbers;   // mobile numbers to send to
  std::vector<std::string> rejected;  // everything else, as given
};
// Numbers are reduced to digits; a mobile number begins with "01" and has
// more than 9 digits.  Repeated numbers are sent to once.
RecipientSplit splitRecipients(const std::vector<std::string>& given);

// What a send goes ahead with, or why it does not.
struct SendCheck {
  std::vector<std::string> numbers;   // mobile numbers, as splitRecipients gives them
  std::vector<std::string> rejected;  // to warn about; the send goes on without them
  std::string text;                   // the message clamped to the limit
  std::string refusal;                // the reason nothing is sent; empty to send
};
// More than kMaxRecipients numbers refuse the send outright (no warning
// about rejected ones); then no number left, then an empty message.
SendCheck checkSend(const std::vector<std::string>& recipients, std::string_view typed, std::size_t limitBytes);

}  // namespace sms
