// Test and benchmark entry points of the Win32 backend (ui_testing.h): key presses, focus, picks,
// placements, the browser view's loads and address, plain windows and the first-frame report.
// Only tests and benchmarks link this file's library.
#include <cstdio>

#include "platform/ui_testing.h"
#include "platform/win32/dpi.h"
#include "platform/win32/ui_internal.h"

namespace {

constexpr wchar_t plainWindowClass[] = L"LanchuanPlainWindow";

// Maps a key name to a virtual-key code: the named table is searched first, then a single
// character is looked up with VkKeyScanW, and anything else gives 0, which callers treat as "no
// such key".
UINT VirtualKeyOf(const std::string& name) {
    struct Named {
        const char* name;
        UINT key;
    };
    static const Named named[] = {
        {"Escape", VK_ESCAPE}, {"Tab", VK_TAB}, {"Return", VK_RETURN},  {"Down", VK_DOWN},
        {"Up", VK_UP},         {"End", VK_END}, {"Home", VK_HOME},      {"Left", VK_LEFT},
        {"Right", VK_RIGHT},   {"F4", VK_F4},   {"BackSpace", VK_BACK}, {"space", VK_SPACE},
    };
    for (const Named& each : named) {
        if (name == each.name) {
            return each.key;
        }
    }
    if (name.size() == 1) {
        // The single byte is taken as a code point 0 to 255 by going through unsigned char first,
        // so bytes above 0x7F do not become negative.
        SHORT scan = VkKeyScanW(wchar_t(static_cast<unsigned char>(name[0])));
        // VkKeyScanW returns -1 when no key makes the character; otherwise the low byte is the
        // virtual key and the high byte (shift state) is dropped, so "a" gives 0x41.
        return scan == -1 ? 0 : UINT(scan & 0xff);
    }
    return 0;
}

// A file address as the Linux view reports it: file:// and the path in percent-escaped UTF-8.
std::string AsFileUri(const std::string& address) {
    // Windows gives "file:///D:/x/y.htm", Wine "file://D:\x\y.htm" or the path itself.
    std::string path = address;
    if (path.rfind("file://", 0) == 0) {
        path = path.substr(path.rfind("file:///", 0) == 0 ? 8 : 7);
    }
    // Only a drive-letter path ("D:\" or "D:/") is rewritten; anything else is returned as given,
    // prefix included.
    if (path.size() < 3 || path[1] != ':' || (path[2] != '\\' && path[2] != '/')) {
        return address;
    }
    std::string uri = "file:///";
    for (unsigned char c : path) {
        if (c == '\\') {
            uri += '/';
        } else if (c >= 0x80 || c == ' ' || c == '%') {
            // Four bytes hold "%", two hex digits and the terminating NUL.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        } else {
            uri += char(c);
        }
    }
    return uri;
}

void ReportFirstPaint() {
    LARGE_INTEGER now;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    // Divides the counter by counts per microsecond: at a frequency of 10,000,000 the divisor is
    // 10, so a count of 50,000,000 prints as 5000000.
    std::printf("first-frame %lld %lu\n",
                static_cast<long long>(now.QuadPart / (frequency.QuadPart / 1000000)),
                GetCurrentProcessId());
    std::fflush(stdout);
}

}  // namespace

void UiPumpEvents(int milliseconds) {
    // Off the UI thread this returns at once, since only that thread may pump its queue.
    if (!OnUiThread()) {
        return;
    }
    // A negative duration counts as zero, yet one message is still pumped before the deadline is
    // checked.
    ULONGLONG deadline = GetTickCount64() + ULONGLONG(milliseconds > 0 ? milliseconds : 0);
    // Checked after every message: a window whose procedure never validates its area has a
    // WM_PAINT pending for ever.
    while (true) {
        bool handled = PumpOneMessage();
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            return;
        }
        if (!handled) {
            // When no message was waiting, sleeps until input arrives or the time left runs out,
            // instead of spinning.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(deadline - now), QS_ALLINPUT);
        }
    }
}

void UiCloseMainWindow() {
    RunOnUiThread([] { CloseMainWindowNow(CurrentMainWindow()); });
}

