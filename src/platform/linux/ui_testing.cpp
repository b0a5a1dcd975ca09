// Test and benchmark entry points of the GTK backend (ui_testing.h): key presses, focus, picks,
// placements, waits on the browser view, plain windows and the start-up reports. Only tests
// and benchmarks link this file's library.
#include <unistd.h>

#include <cstdio>

#include "platform/linux/ui_internal.h"
#include "platform/ui_testing.h"

namespace {

// The first drawing of the main window, once it is done; the handler then removes itself.
gboolean ReportFirstFrame(GtkWidget* widget, cairo_t*, gpointer) {
    // Connected with g_signal_connect_after, so this runs after the window's own draw handlers
    // have painted the frame. The flush sends the line out at once, even when stdout is a pipe
    // that would otherwise hold it in a buffer.
    std::printf("first-frame %lld %d\n", static_cast<long long>(g_get_monotonic_time()),
                static_cast<int>(getpid()));
    std::fflush(stdout);
    // Draw fires on every redraw, so disconnecting here means exactly one first-frame line per
    // call of UiReportFirstFrame. Returning FALSE lets the draw signal carry on to any other
    // handlers.
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(ReportFirstFrame),
                                         nullptr);
    return FALSE;
}

// Waits for the main window at a priority above GTK's redraw, so the report is connected before
// the window's first frame is drawn.
gboolean WatchForMainWindow(gpointer) {
    // Until the main window and its widget exist this returns G_SOURCE_CONTINUE, so the idle
    // source is called again on each main loop iteration; once the handler is connected the source
    // removes itself.
    MainWindowRecord* window = CurrentMainWindow();
    if (window == nullptr || window->native->widget == nullptr) {
        return G_SOURCE_CONTINUE;
    }
    g_signal_connect_after(window->native->widget, "draw", G_CALLBACK(ReportFirstFrame), nullptr);
    return G_SOURCE_REMOVE;
}

// Installed as the browser load watcher; it clears the watcher after printing, so only the first
// finished load is reported.
void ReportForecastShown(ControlRecord*) {
    std::printf("forecast-shown %lld %d\n", static_cast<long long>(g_get_monotonic_time()),
                static_cast<int>(getpid()));
    std::fflush(stdout);
    SetBrowserLoadWatcher(nullptr);
}

}  // namespace

// Off the UI thread this does nothing. The predicate is never true, so PumpUntil runs events until
// the given time is up.
void UiPumpEvents(int milliseconds) {
    if (!OnUiThread()) {
        return;
    }
    PumpUntil([] { return false; }, milliseconds);
}

void UiCloseMainWindow() {
    // When no main window exists, RunOnUiThread runs nothing, so there is nothing to close.
    RunOnUiThread([] { CloseMainWindowNow(CurrentMainWindow()); });
}

void UiFocusControl(const Text& controlName) {
    ControlTakeFocus(controlName);
}

Text UiFocusedControl() {
    return FocusedControl();
}

void UiPressKey(const std::string& keyName, bool alt) {
    // The lambda captures keyName by reference, which works because RunOnUiThread returns only
    // after the work has run.
    RunOnUiThread([&] {
        MainWindowRecord* currentWindow = CurrentMainWindow();
        if (currentWindow == nullptr) {
            return;
        }
        // An unknown X key name gives GDK_KEY_VoidSymbol, and then no event is sent.
        guint keyval = gdk_keyval_from_name(keyName.c_str());
        GdkWindow* target = gtk_widget_get_window(currentWindow->native->widget);
        if (keyval == GDK_KEY_VoidSymbol || target == nullptr) {
            return;
        }
        // Through GDK's event queue, so the key takes the path a typed key takes in GTK.
        GdkDisplay* display = gdk_window_get_display(target);
        GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
        GdkKeymapKey* keys = nullptr;
        gint keyCount = 0;
        // The keymap gives the hardware keycode and group of the first entry for this keyval. A
        // keyval with no entry is sent with keycode 0 and group 0. keys is freed only after both
        // events are built.
        gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                          &keyCount);
        // Each event gets the same fields and differs only in type: a press, then a release.
        for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            // The event holds its own reference to the window, which gdk_event_free drops.
            // gdk_event_put queues a copy, so the original can be freed right away.
            event->key.window = GDK_WINDOW(g_object_ref(target));
            event->key.send_event = TRUE;
            event->key.time = GDK_CURRENT_TIME;
            event->key.keyval = keyval;
            // Alt maps to GDK_MOD1_MASK; no other modifier is ever set.
            event->key.state = alt ? GDK_MOD1_MASK : 0;
            event->key.hardware_keycode = keyCount > 0 ? keys[0].keycode : 0;
            event->key.group = keyCount > 0 ? keys[0].group : 0;
            gdk_event_set_device(event, keyboard);
            gdk_event_put(event);
            gdk_event_free(event);
        }
        g_free(keys);
    });
}

