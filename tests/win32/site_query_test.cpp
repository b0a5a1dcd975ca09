// The program's window under Wine against the weather site on loopback: the first start, the page
// it writes compared with the one the Linux program wrote from the same site, the site's faults,
// and hostile forecast tables from a server of the test's own. The site runs outside Wine for the
// whole window run (tests/win32/window_tests.sh): its request log and the Linux program's page come
// in as Windows paths.
#include <gtest/gtest.h>
#include <winsock2.h>
// winsock2.h first: windows.h would bring the old winsock.h.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "../query/hostile_tables.h"
#include "../query/site_fault_cases.h"
#include "../shell/window_fixture.h"
#include "layout/layout.h"
#include "loopback_listener.h"
#include "platform/http.h"
#include "platform/http_testing.h"
#include "platform/win32/gbk_bytes.h"
#include "query/query.h"
#include "state/state.h"
#include "storage/storage.h"
#include "text/text.h"

namespace {

std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A file the program wrote, at its Windows path (GBK): opened by its UTF-16 name, since a narrow
// name is read in the system's code page, which is not 936 in the code-page runs
// (tests/win32/locale_runs.sh).
std::string ReadProgramFile(const Text& path) {
    std::wstring wide;
    if (!GbkToWide(path, &wide)) {
        return std::string();
    }
    std::ifstream file(std::filesystem::path(wide), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string Setting(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

class SiteQueryTest : public MainWindowFixture {
  protected:
    void SetUp() override {
        siteLog_ = Setting("LANCHUAN_WINE_SITE_LOG");
        ASSERT_FALSE(siteLog_.empty())
            << "LANCHUAN_WINE_SITE_LOG is not set: run through scripts/test-windows";
        MainWindowFixture::SetUp();
        CreateAnchorRegistries();
        ASSERT_TRUE(SetFault("none")) << "no weather site answers on " << SITE_BASE;
        requestsBefore_ = Requests().size();
    }
    void TearDown() override {
        SetFault("none");
        SetHttpStallSeconds(HttpStallSeconds);
        MainWindowFixture::TearDown();
    }

    // Through the program's own fetch: the site's loopback control address.
    static bool SetFault(const std::string& mode) {
        return !PlatformHttpGet(TextConcat(SITE_BASE, "/control/fault?mode=", mode)).empty();
    }

    // The page requests the site has logged since this test began.
    std::vector<std::string> Requests() const {
        std::vector<std::string> lines;
        std::ifstream file(siteLog_);
        for (std::string line; std::getline(file, line);) {
            if (line.rfind("GET\t", 0) == 0 && line.find("/control/") == std::string::npos) {
                lines.push_back(line);
            }
        }
        return std::vector<std::string>(
            lines.begin() + std::ptrdiff_t(std::min(requestsBefore_, lines.size())), lines.end());
    }

    // Waits until the view has finished `loads` loads and the boxes are back with the user.
    static bool WaitForPage(int loads, int rounds = 500) {
        for (int round = 0; round < rounds; ++round) {
            if (BrowserLoadsFinished(BrowserView) >= loads && ControlIsEnabled(ProvinceBox) &&
                ControlIsEnabled(CityBox)) {
                return true;
            }
            UiPumpEvents(20);
        }
        return false;
    }

    std::string siteLog_;
    std::size_t requestsBefore_ = 0;
};

TEST_F(SiteQueryTest, FirstStartShowsChangPingInTheSamePageTheLinuxProgramWrites) {
    const std::string linuxPage = Setting("LANCHUAN_LINUX_TMP_HTM");
    ASSERT_FALSE(linuxPage.empty())
        << "LANCHUAN_LINUX_TMP_HTM is not set: run through scripts/test-windows";
    const std::string reference = ReadWholeFile(linuxPage);
    ASSERT_FALSE(reference.empty()) << linuxPage;

    Open(MainWindowLayout());
    ASSERT_TRUE(WaitForPage(1));
    EXPECT_EQ(ComboReadText(ProvinceBox), Text("北京"));
    EXPECT_EQ(ComboReadSelection(ProvinceBox), 0);
    EXPECT_EQ(ComboReadText(CityBox), Text("昌平"));
    EXPECT_EQ(ComboEntryCount(ProvinceBox), 34);
    EXPECT_FALSE(ControlIsVisible(BusyLabel));
    EXPECT_EQ(LabelReadText(HeadingLabel), Text("北京 昌平"));
    const std::vector<std::string> requests = Requests();
    ASSERT_EQ(requests.size(), 1u) << testing::PrintToString(requests);
    EXPECT_NE(requests[0].find("\t/weather/beijing/ChangPing.htm\t"), std::string::npos)
        << requests[0];

    const Text localPage = TextConcat(AppSettings().dataDir, "\\tmp.htm");
    EXPECT_EQ(localPage, Text("D:\\Varnel\\岚川天气助手\\tmp.htm"));
    const std::string written = ReadProgramFile(localPage);
    EXPECT_EQ(written.size(), reference.size());
    EXPECT_TRUE(written == reference) << "tmp.htm differs from the Linux program's";
    // The control's own address (get_LocationURL), in the file:// form the Linux view gives.
    EXPECT_EQ(BrowserCurrentUri(BrowserView),
              "file:///D:/Varnel/%E5%B2%9A%E5%B7%9D%E5%A4%A9%E6%B0%94%E5%8A%A9%E6%89%8B/tmp.htm");
}

// The query disables the focused box; when it gives the boxes back, that box has the focus again
// (the city box when none had it, as at the first start), so Tab and Esc work without a click.
TEST_F(SiteQueryTest, FocusComesBackToTheBoxThatHadIt) {
    Open(MainWindowLayout());
    ASSERT_TRUE(WaitForPage(1));
    EXPECT_TRUE(PumpUntil([] { return FocusedControl() == Text(CityBox); }));
    // A click into the city box's list takes the focus into that box on Windows, so the query
    // always starts from the city box here (Linux also checks a pick made from the province box).
    const int loads = BrowserLoadsFinished(BrowserView);
    UiFocusControl(CityBox);
    UiPumpEvents(50);
    ASSERT_EQ(FocusedControl(), Text(CityBox));
    ASSERT_TRUE(ComboPickEntry(CityBox, 1));
    ASSERT_TRUE(WaitForPage(loads + 1));
    EXPECT_TRUE(PumpUntil([] { return FocusedControl() == Text(CityBox); }));
    UiPressKey("Escape", false);
    EXPECT_TRUE(PumpUntil([] { return !MainWindowExists(); }));
}

class SiteFaultTest : public SiteQueryTest, public testing::WithParamInterface<FaultCase> {};

// Every fault leaves the program usable, as on Linux: boxes back, busy label gone, the next pick
// works.
TEST_P(SiteFaultTest, LeavesTheProgramUsable) {
    SetHttpStallSeconds(2);
    Open(MainWindowLayout());
    ASSERT_TRUE(WaitForPage(1));
    const Text heading = LabelReadText(HeadingLabel);
    ASSERT_TRUE(SetFault(GetParam().mode));

    ASSERT_TRUE(ComboPickEntry(CityBox, 0));
    ASSERT_TRUE(WaitForPage(2, 1500)) << testing::PrintToString(Requests());
    EXPECT_FALSE(ControlIsVisible(BusyLabel));
    if (GetParam().sameHeading) {
        EXPECT_EQ(LabelReadText(HeadingLabel), heading);
    }

    ASSERT_TRUE(SetFault("none"));
    ASSERT_TRUE(ComboPickEntry(CityBox, 0)) << testing::PrintToString(Requests());
    ASSERT_TRUE(WaitForPage(3));
    EXPECT_EQ(LabelReadText(HeadingLabel), heading);
}

INSTANTIATE_TEST_SUITE_P(Site, SiteFaultTest, testing::ValuesIn(faultCases),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.mode);
                         });

// A loopback server of the test's own that answers every request with one page and records
// each request's path. Its thread is the system's: <thread> cannot be compiled beside GBK text.
class PageServer {
  public:
    explicit PageServer(std::string page) : page_(std::move(page)) {
        listener_ = ListenOnLoopback(&port_);
        thread_ = CreateThread(nullptr, 0, Serve, this, 0, nullptr);
    }
    ~PageServer() {
        closesocket(listener_);
        if (thread_ != nullptr) {
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
        }
        WSACleanup();
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> Paths() {
        std::lock_guard<std::mutex> hold(lock_);
        return paths_;
    }

  private:
    static DWORD WINAPI Serve(void* self) {
        static_cast<PageServer*>(self)->AcceptAll();
        return 0;
    }
    void AcceptAll() {
        while (true) {
            SOCKET client = accept(listener_, nullptr, nullptr);
            if (client == INVALID_SOCKET) {
                return;
            }
            std::string request;
            char chunk[4096];
            int got = 0;
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 &&
                   (got = recv(client, chunk, sizeof chunk, 0)) > 0) {
                request.append(chunk, std::size_t(got));
            }
            const std::size_t start = request.find(' ') + 1;
            {
                std::lock_guard<std::mutex> hold(lock_);
                paths_.push_back(request.substr(start, request.find(' ', start) - start));
            }
            const std::string answer =
                "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                std::to_string(page_.size()) + "\r\nConnection: close\r\n\r\n" + page_;
            for (std::size_t sent = 0; sent < answer.size();) {
                const int step = send(client, answer.data() + sent, int(answer.size() - sent), 0);
                if (step <= 0) {
                    break;
                }
                sent += std::size_t(step);
            }
            shutdown(client, SD_SEND);
            closesocket(client);
        }
    }

    std::string page_;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    HANDLE thread_ = nullptr;
    std::mutex lock_;
    std::vector<std::string> paths_;
};

class HostileTableTest : public SiteQueryTest,
                         public testing::WithParamInterface<HostileTableCase> {};

// The hostile tables the Linux view is tested with, through the Windows program's own road: the
// query fetches the page and writes tmp.htm with the table as it came, and the view navigates to
// that file through its guard (BeforeNavigate2 and the namespace handler). Debian's Wine has no
// engine to lay out or draw the page, so this checks what it can: no crash, the program keeps
// answering (the next pick shows its page), the view shows the local page and nothing else, and
// neither server is asked for anything but the two pages.
TEST_P(HostileTableTest, ProgramStillAnswersAndLoadsNothingElse) {
    PageServer hostile(TextConcat("加入收藏<b>敌意</b>未来五天天气趋势预报未来五天天气趋势预报",
                                  GetParam().table));
    Open(MainWindowLayout());
    ASSERT_TRUE(WaitForPage(1));
    const Text heading = LabelReadText(HeadingLabel);
    const std::string firstPage = BrowserCurrentUri(BrowserView);

    {
        std::lock_guard<std::mutex> hold(QueryStateLock());
        QueryState().url = hostile.Base() + "/page";
    }
    ASSERT_TRUE(StartWorker([](std::uintptr_t) { RunQuery(); }, 0, false));
    ASSERT_TRUE(WaitForPage(2, 1500));
    EXPECT_EQ(LabelReadText(HeadingLabel), Text("敌意"));
    const std::string local = ReadProgramFile(TextConcat(AppSettings().dataDir, "\\tmp.htm"));
    EXPECT_NE(local.find(GetParam().table.substr(0, 200)), std::string::npos);
    EXPECT_EQ(BrowserCurrentUri(BrowserView), firstPage);

    ASSERT_TRUE(ComboPickEntry(CityBox, 0));
    // The next pick's page within about two seconds.
    ASSERT_TRUE(WaitForPage(3, 100));
    EXPECT_EQ(LabelReadText(HeadingLabel), heading);
    EXPECT_EQ(hostile.Paths(), std::vector<std::string>{"/page"});
    EXPECT_EQ(Requests().size(), 2u) << testing::PrintToString(Requests());
}

INSTANTIATE_TEST_SUITE_P(Site, HostileTableTest, testing::ValuesIn(HostileTables()),
                         [](const testing::TestParamInfo<HostileTableCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
