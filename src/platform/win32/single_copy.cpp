// One copy of the program per user session: a named mutex, and the running copy's window
// brought to the front by the copy that finds it taken.
#include <windows.h>

#include "platform/ui.h"

namespace {

// The name the main window class is registered under (ui_main_window.cpp).
constexpr wchar_t kMainWindowClass[] = L"LanchuanMainWindow";
// "Local\" keeps it to this user's session: another user's copy is no conflict.
constexpr wchar_t kMutexName[] = L"Local\\LanchuanWeather.OneCopy";

// The running copy may still be creating its window: it gets a moment to show it.
void BringRunningCopyToFront() {
    for (int tries = 0; tries < 40; ++tries) {
        HWND first = FindWindowW(kMainWindowClass, nullptr);
        if (first != nullptr && IsWindowVisible(first)) {
            if (IsIconic(first)) {
                ShowWindow(first, SW_RESTORE);
            }
            SetForegroundWindow(first);
            return;
        }
        Sleep(50);
    }
}

}  // namespace

bool UiClaimSingleCopy() {
    // Never closed: the system lets go of it when the process ends, however it ends.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kMutexName);
    if (mutex == nullptr) {
        return true;  // no way to tell: run, as before
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        return true;
    }
    CloseHandle(mutex);
    BringRunningCopyToFront();
    return false;
}
