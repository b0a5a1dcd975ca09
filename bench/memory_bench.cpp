// Whether the program's memory stays flat: the UI process's private dirty memory (this process:
// the program's window runs in it, as in bench_query_pick) once it is steady, after 100 picks,
// and after a 10 MB page followed by normal pages; the view's helper processes beside it. Run under
// a display and the machine's lock:
//   scripts/with-gui-lock scripts/with-display build/bench/bench_memory
//
// The weather site answers on 127.0.0.2; this bench stands between it and the program on
// 127.0.0.1 (where the city table points) and, when asked, pads the site's page to 10 MB with
// a comment after its last byte. The site's own "huge" mode does not serve: it announces 80 MB,
// which the fetch refuses from the header on without taking a byte.
#include <benchmark/benchmark.h>

#include <atomic>

#include "bench_processes.h"
#include "layout/layout.h"
#include "platform/drives_testing.h"
#include "platform/ui.h"
#include "platform/ui_testing.h"
#include "shell/shell.h"
#include "state/state.h"

namespace {

const Text cityBox = "组合框2";
const Text browserView = "超文本浏览框1";
constexpr std::size_t BigPageBytes = 10u << 20;

std::atomic<bool> servingBigPage{false};

// Passes every GET to the site; pads the page to 10 MB while servingBigPage is set.
class PageForwarder {
  public:
    bool Start(const std::string& siteAddress, int port) {
        server.Get(".*", [siteAddress, port](const httplib::Request& request,
                                             httplib::Response& response) {
            httplib::Client site(siteAddress, port);
            auto answer = site.Get(request.target.c_str());
            if (!answer) {
                response.status = 502;
                return;
            }
            std::string body = answer->body;
            if (servingBigPage && body.size() < BigPageBytes) {
                body += "\r\n<!--";
                body.append(BigPageBytes - body.size() - 3, 'x');
                body += "-->";
            }
            response.status = answer->status;
            response.set_content(body, answer->get_header_value("Content-Type"));
        });
        // The site before this one may have left its closed connections on this port waiting
        // (TIME_WAIT); only SO_REUSEADDR binds past them.
        server.set_socket_options([](socket_t fd) {
            int yes = 1;
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        });
        if (!server.bind_to_port("127.0.0.1", port)) {
            return false;
        }
        // Bound already: connections wait in the backlog until the thread listens.
        thread = std::thread([this] { server.listen_after_bind(); });
        return true;
    }
    ~PageForwarder() {
        server.stop();
        if (thread.joinable()) {
            thread.join();
        }
    }

  private:
    httplib::Server server;
    std::thread thread;
};

long long OwnPrivateDirty() {
    return bench::ReadProcessMemory(getpid()).privateDirty;
}

// Private dirty of the processes the view started (none with litehtml; an engine with helper
// processes would show here), leaving out the weather site this bench started itself.
long long HelpersPrivateDirty(int sitePid) {
    std::vector<bench::ProcessMemory> tree = bench::TreeMemory(getpid());
    tree.erase(tree.begin());
    std::erase_if(tree,
                  [sitePid](const bench::ProcessMemory& each) { return each.pid == sitePid; });
    return bench::TreeTotal(tree).privateDirty;
}

// Picks cities one after another, each until its page is shown and its query has ended.
bool PickCities(int count) {
    static int pick = 0;
    for (int i = 0; i < count; ++i) {
        const int loads = BrowserLoadsFinished(browserView);
        ComboPickEntry(cityBox, pick++ % ComboEntryCount(cityBox));
        if (!BrowserWaitLoadsFinished(browserView, loads + 1, 10000)) {
            return false;
        }
        while (!ControlIsEnabled(cityBox)) {
            UiPumpEvents(1);
        }
    }
    return true;
}

// Lets the view and the allocator settle before memory is read.
void Settle() {
    UiPumpEvents(1500);
}

void BM_MemoryStaysFlat(benchmark::State& state) {
    const std::string scratch = PlatformUseFreshDriveRoot();
    bench::LoopbackSite site;
    PageForwarder forwarder;
    if (!site.Start(SITE_BINARY, "127.0.0.2", SITE_PORT, scratch + "/site.log") ||
        !forwarder.Start("127.0.0.2", SITE_PORT)) {
        state.SkipWithError("no weather site on 127.0.0.2 or the forwarder on 127.0.0.1");
        return;
    }
    if (!UiInitialise()) {
        state.SkipWithError("no display");
        return;
    }
    CreateSharedState();
    CreateAnchorRegistries();
    CreateMainWindow(MainWindowLayout());
    ShowMainWindow();
    BrowserWaitLoadsFinished(browserView, 1, 10000);
    auto mebibytes = [](long long kilobytes) { return double(kilobytes) / 1024; };
    for (auto _ : state) {
        if (!PickCities(10)) {
            state.SkipWithError("the page did not show");
            break;
        }
        Settle();
        const long long steady = OwnPrivateDirty();
        const long long steadyHelpers = HelpersPrivateDirty(site.process.pid);
        if (!PickCities(100)) {
            state.SkipWithError("the page did not show");
            break;
        }
        Settle();
        const long long afterPicks = OwnPrivateDirty();
        const long long afterPicksHelpers = HelpersPrivateDirty(site.process.pid);
        servingBigPage = true;
        const bool bigShown = PickCities(1);
        servingBigPage = false;
        if (!bigShown || !PickCities(5)) {
            state.SkipWithError("the page did not show");
            break;
        }
        Settle();
        const long long afterBig = OwnPrivateDirty();
        const long long afterBigHelpers = HelpersPrivateDirty(site.process.pid);
        state.counters["ui_steady_MiB"] = mebibytes(steady);
        state.counters["ui_100picks_MiB"] = mebibytes(afterPicks - steady);
        state.counters["ui_10MB_MiB"] = mebibytes(afterBig - steady);
        state.counters["helpers_steady_MiB"] = mebibytes(steadyHelpers);
        state.counters["helpers_100picks_MiB"] = mebibytes(afterPicksHelpers - steadyHelpers);
        state.counters["helpers_10MB_MiB"] = mebibytes(afterBigHelpers - steadyHelpers);
        std::fprintf(stderr,
                     "private dirty, UI process: steady %.1f MiB, after 100 picks %.1f MiB, "
                     "after a 10 MB page and 5 more %.1f MiB\n",
                     mebibytes(steady), mebibytes(afterPicks), mebibytes(afterBig));
        std::fprintf(stderr,
                     "private dirty, the view's processes: steady %.1f MiB, after 100 picks "
                     "%.1f MiB, after a 10 MB page and 5 more %.1f MiB\n",
                     mebibytes(steadyHelpers), mebibytes(afterPicksHelpers),
                     mebibytes(afterBigHelpers));
    }
    UiCloseMainWindow();
    UiPumpEvents(50);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}
BENCHMARK(BM_MemoryStaysFlat)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
