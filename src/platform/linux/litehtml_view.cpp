// The browser view drawn by litehtml in a widget of our own: one local page and the pictures of
// its image folder, and nothing else.
//
// The shown table comes from the network, so the view must not reach anything the table names.
// litehtml has no script engine, no network code and no navigation of its own: it asks this
// file for every picture and style sheet, and only the container decides (litehtml_container):
// pictures only by a plain name in the image folder beside the page, style sheets never. Frames,
// objects, forms, meta refresh and links are not acted on at all. The page file is read again on
// every show, and so are its pictures.
//
// litehtml trusts its page: a negative rowspan writes out of bounds, a huge colspan allocates
// gigabytes, nested tables take exponential time and a huge font breaks cairo for the whole
// window. So litehtml never sees the page as it came, only as CleanPage rebuilt it
// (page_cleaner.h); tmp.htm itself is left as the query wrote it.
#include <litehtml/litehtml.h>
#include <malloc.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/common/charset.h"
#include "platform/files.h"
#include "platform/linux/litehtml_container.h"
#include "platform/linux/page_accessible.h"
#include "platform/linux/page_cleaner.h"
#include "platform/linux/page_reading.h"
#include "platform/linux/ui_internal.h"

namespace {

// What every page starts from, as a browser's own style sheet: the elements the forecast pages
// use, laid out as WebKit lays them out, and what a page can hold that must not be shown.
constexpr const char* kDefaultStyle = R"CSS(
html, address, blockquote, body, center, dd, div, dl, dt, fieldset, form, frameset, h1, h2, h3,
h4, h5, h6, hr, ol, p, pre, ul, li, menu, dir, noframes { display: block; }
head, script, style, title, meta, link, base, noscript, template, iframe, object, embed, frame,
input, select, textarea, button, option { display: none; }
body { margin: 8px; }
p, blockquote, ul, ol, dl { margin-top: 1em; margin-bottom: 1em; }
ul, ol { padding-left: 40px; }
li { display: list-item; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
h1 { font-size: 2em; margin: .67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: .83em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: 1em 0; font-weight: bold; }
h4, h5, h6 { margin: 1.33em 0; font-weight: bold; }
b, strong, th { font-weight: bold; }
i, em, cite, var, address { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
center { text-align: center; }
pre { white-space: pre; font-family: monospace; }
small { font-size: smaller; }
big { font-size: larger; }
sub { vertical-align: sub; font-size: smaller; }
sup { vertical-align: super; font-size: smaller; }
hr { border: 1px inset; margin: .5em auto; }
a:link, a { color: #0000ee; text-decoration: underline; }
img { display: inline-block; }
br { display: block; }
table { display: table; border-collapse: separate; border-spacing: 2px; border-color: gray;
  text-indent: 0; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { text-align: center; }
caption { display: table-caption; text-align: center; }
table[align=center] { margin-left: auto; margin-right: auto; }
table[border] { border-style: outset; border-width: 1px; border-color: gray; }
table[border] > tbody > tr > td, table[border] > tbody > tr > th,
table[border] > tr > td, table[border] > tr > th
  { border-style: inset; border-width: 1px; border-color: gray; }
table[border="0"] { border-style: none; }
table[border="0"] > tbody > tr > td, table[border="0"] > tbody > tr > th,
table[border="0"] > tr > td, table[border="0"] > tr > th { border-style: none; }
)CSS";

// cellpadding is an attribute of the table that pads its cells, which no selector can carry
// over as a length; a rule for each small value does.
std::string CellPaddingRules() {
    std::string rules;
    for (int pad = 0; pad <= 20; ++pad) {
        const std::string table = "table[cellpadding=\"" + std::to_string(pad) + "\"]";
        rules += table + " > tbody > tr > td, " + table + " > tbody > tr > th, " + table +
                 " > tr > td, " + table + " > tr > th { padding: " + std::to_string(pad) +
                 "px; }\n";
    }
    return rules;
}

litehtml::context& PageContext() {
    static litehtml::context* context = [] {
        auto* made = new litehtml::context;
        made->load_master_stylesheet((std::string(kDefaultStyle) + CellPaddingRules()).c_str());
        return made;
    }();
    return *context;
}

// A forecast table is a few kilobytes. litehtml takes about 2.5 ms and 240 KB of memory per
// kilobyte of table to lay one out, on the UI thread: a page is shown up to this many bytes, so
// that the largest table the query lets through (256 KB) still gives its first rows at once
// instead of a frozen window and tens of megabytes.
constexpr std::size_t kMaxPageBytes = 64 * 1024;

struct PageView {
    std::string uri;  // the page last asked for
    std::unique_ptr<PageContainer> container;
    litehtml::document::ptr document;
    int laidOutWidth = -1;
    bool readingShown = false;
    bool layoutQueued = false;  // a layout at the allocated width waits for the allocation's end //
                                // screen readers have been given the current page
    std::vector<int> layoutWidths;  // the current page's first few, for tests
    std::vector<std::string> loadedResources;
};

PageView& ViewOf(ControlRecord* control) {
    static auto* views = new std::map<ControlRecord*, PageView>;  // records are never freed
    return (*views)[control];
}

// The width a vertical scroll bar takes beside the page; 0 when bars are laid over it.
int ScrollBarRoom(ControlRecord* control) {
    GtkScrolledWindow* scroller = GTK_SCROLLED_WINDOW(control->outer);
    GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(scroller);
    if (bar == nullptr || gtk_scrolled_window_get_overlay_scrolling(scroller)) {
        return 0;
    }
    int room = 0;
    gtk_widget_get_preferred_width(bar, nullptr, &room);
    return room;
}

void LayOut(ControlRecord* control, int width, int height) {
    PageView& view = ViewOf(control);
    // Before the view has its size (at start-up) its width is 1: a layout then is only thrown
    // away, and a narrow one is the slowest of all. The allocation lays the page out.
    if (view.document == nullptr || control->view == nullptr || width <= 1) {
        return;
    }
    view.container->SetViewport(width, height);
    view.document->render(width);
    // A classic (not overlaid) scroll bar takes its room from the page. Laid out at the full width
    // a page that fits would still get a bar as soon as one was shown, and the bar would hide
    // the table's right border; so the page makes room for the bar only when it is taller than
    // the view.
    const int bar = ScrollBarRoom(control);
    if (bar > 0 && view.document->height() > height && width - bar > 1) {
        view.container->SetViewport(width - bar, height);
        view.document->render(width - bar);
    }
    view.laidOutWidth = width;
    // Every resize lays out again: a window resized for long must not grow this record.
    if (view.layoutWidths.size() < 16) {
        view.layoutWidths.push_back(width);
    }
    gtk_widget_set_size_request(control->view, view.document->width(), view.document->height());
    gtk_widget_queue_draw(control->view);
    PageReading reading = ReadLaidOutPage(view.document);
    KeepFirstRowVisible(control, reading.firstRowBottom);
    if (!view.readingShown) {
        view.readingShown = true;
        PageAreaShowReading(control->view, std::move(reading));
    } else {
        PageAreaMoveParts(control->view, reading);
    }
}

// A size request changed while GTK allocates is lost: the scroller would keep the size of the
// page laid out before (at start-up a narrow one, far taller) and with it a scroll bar the page
// does not need, hiding the table's right border. So a new width lays the page out just after
// the allocation.
gboolean LayOutAtAllocatedWidth(gpointer data) {
    auto* control = static_cast<ControlRecord*>(data);
    PageView& view = ViewOf(control);
    view.layoutQueued = false;
    if (control->outer == nullptr) {
        return G_SOURCE_REMOVE;
    }
    GtkAllocation allocation;
    gtk_widget_get_allocation(control->outer, &allocation);
    if (view.laidOutWidth != allocation.width) {
        LayOut(control, allocation.width, allocation.height);
    }
    return G_SOURCE_REMOVE;
}

void OnViewportAllocated(GtkWidget*, GdkRectangle* allocation, gpointer data) {
    auto* control = static_cast<ControlRecord*>(data);
    PageView& view = ViewOf(control);
    if (view.laidOutWidth != allocation->width && !view.layoutQueued) {
        view.layoutQueued = true;
        // Before GTK's redraw, so the frame shows the page at its new width.
        g_idle_add_full(GDK_PRIORITY_REDRAW - 1, LayOutAtAllocatedWidth, control, nullptr);
    }
}

gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    PageView& view = ViewOf(static_cast<ControlRecord*>(data));
    if (view.document != nullptr) {
        GdkRectangle area{};
        gdk_cairo_get_clip_rectangle(cr, &area);
        litehtml::position clip(area.x, area.y, area.width, area.height);
        view.document->draw(reinterpret_cast<litehtml::uint_ptr>(cr), 0, 0, &clip);
    }
    return TRUE;
}

// The keys a reader scrolls a page with, once the view has the focus.
gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* control = static_cast<ControlRecord*>(data);
    GtkAdjustment* vertical =
        gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(control->outer));
    const double value = gtk_adjustment_get_value(vertical);
    const double line = 40;
    const double page = gtk_adjustment_get_page_increment(vertical);
    double to = value;
    switch (event->keyval) {
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            to = value - line;
            break;
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            to = value + line;
            break;
        case GDK_KEY_Page_Up:
        case GDK_KEY_KP_Page_Up:
            to = value - page;
            break;
        case GDK_KEY_Page_Down:
        case GDK_KEY_KP_Page_Down:
        case GDK_KEY_space:
            to = value + page;
            break;
        case GDK_KEY_Home:
            to = gtk_adjustment_get_lower(vertical);
            break;
        case GDK_KEY_End:
            to = gtk_adjustment_get_upper(vertical);
            break;
        default:
            return FALSE;
    }
    gtk_adjustment_set_value(vertical, to);  // clamped to the page by the adjustment
    return TRUE;
}

void OnDestroyed(GtkWidget*, gpointer data) {
    PageView& view = ViewOf(static_cast<ControlRecord*>(data));
    view.document.reset();
    view.container.reset();
}

// GBK text as UTF-8, each byte that is no character in it shown as U+FFFD, as a browser shows
// a broken page instead of none. Slow, so only for a piece that failed whole: a piece ends before
// a "<", which is never the second byte of a GBK character.
std::string TolerantUtf8(std::string_view gbk) {
    std::string out;
    for (std::size_t start = 0; start < gbk.size();) {
        std::size_t end = gbk.find('<', start + 1);
        end = end == std::string_view::npos ? gbk.size() : end;
        const std::string_view piece = gbk.substr(start, end - start);
        if (std::optional<std::string> utf8 = ConvertText(piece, "UTF-8", "GB18030")) {
            out += *utf8;
        } else {
            for (std::size_t at = 0; at < piece.size();) {
                if (static_cast<unsigned char>(piece[at]) < 0x80) {
                    out += piece[at++];
                    continue;
                }
                std::optional<std::string> character;
                std::size_t length = 2;
                for (; length <= 4 && !character && at + length <= piece.size(); length += 2) {
                    character = ConvertText(piece.substr(at, length), "UTF-8", "GB18030");
                }
                out += character ? *character : "\xEF\xBF\xBD";
                at += character ? length - 2 : 1;
            }
        }
        start = end;
    }
    return out;
}

// The page's bytes as UTF-8 for litehtml. Pages of this program are GBK (they say gb2312);
// one that is already valid UTF-8 is taken as it is.
std::string PageText(const std::string& bytes) {
    if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) {
        return bytes;
    }
    if (std::optional<std::string> utf8 = ConvertText(bytes, "UTF-8", "GB18030")) {
        return *utf8;
    }
    return TolerantUtf8(bytes);
}