bool UiControlPlacement(const Text& controlName, int* left, int* top, int* width, int* height) {
    // The outputs are zeroed first, so every failing path returns false with 0, 0, 0, 0.
    bool placed = false;
    *left = *top = *width = *height = 0;
    RunOnUiThread([&] {
        MainWindowRecord* currentWindow = CurrentMainWindow();
        ControlRecord* control = FindControl(controlName);
        // A control that is not yet realized has no placement to report.
        if (control == nullptr || !gtk_widget_get_realized(control->outer)) {
            return;
        }
        int x = 0;
        int y = 0;
        GtkWidget* client = currentWindow->native->client;
        // Translating the control's origin into the client widget's coordinates gives its top-left
        // corner within the client area.
        if (!gtk_widget_translate_coordinates(control->outer, client, 0, 0, &x, &y)) {
            return;
        }
        *left = x;
        *top = y;
        *width = gtk_widget_get_allocated_width(control->outer);
        *height = gtk_widget_get_allocated_height(control->outer);
        placed = true;
    });
    return placed;
}

bool ComboListIsOpen(const Text& controlName) {
    bool open = false;
    RunOnUiThread([&] {
        if (ControlRecord* control = FindControl(controlName, ControlKind::EditableCombo)) {
            // The list counts as open while the combo's menu widget is visible.
            open = gtk_widget_get_visible(control->menu);
        }
    });
    return open;
}

bool ComboPickEntry(const Text& controlName, int index) {
    bool picked = false;
    RunOnUiThread([&] {
        ControlRecord* control = FindControl(controlName, ControlKind::EditableCombo);
        // The index is checked against the control's recorded entries. With three entries, index 3
        // or -1 returns false before the list is opened.
        if (control == nullptr || !gtk_widget_is_sensitive(control->outer) || index < 0 ||
            index >= int(control->entries.size())) {
            return;
        }
        // The list is opened first, so the pick takes the same path as a user's click on an open
        // list.
        OpenComboList(control, nullptr);
        GList* items = gtk_container_get_children(GTK_CONTAINER(control->menu));
        // g_list_nth returns null when the menu has fewer children than index + 1; picked then
        // stays false.
        GList* item = g_list_nth(items, index);
        if (item != nullptr) {
            // The final TRUE deactivates the menu after the item is activated, which closes the
            // list.
            gtk_menu_shell_activate_item(GTK_MENU_SHELL(control->menu), GTK_WIDGET(item->data),
                                         TRUE);
            picked = true;
        }
        // g_list_free frees only the list nodes, not the menu items.
        g_list_free(items);
    });
    return picked;
}

int BrowserLoadsFinished(const Text& controlName) {
    int loads = 0;
    RunOnUiThread([&] {
        if (ControlRecord* control = FindControl(controlName, ControlKind::BrowserView)) {
            // The result stays 0 for an unknown name or for a control that is not a browser view.
            loads = control->loadsFinished;
        }
    });
    return loads;
}

