// The main window's life cycle on Win32: creation from its layout, first show, display states,
// caption, close (close button, system menu, Alt+F4, Esc) and the message loop.
#include <algorithm>

#include "platform/common/main_window_steps.h"
#include "platform/win32/dpi.h"
#include "platform/win32/gbk_bytes.h"
#include "platform/win32/ui_internal.h"

namespace {

// Registered once per process by RegisterMainWindowClass; CreateMainWindow makes its one window of
// this class.
constexpr wchar_t mainWindowClass[] = L"LanchuanMainWindow";
// Posted after CBN_SELENDOK: the box updates its edit field only after notifying, and the event
// must see the picked entry's text.
constexpr UINT pickMessage = WM_APP + 2;
// Control identifiers are handed out in layout order from here: the first control gets 100 and the
// third gets 102. WM_COMMAND carries the identifier in LOWORD(wParam), and ControlById maps it
// back to the record.
constexpr int firstControlId = 100;

// There is at most one main window. It is set before the controls are created and cleared before
// DestroyWindow, and every procedure, lookup and the message loop go by this pointer.
MainWindowRecord* currentWindow = nullptr;

// Linear search over the window's controls; null when no control has that identifier.
ControlRecord* ControlById(MainWindowRecord* window, int id) {
    for (ControlRecord* control : window->controls) {
        if (control->id == id) {
            return control;
        }
    }
    return nullptr;
}

// The window moved to a screen of another DPI (or the user changed the scaling): the controls keep
// their layout places at the new scale, and the window takes the rectangle the system suggests,
// whose size change lets the anchored controls follow.
void RescaleForDpi(MainWindowRecord* window, UINT dpi, const RECT& suggested) {
    // The old DPI is kept because the control's present screen rectangle was scaled for it and
    // must be turned back into layout pixels before it is rescaled.
    const UINT old = window->dpi;
    window->dpi = dpi;
    for (ControlRecord* control : window->controls) {
        RECT place;
        // A control whose window could not be created, or whose rectangle cannot be read, keeps no
        // place and is skipped.
        if (control->window == nullptr || !GetWindowRect(control->window, &place)) {
            continue;
        }
        // GetWindowRect gives screen coordinates; mapping its two corners into the main window's
        // client area gives the place the child was created at.
        MapWindowPoints(nullptr, window->window, reinterpret_cast<POINT*>(&place), 2);
        RECT layout = ToLayoutRect(place, old);
        // A drop-down box's window reads back as the closed box; its window height is the list's.
        int height = ToScreenPixels(control->layout.kind == ControlKind::EditableCombo
                                        ? comboListReach
                                        : int(layout.bottom - layout.top),
                                    dpi);
        SetWindowPos(control->window, nullptr, ToScreenPixels(int(layout.left), dpi),
                     ToScreenPixels(int(layout.top), dpi),
                     ToScreenPixels(int(layout.right - layout.left), dpi), height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        // The fonts were made for the old DPI, so they are remade only after the control has its
        // new size.
        if (control->layout.kind == ControlKind::TransparentLabel) {
            SetLabelFontForDpi(control, dpi);
        } else if (control->layout.kind == ControlKind::EditableCombo) {
            SetComboFontForDpi(control, dpi);
        }
    }
    SetWindowPos(window->window, nullptr, suggested.left, suggested.top,
                 suggested.right - suggested.left, suggested.bottom - suggested.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(window->window, nullptr, TRUE);
}

LRESULT CALLBACK MainWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MainWindowRecord* window = currentWindow;
    // Messages sent during CreateWindowExW, before currentWindow is set, and any after the close
    // has cleared it, get default handling only.
    if (window == nullptr || window->window != hwnd) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    switch (message) {
        case WM_CLOSE:
            // Returning without DefWindowProc keeps the system from destroying the window itself,
            // so the close always runs the destroying handler and the dispatch shutdown first.
            CloseMainWindowNow(window);
            return 0;
        case WM_DPICHANGED:
            // HIWORD(wParam) is the new vertical DPI, and lParam points to the rectangle the
            // system suggests for it.
            RescaleForDpi(window, HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_COMMAND:
            if (HIWORD(wParam) == CBN_SELENDOK) {
                // The box's identifier travels in wParam, so pickMessage can find the record once
                // the edit field holds the picked text.
                PostMessageW(hwnd, pickMessage, LOWORD(wParam), 0);
            }
            return 0;
        case pickMessage: {
            ControlRecord* control = ControlById(window, int(wParam));
            // A pick on a box that was disabled before the posted message arrived raises no event.
            if (control != nullptr && IsWindowEnabled(control->window)) {
                RaisePick(window, control);
            }
            return 0;
        }
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

bool RegisterMainWindowClass() {
    static bool registered = false;
    // Only a successful registration is remembered, so a failed one is tried again on the next
    // call.
    if (registered) {
        return true;
    }
    WNDCLASSW windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    // The program's own icon (resource 1, which Explorer shows for the .exe too) in the caption
    // and the taskbar; the system's for a build without resources.
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(1));
    // LoadIconW returns null when the module has no resource 1.
    if (windowClass.hIcon == nullptr) {
        windowClass.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    }
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = mainWindowClass;
    registered = RegisterClassW(&windowClass) != 0;
    return registered;
}

// Layout colours are 0xRRGGBB, while COLORREF holds red in its low byte: 0x336699 becomes
// RGB(0x33, 0x66, 0x99).
COLORREF ToColorRef(std::uint32_t rgb) {
    return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

// IsChild also covers deeper descendants, such as a window inside a control, so keys typed there
// count as the main window's.
bool IsOurs(MainWindowRecord* window, HWND target) {
    return window != nullptr && target != nullptr &&
           (target == window->window || IsChild(window->window, target));
}

// Leaves minimised and maximised: a window minimised from maximised restores to maximised first.
void RestoreToNormal(HWND window) {
    // Each SW_RESTORE removes one state, minimised and then maximised; the cap of three rounds
    // keeps the loop finite.
    for (int round = 0; round < 3 && (IsIconic(window) || IsZoomed(window)); ++round) {
        ShowWindow(window, SW_RESTORE);
    }
    ShowWindow(window, SW_SHOWNORMAL);
}

void ApplyDisplayState(MainWindowRecord* window, int state) {
    HWND hwnd = window->window;
    switch (state) {
        case DisplayMinimised:
            ShowWindow(hwnd, SW_MINIMIZE);
            return;
        case DisplayMaximised:
            // A minimised window is restored before it is maximised.
            if (IsIconic(hwnd)) {
                ShowWindow(hwnd, SW_RESTORE);
            }
            ShowWindow(hwnd, SW_MAXIMIZE);
            return;
        default:
            RestoreToNormal(hwnd);
            break;
    }
    // Only DisplayNormalCentred goes on to centring; plain normal ends after the restore.
    if (state != DisplayNormalCentred) {
        return;
    }
    RECT outer;
    GetWindowRect(hwnd, &outer);
    int width = outer.right - outer.left;
    int height = outer.bottom - outer.top;
    // Centred on the primary screen: a 1920-pixel screen and an 800-pixel window give left = 560.
    int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    // The move is skipped when the window already sits at the centre.
    if (outer.left != left || outer.top != top) {
        SetWindowPos(hwnd, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

}  // namespace

// Null unless set. PumpOneMessage clears it before calling it, so the report runs at most once.
void (*firstPaintReport)() = nullptr;

MainWindowRecord* CurrentMainWindow() {
    return currentWindow;
}

// Records whose window is null (creation failed, or the window was closed) are never returned.
// With duplicate names the first in layout order wins.
ControlRecord* FindControl(const Text& name) {
    if (currentWindow == nullptr) {
        return nullptr;
    }
    for (ControlRecord* control : currentWindow->controls) {
        if (control->layout.name == name && control->window != nullptr) {
            return control;
        }
    }
    return nullptr;
}

ControlRecord* FindControl(const Text& name, ControlKind kind) {
    ControlRecord* control = FindControl(name);
    // A name that belongs to a control of another kind gives null, so callers act only on the kind
    // they expect.
    return control != nullptr && control->layout.kind == kind ? control : nullptr;
}

HWND CreateControlWindow(ControlRecord* control, HWND parent, const wchar_t* windowClass,
                         const std::wstring& text, DWORD style, int height) {
    const ControlLayout& layout = control->layout;
    const UINT dpi = WindowDpi(parent);
    // For a child window the menu argument is its identifier, which WM_COMMAND reports back.
    return CreateWindowExW(0, windowClass, text.c_str(), style, ToScreenPixels(layout.left, dpi),
                           ToScreenPixels(layout.top, dpi), ToScreenPixels(layout.width, dpi),
                           ToScreenPixels(height, dpi), parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(control->id)),
                           GetModuleHandleW(nullptr), nullptr);
}

Text ReadWindowText(HWND window) {
    // GetWindowTextLengthW may report more than GetWindowTextW copies. The buffer has room for the
    // terminator, and the string is cut to the copied count: "Hello" gives length 5, a buffer of
    // 6, and a string of 5.
    const int length = GetWindowTextLengthW(window);
    std::wstring text(std::size_t(std::max(length, 0)) + 1, L'\0');
    text.resize(std::size_t(std::max(GetWindowTextW(window, text.data(), length + 1), 0)));
    return ReadBackGbk(text);
}

void RaisePick(MainWindowRecord* window, ControlRecord* control) {
    // Counted even when there is no handler, so tests can wait on picks alone.
    window->picksRaised++;
    if (control->layout.onListItemSelected != nullptr) {
        control->layout.onListItemSelected();
    }
}

// The close button, Close in the system menu, Alt+F4 and Esc all end here.
void CloseMainWindowNow(MainWindowRecord* window) {
    // Stops a second close, for example a WM_CLOSE caused by the destroying handler, and ignores a
    // record that is no longer the current window.
    if (window == nullptr || window->closing || currentWindow != window) {
        return;
    }
    window->closing = true;
    // The handler runs while the window and its controls still exist, before dispatch is closed.
    if (window->layout.onDestroying != nullptr) {
        window->layout.onDestroying();
    }
    // Dispatch is closed before any browser or window is destroyed.
    CloseUiDispatch();
    for (ControlRecord* control : window->controls) {
        if (control->browser != nullptr) {
            DestroyBrowser(control);
        }
    }
    // Cleared before DestroyWindow: the messages of the destruction get default handling,
    // FindControl finds nothing, and RunMessageLoop ends on its next test.
    currentWindow = nullptr;
    DestroyWindow(window->window);
    // Fonts are deleted only after DestroyWindow, because the controls may paint with them until
    // they are gone.
    for (ControlRecord* control : window->controls) {
        control->window = nullptr;
        if (control->font != nullptr) {
            DeleteObject(control->font);
            control->font = nullptr;
        }
    }
    window->window = nullptr;
}

namespace {

// Esc on an open drop-down list takes back the list only, as on Linux; the window stays.
bool CloseDroppedList(MainWindowRecord* window) {
    // Only the first dropped list found is closed, and the key is spent on it.
    for (ControlRecord* control : window->controls) {
        if (control->layout.kind == ControlKind::EditableCombo && control->window != nullptr &&
            SendMessageW(control->window, CB_GETDROPPEDSTATE, 0, 0) != 0) {
            SendMessageW(control->window, CB_SHOWDROPDOWN, FALSE, 0);
            return true;
        }
    }
    return false;
}

}  // namespace

bool PumpOneMessage() {
    MSG message;
    // Does not block; false tells RunMessageLoop to wait for input.
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        return false;
    }
    // Taken before dispatch, because handling this message may close the window and clear
    // currentWindow.
    MainWindowRecord* window = currentWindow;
    if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE &&
        IsOurs(window, message.hwnd)) {
        // Esc on our windows is never dispatched: it closes a list or the window.
        if (!CloseDroppedList(window)) {
            CloseMainWindowNow(window);
        }
        return true;
    }
    // Tab and Shift+Tab move among the Tab stops, as in a dialog.
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && IsOurs(window, message.hwnd) &&
        IsDialogMessageW(window->window, &message)) {
        return true;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
    if (message.message == WM_PAINT && firstPaintReport != nullptr && window != nullptr &&
        message.hwnd == window->window) {
        void (*report)() = firstPaintReport;
        firstPaintReport = nullptr;
        report();
    }
    return true;
}

bool UiInitialise() {
    // Only full success is remembered, so a failed start can be tried again.
    static bool initialised = false;
    if (initialised) {
        return true;
    }
    // The browser control is an apartment-threaded OLE object: the UI thread hosts it.
    if (FAILED(OleInitialize(nullptr))) {
        return false;
    }
    RecordUiThread();
    // The class is registered only once the calling thread has been recorded and is seen as the UI
    // thread.
    if (!OnUiThread() || !RegisterMainWindowClass()) {
        return false;
    }
    ChooseBrowserDocumentMode();
    initialised = true;
    // Dispatch opens only after every start-up step has succeeded.
    OpenUiDispatch();
    return true;
}

bool CreateMainWindow(const WindowLayout& layout) {
    // Only the UI thread can create a window, and only while none exists.
    if (!OnUiThread() || currentWindow != nullptr) {
        return false;
    }
    // Opened again here because closing an earlier main window closed dispatch.
    OpenUiDispatch();
    auto* window = new MainWindowRecord();
    window->layout = layout;
    // The record owns the brush; it is deleted here when window creation fails.
    window->background = CreateSolidBrush(ToColorRef(layout.background));
    // Made on the primary screen, whose DPI is the system's.
    const UINT dpi = SystemDpi();
    int width = ToScreenPixels(layout.outerWidth, dpi);
    int height = ToScreenPixels(layout.outerHeight, dpi);
    // A window larger than the screen gets a negative left or top and overhangs both sides.
    int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    HWND hwnd = CreateWindowExW(0, mainWindowClass, ShownWide(layout.caption).c_str(),
                                WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, left, top, width, height,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (hwnd == nullptr) {
        DeleteObject(window->background);
        delete window;
        return false;
    }
    window->window = hwnd;
    window->dpi = WindowDpi(hwnd);
    // The brush goes on the class, and the labels read it from their parent's class to paint their
    // background.
    SetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND, reinterpret_cast<LONG_PTR>(window->background));
    // Set before the controls are made, so messages they send during creation reach
    // MainWindowProcedure and FindControl can see them.
    currentWindow = window;
    int id = firstControlId;
    for (const ControlLayout& controlLayout : layout.controls) {
        auto* control = new ControlRecord();
        control->layout = controlLayout;
        control->id = id++;
        switch (controlLayout.kind) {
            case ControlKind::TransparentLabel:
                control->window = CreateLabel(control, hwnd);
                break;
            case ControlKind::EditableCombo:
                control->window = CreateCombo(control, hwnd);
                break;
            case ControlKind::BrowserView:
                control->window = CreateBrowser(control, hwnd);
                break;
        }
        // Kept even when its window failed, so identifiers stay in layout order; FindControl
        // passes over such records.
        window->controls.push_back(control);
        if (control->window == nullptr) {
            continue;
        }
        // SW_SHOWNA shows the control without activating it; hidden controls start hidden.
        EnableWindow(control->window, controlLayout.enabled);
        ShowWindow(control->window, controlLayout.visible ? SW_SHOWNA : SW_HIDE);
    }
    return RunCreationHandler(currentWindow, window);
}

void ShowMainWindow() {
    MainWindowRecord* window = TakeFirstShow(currentWindow);
    if (window == nullptr) {
        return;
    }
    // A state set before the first show is applied here; any state but maximised or minimised
    // shows the window normally, at the place it was created.
    int command = window->recordedState == DisplayMaximised   ? SW_SHOWMAXIMIZED
                  : window->recordedState == DisplayMinimised ? SW_SHOWMINIMIZED
                                                              : SW_SHOWNORMAL;
    ShowWindow(window->window, command);
    UpdateWindow(window->window);
}

void RunMessageLoop() {
    MainWindowRecord* window = currentWindow;
    if (!OnUiThread() || window == nullptr) {
        return;
    }
    // Ends once a close clears currentWindow or replaces it. WaitMessage sleeps until new input,
    // which WakeUiThread's WM_NULL provides after a close.
    while (currentWindow == window) {
        if (!PumpOneMessage()) {
            WaitMessage();
        }
    }
}

bool MainWindowExists() {
    bool exists = false;
    // Stays false when the lambda finds no main window.
    RunOnUiThread([&] { exists = currentWindow != nullptr; });
    return exists;
}

void SetCaption(const Text& caption) {
    RunOnUiThread([&] {
        if (currentWindow != nullptr) {
            SetWindowTextW(currentWindow->window, ShownWide(caption).c_str());
        }
    });
}

Text ReadCaption() {
    Text caption;
    RunOnUiThread([&] {
        if (currentWindow != nullptr) {
            caption = ReadWindowText(currentWindow->window);
        }
    });
    return caption;
}

int ReadDisplayState() {
    int state = DisplayNormal;
    RunOnUiThread([&] {
        // Until the first show this reports DisplayNormal, whatever state was recorded.
        if (currentWindow != nullptr && currentWindow->shown) {
            HWND hwnd = currentWindow->window;
            state = IsIconic(hwnd)   ? DisplayMinimised
                    : IsZoomed(hwnd) ? DisplayMaximised
                                     : DisplayNormal;
        }
    });
    return state;
}

void SetDisplayState(int state) {
    RunOnUiThread([&] {
        MainWindowRecord* window = currentWindow;
        if (window == nullptr) {
            return;
        }
        // Out-of-range values take the nearest end of the range.
        int clamped = std::clamp(state, int(DisplayNormal), int(DisplayMaximised));
        // Recorded even before the first show, so ShowMainWindow can apply it.
        window->recordedState = clamped;
        if (window->shown) {
            ApplyDisplayState(window, clamped);
        }
    });
}

NativeWindow MainWindowHandle() {
    NativeWindow handle = 0;
    RunOnUiThread([&] {
        if (currentWindow != nullptr) {
            handle = ToNative(currentWindow->window);
        }
    });
    return handle;
}

NativeWindow ControlHandle(const Text& controlName) {
    NativeWindow handle = 0;
    WithControl(controlName, [&](ControlRecord* control) { handle = ToNative(control->window); });
    return handle;
}

void ControlSetEnabled(const Text& controlName, bool enabled) {
    WithControl(controlName, [&](ControlRecord* control) {
        // The layout's flag is kept in step with the window's.
        control->layout.enabled = enabled;
        EnableWindow(control->window, enabled);
    });
}

bool ControlIsEnabled(const Text& controlName) {
    bool enabled = false;
    WithControl(controlName,
                [&](ControlRecord* control) { enabled = IsWindowEnabled(control->window) != 0; });
    return enabled;
}

Text FocusedControl() {
    Text name;
    RunOnUiThread([&] {
        MainWindowRecord* window = CurrentMainWindow();
        HWND focus = GetFocus();
        if (window == nullptr || focus == nullptr) {
            return;
        }
        // No early exit: the last matching control wins, and focus held by a control's child, such
        // as a box's edit field, counts as that control's.
        for (ControlRecord* control : window->controls) {
            if (control->window != nullptr &&
                (focus == control->window || IsChild(control->window, focus))) {
                name = control->layout.name;
            }
        }
    });
    return name;
}

// SetFocus would activate the window, so an inactive one keeps what it had.
void ControlTakeFocus(const Text& controlName) {
    WithControl(controlName, [&](ControlRecord* control) {
        MainWindowRecord* window = CurrentMainWindow();
        if (window != nullptr && GetActiveWindow() == window->window) {
            SetFocus(control->window);
        }
    });
}

void ControlSetVisible(const Text& controlName, bool visible) {
    WithControl(controlName, [&](ControlRecord* control) {
        // SW_SHOWNA shows the control without activating it or moving focus.
        ShowWindow(control->window, visible ? SW_SHOWNA : SW_HIDE);
    });
}

// The control's own flag: a control of a minimised or not yet shown window is still visible.
bool ControlIsVisible(const Text& controlName) {
    bool visible = false;
    WithControl(controlName, [&](ControlRecord* control) {
        visible = (GetWindowLongPtrW(control->window, GWL_STYLE) & WS_VISIBLE) != 0;
    });
    return visible;
}
