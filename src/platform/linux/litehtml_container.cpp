// The host side of litehtml for the browser view. Everything here runs on the UI thread; nothing
// here opens a socket or names a file outside the page's image folder.
#include "platform/linux/litehtml_container.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/view_rule.h"

namespace {

// The look of WebKitGTK's defaults, so that both engines set the same page alike.
constexpr const char* kDefaultFamily = "sans-serif";
// The size litehtml falls back on when a page sets none. create_font still multiplies it by the
// text scale, so at a scale of 1.25 it is drawn at 20 pixels.
constexpr int kDefaultFontPixels = 16;
// Font sizes the view draws. A glyph of 100000 pixels puts cairo's font into an error state
// that blanks every text of the window until a restart; a page never needs more than this.
constexpr int kMaxFontPixels = 128;

// A family list from CSS as pango takes it: names without quotes, the Windows names of the Song
// face mapped to the CJK face this machine has.
std::string PangoFamilies(const char* faceName) {
    // The families found so far, joined by commas. Example: the list ` "Arial", SimSun` gives
    // "Arial,AR PL UMing CN".
    std::string out;
    std::string name;
    // Ends the name collected so far. It strips spaces, tabs and both kinds of quote from its
    // ends, maps the Song names, appends a non-empty result after a comma, and empties the name
    // for the next one.
    auto flush = [&] {
        const std::size_t first = name.find_first_not_of(" \t\"'");
        const std::size_t last = name.find_last_not_of(" \t\"'");
        // A name made only of blanks or quotes has no first kept character. It becomes empty and
        // is skipped below, so ", ," adds no empty family.
        std::string trimmed =
            first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
        // litehtml hands UTF-8, while this file's literals compile to GBK: the names as bytes.
        static const std::string song = "\xE5\xAE\x8B\xE4\xBD\x93";                 // 宋体
        static const std::string newSong = "\xE6\x96\xB0\xE5\xAE\x8B\xE4\xBD\x93";  // 新宋体
        if (trimmed == song || trimmed == newSong || trimmed == "SimSun" || trimmed == "NSimSun") {
            trimmed = "AR PL UMing CN";
        }
        if (!trimmed.empty()) {
            out += out.empty() ? "" : ",";
            out += trimmed;
        }
        name.clear();
    };
    // A null face name is read as an empty list and ends in the default family.
    for (const char* at = faceName != nullptr ? faceName : ""; *at != '\0'; ++at) {
        if (*at == ',') {
            flush();
        } else {
            name += *at;
        }
    }
    // The last name has no comma after it, so it is flushed here.
    flush();
    return out.empty() ? kDefaultFamily : out;
}

// litehtml's channels run 0–255 and cairo's run 0–1. For example, an alpha of 128 becomes about
// 0.502.
void SetColour(cairo_t* cr, const litehtml::web_color& colour) {
    cairo_set_source_rgba(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0,
                          colour.alpha / 255.0);
}

// Scales red, green and blue and leaves alpha as it is. The result is rounded and capped at 255:
// grey 128 becomes 84 at 0.66 and 168 at 1.3125, and 200 at 1.3125 is capped at 255.
litehtml::web_color Shaded(litehtml::web_color colour, double factor) {
    auto scale = [factor](litehtml::byte value) {
        return static_cast<litehtml::byte>(std::min(255L, std::lround(value * factor)));
    };
    colour.red = scale(colour.red);
    colour.green = scale(colour.green);
    colour.blue = scale(colour.blue);
    return colour;
}

// The UTF-8 length of the character that starts with this byte.
std::size_t CharLength(unsigned char lead) {
    // Only the lead byte is looked at. Any byte from 0x80 to 0xDF counts as a two-byte lead, stray
    // continuation bytes included; split_text clips the length at the string's end.
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xF0) {
        return 4;
    }
    return lead >= 0xE0 ? 3 : 2;
}

}  // namespace

