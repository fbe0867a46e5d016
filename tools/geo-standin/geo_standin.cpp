#include "geo_standin.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace geostandin {
namespace {

constexpr const char* kSearchPath = "/v2/local/search/address.json";
constexpr const char* kTranscoordPath = "/v2/local/geo/transcoord.json";

// All-blank text gives ""; "  a b\n" gives "a b".
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

void answer(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json;charset=UTF-8");
}

}  // namespace

// At the reference point this gives (513068, 1108038); each 0.001 degree east adds 222 to x and
// each 0.001 degree north adds 277 to y.
std::pair<double, double> toCongnamul(double longitude, double latitude) {
  return {513068.0 + (longitude - 127.053904129352) * 222000.0,
          1108038.0 + (latitude - 37.526685139144) * 277000.0};
}

// An unopenable file gives an empty list. Lines with fewer than three tab-separated fields, or a
// coordinate std::stod cannot read, are skipped silently; text after a number is ignored by
// std::stod.
std::vector<Place> readPlaces(const std::string& path) {
  std::vector<Place> places;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Place p;
    std::string lon, lat;
    if (std::getline(fields, p.address, '\t') && std::getline(fields, lon, '\t') && std::getline(fields, lat)) {
      try {
        p.longitude = std::stod(lon);
        p.latitude = std::stod(lat);
        // Trimmed so it can equal the trimmed query in the search handler.
        p.address = trimmed(p.address);
        places.push_back(p);
      } catch (const std::exception&) {
      }
    }
  }
  return places;
}

GeoStandin::GeoStandin(std::string key, std::vector<Place> places)
    : key_(std::move(key)), places_(std::move(places)) {
  routes();
}

// Stopping and joining here keeps the serving thread from running handlers that capture this after
// destruction.
GeoStandin::~GeoStandin() { stop(); }

bool GeoStandin::authorised(const httplib::Request& request) const {
  return request.get_header_value("Authorization") == "KakaoAK " + key_;
}

void GeoStandin::routes() {
  server_.Get(kSearchPath, [this](const httplib::Request& req, httplib::Response& res) {
    const std::string query = trimmed(req.get_param_value("query"));
    {
      // Logged before the key check, so an unauthorised attempt still counts.
      std::lock_guard lock(mutex_);
      log_.push_back({kSearchPath, query});
    }
    if (!authorised(req)) return answer(res, 401, {{"errorType", "AccessDeniedError"}, {"message", "bad key"}});
    nlohmann::json documents = nlohmann::json::array();
    for (const Place& p : places_) {
      // Exact, case-sensitive comparison; an address repeated in the file yields one document per
      // line.
      if (p.address != query) continue;
      char x[32], y[32];
      // Coordinates go out as strings of up to 15 significant digits, whereas the conversion
      // answers numbers.
      std::snprintf(x, sizeof x, "%.15g", p.longitude);
      std::snprintf(y, sizeof y, "%.15g", p.latitude);
      documents.push_back({{"address_name", p.address}, {"address_type", "REGION_ADDR"}, {"x", x}, {"y", y}});
    }
    answer(res, 200,
           {{"meta", {{"total_count", documents.size()}, {"pageable_count", documents.size()}, {"is_end", true}}},
            {"documents", documents}});
  });
  server_.Get(kTranscoordPath, [this](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(mutex_);
      log_.push_back({kTranscoordPath, req.get_param_value("x") + "," + req.get_param_value("y")});
    }
    if (!authorised(req)) return answer(res, 401, {{"errorType", "AccessDeniedError"}, {"message", "bad key"}});
    double lon = 0, lat = 0;
    // A missing parameter reads as "", which std::stod refuses like any non-numeric text, giving
    // 400.
    try {
      lon = std::stod(req.get_param_value("x"));
      lat = std::stod(req.get_param_value("y"));
    } catch (const std::exception&) {
      return answer(res, 400, {{"errorType", "InvalidArgument"}, {"message", "x, y"}});
    }
    // Only output_coord is checked; input_coord is not read.
    if (req.get_param_value("output_coord") != "CONGNAMUL")
      return answer(res, 400, {{"errorType", "InvalidArgument"}, {"message", "output_coord"}});
    const auto [x, y] = toCongnamul(lon, lat);
    answer(res, 200, {{"meta", {{"total_count", 1}}}, {"documents", {{{"x", x}, {"y", y}}}}});
  });
}

bool GeoStandin::start(int port) {
  // With port 0 httplib picks a free port and returns it; a given port is kept on success and
  // becomes -1 otherwise.
  port_ = port == 0 ? server_.bind_to_any_port("127.0.0.1") : (server_.bind_to_port("127.0.0.1", port) ? port : -1);
  if (port_ <= 0) return false;
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  return true;
}

bool GeoStandin::listen(int port) {
  port_ = port == 0 ? server_.bind_to_any_port("127.0.0.1") : (server_.bind_to_port("127.0.0.1", port) ? port : -1);
  if (port_ <= 0) return false;
  // Printed and flushed before blocking, so a parent process learns the port from the first line
  // of output.
  std::printf("%s\n", base().c_str());
  std::fflush(stdout);
  return server_.listen_after_bind();
}

void GeoStandin::stop() {
  server_.stop();
  // Only start() creates the thread; after listen() there is nothing to join.
  if (thread_.joinable()) thread_.join();
}

std::vector<GeoStandin::Request> GeoStandin::requests() const {
  std::lock_guard lock(mutex_);
  // A copy taken under the lock, so callers can read it while handlers keep appending.
  return log_;
}

int GeoStandin::count(const std::string& path) const {
  int n = 0;
  for (const Request& r : requests()) n += r.path == path;
  return n;
}

}  // namespace geostandin
