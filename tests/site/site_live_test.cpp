// The weather-site program against a fake forecast service on loopback: real forecasts on the
// page cell by cell, the day/night split, a place in the wrong province, each failure, the
// marked sample pages, the disk cache across a restart, and a cache folder that cannot be
// written.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fake_upstream.h"
#include "live_site.h"
#include "page_cells.h"
#include "raw_http.h"
#include "site.h"

namespace {

// Builds a std::string from a u8 literal with the same UTF-8 bytes, because std::string has no
// constructor taking char8_t text.
std::string U8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// The page most tests here fetch; its expected heading is 北京 昌平, and it matches the one place the
// fixture's geocoding reply returns.
const char ChangpingPath[] = "/weather/beijing/ChangPing.htm";

// Cells are compared as exact strings, so this markup must match the site's byte for byte. For
// example, Img(2, "阴") gives <img src="image/b2.gif" width="50" height="46" alt="阴">, and a
// two-icon cell is two such tags joined with nothing between them.
std::string Img(int icon, const char* name) {
    return "<img src=\"image/b" + std::to_string(icon) +
           ".gif\" width=\"50\" height=\"46\" alt=\"" + name + "\">";
}

// Each test gets its own fake service and its own cache folder. By default the fake answers
// geocoding with one place, 昌平区 in 北京市, and answers the forecast with the stock five days.
class SiteLive : public testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name make the folder unique, so a forecast cached by one
        // test or run is never served in another.
        cacheDir = testing::TempDir() + "site_live_" + std::to_string(getpid()) + "_" +
                   testing::UnitTest::GetInstance()->current_test_info()->name();
        // A folder left by an earlier run that stopped early would otherwise let the site answer
        // from disk without calling the fake.
        std::filesystem::remove_all(cacheDir);
        upstream.SetGeocoding(
            {200, GeocodingJson({{U8(u8"昌平区"), U8(u8"北京市"), 40.2206, 116.2312}})});
        upstream.SetForecast({200, ForecastJson(FiveDays())});
    }
    void TearDown() override {
        upstream.Release();
        // Wiped again so no cached forecast outlives the test.
        std::filesystem::remove_all(cacheDir);
    }
    // The fake's forecast starts on 2025-01-15: the site takes that day for today, so that the
    // forecast counts as current whatever the clock says.
    std::vector<std::string> Args(const std::string& source) const {
        // The order matters: args[5] is the forecast address and args[7] the geocoding address,
        // and the proxy and TLS tests overwrite those positions. The short upstream timeout is
        // what the "time-out" failure case waits past.
        return {"--port",
                "0",
                "--source",
                source,
                "--forecast-api",
                upstream.Base(),
                "--geocoding-api",
                upstream.Base(),
                "--cache-dir",
                cacheDir,
                "--upstream-timeout",
                "1",
                "--today",
                "2025-01-15"};
    }

    FakeUpstream upstream;
    std::string cacheDir;
};

