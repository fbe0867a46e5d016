/*
 * Works out the month grid in stages. monthLayout fixes the date of each of the 42 cells and
 * today's cell. cellEntries reads every cell's tokens from the year index and builds the "cell=id"
 * list, and itemsOfCell filters a cell's tokens against that list. The colour, picture and text
 * functions turn what the caller's lookup reports for a token into backgrounds, mark names and
 * strip texts. fadeMark and blendMarks change pixel spans in place and leave background-coloured
 * pixels untouched.
 */
#include "views/month_grid.h"

#include <algorithm>
#include <optional>

#include "base/text.h"

namespace views {

using base::DateTime;

MonthLayout monthLayout(int year, int month, DateTime today) {
  MonthLayout layout;
  layout.year = year;
  layout.month = month;
  const DateTime first = base::encodeDate(year, month, 1);
  // With Monday = 1 … Sunday = 7 and column 0 as Sunday, a month starting on a Wednesday gets
  // leading 3: cells 0-2 are the previous Sunday to Tuesday, and day 1 lands in column 3. Even
  // leading 7 plus 31 days ends at cell 38, inside the 42 cells.
  layout.leading = base::isoDayOfWeek(first);
  layout.end = layout.leading + base::daysInMonth(year, month);
  // Cell dates are whole days added to this one, so cell 0 is always a Sunday.
  layout.firstCell = first - layout.leading;
  // todayCell keeps -1 unless today lies in the shown month.
  if (base::yearOf(today) == year && base::monthOf(today) == month)
    layout.todayCell = cellOfDay(layout, base::dayOf(today));
  return layout;
}

DateTime cellDate(const MonthLayout& layout, int cell) { return layout.firstCell + cell; }

// With leading 3, day 9 is cell 11: row 1, column 4, a Thursday.
int cellOfDay(const MonthLayout& layout, int day) { return day + layout.leading - 1; }

CellEntries cellEntries(const MonthLayout& layout, const std::function<YearIndex(int)>& indexOf,
                        const std::vector<Holiday>& holidays) {
  CellEntries entries;
  std::optional<YearIndex> index;
  for (int cell = 0; cell < kGridCells; ++cell) {
    const DateTime date = cellDate(layout, cell);
    // Cells run in date order, so the index is fetched again only when the year changes, at most
    // twice per grid.
    if (!index || index->year != base::yearOf(date)) index = indexOf(base::yearOf(date));
    const std::vector<std::string>& tokens = index->tokensOn(date);
    // The tokens are copied before a later cell can replace the index the reference points into.
    entries.tokens[cell] = tokens;
    for (const std::string& token : tokens)
      if (!isHolidayToken(token, holidays))
        entries.cellItems.push_back(std::to_string(cell) + "=" + token);
  }
  return entries;
}

bool cellItemListed(const std::vector<std::string>& cellItems, int cell, std::string_view itemId) {
  const std::string line = std::to_string(cell) + "=" + std::string(itemId);
  return std::find(cellItems.begin(), cellItems.end(), line) != cellItems.end();
}

std::vector<std::string> itemsOfCell(const CellEntries& entries, int cell) {
  std::vector<std::string> ids;
  // An out-of-range cell gives no ids.
  if (cell < 0 || cell >= kGridCells) return ids;
  for (const std::string& token : entries.tokens[cell])
    if (cellItemListed(entries.cellItems, cell, token)) ids.push_back(token);
  return ids;
}

// ------------------------------------------------------------ colours

Rgb singleTokenBackground(const TokenInfo& token) {
  // Holiday and missing tokens both get the holiday colour.
  if (token.type != TokenInfo::Type::Item) return kHolidayCell;
  // Kinds 0 to 3 are the recurring ones; single events (-1) and tasks (-2) take the default
  // colour.
  switch (token.kind) {
    case 0: return rgb(255, 227, 227);
    case 1: return rgb(255, 255, 193);
    case 2: return rgb(163, 240, 121);
    case 3: return rgb(249, 217, 255);
    default: return rgb(254, 249, 157);
  }
}

Rgb cellBackground(const std::vector<std::string>& tokens, const TokenLookup& lookup) {
  if (tokens.empty()) return kEmptyCell;
  // Two or more tokens get one shared colour, whatever they are.
  if (tokens.size() > 1) return kSeveralTokens;
  return singleTokenBackground(lookup(tokens.front()));
}

std::string markPictureName(const TokenInfo& token) {
  // Holidays, recurring kinds and tasks have fixed marks; a single event (kind -1) falls through
  // to its category picture.
  if (token.type == TokenInfo::Type::Holiday) return "IMAGE_KOREA";
  if (token.type == TokenInfo::Type::Missing) return {};
  switch (token.kind) {
    case 0: return "IMAGE_D";
    case 1: return "IMAGE_W";
    case 2: return "IMAGE_M";
    case 3: return "IMAGE_Y";
    case -2: return "IMAGE_GTASKS";
    default: break;
  }
  return categoryPicture(token.category);
}

std::string categoryPicture(int category) {
  static const char* const kCategoryPictures[] = {"IMAGE_GCAL",     "IMAGE_WORK",  "IMAGE_MEETING",
                                                  "IMAGE_MEMORIAL", "IMAGE_MONEY", "IMAGE_KOREA"};
  // Categories outside 0..5 use entry 0.
  return kCategoryPictures[category >= 0 && category <= 5 ? category : 0];
}

std::string categoryPictureName(const TokenInfo& token) {
  // Only recurring items with a category above 0 get the second picture; kind -1 then sends
  // markPictureName to categoryPicture.
  if (token.type != TokenInfo::Type::Item || token.kind < 0 || token.category <= 0) return {};
  TokenInfo single = token;
  single.kind = -1;
  return markPictureName(single);
}

namespace {

int channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// The top byte (alpha, when present) is kept as it was.
std::uint32_t withChannels(std::uint32_t pixel, int r, int g, int b) {
  return (pixel & 0xFF000000u) | rgb(r, g, b);
}

// Alpha is ignored when comparing with the background.
bool isBackground(std::uint32_t pixel, Rgb background) { return (pixel & 0xFFFFFFu) == background; }

}  // namespace

void fadeMark(std::span<std::uint32_t> pixels, Rgb background, int level) {
  // At level 220, a channel of 0 becomes 219 and one of 255 becomes 254.
  auto fade = [level](int c) { return ((255 - level) * c + level * 255) / 256; };
  for (std::uint32_t& p : pixels) {
    if (isBackground(p, background)) continue;
    p = withChannels(p, fade(channel(p, 16)), fade(channel(p, 8)), fade(channel(p, 0)));
  }
}

void blendMarks(std::span<std::uint32_t> own, std::span<const std::uint32_t> other, Rgb background) {
  // Pixels past the shorter span are left untouched.
  const std::size_t n = std::min(own.size(), other.size());
  // own 255 with other 0 gives 126; own 0 with other 255 gives 127.
  auto mix = [](int a, int b) { return (127 * a + 128 * b) / 256; };
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t& p = own[i];
    if (isBackground(p, background)) continue;
    const std::uint32_t q = other[i];
    p = withChannels(p, mix(channel(p, 16), channel(q, 16)), mix(channel(p, 8), channel(q, 8)),
                     mix(channel(p, 0), channel(q, 0)));
  }
}

