// A user's `.lst` video list on any bytes: read as the player does, sorted,
// written and read again; the second read must give the entries written,
// and the player's pages and addresses must be built for every entry.
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "media/video_list.h"

namespace {

constexpr std::size_t kMaxInput = 64 * 1024;

bool sameEntries(const std::vector<media::VideoEntry>& a, const std::vector<media::VideoEntry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (media::formatListLine(a[i]) != media::formatListLine(b[i]) || a[i].duration != b[i].duration) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  fuzz::scratch().reset();
  const std::string folder = fuzz::scratch().str();
  fuzz::scratch().write("mylist.lst", fuzz::asText(data, size));

  std::vector<media::VideoEntry> list = media::loadVideoList(folder, "mylist.lst");
  for (const media::VideoEntry& e : list) {
    if (e.duration < 1) std::abort();
    (void)media::songItemText(e);
    (void)media::saveTitle(e);
    if (media::playerPage(e.code).find("<script") != std::string::npos) std::abort();
  }
  (void)media::firstMissingField(list);
  (void)media::nextEntryKey(list);
  media::sortEntries(list, media::SortColumn::Time, false);

  const std::string path = folder + "/copy.lst";
  if (!media::writeListFile(path, list)) std::abort();
  const auto again = media::readListFile(path);
  if (!again || !sameEntries(list, *again)) std::abort();
  return 0;
}
