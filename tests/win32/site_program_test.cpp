// weather-site.exe under Wine, over loopback: the marked sample page, real forecasts from a fake
// of the forecast service through the WinHTTP client, and the unavailable page for each way the
// service fails.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fake_upstream.h"
#include "page_cells.h"
#include "site.h"
#include "site_process.h"

namespace {

// Reinterprets a u8 literal's char8_t bytes as char so UTF-8 text can be compared with and passed
// as std::string.
std::string U8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

const char ChangpingPath[] = "/weather/beijing/ChangPing.htm";

// The process id and test name keep parallel runs and separate tests from sharing logs or caches.
std::string TestDir(const char* what) {
    return testing::TempDir() + "site_program_" + std::to_string(GetCurrentProcessId()) + "_" +
           what;
}

class SiteProgram : public testing::Test {
  protected:
    // The fake answers one place to geocoding and five days of forecast; a case may replace the
    // forecast later.
    void SetUp() override {
        upstream.SetGeocoding(
            {200, GeocodingJson({{U8(u8"昌平区"), U8(u8"北京市"), 40.2206, 116.2312}})});
        upstream.SetForecast({200, ForecastJson(FiveDays())});
        ASSERT_FALSE(upstream.Base().empty());
        const std::string base =
            TestDir(testing::UnitTest::GetInstance()->current_test_info()->name());
        errorLog = base + ".log";
        cache = base + "_cache";
        // Clears any earlier cache, so no kept forecast stands in for the fake's reply.
        std::filesystem::remove_all(cache);
    }
    void TearDown() override {
        upstream.Release();
        // The program's standard error is shown only for a failed test.
        if (HasFailure()) {
            std::printf("weather-site.exe said:\n%s\n", FileText(errorLog).c_str());
        }
        std::error_code ignored;
        std::filesystem::remove_all(cache, ignored);
        std::filesystem::remove(errorLog, ignored);
    }
    // --port 0 lets the program choose its port and report it on its ready line; the one-second
    // upstream timeout is what the slow case relies on.
    std::vector<std::string> Args(const std::string& source, const std::string& forecastApi) {
        // The fake's forecast starts on 2025-01-15: the site takes that day for today.
        return {"--port",         "0",         "--source",           source,
                "--forecast-api", forecastApi, "--geocoding-api",    upstream.Base(),
                "--cache-dir",    cache,       "--upstream-timeout", "1",
                "--today",        "2025-01-15"};
    }

