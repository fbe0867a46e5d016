/*
 * Builds the GoogleConfig used to sign in and to call Google. googleConfigFromEnvironment starts
 * from Google's hosts and the build's client and then applies environment overrides;
 * googleConfigFor swaps in the user's saved client when clientSourceNow reports one.
 * saveOAuthClient checks a client and stores it, the secret in the secret store and the id in the
 * settings file. issuerServes decides which hosts may receive a token from a given issuer.
 */
#include "sync/google_config.h"

#include <cstdlib>

#include "app/settings.h"
#include "base/http.h"
#include "base/ini.h"
#include "base/text.h"

#ifndef DAYBOOK_OAUTH_CLIENT_ID
// Without a compile-time definition the built-in client is empty, and clientSourceNow then never
// reports Built.
#define DAYBOOK_OAUTH_CLIENT_ID ""
#endif
#ifndef DAYBOOK_OAUTH_CLIENT_SECRET
#define DAYBOOK_OAUTH_CLIENT_SECRET ""
#endif

namespace gsync {
namespace {

// An unset variable and an empty one both give "", and every caller treats "" as not set.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// Drops every trailing slash so that paths appended later, which start with "/", do not double it:
// "base//" becomes "base".
std::string withoutTrailingSlash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace

std::string GoogleConfig::tokenIssuer() const { return base::urlOrigin(tokenUrl); }

bool issuerServes(const std::string& issuer, const std::string& host) {
  const std::string issuerHost = base::urlHost(issuer);
  if (issuerHost.empty() || host.empty()) return false;
  if (base::isLoopbackHost(issuerHost)) return base::isLoopbackHost(host);
  const auto underGoogleApis = [](const std::string& h) { return base::endsWith(h, ".googleapis.com"); };
  if (underGoogleApis(issuerHost) || issuerHost == "accounts.google.com")
    return underGoogleApis(host) || host == "imap.gmail.com";
  return host == issuerHost;
}

std::string issuerChangedText(const std::string& issuer) {
  return "로그인 서버가 바뀌었습니다 (" + base::urlHost(issuer) + "). 다시 로그인해 주십시오.";
}

bool GoogleConfig::usesGoogleSignInHost() const {
  return base::startsWith(authorizeUrl, "https://accounts.google.com/");
}

GoogleConfig googleConfigFromEnvironment() {
  GoogleConfig config;
  config.apiBase = "https://www.googleapis.com";
  config.peopleApiBase = "https://people.googleapis.com";
  config.authorizeUrl = "https://accounts.google.com/o/oauth2/v2/auth";
  config.tokenUrl = "https://oauth2.googleapis.com/token";
  config.clientId = DAYBOOK_OAUTH_CLIENT_ID;
  config.clientSecret = DAYBOOK_OAUTH_CLIENT_SECRET;
  config.scopes = kProgramScopes;

  // A stand-in serves every API from one base URL: DAYBOOK_GOOGLE_API moves
  // the People API too unless DAYBOOK_PEOPLE_API names its own.
  if (const std::string api = withoutTrailingSlash(environment("DAYBOOK_GOOGLE_API")); !api.empty()) {
    config.apiBase = api;
    config.peopleApiBase = api;
  }
  if (const std::string people = withoutTrailingSlash(environment("DAYBOOK_PEOPLE_API")); !people.empty())
    config.peopleApiBase = people;
  // The override uses the /o/oauth2/auth and /o/oauth2/token paths, not Google's v2 authorization
  // path, so the server named must serve those.
  if (const std::string auth = withoutTrailingSlash(environment("DAYBOOK_GOOGLE_AUTH")); !auth.empty()) {
    config.authorizeUrl = auth + "/o/oauth2/auth";
    config.tokenUrl = auth + "/o/oauth2/token";
  }
  // The id and the secret are overridden independently: setting only the id keeps the build's
  // secret.
  if (const std::string id = environment("DAYBOOK_OAUTH_CLIENT_ID"); !id.empty()) config.clientId = id;
  if (const std::string secret = environment("DAYBOOK_OAUTH_CLIENT_SECRET"); !secret.empty())
    config.clientSecret = secret;
  return config;
}

// Sources are tried in priority order: the environment's id, then [Google] ClientId in the
// settings file, then the build's id. Only the id is looked at, so a source can be chosen even
// when its secret is absent.
ClientSource clientSourceNow(const std::string& settingsFile) {
  if (!environment("DAYBOOK_OAUTH_CLIENT_ID").empty()) return ClientSource::Environment;
  if (!settingsFile.empty() && !base::IniFile(settingsFile).readString("Google", "ClientId").empty())
    return ClientSource::UserSetUp;
  if (!std::string(DAYBOOK_OAUTH_CLIENT_ID).empty()) return ClientSource::Built;
  return ClientSource::None;
}

GoogleConfig googleConfigFor(const std::string& settingsFile, keyring::SecretStore& store) {
  GoogleConfig config = googleConfigFromEnvironment();
  // An environment id wins over the settings file because clientSourceNow checks it first; a
  // secret missing from the store gives an empty client secret rather than a failure.
  if (clientSourceNow(settingsFile) != ClientSource::UserSetUp) return config;
  config.clientId = base::IniFile(settingsFile).readString("Google", "ClientId");
  config.clientSecret = store.lookup({keyring::SecretKind::OAuthClientSecret, config.clientId, {}}).value_or("");
  return config;
}

// After the suffix is removed, the rest is split at its first '-': before it, one or more digits;
// after it, one or more ASCII letters or digits. "12-ab.apps.googleusercontent.com" passes, while
// "-ab…", "12-" followed directly by the suffix, "1a-b…" and "12-a-b…" all fail.
bool looksLikeClientId(const std::string& id) {
  static const std::string suffix = ".apps.googleusercontent.com";
  if (id.size() <= suffix.size() || id.compare(id.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  const std::string head = id.substr(0, id.size() - suffix.size());
  const std::size_t dash = head.find('-');
  if (dash == 0 || dash == std::string::npos || dash + 1 == head.size()) return false;
  for (std::size_t i = 0; i < head.size(); ++i) {
    const char c = head[i];
    const bool digit = c >= '0' && c <= '9';
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (i < dash ? !digit : (i > dash && !digit && !letter)) return false;
  }
  return true;
}

std::string clientIdFormText() {
  return "클라이언트 ID의 형식이 올바르지 않습니다. \"123456789012-abc...apps.googleusercontent.com\" "
         "형식의 ID를 그대로 붙여 넣으세요.";
}

std::string saveOAuthClient(const std::string& settingsFile, keyring::SecretStore& store, const std::string& id,
                            const std::string& secret) {
  // All checks run before anything is written. The secret is stored before the id, so a failed
  // keyring write leaves the settings file untouched; if the settings save fails afterwards, the
  // secret stays in the store.
  if (!looksLikeClientId(id)) return clientIdFormText();
  if (secret.empty()) return "클라이언트 보안 비밀을 입력하세요.";
  if (!store.store({keyring::SecretKind::OAuthClientSecret, id, {}}, secret))
    return "클라이언트 보안 비밀을 키링에 저장하지 못했습니다.";
  base::IniFile ini(settingsFile);
  ini.writeString("Google", "ClientId", id);
  if (!app::saveSettingsFile(ini)) return "설정 파일을 저장하지 못했습니다.";
  return {};
}

}  // namespace gsync
