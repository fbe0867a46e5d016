// Where the program finds Google: the REST base URL, the OAuth endpoints and
// the installed-application client.  Compiled defaults are Google's hosts;
// the DAYBOOK_GOOGLE_*, DAYBOOK_PEOPLE_API and DAYBOOK_OAUTH_* environment
// variables point the program at another server (the local stand-in in
// tests and the demo).
#pragma once

#include <string>

#include "keyring/secret_store.h"

namespace gsync {

// What the program asks the account for: contacts (People API), calendars,
// tasks, the mailbox (IMAP with XOAUTH2), and the address and name of the account.
inline constexpr const char* kProgramScopes =
    "https://www.googleapis.com/auth/contacts https://www.googleapis.com/auth/calendar "
    "https://www.googleapis.com/auth/tasks https://mail.google.com/ openid email profile";

// JSON nested deeper than this is not an answer of Google's APIs.
inline constexpr int kMaxJsonDepth = 64;

struct GoogleConfig {
  std::string apiBase;        // "/calendar/v3/...", "/tasks/v1/...", "/oauth2/v3/userinfo"
  std::string peopleApiBase;  // the People API: "/v1/people/me/connections", "/v1/contactGroups"
  std::string authorizeUrl;   // the OAuth authorization endpoint
  std::string tokenUrl;       // the OAuth token endpoint
  std::string clientId;
  std::string clientSecret;
  std::string scopes;         // separated by single spaces

  // Google's own sign-in pages refuse embedded browsers: they are shown in
  // the user's browser, any other host in the connection window.
  bool usesGoogleSignInHost() const;
  std::string userInfoUrl() const { return apiBase + "/oauth2/v3/userinfo"; }
  // The origin of the token endpoint: who issues the session's tokens.
  std::string tokenIssuer() const;
};

// Whether `host` may be sent an access token `issuer` handed out: Google's
// API hosts and its IMAP server for Google's token endpoint, this machine
// for a token endpoint on this machine (the local stand-ins), the issuer's
// own host otherwise.
bool issuerServes(const std::string& issuer, const std::string& host);
// "로그인 서버가 바뀌었습니다 (<host>). 다시 로그인해 주십시오."
std::string issuerChangedText(const std::string& issuer);

// The defaults with the environment's overrides.
GoogleConfig googleConfigFromEnvironment();

// Where the OAuth client comes from: the environment, the one the user set
// up ([Google] ClientId with its secret in the secret store), the build's.
enum class ClientSource { None, Environment, UserSetUp, Built };
ClientSource clientSourceNow(const std::string& settingsFile);
// The environment's configuration with the user's client when neither the
// environment nor the build names one... or when the user set one up, which
// wins over the build's.
GoogleConfig googleConfigFor(const std::string& settingsFile, keyring::SecretStore& store);

// A client id of Google's form: digits, "-", letters and digits, then
// ".apps.googleusercontent.com".
bool looksLikeClientId(const std::string& id);
// "클라이언트 ID의 형식이 올바르지 않습니다. ..."
std::string clientIdFormText();
// Saves the id in [Google] ClientId and the secret in the store.  The text
// of what failed, empty on success.
std::string saveOAuthClient(const std::string& settingsFile, keyring::SecretStore& store, const std::string& id,
                            const std::string& secret);

}  // namespace gsync
