// The gateway's tests' fixture: a fake forecast service, a cache folder of the test's own and a
// clock the test sets (China time 2025-01-15 10:20 to begin with), with the pages to expect for
// Beijing's Changping. Literals here are GBK, as in the suites that include it.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "fake_upstream.h"
#include "page_cells.h"
#include "site.h"
#include "site_os.h"

// Five days from China's day `first` on, with the weather of FiveDays().
inline std::vector<FakeDay> DaysFrom(long long first) {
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
inline std::string CacheEntry(long long fetchedAt, const std::vector<FakeDay>& days,
                              std::size_t size = 0) {
    std::string entry =
        nlohmann::json{{"fetched_at", fetchedAt}, {"forecast", ForecastJson(days)}}.dump();
    if (entry.size() < size) {
        entry.append(size - entry.size(), ' ');
    }
    return entry;
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline const char CacheName[] = "beijing-ChangPing.json";

inline std::string U8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// China time 2025-01-15 10:20:00.
inline const long long SampleDay = DaysFromDate({2025, 1, 15});
inline const long long T0 = SampleDay * 86400 + 10 * 3600 + 20 * 60 - 8 * 3600;

inline const SiteCity& Changping() {
    const SiteCity* city = FindSiteCity("beijing", "ChangPing");
    EXPECT_NE(city, nullptr);
    return *city;
}

inline std::string ChangpingPlaces() {
    return GeocodingJson({{U8(u8"昌平区"), U8(u8"北京市"), 40.2206, 116.2312}});
}

inline bool IsRealPage(const CityPage& page, const char* updated) {
    CutPage cut = CutOf(page.body);
    return page.status == 200 && cut.heading == "北京 昌平" &&
           cut.table.find("3℃ ~ -4℃") != std::string::npos &&
           cut.table.find(std::string("更新于 ") + updated) != std::string::npos;
}

inline bool IsUnavailablePage(const CityPage& page) {
    CutPage cut = CutOf(page.body);
    return page.status == 503 && cut.heading == "北京 昌平" &&
           CountOf(page.body, "未来五天天气趋势预报") == 2 &&
           CellsOf(cut.table) == std::vector<std::string>{UnavailableNote} &&
           page.body.find("℃") == std::string::npos;
}

inline bool IsSamplePage(const CityPage& page) {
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

    // Something planted where the city's forecast file goes (`outside` is a folder beside the
    // cache for what links point at), and whether the gateway is to read it as a forecast.
    struct Planted {
        const char* name;
        std::function<void(const std::filesystem::path& file, const std::filesystem::path& outside)>
            plant;
        bool read;
    };
    // What is not read is not served: the service is asked instead, its answer replaces the
    // thing when it can, nothing a link points at changes, and no temporary file is left.
    void ExpectPlanted(const Planted& c, const std::function<CityPage()>& get) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path outside = dir + "-outside";
        const std::filesystem::path forecasts = std::filesystem::path(dir) / "forecasts";
        std::filesystem::remove_all(dir);
        std::filesystem::remove_all(outside);
        std::filesystem::create_directories(outside);
        std::filesystem::create_directories(forecasts);
        const std::string planted = CacheEntry(T0 - 60, FiveDays());  // would show "10:19"
        WriteText(outside / "entry.json", planted);
        c.plant(forecasts / CacheName, outside);
        int calls = upstream.Forecasts();
        Open();
        EXPECT_TRUE(IsRealPage(get(), c.read ? "10:19" : "10:20"));
        EXPECT_EQ(upstream.Forecasts(), calls + (c.read ? 0 : 1));
        gateway.reset();
        EXPECT_EQ(ReadText(outside / "entry.json"), planted);
        for (const auto& entry : std::filesystem::directory_iterator(forecasts)) {
            EXPECT_EQ(entry.path().filename(), CacheName);
        }
        auto now = std::filesystem::symlink_status(forecasts / CacheName);
        if (!c.read && !std::filesystem::is_directory(now)) {
            EXPECT_TRUE(std::filesystem::is_regular_file(now)) << "not replaced by the answer";
        }
        std::filesystem::remove_all(outside);
    }

    FakeUpstream upstream;
    std::atomic<long long> now{T0};
    std::string dir;
    GatewayHandle gateway;
};