bool ReadPage(const std::string& diskPath, std::string* bytes) {
    GFile* file = g_file_new_for_path(diskPath.c_str());
    GFileInputStream* stream = g_file_read(file, nullptr, nullptr);
    g_object_unref(file);
    if (stream == nullptr) {
        return false;
    }
    bytes->assign(kMaxPageBytes, '\0');
    gsize read = 0;
    const gboolean ok = g_input_stream_read_all(G_INPUT_STREAM(stream), bytes->data(),
                                                bytes->size(), &read, nullptr, nullptr);
    g_object_unref(stream);
    bytes->resize(read);
    return ok;
}

void ShowPage(ControlRecord* control, const std::string& diskPath, const std::string& uri) {
    PageView& view = ViewOf(control);
    view.uri = uri;
    view.laidOutWidth = -1;
    view.readingShown = false;
    view.layoutWidths.clear();
    view.loadedResources.clear();
    const bool hadPage = view.document != nullptr;
    view.document.reset();
    view.container.reset();
    if (hadPage) {
        // A large page leaves its many small blocks free but kept; give them back.
        malloc_trim(0);
    }
    gchar* folder = g_path_get_dirname(diskPath.c_str());
    view.container = std::make_unique<PageContainer>(folder, TextScale());
    g_free(folder);
    std::string bytes;
    if (ReadPage(diskPath, &bytes)) {
        view.loadedResources.push_back(uri);
        const std::string text = CleanPage(PageText(bytes));
        view.document =
            litehtml::document::createFromUTF8(text.c_str(), view.container.get(), &PageContext());
    }
    for (const std::string& picture : view.container->LoadedPictures()) {
        view.loadedResources.push_back(picture);
    }
    GtkAllocation allocation;
    gtk_widget_get_allocation(control->outer, &allocation);
    LayOut(control, allocation.width, allocation.height);
    if (view.document == nullptr) {
        view.readingShown = true;
        PageAreaShowReading(control->view, PageReading());
        gtk_widget_set_size_request(control->view, -1, -1);
        gtk_widget_queue_draw(control->view);
    }
    GtkScrolledWindow* scroller = GTK_SCROLLED_WINDOW(control->outer);
    gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(scroller), 0);
    gtk_adjustment_set_value(gtk_scrolled_window_get_hadjustment(scroller), 0);
    NoteBrowserLoadFinished(control);
}

}  // namespace

