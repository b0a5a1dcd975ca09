// The gateway to the forecast service with a clock of the test's own: the half-hour cache, one
// call for concurrent requests, the six-hour stand-in on failures, the rest after a failure, the
// disk cache across restarts, the auto source's marked fallback, forecasts of other days than
// China's today or yesterday, and cache files too big or not files (site_cache_files_test.cpp
// has the FIFOs and links).
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "gateway_fixture.h"

namespace {

// The page's "updated" time is the fetch time by the test's clock, so 10:20 means the cached
// forecast was served. At exactly T0 plus ForecastFreshSeconds the cache is no longer fresh, a new
// call is made, and the page shows 10:50.
TEST_F(GatewayTest, ForecastIsKeptHalfAnHourThenAskedForAgain) {
    Open();
    EXPECT_TRUE(IsRealPage(Get(), "10:20"));
    // One second before the fresh span ends, the cache still answers without a call.
    now = T0 + ForecastFreshSeconds - 1;
    EXPECT_TRUE(IsRealPage(Get(), "10:20"));
    EXPECT_EQ(upstream.Forecasts(), 1);
    now = T0 + ForecastFreshSeconds;
    EXPECT_TRUE(IsRealPage(Get(), "10:50"));
    EXPECT_EQ(upstream.Forecasts(), 2);
    // The coordinates were looked up once.
    EXPECT_EQ(upstream.Geocodings(), 1);
    // The gateway's own count of forecast fetches must agree with the fake's count.
    EXPECT_EQ(GatewayCounts(*gateway).forecasts, 2);
}

TEST_F(GatewayTest, ConcurrentRequestsForOneCityMakeOneCall) {
    Open();
    // Held, the fake keeps the first forecast call open, so the other seven requests arrive while
    // it is in flight.
    upstream.Hold();
    std::vector<CityPage> pages(8);
    std::vector<std::thread> requests;
    for (CityPage& page : pages) {
        requests.emplace_back([this, &page] { page = Get(); });
    }
    // The first call waits at the fake; give the others time to arrive behind it.
    for (int i = 0; i < 200 && upstream.Forecasts() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A further 200 ms lets the rest queue behind that call; any that slipped past would show as a
    // second forecast call.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    upstream.Release();
    for (std::thread& t : requests) {
        t.join();
    }
    // All eight requests share the single call, and every page shows that call's fetch time.
    EXPECT_EQ(upstream.Forecasts(), 1);
    EXPECT_EQ(upstream.Geocodings(), 1);
    for (const CityPage& page : pages) {
        EXPECT_TRUE(IsRealPage(page, "10:20"));
    }
}

struct FailureCase {
    const char* name;
    FakeReply reply;
    // For refused cases the test points the forecast address at port 1 on loopback, not at the
    // fake.
    bool refused = false;  // nothing listens at the forecast address
};

// Cuts the JSON at the "daily" key and closes the object with an unrelated key, so the answer is
// still JSON but has no daily block.
std::string WithoutDaily() {
    std::string json = ForecastJson(FiveDays());
    return json.substr(0, json.find("\"daily\":")) + "\"x\":1}";
}

std::string FourDays() {
    std::vector<FakeDay> days = FiveDays();
    days.pop_back();
    return ForecastJson(days);
}

// Puts null in place of the first day's high of 2.5 from FiveDays().
std::string NullHigh() {
    std::string json = ForecastJson(FiveDays());
    std::string from = "\"temperature_2m_max\":[2.5";
    return json.replace(json.find(from), from.size(), "\"temperature_2m_max\":[null");
}

// The time-out case delays 3000 ms, past the fixture's 500 ms upstream time-out. The cut-off case
// keeps only the first 900 bytes.
const FailureCase Failures[] = {
    {"time-out", {200, ForecastJson(FiveDays()), 3000}},
    {"refused", {}, true},
    {"HTTP 500", {500, "{\"error\":true,\"reason\":\"internal\"}"}},
    {"HTTP 429", {429, "{\"error\":true,\"reason\":\"Minutely API request limit exceeded.\"}"}},
    {"not JSON", {200, "<html><body>Bad gateway</body></html>"}},
    {"cut-off JSON", {200, ForecastJson(FiveDays()).substr(0, 900)}},
    {"no daily block", {200, WithoutDaily()}},
    {"four days", {200, FourDays()}},
    {"a null", {200, NullHigh()}},
};

TEST_F(GatewayTest, EachFailureWithoutACachedForecastGivesTheUnavailablePage) {
    for (const FailureCase& f : Failures) {
        SCOPED_TRACE(f.name);
        // Removing the cache folder makes each case start with nothing cached.
        std::filesystem::remove_all(dir);
        upstream.SetForecast(f.reply);
        Open(ForecastSource::OpenMeteo, f.refused ? "http://127.0.0.1:1" : "");
        EXPECT_TRUE(IsUnavailablePage(Get()));
        gateway.reset();
    }
}

TEST_F(GatewayTest, EachFailureServesACachedForecastUnderSixHoursOld) {
    for (const FailureCase& f : Failures) {
        SCOPED_TRACE(f.name);
        std::filesystem::remove_all(dir);
        now = T0;
        upstream.SetForecast({200, ForecastJson(FiveDays())});
        // The first gateway caches a good forecast at 10:20; the second gateway, on the same
        // folder, meets the failure.
        Open();
        ASSERT_TRUE(IsRealPage(Get(), "10:20"));
        upstream.SetForecast(f.reply);
        gateway.reset();
        // Reopened on the same cache, pointed where the failure is.
        Open(ForecastSource::OpenMeteo, f.refused ? "http://127.0.0.1:1" : "");
        int calls = upstream.Forecasts();
        // Past the fresh span, so the service is asked, fails, and the cached forecast is served
        // instead.
        now = T0 + ForecastFreshSeconds + 60;
        EXPECT_TRUE(IsRealPage(Get(), "10:20"));
        now = T0 + ForecastStaleSeconds - 1;
        EXPECT_TRUE(IsRealPage(Get(), "10:20"));
        // The first failure is at T0+Fresh+60. The second, at Stale−1, is well over a rest later.
        // This third time is RetryAfterFailureSeconds+1 after the second failure, so the service
        // is asked again, and the forecast is now too old to serve.
        now = T0 + ForecastStaleSeconds + RetryAfterFailureSeconds;
        EXPECT_TRUE(IsUnavailablePage(Get()));
        // Each of the three asked the service again.
        EXPECT_EQ(GatewayCounts(*gateway).forecasts, 3);
        // A refused call never reaches the fake, so for that case only the gateway's own count is
        // checked.
        if (!f.refused) {
            EXPECT_EQ(upstream.Forecasts(), calls + 3);
        }
        gateway.reset();
    }
}

TEST_F(GatewayTest, AfterAFailureTheServiceRestsAMinute) {
    upstream.SetForecast({429, "{\"error\":true,\"reason\":\"limit\"}"});
    Open();
    EXPECT_TRUE(IsUnavailablePage(Get()));
    // Within RetryAfterFailureSeconds of the failure no call is made, so the fake still counts
    // one.
    now = T0 + RetryAfterFailureSeconds - 1;
    EXPECT_TRUE(IsUnavailablePage(Get()));
    EXPECT_EQ(upstream.Forecasts(), 1);
    upstream.SetForecast({200, ForecastJson(FiveDays())});
    now = T0 + RetryAfterFailureSeconds;
    // At exactly the end of the rest the service is asked again; the new fetch time is T0 plus a
    // minute, so the page shows 10:21.
    EXPECT_TRUE(IsRealPage(Get(), "10:21"));
    EXPECT_EQ(upstream.Forecasts(), 2);
}

// With the Auto source the sample is served only when there is no forecast at all. A forecast
// fetched at 10:21 still covers a failure at T0+3h.
TEST_F(GatewayTest, AutoFallsBackToTheMarkedSampleOnlyWithoutAForecast) {
    upstream.SetForecast({503, "busy"});
    Open(ForecastSource::Auto);
    EXPECT_TRUE(IsSamplePage(Get()));
    upstream.SetForecast({200, ForecastJson(FiveDays())});
    now = T0 + RetryAfterFailureSeconds;
    EXPECT_TRUE(IsRealPage(Get(), "10:21"));
    upstream.SetForecast({503, "busy"});
    now = T0 + 3 * 3600;
    EXPECT_TRUE(IsRealPage(Get(), "10:21"));
    // This is exactly ForecastStaleSeconds after that 10:21 fetch, so it is no longer served and
    // the sample returns.
    now = T0 + RetryAfterFailureSeconds + ForecastStaleSeconds;
    EXPECT_TRUE(IsSamplePage(Get()));
}

TEST_F(GatewayTest, PlacesAndForecastsOutliveARestart) {
    Open();
    ASSERT_TRUE(IsRealPage(Get(), "10:20"));
    gateway.reset();
    // Ten minutes later a restarted gateway reads the forecast from disk without a call.
    now = T0 + 600;
    Open();
    EXPECT_TRUE(IsRealPage(Get(), "10:20"));
    EXPECT_EQ(upstream.Forecasts(), 1);
    gateway.reset();
    // Two hours on, the disk copy is past the fresh span, so the forecast is fetched again
    // (12:20). Geocoding stays at one because the place was kept on disk.
    now = T0 + 2 * 3600;
    Open();
    EXPECT_TRUE(IsRealPage(Get(), "12:20"));
    EXPECT_EQ(upstream.Forecasts(), 2);
    EXPECT_EQ(upstream.Geocodings(), 1);
}

TEST_F(GatewayTest, APlaceOnlyInOtherProvincesIsNeverForecast) {
    // Both results are named 昌平 but lie outside 北京市, so no coordinates are taken and no forecast
    // call is made.
    upstream.SetGeocoding({200, GeocodingJson({{U8(u8"昌平"), U8(u8"河北省"), 38.1, 114.5},
                                               {U8(u8"昌平"), U8(u8"广东省"), 23.1, 113.2}})});
    Open();
    EXPECT_TRUE(IsUnavailablePage(Get()));
    EXPECT_EQ(upstream.Forecasts(), 0);
    // The answer is kept: neither a later request nor a restart asks again.
    now = T0 + ForecastStaleSeconds;
    EXPECT_TRUE(IsUnavailablePage(Get()));
    gateway.reset();
    Open();
    EXPECT_TRUE(IsUnavailablePage(Get()));
    EXPECT_EQ(upstream.Geocodings(), 1);
    EXPECT_EQ(upstream.Forecasts(), 0);
}

TEST_F(GatewayTest, AsksTheDocumentedQuestions) {
    Open();
    ASSERT_TRUE(IsRealPage(Get(), "10:20"));
    // The fake records each query. The expected latitude and longitude are the ones
    // ChangpingPlaces() gives.
    auto geocoding = upstream.LastGeocodingQuery();
    EXPECT_EQ(geocoding["name"], U8(u8"昌平"));
    EXPECT_EQ(geocoding["language"], "zh");
    EXPECT_EQ(geocoding["countryCode"], "CN");
    EXPECT_EQ(geocoding["count"], "10");
    auto forecast = upstream.LastForecastQuery();
    EXPECT_EQ(forecast["latitude"], "40.2206");
    EXPECT_EQ(forecast["longitude"], "116.2312");
    EXPECT_EQ(forecast["timezone"], "Asia/Shanghai");
    EXPECT_EQ(forecast["forecast_days"], "5");
    EXPECT_EQ(forecast["daily"],
              "weather_code,temperature_2m_max,temperature_2m_min,precipitation_sum,"
              "wind_speed_10m_max,wind_direction_10m_dominant");
    EXPECT_EQ(forecast["hourly"], "weather_code");
}

TEST_F(GatewayTest, SampleSourceNeverAsksTheService) {
    Open(ForecastSource::Sample);
    EXPECT_TRUE(IsSamplePage(Get()));
    EXPECT_EQ(upstream.Forecasts() + upstream.Geocodings(), 0);
    // The Sample source does not even create the cache folder.
    EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST_F(GatewayTest, OnlyAForecastFromTodayOrYesterdayIsServed) {
    const struct {
        const char* name;
        long long firstDay;  // from China's today
        bool served;
    } cases[] = {
        {"today", 0, true},         {"yesterday", -1, true}, {"two days ago", -2, false},
        {"last year", -365, false}, {"tomorrow", 1, false},  {"next week", 7, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir);
        // DaysFrom moves FiveDays()' dates so they start at SampleDay plus firstDay.
        upstream.SetForecast({200, ForecastJson(DaysFrom(SampleDay + c.firstDay))});
        Open();
        int calls = upstream.Forecasts();
        CityPage page = Get();
        EXPECT_EQ(IsRealPage(page, "10:20"), c.served);
        EXPECT_EQ(IsUnavailablePage(page), !c.served);
        // What was refused is not kept: a restart asks again.
        gateway.reset();
        Open();
        EXPECT_EQ(IsRealPage(Get(), "10:20"), c.served);
        // A served forecast is kept, so the restart makes no call (one call in all). A refused one
        // is not kept, so the restart asks again (two calls).
        EXPECT_EQ(upstream.Forecasts(), calls + (c.served ? 1 : 2));
        gateway.reset();
    }
}

TEST_F(GatewayTest, ACachedForecastOfPastDaysIsAskedForAgainAndNeverShown) {
    std::filesystem::create_directories(std::filesystem::path(dir) / "forecasts");
    // Fetched a minute ago by the clock, but its days are three days old.
    WriteText(std::filesystem::path(dir) / "forecasts" / CacheName,
              CacheEntry(T0 - 60, DaysFrom(SampleDay - 3)));
    // The file's fetched_at is a minute before T0, fresh by the clock, yet the gateway does not
    // serve it. It asks the service, and the 500 answer leaves only the unavailable page.
    upstream.SetForecast({500, "{}"});
    Open();
    EXPECT_TRUE(IsUnavailablePage(Get()));
    EXPECT_EQ(upstream.Forecasts(), 1);
    upstream.SetForecast({200, ForecastJson(DaysFrom(SampleDay))});
    // Once the rest after the failure is over, a current forecast is fetched and shown with its
    // 10:21 fetch time.
    now = T0 + RetryAfterFailureSeconds;
    EXPECT_TRUE(IsRealPage(Get(), "10:21"));
}

TEST_F(GatewayTest, AtMidnightYesterdaysForecastStandsAndTheDayBeforeGoes) {
    // China time 2025-01-15 23:50, then 20 minutes later: within the half hour by the clock.
    const long long lateEvening = SampleDay * 86400 + 23 * 3600 + 50 * 60 - 8 * 3600;
    // lateEvening is SampleDay's midnight plus 23h50m, less the eight hours China is ahead of UTC,
    // giving Unix seconds.
    now = lateEvening;
    Open();
    EXPECT_TRUE(IsRealPage(Get(), "23:50"));
    // 00:10 the next day is within the fresh half hour, and a forecast starting on SampleDay is
    // now yesterday's, so the cached one is served.
    now = lateEvening + 20 * 60;
    EXPECT_TRUE(IsRealPage(Get(), "23:50"));
    EXPECT_EQ(upstream.Forecasts(), 1);
    gateway.reset();

    // The same, for a forecast that started the day before: fine at 23:50, two days old at
    // 00:10, when the service fails.
    std::filesystem::remove_all(dir);
    // A forecast starting at SampleDay−1 is yesterday's at 23:50 but two days old at 00:10. It is
    // then refetched even within the fresh span; the failure gives a 503 page with no
    // temperatures.
    upstream.SetForecast({200, ForecastJson(DaysFrom(SampleDay - 1))});
    now = lateEvening;
    Open();
    EXPECT_TRUE(IsRealPage(Get(), "23:50"));
    int calls = upstream.Forecasts();
    upstream.SetForecast({500, "{}"});
    now = lateEvening + 20 * 60;
    CityPage page = Get();
    EXPECT_EQ(page.status, 503);
    EXPECT_EQ(page.body.find("℃"), std::string::npos);
    EXPECT_EQ(upstream.Forecasts(), calls + 1);
}

TEST_F(GatewayTest, OnlyACacheFileOfAtMostAMebibyteIsRead) {
    // Cache entries are padded with spaces, which keeps them valid JSON. An entry of exactly
    // CacheEntryByteLimit bytes is read (page 10:19, no call); one byte more is not.
    const Planted cases[] = {
        {"regular file",
         [](const std::filesystem::path& file, const std::filesystem::path&) {
             WriteText(file, CacheEntry(T0 - 60, FiveDays()));
         },
         true},
        {"regular file of exactly the cap",
         [](const std::filesystem::path& file, const std::filesystem::path&) {
             WriteText(file, CacheEntry(T0 - 60, FiveDays(), CacheEntryByteLimit));
         },
         true},
        {"one byte over the cap",
         [](const std::filesystem::path& file, const std::filesystem::path&) {
             WriteText(file, CacheEntry(T0 - 60, FiveDays(), CacheEntryByteLimit + 1));
         },
         false},
        // Nor can the answer be renamed over it: it stays, and no temporary file is left.
        {"folder",
         [](const std::filesystem::path& file, const std::filesystem::path&) {
             // A folder holding a file sits where the cache file goes. It is not read, the answer
             // cannot be renamed over it, and ExpectPlanted skips its regular-file check for
             // folders.
             std::filesystem::create_directory(file);
             WriteText(file / "inside", CacheEntry(T0 - 60, FiveDays()));
         },
         false},
    };
    for (const Planted& c : cases) {
        ExpectPlanted(c, [this] { return Get(); });
    }
}

}  // namespace
