// The program's own window against the weather site binary on loopback, on a fresh machine:
// the fixture of the query road's window tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "layout/layout.h"
#include "platform/drives_testing.h"
#include "platform/http_testing.h"
#include "platform/input_bounds.h"
#include "platform/ui.h"
#include "platform/ui_testing.h"
#include "shell/shell.h"
#include "site_process.h"
#include "state/state.h"
#include "storage/storage.h"
#include "text/text.h"

namespace road {

const Text provinceBox = "组合框1";
const Text cityBox = "组合框2";
const Text busyLabel = "透明标签3";
const Text headingLabel = "透明标签4";
const Text browserView = "超文本浏览框1";

}  // namespace road

class QueryRoad : public testing::Test {
  protected:
    void SetUp() override {
        scratch = PlatformUseFreshDriveRoot();
        ASSERT_FALSE(scratch.empty());
        ASSERT_TRUE(site.Start(scratch + "/site.log")) << "weather site did not start";
        ASSERT_TRUE(UiInitialise()) << "no display: run under scripts/with-display";
        CreateSharedState();
        CreateAnchorRegistries();
        // Where the program will keep its settings on this fresh machine.
        settingsPath = ResolveSettingsPath();
    }
    void TearDown() override {
        UiCloseMainWindow();
        UiPumpEvents(50);
        site.Stop();
        SetHttpStallSeconds(HttpStallSeconds);
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    }

    void SaveSetting(const Text& key, const Text& value) {
        ASSERT_TRUE(IniWrite(settingsPath, "岚川天气助手", key, value));
    }
    Text ReadSetting(const Text& key) {
        return IniRead(settingsPath, "岚川天气助手", key, "(missing)");
    }

    // Opens the program's window; its creation handler starts the loader thread.
    void Open() {
        ASSERT_TRUE(CreateMainWindow(MainWindowLayout()));
        ShowMainWindow();
    }

    // Pumps the UI thread until done() holds or the time is up.
    template <typename Done>
    static bool PumpUntil(Done done, int milliseconds = 10000) {
        for (int waited = 0; waited < milliseconds && !done(); waited += 20) {
            UiPumpEvents(20);
        }
        return done();
    }

    // Waits until the view has shown `loads` pages and the boxes are back with the user.
    bool WaitForPage(int loads, int milliseconds = 10000) {
        return PumpUntil(
            [&] {
                return BrowserLoadsFinished(road::browserView) >= loads &&
                       ControlIsEnabled(road::provinceBox) && ControlIsEnabled(road::cityBox);
            },
            milliseconds);
    }

    Text LocalPagePath() { return TextConcat(AppSettings().dataDir, "\\tmp.htm"); }

    std::string scratch;
    Text settingsPath;
    SiteProcess site;
};
