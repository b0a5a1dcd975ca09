// The one place where the layout's pixels meet the screen's. Everything above the platform layer
// (the layout table, anchors, saved window state) counts in pixels of a 96-DPI screen; the
// backend multiplies by dpi/96 when it places windows or makes fonts and divides when it reports
// sizes and rectangles back. At 96 DPI both directions are the identity.
#pragma once

#include <windows.h>

constexpr UINT layoutDpi = 96;

// The DPI of the screen the window is on (GetDpiForWindow where the system has it, Windows 10
// 1607 and later), else the system's.
UINT WindowDpi(HWND window);
// The DPI for windows not yet made (GetDpiForSystem, else the screen's LOGPIXELSY).
UINT SystemDpi();

// Layout pixels to screen pixels at dpi, and back, rounded to the nearest pixel.
int ToScreenPixels(int layoutPixels, UINT dpi);
int ToLayoutPixels(int screenPixels, UINT dpi);
// A rectangle: its corner converted, and its size on its own, so that a width read back is the
// width that was set.
RECT ToLayoutRect(const RECT& screen, UINT dpi);

// A size message's lParam (width in the low word, height in the high one), either way.
LPARAM SizeToLayoutPixels(LPARAM size, UINT dpi);
LPARAM SizeToScreenPixels(LPARAM size, UINT dpi);

// A stock font (DEFAULT_GUI_FONT, SYSTEM_FONT), which the system makes for its own DPI, remade
// for dpi; the caller deletes it.
HFONT CreateStockFontForDpi(int stockFont, UINT dpi);
