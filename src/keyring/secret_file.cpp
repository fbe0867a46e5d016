/*
 * Keeps secrets in one file with one line per secret: the kind's name, then the account, carrier
 * and value in lowercase hex, separated by bars. Every lookup, store and remove reads the whole
 * file into a map. store and remove then rewrite the file in full, atomically and with mode 0600.
 * Lines that do not parse are skipped on reading, so the next write leaves them out.
 */
#include "keyring/secret_file.h"

#include "base/files.h"

namespace keyring {
namespace {

// One secret a line: "kind|account|carrier|value" with the last three in
// hexadecimal, so that no byte of them can break the line.
std::string toHex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    // The high nibble is written first: byte 0x4A gives "4a".
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

bool fromHex(const std::string& hex, std::string& out) {
  if (hex.size() % 2) return false;
  const auto value = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Only lowercase digits are accepted, as toHex writes them; "4A" fails.
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  out.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = value(hex[i]), low = value(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
  }
  return true;
}

// The kinds recognised when reading; a line naming any other kind is skipped.
constexpr SecretKind kKinds[] = {SecretKind::GoogleRefreshToken, SecretKind::GoogleAccessToken,
                                 SecretKind::OAuthClientSecret, SecretKind::SmsPassword,
                                 SecretKind::MailAppPassword};

bool kindFromName(const std::string& name, SecretKind& out) {
  for (SecretKind kind : kKinds)
    if (name == kindName(kind)) {
      out = kind;
      return true;
    }
  return false;
}

std::vector<std::string> splitBars(const std::string& line) {
  // Starting from one empty part, "a||b" gives three parts with an empty middle one, and an empty
  // line gives one part, which the size check refuses.
  std::vector<std::string> parts(1);
  for (char c : line) {
    if (c == '|')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

}  // namespace

FileSecretStore::FileSecretStore(std::string path) : path_(std::move(path)) {}

std::map<SecretKey, std::string> FileSecretStore::read() const {
  std::map<SecretKey, std::string> values;
  const std::optional<std::string> bytes = base::readBytes(path_);
  if (!bytes) return values;
  for (const std::string& line : base::splitLines(*bytes)) {
    const std::vector<std::string> parts = splitBars(line);
    SecretKey key;
    std::string value;
    if (parts.size() != 4 || !kindFromName(parts[0], key.kind) || !fromHex(parts[1], key.account) ||
        !fromHex(parts[2], key.carrier) || !fromHex(parts[3], value) || value.empty())
      continue;  // a damaged line is left out, the others still count
    // When a key appears twice, the later line wins.
    values[key] = value;
  }
  return values;
}

bool FileSecretStore::write(const std::map<SecretKey, std::string>& values) const {
  std::string text;
  for (const auto& [key, value] : values)
    text += std::string(kindName(key.kind)) + "|" + toHex(key.account) + "|" + toHex(key.carrier) + "|" +
            toHex(value) + "\n";
  return base::writeBytesAtomic(path_, text, 0600);
}

std::optional<std::string> FileSecretStore::lookup(const SecretKey& key) {
  const std::map<SecretKey, std::string> values = read();
  const auto found = values.find(key);
  if (found == values.end()) return std::nullopt;
  return found->second;
}

bool FileSecretStore::store(const SecretKey& key, const std::string& value) {
  // Storing an empty value removes the key instead.
  if (value.empty()) return remove(key);
  std::map<SecretKey, std::string> values = read();
  values[key] = value;
  return write(values);
}

bool FileSecretStore::remove(const SecretKey& key) {
  std::map<SecretKey, std::string> values = read();
  // An absent key leaves the file untouched and counts as success.
  if (!values.erase(key)) return true;
  return write(values);
}

}  // namespace keyring
