// Start-up of lanchuan-weather against the weather site on loopback, per run: launch to the
// window's first frame, launch to the first forecast shown (the browser view has finished loading
// it), and the memory of the program and every process it started 3 s after the forecast is
// shown. It launches startup_probe, the program's ProgramMain with the testing library's reports,
// so the program itself carries no such switch. Run under a display and the machine's lock:
//   scripts/with-gui-lock scripts/with-display build/bench/startup_bench
// The same memory figures for any running program (to compare with another one on the same
// display):
//   build/bench/startup_bench --tree-memory PID
// Another build of the probe (another engine, an older commit) instead of this build's own:
//   build/bench/startup_bench --program OTHER/startup_probe
#include <benchmark/benchmark.h>
#include <poll.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "bench_processes.h"

namespace {

std::unique_ptr<bench::LoopbackSite> site;
std::string programPath = LANCHUAN_PROGRAM;

// A line of the program's output, waiting at most until the deadline for it.
std::string NextLine(int output, long long deadline) {
    std::string line;
    char byte = 0;
    while (line.size() < 256) {
        const long long left = (deadline - bench::MonotonicMicroseconds()) / 1000;
        pollfd wait = {output, POLLIN, 0};
        if (left <= 0 || poll(&wait, 1, int(left)) != 1 || read(output, &byte, 1) != 1 ||
            byte == '\n') {
            break;
        }
        line += byte;
    }
    return line;
}

struct StartupRun {
    long long firstFrame = 0;     // microseconds after launch
    long long forecastShown = 0;  // microseconds after launch
    std::vector<bench::ProcessMemory> tree;
};

// One launch: false (with the reason) when the program reported neither line in 20 s.
bool RunOnce(const std::string& scratch, StartupRun* run, std::string* failure) {
    std::filesystem::remove_all(scratch);
    bench::StartedProcess program;
    const long long launched = bench::MonotonicMicroseconds();
    if (!program.Start({programPath}, {"LANCHUAN_DRIVES=" + scratch + "/drives"}, true)) {
        *failure = "cannot start the program";
        return false;
    }
    long long firstFrame = 0;
    long long forecastShown = 0;
    int pid = 0;
    const long long deadline = launched + 20'000'000;
    while (firstFrame == 0 || forecastShown == 0) {
        const std::string line = NextLine(program.output, deadline);
        long long at = 0;
        if (std::sscanf(line.c_str(), "first-frame %lld %d", &at, &pid) == 2) {
            firstFrame = at;
        } else if (std::sscanf(line.c_str(), "forecast-shown %lld %d", &at, &pid) == 2) {
            forecastShown = at;
        } else if (bench::MonotonicMicroseconds() >= deadline) {
            *failure = firstFrame == 0 ? "no first frame reported (is there a display?)"
                                       : "no forecast shown (is the weather site up?)";
            return false;
        }
    }
    run->firstFrame = firstFrame - launched;
    run->forecastShown = forecastShown - launched;
    // The memory once the forecast is on screen and the start has settled.
    const long long measureAt = forecastShown + 3'000'000;
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::max(0LL, measureAt - bench::MonotonicMicroseconds())));
    run->tree = bench::TreeMemory(pid);
    program.Stop();
    std::filesystem::remove_all(scratch);
    return true;
}

// The total of the processes whose name starts with the given one (WebKit names its helpers
// WebKitWebProcess and WebKitNetworkProcess; /proc cuts names to 15 bytes).
bench::ProcessMemory Kind(const std::vector<bench::ProcessMemory>& tree, const char* prefix) {
    std::vector<bench::ProcessMemory> kind;
    for (const bench::ProcessMemory& each : tree) {
        if (each.name.rfind(prefix, 0) == 0) {
            kind.push_back(each);
        }
    }
    return bench::TreeTotal(kind);
}

void BM_Startup(benchmark::State& state) {
    const std::string scratch = std::filesystem::temp_directory_path() / "lanchuan-startup-bench";
    static int runs = 0;
    std::string failure;
    // The first launch only warms the page cache and WebKit's rule-list store.
    StartupRun warm;
    if (runs == 0 && !RunOnce(scratch, &warm, &failure)) {
        state.SkipWithError(failure.c_str());
        return;
    }
    for (auto _ : state) {
        StartupRun run;
        if (!RunOnce(scratch, &run, &failure)) {
            state.SkipWithError(failure.c_str());
            return;
        }
        state.SetIterationTime(double(run.forecastShown) / 1e6);
        const bench::ProcessMemory total = bench::TreeTotal(run.tree);
        const bench::ProcessMemory web = Kind(run.tree, "WebKitWebProc");
        const bench::ProcessMemory network = Kind(run.tree, "WebKitNetwork");
        auto mebibytes = [](long long kilobytes) { return double(kilobytes) / 1024; };
        state.counters["first_frame_ms"] = double(run.firstFrame) / 1000;
        state.counters["shown_ms"] = double(run.forecastShown) / 1000;
        state.counters["rss_MiB"] = mebibytes(total.rss);
        state.counters["pss_MiB"] = mebibytes(total.pss);
        state.counters["dirty_MiB"] = mebibytes(total.privateDirty);
        state.counters["ui_rss"] = mebibytes(run.tree.front().rss);
        state.counters["ui_dirty"] = mebibytes(run.tree.front().privateDirty);
        state.counters["web_rss"] = mebibytes(web.rss);
        state.counters["web_dirty"] = mebibytes(web.privateDirty);
        state.counters["net_rss"] = mebibytes(network.rss);
        state.counters["net_dirty"] = mebibytes(network.privateDirty);
        state.counters["processes"] = double(run.tree.size());
        ++runs;
        std::fprintf(stderr, "run %d: first frame %.1f ms, forecast shown %.1f ms\n", runs,
                     double(run.firstFrame) / 1000, double(run.forecastShown) / 1000);
        bench::PrintTree(stderr, run.tree);
    }
}
BENCHMARK(BM_Startup)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->ComputeStatistics("min", bench::Least)
    ->ComputeStatistics("max", bench::Greatest)
    ->ReportAggregatesOnly(true);

int TreeMemoryOf(const char* pidText) {
    const int pid = std::atoi(pidText);
    if (pid <= 0 || !std::filesystem::exists("/proc/" + std::to_string(pid) + "/smaps_rollup")) {
        std::fprintf(stderr, "startup_bench: no process %s\n", pidText);
        return 1;
    }
    bench::PrintTree(stdout, bench::TreeMemory(pid));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--tree-memory") == 0) {
        return TreeMemoryOf(argv[2]);
    }
    // 8 runs unless --benchmark_repetitions says otherwise (a later flag wins).
    std::string runs = "--benchmark_repetitions=8";
    std::vector<char*> arguments{argv[0], runs.data()};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc) {
            programPath = argv[++i];
        } else {
            arguments.push_back(argv[i]);
        }
    }
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
        return 1;
    }
    site = std::make_unique<bench::LoopbackSite>();
    const std::string log = std::filesystem::temp_directory_path() / "lanchuan-startup-site.log";
    if (!site->Start(SITE_BINARY, "127.0.0.1", SITE_PORT, log)) {
        std::fprintf(stderr, "startup_bench: the weather site did not answer on 127.0.0.1:%d\n",
                     SITE_PORT);
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    site.reset();
    std::filesystem::remove(log);
    return 0;
}
