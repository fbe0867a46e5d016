/*
 * Implements the token side of the installed-application OAuth flow. Authorize requests wait in
 * pending_ until approved, and issueCode turns one into a one-time code that expires after ten
 * minutes. token() checks the client, then hands off by grant_type to exchangeCode or refresh;
 * both end in answer, which mints an access token into access_ and adds an unsigned ID token when
 * the scope holds openid. bearer later looks access tokens up for the API routes. None of the maps
 * lock themselves: they live under the server's single mutex, which callers hold.
 */
#include "oauth.h"

namespace standin {
namespace {

// A missing field and an empty one both come back as an empty string, so callers cannot tell them
// apart.
std::string field(const std::map<std::string, std::string>& form, const std::string& name) {
  const auto it = form.find(name);
  return it == form.end() ? std::string() : it->second;
}

// An empty value counts as absent, so "grant_type=" fails the same way as no grant_type at all.
std::string required(const std::map<std::string, std::string>& form, const std::string& name) {
  const std::string value = field(form, name);
  if (value.empty()) throw OAuthError(400, "invalid_request", "Missing required parameter: " + name);
  return value;
}

bool hasScope(const std::string& scope, const std::string& word) {
  if (scope.empty()) return true;  // no scope named: everything the account has
  size_t at = 0;
  while ((at = scope.find(word, at)) != std::string::npos) {
    const size_t end = at + word.size();
    if ((at == 0 || scope[at - 1] == ' ') && (end == scope.size() || scope[end] == ' ')) return true;
    at = end;
  }
  return false;
}

}  // namespace

// Exposes the anonymous-namespace matcher so route code uses the same whole-word rules.
bool grantHasScope(const std::string& scope, const std::string& word) { return hasScope(scope, word); }

// The short OpenID words and the mailbox and older contacts URLs match as written. The listed
// names match only under the googleapis auth prefix, so a bare "calendar" is refused.
bool knownScope(const std::string& word) {
  static const char* const google = "https://www.googleapis.com/auth/";
  static const char* const names[] = {"calendar", "calendar.readonly", "calendar.events", "calendar.events.readonly",
                                      "tasks", "tasks.readonly", "contacts", "contacts.readonly",
                                      "userinfo.email", "userinfo.profile"};
  if (word == "openid" || word == "email" || word == "profile") return true;
  // The mailbox over IMAP (XOAUTH2).
  if (word == "https://mail.google.com/") return true;
  // The older contacts scope, still granted for the same data.
  if (word == "https://www.google.com/m8/feeds" || word == "https://www.google.com/m8/feeds/") return true;
  for (const char* name : names)
    if (word == std::string(google) + name) return true;
  return false;
}

// Any method other than "plain" is checked as S256: the verifier's raw SHA-256 digest,
// base64url-encoded without padding, must equal the stored challenge.
bool verifyChallenge(const std::string& verifier, const std::string& challenge, const std::string& method) {
  if (method == "plain") return verifier == challenge;
  return base64Url(sha256(verifier)) == challenge;
}

// Produces header.payload. with an empty signature segment. Only the bare words "email" and
// "profile" add those claims; the userinfo URL scopes do not. An empty scope adds both, since
// hasScope treats it as holding every word.
std::string idToken(const Grant& grant, const std::string& issuer, int lifetimeSeconds) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
  const Json header = {{"alg", "none"}, {"typ", "JWT"}};
  Json payload = {{"iss", issuer}, {"azp", grant.clientId}, {"aud", grant.clientId},
                  {"sub", std::to_string(std::hash<std::string>{}(grant.identity.email) % 1000000000000000000ull)}};
  if (hasScope(grant.scope, "email")) {
    payload["email"] = grant.identity.email;
    payload["email_verified"] = true;
  }
  if (hasScope(grant.scope, "profile")) {
    payload["name"] = grant.identity.name;
    if (!grant.identity.givenName.empty()) payload["given_name"] = grant.identity.givenName;
    if (!grant.identity.familyName.empty()) payload["family_name"] = grant.identity.familyName;
    payload["locale"] = "ko";
  }
  // iat and exp are whole seconds since the epoch, and exp matches the access token's expires_in.
  payload["iat"] = now;
  payload["exp"] = now + lifetimeSeconds;
  return base64Url(header.dump()) + "." + base64Url(payload.dump()) + ".";
}

void OAuthGrants::setClient(std::string clientId, std::string clientSecret) {
  clientId_ = std::move(clientId);
  clientSecret_ = std::move(clientSecret);
}

// An empty id is never known; with no configured client, any non-empty id passes.
bool OAuthGrants::knownClient(const std::string& clientId) const {
  return !clientId.empty() && (clientId_.empty() || clientId == clientId_);
}

// The 24-character id is what the consent form posts back as "request".
std::string OAuthGrants::addPending(const AuthorizeRequest& request) {
  const std::string id = base64UrlId(24);
  pending_[id] = request;
  return id;
}

// Erasing on lookup lets a pending request be approved or denied only once.
std::optional<AuthorizeRequest> OAuthGrants::takePending(const std::string& id) {
  const auto it = pending_.find(id);
  if (it == pending_.end()) return std::nullopt;
  AuthorizeRequest request = it->second;
  pending_.erase(it);
  return request;
}

