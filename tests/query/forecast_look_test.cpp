// The view's cleaning leaves our site's forecast pages looking exactly as they did: each page, cut
// as the query cuts it, is laid out and drawn the same, pixel for pixel, cleaned and uncleaned;
// and the view's font cap holds for a page that is not cleaned.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/drives_testing.h"
#include "platform/ui.h"
#include "platform/ui_testing.h"
#include "query/query.h"
#include "site.h"

namespace {

// Weather codes of the forecast service, each with an icon of ours.
constexpr int kWeatherCodes[] = {0,  1,  2,  3,  45, 48, 51, 53, 55, 56, 57, 61, 63, 65,
                                 66, 67, 71, 73, 75, 77, 80, 81, 82, 85, 86, 95, 96, 99};

// Five days of a real forecast, different for every city: codes, temperatures around zero and
// winds from calm to gale.
std::vector<UpstreamDay> RealDays(int city, long long today) {
    std::vector<UpstreamDay> days;
    constexpr int codes = sizeof kWeatherCodes / sizeof kWeatherCodes[0];
    for (int day = 0; day < 5; ++day) {
        const int code = kWeatherCodes[(city + day * 5) % codes];
        const int night = kWeatherCodes[(city * 3 + day) % codes];
        const double high = (city % 60) - 20 + day * 0.7;
        days.push_back({today + day, code, code, night, high, high - 8.4, (city % 7) * 4.1,
                        (city * 13 + day * 17) % 90 * 1.0, (city * 37 + day * 45) % 360 * 1.0});
    }
    return days;
}

class ForecastLook : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(UiInitialise()) << "no display: run under scripts/with-display";
        // The page's pictures: the icons the program unpacks into its image folder.
        folder = PlatformUseFreshDriveRoot();
        ASSERT_FALSE(folder.empty());
        std::filesystem::create_directory_symlink(ICONS_FOLDER, folder + "/image");
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // The page as the query leaves it in tmp.htm, looked at in both ways at the view's widths.
    void ExpectSameLook(const std::string& sitePage, const std::string& what) {
        const std::string local = CutForecast(sitePage).localPage;
        ASSERT_NE(local.find("<table"), std::string::npos) << what;
        for (const int width : {760, 300}) {
            const OffscreenPage before =
                BrowserDrawPageOffscreen(local, folder, width, 4000, false);
            const OffscreenPage after = BrowserDrawPageOffscreen(local, folder, width, 4000, true);
            ASSERT_GT(before.height, 40) << what;
            EXPECT_EQ(after.width, before.width) << what << " at " << width;
            EXPECT_EQ(after.height, before.height) << what << " at " << width;
            // Not EXPECT_EQ: a difference would print megabytes.
            EXPECT_TRUE(after.pixels == before.pixels) << what << " at " << width;
            ++compared;
        }
    }

    std::string folder;
    int compared = 0;
};

// Every 7th city, or all 2,362 with LANCHUAN_ALL_CITIES=1: its sample page and a real forecast.
TEST_F(ForecastLook, SampleAndRealPagesLookTheSameCleaned) {
    const int step = std::getenv("LANCHUAN_ALL_CITIES") != nullptr ? 1 : 7;
    const long long today = DaysFromDate({2025, 1, 15});
    const long long fetchedAt = (today * 86400) + 3600;
    const auto& cities = SiteCities();
    ASSERT_GT(cities.size(), 2000u);
    for (std::size_t i = 0; i < cities.size(); i += step) {
        const SiteCity& city = cities[i];
        const std::string name = std::string(city.slug) + "/" + std::string(city.pageName);
        ExpectSameLook(ForecastPage(city, today), name + " sample");
        ExpectSameLook(RealForecastPage(city, RealDays(static_cast<int>(i), today), fetchedAt),
                       name + " real");
        ExpectSameLook(UnavailablePage(city, today), name + " unavailable");
        if (HasFailure()) {
            break;
        }
    }
    RecordProperty("pages_compared", compared);
    std::printf("compared %d page layouts\n", compared);
}

// The fault shapes that still give a table: a nested table, upper-case tags, a script in cells.
TEST_F(ForecastLook, ShapedPagesLookTheSameCleaned) {
    const long long today = DaysFromDate({2025, 1, 15});
    const SiteCity& city = SiteCities().front();
    for (const FaultMode shape : {FaultMode::Nested, FaultMode::Uppercase, FaultMode::Script}) {
        ExpectSameLook(ForecastPage(city, today, shape), std::string(FaultModeName(shape)));
    }
}

// The container's own cap, for a page that reaches litehtml uncleaned: a 100000 px font is made
// at most 128 px, and text drawn after it still shows (cairo's font is not left broken).
TEST_F(ForecastLook, FontsAreCappedWhereTheyAreMade) {
    const OffscreenPage huge = BrowserDrawPageOffscreen(
        "<html><body><span style=\"font-size:100000px\">a</span></body></html>", folder, 300, 400,
        false);
    EXPECT_GT(huge.height, 0);
    EXPECT_LE(huge.height, 2 * 128 + 16);  // a line of the largest font, the body's margins
    const OffscreenPage text =
        BrowserDrawPageOffscreen("<html><body>Text</body></html>", folder, 300, 100);
    ASSERT_FALSE(text.pixels.empty());
    EXPECT_NE(text.pixels.find_first_not_of('\xFF'), std::string::npos);
}

}  // namespace
