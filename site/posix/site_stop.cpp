// Stopping the site on POSIX: SIGINT and SIGTERM, taken by sigwait in the main thread only.
#include <string.h>

#include <csignal>

#include "site_activation.h"

namespace {

sigset_t& StopSignals() {
    static sigset_t signals;
    return signals;
}

}  // namespace

void ArmStopRequests() {
    // Blocked before any thread starts, so every thread inherits the mask and only the sigwait
    // of WaitForStop receives them.
    sigset_t& signals = StopSignals();
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

std::string WaitForStop(const SiteIdleClock* idle) {
    int number = WaitForStopOrIdle(StopSignals(), idle);
    return number == 0 ? "idle" : strsignal(number);
}

void StopFinished() {}
