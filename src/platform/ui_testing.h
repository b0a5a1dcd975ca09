// Entry points for tests and benchmarks only: driving the window as a user would, waiting on the
// browser view, plain windows for the layout, and the first frame. Linked from
// lanchuan_platform_ui_testing, which the program never links.
#pragma once

#include <string>
#include <vector>

#include "platform/ui.h"
#include "platform/window.h"

// UiPumpEvents runs the UI thread's pending events for about the given time (UI thread only).
// UiCloseMainWindow closes as the close button does. ComboPickEntry picks an entry from the open
// drop-down list as a user does (false when disabled or out of range). UiPressKey sends a key
// press to the focused control, a key name as X spells it ("Escape", "Tab", "a", "Down") with
// optional Alt; UiFocusControl gives a control the keyboard focus.
void UiPumpEvents(int milliseconds);
void UiCloseMainWindow();
bool ComboPickEntry(const Text& controlName, int index);
bool ComboListIsOpen(const Text& controlName);
void UiPressKey(const std::string& keyName, bool alt);
void UiFocusControl(const Text& controlName);
Text UiFocusedControl();  // layout name of the focused control, empty when none
// Where the toolkit has actually placed a control in the client area (after layout).
bool UiControlPlacement(const Text& controlName, int* left, int* top, int* width, int* height);

// The browser view: finished loads since creation, the view's address (a file:// URI in UTF-8,
// empty when blank), and a wait (pumping the UI thread when called on it) until at least count
// loads have finished; false on timeout.
int BrowserLoadsFinished(const Text& controlName);
std::string BrowserCurrentUri(const Text& controlName);
bool BrowserWaitLoadsFinished(const Text& controlName, int count, int timeoutMilliseconds);
// The addresses (UTF-8) of every resource the view has loaded whole, frames and pictures
// included, since it last started a page of its own; empty without a view.
std::vector<std::string> BrowserLoadedResources(const Text& controlName);

// The widths (pixels) the Linux view has laid its current page out at, in order; each is work
// on the UI thread.
std::vector<int> BrowserLayoutWidths(const Text& controlName);
// A page laid out as the browser view lays it out at the given width (its bytes converted, and
// cleaned unless `clean` is false) and drawn on an off-screen surface of at most maxHeight rows,
// without a window: the laid-out size and the drawn pixels (32-bit, row after row). folder:
// where the page's image folder lies (a UTF-8 path). For comparing what pages look like and for
// measuring the view's work. The Linux view only: the Windows control draws its page itself.
struct OffscreenPage {
    int width = 0;
    int height = 0;
    std::string pixels;
};
// textScale: the text size against 96 dpi; 0 takes the desktop's, as the view does.
OffscreenPage BrowserDrawPageOffscreen(const std::string& bytes, const std::string& folder,
                                       int width, int maxHeight, bool clean = true,
                                       double textScale = 0);

// The Linux view's current page as laid out (pixels): its size, the bottom of its first table
// row (0 without a table), the room the view gives it (inside its scroll bars) and which scroll
// bars show.
struct BrowserPageLayout {
    int width = 0;
    int height = 0;
    int firstRowBottom = 0;
    int viewWidth = 0;
    int viewHeight = 0;
    bool verticalBar = false;
    bool horizontalBar = false;
};
BrowserPageLayout BrowserReadPageLayout(const Text& controlName);
// Draws the main window's client area as it stands into a PNG file, wherever the window is on
// the screen; false without a window.
bool UiSaveWindowPicture(const std::string& pngPath);

// Plain windows for tests of the layout: a top-level window (parent 0, shown at once, size is
// its client size) or a child of one. Destroying a top-level window destroys its children.
NativeWindow PlatformCreatePlainWindow(NativeWindow parent, int left, int top, int width,
                                       int height);
void PlatformDestroyPlainWindow(NativeWindow window);

// For the start-up benchmark: once called (after UiInitialise, before the message loop runs),
// the main window's first drawing prints "first-frame <monotonic microseconds> <process id>" on
// stdout.
void UiReportFirstFrame();
// For the start-up benchmark, with the same clock: once called, the browser view's first finished
// load (the first forecast, whichever engine shows it) prints "forecast-shown <monotonic
// microseconds> <process id>" on stdout.
void UiReportForecastShown();
