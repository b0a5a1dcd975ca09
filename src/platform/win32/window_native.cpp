// Native windows on Win32: the platform handle is the HWND, and every call is the system's own
// (GetParent, GetWindowRect, GetClientRect, SetWindowLongPtrA, CallWindowProcA, MoveWindow), with
// positions and sizes in layout pixels (dpi.h).
#include "platform/win32/dpi.h"
#include "platform/win32/ui_internal.h"

// A WindowProcedure stands in for a WNDPROC: 64-bit Windows has one calling convention and the
// four arguments have the same sizes, so the one can be stored and called as the other.
static_assert(sizeof(NativeWindow) == sizeof(HWND));
static_assert(sizeof(std::uintptr_t) == sizeof(WPARAM) && sizeof(std::intptr_t) == sizeof(LPARAM));
static_assert(sizeof(std::intptr_t) == sizeof(LRESULT));

namespace {

// Runs work on the UI thread with the window; false when the handle names no window.
template <typename Work>
bool WithWindow(NativeWindow window, Work work) {
    bool found = false;
    RunForWindows([&] {
        HWND hwnd = ToWindow(window);
        if (window != 0 && IsWindow(hwnd)) {
            found = true;
            work(hwnd);
        }
    });
    return found;
}

WNDPROC ToWndProc(WindowProcedure procedure) {
    return reinterpret_cast<WNDPROC>(reinterpret_cast<void*>(procedure));
}

WindowProcedure FromWndProc(LONG_PTR procedure) {
    return reinterpret_cast<WindowProcedure>(procedure);
}

WindowRect ToWindowRect(const RECT& rect) {
    return {int(rect.left), int(rect.top), int(rect.right), int(rect.bottom)};
}

bool IsChildWindow(HWND window) {
    return (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) != 0;
}

// A procedure set through this file gets its size messages in layout pixels: the window's own
// procedure becomes LayoutPixelsProcedure, which converts them and calls the one that was set.
// The window's system procedure (the one first replaced) gets them back in screen pixels.
constexpr wchar_t setProcedureProperty[] = L"LanchuanLayoutProcedure";
constexpr wchar_t systemProcedureProperty[] = L"LanchuanSystemProcedure";

LRESULT CALLBACK LayoutPixelsProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto procedure = reinterpret_cast<WindowProcedure>(GetPropW(window, setProcedureProperty));
    auto system = reinterpret_cast<WNDPROC>(GetPropW(window, systemProcedureProperty));
    if (message == WM_NCDESTROY) {
        RemovePropW(window, setProcedureProperty);
        RemovePropW(window, systemProcedureProperty);
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(system));
    }
    if (procedure == nullptr) {
        return system != nullptr ? CallWindowProcW(system, window, message, wParam, lParam)
                                 : DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == WM_SIZE) {
        lParam = SizeToLayoutPixels(lParam, WindowDpi(window));
    }
    return procedure(ToNative(window), message, wParam, lParam);
}

// The client area's origin on the screen, in layout pixels.
POINT LayoutClientOrigin(HWND window) {
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    UINT dpi = WindowDpi(window);
    return {ToLayoutPixels(int(origin.x), dpi), ToLayoutPixels(int(origin.y), dpi)};
}

}  // namespace

NativeWindow PlatformGetParent(NativeWindow window) {
    NativeWindow parent = 0;
    WithWindow(window, [&](HWND hwnd) {
        // GetParent gives a top-level window's owner; only a child has a parent here.
        if (IsChildWindow(hwnd)) {
            parent = ToNative(GetParent(hwnd));
        }
    });
    return parent;
}

bool PlatformGetWindowRect(NativeWindow window, WindowRect* rect) {
    *rect = WindowRect{};
    return WithWindow(window, [&](HWND hwnd) {
        RECT outer;
        if (!GetWindowRect(hwnd, &outer)) {
            return;
        }
        UINT dpi = WindowDpi(hwnd);
        HWND parent = GetParent(hwnd);
        if (!IsChildWindow(hwnd) || parent == nullptr) {
            *rect = ToWindowRect(ToLayoutRect(outer, dpi));
            return;
        }
        // A child from its place in the parent's client area, so that its offset from the
        // parent's client origin (as anchors measure it) is its layout position exactly.
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&outer), 2);
        RECT inParent = ToLayoutRect(outer, dpi);
        POINT origin = LayoutClientOrigin(parent);
        OffsetRect(&inParent, int(origin.x), int(origin.y));
        *rect = ToWindowRect(inParent);
    });
}

