// The site under a burst from one client while the forecast service answers slowly: every request
// gets a page (a real forecast or the honest unavailable page), none a closed connection; the
// connections parked past the client's share neither delay a stop nor grow without bound.
// Literals here are UTF-8; the pages are GBK.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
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
#include "site_connection.h"

namespace {

// The only outcomes the burst test accepts are RealPage and UnavailablePage; anything else is
// Other.
enum class Answer { RealPage, UnavailablePage, Other };

// A reset or a wrong heading makes Other, which also covers empty and cut-off replies. A real page
// needs status 200, 26 cells, and the first temperature cell equal to the fake's first day. That
// value is converted to GBK because the pages are GBK.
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

// One place in every province, so that every city learns where it lies.
std::string EveryProvince() {
    std::vector<FakePlace> places;
    for (const SiteProvince& province : SiteProvinces()) {
        places.push_back({"x", GbkToUtf8(province.name), 30.5, 110.5});
    }
    return GeocodingJson(places);
}

// Only the upstream timeout differs between the tests; the first day is fixed at 2025-01-15 as in
// the live tests.
std::vector<std::string> SiteArgs(const FakeUpstream& upstream, const std::string& cache,
                                  const char* timeout) {
    return {"--port",
            "0",
            "--source",
            "openmeteo",
            "--forecast-api",
            upstream.Base(),
            "--geocoding-api",
            upstream.Base(),
            "--cache-dir",
            cache,
            "--upstream-timeout",
            timeout,
            "--today",
            "2025-01-15"};
}

// A blocking connect to loopback. It returns -1 on failure, after closing the socket.
int Connect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// True once the server has closed the connection or reset it, within waitMs.
bool ClosedByServer(int fd, int waitMs) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) {
        return false;
    }
    char c;
    return recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}