std::string BrowserCurrentUri(const Text& controlName) {
    std::string uri;
    RunOnUiThread([&] {
        if (ControlRecord* control = FindControl(controlName, ControlKind::BrowserView)) {
            // A browser view that has no view widget yet reports an empty address.
            uri = control->view != nullptr ? ShownPageUri(control) : "";
        }
    });
    return uri;
}

std::vector<std::string> BrowserLoadedResources(const Text& controlName) {
    std::vector<std::string> resources;
    RunOnUiThread([&] {
        if (ControlRecord* control = FindControl(controlName, ControlKind::BrowserView)) {
            if (control->view != nullptr) {
                resources = LoadedResourcesOf(control);
            }
        }
    });
    return resources;
}

std::vector<int> BrowserLayoutWidths(const Text& controlName) {
    std::vector<int> widths;
    RunOnUiThread([&] {
        if (ControlRecord* control = FindControl(controlName, ControlKind::BrowserView)) {
            // The result is empty when no browser view has this name.
            widths = LayoutWidthsOf(control);
        }
    });
    return widths;
}

OffscreenPage BrowserDrawPageOffscreen(const std::string& bytes, const std::string& folder,
                                       int width, int maxHeight, bool clean, double textScale) {
    OffscreenPage page;
    // Called directly on the calling thread, not through RunOnUiThread. The results arrive through
    // the pointers into page.
    DrawPageOffscreen(bytes, folder, width, maxHeight, clean, textScale, &page.width, &page.height,
                      &page.pixels);
    return page;
}

BrowserPageLayout BrowserReadPageLayout(const Text& controlName) {
    BrowserPageLayout layout;
    RunOnUiThread([&] {
        ControlRecord* control = FindControl(controlName, ControlKind::BrowserView);
        if (control == nullptr || control->view == nullptr) {
            return;
        }
        PageLayoutOf(control, &layout.width, &layout.height, &layout.firstRowBottom);
        // Views are built as a scrolled window whose single child is the viewport. The viewport's
        // allocation is the room left inside the scroll bars.
        GtkScrolledWindow* scroller = GTK_SCROLLED_WINDOW(control->outer);
        GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(scroller));
        layout.viewWidth = gtk_widget_get_allocated_width(viewport);
        layout.viewHeight = gtk_widget_get_allocated_height(viewport);
        // The scrolled window hides an unneeded bar by taking it out of its children's view.
        GtkWidget* vertical = gtk_scrolled_window_get_vscrollbar(scroller);
        GtkWidget* horizontal = gtk_scrolled_window_get_hscrollbar(scroller);
        // A bar counts as shown only when it is both visible and child-visible.
        layout.verticalBar =
            gtk_widget_get_child_visible(vertical) && gtk_widget_get_visible(vertical);
        layout.horizontalBar =
            gtk_widget_get_child_visible(horizontal) && gtk_widget_get_visible(horizontal);
    });
    return layout;
}

bool UiSaveWindowPicture(const std::string& pngPath) {
    bool saved = false;
    RunOnUiThread([&] {
        MainWindowRecord* window = CurrentMainWindow();
        if (window == nullptr || window->native->widget == nullptr) {
            return;
        }
        // The window itself paints the background the labels are drawn over.
        GtkWidget* client = window->native->widget;
        // This uses the whole window widget, not the client, for the reason given above.
        const int width = gtk_widget_get_allocated_width(client);
        const int height = gtk_widget_get_allocated_height(client);
        cairo_surface_t* surface =
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(width, 1), std::max(height, 1));
        cairo_t* cr = cairo_create(surface);
        // gtk_widget_draw renders the widget tree into the surface directly, so the picture does
        // not depend on where the window is on the screen.
        gtk_widget_draw(client, cr);
        cairo_destroy(cr);
        // saved is true only when cairo reports that the PNG file was written.
        saved = cairo_surface_write_to_png(surface, pngPath.c_str()) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
    });
    return saved;
}

