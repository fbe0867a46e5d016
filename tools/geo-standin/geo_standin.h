// A local stand-in of the two map-lookup endpoints the address book uses:
// GET /v2/local/search/address.json?query=...  (Authorization: KakaoAK <key>)
// GET /v2/local/geo/transcoord.json?x=&y=&input_coord=WGS84&output_coord=CONGNAMUL
// It knows the addresses it is given (exact text after trimming) and keeps a
// log of the requests, so tests can count them.
#pragma once

#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace geostandin {

struct Place {
  std::string address;
  double longitude = 0, latitude = 0;
};

// The stand-in's "congnamul" conversion: a fixed affine map through the
// default position of the program (127.053904129352, 37.526685139144) ->
// (513068, 1108038).  Not the real projection; stable and easy to check.
std::pair<double, double> toCongnamul(double longitude, double latitude);

// "address<TAB>longitude<TAB>latitude" lines (UTF-8; "#" starts a comment).
std::vector<Place> readPlaces(const std::string& path);

class GeoStandin {
 public:
  GeoStandin(std::string key, std::vector<Place> places);
  ~GeoStandin();
  GeoStandin(const GeoStandin&) = delete;
  GeoStandin& operator=(const GeoStandin&) = delete;

  // Binds 127.0.0.1 (port 0: any free port) and serves on a thread.
  bool start(int port = 0);
  // Serves on the calling thread until stop().
  bool listen(int port);
  void stop();
  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  struct Request {
    std::string path;
    std::string query;  // the search text, or "x,y" for a conversion
  };
  std::vector<Request> requests() const;
  int count(const std::string& path) const;

 private:
  void routes();
  bool authorised(const httplib::Request& request) const;

  std::string key_;
  std::vector<Place> places_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<Request> log_;
};

}  // namespace geostandin
