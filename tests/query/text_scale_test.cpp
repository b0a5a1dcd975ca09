// The program's window at the desktop's text scale (GDK_DPI_SCALE, set by the test's
// registration), with classic scroll bars: no two controls overlap, the page's text grows with
// the scale, no scroll bar shows for a page that fits, and the window cannot shrink past its
// boxes and the table's first row. Each run leaves a picture of the window in SHOT_DIR.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>

#include "platform/files.h"
#include "platform/window.h"
#include "query_road_fixture.h"

namespace {

using road::browserView;
using road::busyLabel;
using road::cityBox;
const Text controls[] = {"透明标签1", road::provinceBox,  "透明标签2", cityBox,
                         busyLabel,   road::headingLabel, browserView};

double DesktopScale() {
    const char* scale = std::getenv("GDK_DPI_SCALE");
    return scale != nullptr ? std::atof(scale) : 1.0;
}

struct Box {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool Overlaps(const Box& other) const {
        return left < other.left + other.width && other.left < left + width &&
               top < other.top + other.height && other.top < top + height;
    }
};

std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << box.left << "," << box.top << " " << box.width << "x" << box.height;
}

class TextScale : public QueryRoad {
  protected:
    void SetUp() override {
        QueryRoad::SetUp();
        Open();
        ASSERT_TRUE(WaitForPage(1));
        ASSERT_TRUE(
            PumpUntil([] { return BrowserReadPageLayout(browserView).firstRowBottom > 0; }));
        UiPumpEvents(300);
    }

    static Box Placed(const Text& name) {
        Box box;
        EXPECT_TRUE(UiControlPlacement(name, &box.left, &box.top, &box.width, &box.height)) << name;
        return box;
    }
};

TEST_F(TextScale, NoTwoControlsOverlap) {
    ControlSetVisible(busyLabel, true);  // as during a query
    UiPumpEvents(200);
    const std::string picture =
        std::string(SHOT_DIR) + "/text_scale_" + std::to_string(DesktopScale()) + ".png";
    EXPECT_TRUE(UiSaveWindowPicture(picture)) << picture;
    std::vector<Box> boxes;
    for (const Text& name : controls) {
        boxes.push_back(Placed(name));
    }
    for (std::size_t a = 0; a < boxes.size(); ++a) {
        // Each control keeps at least its place in the layout, grown with the text.
        EXPECT_GT(boxes[a].width, 0) << controls[a];
        for (std::size_t b = a + 1; b < boxes.size(); ++b) {
            EXPECT_FALSE(boxes[a].Overlaps(boxes[b]))
                << controls[a] << " at " << boxes[a] << " overlaps " << controls[b] << " at "
                << boxes[b];
        }
    }
}

TEST_F(TextScale, PageTextGrowsWithTheScaleAndOnlyWithIt) {
    const BrowserPageLayout shown = BrowserReadPageLayout(browserView);
    std::ifstream file(PlatformDiskPath(LocalPagePath()), std::ios::binary);
    const std::string page((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    ASSERT_FALSE(page.empty());
    const OffscreenPage unscaled = BrowserDrawPageOffscreen(
        page, PlatformDiskPath(AppSettings().dataDir), shown.width, 1, true, 1.0);
    const double scale = DesktopScale();
    if (std::abs(scale - 1) < 0.01) {
        EXPECT_EQ(shown.height, unscaled.height);
    } else {
        // Pictures and borders keep their pixels; the text rows grow.
        EXPECT_GE(shown.height, unscaled.height * (1 + (scale - 1) / 3))
            << "at " << scale << " the page is " << shown.height << " px high, unscaled "
            << unscaled.height;
    }
}

TEST_F(TextScale, NoScrollBarForAPageThatFits) {
    const BrowserPageLayout shown = BrowserReadPageLayout(browserView);
    EXPECT_EQ(shown.verticalBar, shown.height > shown.viewHeight)
        << "page " << shown.height << " px high in a view of " << shown.viewHeight;
    EXPECT_FALSE(shown.horizontalBar) << "page " << shown.width << " in " << shown.viewWidth;
    // The table's right border is inside what the view shows.
    EXPECT_LE(shown.width, shown.viewWidth);
}

TEST_F(TextScale, WindowKeepsTheBoxesAndTheFirstRowInSight) {
    PlatformMoveWindow(MainWindowHandle(), 0, 0, 40, 40, true);
    UiPumpEvents(800);
    WindowRect client;
    ASSERT_TRUE(PlatformGetClientRect(MainWindowHandle(), &client));
    const Box city = Placed(cityBox);
    const Box view = Placed(browserView);
    // The page was laid out again at the narrower width; its first row may have grown.
    ASSERT_TRUE(PumpUntil([&] {
        WindowRect now;
        PlatformGetClientRect(MainWindowHandle(), &now);
        return now.bottom >= view.top + BrowserReadPageLayout(browserView).firstRowBottom;
    })) << "client "
        << client.right << "x" << client.bottom << ", view at " << view.top
        << ", first row down to " << BrowserReadPageLayout(browserView).firstRowBottom;
    EXPECT_GE(client.right, city.left + city.width);
    EXPECT_LT(client.right, 788 * DesktopScale()) << "the window did not shrink at all";
}

}  // namespace
