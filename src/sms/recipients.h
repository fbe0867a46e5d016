// The recipients of the message being written: at most ten numbers, each
// once, with the address-book name where there is one.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace sms {

struct Recipient {
  std::string name;    // at most 20 bytes
  std::string number;  // digits only
};

enum class AddResult { Added, NotANumber, Duplicate, Full };

inline constexpr const char* kTooManyRecipientsText = "최대 10개까지 동시전송이 가능합니다.";

class Recipients {
 public:
  using NameLookup = std::function<std::string(const std::string& number)>;
  explicit Recipients(NameLookup nameOf = {}) : nameOf_(std::move(nameOf)) {}

  // A number (reduced to digits) that begins with "01" and has more than 8
  // digits, not there yet, while there are fewer than ten.  An empty name is
  // looked up by the number.
  AddResult add(const std::string& name, const std::string& number);
  // Replaces the number of a row and looks its name up again.
  AddResult replaceNumber(std::size_t row, const std::string& number);
  void remove(std::vector<std::size_t> rows);
  void clear() { list_.clear(); }
  // Looks every name up again (after the address book changed).
  void refreshNames();
  void sortByName(bool ascending);

  const std::vector<Recipient>& list() const { return list_; }
  std::vector<std::string> numbers() const;
  std::size_t size() const { return list_.size(); }
  bool empty() const { return list_.empty(); }

 private:
  std::vector<Recipient> list_;
  NameLookup nameOf_;
};

// The text of a recipient-count label: "받는 사람:" or "받는 사람: %d명".
std::string recipientsLabel(std::size_t count);

}  // namespace sms