    FakeUpstream upstream;
    std::string errorLog;
    std::string cache;
};

TEST_F(SiteProgram, ServesTheMarkedSamplePageOverLoopback) {
    // Without --source the sample page is served, and the last check shows the fake was never
    // called.
    SiteProcess site({"--port", "0", "--today", "2025-01-15"}, errorLog);
    ASSERT_GT(site.Port(), 0);
    SitePage page = site.Get(ChangpingPath);
    ASSERT_EQ(page.status, 200);
    CutPage cut = CutOf(page.body);
    EXPECT_EQ(cut.heading, "北京 昌平");
    EXPECT_NE(cut.table.find(SampleNote), std::string::npos);
    EXPECT_EQ(page.body,
              ForecastPage(*FindSiteCity("beijing", "ChangPing"), DaysFromDate({2025, 1, 15})));
    EXPECT_EQ(site.Get("/weather/beijing/Nowhere.htm").status, 404);
    EXPECT_EQ(upstream.Geocodings() + upstream.Forecasts(), 0);
}

TEST_F(SiteProgram, ShowsTheServicesNumbersThroughWinHttp) {
    SiteProcess site(Args("openmeteo", upstream.Base()), errorLog);
    ASSERT_GT(site.Port(), 0);
    SitePage page = site.Get(ChangpingPath);
    ASSERT_EQ(page.status, 200);
    CutPage cut = CutOf(page.body);
    EXPECT_EQ(cut.heading, "北京 昌平");
    EXPECT_EQ(page.body.find(SampleNote), std::string::npos);
    // Of the 26 cells, cells 10 to 24 hold the five days' weather words, temperature ranges and
    // winds, and the last begins with the data source note.
    std::vector<std::string> cells = CellsOf(cut.table);
    ASSERT_EQ(cells.size(), 26u) << cut.table;
    const std::vector<std::string> words(cells.begin() + 10, cells.begin() + 25);
    const std::vector<std::string> expected = {
        "阴",        "多云转晴",  "中雨转小雪",  "雷阵雨转阵雨", "雾",
        "3℃ ~ -4℃",  "0℃ ~ -11℃", "5℃ ~ -1℃",    "25℃ ~ 19℃",    "1℃ ~ -1℃",
        "北风3-4级", "微风",      "西南风5-6级", "东南风4-5级",  "西北风8-9级",
    };
    EXPECT_EQ(words, expected);
    EXPECT_EQ(cells.back().rfind("天气数据：Open-Meteo.com（CC BY 4.0），更新于 ", 0), 0u)
        << cells.back();
    EXPECT_EQ(upstream.Geocodings(), 1);
    EXPECT_EQ(upstream.Forecasts(), 1);
    // The query went out as the service expects it, the city's name in UTF-8.
    EXPECT_EQ(upstream.LastGeocodingQuery()["name"], U8(u8"昌平"));
    EXPECT_EQ(upstream.LastForecastQuery()["timezone"], "Asia/Shanghai");
}

// Every way the service can fail gives the unavailable page, never a sample or a hang, and the
// site's warning names the failure the WinHTTP client met.
TEST_F(SiteProgram, EachFailureOfTheServiceGivesTheUnavailablePage) {
    // serviceDown points the site at a port nobody listens on, so forecast goes unused in that
    // case.
    struct Case {
        const char* name;
        FakeReply forecast;
        bool serviceDown;
        const char* warning;
    };
    // The large answer puts 5 << 20 = 5242880 spaces before valid JSON, over 4 MiB (4194304), so
    // its size alone fails it.
    const std::vector<Case> cases = {
        {"service down", {}, true, "forecast: the request failed (WinHTTP error"},
        {"HTTP 500", {500, "{}"}, false, "forecast: HTTP status 500"},
        {"slower than the 1 s limit",
         {200, ForecastJson(FiveDays()), 3000},
         false,
         "forecast: timed out"},
        {"answer over 4 MiB",
         {200, std::string(5 << 20, ' ') + ForecastJson(FiveDays())},
         false,
         "forecast: reply too large"},
        {"not JSON", {200, "<html>"}, false, "forecast: missing, null or malformed values"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The down case keeps whatever reply the fake had, since the fake is never reached.
        if (!c.serviceDown) {
            upstream.SetForecast(c.forecast);
        }
        const std::string api =
            c.serviceDown ? "http://127.0.0.1:" + std::to_string(FreePort()) : upstream.Base();
        // A fresh cache each time: a forecast kept from an earlier case would stand in.
        std::error_code ignored;
        std::filesystem::remove_all(cache, ignored);
        {
            // In its own scope so the program is ended before its log is read below.
            SiteProcess site(Args("openmeteo", api), errorLog);
            ASSERT_GT(site.Port(), 0);
            SitePage page = site.Get(ChangpingPath);
            // A 503 whose table holds only the unavailable note, with the heading still naming the
            // place.
            EXPECT_EQ(page.status, 503);
            CutPage cut = CutOf(page.body);
            EXPECT_EQ(cut.heading, "北京 昌平");
            EXPECT_EQ(CellsOf(cut.table), std::vector<std::string>{UnavailableNote});
        }
        const std::string said = FileText(errorLog);
        // The log must hold this case's warning, such as "forecast: HTTP status 500" for the 500
        // reply.
        EXPECT_NE(said.find(c.warning), std::string::npos) << said;
    }
}

}  // namespace