// Closes every descriptor that is not negative when it goes out of scope, so an ASSERT that
// returns early leaks no sockets.
struct Sockets : std::vector<int> {
    ~Sockets() {
        for (int fd : *this) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
};

// Joins every thread on destruction. The threads hold references to locals declared earlier, and
// this object is destroyed before those locals.
struct Joined : std::vector<std::thread> {
    ~Joined() {
        for (std::thread& t : *this) {
            t.join();
        }
    }
};

// 300 client threads ask for 60 cities, five times each. Every forecast reply takes 2000 while the
// site's upstream limit is 10, so each request must end as a real page or the unavailable page.
// The split between the two is only printed.
TEST(SiteLoad, ThreeHundredRequestsForSixtyCitiesWhileTheServiceIsSlowAllGetAPage) {
    FakeUpstream upstream;
    upstream.SetGeocoding({200, EveryProvince()});
    upstream.SetForecast({200, ForecastJson(FiveDays()), 2000});
    const std::string cache =
        testing::TempDir() + "site_load_" + std::to_string(getpid()) + "_cache";
    std::filesystem::remove_all(cache);
    LiveSite site(SiteArgs(upstream, cache, "10"));
    ASSERT_GT(site.Port(), 0);

    const std::vector<SiteCity>& table = SiteCities();
    std::vector<const SiteCity*> cities;
    for (std::size_t i = 0; i < 60; ++i) {
        // i * size / 60 spreads the 60 picks evenly over the whole table.
        cities.push_back(&table[i * table.size() / 60]);
    }
    const int requests = 300;
    std::vector<RawReply> replies(requests);
    auto started = std::chrono::steady_clock::now();
    {
        // The block ends only after every client thread has its reply, so took covers the whole
        // burst.
        Joined clients;
        for (int i = 0; i < requests; ++i) {
            clients.emplace_back([&, i] {
                const std::string request = "GET " + SitePagePath(*cities[i % 60]) +
                                            " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
                // Each client gets up to 60000 for its exchange.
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
        // i % 60 picks the same city the request for i was built from.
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

TEST(SiteLoad, SigtermEndsTheSiteWithinTwoSecondsWithConnectionsParked) {
    FakeUpstream upstream;
    upstream.SetGeocoding({200, EveryProvince()});
    // With the service held, forecast calls wait, so workers fill up and the later connections
    // park.
    upstream.Hold();  // the client's share of workers waits on the service
    const std::string cache =
        testing::TempDir() + "site_load_stop_" + std::to_string(getpid()) + "_cache";
    std::filesystem::remove_all(cache);
    LiveSite site(SiteArgs(upstream, cache, "30"));
    ASSERT_GT(site.Port(), 0);
    const std::vector<SiteCity>& table = SiteCities();
    Joined clients;
    for (int i = 0; i < 300; ++i) {
        clients.emplace_back([&, i] {
            RawExchange(site.Port(),
                        "GET " + SitePagePath(table[i * 7 % table.size()]) +
                            " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                        5000);
        });
    }
    // Waits up to 200 × 25 ms for 16 forecast calls. The extra 500 ms lets the rest of the burst
    // reach the site and park.
    for (int waited = 0; waited < 200 && upstream.Forecasts() < 16; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_GE(upstream.Forecasts(), 16) << "the client's share did not reach the service";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    int status = 0;
    // A negative result means the site was still running when the 2000 ms limit ran out; the exit
    // must also be a normal status 0.
    long long took = site.TerminateWithin(2000, status);
    ASSERT_GE(took, 0) << "still running 2 s after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::printf("weather-site ended %lld ms after SIGTERM with a burst parked\n", took);
    // Released only after the site has ended, so the fake's held calls can finish.
    upstream.Release();
    std::filesystem::remove_all(cache);
}

TEST(SiteLoad, PastTheParkingLimitANewConnectionIsClosed) {
    FakeUpstream upstream;
    upstream.SetGeocoding({200, EveryProvince()});
    upstream.SetForecast({200, ForecastJson(FiveDays())});
    upstream.Hold();
    const std::string cache =
        testing::TempDir() + "site_load_park_" + std::to_string(getpid()) + "_cache";
    std::filesystem::remove_all(cache);
    LiveSite site(SiteArgs(upstream, cache, "30"));
    ASSERT_GT(site.Port(), 0);
    const SiteCity& city = SiteCities().front();
    const std::string request =
        "GET " + SitePagePath(city) + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

    // The client's 16 workers busy with requests waiting on the service.
    Sockets busy;
    // All 16 requests ask for the same city.
    for (int i = 0; i < 16; ++i) {
        busy.push_back(Connect(site.Port()));
        ASSERT_GE(busy.back(), 0);
        ASSERT_EQ(send(busy.back(), request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
    }
    for (int waited = 0; waited < 200 && upstream.Forecasts() == 0; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // Sixteen requests for one city cause exactly one forecast call, so the others wait on that
    // call.
    ASSERT_EQ(upstream.Forecasts(), 1);
    // Gives the site time to hand the 16 to workers before the parking starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    Sockets parked;
    for (std::size_t i = 0; i < ParkedConnectionLimit; ++i) {
        parked.push_back(Connect(site.Port()));
        ASSERT_GE(parked.back(), 0);
    }
    // Lets the site take in the parked connections before one more arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int extra = Connect(site.Port());
    ASSERT_GE(extra, 0);
    Sockets last;
    last.push_back(extra);
    // The extra connection has sent nothing, so any readable event within 3 s is the server
    // closing it.
    EXPECT_TRUE(ClosedByServer(extra, 3000)) << "a connection past the limit was kept";
    for (int fd : parked) {
        // The parked connections have sent nothing either, so any readable event means the server
        // closed one.
        EXPECT_FALSE(ClosedByServer(fd, 0)) << "a parked connection was closed";
    }

    // The busy ones still get their pages.
    upstream.Release();
    for (int fd : busy) {
        std::string bytes;
        char buffer[65536];
        pollfd p{fd, POLLIN, 0};
        // Reads until the server closes the connection or 10 s pass with no data.
        while (poll(&p, 1, 10000) > 0) {
            ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0) {
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        // rfind with position 0 tests whether the reply starts with the 200 status line.
        EXPECT_EQ(bytes.rfind("HTTP/1.1 200", 0), 0u) << bytes.substr(0, 100);
    }
    std::filesystem::remove_all(cache);
}

}  // namespace