// On a source shorter than "image/", compare looks only at the bytes there are, so it reports a
// mismatch. Only what follows the prefix goes to IsPlainImageName: for "image/b0.gif", that is
// "b0.gif".
bool IsImageFolderName(const std::string& source) {
    const std::string prefix = "image/";
    return source.compare(0, prefix.size(), prefix) == 0 &&
           IsPlainImageName(std::string_view(source).substr(prefix.size()));
}

// What a font handle points to. create_font allocates it and delete_font frees it. Ascent and
// descent are whole pixels measured once from a sample line, and draw_text uses the descent to
// place every run.
struct PageContainer::Font {
    PangoFontDescription* description = nullptr;
    PangoAttrList* attributes = nullptr;  // underline, strike-through
    int ascent = 0;
    int descent = 0;
};

// The page's fonts grow with the desktop's text scale, as the window's own texts do; its
// pictures and fixed widths keep their pixels.
PageContainer::PageContainer(std::string folder, double textScale)
    : folder_(std::move(folder)), textScale_(textScale) {
    pango_ = pango_font_map_create_context(pango_cairo_font_map_get_default());
    // Pinned at 96 dpi, the same rate that pt_to_px and get_media_features use.
    pango_cairo_context_set_resolution(pango_, 96);
    // Takes the desktop's antialiasing and hinting when there is a default screen. Without one,
    // pango keeps its own defaults.
    if (GdkScreen* screen = gdk_screen_get_default()) {
        if (const cairo_font_options_t* options = gdk_screen_get_font_options(screen)) {
            pango_cairo_context_set_font_options(pango_, options);
        }
    }
}

PageContainer::~PageContainer() {
    // Refused or unreadable names are kept as null entries, so only real pictures are
    // unreferenced. Each is unreferenced once, matching the one load in load_image.
    for (auto& [name, picture] : pictures_) {
        if (picture != nullptr) {
            g_object_unref(picture);
        }
    }
    g_object_unref(pango_);
}

// get_client_rect and get_media_features read these values, so this must be called before render
// for media queries and percentages to see the new size.
void PageContainer::SetViewport(int width, int height) {
    width_ = width;
    height_ = height;
}

