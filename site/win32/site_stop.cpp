// Stopping the site on Windows: Ctrl+C, Ctrl+Break, the console window closing, log-off and
// shut-down arrive on a thread of the console's own; they wake WaitForStop in the main thread.
// Winsock (through site_os.h) must come before windows.h.
#include <winsock2.h>

#include <windows.h>

#include <atomic>

#include "site_idle.h"
#include "site_os.h"

namespace {

HANDLE stopRequested = nullptr;  // manual-reset: set once, seen by every later wait
HANDLE stopFinished = nullptr;
std::atomic<DWORD> stopEvent{0xffffffff};

// Windows ends the process as soon as the handler returns from a close, log-off or shut-down
// event (and after about five seconds in any case), so for those it waits for the site's stop.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            stopEvent = event;
            SetEvent(stopRequested);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            stopEvent = event;
            SetEvent(stopRequested);
            WaitForSingleObject(stopFinished, 4000);
            return TRUE;
        default:
            return FALSE;
    }
}

const char* EventName(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            return "Ctrl+C";
        case CTRL_BREAK_EVENT:
            return "Ctrl+Break";
        case CTRL_CLOSE_EVENT:
            return "console closed";
        case CTRL_LOGOFF_EVENT:
            return "log-off";
        case CTRL_SHUTDOWN_EVENT:
            return "shut-down";
        default:
            return "stop";
    }
}

}  // namespace

void ArmStopRequests() {
    stopRequested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    stopFinished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

std::string WaitForStop(const SiteIdleClock* idle) {
    for (;;) {
        if (idle != nullptr && idle->Expired(SiteIdleClock::Clock::now())) {
            return "idle";
        }
        // Looked at again every second: a connection that closes moves the deadline on.
        if (WaitForSingleObject(stopRequested, idle == nullptr ? INFINITE : 1000) ==
            WAIT_OBJECT_0) {
            return EventName(stopEvent);
        }
    }
}

void StopFinished() {
    if (stopFinished != nullptr) {
        SetEvent(stopFinished);
    }
}
