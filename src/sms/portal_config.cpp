/*
 * Builds the portal base addresses from fixed defaults, with environment overrides, and takes host
 * parts out of addresses. A variable set for a carrier moves all of that carrier's hosts at once.
 * DAYBOOK_SMS_SKT_MESSAGE is read afterwards, so it alone can move the message host apart. hostOf
 * is plain string slicing, while hostAndPortOf parses with libcurl's URL API, rejects any scheme
 * other than http and https, and lower-cases the host.
 */
#include "sms/portal_config.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>

#include "base/text.h"

namespace sms {
namespace {

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// Returns nothing when the part is absent or curl fails, and frees curl's copy of the text.
std::optional<std::string> urlPart(CURLU* url, CURLUPart part, unsigned int flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text) return std::nullopt;
  std::string value(text);
  curl_free(text);
  return value;
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  std::string text = value ? value : "";
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

PortalConfig PortalConfig::defaults() {
  return {"https://www.tworld.co.kr", "https://msg.tworld.co.kr", "https://m.chol.com", "https://login.chol.com",
          "https://www.olleh.com",     "https://login.olleh.com",  "https://message.olleh.com",
          "https://zone.olleh.com"};
}

PortalConfig PortalConfig::at(const std::string& base) { return {base, base, base, base, base, base, base, base}; }

PortalConfig PortalConfig::fromEnvironment() {
  PortalConfig config = defaults();
  if (const std::string skt = environment("DAYBOOK_SMS_SKT"); !skt.empty()) {
    config.skt = skt;
    config.sktMessage = skt;
  }
  // This must follow the DAYBOOK_SMS_SKT block so that it can override the message host that block
  // set.
  if (const std::string message = environment("DAYBOOK_SMS_SKT_MESSAGE"); !message.empty())
    config.sktMessage = message;
  if (const std::string chollian = environment("DAYBOOK_SMS_CHOLLIAN"); !chollian.empty()) {
    config.chollian = chollian;
    config.chollianLogin = chollian;
  }
  if (const std::string kt = environment("DAYBOOK_SMS_KT"); !kt.empty()) {
    config.kt = kt;
    config.ktLogin = kt;
    config.ktMobile = kt;
    config.ktZone = kt;
  }
  return config;
}

std::string hostOf(const std::string& url) {
  const std::size_t start = url.find("//");
  if (start == std::string::npos) return {};
  const std::size_t end = url.find_first_of("/?#", start + 2);
  return url.substr(start + 2, end == std::string::npos ? std::string::npos : end - start - 2);
}

std::optional<std::string> hostAndPortOf(const std::string& url) {
  const UrlHandle handle(curl_url(), curl_url_cleanup);
  // Browsers show a decoded address, spaces included.
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_ALLOW_SPACE) != CURLUE_OK)
    return std::nullopt;
  const std::string scheme = base::toLowerAscii(urlPart(handle.get(), CURLUPART_SCHEME).value_or(""));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  // An address is refused as soon as either a user part or a password part is present.
  if (urlPart(handle.get(), CURLUPART_USER) || urlPart(handle.get(), CURLUPART_PASSWORD)) return std::nullopt;
  const std::optional<std::string> host = urlPart(handle.get(), CURLUPART_HOST);
  const std::optional<std::string> port = urlPart(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!host || host->empty() || !port) return std::nullopt;
  return base::toLowerAscii(*host) + ":" + *port;
}

}  // namespace sms
