// geo-standin [--port N] [--key KEY] [--places FILE]: serves the map-lookup
// stand-in on 127.0.0.1 and prints its base address on the first line.
#include <cstdio>
#include <string>

#include "geo_standin.h"

int main(int argc, char** argv) {
  int port = 0;
  std::string key = "daybook-demo", places;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--port") port = std::atoi(argv[i + 1]);
    else if (option == "--key") key = argv[i + 1];
    else if (option == "--places") places = argv[i + 1];
  }
  geostandin::GeoStandin standin(key, places.empty() ? std::vector<geostandin::Place>{} : geostandin::readPlaces(places));
  if (!standin.listen(port)) {
    std::fprintf(stderr, "geo-standin: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  return 0;
}
