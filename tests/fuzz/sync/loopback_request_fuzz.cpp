// The loopback listener's reading of a browser's request: the first line is
// the sign-in's state, the rest the request target ("/?code=...&state=...").
// The reply must agree with what the sign-in then reads from the query: the
// wait ends only for an answer with the state and a code or an error, the
// success page only for a code, and nothing ends a wait that is over.  A
// query written again with the request layer's encoding must read back the
// same.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "sync/loopback_listener.h"
#include "sync/oauth.h"
#include "sync/request_layer.h"

namespace {

void replyAgreesWithSignIn(const std::map<std::string, std::string>& query,
                           const std::string& state) {
  const gsync::LoopbackReply reply = gsync::loopbackReply(query, state, false);
  if (reply.text.empty()) std::abort();
  if (gsync::loopbackReply(query, state, true).endsWait) std::abort();
  if (!reply.endsWait) {
    if (reply.status == 200) std::abort();
    return;
  }
  if (reply.status != 200) std::abort();
  const gsync::AuthorizationAnswer answer = gsync::readAuthorizationAnswer(query, state);
  const bool signedIn = reply.text.find("로그인되었습니다") != std::string::npos;
  if (signedIn != !answer.code.empty()) std::abort();
  if (!signedIn && (answer.error.empty() || answer.error != query.at("error"))) std::abort();
}

void queryReadsBack(const std::map<std::string, std::string>& query) {
  std::string target = "/";
  for (const auto& [name, value] : query)
    target +=
        (target.size() == 1 ? "?" : "&") + gsync::encodeId(name) + "=" + gsync::encodeId(value);
  if (query.empty()) return;
  if (gsync::loopbackQuery(target) != query) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return 0;
  const std::string_view input = fuzz::asText(data, size);
  const std::size_t lineEnd = input.find('\n');
  std::string state(input.substr(0, lineEnd));
  if (state.empty()) state = "s";
  const std::string target(lineEnd == std::string_view::npos ? std::string_view()
                                                             : input.substr(lineEnd + 1));
  const auto query = gsync::loopbackQuery(target);
  replyAgreesWithSignIn(query, state);
  queryReadsBack(query);
  return 0;
}
