/*
 * Implements lunar-to-solar and solar-to-lunar. Each converts one date given as arguments or, with
 * "-", one request per line of standard input. The conversions and their messages come from
 * calendar::lunarToSolarAnswer and calendar::solarToLunarAnswer; this file only picks the input
 * and sends each answer to stdout or stderr.
 */
#include <istream>
#include <ostream>

#include "base/text.h"
#include "calendar/lunar_request.h"
#include "cli/command.h"

namespace cli {
namespace {

// Standard-input batch: one answer line per request line, failures as "error: ".
template <typename Convert>
int answerLines(Io& io, Convert convert) {
  for (std::string line; std::getline(io.in, line);) {
    // Blank lines print nothing. A failed line prints "error: " and its message on stdout, and the
    // batch still exits 0.
    if (base::trim(line).empty()) continue;
    std::string answer;
    io.out << (convert(line, answer) ? answer : "error: " + answer) << "\n";
  }
  return 0;
}

// A single request prints its answer on stdout and exits 0, or prints the message on stderr and
// exits 1.
int single(Io& io, bool ok, const std::string& answer) {
  (ok ? io.out : io.err) << answer << "\n";
  return ok ? 0 : 1;
}

int lunarToSolarCommand(const std::vector<std::string>& args, Io& io) {
  // "-" must be the only argument. Each line is split by requestWords, so it reads like the
  // command's own arguments.
  if (args.size() == 1 && args[0] == "-")
    return answerLines(io, [](const std::string& line, std::string& answer) {
      return calendar::lunarToSolarAnswer(calendar::requestWords(line), answer);
    });
  // Takes three or four arguments, and a fourth may only be --leap. The values themselves are
  // checked by lunarToSolarAnswer.
  if (args.size() < 3 || args.size() > 4 || (args.size() == 4 && args[3] != "--leap")) {
    io.err << "usage: daybook-cli lunar-to-solar YEAR MONTH DAY [--leap] | -\n";
    return 2;
  }
  std::string answer;
  const bool ok = calendar::lunarToSolarAnswer(args, answer);
  return single(io, ok, answer);
}

int solarToLunarCommand(const std::vector<std::string>& args, Io& io) {
  if (args.size() != 1) {
    io.err << "usage: daybook-cli solar-to-lunar YYYY-MM-DD | -\n";
    return 2;
  }
  if (args[0] == "-")
    return answerLines(io, [](const std::string& line, std::string& answer) {
      return calendar::solarToLunarAnswer(line, answer);
    });
  std::string answer;
  const bool ok = calendar::solarToLunarAnswer(args[0], answer);
  return single(io, ok, answer);
}

const Registration toSolar{
    {"lunar-to-solar", "lunar-to-solar YEAR MONTH DAY [--leap] | -", lunarToSolarCommand}};
const Registration toLunar{
    {"solar-to-lunar", "solar-to-lunar YYYY-MM-DD | -", solarToLunarCommand}};

}  // namespace
}  // namespace cli
