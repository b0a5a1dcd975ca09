// A fixture that opens the program's real main window on a fresh machine and closes it after.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/drives_testing.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "platform/ui_testing.h"
#include "platform/window.h"
#include "shell/shell.h"
#include "state/state.h"

class MainWindowFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        scratch_ = PlatformUseFreshDriveRoot();
        ASSERT_FALSE(scratch_.empty());
        ASSERT_TRUE(UiInitialise()) << "no display: run under scripts/with-display";
        CreateSharedState();
    }
    void TearDown() override {
        UiCloseMainWindow();
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }

    // Creates the window (its creation handler runs), shows it and waits until it is mapped
    // and the window manager has given it its frame.
    void Open(const WindowLayout& layout) {
        ASSERT_TRUE(CreateMainWindow(layout));
        ShowMainWindow();
        UiPumpEvents(400);
    }

    // Pumps the UI thread until done() holds or about five seconds have passed (a busy machine
    // can keep the window manager waiting).
    template <typename Done>
    static bool PumpUntil(Done done) {
        for (int round = 0; round < 250 && !done(); ++round) {
            UiPumpEvents(20);
        }
        return done();
    }

    // Whether a file opens at a Windows path. Through the file streams, which take the disk path
    // as the system's own narrow names (UTF-8 on Linux, the ANSI code page on Windows), not
    // std::filesystem, which reads a narrow name as UTF-8 on Windows too.
    static bool FileOnDisk(const Text& path) {
        return std::ifstream(PlatformDiskPath(path), std::ios::binary).is_open();
    }

    std::string scratch_;
};