GtkWidget* CreateBrowser(ControlRecord* control) {
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    GtkWidget* page = NewPageArea();
    gtk_widget_set_can_focus(page, TRUE);
    gtk_container_add(GTK_CONTAINER(scroller), page);
    control->view = page;
    std::string name = GbkToUtf8(control->layout.accessibleName);
    if (!name.empty()) {
        atk_object_set_name(gtk_widget_get_accessible(scroller), name.c_str());
        atk_object_set_name(gtk_widget_get_accessible(page), name.c_str());
    }
    gtk_widget_add_events(page, GDK_KEY_PRESS_MASK);
    g_signal_connect(page, "draw", G_CALLBACK(OnDraw), control);
    g_signal_connect(page, "key-press-event", G_CALLBACK(OnKeyPress), control);
    g_signal_connect(scroller, "size-allocate", G_CALLBACK(OnViewportAllocated), control);
    g_signal_connect(scroller, "destroy", G_CALLBACK(OnDestroyed), control);
    gtk_widget_show(page);
    return scroller;
}

void BrowserShowLocalPage(const Text& controlName, const Text& path) {
    std::string diskPath = PlatformDiskPath(path);
    RunOnUiThread([&] {
        ControlRecord* control = FindControl(controlName, ControlKind::BrowserView);
        if (control == nullptr || diskPath.empty() || control->view == nullptr) {
            return;
        }
        gchar* uri = g_filename_to_uri(diskPath.c_str(), nullptr, nullptr);
        if (uri == nullptr) {
            return;
        }
        const std::string pageUri = uri;
        g_free(uri);
        ShowPage(control, diskPath, pageUri);
    });
}

