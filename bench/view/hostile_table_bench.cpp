// The view's work for a hostile forecast table on the UI thread: the page as the query writes it,
// converted, cleaned, laid out and its first screen drawn, as the browser view does at each show.
// Per table: the time of one show (mean, and the longest seen) and the peak memory its first show
// took above what the process held before; at the end, the worst of both. A real forecast page
// is measured beside them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "hostile_tables.h"
#include "platform/drives_testing.h"
#include "platform/ui.h"
#include "platform/ui_testing.h"
#include "query/query.h"

namespace {

// The main window's view is about this wide; the first screen is what is drawn at once.
constexpr int kViewWidth = 760;
constexpr int kViewHeight = 600;

std::string folder;  // the page's folder, with the program's icons as its image folder

struct Worst {
    std::string timeCase;
    double milliseconds = 0;
    std::string memoryCase;
    double megabytes = 0;
};
Worst worst;

// Resident memory in kB of this process: now (VmRSS) or at its peak (VmHWM).
long MemoryKb(const char* field) {
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(prefix, 0) == 0) {
            return std::atol(line.c_str() + prefix.size());
        }
    }
    return -1;
}

// Sets the peak (VmHWM) back to what is resident now.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::string LocalPage(const std::string& table) {
    return CutForecast(
               TextConcat("加入收藏<b>敌意</b>未来五天天气趋势预报未来五天天气趋势预报", table))
        .localPage;
}

double NowMilliseconds() {
    std::timespec now{};
    std::timespec_get(&now, TIME_UTC);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

void Show(benchmark::State& state, const std::string& name, const std::string& page) {
    // The memory of the first show, before the timed ones grow the heap that later shows reuse:
    // run one table per process (--benchmark_filter) for its figure above the steady state.
    const long before = MemoryKb("VmRSS");
    ResetPeak();
    const OffscreenPage first = BrowserDrawPageOffscreen(page, folder, kViewWidth, kViewHeight);
    const double megabytes = (MemoryKb("VmHWM") - before) / 1024.0;
    double longest = 0;
    for (auto _ : state) {
        const double start = NowMilliseconds();
        const OffscreenPage shown = BrowserDrawPageOffscreen(page, folder, kViewWidth, kViewHeight);
        longest = std::max(longest, NowMilliseconds() - start);
        benchmark::DoNotOptimize(shown.pixels.data());
    }
    state.counters["peak_MB"] = megabytes;
    state.counters["longest_ms"] = longest;
    state.counters["page_KB"] = page.size() / 1024.0;
    state.counters["laid_out_height"] = first.height;
    if (longest > worst.milliseconds) {
        worst.milliseconds = longest;
        worst.timeCase = name;
    }
    if (megabytes > worst.megabytes) {
        worst.megabytes = megabytes;
        worst.memoryCase = name;
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Under a display the fonts take the screen's options, as in the window; without one, the
    // defaults.
    if (!UiInitialise()) {
        std::fprintf(stderr,
                     "hostile_table_bench: no display, drawing with default font options\n");
    }
    folder = PlatformUseFreshDriveRoot();
    std::filesystem::create_directory_symlink(ICONS_FOLDER, folder + "/image");

    std::ifstream fixture(std::string(QUERY_FIXTURES) + "/changping_page.htm", std::ios::binary);
    const Text realPage{std::istreambuf_iterator<char>(fixture), std::istreambuf_iterator<char>()};
    const std::string realLocal = CutForecast(realPage).localPage;
    // The steady state is a program that has shown a forecast: its fonts are loaded.
    BrowserDrawPageOffscreen(realLocal, folder, kViewWidth, kViewHeight);
    benchmark::RegisterBenchmark("BM_Show/RealForecast", [&](benchmark::State& state) {
        Show(state, "RealForecast", realLocal);
    })->Unit(benchmark::kMillisecond);
    for (const HostileTableCase& table : HostileTables()) {
        const std::string name = table.name;
        const std::string page = LocalPage(table.table);
        benchmark::RegisterBenchmark(("BM_Show/" + name).c_str(), [name,
                                                                   page](benchmark::State& state) {
            Show(state, name, page);
        })->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("worst time: %s, %.1f ms for one show\n", worst.timeCase.c_str(),
                worst.milliseconds);
    std::printf("worst memory: %s, %.1f MB above the steady state\n", worst.memoryCase.c_str(),
                worst.megabytes);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
