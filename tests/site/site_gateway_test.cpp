// The gateway to the forecast service with a clock of the test's own: the half-hour cache, one
// call for concurrent requests, the six-hour stand-in on failures, the rest after a failure, the
// disk cache across restarts, the auto source's marked fallback, forecasts of other days than
// China's today or yesterday, and cache files that are not what they should be.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "fake_upstream.h"
#include "page_cells.h"
#include "site.h"
#include "site_os.h"

namespace {

std::string U8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// China time 2025-01-15 10:20:00.
const long long SampleDay = DaysFromDate({2025, 1, 15});
const long long T0 = SampleDay * 86400 + 10 * 3600 + 20 * 60 - 8 * 3600;

const SiteCity& Changping() {
    const SiteCity* city = FindSiteCity("beijing", "ChangPing");
    EXPECT_NE(city, nullptr);
    return *city;
}

std::string ChangpingPlaces() {
    return GeocodingJson({{U8(u8"昌平区"), U8(u8"北京市"), 40.2206, 116.2312}});
}

bool IsRealPage(const CityPage& page, const char* updated) {
    CutPage cut = CutOf(page.body);
    return page.status == 200 && cut.heading == "北京 昌平" &&
           cut.table.find("3℃ ~ -4℃") != std::string::npos &&
           cut.table.find(std::string("更新于 ") + updated) != std::string::npos;
}

bool IsUnavailablePage(const CityPage& page) {
    CutPage cut = CutOf(page.body);
    return page.status == 503 && cut.heading == "北京 昌平" &&
           CountOf(page.body, "未来五天天气趋势预报") == 2 &&
           CellsOf(cut.table) == std::vector<std::string>{UnavailableNote} &&
           page.body.find("℃") == std::string::npos;
}

bool IsSamplePage(const CityPage& page) {
    return page.status == 200 && page.body == ForecastPage(Changping(), SampleDay) &&
           CutOf(page.body).table.find(SampleNote) != std::string::npos;
}

class GatewayTest : public testing::Test {
  protected:
    void SetUp() override {
        dir = testing::TempDir() + "site_gateway_" + std::to_string(ProcessId()) + "_" +
              testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir);
        upstream.SetGeocoding({200, ChangpingPlaces()});
        upstream.SetForecast({200, ForecastJson(FiveDays())});
    }
    void TearDown() override {
        upstream.Release();
        gateway.reset();
        std::filesystem::remove_all(dir);
    }

    void Open(ForecastSource source = ForecastSource::OpenMeteo, std::string forecastApi = "") {
        GatewayOptions options;
        options.source = source;
        options.forecastApi = forecastApi.empty() ? upstream.Base() : forecastApi;
        options.geocodingApi = upstream.Base();
        options.cacheDir = dir;
        options.upstreamTimeoutMs = 500;
        options.clock = [this] { return now.load(); };
        std::string error;
        gateway = OpenGateway(options, error);
        ASSERT_TRUE(gateway) << error;
    }
    CityPage Get() { return GatewayPage(*gateway, Changping(), SampleDay); }

    FakeUpstream upstream;
    std::atomic<long long> now{T0};
    std::string dir;
    GatewayHandle gateway;
};

TEST_F(GatewayTest, ForecastIsKeptHalfAnHourThenAskedForAgain) {
    Open();
    EXPECT_TRUE(IsRealPage(Get(), "10:20"));
    now = T0 + ForecastFreshSeconds - 1;
    EXPECT_TRUE(IsRealPage(Get(), "10:20"));
    EXPECT_EQ(upstream.Forecasts(), 1);
    now = T0 + ForecastFreshSeconds;
    EXPECT_TRUE(IsRealPage(Get(), "10:50"));
    EXPECT_EQ(upstream.Forecasts(), 2);
    // The coordinates were looked up once.
    EXPECT_EQ(upstream.Geocodings(), 1);
    EXPECT_EQ(GatewayCounts(*gateway).forecasts, 2);
}

TEST_F(GatewayTest, ConcurrentRequestsForOneCityMakeOneCall) {
    Open();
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
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    upstream.Release();
    for (std::thread& t : requests) {
        t.join();
    }
    EXPECT_EQ(upstream.Forecasts(), 1);
    EXPECT_EQ(upstream.Geocodings(), 1);
    for (const CityPage& page : pages) {
        EXPECT_TRUE(IsRealPage(page, "10:20"));
    }
}

struct FailureCase {
    const char* name;
    FakeReply reply;
    bool refused = false;  // nothing listens at the forecast address
};