void UiFocusControl(const Text& controlName) {
    WithControl(controlName, [&](ControlRecord* control) { SetFocus(control->window); });
}

Text UiFocusedControl() {
    return FocusedControl();
}

// Posted to the focused window, so the key takes the path a typed key takes: the loop's Esc and
// Tab handling, then TranslateMessage.
void UiPressKey(const std::string& keyName, bool alt) {
    // The lambda captures keyName by reference, so the key name is read inside it on the UI thread
    // side.
    RunOnUiThread([&] {
        MainWindowRecord* window = CurrentMainWindow();
        UINT key = VirtualKeyOf(keyName);
        // An unknown key name or a missing main window sends nothing.
        if (window == nullptr || key == 0) {
            return;
        }
        HWND target = GetFocus();
        if (target == nullptr) {
            target = window->window;
        }
        // The scan code goes in bits 16 to 23 of lParam, and the low bits give a repeat count of
        // 1.
        LPARAM scan = LPARAM(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
        // Bit 29 is the context code, set when Alt is held, which is why the SYS variants of the
        // messages are used.
        LPARAM context = alt ? LPARAM(1) << 29 : 0;
        PostMessageW(target, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, 1 | scan | context);
        // Bits 30 (key was down) and 31 (being released) mark this as the key-up.
        PostMessageW(target, alt ? WM_SYSKEYUP : WM_KEYUP, key,
                     1 | scan | context | (LPARAM(1) << 30) | (LPARAM(1) << 31));
    });
}

bool UiControlPlacement(const Text& controlName, int* left, int* top, int* width, int* height) {
    bool placed = false;
    *left = *top = *width = *height = 0;
    RunOnUiThread([&] {
        MainWindowRecord* window = CurrentMainWindow();
        ControlRecord* control = FindControl(controlName);
        RECT outer;
        if (control == nullptr || !GetWindowRect(control->window, &outer)) {
            return;
        }
        // Converts the control's screen rectangle into the main window's client coordinates before
        // scaling to layout pixels.
        MapWindowPoints(nullptr, window->window, reinterpret_cast<POINT*>(&outer), 2);
        outer = ToLayoutRect(outer, WindowDpi(window->window));
        *left = int(outer.left);
        *top = int(outer.top);
        *width = int(outer.right - outer.left);
        *height = int(outer.bottom - outer.top);
        placed = true;
    });
    return placed;
}

bool ComboListIsOpen(const Text& controlName) {
    bool open = false;
    RunOnUiThread([&] {
        // Only an editable combo box is looked at; any other name gives false.
        if (ControlRecord* control = FindControl(controlName, ControlKind::EditableCombo)) {
            open = SendMessageW(control->window, CB_GETDROPPEDSTATE, 0, 0) != 0;
        }
    });
    return open;
}

// Drops the list down and clicks the entry in it, as the mouse does; the box then sends
// CBN_SELENDOK and the event follows once the box has shown the entry.
bool ComboPickEntry(const Text& controlName, int index) {
    bool picked = false;
    RunOnUiThread([&] {
        MainWindowRecord* window = CurrentMainWindow();
        ControlRecord* control = FindControl(controlName, ControlKind::EditableCombo);
        // A disabled box or an index outside 0 to count-1 is refused without touching the box.
        if (control == nullptr || !IsWindowEnabled(control->window) || index < 0 ||
            index >= int(SendMessageW(control->window, CB_GETCOUNT, 0, 0))) {
            return;
        }
        COMBOBOXINFO info = {};
        info.cbSize = sizeof info;
        if (!GetComboBoxInfo(control->window, &info) || info.hwndList == nullptr) {
            return;
        }
        SendMessageW(control->window, CB_SHOWDROPDOWN, TRUE, 0);
        // Scrolls the entry to the top so its item rectangle lies in the visible list and the
        // click lands on it.
        SendMessageW(info.hwndList, LB_SETTOPINDEX, WPARAM(index), 0);
        RECT item;
        if (SendMessageW(info.hwndList, LB_GETITEMRECT, WPARAM(index),
                         reinterpret_cast<LPARAM>(&item)) == LB_ERR) {
            return;
        }
        // The click point is the centre of the entry, in the list's client coordinates.
        LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
        // The pick counter is read before clicking so the loop below can tell when this pick's
        // event has been raised.
        int raisedBefore = window->picksRaised;
        SendMessageW(info.hwndList, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(info.hwndList, WM_LBUTTONUP, 0, at);
        // The event is posted after the notification: run the queue until it has been raised.
        for (int round = 0;
             round < 200 && CurrentMainWindow() == window && window->picksRaised == raisedBefore;
             ++round) {
            if (!PumpOneMessage()) {
                Sleep(1);
            }
        }
        picked = CurrentMainWindow() == window && window->picksRaised > raisedBefore;
    });
    return picked;
}

// Gives 0 when no browser view has that name.
int BrowserLoadsFinished(const Text& controlName) {
    int loads = 0;
    RunOnUiThread([&] {
        if (ControlRecord* control = FindControl(controlName, ControlKind::BrowserView)) {
            loads = BrowserLoadsOf(control);
        }
    });
    return loads;
}

std::string BrowserCurrentUri(const Text& controlName) {
    std::string uri;
    RunOnUiThread([&] {
        if (ControlRecord* control = FindControl(controlName, ControlKind::BrowserView)) {
            uri = AsFileUri(BrowserAddressOf(control));
        }
    });
    return uri;
}

// The control reports no list of the resources a page loaded.
std::vector<std::string> BrowserLoadedResources(const Text&) {
    return {};
}

bool BrowserWaitLoadsFinished(const Text& controlName, int count, int timeoutMilliseconds) {
    // The count is tested before the deadline, so loads already finished return true even with a
    // zero timeout.
    ULONGLONG deadline = GetTickCount64() + ULONGLONG(timeoutMilliseconds);
    while (BrowserLoadsFinished(controlName) < count) {
        // Gives up when the time is over or the main window has gone, since no more loads can
        // finish then.
        if (GetTickCount64() >= deadline || !MainWindowExists()) {
            return false;
        }
        // On the UI thread the queue must be pumped for loads to progress; any other thread just
        // waits.
        if (OnUiThread()) {
            UiPumpEvents(10);
        } else {
            Sleep(10);
        }
    }
    return true;
}

NativeWindow PlatformCreatePlainWindow(NativeWindow parent, int left, int top, int width,
                                       int height) {
    NativeWindow handle = 0;
    RunForWindows([&] {
        // The class is registered once; if registration fails, the next call tries again.
        static bool registered = false;
        if (!registered) {
            WNDCLASSW windowClass = {};
            // DefWindowProcW handles every message, so the window only paints its white
            // background.
            windowClass.lpfnWndProc = DefWindowProcW;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
            windowClass.lpszClassName = plainWindowClass;
            registered = RegisterClassW(&windowClass) != 0;
        }
        HWND window = nullptr;
        // Layout pixels are scaled by the parent's DPI, or the system DPI for a top-level window.
        const UINT dpi = parent == 0 ? SystemDpi() : WindowDpi(ToWindow(parent));
        left = ToScreenPixels(left, dpi);
        top = ToScreenPixels(top, dpi);
        width = ToScreenPixels(width, dpi);
        height = ToScreenPixels(height, dpi);
        if (parent == 0) {
            // The size given is the client area's.
            RECT outer = {0, 0, width, height};
            // Grows the rectangle by the frame and caption so that the client area, not the whole
            // window, has the requested size.
            AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
            window = CreateWindowExW(0, plainWindowClass, L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                     left, top, outer.right - outer.left, outer.bottom - outer.top,
                                     nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        } else if (IsWindow(ToWindow(parent))) {
            window = CreateWindowExW(0, plainWindowClass, L"", WS_CHILD | WS_VISIBLE, left, top,
                                     width, height, ToWindow(parent), nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
        }
        handle = ToNative(window);
    });
    return handle;
}

void PlatformDestroyPlainWindow(NativeWindow window) {
    RunForWindows([&] {
        // A zero or stale handle is ignored.
        if (window != 0 && IsWindow(ToWindow(window))) {
            DestroyWindow(ToWindow(window));
        }
    });
}

void UiReportFirstFrame() {
    // Installs ReportFirstPaint as the first-paint report hook.
    firstPaintReport = ReportFirstPaint;
}
