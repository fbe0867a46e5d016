// Map lookup of postal addresses over the local-search REST interface:
// an address search (/v2/local/search/address.json) gives longitude and
// latitude, a coordinate conversion (/v2/local/geo/transcoord.json) gives
// the map's "congnamul" X and Y.  An address of fewer than three words is
// not looked up; one the service does not know is tried again without its
// last word while two or more words remain.
#pragma once

#include <string>
#include <string_view>

namespace base {
class HttpClient;
}
namespace app {
struct AppSettings;
}

namespace addressbook {

struct GeoConfig {
  std::string apiBase = "https://dapi.kakao.com";
  std::string key;  // empty: map lookup is not configured
  std::string mapBase = "https://map.kakao.com";
  // DAYBOOK_GEO_API, DAYBOOK_GEO_KEY, DAYBOOK_MAP_URL over the defaults.
  static GeoConfig fromEnvironment();
};

enum class GeoStatus { Found, NotConfigured, NotFound, Unreachable };

struct GeoResult {
  GeoStatus status = GeoStatus::NotFound;
  std::string address;  // the words the service knew (the last ones may be dropped)
  double longitude = 0, latitude = 0;
  std::string mapX, mapY;  // "congnamul" coordinates as decimal text
  int searches = 0;        // address searches sent
  bool found() const { return status == GeoStatus::Found; }
};

// The caller's address is never changed; the result carries what was found.
GeoResult geocodeAddress(std::string_view address, const GeoConfig& config, base::HttpClient& http);
GeoResult geocodeAddress(std::string_view address);  // environment config, the program's client

// What to tell the user about a failed lookup.
std::string geoFailureText(const GeoResult& result, std::string_view address);

// Stores a found position as the user's own (longitude, latitude, map X, Y).
void applyToSettings(const GeoResult& result, app::AppSettings& settings);

// The map page centred on a position ("<map>/link/map/<lat>,<lon>").
std::string mapPageUrl(const GeoConfig& config, double latitude, double longitude);
// The car route from the user's address to another on the map page.
std::string routeUrl(const GeoConfig& config, const std::string& fromX, const std::string& fromY,
                     const std::string& toX, const std::string& toY, std::string_view fromName,
                     std::string_view toName);

}  // namespace addressbook
