// The weather-site program: options, the ready line, and a clean stop on a stop request
// (SIGINT or SIGTERM; Ctrl+C or the console closing on Windows).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "site.h"
#include "site_idle.h"
#include "site_os.h"

namespace {

// Printed on every option failure and on --help or -h. The fault-mode names come from
// AllFaultModes, so the list follows whatever modes exist.
void Usage() {
    std::fprintf(stderr,
                 "usage: weather-site [--bind ADDR] [--port N] [--log FILE] [--fault MODE]\n"
                 "                    [--today YYYY-MM-DD] [--threads N]\n"
                 "                    [--source auto|openmeteo|sample] [--forecast-api URL]\n"
                 "                    [--geocoding-api URL] [--cache-dir DIR]\n"
                 "                    [--upstream-timeout SECONDS] [--idle-exit SECONDS]\n"
                 "--port 0 picks a free port. --source sample (the default) serves invented\n"
                 "pages marked as such and never leaves the machine; openmeteo serves real\n"
                 "forecasts from Open-Meteo only; auto serves them and falls back to sample\n"
                 "pages while the service cannot give one. --today sets the date the site\n"
                 "takes for today in China: it dates the sample pages, and a forecast must\n"
                 "start on it or the day before to be served.\n"
                 "A socket handed over by systemd (LISTEN_FDS) replaces --bind and --port;\n"
                 "the site then exits after --idle-exit seconds without a connection (600).\n"
                 "Fault modes:");
    for (FaultMode m : AllFaultModes()) {
        std::fprintf(stderr, " %s", std::string(FaultModeName(m)).c_str());
    }
    std::fprintf(stderr, "\n");
}

// Accepts only a whole decimal number within [low, high]. "80x", "" and anything strtol reports
// out of range through errno return false and leave value untouched. With --port's range, "65536"
// fails.
bool ParseInt(const char* text, int low, int high, int& value) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < low || v > high) {
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

bool IsWebAddress(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// Every option takes exactly one value. Any of these returns false, and main then prints the
// usage: an option at the end with no value, --help or -h, an unknown name, or a value that fails
// its check. idleExit keeps the caller's value unless --idle-exit is given.
bool ParseOptions(int argc, char** argv, SiteOptions& options, int& idleExit) {
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (name == "--help" || name == "-h" || i + 1 >= argc) {
            return false;
        }
        // The value is consumed here, so the loop's ++i moves on to the next option name.
        const char* value = argv[++i];
        bool ok = true;
        if (name == "--bind") {
            options.bind = value;
        } else if (name == "--port") {
            ok = ParseInt(value, 0, 65535, options.port);
        } else if (name == "--log") {
            options.logPath = value;
        } else if (name == "--fault") {
            ok = ParseFaultMode(value, options.fault);
        } else if (name == "--today") {
            ok = ParseSiteDate(value, options.today);
        } else if (name == "--threads") {
            ok = ParseInt(value, 2, 1024, options.threads);
        } else if (name == "--source") {
            ok = ParseForecastSource(value, options.gateway.source);
        } else if (name == "--forecast-api") {
            ok = IsWebAddress(value);
            options.gateway.forecastApi = value;
        } else if (name == "--geocoding-api") {
            ok = IsWebAddress(value);
            options.gateway.geocodingApi = value;
        } else if (name == "--cache-dir") {
            // An empty folder name is refused. Leaving --cache-dir out keeps the field empty,
            // which main reports as DefaultCacheDir().
            ok = value[0] != '\0';
            options.gateway.cacheDir = value;
        } else if (name == "--idle-exit") {
            ok = ParseInt(value, 1, 86400, idleExit);
        } else if (name == "--upstream-timeout") {
            int seconds = 0;
            ok = ParseInt(value, 1, 60, seconds);
            // Stored in milliseconds: --upstream-timeout 30 gives 30000. The 1..60 range keeps the
            // product well inside int.
            options.gateway.upstreamTimeoutMs = seconds * 1000;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "weather-site: bad option %s %s\n", name.c_str(), value);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    SiteOptions options;
#if defined(SITE_DEFAULT_BIND) && defined(SITE_DEFAULT_PORT)
    // Build-time defaults go in before the options are read, so --bind and --port still override
    // them.
    options.bind = SITE_DEFAULT_BIND;
    options.port = SITE_DEFAULT_PORT;
#endif
    // -1 marks --idle-exit as not given, which lets a handed socket choose the default below.
    int idleExit = -1;
    if (!ParseOptions(argc, argv, options, idleExit)) {
        Usage();
        return 2;
    }
    std::string handoverError;
    // A handover error ends the program with status 1 before the site starts.
    options.listenFd = InheritedListenSocket(handoverError);
    if (!handoverError.empty()) {
        std::fprintf(stderr, "weather-site: %s\n", handoverError.c_str());
        return 1;
    }
    // Started on demand by a service manager, the site leaves when nobody asks; the manager
    // keeps the socket and starts it again on the next request.
    if (idleExit < 0 && options.listenFd >= 0) {
        idleExit = DefaultIdleExitSeconds;
    }
    std::unique_ptr<SiteIdleClock> idle;
    // The clock is owned here and the site holds only its address. It is declared before site, and
    // site is reset before main returns, so the site never outlives it.
    if (idleExit > 0) {
        idle = std::make_unique<SiteIdleClock>(std::chrono::seconds(idleExit),
                                               SiteIdleClock::Clock::now());
        options.idle = idle.get();
    }
    // Armed before StartSite, because the stop requests must be set up before any thread starts.
    ArmStopRequests();

    std::string error;
    SiteHandle site = StartSite(options, error);
    if (!site) {
        std::fprintf(stderr, "weather-site: %s\n", error.c_str());
        return 1;
    }
    bool v6 = options.bind.find(':') != std::string::npos;
    std::printf("weather-site: listening on http://%s%s%s:%d\n", v6 ? "[" : "",
                options.bind.c_str(), v6 ? "]" : "", SitePort(*site));
    // Flushed at once so that a reader of stdout through a pipe sees the ready line without
    // buffering.
    std::fflush(stdout);
    if (options.gateway.source != ForecastSource::Sample) {
        std::fprintf(stderr, "weather-site: forecasts from %s (%s), cache in %s\n",
                     options.gateway.forecastApi.c_str(),
                     options.gateway.source == ForecastSource::Auto ? "auto" : "openmeteo",
                     options.gateway.cacheDir.empty() ? DefaultCacheDir().c_str()
                                                      : options.gateway.cacheDir.c_str());
    }

    // Blocks until a stop request or idle expiry. The site is then torn down before the stopped
    // line is printed. StopFinished comes last, so a closing console waits for all of it.
    std::string reason = WaitForStop(idle.get());
    site.reset();
    std::fprintf(stderr, "weather-site: stopped (%s)\n", reason.c_str());
    std::fflush(stderr);
    StopFinished();
    return 0;
}