// Checks a live page against the fake's five days: the heading, the summary line, every table
// cell, and exactly one call of each kind.
TEST_F(SiteLive, RealForecastCellByCell) {
    LiveSite site(Args("openmeteo"));
    ASSERT_GT(site.Port(), 0);
    // The clock text is read before and after the request, and the attribution stamp must equal
    // one of the two. This still passes when the clock text changes while the request is running.
    const std::string before = ChinaClockText(UnixNow());
    LiveSite::Page page = site.Get(ChangpingPath);
    const std::string after = ChinaClockText(UnixNow());
    ASSERT_EQ(page.status, 200);
    CutPage cut = CutOf(page.body);
    EXPECT_EQ(cut.heading, "北京 昌平");
    // The same phrase is expected twice in the page.
    EXPECT_EQ(CountOf(page.body, "未来五天天气趋势预报"), 2);
    EXPECT_NE(page.body.find("今日天气：阴，3℃ ~ -4℃，北风3-4级"), std::string::npos);
    // A live page must not carry the sample marker.
    EXPECT_EQ(page.body.find(SampleNote), std::string::npos);

    std::vector<std::string> cells = CellsOf(cut.table);
    // 26 cells make five rows of five days (dates, icons, words, temperatures, winds) plus one
    // attribution cell.
    ASSERT_EQ(cells.size(), 26u) << cut.table;
    const std::string attribution = "天气数据：Open-Meteo.com（CC BY 4.0），更新于 ";
    EXPECT_TRUE(cells.back() == attribution + before || cells.back() == attribution + after)
        << cells.back();
    // The stamp was checked above, so only the fixed cells are left to compare.
    cells.pop_back();
    const std::vector<std::string> expected = {
        "1月15日<br>星期三",
        "1月16日<br>星期四",
        "1月17日<br>星期五",
        "1月18日<br>星期六",
        "1月19日<br>星期日",
        Img(2, "阴"),
        Img(1, "多云") + Img(0, "晴"),
        Img(8, "中雨") + Img(14, "小雪"),
        Img(4, "雷阵雨") + Img(3, "阵雨"),
        Img(18, "雾"),
        "阴",
        "多云转晴",
        "中雨转小雪",
        "雷阵雨转阵雨",
        "雾",
        "3℃ ~ -4℃",
        "0℃ ~ -11℃",
        "5℃ ~ -1℃",
        "25℃ ~ 19℃",
        "1℃ ~ -1℃",
        "北风3-4级",
        "微风",
        "西南风5-6级",
        "东南风4-5级",
        "西北风8-9级",
    };
    EXPECT_EQ(cells, expected);
    // One page costs one geocoding call and one forecast call.
    EXPECT_EQ(upstream.Geocodings(), 1);
    EXPECT_EQ(upstream.Forecasts(), 1);
}

TEST_F(SiteLive, DayAndNightSplitAtEightAndTwenty) {
    // In the expected cells, the code 61 at hour 19 shows in the day half and the code 3 at hour 7
    // in the night half. On the next day, hour 8 falls in the day half and hour 20 in the night
    // half. A boundary moved by one hour would put a code in the wrong half.
    std::vector<FakeDay> days = FiveDays();
    //               0  1  2  3  4  5  6  7   8  9 10 11 12 13 14 15 16 17 18  19  20 21 22 23
    days[0].hours = {0, 0, 0, 0, 0, 0, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 61, 0, 0, 0, 0};
    days[1].hours = {0, 0, 0, 0, 0, 0, 0, 0, 45, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 71, 0, 0, 0};
    // With every hour the same, both halves agree, so cells 7 and 12 show a single icon and a
    // single word with no 转.
    days[2].hours = std::vector<int>(24, 2);
    days[3].daytime = 0;  // 晴 by day, 1 (also 晴) by night: one word, one icon
    days[3].night = 1;
    days[3].precipitation = 0;
    upstream.SetForecast({200, ForecastJson(days)});
    LiveSite site(Args("openmeteo"));
    LiveSite::Page page = site.Get(ChangpingPath);
    ASSERT_EQ(page.status, 200);
    std::vector<std::string> cells = CellsOf(CutOf(page.body).table);
    ASSERT_EQ(cells.size(), 26u);
    // Icons sit in cells 5 to 9 and words in cells 10 to 14, in day order.
    EXPECT_EQ(cells[5], Img(7, "小雨") + Img(2, "阴"));
    EXPECT_EQ(cells[10], "小雨转阴");
    EXPECT_EQ(cells[6], Img(18, "雾") + Img(14, "小雪"));
    EXPECT_EQ(cells[11], "雾转小雪");
    EXPECT_EQ(cells[7], Img(1, "多云"));
    EXPECT_EQ(cells[12], "多云");
    EXPECT_EQ(cells[8], Img(0, "晴"));
    EXPECT_EQ(cells[13], "晴");
}

TEST_F(SiteLive, PlaceOnlyInOtherProvincesGetsNoForecast) {
    // The only match lies in 河北省. Using it for a Beijing page would be wrong, so the site must
    // answer 503 and never ask for a forecast.
    upstream.SetGeocoding({200, GeocodingJson({{U8(u8"昌平"), U8(u8"河北省"), 38.1, 114.5}})});
    LiveSite site(Args("openmeteo"));
    LiveSite::Page page = site.Get(ChangpingPath);
    EXPECT_EQ(page.status, 503);
    EXPECT_EQ(CellsOf(CutOf(page.body).table), std::vector<std::string>{UnavailableNote});
    EXPECT_EQ(upstream.Forecasts(), 0);
}

