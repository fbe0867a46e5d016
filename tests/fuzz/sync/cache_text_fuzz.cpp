// The cache text form on any answer: the stored text has CR LF line breaks
// only, a JSON answer must read back from its cache file as the same JSON,
// and the line files must read back as written.
#include <cstdlib>
#include <string>

#include "base/text.h"
#include "fuzz/fuzz_support.h"
#include "sync/cache_text.h"

namespace {

// Every line break of a cache file is CR LF.
bool crLfLinesOnly(const std::string& stored) {
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] == '\r' && (i + 1 == stored.size() || stored[i + 1] != '\n')) return false;
    if (stored[i] == '\n' && (i == 0 || stored[i - 1] != '\r')) return false;
  }
  return true;
}

void jsonReadsBack(const std::string& answer, const std::string& path) {
  const gsync::Json parsed = gsync::Json::parse(answer, nullptr, false);
  if (parsed.is_discarded()) return;
  if (!gsync::writeCacheFile(path, answer)) return;
  std::string error;
  const auto back = gsync::readCacheJson(path, error);
  if (!back || *back != parsed) std::abort();
  if (!gsync::readCacheItems(path, error, {"id", "summary"}) && error.empty()) std::abort();
}

void linesReadBack(const std::string& bytes, const std::string& path) {
  fuzz::scratch().write("delevents.txt", bytes);
  const auto lines = gsync::readCacheLines(path);
  if (!lines) return;
  if (!gsync::writeCacheLines(path, *lines)) return;
  const auto again = gsync::readCacheLines(path);
  if (!again || *again != *lines) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string answer(fuzz::asText(data, size));
  const std::string stored = gsync::toCacheText(answer);
  if (!crLfLinesOnly(stored)) std::abort();

  fuzz::scratch().reset();
  const std::string folder = fuzz::scratch().str();
  jsonReadsBack(answer, folder + "/calendar.txt");
  linesReadBack(answer, folder + "/delevents.txt");
  return 0;
}