std::string WithoutDaily() {
    std::string json = ForecastJson(FiveDays());
    return json.substr(0, json.find("\"daily\":")) + "\"x\":1}";
}

std::string FourDays() {
    std::vector<FakeDay> days = FiveDays();
    days.pop_back();
    return ForecastJson(days);
}

std::string NullHigh() {
    std::string json = ForecastJson(FiveDays());
    std::string from = "\"temperature_2m_max\":[2.5";
    return json.replace(json.find(from), from.size(), "\"temperature_2m_max\":[null");
}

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
        Open();
        ASSERT_TRUE(IsRealPage(Get(), "10:20"));
        upstream.SetForecast(f.reply);
        gateway.reset();
        // Reopened on the same cache, pointed where the failure is.
        Open(ForecastSource::OpenMeteo, f.refused ? "http://127.0.0.1:1" : "");
        int calls = upstream.Forecasts();
        now = T0 + ForecastFreshSeconds + 60;
        EXPECT_TRUE(IsRealPage(Get(), "10:20"));
        now = T0 + ForecastStaleSeconds - 1;
        EXPECT_TRUE(IsRealPage(Get(), "10:20"));
        now = T0 + ForecastStaleSeconds + RetryAfterFailureSeconds;
        EXPECT_TRUE(IsUnavailablePage(Get()));
        // Each of the three asked the service again.
        EXPECT_EQ(GatewayCounts(*gateway).forecasts, 3);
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
    now = T0 + RetryAfterFailureSeconds - 1;
    EXPECT_TRUE(IsUnavailablePage(Get()));
    EXPECT_EQ(upstream.Forecasts(), 1);
    upstream.SetForecast({200, ForecastJson(FiveDays())});
    now = T0 + RetryAfterFailureSeconds;
    EXPECT_TRUE(IsRealPage(Get(), "10:21"));
    EXPECT_EQ(upstream.Forecasts(), 2);
}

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
    now = T0 + RetryAfterFailureSeconds + ForecastStaleSeconds;
    EXPECT_TRUE(IsSamplePage(Get()));
}

TEST_F(GatewayTest, PlacesAndForecastsOutliveARestart) {
    Open();
    ASSERT_TRUE(IsRealPage(Get(), "10:20"));
    gateway.reset();
    now = T0 + 600;
    Open();
    EXPECT_TRUE(IsRealPage(Get(), "10:20"));
    EXPECT_EQ(upstream.Forecasts(), 1);
    gateway.reset();
    now = T0 + 2 * 3600;
    Open();
    EXPECT_TRUE(IsRealPage(Get(), "12:20"));
    EXPECT_EQ(upstream.Forecasts(), 2);
    EXPECT_EQ(upstream.Geocodings(), 1);
}

TEST_F(GatewayTest, APlaceOnlyInOtherProvincesIsNeverForecast) {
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
    EXPECT_FALSE(std::filesystem::exists(dir));
}

// Five days from China's day `first` on, with the weather of FiveDays().
std::vector<FakeDay> DaysFrom(long long first) {
    std::vector<FakeDay> days = FiveDays();
    for (std::size_t i = 0; i < days.size(); ++i) {
        SiteDate date = DateFromDays(first + static_cast<long long>(i));
        char text[16];
        std::snprintf(text, sizeof(text), "%04d-%02d-%02d", date.year, date.month, date.day);
        days[i].date = text;
    }
    return days;
}

// A forecast entry as the gateway keeps it, padded with spaces (still JSON) to `size` bytes.
std::string CacheEntry(long long fetchedAt, const std::vector<FakeDay>& days,
                       std::size_t size = 0) {
    std::string entry =
        nlohmann::json{{"fetched_at", fetchedAt}, {"forecast", ForecastJson(days)}}.dump();
    if (entry.size() < size) {
        entry.append(size - entry.size(), ' ');
    }
    return entry;
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

const char CacheName[] = "beijing-ChangPing.json";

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
        EXPECT_EQ(upstream.Forecasts(), calls + (c.served ? 1 : 2));
        gateway.reset();
    }
}

TEST_F(GatewayTest, ACachedForecastOfPastDaysIsAskedForAgainAndNeverShown) {
    std::filesystem::create_directories(std::filesystem::path(dir) / "forecasts");
    // Fetched a minute ago by the clock, but its days are three days old.
    WriteText(std::filesystem::path(dir) / "forecasts" / CacheName,
              CacheEntry(T0 - 60, DaysFrom(SampleDay - 3)));
    upstream.SetForecast({500, "{}"});
    Open();
    EXPECT_TRUE(IsUnavailablePage(Get()));
    EXPECT_EQ(upstream.Forecasts(), 1);
    upstream.SetForecast({200, ForecastJson(DaysFrom(SampleDay))});
    now = T0 + RetryAfterFailureSeconds;
    EXPECT_TRUE(IsRealPage(Get(), "10:21"));
}