// One broken reply, aimed at either the geocoding call or the forecast call.
struct Failure {
    const char* name;
    bool geocoding;  // the failure is the geocoding call's
    // A status and a body, with an optional third value that delays the reply.
    FakeReply reply;
};

// Swaps the first occurrence of from in the stock forecast JSON. From must occur there, or find
// returns npos and replace throws std::out_of_range.
std::string Broken(const std::string& from, const std::string& to) {
    std::string json = ForecastJson(FiveDays());
    return json.replace(json.find(from), from.size(), to);
}

TEST_F(SiteLive, EachFailureWithoutACacheSaysSoInTheTable) {
    std::vector<FakeDay> four = FiveDays();
    // Drops the last day, so the reply holds four days where the site needs five.
    four.pop_back();
    const Failure failures[] = {
        {"time-out", false, {200, ForecastJson(FiveDays()), 3000}},
        {"HTTP 500", false, {500, "{\"error\":true,\"reason\":\"internal\"}"}},
        {"HTTP 429", false, {429, "{\"error\":true,\"reason\":\"limit exceeded\"}"}},
        {"not JSON", false, {200, "<html>Bad gateway</html>"}},
        {"cut-off JSON", false, {200, ForecastJson(FiveDays()).substr(0, 700)}},
        {"no hourly block", false, {200, Broken("\"hourly\":", "\"hourly_gone\":")}},
        {"four days", false, {200, ForecastJson(four)}},
        {"a null",
         false,
         {200, Broken("\"wind_speed_10m_max\":[11.5", "\"wind_speed_10m_max\":[null")}},
        {"geocoding HTTP 503", true, {503, "busy"}},
        {"geocoding not JSON", true, {200, "<html></html>"}},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        // Each round starts without a cache, so no place or forecast saved in an earlier round can
        // stand in for the call meant to fail.
        std::filesystem::remove_all(cacheDir);
        if (f.geocoding) {
            upstream.SetGeocoding(f.reply);
        } else {
            upstream.SetForecast(f.reply);
        }
        LiveSite site(Args("openmeteo"));
        ASSERT_GT(site.Port(), 0);
        LiveSite::Page page = site.Get(ChangpingPath);
        EXPECT_EQ(page.status, 503);
        CutPage cut = CutOf(page.body);
        EXPECT_EQ(cut.heading, "北京 昌平");
        EXPECT_EQ(CountOf(page.body, "未来五天天气趋势预报"), 2);
        EXPECT_EQ(CellsOf(cut.table), std::vector<std::string>{UnavailableNote});
        // No ℃ anywhere on the page, so no partial forecast leaks into the 503 page.
        EXPECT_EQ(page.body.find("℃"), std::string::npos);
        // Good replies are restored after each round, so the next case breaks only its own call.
        upstream.SetGeocoding(
            {200, GeocodingJson({{U8(u8"昌平区"), U8(u8"北京市"), 40.2206, 116.2312}})});
        upstream.SetForecast({200, ForecastJson(FiveDays())});
    }
}

// With source auto and a failing service, the site serves the sample page with status 200. The
// page is byte for byte the one built offline for 2025-01-15, and exactly one forecast call is
// tried.
TEST_F(SiteLive, AutoShowsTheMarkedSampleWhileTheServiceFails) {
    upstream.SetForecast({429, "{\"error\":true,\"reason\":\"limit exceeded\"}"});
    LiveSite site(Args("auto"));
    LiveSite::Page page = site.Get(ChangpingPath);
    EXPECT_EQ(page.status, 200);
    const SiteCity& city = *FindSiteCity("beijing", "ChangPing");
    EXPECT_EQ(page.body, ForecastPage(city, DaysFromDate({2025, 1, 15})));
    EXPECT_EQ(CellsOf(CutOf(page.body).table).back(), SampleNote);
    EXPECT_EQ(upstream.Forecasts(), 1);
}

