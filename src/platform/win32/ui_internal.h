// Records and helpers shared by the Win32 window files; nothing outside win32/ sees them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/common/ui_call_queue.h"
#include "platform/ui.h"
#include "platform/win32/gbk_bytes.h"
#include "platform/window.h"

struct BrowserHost;

struct ControlRecord {
    ControlLayout layout;
    HWND window = nullptr;  // the control's own window, a direct child of the main window
    int id = 0;             // the child identifier WM_COMMAND carries
    HFONT font = nullptr;
    Text labelText;
    BrowserHost* browser = nullptr;
};

struct MainWindowRecord {
    WindowLayout layout;
    HWND window = nullptr;
    HBRUSH background = nullptr;
    std::vector<ControlRecord*> controls;
    int recordedState = DisplayNormal;
    UINT dpi = 96;  // the screen's DPI the window and its controls are scaled for
    bool shown = false;
    bool closing = false;
    int picksRaised = 0;  // list-item-selected events raised so far (tests wait on it)
};

// UI-thread state.
MainWindowRecord* CurrentMainWindow();  // null when there is none
ControlRecord* FindControl(const Text& name);
ControlRecord* FindControl(const Text& name, ControlKind kind);
void CloseMainWindowNow(MainWindowRecord* window);

// Dispatch (common/ui_call_queue.h): opened when a window may be used, closed when the main
// window is destroyed.
// Takes one message from the queue and handles it as the message loop does (Esc, Tab); false
// when the queue was empty.
bool PumpOneMessage();

// The window's handle as the platform headers carry it, and back.
inline NativeWindow ToNative(HWND window) {
    return reinterpret_cast<NativeWindow>(window);
}
inline HWND ToWindow(NativeWindow window) {
    return reinterpret_cast<HWND>(window);
}

// A window's own text (caption, combo box field) as GBK, "?" for a character GBK lacks
// (gbk_bytes.h's ReadBackGbk).
Text ReadWindowText(HWND window);

// Controls.
// The control's window, a child of parent at the layout's place scaled to the parent's DPI; height
// is the window height in layout pixels (a drop-down box's is its list's reach).
HWND CreateControlWindow(ControlRecord* control, HWND parent, const wchar_t* windowClass,
                         const std::wstring& text, DWORD style, int height);
HWND CreateLabel(ControlRecord* control, HWND parent);
HWND CreateCombo(ControlRecord* control, HWND parent);
// How far below its top a drop-down box's list reaches, in layout pixels: for such a box the
// window height given at creation is that of the box with its list dropped.
constexpr int comboListReach = 160;
// Remake the control's font for the screen's DPI (a label: the layout's font; a combo box: the
// system's, with the closed box fitted to the layout's height again).
void SetLabelFontForDpi(ControlRecord* control, UINT dpi);
void SetComboFontForDpi(ControlRecord* control, UINT dpi);
HWND CreateBrowser(ControlRecord* control, HWND parent);
void DestroyBrowser(ControlRecord* control);
// The browser view's load count and address, for the test entry points.
int BrowserLoadsOf(ControlRecord* control);
std::string BrowserAddressOf(ControlRecord* control);
// Shows the local page at path (GBK) in the view, as BrowserShowLocalPage does (UI thread).
void ShowLocalPageIn(ControlRecord* control, const Text& path);
// For the view's own tests: navigates the control to address as a page's link or refresh
// would, not through the view; and how many navigations the view has refused.
bool BrowserNavigateUnasked(ControlRecord* control, const std::wstring& address);
int BrowserNavigationsRefusedOf(ControlRecord* control);

// The view's guard (view_guard.cpp): a temporary namespace handler of this process in front of
// every scheme's own, refusing every load the view rule (platform/view_rule.h) does not allow for
// the page of a live view. Installed when the first view is added (false: it could not be, and
// the view must show nothing), removed with the last.
bool ViewGuardAddView(const void* view);
void ViewGuardRemoveView(const void* view);
void ViewGuardSetPage(const void* view, const std::wstring& pagePath);
// The latest addresses the guard was asked for (allowed or not), oldest first; for tests.
std::vector<std::wstring> ViewGuardAsked();
// Raises the combo's list-item-selected event for a pick the box has completed.
void RaisePick(MainWindowRecord* window, ControlRecord* control);
// Set by the start-up benchmark's entry point: called once after the main window's first paint.
extern void (*firstPaintReport)();
// Registers the FEATURE_BROWSER_EMULATION choice for this executable.
void ChooseBrowserDocumentMode();

// Native window calls: on the UI thread they run at once, also once the main window is gone (plain
// windows outlive it); from another thread they go through RunOnUiThread.
template <typename Work>
bool RunForWindows(Work work) {
    if (OnUiThread()) {
        work();
        return true;
    }
    return RunOnUiThread(work);
}

// Runs work on the UI thread with the named control, when the main window has it.
template <typename Work>
void WithControl(const Text& controlName, Work work) {
    RunOnUiThread([&] {
        if (ControlRecord* control = FindControl(controlName)) {
            work(control);
        }
    });
}