Rgb dayNumberColour(const DayNumberState& state) {
  // Days outside the month are checked first. Today gets its colour only while highlighted, and
  // Sunday and Saturday keep theirs otherwise.
  if (!state.inMonth) return state.highlighted ? rgb(255, 255, 255) : rgb(196, 196, 196);
  if (state.today && state.highlighted) return rgb(247, 148, 29);
  if (state.column == 0) return rgb(206, 81, 49);
  if (state.column == kGridColumns - 1) return rgb(49, 138, 182);
  return rgb(101, 101, 101);
}

// ------------------------------------------------------------ texts

namespace {

std::string itemText(const TokenInfo& item) {
  static const char* const kRepeatPrefixes[] = {"반복(일): ", "반복(주): ", "반복(월): ", "반복(연): "};
  // Recurring items get a prefix naming their period and tasks a fixed prefix. Both are cut to a
  // width (90 and 86). Single events are shown unchanged.
  if (item.kind >= 0 && item.kind <= 3)
    return base::cutToCp949Width(kRepeatPrefixes[item.kind] + item.text, 90);
  if (item.kind == -2) return base::cutToCp949Width("일정: " + item.text, 86);
  return item.text;
}

}  // namespace

std::vector<TokenDescription> describeTokens(const std::vector<std::string>& tokens,
                                             const TokenLookup& lookup) {
  std::vector<TokenDescription> described;
  for (const std::string& token : tokens) {
    const TokenInfo info = lookup(token);
    // A missing item stops the walk, so tokens after it are not described even when they exist.
    if (info.type == TokenInfo::Type::Missing) break;
    TokenDescription d;
    d.pictures.push_back(markPictureName(info));
    if (info.type == TokenInfo::Type::Holiday) {
      d.text = info.text;
    } else {
      if (std::string category = categoryPictureName(info); !category.empty())
        d.pictures.push_back(std::move(category));
      d.text = itemText(info);
    }
    described.push_back(std::move(d));
  }
  return described;
}

std::string longDateText(DateTime date) {
  static const char* const kWeekdays[] = {"월", "화", "수", "목", "금", "토", "일"};
  const base::Date d = base::decodeDate(date);
  // isoDayOfWeek gives 1..7 from Monday, hence the minus one into a Monday-first table.
  return base::format("%04d년 %d월 %d일 %s요일", d.year, d.month, d.day,
                      kWeekdays[base::isoDayOfWeek(date) - 1]);
}

}  // namespace views
