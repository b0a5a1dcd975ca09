// The site's connection hardening over Winsock, as the Linux suite checks it over POSIX sockets:
// a dripped request cut at its deadline, the oldest idle connection of an address closed past
// its share, a reset that really cuts the page, and a stop within two seconds while a call to
// the forecast service hangs (Wine's WinHTTP ignores a closed handle, so the site must leave
// the call rather than wait for it); the cache folder under a Chinese name; and calls to the
// forecast service through the proxy that http_proxy names.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fake_upstream.h"
#include "site.h"
#include "site_os.h"

namespace {

const long long Today = DaysFromDate({2025, 1, 15});

// A connection to the site from a loopback address of our choice (all of 127/8 is loopback).
SOCKET ConnectFrom(const char* source, int port) {
    SOCKET fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof(from)) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
        closesocket(fd);
        return INVALID_SOCKET;
    }
    return fd;
}

bool Readable(SOCKET fd, int timeoutMs) {
    WSAPOLLFD p{};
    p.fd = fd;
    p.events = POLLRDNORM;
    return WSAPoll(&p, 1, timeoutMs) > 0;
}

// True once the server has closed the connection (nothing it sent is expected).
bool ClosedByServer(SOCKET fd) {
    if (!Readable(fd, 0)) {
        return false;
    }
    char c;
    return recv(fd, &c, 1, 0) <= 0;
}

struct Exchange {
    std::string bytes;
    bool reset = false;  // ended by WSAECONNRESET
};

// Sends the request, then reads until the server closes, resets or is quiet for 5 s.
Exchange Ask(int port, const std::string& request) {
    Exchange out;
    SOCKET fd = ConnectFrom("127.0.0.1", port);
    if (fd == INVALID_SOCKET) {
        return out;
    }
    send(fd, request.data(), static_cast<int>(request.size()), 0);
    char buffer[65536];
    while (Readable(fd, 5000)) {
        int n = recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0 && WSAGetLastError() == WSAECONNRESET) {
            out.reset = true;
        }
        if (n <= 0) {
            break;
        }
        out.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    closesocket(fd);
    return out;
}

class SiteSockets : public testing::Test {
  protected:
    void Start(int perClient, int deadlineMs) {
        SiteOptions options;
        options.port = 0;
        options.threads = 8;
        options.connectionsPerClient = perClient;
        options.requestDeadlineMs = deadlineMs;
        options.today = Today;
        std::string error;
        site = StartSite(options, error);
        ASSERT_TRUE(site) << error;
        port = SitePort(*site);
    }
    SiteHandle site;
    int port = 0;
};

TEST_F(SiteSockets, DrippedRequestIsCutAtItsDeadline) {
    Start(16, 1000);
    SOCKET fd = ConnectFrom("127.0.0.2", port);
    ASSERT_NE(fd, INVALID_SOCKET);
    // A byte every 100 ms: within the per-read time-out, but the whole request would take 40 s.
    // Bounded at 8 s, much more than the deadline.
    const std::string request = "GET /index.htm HTTP/1.1\r\nX-Slow: " + std::string(400, 'x');
    bool closed = false;
    for (std::size_t i = 0; i < 80 && !closed; ++i) {
        closed = ClosedByServer(fd) || send(fd, &request[i], 1, 0) != 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(closed) << "the site still reads a request begun 8 s ago";
    closesocket(fd);
}

TEST_F(SiteSockets, NewestIdleConnectionSurvivesTheOldest) {
    Start(2, 10000);
    SOCKET first = ConnectFrom("127.0.0.3", port);
    ASSERT_NE(first, INVALID_SOCKET);
    // Each connection is seen by a worker before the next one comes, so the order is ours.
    std::vector<SOCKET> later;
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        later.push_back(ConnectFrom("127.0.0.3", port));
    }
    bool closed = false;
    for (int i = 0; i < 50 && !closed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        closed = ClosedByServer(first);
    }
    EXPECT_TRUE(closed) << "the oldest idle connection is still open";
    const std::string request = "GET /index.htm HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(send(later.back(), request.data(), static_cast<int>(request.size()), 0),
              static_cast<int>(request.size()));
    char head[12] = {};
    ASSERT_TRUE(Readable(later.back(), 10000));
    ASSERT_EQ(recv(later.back(), head, sizeof(head), MSG_WAITALL), 12);
    EXPECT_EQ(std::string(head, 12), "HTTP/1.1 200");
    closesocket(first);
    for (SOCKET fd : later) {
        closesocket(fd);
    }
}

TEST_F(SiteSockets, ResetModeCutsThePageShort) {
    Start(16, 10000);
    SetSiteFault(*site, FaultMode::Reset);
    Exchange reply = Ask(port, "GET /weather/beijing/ChangPing.htm HTTP/1.1\r\nHost: x\r\n\r\n");
    const std::string page = ForecastPage(*FindSiteCity("beijing", "ChangPing"), Today);
    std::size_t bodyAt = reply.bytes.find("\r\n\r\n");
    ASSERT_NE(bodyAt, std::string::npos) << reply.bytes;
    EXPECT_NE(reply.bytes.find("Content-Length: " + std::to_string(page.size())),
              std::string::npos);
    // Half the page, then the connection ends: a client never takes it for the whole page.
    EXPECT_EQ(reply.bytes.substr(bodyAt + 4), page.substr(0, page.size() / 2));
}