bool BrowserWaitLoadsFinished(const Text& controlName, int count, int timeoutMilliseconds) {
    if (OnUiThread()) {
        // On the UI thread, sleeping would stop the very events that finish loads, so PumpUntil
        // runs events while it checks the count.
        return PumpUntil([&] { return BrowserLoadsFinished(controlName) >= count; },
                         timeoutMilliseconds);
    }
    // The deadline is in microseconds. For example, a 2000 ms timeout gives now plus 2,000,000.
    gint64 deadline = g_get_monotonic_time() + gint64(timeoutMilliseconds) * 1000;
    while (BrowserLoadsFinished(controlName) < count) {
        // Without a main window, BrowserLoadsFinished keeps returning 0, so the loop stops early
        // instead of waiting out the deadline.
        if (g_get_monotonic_time() >= deadline || !MainWindowExists()) {
            return false;
        }
        // The count is polled every 10 ms.
        g_usleep(10 * 1000);
    }
    return true;
}

NativeWindow PlatformCreatePlainWindow(NativeWindow parent, int left, int top, int width,
                                       int height) {
    NativeWindow handle = 0;
    RunOnUiThread([&] {
        // Parent 0 makes a top-level window whose client is a GtkLayout. Any other parent gets a
        // GtkDrawingArea placed inside that parent's layout.
        if (parent == 0) {
            NativeRecord* record = NewNativeRecord(true, 0);
            record->widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
            record->client = gtk_layout_new(nullptr, nullptr);
            gtk_container_add(GTK_CONTAINER(record->widget), record->client);
            record->width = width;
            record->height = height;
            // The requested size becomes the window's default size, before the window is shown.
            gtk_window_set_default_size(GTK_WINDOW(record->widget), width, height);
            ReadFrameExtents(record);
            gtk_window_move(GTK_WINDOW(record->widget), left, top);
            WatchTopLevel(record);
            gtk_widget_show_all(record->widget);
            handle = record->handle;
            return;
        }
        NativeRecord* host = FindNative(parent);
        // A child can go only into a known top-level record, because only those have a GtkLayout
        // client to put it in. Otherwise the handle returned is 0.
        if (host == nullptr || !host->topLevel) {
            return;
        }
        NativeRecord* record = NewNativeRecord(false, parent);
        record->widget = gtk_drawing_area_new();
        gtk_layout_put(GTK_LAYOUT(host->client), record->widget, left, top);
        PlaceChild(record, left, top, width, height);
        gtk_widget_show(record->widget);
        handle = record->handle;
    });
    return handle;
}

void PlatformDestroyPlainWindow(NativeWindow window) {
    RunOnUiThread([&] {
        NativeRecord* record = FindNative(window);
        if (record == nullptr) {
            return;
        }
        // For a top-level window, the live records whose parent is this handle are gathered too,
        // since destroying the container widget also destroys their widgets.
        std::vector<NativeRecord*> gone{record};
        if (record->topLevel) {
            for (NativeRecord* other : NativeRecords()) {
                if (other->alive && other->parent == window) {
                    gone.push_back(other);
                }
            }
        }
        for (NativeRecord* each : gone) {
            // Each gathered record is marked dead before gtk_widget_destroy runs.
            each->alive = false;
        }
        gtk_widget_destroy(record->widget);
        for (NativeRecord* each : gone) {
            // The records stay in NativeRecords. Their widget pointers are cleared here because
            // those widgets are now destroyed.
            each->widget = nullptr;
            each->client = nullptr;
        }
    });
}

void UiReportFirstFrame() {
    // No data and no destroy notify are needed, since WatchForMainWindow removes its own source.
    g_idle_add_full(G_PRIORITY_HIGH, WatchForMainWindow, nullptr, nullptr);
}

void UiReportForecastShown() {
    // The watcher is cleared again by ReportForecastShown after its first call.
    SetBrowserLoadWatcher(ReportForecastShown);
}
