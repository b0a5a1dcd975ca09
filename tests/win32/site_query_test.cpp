// The program's window under Wine against the weather site on loopback: the first start, the page
// it writes compared with the one the Linux program wrote from the same site, and the site's
// faults. The site runs outside Wine for the whole window run (tests/win32/window_tests.sh): its
// request log and the Linux program's page come in as Windows paths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../query/site_fault_cases.h"
#include "../shell/window_fixture.h"
#include "layout/layout.h"
#include "platform/http.h"
#include "platform/http_testing.h"
#include "storage/storage.h"
#include "text/text.h"

namespace {

std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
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
    const std::string written = ReadWholeFile(PlatformDiskPath(localPage));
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

}  // namespace
