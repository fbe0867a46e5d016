/*
 * Finds map coordinates for an address in two HTTP steps through a client the caller can supply.
 * An address search, retried with the last word dropped, gives longitude and latitude, and a
 * coordinate conversion of that point gives the map's X and Y. Every request goes through ask,
 * which builds the URL from the configured base, sends the key in an Authorization header and
 * applies fixed timeouts. An unsuccessful response or a body that is not a JSON object ends the
 * lookup as Unreachable, and answers missing the expected members end it as NotFound. The other
 * functions turn a result into user text, store it in settings, or build map and route links.
 */
#include "addressbook/geocoder.h"

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "app/settings.h"
#include "base/fields.h"
#include "base/http.h"
#include "base/text.h"

namespace addressbook {
namespace {

using Json = nlohmann::json;

// A lookup blocks its caller; it must never hang a window.
constexpr long kConnectTimeoutMs = 5'000;
// The total limit bounds the whole request, connection included.
constexpr long kTotalTimeoutMs = 10'000;

std::string envOr(const char* name, std::string fallback) {
  const char* value = std::getenv(name);
  // A variable that is unset or set to an empty string both give the fallback.
  return value && *value ? std::string(value) : std::move(fallback);
}

std::string withoutTrailingSlash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

int blanksIn(std::string_view text) {
  int n = 0;
  // Only spaces count as word separators; three words means two blanks.
  for (char c : text) n += c == ' ';
  return n;
}

// A JSON member holding a number, or a number written as text.
bool numberOf(const Json& value, double& out) {
  // The value may be a JSON number or a number written as text; anything else, or a value that is
  // not finite, is rejected.
  if (value.is_number()) {
    out = value.get<double>();
  } else if (!value.is_string() || !base::parseDouble(value.get<std::string>(), out)) {
    return false;
  }
  return std::isfinite(out);
}

std::string decimalText(double value) { return base::formatShortest(value); }

struct Answer {
  bool ok = false;  // a 200 answer holding JSON
  Json json;
};

Answer ask(base::HttpClient& http, const GeoConfig& config, const std::string& pathAndQuery) {
  base::HttpRequest request;
  request.url = withoutTrailingSlash(config.apiBase) + pathAndQuery;
  request.headers = {{"Authorization", "KakaoAK " + config.key}};
  request.connectTimeoutMs = kConnectTimeoutMs;
  request.totalTimeoutMs = kTotalTimeoutMs;
  const base::HttpResponse response = http.send(request);
  Answer answer;
  if (!response.success()) return answer;
  // Parsing without exceptions turns a bad body into a discarded value, which is not an object, so
  // ok stays false.
  answer.json = Json::parse(response.body, nullptr, false);
  answer.ok = answer.json.is_object();
  return answer;
}

const Json* firstDocument(const Json& json) {
  const auto docs = json.find("documents");
  // The first result is used only when "documents" is a non-empty array whose first element is an
  // object.
  if (docs == json.end() || !docs->is_array() || docs->empty() || !(*docs)[0].is_object()) return nullptr;
  return &(*docs)[0];
}

}  // namespace

GeoConfig GeoConfig::fromEnvironment() {
  GeoConfig config;
  // The built-in default is passed as the fallback, so only a set variable overrides it.
  config.apiBase = envOr("DAYBOOK_GEO_API", config.apiBase);
  config.key = envOr("DAYBOOK_GEO_KEY", "");
  config.mapBase = envOr("DAYBOOK_MAP_URL", config.mapBase);
  return config;
}

GeoResult geocodeAddress(std::string_view address, const GeoConfig& config, base::HttpClient& http) {
  GeoResult result;
  // Without a key, nothing is sent and searches stays 0.
  if (config.key.empty()) {
    result.status = GeoStatus::NotConfigured;
    return result;
  }
  std::string words = base::trim(address);
  const Json* place = nullptr;
  Answer search;
  // An address needs at least three words; once asked, it is asked again
  // without its last word while two or more words remain.
  if (blanksIn(words) < 2) return result;
  // "A B C D" asks "A B C D", then "A B C", then "A B", and stops once one word is left, so it
  // sends at most three searches.
  while (blanksIn(words) >= 1) {
    search = ask(http, config, "/v2/local/search/address.json?query=" + base::urlEncode(words));
    ++result.searches;
    if (!search.ok) {
      result.status = GeoStatus::Unreachable;
      return result;
    }
    const auto meta = search.json.find("meta");
    double total = 0;
    // A match counts only when meta.total_count is a positive number; only then is the first
    // document taken.
    if (meta != search.json.end() && meta->is_object() && meta->contains("total_count") &&
        numberOf((*meta)["total_count"], total) && total > 0)
      place = firstDocument(search.json);
    if (place) break;
    // The last space and everything after it are cut off, and trimRight removes any blanks left
    // before it.
    words.erase(words.rfind(' '));
    words = base::trimRight(words);
  }
  if (!place) return result;  // NotFound

  double longitude = 0, latitude = 0;
  // A document without numeric x and y ends as NotFound, although a search succeeded.
  if (!place->contains("x") || !place->contains("y") || !numberOf((*place)["x"], longitude) ||
      !numberOf((*place)["y"], latitude))
    return result;
  // The query sends the found WGS84 point as shortest decimal text and asks for CONGNAMUL
  // coordinates.
  const Answer coords =
      ask(http, config,
          "/v2/local/geo/transcoord.json?x=" + decimalText(longitude) + "&y=" + decimalText(latitude) +
              "&input_coord=WGS84&output_coord=CONGNAMUL");
  if (!coords.ok) {
    result.status = GeoStatus::Unreachable;
    return result;
  }
  const Json* point = firstDocument(coords.json);
  double x = 0, y = 0;
  if (!point || !point->contains("x") || !point->contains("y") || !numberOf((*point)["x"], x) ||
      !numberOf((*point)["y"], y))
    return result;
  result.status = GeoStatus::Found;
  // The address stored is the possibly shortened words that matched, not the caller's text.
  result.address = words;
  result.longitude = longitude;
  result.latitude = latitude;
  result.mapX = decimalText(x);
  result.mapY = decimalText(y);
  return result;
}

GeoResult geocodeAddress(std::string_view address) {
  return geocodeAddress(address, GeoConfig::fromEnvironment(), base::httpClient());
}

std::string geoFailureText(const GeoResult& result, std::string_view address) {
  // NotConfigured and Unreachable have their own messages; NotFound, and Found if it were passed,
  // fall to the message naming the address.
  switch (result.status) {
    case GeoStatus::NotConfigured:
      return "지도 검색이 설정되어 있지 않습니다. (DAYBOOK_GEO_KEY)";
    case GeoStatus::Unreachable:
      return "지도 서버에 연결할 수 없습니다. 잠시 후 다시 시도하세요.";
    default:
      return base::format("'%s' 주소는 지도상에 존재하지 않습니다.", std::string(address).c_str());
  }
}

void applyToSettings(const GeoResult& result, app::AppSettings& settings) {
  // A result that is not Found leaves the settings untouched.
  if (!result.found()) return;
  settings.longitude = result.longitude;
  settings.latitude = result.latitude;
  settings.mapX = result.mapX;
  settings.mapY = result.mapY;
}

std::string mapPageUrl(const GeoConfig& config, double latitude, double longitude) {
  // Latitude comes before longitude in the link, the reverse of the route URL's X then Y.
  return withoutTrailingSlash(config.mapBase) + "/link/map/" + decimalText(latitude) + "," +
         decimalText(longitude);
}

std::string routeUrl(const GeoConfig& config, const std::string& fromX, const std::string& fromY,
                     const std::string& toX, const std::string& toY, std::string_view fromName,
                     std::string_view toName) {
  // Every coordinate and name is URL-encoded and passed as the caller's text, with the route from
  // s to e by car.
  return withoutTrailingSlash(config.mapBase) +
         "/?map_type=TYPE_SKYVIEW&map_hybrid=true&target=car&sX=" + base::urlEncode(fromX) +
         "&sY=" + base::urlEncode(fromY) + "&eX=" + base::urlEncode(toX) + "&eY=" + base::urlEncode(toY) +
         "&sName=" + base::urlEncode(fromName) + "&eName=" + base::urlEncode(toName);
}

}  // namespace addressbook