litehtml::uint_ptr PageContainer::create_font(const litehtml::tchar_t* faceName, int size,
                                              int weight, litehtml::font_style italic,
                                              unsigned int decoration, litehtml::font_metrics* fm) {
    // The Font lives on the heap and goes to litehtml as an integer handle. litehtml passes it
    // back to text_width, draw_text and delete_font.
    auto* font = new Font;
    font->description = pango_font_description_new();
    pango_font_description_set_family(font->description, PangoFamilies(faceName).c_str());
    // Example: size 16 at scale 1.25 gives 20 pixels. A size of 0 still becomes 1, and anything
    // past kMaxFontPixels becomes 128, before conversion to pango units.
    const int pixels = int(std::lround(size * textScale_));
    pango_font_description_set_absolute_size(font->description,
                                             std::clamp(pixels, 1, kMaxFontPixels) * PANGO_SCALE);
    // CSS weights 100–900 are the same numbers as pango's weight values.
    pango_font_description_set_weight(font->description, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(font->description, italic == litehtml::fontStyleItalic
                                                            ? PANGO_STYLE_ITALIC
                                                            : PANGO_STYLE_NORMAL);
    font->attributes = pango_attr_list_new();
    if ((decoration & litehtml::font_decoration_underline) != 0) {
        pango_attr_list_insert(font->attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    }
    if ((decoration & litehtml::font_decoration_linethrough) != 0) {
        pango_attr_list_insert(font->attributes, pango_attr_strikethrough_new(TRUE));
    }
    // The line a mixed Chinese and Latin text takes, fallback fonts included, as WebKit grows a
    // line box for the fallback glyphs it holds.
    PangoLayout* line = LayoutFor("Xg\xE5\x9B\xBD", *font);  // Xg国
    PangoRectangle logical;
    pango_layout_get_pixel_extents(line, nullptr, &logical);
    // The ascent is the sample line's baseline. The descent is the rest of its logical height,
    // never below 0.
    font->ascent = pango_layout_get_baseline(line) / PANGO_SCALE;
    font->descent = std::max(logical.height - font->ascent, 0);
    g_object_unref(line);
    if (fm != nullptr) {
        fm->ascent = font->ascent;
        fm->descent = font->descent;
        fm->height = font->ascent + font->descent;
        PangoRectangle ink;
        PangoLayout* layout = LayoutFor("x", *font);
        pango_layout_get_pixel_extents(layout, &ink, nullptr);
        g_object_unref(layout);
        // The x-height is the ink height of an "x". If that is empty, half the ascent is used
        // instead.
        fm->x_height = ink.height > 0 ? ink.height : font->ascent / 2;
        // With any decoration, spaces are drawn too, so an underline runs on under them.
        fm->draw_spaces = decoration != litehtml::font_decoration_none;
    }
    return reinterpret_cast<litehtml::uint_ptr>(font);
}

// A null handle is ignored. Otherwise the description, the attribute list and the Font itself are
// all freed.
void PageContainer::delete_font(litehtml::uint_ptr handle) {
    auto* font = reinterpret_cast<Font*>(handle);
    if (font == nullptr) {
        return;
    }
    pango_font_description_free(font->description);
    pango_attr_list_unref(font->attributes);
    delete font;
}

// The caller owns the returned layout and must unref it. A length of -1 makes pango read the text
// up to its NUL.
PangoLayout* PageContainer::LayoutFor(const char* text, const Font& font) {
    PangoLayout* layout = pango_layout_new(pango_);
    pango_layout_set_font_description(layout, font.description);
    pango_layout_set_attributes(layout, font.attributes);
    pango_layout_set_text(layout, text, -1);
    return layout;
}

int PageContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr handle) {
    PangoLayout* layout = LayoutFor(text, *reinterpret_cast<Font*>(handle));
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    // This is the logical width rather than the ink width, so a space's advance and glyph side
    // bearings count toward where the next word starts.
    return logical.width;
}

// Each rectangle on the stack is intersected with the current clip, so only their common area
// stays drawable. Every caller wraps this in cairo_save and cairo_restore so the clip does not
// outlive the call.
void PageContainer::ApplyClip(cairo_t* cr) const {
    for (const litehtml::position& clip : clips_) {
        cairo_rectangle(cr, clip.x, clip.y, clip.width, clip.height);
        cairo_clip(cr);
    }
}

void PageContainer::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text,
                              litehtml::uint_ptr handle, litehtml::web_color color,
                              const litehtml::position& pos) {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    const Font& font = *reinterpret_cast<Font*>(handle);
    PangoLayout* layout = LayoutFor(text, font);
    cairo_save(cr);
    ApplyClip(cr);
    SetColour(cr, color);
    // litehtml places the line box; the text sits on its baseline, descent above the bottom.
    const int baseline = pango_layout_get_baseline(layout) / PANGO_SCALE;
    // The bottom minus the descent is the line's baseline, and subtracting this run's own baseline
    // gives its top. Example: y 100 and height 20 give a bottom of 120; with descent 4 and
    // baseline 15, the layout starts at 101. Runs in other fonts of the same line then share one
    // baseline.
    cairo_move_to(cr, pos.x, pos.bottom() - font.descent - baseline);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}

int PageContainer::pt_to_px(int pt) const {
    // Example: 12 pt becomes 16 px, at 96 pixels to 72 points.
    return static_cast<int>(std::lround(pt * 96.0 / 72));
}

int PageContainer::get_default_font_size() const {
    return kDefaultFontPixels;
}

const litehtml::tchar_t* PageContainer::get_default_font_name() const {
    return kDefaultFamily;
}

