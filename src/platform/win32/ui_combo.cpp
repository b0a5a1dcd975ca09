// Editable drop-down combo boxes over the system COMBOBOX class. A pick from the list reaches the
// handler through CBN_SELENDOK (ui_main_window.cpp); CB_SETCURSEL raises nothing.
#include <algorithm>

#include "platform/win32/dpi.h"
#include "platform/win32/ui_internal.h"

namespace {

template <typename Work>
void WithCombo(const Text& controlName, Work work) {
    RunOnUiThread([&] {
        if (ControlRecord* control = FindControl(controlName, ControlKind::EditableCombo)) {
            work(control->window);
        }
    });
}

}  // namespace

HWND CreateCombo(ControlRecord* control, HWND parent) {
    const ControlLayout& layout = control->layout;
    DWORD style = WS_CHILD | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL;
    if (layout.tabStop) {
        style |= WS_TABSTOP;
    }
    HWND window = CreateControlWindow(control, parent, L"COMBOBOX", L"", style, comboListReach);
    if (window == nullptr) {
        return nullptr;
    }
    control->window = window;
    SetComboFontForDpi(control, WindowDpi(parent));
    return window;
}

void SetComboFontForDpi(ControlRecord* control, UINT dpi) {
    HWND window = control->window;
    HFONT old = control->font;
    // The stock font is made for the system's DPI; another DPI has a copy made for it.
    control->font = dpi != SystemDpi() ? CreateStockFontForDpi(DEFAULT_GUI_FONT, dpi) : nullptr;
    SendMessageW(window, WM_SETFONT,
                 reinterpret_cast<WPARAM>(control->font != nullptr
                                              ? control->font
                                              : HFONT(GetStockObject(DEFAULT_GUI_FONT))),
                 FALSE);
    if (old != nullptr) {
        DeleteObject(old);
    }
    // The closed box's height follows its font; the selection field is set so that it is the
    // layout's height. What a system adds around the field differs (Wine also reads back two
    // pixels more than was set), so the field is corrected from the measured outer height.
    const int height = ToScreenPixels(control->layout.height, dpi);
    LRESULT fieldHeight = SendMessageW(window, CB_GETITEMHEIGHT, WPARAM(-1), 0);
    for (int round = 0; round < 3 && fieldHeight > 0; ++round) {
        RECT outer;
        GetWindowRect(window, &outer);
        int difference = height - int(outer.bottom - outer.top);
        if (difference == 0) {
            break;
        }
        fieldHeight = std::max<LRESULT>(1, fieldHeight + difference);
        SendMessageW(window, CB_SETITEMHEIGHT, WPARAM(-1), fieldHeight);
    }
}

int ComboAppendEntry(const Text& controlName, const Text& entry) {
    int index = -1;
    WithCombo(controlName, [&](HWND window) {
        LRESULT added = SendMessageW(window, CB_ADDSTRING, 0,
                                     reinterpret_cast<LPARAM>(ShownWide(entry).c_str()));
        index = added >= 0 ? int(added) : -1;
    });
    return index;
}

void ComboRemoveAllEntries(const Text& controlName) {
    WithCombo(controlName, [&](HWND window) {
        SendMessageW(window, CB_SHOWDROPDOWN, FALSE, 0);
        SendMessageW(window, CB_RESETCONTENT, 0, 0);
        SetWindowTextW(window, L"");
    });
}

Text ComboReadText(const Text& controlName) {
    Text text;
    WithCombo(controlName, [&](HWND window) { text = ReadWindowText(window); });
    return text;
}

int ComboReadSelection(const Text& controlName) {
    int selection = -1;
    WithCombo(controlName, [&](HWND window) {
        LRESULT current = SendMessageW(window, CB_GETCURSEL, 0, 0);
        selection = current >= 0 ? int(current) : -1;
    });
    return selection;
}

// CB_SETCURSEL beyond the end returns CB_ERR and keeps the old selection, so the index is
// limited first; -1 clears the selection and the edit field.
void ComboSetSelection(const Text& controlName, int index) {
    WithCombo(controlName, [&](HWND window) {
        int last = int(SendMessageW(window, CB_GETCOUNT, 0, 0)) - 1;
        int clamped = std::clamp(index, -1, std::max(last, -1));
        SendMessageW(window, CB_SETCURSEL, WPARAM(clamped), 0);
        if (clamped < 0) {
            SetWindowTextW(window, L"");
        }
    });
}

int ComboEntryCount(const Text& controlName) {
    int count = 0;
    WithCombo(controlName, [&](HWND window) {
        count = std::max(0, int(SendMessageW(window, CB_GETCOUNT, 0, 0)));
    });
    return count;
}
