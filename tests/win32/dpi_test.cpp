// The main window at the screen's DPI. The program counts in pixels of a 96-DPI screen whatever
// the scaling: the test entry points and the anchors read the layout's own numbers back, while on
// the screen every window is those numbers times dpi/96 and each label's text fits its label in
// the font made for that DPI. Runs at 96 DPI with the other window tests and at 144 DPI from
// tests/win32/dpi_runs.sh, which sets LANCHUAN_EXPECT_DPI so that a run at the wrong DPI fails.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "../shell/window_fixture.h"
#include "layout/layout.h"
#include "platform/win32/gbk_bytes.h"

namespace {

// The screen's DPI as GDI gives it, not through the backend's own look-up.
int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

int Scaled(int layoutPixels, int dpi) {
    return MulDiv(layoutPixels, dpi, 96);
}

HWND Handle(const Text& name) {
    return reinterpret_cast<HWND>(ControlHandle(name));
}

// The control's rectangle in its parent's client area, in screen pixels.
RECT NativePlace(HWND control) {
    RECT place = {};
    GetWindowRect(control, &place);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

// The program's layout without its life-cycle handlers: no loader thread fills the boxes.
WindowLayout QuietLayout() {
    WindowLayout layout = MainWindowLayout();
    layout.onCreated = nullptr;
    layout.onDestroying = nullptr;
    return layout;
}

class DpiWindowTest : public MainWindowFixture {
  protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        dpi_ = ScreenDpi();
        if (const char* expected = std::getenv("LANCHUAN_EXPECT_DPI")) {
            ASSERT_EQ(dpi_, std::atoi(expected)) << "the screen is not at the DPI this run is for";
        }
        Open(QuietLayout());
        main_ = reinterpret_cast<HWND>(MainWindowHandle());
        ASSERT_NE(main_, nullptr);
    }
    int dpi_ = 96;
    HWND main_ = nullptr;
};

TEST_F(DpiWindowTest, WindowIsItsLayoutSizeOnScreenAndInLayoutPixels) {
    RECT outer;
    ASSERT_TRUE(GetWindowRect(main_, &outer));
    EXPECT_EQ(outer.right - outer.left, Scaled(788, dpi_));
    EXPECT_EQ(outer.bottom - outer.top, Scaled(415, dpi_));
    WindowRect layout;
    ASSERT_TRUE(PlatformGetWindowRect(MainWindowHandle(), &layout));
    EXPECT_EQ(layout.right - layout.left, 788);
    EXPECT_EQ(layout.bottom - layout.top, 415);
    // The frame and caption the system adds at this DPI leave room for the lowest control.
    RECT client;
    ASSERT_TRUE(GetClientRect(main_, &client));
    EXPECT_GE(client.bottom, NativePlace(Handle(BrowserView)).bottom);
    std::printf("dpi %d: window %ld x %ld, client %ld x %ld\n", dpi_, outer.right - outer.left,
                outer.bottom - outer.top, client.right, client.bottom);
}

TEST_F(DpiWindowTest, EveryControlIsItsLayoutPlaceScaledOnScreen) {
    for (const ControlLayout& control : MainWindowLayout().controls) {
        const std::string name(control.name.begin(), control.name.end());
        int left = 0, top = 0, width = 0, height = 0;
        ASSERT_TRUE(UiControlPlacement(control.name, &left, &top, &width, &height)) << name;
        EXPECT_EQ(left, control.left) << name;
        EXPECT_EQ(top, control.top) << name;
        EXPECT_EQ(width, control.width) << name;
        EXPECT_EQ(height, control.height) << name;
        RECT place = NativePlace(Handle(control.name));
        EXPECT_EQ(place.left, Scaled(control.left, dpi_)) << name;
        EXPECT_EQ(place.top, Scaled(control.top, dpi_)) << name;
        EXPECT_EQ(place.right - place.left, Scaled(control.width, dpi_)) << name;
        EXPECT_EQ(place.bottom - place.top, Scaled(control.height, dpi_)) << name;
    }
}

// Each label's text in the font it is painted with: no taller than the label, no wider, and the
// layout's character height scaled where the layout names a font.
TEST_F(DpiWindowTest, EveryLabelsTextFitsInTheFontMadeForTheDpi) {
    for (const ControlLayout& control : MainWindowLayout().controls) {
        if (control.kind != ControlKind::TransparentLabel) {
            continue;
        }
        const std::string name(control.name.begin(), control.name.end());
        HWND label = Handle(control.name);
        auto font = reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0));
        if (!control.fontName.empty()) {
            ASSERT_NE(font, nullptr) << name;
            LOGFONTW made = {};
            ASSERT_NE(GetObjectW(font, sizeof made, &made), 0) << name;
            EXPECT_EQ(-made.lfHeight, Scaled(control.fontHeight, dpi_)) << name;
        }
        HDC dc = GetDC(label);
        HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
        const std::wstring text = ShownWide(control.text);
        SIZE extent = {};
        GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &extent);
        TEXTMETRICW metrics = {};
        GetTextMetricsW(dc, &metrics);
        if (old != nullptr) {
            SelectObject(dc, old);
        }
        ReleaseDC(label, dc);
        RECT area;
        GetClientRect(label, &area);
        // Wine's system font draws 选择省份 4 px wider than its 56 px label at 96 DPI, as it
        // did before the scaling; the scaling must not make that worse.
        EXPECT_LE(extent.cx, area.right + Scaled(4, dpi_)) << name;
        EXPECT_LE(metrics.tmHeight, area.bottom) << name;
        // A font left at the system's 96-DPI size would be two thirds of this at 144 DPI.
        EXPECT_GE(metrics.tmHeight * 96,
                  (control.fontName.empty() ? 12 : control.fontHeight) * dpi_)
            << name;
    }
}