TEST_F(SiteLive, SampleIsTheDefaultMarkedAndOffline) {
    // Neither --source nor --today is given: the site must fall back to the sample, call nothing,
    // and never create the cache folder.
    LiveSite site({"--port", "0", "--forecast-api", upstream.Base(), "--geocoding-api",
                   upstream.Base(), "--cache-dir", cacheDir});
    LiveSite::Page page = site.Get(ChangpingPath);
    EXPECT_EQ(page.status, 200);
    std::vector<std::string> cells = CellsOf(CutOf(page.body).table);
    ASSERT_EQ(cells.size(), 26u);
    EXPECT_EQ(cells.back(), SampleNote);
    EXPECT_NE(page.body.find("今日天气（示例数据）："), std::string::npos);
    EXPECT_EQ(upstream.Forecasts() + upstream.Geocodings(), 0);
    EXPECT_FALSE(std::filesystem::exists(cacheDir));
}

// The first site fetches the page and caches it, then its scope ends. The second site faces a
// service that fails both calls but must serve an identical body, stamp included. The call counts
// stay at one each, so the restarted site read the forecast from disk.
TEST_F(SiteLive, RestartServesTheCachedForecastWithoutAsking) {
    std::string first;
    {
        LiveSite site(Args("openmeteo"));
        first = site.Get(ChangpingPath).body;
    }
    upstream.SetForecast({500, "{}"});
    upstream.SetGeocoding({500, "{}"});
    LiveSite again(Args("openmeteo"));
    LiveSite::Page page = again.Get(ChangpingPath);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body, first);
    EXPECT_EQ(upstream.Forecasts(), 1);
    EXPECT_EQ(upstream.Geocodings(), 1);
}

TEST_F(SiteLive, AnUnwritableCacheFolderIsSaidOnceUntilItCanBeWrittenAgain) {
    std::vector<FakePlace> places;
    // Every province gets one place named x, so whichever city is fetched, the geocoding reply
    // holds a place in its province.
    for (const SiteProvince& province : SiteProvinces()) {
        places.push_back({"x", GbkToUtf8(province.name), 30.5, 110.5});
    }
    upstream.SetGeocoding({200, GeocodingJson(places)});
    const std::string errors = cacheDir + "-site.err";
    // The third argument is the file that receives the site's error output; the said lambda reads
    // it.
    LiveSite site(Args("openmeteo"), {}, errors);
    ASSERT_GT(site.Port(), 0);
    const std::filesystem::path cache(cacheDir);
    // A file where each folder should be: no file can be made in it, even by root.
    auto breakFolders = [&] {
        for (const char* folder : {"places", "forecasts"}) {
            std::filesystem::remove_all(cache / folder);
            std::ofstream(cache / folder) << "not a folder";
        }
    };
    auto mendFolders = [&] {
        for (const char* folder : {"places", "forecasts"}) {
            std::filesystem::remove(cache / folder);
            std::filesystem::create_directory(cache / folder);
        }
    };
    // Counts how often a phrase has appeared in the error file so far.
    auto said = [&](const std::string& what) {
        std::ifstream file(errors);
        return CountOf(
            std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()),
            what);
    };
    const std::vector<SiteCity>& cities = SiteCities();
    auto served = [&](std::size_t n) {
        // The step of 97 spreads the cities over the table; n runs up to 5, so the table must hold
        // more than 485 cities.
        LiveSite::Page page = site.Get(SitePagePath(cities[n * 97]));
        EXPECT_EQ(page.status, 200) << n;
        EXPECT_EQ(CellsOf(CutOf(page.body).table).size(), 26u) << n;
    };
    const std::string unwritable = "cannot write the cache folder";
    const std::string writable = "can be written again";

    breakFolders();
    // Three distinct cities, then city 0 again. The count of three forecast calls shows the repeat
    // was answered without a new call, even though nothing could be written to disk.
    for (std::size_t n : {0, 1, 2, 0}) {
        served(n);
    }
    EXPECT_EQ(upstream.Forecasts(), 3);
    // Four failed writes give one message, not one per write.
    EXPECT_EQ(said(unwritable), 1);
    EXPECT_EQ(said(writable), 0);

    mendFolders();
    served(3);
    // The first write after mending is reported once, and it leaves a forecast file on disk.
    EXPECT_EQ(said(writable), 1);
    EXPECT_FALSE(std::filesystem::is_empty(cache / "forecasts"));

    breakFolders();
    served(4);
    served(5);
    // Breaking the folders again gives a second message, still only one for two cities.
    EXPECT_EQ(said(unwritable), 2);
    EXPECT_EQ(said(writable), 1);
    // Nor, city by city, that a cache file could not be read.
    EXPECT_EQ(said("not read"), 0);
    // The error file lies beside the cache folder, not inside it, so TearDown would not remove it.
    std::filesystem::remove(errors);
}