TEST(SiteStopWindows, StopsWithinTwoSecondsWhileTheServiceHangs) {
    FakeUpstream upstream;
    upstream.SetGeocoding({200, GeocodingJson({{"x", "\u5317\u4eac\u5e02", 40.2, 116.2}})});
    upstream.Hold();  // every forecast call hangs
    const std::string cache = testing::TempDir() + "site_stop_windows_" +
                              std::to_string(GetCurrentProcessId()) + "_cache";
    SiteOptions options;
    options.port = 0;
    options.threads = 8;
    options.gateway.source = ForecastSource::OpenMeteo;
    options.gateway.forecastApi = upstream.Base();
    options.gateway.geocodingApi = upstream.Base();
    options.gateway.cacheDir = cache;
    options.gateway.upstreamTimeoutMs = 30000;
    std::string error;
    SiteHandle site = StartSite(options, error);
    ASSERT_TRUE(site) << error;
    const int port = SitePort(*site);

    // Requests waiting on the hung call and idle connections; all ended on every way out.
    struct Joined : std::vector<std::thread> {
        ~Joined() {
            for (std::thread& t : *this) {
                t.join();
            }
        }
    } waiting;
    for (int i = 0; i < 3; ++i) {
        waiting.emplace_back([port] {
            Ask(port, "GET /weather/beijing/ChangPing.htm HTTP/1.1\r\nHost: x\r\n\r\n");
        });
    }
    std::vector<SOCKET> idle;
    for (int i = 0; i < 10; ++i) {
        idle.push_back(ConnectFrom("127.0.0.4", port));
    }
    for (int waited = 0; waited < 400 && upstream.Forecasts() == 0; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GT(upstream.Forecasts(), 0) << "the forecast call never started";

    auto asked = std::chrono::steady_clock::now();
    site.reset();
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - asked)
                    .count();
    EXPECT_LT(took, 2000) << "the stop waited for the hung call";
    std::printf("the site stopped %lld ms after it was asked\n", static_cast<long long>(took));
    for (SOCKET fd : idle) {
        closesocket(fd);
    }
    upstream.Release();
    std::error_code ignored;
    std::filesystem::remove_all(cache, ignored);
}

// File names come in the ANSI code page (936 here), from the command line and the environment;
// libstdc++ alone would read them byte by byte and make a folder of another name.
TEST(SiteFilesWindows, CacheFolderKeepsItsChineseName) {
    const std::string suffix = "_" + std::to_string(GetCurrentProcessId());
    const std::string gbkName = testing::TempDir() + "site_\xbb\xba\xb4\xe6" + suffix;  // 缓存
    const std::wstring wideName = std::filesystem::path(testing::TempDir()).wstring() +
                                  L"site_\u7f13\u5b58" + std::wstring(suffix.begin(), suffix.end());
    GatewayOptions options;
    options.source = ForecastSource::OpenMeteo;
    options.cacheDir = gbkName;
    std::string error;
    GatewayHandle gateway = OpenGateway(options, error);
    ASSERT_TRUE(gateway) << error;
    std::error_code ignored;
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(wideName) / L"places"));
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(wideName) / L"forecasts"));
    std::filesystem::remove_all(wideName, ignored);

    // The default follows %LOCALAPPDATA% in the same code page.
    const std::string local = "C:\\users\\\xd5\xc5\xc8\xfd\\AppData\\Local";  // 张三
    char saved[1024] = {};
    DWORD had = GetEnvironmentVariableA("LOCALAPPDATA", saved, sizeof(saved));
    SetEnvironmentVariableA("LOCALAPPDATA", local.c_str());
    EXPECT_EQ(DefaultCacheDir(), local + "\\lanchuan-weather-site");
    SetEnvironmentVariableA("LOCALAPPDATA", had > 0 ? saved : nullptr);
}

// Sets the variables for the scope (empty: unset), and gives the old values back after it.
class Environment {
  public:
    explicit Environment(const std::vector<std::pair<std::string, std::string>>& values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            saved_.push_back({name, old != nullptr ? old : ""});
            _putenv_s(name.c_str(), value.c_str());
        }
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            _putenv_s(name.c_str(), value.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST(SiteUpstreamWindows, CallsGoThroughTheProxyOfHttpProxyUnlessNoProxyNamesTheHost) {
    FakeUpstream upstream;
    upstream.SetForecast({200, "{\"ok\":1}"});
    // Nothing listens at localhost:9: only the proxy (the fake) can answer. (Wine sends loopback
    // names through a named proxy too; Windows 8 and later would go to them directly.)
    const std::string url = "http://localhost:9/v1/forecast?latitude=1";
    // Windows' variable names ignore case: http_proxy is HTTP_PROXY too.
    {
        Environment proxy({{"http_proxy", upstream.Base()}, {"no_proxy", "example.org"}});
        UpstreamReply reply = UpstreamGet(url, 5000);
        EXPECT_TRUE(reply.ok) << reply.error;
        EXPECT_EQ(reply.body, "{\"ok\":1}");
        EXPECT_EQ(upstream.Forecasts(), 1);
        EXPECT_EQ(upstream.LastForecastQuery()["latitude"], "1");
    }
    {
        Environment bypassed(
            {{"http_proxy", upstream.Base()}, {"no_proxy", ".example.org,localhost"}});
        UpstreamReply reply = UpstreamGet(url, 5000);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(upstream.Forecasts(), 1) << "no_proxy names the host, yet the proxy was asked";
    }
}

}  // namespace
