#include "sync/cache_text.h"

#include <algorithm>
#include <cstdio>

#include "base/files.h"
#include "base/text.h"

namespace gsync {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Blanks at the start of a piece are dropped only where they hold a line
// break: those lie between JSON tokens or XML elements.  Blanks without one
// follow a ">" inside a text value ("준비물 > 노트북") and belong to the text.
std::string withoutLeadingLayout(std::string_view piece) {
  const std::size_t start = piece.find_first_not_of(" \t\r\n");
  const std::string_view blanks = piece.substr(0, std::min(start, piece.size()));
  if (blanks.find_first_of("\r\n") == std::string_view::npos) return std::string(piece);
  return base::trimLeft(piece);
}

// One piece of an answer as its line (or lines) of the cache file.  The
// first piece loses every blank before it (what a server puts before the
// answer); a piece ends with ">" or is the last, whose trailing blanks are
// layout.
void appendPiece(std::string_view piece, bool first, std::string& out) {
  std::string text = base::trimRight(first ? std::string_view(base::trimLeft(piece)) : piece);
  text = first ? text : withoutLeadingLayout(text);
  // A byte-order mark before the answer is no part of it (Google puts none, a
  // proxy might).  After a ">" the same bytes are a character of a text
  // ("준비물 >\uFEFF 노트북") and stay.
  if (first && base::startsWith(text, kByteOrderMark))
    text = base::trimLeft(text.substr(kByteOrderMark.size()));
  if (!text.empty() && text.back() == '|') text.pop_back();
  // Inner line breaks (blanks between JSON tokens or XML elements) become CR LF.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else {
      out += c;
    }
  }
  out += "\r\n";
}

// Cache files run to megabytes: read them in one piece.
std::optional<std::string> readWholeFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  std::string data;
  char buffer[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.append(buffer, n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return data;
}

}  // namespace

std::string fromCacheText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t gt = bytes.find('>');
    if (gt == std::string_view::npos) {
      out.append(bytes);
      break;
    }
    out.append(bytes.substr(0, gt + 1));
    bytes.remove_prefix(gt + 1);
    if (bytes.starts_with("\r\n"))
      bytes.remove_prefix(2);
    else if (bytes.starts_with('\n'))
      bytes.remove_prefix(1);
  }
  return out;
}

std::string toCacheText(std::string_view answer) {
  std::string out;
  out.reserve(answer.size() + answer.size() / 8 + 16);
  std::size_t begin = 0;
  while (begin < answer.size()) {
    const std::size_t gt = answer.find('>', begin);
    const std::size_t end = gt == std::string_view::npos ? answer.size() : gt + 1;
    appendPiece(answer.substr(begin, end - begin), begin == 0, out);
    begin = end;
  }
  return out;
}

bool writeCacheFile(const std::string& path, std::string_view answer) {
  return base::writeBytesAtomic(path, toCacheText(answer));
}

std::optional<std::string> readCacheText(const std::string& path) {
  std::optional<std::string> bytes = readWholeFile(path);
  if (!bytes) return std::nullopt;
  return fromCacheText(*bytes);
}

std::optional<std::vector<std::string>> readCacheLines(const std::string& path) {
  const std::optional<std::string> bytes = base::readBytes(path);
  if (!bytes) return std::nullopt;
  return base::splitLines(*bytes);
}

bool writeCacheLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string data;
  for (const std::string& line : lines) data += line + "\r\n";
  return base::writeBytesAtomic(path, data);
}

namespace {

std::optional<Json> parseCacheFile(const std::string& path, std::string& error,
                                   const Json::parser_callback_t& filter) {
  const std::optional<std::string> text = readCacheText(path);
  const std::string name = path.substr(path.find_last_of('/') + 1);
  if (!text) {
    error = "캐시 파일을 읽을 수 없습니다: " + name;
    return std::nullopt;
  }
  Json json = Json::parse(*text, filter, /*allow_exceptions=*/false);
  if (json.is_discarded()) {
    error = "캐시 파일의 내용이 올바르지 않습니다: " + name;
    return std::nullopt;
  }
  return json;
}

}  // namespace

std::optional<Json> readCacheJson(const std::string& path, std::string& error) {
  return parseCacheFile(path, error, nullptr);
}

std::optional<Json> readCacheItems(const std::string& path, std::string& error,
                                   const std::vector<std::string_view>& itemMembers) {
  // Depth 1 holds the answer's own members, depth 3 the members of each item.
  auto keep = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (event != Json::parse_event_t::key) return true;
    const std::string& key = parsed.get_ref<const std::string&>();
    if (depth == 1) return key == "items";
    if (depth == 3)
      return std::find(itemMembers.begin(), itemMembers.end(), key) != itemMembers.end();
    return true;
  };
  return parseCacheFile(path, error, keep);
}

}  // namespace gsync