TEST_F(SiteLive, CallsGoThroughTheProxyOfTheEnvironment) {
    // Nothing listens at localhost:9: only the proxy (the fake) can answer.
    std::vector<std::string> args = Args("openmeteo");
    // Positions 5 and 7 hold the forecast and geocoding addresses, as laid out in Args.
    args[5] = "http://localhost:9";
    args[7] = "http://localhost:9";
    // Only http_proxy points anywhere, at the fake. The other proxy variables are blanked so
    // settings from the outer environment cannot redirect the calls, and the blank no_proxy lists
    // no host to exempt from the proxy.
    LiveSite site(args, {{"http_proxy", upstream.Base()},
                         {"HTTP_PROXY", ""},
                         {"all_proxy", ""},
                         {"ALL_PROXY", ""},
                         {"no_proxy", ""},
                         {"NO_PROXY", ""}});
    LiveSite::Page page = site.Get(ChangpingPath);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(CellsOf(CutOf(page.body).table).size(), 26u);
    EXPECT_EQ(upstream.Forecasts(), 1);
    EXPECT_EQ(upstream.Geocodings(), 1);
}

// A TLS server on loopback whose certificate nobody signed: the site must refuse it.
TEST_F(SiteLive, RefusesACertificateItCannotVerify) {
    const std::string dir = cacheDir + "-tls";
    std::filesystem::create_directories(dir);
    const std::string make =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
        " -keyout '" +
        dir + "/key.pem' -out '" + dir + "/cert.pem' >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    // A free port for the server: taken from the kernel, then let go.
    int port = 0;
    {
        // Binding to port 0 lets the kernel choose a free port, and getsockname reads back which
        // one it chose.
        int probe = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        close(probe);
    }
    // In the child, stdio goes to /dev/null so the server's output stays out of the test log.
    // _exit(127) ends the child if exec fails, without running the test process's exit handlers.
    pid_t server = fork();
    if (server == 0) {
        int quiet = open("/dev/null", O_RDWR);
        dup2(quiet, STDIN_FILENO);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        const std::string accept = "127.0.0.1:" + std::to_string(port);
        const std::string cert = dir + "/cert.pem";
        const std::string key = dir + "/key.pem";
        execlp("openssl", "openssl", "s_server", "-accept", accept.c_str(), "-cert", cert.c_str(),
               "-key", key.c_str(), "-www", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Kills and reaps the server on every way out of the test, including early returns from a
    // failed ASSERT.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reaper{server};
    // Wait (bounded) until it accepts.
    bool up = false;
    // At most 100 tries, 50 ms apart, so about 5 s in all.
    for (int i = 0; i < 100 && !up; ++i) {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        up = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        close(s);
        if (!up) {
            usleep(50000);
        }
    }
    ASSERT_TRUE(up) << "openssl s_server did not start";

    std::vector<std::string> args = Args("openmeteo");
    // Only geocoding goes to the TLS server. Its failure alone must turn the page into a 503, and
    // the log must name the certificate.
    args[7] = "https://127.0.0.1:" + std::to_string(port);  // the geocoding address
    const std::string errors = dir + "/site.err";
    {
        // The site lives in its own scope, which ends before its error file is read.
        LiveSite site(args, {}, errors);
        LiveSite::Page page = site.Get(ChangpingPath);
        EXPECT_EQ(page.status, 503);
    }
    std::ifstream file(errors);
    const std::string logged{std::istreambuf_iterator<char>(file),
                             std::istreambuf_iterator<char>()};
    EXPECT_NE(logged.find("certificate"), std::string::npos) << logged;
    std::filesystem::remove_all(dir);
}

}  // namespace