std::string OAuthGrants::issueCode(const AuthorizeRequest& request, const Identity& identity) {
  const std::string code = "4/0A" + base64UrlId(60);
  // The stored request supplies the client, redirect URI and PKCE values checked at exchange.
  codes_[code] = {request, identity, nowMillis() + std::chrono::minutes(10)};
  return code;
}

// Checks run in order: client_id present, client known, secret (only when one is configured), then
// grant_type. A bad client is therefore reported before a bad grant type.
Json OAuthGrants::token(const std::map<std::string, std::string>& form, const std::string& issuer) {
  const std::string clientId = field(form, "client_id");
  if (clientId.empty()) throw OAuthError(400, "invalid_request", "Could not determine client ID from request.");
  if (!knownClient(clientId)) throw OAuthError(401, "invalid_client", "The OAuth client was not found.");
  // With no configured secret, any client_secret, or none, is accepted.
  if (!clientSecret_.empty() && field(form, "client_secret") != clientSecret_)
    throw OAuthError(401, "invalid_client", "Unauthorized");
  const std::string grantType = required(form, "grant_type");
  if (grantType == "authorization_code") return exchangeCode(form, issuer);
  if (grantType == "refresh_token") return refresh(form, issuer);
  throw OAuthError(400, "unsupported_grant_type", "Invalid grant_type: " + grantType);
}

Json OAuthGrants::exchangeCode(const std::map<std::string, std::string>& form, const std::string& issuer) {
  const std::string codeText = required(form, "code");
  const auto it = codes_.find(codeText);
  if (it == codes_.end()) throw OAuthError(400, "invalid_grant", "Bad Request");
  // A code is good for one attempt, successful or not.
  const Code code = it->second;
  codes_.erase(it);
  // Because the code was already erased, an expired code is also gone after this attempt.
  if (code.expires < nowMillis()) throw OAuthError(400, "invalid_grant", "Bad Request");
  // The client and redirect URI must equal those of the authorize request exactly, compared as
  // strings.
  if (code.request.clientId != field(form, "client_id")) throw OAuthError(400, "invalid_grant", "Bad Request");
  if (code.request.redirectUri != field(form, "redirect_uri"))
    throw OAuthError(400, "redirect_uri_mismatch", "Bad Request");
  // PKCE is enforced only when the authorize request carried a challenge; otherwise a posted
  // verifier is ignored.
  if (!code.request.challenge.empty()) {
    const std::string verifier = field(form, "code_verifier");
    if (verifier.empty()) throw OAuthError(400, "invalid_grant", "Missing code verifier.");
    if (!verifyChallenge(verifier, code.request.challenge, code.request.challengeMethod))
      throw OAuthError(400, "invalid_grant", "Invalid code verifier.");
  }
  const Grant grant{code.identity, code.request.clientId, code.request.scope};
  // Every successful exchange mints a new refresh token. Nothing in this file removes entries from
  // refresh_, so earlier ones keep working.
  const std::string refreshToken = "1//0e" + base64UrlId(96);
  refresh_[refreshToken] = grant;
  return answer(grant, refreshToken, issuer);
}

// A refresh token never expires and can be reused. The scope stays that of the original grant.
Json OAuthGrants::refresh(const std::map<std::string, std::string>& form, const std::string& issuer) {
  const auto it = refresh_.find(required(form, "refresh_token"));
  if (it == refresh_.end()) throw OAuthError(400, "invalid_grant", "Token has been expired or revoked.");
  if (it->second.clientId != field(form, "client_id")) throw OAuthError(400, "unauthorized_client", "Unauthorized");
  return answer(it->second, {}, issuer);
}

// A refresh answers no new refresh token, as Google does.
Json OAuthGrants::answer(const Grant& grant, const std::string& refreshToken, const std::string& issuer) {
  // expires_in reports lifetimeSeconds_, 3599 by default, the same span issueAccessToken stores.
  Json out = {{"access_token", issueAccessToken(grant)}, {"expires_in", lifetimeSeconds_}};
  if (!refreshToken.empty()) out["refresh_token"] = refreshToken;
  out["scope"] = grant.scope;
  out["token_type"] = "Bearer";
  if (hasScope(grant.scope, "openid")) out["id_token"] = idToken(grant, issuer, lifetimeSeconds_);
  return out;
}

std::string OAuthGrants::issueAccessToken(const Grant& grant) {
  const std::string token = "ya29.a0" + base64UrlId(120);
  access_[token] = {grant, nowMillis() + std::chrono::seconds(lifetimeSeconds_)};
  return token;
}

const Grant* OAuthGrants::bearer(const std::string& accessToken) const {
  const auto it = access_.find(accessToken);
  // A token whose expiry is now or earlier is treated like an unknown one.
  if (it == access_.end() || it->second.expires <= nowMillis()) return nullptr;
  return &it->second.grant;
}

// Backdates every token by a second instead of erasing it, so bearer refuses them while refresh
// tokens can still get new ones.
void OAuthGrants::expireAccessTokens() {
  for (auto& [token, access] : access_) access.expires = nowMillis() - std::chrono::seconds(1);
}

}  // namespace standin
