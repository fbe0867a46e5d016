// A whole diary folder from one input: header.dat first, day files and any
// other file after "@@@ name" lines.  Every entry and day is read and
// searched; then each day that read back whole is saved again and must read
// back as the same text under the same title.
#include <algorithm>
#include <cstdlib>

#include "diary/diary.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr std::size_t kMaxInput = 64 * 1024;
constexpr std::size_t kMaxResaved = 8;

void resaveAndCompare(const diary::DiaryFolder& folder, int day) {
  const diary::DayText before = folder.readDay(day);
  if (!before.exists || before.damaged || diary::isBlankText(before.text)) return;
  if (folder.saveDay(day, before.text) != diary::SaveResult::Saved) std::abort();
  const diary::DayText after = folder.readDay(day);
  if (!after.exists || after.damaged || after.text != before.text) std::abort();
  const std::vector<diary::Entry> entries = folder.entries();
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [day](const diary::Entry& e) { return e.day == day; });
  if (found == entries.end() || found->title != diary::titleOf(before.text)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  fuzz::writeFiles(fuzz::asText(data, size), diary::kHeaderFile);
  const diary::DiaryFolder folder(fuzz::scratch().str());

  const std::vector<diary::Entry> entries = folder.entries();
  for (const diary::Entry& e : entries) (void)folder.readDay(e.day);
  const std::vector<int> days = folder.days();
  // The search words come from the first title, as a user would type them.
  const std::string query = entries.empty() ? std::string("a") : entries.front().title;
  (void)folder.search(diary::searchWords(query));

  std::size_t resaved = 0;
  for (int day : days) {
    if (resaved++ == kMaxResaved) break;
    resaveAndCompare(folder, day);
  }
  return 0;
}
