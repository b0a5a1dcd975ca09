// Transparent labels: one line of text painted twice (white at +1,+1, then its colour) with a
// transparent background, over the window's own background colour.
#include "platform/win32/dpi.h"
#include "platform/win32/ui_internal.h"

namespace {

constexpr wchar_t labelClass[] = L"LanchuanLabel";

COLORREF ToColorRef(std::uint32_t rgb) {
    return RGB((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

void PaintLabel(HWND window, ControlRecord* control) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT area;
    GetClientRect(window, &area);
    // The window's background is one solid colour: painting it here is what shows through, and
    // it wipes the old text when the text changes.
    HWND parent = GetParent(window);
    auto background = reinterpret_cast<HBRUSH>(GetClassLongPtrW(parent, GCLP_HBRBACKGROUND));
    if (background != nullptr) {
        FillRect(dc, &area, background);
    }
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(dc, control->font);
    const UINT format = DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX;
    const std::wstring text = ShownWide(control->labelText);
    const int offset = ToScreenPixels(1, WindowDpi(window));
    RECT shadow = area;
    OffsetRect(&shadow, offset, offset);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawTextW(dc, text.c_str(), int(text.size()), &shadow, format);
    SetTextColor(dc, ToColorRef(control->layout.textColour));
    DrawTextW(dc, text.c_str(), int(text.size()), &area, format);
    SelectObject(dc, oldFont);
    EndPaint(window, &paint);
}

LRESULT CALLBACK LabelProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* control = reinterpret_cast<ControlRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case WM_NCHITTEST:
            return HTTRANSPARENT;  // labels take no input
        case WM_ERASEBKGND:
            return 1;
        case WM_GETFONT:  // for tools that read the control's text as it is shown
            return control != nullptr ? reinterpret_cast<LRESULT>(control->font) : 0;
        case WM_PAINT:
            if (control != nullptr) {
                PaintLabel(window, control);
                return 0;
            }
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

HWND CreateLabel(ControlRecord* control, HWND parent) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = LabelProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.lpszClassName = labelClass;
        registered = RegisterClassW(&windowClass) != 0;
    }
    const ControlLayout& layout = control->layout;
    control->labelText = layout.text;
    SetLabelFontForDpi(control, WindowDpi(parent));
    HWND window = CreateControlWindow(control, parent, labelClass, ShownWide(layout.text), WS_CHILD,
                                      layout.height);
    if (window != nullptr) {
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
    }
    return window;
}

void SetLabelFontForDpi(ControlRecord* control, UINT dpi) {
    const ControlLayout& layout = control->layout;
    if (control->font != nullptr) {
        DeleteObject(control->font);
        control->font = nullptr;
    }
    if (layout.fontName.empty()) {
        // The painting's own font is the system's, made for the system's DPI.
        if (dpi != SystemDpi()) {
            control->font = CreateStockFontForDpi(SYSTEM_FONT, dpi);
        }
        return;
    }
    // A negative height asks for that character height, as the layout gives it.
    control->font = CreateFontW(-ToScreenPixels(layout.fontHeight, dpi), 0, 0, 0,
                                layout.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                                GB2312_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                DEFAULT_QUALITY, DEFAULT_PITCH, ShownWide(layout.fontName).c_str());
}

void LabelSetText(const Text& controlName, const Text& text) {
    RunOnUiThread([&] {
        if (ControlRecord* control = FindControl(controlName, ControlKind::TransparentLabel)) {
            control->labelText = text;
            // The window text is what screen readers read.
            SetWindowTextW(control->window, ShownWide(text).c_str());
            InvalidateRect(control->window, nullptr, TRUE);
        }
    });
}

Text LabelReadText(const Text& controlName) {
    Text text;
    RunOnUiThread([&] {
        if (ControlRecord* control = FindControl(controlName, ControlKind::TransparentLabel)) {
            text = control->labelText;
        }
    });
    return text;
}
