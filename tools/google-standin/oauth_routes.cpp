// The authorize page, the token endpoint and user info.
#include "impl.h"

#include "base/fields.h"
#include "base/text.h"

namespace standin {
namespace {

// Escapes both quote kinds, so the result fits element text and either kind of quoted attribute.
std::string escapeHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}


bool isLoopback(const std::string& uri) {
  for (const char* prefix : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
    const std::string p = prefix;
    if (uri.starts_with(p) && (uri.size() == p.size() || uri[p.size()] == ':' || uri[p.size()] == '/')) return true;
  }
  return false;
}

constexpr const char* kOutOfBand = "urn:ietf:wg:oauth:2.0:oob";

// Only the title is escaped here; the body goes in as given, so callers escape anything taken from
// the request.
void sendPage(httplib::Response& response, int status, const std::string& title, const std::string& body) {
  response.status = status;
  response.set_content("<!DOCTYPE html>\n<html lang=\"ko\"><head><meta charset=\"utf-8\"><title>" + escapeHtml(title) +
                           "</title></head>\n<body>\n" + body + "</body></html>\n",
                       "text/html; charset=UTF-8");
}

void sendErrorPage(httplib::Response& response, int status, const std::string& error, const std::string& detail) {
  sendPage(response, status, "오류",
           "<h1>" + std::to_string(status) + " 오류: " + escapeHtml(error) + "</h1>\n<p>" + escapeHtml(detail) +
               "</p>\n");
}

// Splits on single spaces and skips empty pieces. For "openid  email", "openid" ends at 6, the
// empty piece at 7 is skipped, and "email" runs from 8 to the end.
std::string scopeList(const std::string& scope) {
  std::string items;
  size_t at = 0;
  while (at < scope.size()) {
    // npos is clamped to the size, so the last word ends at the string end.
    const size_t end = std::min(scope.find(' ', at), scope.size());
    if (end > at) items += "<li>" + escapeHtml(scope.substr(at, end - at)) + "</li>\n";
    at = end + 1;
  }
  return items;
}

// The form posts the names request, account and decision, which approve reads back.
void sendConsentPage(httplib::Response& response, const std::string& requestId, const std::string& account,
                     const AuthorizeRequest& request) {
  sendPage(response, 200, "Google 계정으로 로그인",
           "<h1>Google 계정으로 로그인</h1>\n"
           "<p>데이북에서 내 Google 계정에 액세스하려고 합니다.</p>\n"
           "<form method=\"post\" action=\"/o/oauth2/approve\">\n"
           "<input type=\"hidden\" name=\"request\" value=\"" + escapeHtml(requestId) + "\">\n"
           "<label for=\"account\">계정</label>\n"
           "<input id=\"account\" name=\"account\" type=\"email\" value=\"" + escapeHtml(account) + "\">\n"
           "<p>허용하면 다음 권한이 부여됩니다.</p>\n<ul>\n" + scopeList(request.scope) + "</ul>\n"
           "<button id=\"submit_approve_access\" type=\"submit\" name=\"decision\" value=\"allow\">허용</button>\n"
           "<button id=\"submit_deny_access\" type=\"submit\" name=\"decision\" value=\"deny\">취소</button>\n"
           "</form>\n");
}

// The browser goes back to the application's loopback URI with the code.
void finishAuthorize(Server::Impl& impl, httplib::Response& response, const AuthorizeRequest& request,
                     const std::string& account, bool allowed) {
  std::string answer;
  if (allowed) {
    // The code carries the request and the chosen account's identity, so the exchange can check
    // client, redirect and PKCE.
    const std::string code = impl.grants.issueCode(request, impl.identityFor(account));
    answer = "code=" + base::percentEncode(code) + "&scope=" + base::percentEncode(request.scope);
  } else {
    answer = "error=access_denied";
  }
  // state is echoed on both allow and deny, so the application can match the reply.
  if (!request.state.empty()) answer += "&state=" + base::percentEncode(request.state);
  const char joiner = request.redirectUri.find('?') == std::string::npos ? '?' : '&';
  response.set_redirect(request.redirectUri + joiner + answer, 302);
}

void authorize(Server::Impl& impl, const httplib::Request& http, httplib::Response& response) {
  AuthorizeRequest request{http.get_param_value("client_id"), http.get_param_value("redirect_uri"),
                           http.get_param_value("scope"), http.get_param_value("state"),
                           http.get_param_value("code_challenge"), http.get_param_value("code_challenge_method"),
                           http.get_param_value("login_hint")};
  // Every refusal here is an HTML page at the authorize URL, not a redirect back to the
  // application.
  if (request.clientId.empty()) return sendErrorPage(response, 400, "invalid_request", "Missing required parameter: client_id");
  if (!impl.grants.knownClient(request.clientId))
    return sendErrorPage(response, 401, "invalid_client", "The OAuth client was not found.");
  if (request.redirectUri.empty())
    return sendErrorPage(response, 400, "invalid_request", "Missing required parameter: redirect_uri");
  // Google blocks the out-of-band flow (the code shown in a page to copy).
  if (request.redirectUri == kOutOfBand)
    return sendErrorPage(response, 400, "invalid_request",
                         "The out-of-band (OOB) flow has been blocked in order to keep users secure. "
                         "Use a loopback redirect URI instead.");
  if (!isLoopback(request.redirectUri))
    return sendErrorPage(response, 400, "redirect_uri_mismatch", "The redirect URI is not a loopback address.");
  if (request.scope.empty()) return sendErrorPage(response, 400, "invalid_request", "Missing required parameter: scope");
  std::string unknown;
  // All unknown words are gathered into one comma-separated message; empty words from doubled
  // spaces are skipped.
  for (const std::string& word : base::split(request.scope, ' '))
    if (!word.empty() && !knownScope(word)) unknown += (unknown.empty() ? "" : ", ") + word;
  if (!unknown.empty())
    return sendErrorPage(response, 400, "invalid_scope", "Some requested scopes were invalid. {invalid=[" + unknown + "]}");
  if (http.get_param_value("response_type") != "code")
    return sendErrorPage(response, 400, "unsupported_response_type", "Only response_type=code is supported.");
  // A challenge without a method is treated as plain, so the verifier must equal it directly.
  if (!request.challenge.empty() && request.challengeMethod.empty()) request.challengeMethod = "plain";
  if (!request.challenge.empty() && request.challengeMethod != "S256" && request.challengeMethod != "plain")
    return sendErrorPage(response, 400, "invalid_request", "Invalid code_challenge_method.");

  const std::string account = request.loginHint.empty() ? impl.account.email() : request.loginHint;
  // Auto-approval skips the consent page and pending state, redirecting at once with a code.
  if (impl.options.autoApprove || http.get_param_value("standin_auto_approve") == "1")
    return finishAuthorize(impl, response, request, account, true);
  sendConsentPage(response, impl.grants.addPending(request), account, request);
}

void approve(Server::Impl& impl, const httplib::Request& http, httplib::Response& response) {
  // takePending erases the entry, so a reposted form or an unknown id gets the expired page.
  const auto request = impl.grants.takePending(http.get_param_value("request"));
  if (!request) return sendErrorPage(response, 400, "invalid_request", "The sign-in request has expired.");
  std::string account = http.get_param_value("account");
  // The account field can be edited; an emptied field falls back to the seeded account.
  if (account.empty()) account = impl.account.email();
  // Any decision other than "allow" denies.
  finishAuthorize(impl, response, *request, account, http.get_param_value("decision") == "allow");
}

void token(Server::Impl& impl, const httplib::Request& http, httplib::Response& response) {
  std::map<std::string, std::string> form;
  // std::map::emplace keeps the first value when a name repeats among the query and form fields.
  for (const auto& [name, value] : http.params) form.emplace(name, value);
  try {
    sendJson(response, 200, impl.grants.token(form, impl.baseUrl));
  } catch (const OAuthError& error) {
    // Token errors use the flat {error, error_description} shape rather than Google's API error
    // body.
    sendJson(response, error.status, Json{{"error", error.code}, {"error_description", error.what()}});
  }
  // The no-store header is set on success and failure alike.
  response.set_header("Cache-Control", "no-cache, no-store, max-age=0, must-revalidate");
}

void userInfo(Server::Impl& impl, const httplib::Request& http, httplib::Response& response) {
  // Drops the first seven characters, the length of "Bearer ", and looks up the rest as an access
  // token.
  const Grant* grant = impl.grants.bearer(http.get_header_value("Authorization").substr(7));
  // guarded turns this into Google's API error body rather than the token endpoint's shape.
  if (!grant) throw ApiError(401, "authError", "Invalid Credentials");
  const Identity& who = grant->identity;
  Json out = {{"sub", std::to_string(std::hash<std::string>{}(who.email) % 1000000000000000000ull)},
              {"name", who.name}};
  if (!who.givenName.empty()) out["given_name"] = who.givenName;
  if (!who.familyName.empty()) out["family_name"] = who.familyName;
  // The picture comes from the seeded account's profile, not from the grant, and is empty when the
  // profile has none.
  out["picture"] = impl.account.profile().value("picture", "");
  out["email"] = who.email;
  out["email_verified"] = true;
  out["locale"] = "ko";
  sendJson(response, 200, out);
}

}  // namespace

// Both authorize paths share one handler, and every route goes through guarded, so each runs under
// the server lock.
void addOAuthRoutes(Server::Impl& impl) {
  using namespace std::placeholders;
  httplib::Server& http = *impl.http;
  http.Get("/o/oauth2/auth", guarded(impl, std::bind(authorize, std::ref(impl), _1, _2)));
  http.Get("/o/oauth2/v2/auth", guarded(impl, std::bind(authorize, std::ref(impl), _1, _2)));
  http.Post("/o/oauth2/approve", guarded(impl, std::bind(approve, std::ref(impl), _1, _2)));
  http.Post("/o/oauth2/token", guarded(impl, std::bind(token, std::ref(impl), _1, _2)));
  http.Get("/oauth2/v3/userinfo", guarded(impl, std::bind(userInfo, std::ref(impl), _1, _2)));
}

}  // namespace standin
