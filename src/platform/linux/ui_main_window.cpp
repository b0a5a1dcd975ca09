// The main window's life cycle: creation from its layout, first show, caption, close and loop.
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/common/main_window_steps.h"
#include "platform/linux/ui_internal.h"

namespace {

MainWindowRecord* currentWindow = nullptr;
void (*browserLoadWatcher)(ControlRecord*) = nullptr;

void CentreOnScreen(MainWindowRecord* window, int outerWidth, int outerHeight) {
    int screenWidth = 0;
    int screenHeight = 0;
    ScreenSize(&screenWidth, &screenHeight);
    gtk_window_move(GTK_WINDOW(window->native->widget), (screenWidth - outerWidth) / 2,
                    (screenHeight - outerHeight) / 2);
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    CloseMainWindowNow(static_cast<MainWindowRecord*>(data));
    return TRUE;
}

// The layout's pixels are at 96 dpi. With larger desktop text (gtk-xft-dpi, GDK_DPI_SCALE) the
// texts grow, so places and sizes grow with them, or the boxes' text would not fit and the
// labels would run into the boxes. At 96 dpi nothing changes.
WindowLayout ScaledLayout(WindowLayout layout, double scale) {
    if (std::abs(scale - 1) < 0.01) {
        return layout;
    }
    auto grow = [scale](int& pixels) { pixels = int(std::lround(pixels * scale)); };
    grow(layout.outerWidth);
    grow(layout.outerHeight);
    for (ControlLayout& control : layout.controls) {
        grow(control.left);
        grow(control.top);
        grow(control.width);
        grow(control.height);
    }
    return layout;
}

gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    if (event->keyval == GDK_KEY_Escape) {
        CloseMainWindowNow(static_cast<MainWindowRecord*>(data));
        return TRUE;
    }
    return FALSE;
}

}  // namespace

void ScreenSize(int* width, int* height) {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (monitor == nullptr && display != nullptr) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    GdkRectangle area = {0, 0, 0, 0};
    if (monitor != nullptr) {
        gdk_monitor_get_geometry(monitor, &area);
    }
    *width = area.width;
    *height = area.height;
}

// The close button, Close in the window menu, Alt+F4 and Esc all end here.
void CloseMainWindowNow(MainWindowRecord* window) {
    if (window == nullptr || window->closing || currentWindow != window) {
        return;
    }
    window->closing = true;
    if (window->layout.onDestroying != nullptr) {
        window->layout.onDestroying();
    }
    CloseUiDispatch();
    NativeRecord* native = window->native;
    native->alive = false;
    for (ControlRecord* control : window->controls) {
        control->native->alive = false;
        if (control->menu != nullptr) {
            gtk_widget_destroy(control->menu);
        }
    }
    currentWindow = nullptr;
    gtk_widget_destroy(native->widget);
    native->widget = nullptr;
    native->client = nullptr;
    for (ControlRecord* control : window->controls) {
        control->native->widget = nullptr;
        control->outer = control->entry = control->button = control->menu = nullptr;
        control->view = nullptr;
    }
    if (window->loop != nullptr && g_main_loop_is_running(window->loop)) {
        g_main_loop_quit(window->loop);
    }
}

void KeepFirstRowVisible(ControlRecord* view, int firstRowBottom) {
    MainWindowRecord* window = currentWindow;
    if (window == nullptr || firstRowBottom <= 0 || window->native->widget == nullptr) {
        return;
    }
    // The boxes' right edge and left margin, across; down, the view's top, the row, a scroll
    // bar's room and the margin the view keeps below it.
    int right = 0;
    int left = view->layout.left;
    for (ControlRecord* control : window->controls) {
        if (control->layout.kind == ControlKind::EditableCombo) {
            right = std::max(right, control->layout.left + control->layout.width);
            left = std::min(left, control->layout.left);
        }
    }
    // The margin below the view as laid out: the view follows the window's edges, and its
    // record is in flux while the window is first mapped.
    const int bottomMargin =
        std::max(window->native->height - view->layout.top - view->layout.height, 0);
    int scrollBar = 0;
    if (GtkWidget* bar = gtk_scrolled_window_get_hscrollbar(GTK_SCROLLED_WINDOW(view->outer))) {
        gtk_widget_get_preferred_height(bar, nullptr, &scrollBar);
    }
    GdkGeometry geometry{};
    geometry.min_width = right + left;
    geometry.min_height = view->layout.top + firstRowBottom + scrollBar + bottomMargin;
    if (geometry.min_width == window->minWidth && geometry.min_height == window->minHeight) {
        return;  // every resize lays the page out again
    }
    window->minWidth = geometry.min_width;
    window->minHeight = geometry.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window->native->widget), nullptr, &geometry,
                                  GDK_HINT_MIN_SIZE);
}