// The anchors work in layout pixels: the view keeps its margins when the window grows, whatever
// the screen's scale (the grown window still fits the 1280 x 800 test screen at 150 %).
TEST_F(DpiWindowTest, AnchoredViewFollowsTheWindowInLayoutPixels) {
    AnchorChild(ControlHandle(BrowserView), 1);  // as the program's creation handler does
    WindowRect outer;
    ASSERT_TRUE(PlatformGetWindowRect(MainWindowHandle(), &outer));
    ASSERT_TRUE(PlatformMoveWindow(MainWindowHandle(), 10, 10, 788 + 40, 415 + 30, true));
    ASSERT_TRUE(PumpUntil([] {
        int left, top, width, height;
        return UiControlPlacement(BrowserView, &left, &top, &width, &height) && width == 792;
    }));
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_TRUE(UiControlPlacement(BrowserView, &left, &top, &width, &height));
    EXPECT_EQ(left, 16);
    EXPECT_EQ(top, 136);
    EXPECT_EQ(width, 792);
    EXPECT_EQ(height, 262);
    RECT outerOnScreen;
    GetWindowRect(main_, &outerOnScreen);
    EXPECT_EQ(outerOnScreen.right - outerOnScreen.left, Scaled(828, dpi_));
}

// The window moved to a screen of another DPI (125 % from 100 %, 100 % from the rest), and back:
// the controls take their layout places at each scale and the labels' fonts follow.
TEST_F(DpiWindowTest, DpiChangeRescalesControlsAndFonts) {
    HWND heading = Handle(HeadingLabel);
    for (int dpi : {dpi_ == 96 ? 120 : 96, dpi_}) {
        RECT outer;
        GetWindowRect(main_, &outer);
        RECT suggested = {outer.left, outer.top, outer.left + Scaled(788, dpi),
                          outer.top + Scaled(415, dpi)};
        SendMessageW(main_, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        UiPumpEvents(100);
        GetWindowRect(main_, &outer);
        EXPECT_EQ(outer.right - outer.left, Scaled(788, dpi)) << dpi;
        for (const char* name : {"透明标签1", "组合框1", "透明标签4"}) {
            for (const ControlLayout& control : MainWindowLayout().controls) {
                if (control.name != Text(name)) {
                    continue;
                }
                RECT place = NativePlace(Handle(control.name));
                EXPECT_EQ(place.left, Scaled(control.left, dpi)) << name << " at " << dpi;
                EXPECT_EQ(place.top, Scaled(control.top, dpi)) << name << " at " << dpi;
                EXPECT_EQ(place.right - place.left, Scaled(control.width, dpi))
                    << name << " at " << dpi;
                EXPECT_EQ(place.bottom - place.top, Scaled(control.height, dpi))
                    << name << " at " << dpi;
            }
        }
        LOGFONTW made = {};
        auto font = reinterpret_cast<HFONT>(SendMessageW(heading, WM_GETFONT, 0, 0));
        ASSERT_NE(GetObjectW(font, sizeof made, &made), 0);
        EXPECT_EQ(-made.lfHeight, Scaled(16, dpi)) << dpi;  // the heading's 16 px
    }
}

}  // namespace