bool PlatformGetClientRect(NativeWindow window, WindowRect* rect) {
    *rect = WindowRect{};
    return WithWindow(window, [&](HWND hwnd) {
        RECT client;
        if (GetClientRect(hwnd, &client)) {
            *rect = ToWindowRect(ToLayoutRect(client, WindowDpi(hwnd)));
        }
    });
}

bool PlatformGetClientOrigin(NativeWindow window, int* left, int* top) {
    *left = 0;
    *top = 0;
    return WithWindow(window, [&](HWND hwnd) {
        POINT origin = LayoutClientOrigin(hwnd);
        *left = int(origin.x);
        *top = int(origin.y);
    });
}

WindowProcedure PlatformGetWindowProcedure(NativeWindow window) {
    WindowProcedure procedure = nullptr;
    WithWindow(window, [&](HWND hwnd) {
        HANDLE set = GetPropW(hwnd, setProcedureProperty);
        procedure = set != nullptr ? reinterpret_cast<WindowProcedure>(set)
                                   : FromWndProc(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
    });
    return procedure;
}

WindowProcedure PlatformSetWindowProcedure(NativeWindow window, WindowProcedure procedure) {
    WindowProcedure previous = nullptr;
    WithWindow(window, [&](HWND hwnd) {
        if (procedure == nullptr) {
            return;
        }
        previous = reinterpret_cast<WindowProcedure>(GetPropW(hwnd, setProcedureProperty));
        if (previous == nullptr) {
            previous = FromWndProc(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
            SetPropW(hwnd, systemProcedureProperty, reinterpret_cast<HANDLE>(previous));
            SetWindowLongPtrW(hwnd, GWLP_WNDPROC,
                              reinterpret_cast<LONG_PTR>(&LayoutPixelsProcedure));
        }
        SetPropW(hwnd, setProcedureProperty, reinterpret_cast<HANDLE>(procedure));
    });
    return previous;
}

std::intptr_t PlatformCallWindowProcedure(WindowProcedure procedure, NativeWindow window,
                                          unsigned message, std::uintptr_t wParam,
                                          std::intptr_t lParam) {
    if (procedure == nullptr) {
        return 0;
    }
    HWND hwnd = ToWindow(window);
    if (message == WM_SIZE &&
        reinterpret_cast<HANDLE>(procedure) == GetPropW(hwnd, systemProcedureProperty)) {
        lParam = SizeToScreenPixels(lParam, WindowDpi(hwnd));
    }
    return CallWindowProcW(ToWndProc(procedure), hwnd, message, wParam, lParam);
}

std::intptr_t PlatformSendMessage(NativeWindow window, unsigned message, std::uintptr_t wParam,
                                  std::intptr_t lParam) {
    std::intptr_t result = 0;
    WithWindow(window, [&](HWND hwnd) {
        // Sent as the system sends it, so that the procedures see it as they see the system's.
        std::intptr_t sent =
            message == WM_SIZE ? SizeToScreenPixels(lParam, WindowDpi(hwnd)) : lParam;
        result = SendMessageW(hwnd, message, wParam, sent);
    });
    return result;
}

bool PlatformMoveWindow(NativeWindow window, int left, int top, int width, int height,
                        bool repaint) {
    bool moved = false;
    WithWindow(window, [&](HWND hwnd) {
        UINT dpi = WindowDpi(hwnd);
        moved = MoveWindow(hwnd, ToScreenPixels(left, dpi), ToScreenPixels(top, dpi),
                           ToScreenPixels(width, dpi), ToScreenPixels(height, dpi), repaint) != 0;
    });
    return moved;
}