void NoteBrowserLoadFinished(ControlRecord* control) {
    control->loadsFinished++;
    if (browserLoadWatcher != nullptr) {
        browserLoadWatcher(control);
    }
}

void SetBrowserLoadWatcher(void (*watcher)(ControlRecord* control)) {
    browserLoadWatcher = watcher;
}

MainWindowRecord* CurrentMainWindow() {
    return currentWindow;
}

void SetCurrentMainWindow(MainWindowRecord* window) {
    currentWindow = window;
}

ControlRecord* FindControl(const Text& name) {
    if (currentWindow == nullptr) {
        return nullptr;
    }
    for (ControlRecord* control : currentWindow->controls) {
        if (control->layout.name == name && control->native->alive) {
            return control;
        }
    }
    return nullptr;
}

ControlRecord* FindControl(const Text& name, ControlKind kind) {
    ControlRecord* control = FindControl(name);
    return control != nullptr && control->layout.kind == kind ? control : nullptr;
}

bool UiInitialise() {
    static bool initialised = false;
    if (initialised) {
        return true;
    }
    // Blocks of 256 KB and more (a big page's body, its text, its cut) get pages of their own
    // and give them back when freed. By default glibc raises this threshold each time such a
    // block is freed, so later big blocks came from the heap, and a 10 MB page left some 40 MB
    // there for good.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // Native window handles, positions and frames are X11 notions.
    gdk_set_allowed_backends("x11");
    // Nothing here draws with OpenGL, yet GDK's first probe for it loads Mesa and LLVM: some
    // 50 MB and a slower first forecast. A user's own GDK_GL is kept.
    setenv("GDK_GL", "disable", 0);
    if (!gtk_init_check(nullptr, nullptr)) {
        return false;
    }
    initialised = true;
    RecordUiThread();
    OpenUiDispatch();
    return true;
}

bool CreateMainWindow(const WindowLayout& givenLayout) {
    if (!OnUiThread() || currentWindow != nullptr) {
        return false;
    }
    OpenUiDispatch();
    const WindowLayout layout = ScaledLayout(givenLayout, TextScale());
    auto* window = new MainWindowRecord();
    window->layout = layout;
    window->loop = g_main_loop_new(nullptr, FALSE);
    InstallStyle(layout.background);

    NativeRecord* native = NewNativeRecord(true, 0);
    window->native = native;
    native->widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* gtkWindow = GTK_WINDOW(native->widget);
    gtk_style_context_add_class(gtk_widget_get_style_context(native->widget), "lanchuan");
    gtk_window_set_title(gtkWindow, GbkToUtf8(layout.caption).c_str());
    SetWindowIcons(gtkWindow);
    native->client = gtk_layout_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(native->widget), native->client);

    ReadFrameExtents(native);
    native->width = std::max(layout.outerWidth - native->frameLeft - native->frameRight, 1);
    native->height = std::max(layout.outerHeight - native->frameTop - native->frameBottom, 1);
    gtk_window_set_default_size(gtkWindow, native->width, native->height);
    CentreOnScreen(window, layout.outerWidth, layout.outerHeight);

    std::vector<GtkWidget*> focusChain;
    for (const ControlLayout& controlLayout : layout.controls) {
        auto* control = new ControlRecord();
        control->layout = controlLayout;
        control->native = NewNativeRecord(false, native->handle);
        switch (controlLayout.kind) {
            case ControlKind::TransparentLabel:
                control->outer = CreateLabel(control);
                break;
            case ControlKind::EditableCombo:
                control->outer = CreateCombo(control);
                break;
            case ControlKind::BrowserView:
                control->outer = CreateBrowser(control);
                break;
        }
        control->native->widget = control->outer;
        gtk_layout_put(GTK_LAYOUT(native->client), control->outer, controlLayout.left,
                       controlLayout.top);
        PlaceChild(control->native, controlLayout.left, controlLayout.top, controlLayout.width,
                   controlLayout.height);
        gtk_widget_set_sensitive(control->outer, controlLayout.enabled);
        gtk_widget_set_visible(control->outer, controlLayout.visible);
        if (controlLayout.tabStop) {
            focusChain.push_back(control->outer);
        }
        window->controls.push_back(control);
    }
    GList* chain = nullptr;
    for (GtkWidget* widget : focusChain) {
        chain = g_list_append(chain, widget);
    }
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_container_set_focus_chain(GTK_CONTAINER(native->client), chain);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_list_free(chain);
    LinkLabels(window);
    gtk_widget_show(native->client);

    g_signal_connect(native->widget, "delete-event", G_CALLBACK(OnDelete), window);
    g_signal_connect(native->widget, "key-press-event", G_CALLBACK(OnKeyPress), window);
    WatchTopLevel(native);
    currentWindow = window;
    return RunCreationHandler(currentWindow, window);
}

