/*
 * Finds which sent numbers a portal's answer names as refused. It collects the digit runs of the
 * answer's text outside markup, then matches each sent number's digits exactly against those runs.
 * withoutRefused gives the remaining numbers, and refusedText builds the warning line from labels.
 */
#include "sms/refusal.h"

#include <algorithm>

#include "sms/message.h"

namespace sms {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The digit runs of the answer's text: markup is skipped, and a run goes on
// over hyphens and spaces between digits ("010-1111 2222").
std::vector<std::string> numbersIn(std::string_view answer) {
  std::vector<std::string> found;
  std::string run;
  auto flush = [&] {
    if (!run.empty()) found.push_back(run);
    run.clear();
  };
  bool inTag = false;
  for (std::size_t i = 0; i < answer.size(); ++i) {
    const char c = answer[i];
    if (inTag) {
      if (c == '>') inTag = false;
      continue;
    }
    // A tag ends the current run, so digits on both sides of markup never join.
    if (c == '<') {
      inTag = true;
      flush();
    } else if (isDigit(c)) {
      run += c;
    } else if ((c == '-' || c == ' ') && !run.empty() && i + 1 < answer.size() && isDigit(answer[i + 1])) {
      continue;
    } else {
      flush();
    }
  }
  flush();
  return found;
}

}  // namespace

std::vector<std::string> refusedAmong(const std::vector<std::string>& sent, std::string_view answer) {
  const std::vector<std::string> named = numbersIn(answer);
  std::vector<std::string> refused;
  for (const std::string& number : sent) {
    const std::string digits = digitsOnly(number);
    // The whole run must equal the digits, so a number inside a longer run does not match. Numbers
    // with no digits are skipped.
    if (digits.empty() || std::find(named.begin(), named.end(), digits) == named.end()) continue;
    // The refused number is kept in the form it was sent, once.
    if (std::find(refused.begin(), refused.end(), number) == refused.end()) refused.push_back(number);
  }
  return refused;
}

std::vector<std::string> withoutRefused(const std::vector<std::string>& sent, const std::vector<std::string>& refused) {
  std::vector<std::string> delivered;
  for (const std::string& number : sent)
    if (std::find(refused.begin(), refused.end(), number) == refused.end()) delivered.push_back(number);
  return delivered;
}

std::string refusedText(const std::vector<std::string>& labels) {
  std::string joined;
  for (const std::string& label : labels) {
    if (!joined.empty()) joined += ", ";
    joined += label;
  }
  return "다음 받는 사람에게는 문자가 전송되지 않았습니다: " + joined;
}

}  // namespace sms
