#include <iterator>
#include <istream>
#include <ostream>

#include "base/secret.h"
#include "cli/command.h"

namespace cli {
namespace {

// Encodes a value for the files whose stored form others rely on (phone
// numbers, the address).  "-" reads it from standard input, so that nothing
// private shows in a process list.
int encodeSecretCommand(const std::vector<std::string>& args, Io& io) {
  if (args.size() != 1) {
    io.err << "usage: daybook-cli encode-secret TEXT|-\n";
    return 2;
  }
  std::string text = args[0];
  if (text == "-") {
    text.assign(std::istreambuf_iterator<char>(io.in), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  }
  io.out << base::encodeSecret(text) << "\n";
  return 0;
}

const Registration encode{{"encode-secret", "encode-secret TEXT|-", encodeSecretCommand}};

}  // namespace
}  // namespace cli
