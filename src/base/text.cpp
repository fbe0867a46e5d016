/*
 * Converts text between UTF-8 and CP949 through iconv, measures and cuts text by its CP949 byte
 * width, and offers ASCII-only trimming, case folding, searching, replacing and splitting, UTF-8
 * code-point decoding and encoding, strict number parsing and printf-style formatting. Every CP949
 * conversion goes through the private convert routine, which writes "?" for each sequence it
 * cannot convert. Width cutting splits the text into single code points with toCodePoints and
 * fromCodePoints and converts each one separately. Number parsing trims first and then needs
 * std::from_chars to consume every remaining byte. The functions share no state and need no call
 * order.
 */
#include "base/text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>

namespace base {
namespace {

// One conversion with iconv; an input sequence that cannot be converted is
// replaced by "?" and skipped (one byte for invalid input, one character for
// an unconvertible one).
std::string convert(const char* to, const char* from, std::string_view input, bool fromUtf8) {
  // A fresh descriptor per call; an unsupported encoding pair throws instead of returning partial
  // text.
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  std::string out;
  out.reserve(input.size() * 3 / 2 + 8);
  // iconv takes a non-const char**, but it only reads the input and advances the pointer.
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  char buffer[1024];
  while (inLeft > 0) {
    char* o = buffer;
    size_t oLeft = sizeof buffer;
    const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    // Output is appended before the error check, so whatever iconv wrote before stopping at a bad
    // sequence is kept.
    out.append(buffer, static_cast<size_t>(o - buffer));
    // Success means all remaining input was consumed, so inLeft is 0 and the loop ends.
    if (r != static_cast<size_t>(-1)) continue;
    // E2BIG only means the 1024-byte buffer filled; in and inLeft have already advanced, so the
    // next pass continues with an empty buffer.
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: skip one character of input and write "?".
    size_t skip = 1;
    if (fromUtf8) {
      const unsigned char c = static_cast<unsigned char>(*in);
      // Length from the lead byte's high bits: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3, 11110xxx
      // 4, and any other byte 1. For example 0xED >> 4 is 14, so 3.
      size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
      // Only skip a whole sequence when its continuation bytes are there.
      bool whole = len <= inLeft;
      // Input ending in E3 82 has inLeft 2 but len 3, so only one byte is skipped and the next
      // pass looks at 82.
      for (size_t i = 1; whole && i < len; ++i)
        whole = (static_cast<unsigned char>(in[i]) & 0xC0) == 0x80;
      skip = whole ? len : 1;
    } else {
      const unsigned char c = static_cast<unsigned char>(*in);
      // A lead byte (0x81–0xFE) with a byte after it skips both bytes, whatever the second byte
      // is.
      skip = (isCp949LeadByte(c) && inLeft >= 2) ? 2 : 1;
    }
    skip = std::min(skip, inLeft);
    in += skip;
    inLeft -= skip;
    out.push_back('?');
    // Resets the descriptor's shift state so the skipped sequence cannot affect how the following
    // input is converted.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

// Covers space and every control byte; the unsigned cast keeps bytes 0x80 and above, which make up
// multibyte characters, from counting as blank.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::string utf8ToCp949(std::string_view utf8) { return convert("CP949", "UTF-8", utf8, true); }
std::string cp949ToUtf8(std::string_view cp949) { return convert("UTF-8", "CP949", cp949, false); }
std::string cp949Lossy(std::string_view utf8) { return cp949ToUtf8(utf8ToCp949(utf8)); }

// Bytes of the CP949 form: 1 per ASCII character, 2 per double-byte character and 1 per "?"
// replacement.
std::size_t cp949Width(std::string_view utf8) { return utf8ToCp949(utf8).size(); }

bool isCp949LeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

std::string cutCp949Bytes(std::string_view cp949, std::size_t maxBytes) {
  std::size_t i = 0;
  while (i < cp949.size()) {
    // A lead byte counts as 2 only when another byte follows it, so a lone trailing lead byte
    // counts as 1. With "A" followed by a double-byte character and maxBytes 2, the loop keeps "A"
    // (i=1), then 1+2 > 2 stops it.
    const std::size_t w =
        isCp949LeadByte(static_cast<unsigned char>(cp949[i])) && i + 1 < cp949.size() ? 2 : 1;
    if (i + w > maxBytes) break;
    i += w;
  }
  return std::string(cp949.substr(0, i));
}

std::string cutToCp949Width(std::string_view utf8, std::size_t maxBytes) {
  // ASCII that fits (ids, most keys) needs no conversion.
  if (utf8.size() <= maxBytes &&
      std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(utf8);
  std::string result;
  std::size_t width = 0;
  // Each character is converted on its own. For "가a" with maxBytes 2, 가 takes 2 bytes (width 2)
  // and 'a' would make 3, so the result is "가". The loop stops at the first character that does
  // not fit.
  for (const std::string& ch : characters(utf8)) {
    const std::size_t w = utf8ToCp949(ch).size();
    if (width + w > maxBytes) break;
    width += w;
    result += ch;
  }
  return result;
}

std::string trimLeft(std::string_view text) {
  std::size_t b = 0;
  while (b < text.size() && isBlank(text[b])) ++b;
  return std::string(text.substr(b));
}

std::string trimRight(std::string_view text) {
  std::size_t e = text.size();
  while (e > 0 && isBlank(text[e - 1])) --e;
  return std::string(text.substr(0, e));
}

std::string trim(std::string_view text) { return trimLeft(trimRight(text)); }

std::string toUpperAscii(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string toLowerAscii(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool equalsIgnoreCaseAscii(std::string_view a, std::string_view b) {
  // Comparing sizes first avoids building two upper-case copies when the lengths differ.
  return a.size() == b.size() && toUpperAscii(a) == toUpperAscii(b);
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  // substr clamps to the text, so a prefix longer than the text compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  // The size test comes first because text.size() - suffix.size() would wrap around when the
  // suffix is longer.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  // With an empty `from`, find would match at every position.
  if (from.empty()) return text;
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // The search resumes after the inserted text, so replaceAll("a", "a", "aa") gives "aa" rather
    // than looping.
    pos += to.size();
  }
  return text;
}

std::string replaceFirst(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  const std::size_t pos = text.find(from);
  if (pos != std::string::npos) text.replace(pos, from.size(), to);
  return text;
}

// Always yields at least one part: "" gives {""}, and "a,,b," gives {"a", "", "b", ""}.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t pos = text.find(separator, start);
    if (pos == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, pos - start));
    start = pos + 1;
  }
}

bool jsonNestingWithin(std::string_view json, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// Validates by converting to UTF-32LE and discarding the output; any error other than a full
// buffer, including a sequence cut off at the end, makes the text invalid.
bool isValidUtf8(std::string_view text) {
  iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  bool ok = true;
  char buffer[4096];
  while (inLeft > 0) {
    char* o = buffer;
    size_t oLeft = sizeof buffer;
    if (iconv(cd, &in, &inLeft, &o, &oLeft) == static_cast<size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  return ok;
}

std::u32string toCodePoints(std::string_view s) {
  std::u32string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A bad lead byte or a truncated sequence yields U+FFFD and advances only one byte, so the
    // following bytes are decoded again on their own: "\xE3A" gives U+FFFD then 'A'.
    if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // Payload bits of the lead byte, then 6 bits per continuation byte: C3 A9 gives (0x03 << 6) |
    // 0x29 = 0xE9.
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

std::string fromCodePoints(std::u32string_view cps) {
  std::string out;
  for (char32_t cp : cps) {
    // Encoding by range is the inverse of toCodePoints' decoding: 0xE9 becomes C0|0x03 = C3 and
    // 80|0x29 = A9.
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::vector<std::string> characters(std::string_view utf8) {
  std::vector<std::string> out;
  // Each invalid byte comes back as the three-byte encoding of U+FFFD, not as the original byte.
  for (char32_t cp : toCodePoints(utf8)) out.push_back(fromCodePoints(std::u32string(1, cp)));
  return out;
}

bool parseInt64(std::string_view text, long long& out) {
  const std::string t = trim(text);
  if (t.empty()) return false;
  const char* b = t.data();
  const char* e = b + t.size();
  // std::from_chars rejects a leading '+', so one is skipped here.
  if (*b == '+') ++b;
  long long v = 0;
  auto [p, ec] = std::from_chars(b, e, v, 10);
  // An error code covers out-of-range values, and p != e rejects trailing text such as "12abc".
  if (ec != std::errc() || p != e) return false;
  out = v;
  return true;
}

bool parseInt(std::string_view text, int& out) {
  long long v;
  // Parsing as 64-bit first lets values just outside int be rejected instead of wrapping.
  if (!parseInt64(text, v) || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

bool parseDouble(std::string_view text, double& out) {
  const std::string t = trim(text);
  if (t.empty()) return false;
  const char* b = t.data();
  const char* e = b + t.size();
  if (*b == '+') ++b;
  double v = 0;
  auto [p, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || p != e) return false;
  out = v;
  return true;
}

int toIntDef(std::string_view text, int fallback) {
  int v;
  return parseInt(text, v) ? v : fallback;
}

std::string formatShortest(double value) {
  char buf[64];
  // to_chars without a format or precision writes the shortest text that reads back to the same
  // double; 64 bytes holds any such text.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return "0";
  return std::string(buf, p);
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  va_copy(copy, args);
  // The first pass only measures; it uses a copy because vsnprintf consumes the va_list it is
  // given.
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  // The size + 1 limit lets vsnprintf write its terminating NUL onto the string's own terminator.
  // A negative n from a formatting error leaves the result empty.
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, args);
  va_end(args);
  return out;
}

}  // namespace base