void DrawPageOffscreen(const std::string& bytes, const std::string& folder, int width,
                       int maxHeight, bool clean, double textScale, int* pageWidth, int* pageHeight,
                       std::string* pixels) {
    *pageWidth = 0;
    *pageHeight = 0;
    pixels->clear();
    PageContainer container(folder, textScale > 0 ? textScale : TextScale());
    const std::string text = clean ? CleanPage(PageText(bytes)) : PageText(bytes);
    litehtml::document::ptr document =
        litehtml::document::createFromUTF8(text.c_str(), &container, &PageContext());
    if (document == nullptr || width <= 1) {
        return;
    }
    container.SetViewport(width, maxHeight);
    document->render(width);
    *pageWidth = document->width();
    *pageHeight = document->height();
    const int drawnWidth = std::min(*pageWidth, width);
    const int drawnHeight = std::min(*pageHeight, maxHeight);
    if (drawnWidth <= 0 || drawnHeight <= 0) {
        return;
    }
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, drawnWidth, drawnHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    litehtml::position clip(0, 0, drawnWidth, drawnHeight);
    document->draw(reinterpret_cast<litehtml::uint_ptr>(cr), 0, 0, &clip);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    pixels->assign(reinterpret_cast<const char*>(data),
                   static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) *
                       static_cast<std::size_t>(drawnHeight));
    cairo_surface_destroy(surface);
}

std::vector<int> LayoutWidthsOf(ControlRecord* control) {
    return ViewOf(control).layoutWidths;
}

std::vector<std::string> LoadedResourcesOf(ControlRecord* control) {
    return ViewOf(control).loadedResources;
}

std::string ShownPageUri(ControlRecord* control) {
    return ViewOf(control).uri;
}

void PageLayoutOf(ControlRecord* control, int* width, int* height, int* firstRowBottom) {
    const PageView& view = ViewOf(control);
    *width = view.document != nullptr ? view.document->width() : 0;
    *height = view.document != nullptr ? view.document->height() : 0;
    *firstRowBottom = ReadLaidOutPage(view.document).firstRowBottom;
}
