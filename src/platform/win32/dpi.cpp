// DPI look-ups and the scaling between layout and screen pixels (dpi.h).
#include "platform/win32/dpi.h"

namespace {

using DpiForWindowCall = UINT(WINAPI*)(HWND);
using DpiForSystemCall = UINT(WINAPI*)();

// Looked up once: the two calls exist only from Windows 10 1607 on, and importing them would
// keep the program from starting on older systems.
template <typename Call>
Call User32Call(const char* name) {
    // GetModuleHandleW only finds a module that is already loaded and takes no reference to it, so
    // there is nothing to free afterwards.
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) {
        return nullptr;
    }
    // GetProcAddress gives null where the system lacks the call, and each caller tests for that
    // before calling through the pointer.
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

UINT ScreenDpi() {
    HDC screen = GetDC(nullptr);
    // A failed GetDC or a LOGPIXELSY of 0 falls back to layoutDpi, so this never returns 0.
    int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr) {
        ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? UINT(dpi) : layoutDpi;
}

}  // namespace

UINT SystemDpi() {
    // The static is set on the first call only, so the export is looked up once per process.
    static const auto forSystem = User32Call<DpiForSystemCall>("GetDpiForSystem");
    UINT dpi = forSystem != nullptr ? forSystem() : 0;
    return dpi > 0 ? dpi : ScreenDpi();
}

UINT WindowDpi(HWND window) {
    static const auto forWindow = User32Call<DpiForWindowCall>("GetDpiForWindow");
    // A null window skips the call and takes the system's DPI; since SystemDpi never gives 0,
    // neither does this.
    UINT dpi = forWindow != nullptr && window != nullptr ? forWindow(window) : 0;
    return dpi > 0 ? dpi : SystemDpi();
}

int ToScreenPixels(int layoutPixels, UINT dpi) {
    // MulDiv rounds to the nearest pixel: 10 layout pixels at 120 DPI are 10*120/96 = 12.5, which
    // becomes 13.
    return dpi == layoutDpi ? layoutPixels : MulDiv(layoutPixels, int(dpi), int(layoutDpi));
}

int ToLayoutPixels(int screenPixels, UINT dpi) {
    // A dpi of 0 keeps the value as it is, because MulDiv gives -1 when it divides by zero; 15
    // screen pixels at 144 DPI become 10.
    return dpi == layoutDpi || dpi == 0 ? screenPixels
                                        : MulDiv(screenPixels, int(layoutDpi), int(dpi));
}

RECT ToLayoutRect(const RECT& screen, UINT dpi) {
    int left = ToLayoutPixels(int(screen.left), dpi);
    int top = ToLayoutPixels(int(screen.top), dpi);
    // At 144 DPI, a screen rectangle from 1 to 2 gives left 1 and width 1 this way; converting
    // both edges would give 1 and 1, a width of 0.
    return {left, top, left + ToLayoutPixels(int(screen.right - screen.left), dpi),
            top + ToLayoutPixels(int(screen.bottom - screen.top), dpi)};
}

LPARAM SizeToLayoutPixels(LPARAM size, UINT dpi) {
    // LOWORD and HIWORD read each half as an unsigned 16-bit value.
    return MAKELPARAM(ToLayoutPixels(LOWORD(size), dpi), ToLayoutPixels(HIWORD(size), dpi));
}

LPARAM SizeToScreenPixels(LPARAM size, UINT dpi) {
    return MAKELPARAM(ToScreenPixels(LOWORD(size), dpi), ToScreenPixels(HIWORD(size), dpi));
}

HFONT CreateStockFontForDpi(int stockFont, UINT dpi) {
    LOGFONTW font = {};
    if (GetObjectW(GetStockObject(stockFont), sizeof font, &font) == 0) {
        return nullptr;
    }
    // The stock font's height is in pixels at the system's DPI: an lfHeight of -12 from 96 to 144
    // DPI becomes -18, and MulDiv keeps the sign.
    font.lfHeight = MulDiv(int(font.lfHeight), int(dpi), int(SystemDpi()));
    return CreateFontIndirectW(&font);
}
