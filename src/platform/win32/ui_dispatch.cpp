// Delivery of run-on-UI-thread calls (common/ui_call_queue.h) on Win32: each queued call is
// posted to a message-only window of the UI thread; unlike SendMessage, closing the main window
// releases every waiting worker at once.
#include "platform/common/ui_call_queue.h"
#include "platform/win32/ui_internal.h"

namespace {

constexpr UINT runCallMessage = WM_APP + 1;

// Message-only, and never destroyed, so a posted call always finds its way back here.
HWND target = nullptr;

LRESULT CALLBACK DispatchProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == runCallMessage) {
        auto* posted = reinterpret_cast<std::shared_ptr<QueuedUiCall>*>(lParam);
        std::shared_ptr<QueuedUiCall> call = *posted;
        delete posted;
        RunQueuedUiCall(call);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

bool PrepareUiCallDelivery() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DispatchProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"LanchuanDispatch";
    RegisterClassW(&windowClass);
    target = CreateWindowExW(0, L"LanchuanDispatch", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             windowClass.hInstance, nullptr);
    return target != nullptr;
}

bool DeliverUiCall(const std::shared_ptr<QueuedUiCall>& call) {
    auto* posted = new std::shared_ptr<QueuedUiCall>(call);
    if (!PostMessageW(target, runCallMessage, 0, reinterpret_cast<LPARAM>(posted))) {
        delete posted;
        return false;
    }
    return true;
}

// Wakes a message loop that waits in GetMessage, so it sees the window is gone.
void WakeUiThread() {
    PostMessageW(target, WM_NULL, 0, 0);
}
