// The site under a burst from one client while the forecast service answers slowly: every request
// gets a page (a real forecast or the honest unavailable page), none a closed connection.
// Literals here are UTF-8; the pages are GBK.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fake_upstream.h"
#include "live_site.h"
#include "page_cells.h"
#include "raw_http.h"
#include "site.h"

namespace {

enum class Answer { RealPage, UnavailablePage, Other };

Answer Classify(const SiteCity& city, const RawReply& reply) {
    const std::string body = RawBody(reply);
    CutPage cut = CutOf(body);
    if (reply.reset || cut.heading != ForecastHeading(city)) {
        return Answer::Other;
    }
    std::vector<std::string> cells = CellsOf(cut.table);
    if (RawStatus(reply) == 200 && cells.size() == 26u && cells[15] == Utf8ToGbk("3℃ ~ -4℃")) {
        return Answer::RealPage;
    }
    if (RawStatus(reply) == 503 && cells == std::vector<std::string>{UnavailableNote}) {
        return Answer::UnavailablePage;
    }
    return Answer::Other;
}

TEST(SiteLoad, ThreeHundredRequestsForSixtyCitiesWhileTheServiceIsSlowAllGetAPage) {
    FakeUpstream upstream;
    // One place in every province, so that every city learns where it lies.
    std::vector<FakePlace> places;
    for (const SiteProvince& province : SiteProvinces()) {
        places.push_back({"x", GbkToUtf8(province.name), 30.5, 110.5});
    }
    upstream.SetGeocoding({200, GeocodingJson(places)});
    upstream.SetForecast({200, ForecastJson(FiveDays()), 2000});
    const std::string cache =
        testing::TempDir() + "site_load_" + std::to_string(getpid()) + "_cache";
    std::filesystem::remove_all(cache);
    LiveSite site({"--port", "0", "--source", "openmeteo", "--forecast-api", upstream.Base(),
                   "--geocoding-api", upstream.Base(), "--cache-dir", cache, "--upstream-timeout",
                   "10", "--today", "2025-01-15"});
    ASSERT_GT(site.Port(), 0);

    const std::vector<SiteCity>& table = SiteCities();
    std::vector<const SiteCity*> cities;
    for (std::size_t i = 0; i < 60; ++i) {
        cities.push_back(&table[i * table.size() / 60]);
    }
    const int requests = 300;
    std::vector<RawReply> replies(requests);
    auto started = std::chrono::steady_clock::now();
    {
        struct Joined : std::vector<std::thread> {
            ~Joined() {
                for (std::thread& t : *this) {
                    t.join();
                }
            }
        } clients;
        for (int i = 0; i < requests; ++i) {
            clients.emplace_back([&, i] {
                const std::string request = "GET " + SitePagePath(*cities[i % 60]) +
                                            " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
                replies[i] = RawExchange(site.Port(), request, 60000);
            });
        }
    }
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - started)
                    .count();

    int real = 0;
    int unavailable = 0;
    for (int i = 0; i < requests; ++i) {
        switch (Classify(*cities[i % 60], replies[i])) {
            case Answer::RealPage:
                ++real;
                break;
            case Answer::UnavailablePage:
                ++unavailable;
                break;
            case Answer::Other:
                ADD_FAILURE() << "request " << i << " for " << SitePagePath(*cities[i % 60]) << ": "
                              << (replies[i].reset ? "reset, " : "")
                              << (replies[i].timedOut ? "timed out, " : "")
                              << replies[i].bytes.size()
                              << " bytes: " << replies[i].bytes.substr(0, 200);
                break;
        }
    }
    std::printf("%d requests in %lld ms: %d real pages, %d unavailable pages, %d forecast calls\n",
                requests, static_cast<long long>(took), real, unavailable, upstream.Forecasts());
    std::filesystem::remove_all(cache);
}

}  // namespace