void ShowMainWindow() {
    MainWindowRecord* window = TakeFirstShow(currentWindow);
    if (window == nullptr) {
        return;
    }
    GtkWindow* gtkWindow = GTK_WINDOW(window->native->widget);
    if (window->recordedState == DisplayMaximised) {
        gtk_window_maximize(gtkWindow);
    } else if (window->recordedState == DisplayMinimised) {
        gtk_window_iconify(gtkWindow);
    }
    gtk_widget_show(window->native->widget);
    // GTK gives a shown window its first focusable widget: with the boxes still disabled, that is
    // the browser view. As on Windows the focus stays nowhere until the first query gives the
    // boxes back and hands it to the city box.
    gtk_window_set_focus(gtkWindow, nullptr);
}

void RunMessageLoop() {
    MainWindowRecord* window = currentWindow;
    if (!OnUiThread() || window == nullptr) {
        return;
    }
    g_main_loop_run(window->loop);
}

bool MainWindowExists() {
    bool exists = false;
    RunOnUiThread([&] { exists = currentWindow != nullptr; });
    return exists;
}

void SetCaption(const Text& caption) {
    RunOnUiThread([&] {
        if (currentWindow != nullptr) {
            gtk_window_set_title(GTK_WINDOW(currentWindow->native->widget),
                                 GbkToUtf8(caption).c_str());
        }
    });
}

Text ReadCaption() {
    Text caption;
    RunOnUiThread([&] {
        if (currentWindow != nullptr) {
            caption = Utf8ToGbk(gtk_window_get_title(GTK_WINDOW(currentWindow->native->widget)));
        }
    });
    return caption;
}

NativeWindow MainWindowHandle() {
    NativeWindow handle = 0;
    RunOnUiThread([&] {
        if (currentWindow != nullptr) {
            handle = currentWindow->native->handle;
        }
    });
    return handle;
}

NativeWindow ControlHandle(const Text& controlName) {
    NativeWindow handle = 0;
    WithControl(controlName, [&](ControlRecord* control) { handle = control->native->handle; });
    return handle;
}

void ControlSetEnabled(const Text& controlName, bool enabled) {
    WithControl(controlName, [&](ControlRecord* control) {
        control->layout.enabled = enabled;
        gtk_widget_set_sensitive(control->outer, enabled);
    });
}

bool ControlIsEnabled(const Text& controlName) {
    bool enabled = false;
    WithControl(controlName, [&](ControlRecord* control) {
        enabled = gtk_widget_get_sensitive(control->outer);
    });
    return enabled;
}

Text FocusedControl() {
    Text name;
    RunOnUiThread([&] {
        MainWindowRecord* currentWindow = CurrentMainWindow();
        if (currentWindow == nullptr) {
            return;
        }
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(currentWindow->native->widget));
        for (ControlRecord* control : currentWindow->controls) {
            if (focus != nullptr &&
                (focus == control->outer || gtk_widget_is_ancestor(focus, control->outer))) {
                name = control->layout.name;
            }
        }
    });
    return name;
}

void ControlTakeFocus(const Text& controlName) {
    WithControl(controlName, [&](ControlRecord* control) {
        if (control->entry != nullptr) {
            gtk_widget_grab_focus(control->entry);
        } else if (control->view != nullptr) {
            gtk_widget_grab_focus(control->view);
        } else {
            gtk_widget_grab_focus(control->outer);
        }
    });
}

void ControlSetVisible(const Text& controlName, bool visible) {
    WithControl(controlName,
                [&](ControlRecord* control) { gtk_widget_set_visible(control->outer, visible); });
}

bool ControlIsVisible(const Text& controlName) {
    bool visible = false;
    WithControl(controlName,
                [&](ControlRecord* control) { visible = gtk_widget_get_visible(control->outer); });
    return visible;
}
