// Where the program finds Google: the REST base URL, the OAuth endpoints and
// the installed-application client.  Compiled defaults are Google's hosts;
// the DAYBOOK_GOOGLE_*, DAYBOOK_PEOPLE_API and DAYBOOK_OAUTH_* environment
// variables point the program at another server (the local stand-in in
// tests and the demo).
#pragma once

#include <string>

namespace gsync {

// What the program asks the account for: contacts (People API), calendars,
// tasks, the mailbox (IMAP with XOAUTH2), and the address and name of the account.
inline constexpr const char* kProgramScopes =
    "https://www.googleapis.com/auth/contacts https://www.googleapis.com/auth/calendar "
    "https://www.googleapis.com/auth/tasks https://mail.google.com/ openid email profile";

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
};

// The defaults with the environment's overrides.
GoogleConfig googleConfigFromEnvironment();

}  // namespace gsync
