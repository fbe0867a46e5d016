/*
 * Tests address geocoding against a local HTTP server (`standin_`) that knows only `kPlaces`.
 * `geocodeAddress` trims the typed text and searches for it. While the text has more than two
 * words, it retries with the last word dropped. A hit is then converted once into the map position
 * strings. The tests also cover how a missing key, a refused key or an unreachable host map to a
 * `GeoStatus`, and how a result reaches `AppSettings` through `applyToSettings` and a person
 * through the `AddressEditor` lookup callback.
 */
#include "addressbook/geocoder.h"

#include <gtest/gtest.h>

#include "addressbook/address_editor.h"
#include "app/settings.h"
#include "base/http.h"
#include "geo_standin.h"

namespace addressbook {
namespace {

// Each place is its name, then longitude, then latitude. The second place is found only after
// trailing words have been dropped from a longer address.
const std::vector<geostandin::Place> kPlaces = {
    {"서울특별시 강남구 청담동", 127.053904129352, 37.526685139144},
    {"부산광역시 해운대구", 129.163, 35.163},
};

class Geocoder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(standin_.start());
    config_.apiBase = standin_.base();
    config_.key = "test-key";
    config_.mapBase = "http://map.example";
  }
  GeoResult lookUp(const std::string& address) { return geocodeAddress(address, config_, http_); }
  // Counts requests per endpoint path: searches turn text into coordinates, and conversions turn
  // coordinates into the `mapX`/`mapY` strings.
  int searches() const { return standin_.count("/v2/local/search/address.json"); }
  int conversions() const { return standin_.count("/v2/local/geo/transcoord.json"); }

  geostandin::GeoStandin standin_{"test-key", kPlaces};
  GeoConfig config_;
  base::CurlHttpClient http_;
};

TEST_F(Geocoder, FindsAnAddressAndItsMapPosition) {
  const std::string typed = "  서울특별시 강남구 청담동  ";
  const GeoResult r = lookUp(typed);
  ASSERT_TRUE(r.found());
  EXPECT_DOUBLE_EQ(r.longitude, 127.053904129352);
  EXPECT_DOUBLE_EQ(r.latitude, 37.526685139144);
  EXPECT_EQ(r.mapX, "513068");
  EXPECT_EQ(r.mapY, "1108038");
  EXPECT_EQ(searches(), 1);
  EXPECT_EQ(conversions(), 1);
  EXPECT_EQ(standin_.requests()[0].query, "서울특별시 강남구 청담동");
}

// The four-word address is searched with four, then three, then two words; the two-word search
// hits, so this makes three searches and one conversion.
TEST_F(Geocoder, DropsTrailingWordsWhileTwoWordsRemain) {
  // Four words; the service knows the first two.
  GeoResult r = lookUp("부산광역시 해운대구 우동 1234");
  ASSERT_TRUE(r.found());
  EXPECT_EQ(r.address, "부산광역시 해운대구");
  EXPECT_EQ(searches(), 3);
  EXPECT_EQ(conversions(), 1);

  // An unknown address of three words: two searches, no conversion.
  r = lookUp("없는시 없는구 없는동");
  EXPECT_EQ(r.status, GeoStatus::NotFound);
  EXPECT_EQ(searches(), 5);
  // `requests()` logs every request in order, conversions included: 0 to 2 are the first searches,
  // 3 is the conversion, 4 is the three-word query and 5 is its two-word retry.
  EXPECT_EQ(standin_.requests()[5].query, "없는시 없는구");
  EXPECT_EQ(conversions(), 1);
  EXPECT_EQ(geoFailureText(r, "없는시 없는구 없는동"), "'없는시 없는구 없는동' 주소는 지도상에 존재하지 않습니다.");

  // One blank: no request at all.
  r = lookUp("서울특별시 강남구");
  EXPECT_EQ(r.status, GeoStatus::NotFound);
  EXPECT_EQ(searches(), 5);
}

TEST_F(Geocoder, FailsAtOnceWithoutAKeyAndOnAWrongOne) {
  config_.key.clear();
  GeoResult r = lookUp("서울특별시 강남구 청담동");
  EXPECT_EQ(r.status, GeoStatus::NotConfigured);
  EXPECT_EQ(standin_.requests().size(), 0u);
  // For `NotConfigured`, the message mentions the settings whatever address is passed.
  EXPECT_NE(geoFailureText(r, "x").find("설정"), std::string::npos);

  config_.key = "wrong";
  r = lookUp("서울특별시 강남구 청담동");
  // A refused key still costs one search request, but ends as `Unreachable`, not `NotFound`.
  EXPECT_EQ(r.status, GeoStatus::Unreachable);
  EXPECT_EQ(searches(), 1);

  config_.key = "test-key";
  config_.apiBase = "http://127.0.0.1:9";  // nothing listens there
  EXPECT_EQ(lookUp("서울특별시 강남구 청담동").status, GeoStatus::Unreachable);
}

TEST_F(Geocoder, PositionsLandInTheSettingsAndInPersons) {
  app::AppSettings settings;
  settings.mapX = settings.mapY = "";
  settings.longitude = settings.latitude = 0;
  const GeoResult r = lookUp("서울특별시 강남구 청담동");
  // Copies both map strings and both coordinates of a found result into the settings.
  applyToSettings(r, settings);
  EXPECT_EQ(settings.mapX, "513068");
  EXPECT_EQ(settings.mapY, "1108038");
  EXPECT_DOUBLE_EQ(settings.longitude, 127.053904129352);
  applyToSettings(lookUp("없는시 없는구 없는동"), settings);  // a failure changes nothing
  EXPECT_EQ(settings.mapX, "513068");

  AddressBook book;
  book.persons = {{.id = "me00001", .name = "김민지"}};
  // The editor calls this lambda when an address cell is applied and stores the position it
  // returns.
  AddressEditor editor(AddressFolder("/nonexistent/bees"), book,
                       [this](const std::string& a) { return lookUp(a); });
  editor.applyCell(0, kColAddress, "서울특별시 강남구 청담동");
  // The editor keeps `mapX`/`mapY` as numbers, parsed from the result's strings.
  EXPECT_EQ(editor.persons()[0].mapX, 513068);
  EXPECT_EQ(editor.persons()[0].mapY, 1108038);
  EXPECT_EQ(editor.cellText(0, kColMap), "길찾기");
  editor.applyCell(0, kColAddress, "없는시 없는구 없는동");  // the old position stays
  EXPECT_EQ(editor.persons()[0].address, "없는시 없는구 없는동");
  EXPECT_EQ(editor.persons()[0].mapX, 513068);

  // The page address is `mapBase` plus `/link/map/`, with latitude first, then longitude,
  // separated by a comma.
  EXPECT_EQ(mapPageUrl(config_, 37.5, 127.25), "http://map.example/link/map/37.5,127.25");
}

}  // namespace
}  // namespace addressbook
