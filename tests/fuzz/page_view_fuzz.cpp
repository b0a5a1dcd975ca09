// libFuzzer target for the browser view's whole page road: any bytes, read as the GBK page the
// query leaves in tmp.htm, are cleaned, laid out by litehtml and drawn on an off-screen cairo
// surface, as the view does on the UI thread. The first byte picks the width, so that narrow and
// wide layouts are both explored. Built against an instrumented litehtml where one is given
// (scripts/fuzz-smoke), so that faults inside the layout are caught where they happen.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ui_testing.h"

namespace {

// A page's folder with the program's icons as its image folder, made once per run and removed
// at its end.
struct PageFolder {
    std::string path;
    PageFolder() {
        path = (std::filesystem::temp_directory_path() / "lanchuan-view-fuzz-XXXXXX").string();
        if (mkdtemp(path.data()) == nullptr) {
            std::abort();
        }
        std::filesystem::create_directory_symlink(ICONS_FOLDER, path + "/image");
    }
    ~PageFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    static const PageFolder folder;
    const int width = 2 + data[0] * 8;  // 2 to 2042 pixels
    const std::string page(reinterpret_cast<const char*>(data) + 1, size - 1);
    const OffscreenPage drawn = BrowserDrawPageOffscreen(page, folder.path, width, 2000);
    // What was drawn is the laid-out page cut to the surface's limits, 4 bytes a pixel.
    const long long rows = std::min(drawn.height, 2000);
    const long long columns = std::min(drawn.width, width);
    const long long expected = rows > 0 && columns > 0 ? rows * columns * 4 : 0;
    if (static_cast<long long>(drawn.pixels.size()) != expected) {
        std::abort();
    }
    return 0;
}