void PageContainer::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    cairo_save(cr);
    ApplyClip(cr);
    SetColour(cr, marker.color);
    const litehtml::position& at = marker.pos;
    // A square is filled across the whole marker box. Every other type except none, numbered ones
    // included, gets a disc: outlined for circle, filled otherwise. The radius is half the box's
    // width.
    if (marker.marker_type == litehtml::list_style_type_square) {
        cairo_rectangle(cr, at.x, at.y, at.width, at.height);
        cairo_fill(cr);
    } else if (marker.marker_type != litehtml::list_style_type_none) {
        cairo_arc(cr, at.x + at.width / 2.0, at.y + at.height / 2.0, at.width / 2.0, 0, 2 * M_PI);
        if (marker.marker_type == litehtml::list_style_type_circle) {
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        } else {
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
}

// Each name is read at most once per container. Refused and unreadable names are cached as null,
// so later calls for them neither read nor retry.
void PageContainer::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t*, bool) {
    // The page's own base address is not asked: a <base> in the page must not move the folder.
    const std::string source = src != nullptr ? src : "";
    if (pictures_.count(source) != 0) {
        return;
    }
    GdkPixbuf* picture = nullptr;
    if (IsImageFolderName(source)) {
        const std::string path = folder_ + "/" + source;
        // Load errors are not reported; a failed read simply leaves the entry null.
        picture = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
        if (picture != nullptr) {
            gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
            loaded_.push_back(uri != nullptr ? uri : path);
            g_free(uri);
        }
    }
    pictures_[source] = picture;
}

// Returns null both for names never loaded and for names that were refused.
GdkPixbuf* PageContainer::Picture(const std::string& source) const {
    auto found = pictures_.find(source);
    return found == pictures_.end() ? nullptr : found->second;
}

void PageContainer::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t*,
                                   litehtml::size& size) {
    GdkPixbuf* picture = Picture(src != nullptr ? src : "");
    // A missing picture measures 0 by 0.
    size.width = picture != nullptr ? gdk_pixbuf_get_width(picture) : 0;
    size.height = picture != nullptr ? gdk_pixbuf_get_height(picture) : 0;
}