TEST_F(GatewayTest, AtMidnightYesterdaysForecastStandsAndTheDayBeforeGoes) {
    // China time 2025-01-15 23:50, then 20 minutes later: within the half hour by the clock.
    const long long lateEvening = SampleDay * 86400 + 23 * 3600 + 50 * 60 - 8 * 3600;
    now = lateEvening;
    Open();
    EXPECT_TRUE(IsRealPage(Get(), "23:50"));
    now = lateEvening + 20 * 60;
    EXPECT_TRUE(IsRealPage(Get(), "23:50"));
    EXPECT_EQ(upstream.Forecasts(), 1);
    gateway.reset();

    // The same, for a forecast that started the day before: fine at 23:50, two days old at
    // 00:10, when the service fails.
    std::filesystem::remove_all(dir);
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

// A FIFO, folder, link or giant where the city's cache file should be is not read (and does not
// hang the request); the service is asked instead and its answer replaces the thing when it can.
TEST_F(GatewayTest, OnlyARegularCacheFileOfAtMostAMebibyteIsRead) {
    const std::filesystem::path outside = dir + "-outside";
    const std::string planted = CacheEntry(T0 - 60, FiveDays());  // would show "10:19"
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> plant;
        bool read;  // the planted entry is served
    } cases[] = {
        {"regular file", [&](const std::filesystem::path& p) { WriteText(p, planted); }, true},
        {"regular file of exactly the cap",
         [&](const std::filesystem::path& p) {
             WriteText(p, CacheEntry(T0 - 60, FiveDays(), CacheEntryByteLimit));
         },
         true},
        {"one byte over the cap",
         [&](const std::filesystem::path& p) {
             WriteText(p, CacheEntry(T0 - 60, FiveDays(), CacheEntryByteLimit + 1));
         },
         false},
        {"FIFO", [](const std::filesystem::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         false},
        {"link to a FIFO",
         [&](const std::filesystem::path& p) {
             ASSERT_EQ(mkfifo((outside / "fifo").c_str(), 0600), 0);
             std::filesystem::create_symlink(outside / "fifo", p);
         },
         false},
        {"link to a cached forecast",
         [&](const std::filesystem::path& p) {
             WriteText(outside / "entry.json", planted);
             std::filesystem::create_symlink(outside / "entry.json", p);
         },
         false},
        {"link to a device",
         [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); },
         false},
        {"folder",
         [&](const std::filesystem::path& p) {
             std::filesystem::create_directory(p);
             WriteText(p / "inside", planted);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir);
        std::filesystem::remove_all(outside);
        std::filesystem::create_directories(outside);
        const std::filesystem::path forecasts = std::filesystem::path(dir) / "forecasts";
        std::filesystem::create_directories(forecasts);
        c.plant(forecasts / CacheName);
        int calls = upstream.Forecasts();
        Open();
        auto request = std::async(std::launch::async, [this] { return Get(); });
        if (request.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "the request hangs on the cache file";
            // A writer that comes and goes ends a read blocked on a FIFO.
            while (request.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
                for (auto fifo : {forecasts / CacheName, outside / "fifo"}) {
                    int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0) {
                        close(fd);
                    }
                }
            }
        }
        CityPage page = request.get();
        EXPECT_TRUE(IsRealPage(page, c.read ? "10:19" : "10:20"));
        EXPECT_EQ(upstream.Forecasts(), calls + (c.read ? 0 : 1));
        gateway.reset();
        // The planted thing's target is untouched, and no temporary file is left behind.
        if (std::filesystem::exists(outside / "entry.json")) {
            EXPECT_EQ(ReadText(outside / "entry.json"), planted);
        }
        for (const auto& entry : std::filesystem::directory_iterator(forecasts)) {
            EXPECT_EQ(entry.path().filename(), CacheName);
        }
        // What replaced a refused file is the service's answer, as a regular file.
        if (!c.read && std::string(c.name) != "folder") {
            EXPECT_TRUE(std::filesystem::is_regular_file(
                std::filesystem::symlink_status(forecasts / CacheName)));
        }
    }
    std::filesystem::remove_all(outside);
}

}  // namespace
