/*
 * Stores or reports the OAuth client used for Google sign-in. "set --id ID" reads the secret as
 * one line from standard input and passes the id and secret, with the settings path and the
 * keyring, to gsync::saveOAuthClient. "show" gets the client in effect from gsync::googleConfigFor
 * and its source from gsync::clientSourceNow, then prints tab-separated rows. Usage errors exit 2;
 * a failed save, or a show with no client id, exits 1.
 */
#include <iterator>
#include <istream>
#include <ostream>

#include "app/folders.h"
#include "cli/command.h"
#include "keyring/secrets.h"
#include "sync/google_config.h"

namespace cli {
namespace {

std::string readSecretLine(std::istream& in) {
  std::string text;
  // Only the first line is read. Trailing CR and spaces are dropped, so "abc \r" is stored as
  // "abc".
  std::getline(in, text);
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// None, and any value outside the listed cases, falls through to the "none" label.
const char* sourceText(gsync::ClientSource source) {
  switch (source) {
    case gsync::ClientSource::Environment: return "환경 변수 DAYBOOK_OAUTH_CLIENT_ID";
    case gsync::ClientSource::UserSetUp: return "사용자 설정 (daybook.ini [Google] ClientId)";
    case gsync::ClientSource::Built: return "프로그램에 포함된 클라이언트";
    case gsync::ClientSource::None: break;
  }
  return "없음";
}

// google-client set --id ID: the secret comes from standard input (one line).
int setClient(const std::vector<std::string>& args, Io& io) {
  if (args.size() != 2 || args[0] != "--id") {
    io.err << "usage: daybook-cli google-client set --id ID   (보안 비밀은 표준 입력으로)\n";
    return 2;
  }
  const std::string secret = readSecretLine(io.in);
  // An empty return means the save worked; any other text is the message printed before exit 1.
  const std::string failure = gsync::saveOAuthClient(app::settingsPath(), keyring::secrets(), args[1], secret);
  if (!failure.empty()) {
    io.err << failure << "\n";
    return 1;
  }
  io.out << "구글 OAuth 클라이언트를 저장했습니다: " << args[1] << "\n";
  // The client stays saved either way. A keyring that doesn't persist only adds a note on stderr,
  // and the exit is still 0.
  if (!keyring::secrets().persistent()) io.err << keyring::notRememberedText() << "\n";
  return 0;
}

int showClient(Io& io) {
  const std::string settings = app::settingsPath();
  const gsync::GoogleConfig config = gsync::googleConfigFor(settings, keyring::secrets());
  const gsync::ClientSource source = gsync::clientSourceNow(settings);
  io.out << "client_id\t" << (config.clientId.empty() ? "-" : config.clientId) << "\n";
  io.out << "source\t" << sourceText(source) << "\n";
  std::string where = "-";
  // Only a user-set client keeps its secret in the keyring. If no secret was found there, the row
  // says it is missing instead of naming the keyring.
  if (source == gsync::ClientSource::UserSetUp)
    where = config.clientSecret.empty() ? "없음 (키링에서 찾지 못함)" : keyring::secrets().whereText();
  else if (source == gsync::ClientSource::Environment)
    where = "환경 변수 DAYBOOK_OAUTH_CLIENT_SECRET";
  else if (source == gsync::ClientSource::Built)
    where = "프로그램에 포함됨";
  io.out << "secret\t" << where << "\n";
  // Exits 1 when no source supplied a client id, so a script can test whether sign-in is set up.
  return config.clientId.empty() ? 1 : 0;
}

int googleClientCommand(const std::vector<std::string>& args, Io& io) {
  // Everything after "set" goes to setClient, which needs exactly "--id ID"; "show" takes no
  // further arguments.
  if (!args.empty() && args[0] == "set") return setClient({args.begin() + 1, args.end()}, io);
  if (args.size() == 1 && args[0] == "show") return showClient(io);
  io.err << "usage: daybook-cli google-client set --id ID | google-client show\n";
  return 2;
}

const Registration googleClient{
    {"google-client", "google-client set --id ID (secret on stdin) | google-client show", googleClientCommand}};

}  // namespace
}  // namespace cli