void PageContainer::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    cairo_save(cr);
    ApplyClip(cr);
    cairo_rectangle(cr, bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height);
    cairo_clip(cr);
    // A fully transparent colour paints nothing.
    if (bg.color.alpha > 0) {
        SetColour(cr, bg.color);
        cairo_paint(cr);
    }
    GdkPixbuf* picture = bg.image.empty() ? nullptr : Picture(bg.image);
    // A zero target size would make the scales below meaningless, so such images are skipped.
    if (picture != nullptr && bg.image_size.width > 0 && bg.image_size.height > 0) {
        const int width = gdk_pixbuf_get_width(picture);
        const int height = gdk_pixbuf_get_height(picture);
        // Example: a 16×16 picture shown at 32×16 gives scaleX 2 and scaleY 1. After the translate
        // and scale, the rectangles below are in the picture's own pixels.
        const double scaleX = double(bg.image_size.width) / width;
        const double scaleY = double(bg.image_size.height) / height;
        cairo_translate(cr, bg.position_x, bg.position_y);
        cairo_scale(cr, scaleX, scaleY);
        gdk_cairo_set_source_pixbuf(cr, picture, 0, 0);
        cairo_pattern_t* pattern = cairo_get_source(cr);
        // Pictures drawn at their own size keep sharp pixels, as WebKit shows the icons.
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
        const bool repeatX = bg.repeat == litehtml::background_repeat_repeat ||
                             bg.repeat == litehtml::background_repeat_repeat_x;
        const bool repeatY = bg.repeat == litehtml::background_repeat_repeat ||
                             bg.repeat == litehtml::background_repeat_repeat_y;
        if (repeatX || repeatY) {
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
            // A single direction of repeat is a strip one picture high (or wide).
            const double big = 1e6;
            // The strip runs ±1e6 picture pixels along each repeated axis and stays one picture
            // wide or high on the other. The clip box set above cuts it down to the element.
            cairo_rectangle(cr, repeatX ? -big : 0, repeatY ? -big : 0, repeatX ? 2 * big : width,
                            repeatY ? 2 * big : height);
        } else {
            cairo_rectangle(cr, 0, 0, width, height);
        }
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

void PageContainer::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                                 const litehtml::position& drawPos, bool) {
    auto* cr = reinterpret_cast<cairo_t*>(hdc);
    cairo_save(cr);
    ApplyClip(cr);
    const double x = drawPos.x;
    const double y = drawPos.y;
    const double right = drawPos.right();
    const double bottom = drawPos.bottom();
    const double l = borders.left.width;
    const double t = borders.top.width;
    const double r = borders.right.width;
    const double b = borders.bottom.width;
    // Each side a trapezoid, so that two colours meet on the corner's diagonal as in WebKit.
    // Inset darkens the top and left sides and lightens the others, outset the other way round;
    // the two shades are WebKit's for its grey table borders.
    auto side = [&](const litehtml::border& border, bool topLeft,
                    std::initializer_list<std::pair<double, double>> points) {
        // A side with no width, or with style none or hidden, draws nothing. Every other style
        // besides inset and outset is filled solid in its own colour.
        if (border.width <= 0 || border.style == litehtml::border_style_none ||
            border.style == litehtml::border_style_hidden) {
            return;
        }
        litehtml::web_color colour = border.color;
        if (border.style == litehtml::border_style_inset ||
            border.style == litehtml::border_style_outset) {
            // The top and left sides are dark for inset, and the bottom and right are dark for
            // outset. Example: an inset grey 128 border gives 84 at the top and left and 168 at
            // the bottom and right.
            const bool dark = (border.style == litehtml::border_style_inset) == topLeft;
            colour = Shaded(colour, dark ? 0.66 : 1.3125);
        }
        SetColour(cr, colour);
        // The first point starts the path, the rest extend it, and the path is closed and filled.
        bool first = true;
        for (const auto& [px, py] : points) {
            if (first) {
                cairo_move_to(cr, px, py);
                first = false;
            } else {
                cairo_line_to(cr, px, py);
            }
        }
        cairo_close_path(cr);
        cairo_fill(cr);
    };
    // Example: a 10×10 box with 1 px borders gives a top of (0,0), (10,0), (9,1), (1,1); the inner
    // corners pull in by the neighbouring side's width.
    side(borders.top, true, {{x, y}, {right, y}, {right - r, y + t}, {x + l, y + t}});
    side(borders.left, true, {{x, y}, {x + l, y + t}, {x + l, bottom - b}, {x, bottom}});
    side(borders.bottom, false,
         {{x, bottom}, {x + l, bottom - b}, {right - r, bottom - b}, {right, bottom}});
    side(borders.right, false,
         {{right, y}, {right, bottom}, {right - r, bottom - b}, {right - r, y + t}});
    cairo_restore(cr);
}

void PageContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
    gchar* changed = nullptr;
    // Only uppercase and lowercase change the text. Any other transform leaves it as it is. GLib's
    // case mapping may change the text's length.
    if (tt == litehtml::text_transform_uppercase) {
        changed = g_utf8_strup(text.c_str(), -1);
    } else if (tt == litehtml::text_transform_lowercase) {
        changed = g_utf8_strdown(text.c_str(), -1);
    }
    if (changed != nullptr) {
        text = changed;
        g_free(changed);
    }
}

void PageContainer::import_css(litehtml::tstring& text, const litehtml::tstring&,
                               litehtml::tstring&) {
    // A style sheet named by the page would be a load; the page keeps only its inline styles.
    text.clear();
}

void PageContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&,
                             bool validX, bool validY) {
    // Border radii are not used, so every clip is a plain rectangle. An axis that litehtml marks
    // invalid is widened to ±1e6, so the clip limits only the other axis. Each call pushes onto
    // the stack that del_clip pops.
    litehtml::position clip = pos;
    if (!validX) {
        clip.x = -1000000;
        clip.width = 2000000;
    }
    if (!validY) {
        clip.y = -1000000;
        clip.height = 2000000;
    }
    clips_.push_back(clip);
}

void PageContainer::del_clip() {
    // A del_clip with no clip left does nothing.
    if (!clips_.empty()) {
        clips_.pop_back();
    }
}

// The client area always starts at 0,0 and has the size last given to SetViewport.
void PageContainer::get_client_rect(litehtml::position& client) const {
    client.x = 0;
    client.y = 0;
    client.width = width_;
    client.height = height_;
}

void PageContainer::get_media_features(litehtml::media_features& media) const {
    media.type = litehtml::media_type_screen;
    media.width = width_;
    media.height = height_;
    media.device_width = width_;
    media.device_height = height_;
    if (GdkScreen* screen = gdk_screen_get_default()) {
        GdkRectangle area{};
        // Takes the primary monitor's size, or monitor 0's if there is no primary. Without a
        // screen, the device size stays the viewport's.
        gdk_monitor_get_geometry(
            gdk_display_get_primary_monitor(gdk_screen_get_display(screen)) != nullptr
                ? gdk_display_get_primary_monitor(gdk_screen_get_display(screen))
                : gdk_display_get_monitor(gdk_screen_get_display(screen), 0),
            &area);
        media.device_width = area.width;
        media.device_height = area.height;
    }
    // Fixed values: 8 bits per channel, colour, 256-entry index and 96 dpi. They do not depend on
    // the real screen.
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
}

void PageContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
    // Always reports Chinese for China, whatever the page or the desktop says.
    language = "zh";
    culture = "zh-CN";
}

// Words for line breaking: runs of non-space text, except that a line may break after any
// Chinese character, as Chinese text has no spaces between its words.
void PageContainer::split_text(const char* text,
                               const std::function<void(const litehtml::tchar_t*)>& onWord,
                               const std::function<void(const litehtml::tchar_t*)>& onSpace) {
    std::string word;
    for (const char* at = text; *at != '\0';) {
        const auto lead = static_cast<unsigned char>(*at);
        std::size_t length = CharLength(lead);
        // A sequence cut short by the string's NUL is shortened, so reading never passes the
        // terminator.
        for (std::size_t i = 1; i < length; ++i) {
            if (at[i] == '\0') {
                length = i;
                break;
            }
        }
        const std::string character(at, length);
        at += length;
        // Each whitespace character is reported alone through onSpace, after any pending word.
        if (character == " " || character == "\t" || character == "\n" || character == "\r" ||
            character == "\f") {
            if (!word.empty()) {
                onWord(word.c_str());
                word.clear();
            }
            onSpace(character.c_str());
            continue;
        }
        const gunichar code = g_utf8_get_char_validated(character.c_str(), -1);
        // Invalid or incomplete bytes decode to -1 or -2. They count as ordinary text and join the
        // current word.
        const bool ideographic = code != gunichar(-1) && code != gunichar(-2) &&
                                 (g_unichar_break_type(code) == G_UNICODE_BREAK_IDEOGRAPHIC);
        // Each ideographic character is its own word. Example: "ab中文 cd" gives the words "ab", "中"
        // and "文", then a space, then "cd".
        if (ideographic) {
            if (!word.empty()) {
                onWord(word.c_str());
                word.clear();
            }
            onWord(character.c_str());
        } else {
            word += character;
        }
    }
    // The text may end without trailing whitespace, so the last word is flushed here.
    if (!word.empty()) {
        onWord(word.c_str());
    }
}
