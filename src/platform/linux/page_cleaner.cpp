// The browser view's page cleaner: a gumbo parse written back with an allow-list of elements,
// attributes and inline style properties, every number held to a range litehtml lays out safely.
#include "platform/linux/page_cleaner.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace {

// What the writer does with an element: Element writes its tag, its allowed attributes and its
// content; Unwrap writes only the content, one level deeper; Drop writes nothing of it.
enum class Keep {
    Element,  // kept with the attributes the table below allows
    Unwrap,   // left out, its content kept
    Drop,     // left out with all it holds
};

struct ElementRule {
    const char* tag;
    Keep keep;
};

// Elements for tables, text and pictures. What holds no text to show (scripts, style sheets,
// frames, forms' controls, the head) goes with its content; any other element only loses itself.
constexpr ElementRule kElements[] = {
    {"html", Keep::Element},    {"body", Keep::Element},  {"table", Keep::Element},
    {"caption", Keep::Element}, {"thead", Keep::Element}, {"tbody", Keep::Element},
    {"tfoot", Keep::Element},   {"tr", Keep::Element},    {"td", Keep::Element},
    {"th", Keep::Element},      {"img", Keep::Element},   {"br", Keep::Element},
    {"p", Keep::Element},       {"div", Keep::Element},   {"center", Keep::Element},
    {"span", Keep::Element},    {"font", Keep::Element},  {"b", Keep::Element},
    {"strong", Keep::Element},  {"i", Keep::Element},     {"em", Keep::Element},
    {"u", Keep::Element},       {"s", Keep::Element},     {"strike", Keep::Element},
    {"small", Keep::Element},   {"big", Keep::Element},   {"sub", Keep::Element},
    {"sup", Keep::Element},     {"hr", Keep::Element},    {"head", Keep::Drop},
    {"title", Keep::Drop},      {"script", Keep::Drop},   {"style", Keep::Drop},
    {"link", Keep::Drop},       {"meta", Keep::Drop},     {"base", Keep::Drop},
    {"noscript", Keep::Drop},   {"template", Keep::Drop}, {"iframe", Keep::Drop},
    {"frame", Keep::Drop},      {"frameset", Keep::Drop}, {"noframes", Keep::Drop},
    {"object", Keep::Drop},     {"embed", Keep::Drop},    {"applet", Keep::Drop},
    {"param", Keep::Drop},      {"input", Keep::Drop},    {"select", Keep::Drop},
    {"option", Keep::Drop},     {"textarea", Keep::Drop}, {"button", Keep::Drop},
    {"svg", Keep::Drop},        {"math", Keep::Drop},     {"col", Keep::Drop},
    {"colgroup", Keep::Drop},   {"audio", Keep::Drop},    {"video", Keep::Drop},
    {"canvas", Keep::Drop},     {"datalist", Keep::Drop},
};

// Elements outside the HTML namespace, such as SVG or MathML content, go with all they hold; a tag
// the table does not name, like "a" or "ul", is unwrapped so that its text still shows.
Keep RuleFor(const GumboElement& element) {
    if (element.tag_namespace != GUMBO_NAMESPACE_HTML) {
        return Keep::Drop;
    }
    const char* tag = gumbo_normalized_tagname(element.tag);
    for (const ElementRule& rule : kElements) {
        if (std::strcmp(rule.tag, tag) == 0) {
            return rule.keep;
        }
    }
    return Keep::Unwrap;
}

bool IsTag(const GumboElement& element, const char* tag) {
    return std::strcmp(gumbo_normalized_tagname(element.tag), tag) == 0;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n\f");
    if (first == std::string_view::npos) {
        return {};
    }
    // The length runs from the first non-space character to the last, both kept: in " 7 " both are
    // at 1, so the view is "7".
    return text.substr(first, text.find_last_not_of(" \t\r\n\f") - first + 1);
}

// The leading whole number of an attribute as browsers read it ("3", " 20%", "2.5" gives 2);
// nothing without a digit. Long runs of digits saturate instead of overflowing.
std::optional<long> LeadingNumber(std::string_view text, std::size_t* end = nullptr) {
    // The text is trimmed first, so `end` counts from the start of the trimmed text, not of the
    // text given.
    text = Trim(text);
    std::size_t at = 0;
    // One sign is read: "-3" gives -3, "+3" gives 3, and "--3" has no digit after its sign and
    // gives nothing.
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        ++at;
    }
    const std::size_t digits = at;
    long value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        // Each digit's step caps the value at 1000000000, so a longer run of digits stays at that
        // value.
        value = std::min(value * 10 + (text[at] - '0'), 1000000000L);
    }
    // A sign with no digit, or text that starts with any other character, gives nothing and leaves
    // `end` as it was.
    if (at == digits) {
        return std::nullopt;
    }
    if (end != nullptr) {
        *end = at;
    }
    return negative ? -value : value;
}

// The leading whole number pulled into [low, high] and written back as plain digits: with 0 and
// 100, "250px" gives "100" and "-4" gives "0"; text with no number gives nothing.
std::optional<std::string> Clamped(std::string_view text, long low, long high) {
    const std::optional<long> value = LeadingNumber(text);
    if (!value) {
        return std::nullopt;
    }
    return std::to_string(std::clamp(*value, low, high));
}

// A width or height: pixels up to MaxCleanPixels, or a percentage up to 100.
std::optional<std::string> Length(std::string_view text) {
    std::size_t end = 0;
    const std::optional<long> value = LeadingNumber(text, &end);
    if (!value) {
        return std::nullopt;
    }
    // `end` was measured in the trimmed text, so the rest is taken from the trimmed text too.
    const std::string_view rest = Trim(text).substr(end);
    const std::size_t fraction = rest.find_first_not_of("0123456789.");
    // Digits and dots after the whole number are passed over to reach the unit, so "2.5%" reads as
    // 2 percent; any unit but % counts as pixels.
    const bool percent = fraction != std::string_view::npos && rest[fraction] == '%';
    // "-5" gives "0", "150%" gives "100%" and "9000" gives "4000".
    return std::to_string(std::clamp(*value, 0L, percent ? 100L : long(MaxCleanPixels))) +
           (percent ? "%" : "");
}

bool AllOf(std::string_view text, const char* allowed) {
    return text.find_first_not_of(allowed) == std::string_view::npos;
}

constexpr const char* kHex = "0123456789abcdefABCDEF";
constexpr const char* kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// A colour by name, as #rgb or #rrggbb (the "#" may be missing, as old pages write it), or as
// rgb() of three numbers.
std::optional<std::string> Colour(std::string_view text) {
    text = Trim(text);
    // The hex test looks past a leading "#", but the value is returned as written, with or without
    // it.
    const std::string_view hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    // Three or six hex digits: "#fc0" and "ffcc00" pass, "#ffcc0" does not.
    if ((hex.size() == 3 || hex.size() == 6) && AllOf(hex, kHex)) {
        return std::string(text);
    }
    // Any word of 1 to 24 ASCII letters passes as a colour name; whether litehtml knows the name
    // is not checked here.
    if (!text.empty() && text.size() <= 24 && AllOf(text, kLetters)) {
        return std::string(text);
    }
    const std::string lower = Lower(text);
    // For empty text the prefix test fails first, so back() is never reached. Only digits, commas
    // and spaces may stand inside the parentheses, so percentages, decimals and rgba() are
    // refused.
    if (lower.rfind("rgb(", 0) == 0 && lower.back() == ')' && lower.size() <= 24 &&
        AllOf(std::string_view(lower).substr(4, lower.size() - 5), "0123456789, ")) {
        return lower;
    }
    return std::nullopt;
}

std::optional<std::string> OneOf(std::string_view text, std::initializer_list<const char*> words) {
    // The text is trimmed and lower-cased before the match and returned in that form: " CENTER "
    // gives "center".
    const std::string lower = Lower(Trim(text));
    for (const char* word : words) {
        if (lower == word) {
            return lower;
        }
    }
    return std::nullopt;
}

std::optional<std::string> Align(std::string_view text) {
    return OneOf(text, {"left", "right", "center", "justify", "top", "middle", "bottom", "baseline",
                        "absmiddle", "absbottom", "texttop"});
}

std::optional<std::string> VerticalAlign(std::string_view text) {
    return OneOf(text, {"top", "middle", "bottom", "baseline"});
}

// An inline font size: pixels or points up to MaxCleanFontPixels, or a keyword. No em or
// percentage: nested, they would multiply.
std::optional<std::string> FontSize(std::string_view text) {
    if (std::optional<std::string> word = OneOf(
            text, {"xx-small", "x-small", "small", "medium", "large", "x-large", "xx-large"})) {
        return word;
    }
    const std::string lower = Lower(Trim(text));
    const std::size_t unit = lower.find_first_not_of("0123456789.");
    // Refused: a unit with no number before it ("px"), a number with no unit ("12"), or more than
    // one dot ("1.2.3px").
    if (unit == 0 || unit == std::string::npos || lower.find('.') != lower.rfind('.')) {
        return std::nullopt;
    }
    const std::string_view name = Trim(std::string_view(lower).substr(unit));
    // strtod stops at the unit, so "13.5px" gives 13.5 for the limits below.
    const double value = std::strtod(lower.c_str(), nullptr);
    if (name == "px" && value <= MaxCleanFontPixels) {
        return lower.substr(0, unit) + "px";
    }
    // A point is 96/72 of a pixel, so the point limit is 72 * 72 / 96 = 54: "54pt" is kept, "55pt"
    // is not.
    if (name == "pt" && value <= MaxCleanFontPixels * 72.0 / 96) {
        return lower.substr(0, unit) + "pt";
    }
    return std::nullopt;
}

// The inline style, of its declarations only those below with a value of the allowed kind.
std::string Style(std::string_view text) {
    std::string out;
    // `<=` reads a last declaration with no ";" after it: in "color:red" no ";" is found, `end`
    // becomes the length, and `start` then moves past it and ends the loop.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find(';', start);
        end = end == std::string_view::npos ? text.size() : end;
        const std::string_view declaration = text.substr(start, end - start);
        start = end + 1;
        const std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string name = Lower(Trim(declaration.substr(0, colon)));
        const std::string_view value = Trim(declaration.substr(colon + 1));
        std::optional<std::string> kept;
        if (name == "color" || name == "background-color") {
            kept = Colour(value);
        } else if (name == "text-align") {
            kept = OneOf(value, {"left", "right", "center", "justify"});
        } else if (name == "vertical-align") {
            kept = VerticalAlign(value);
        } else if (name == "font-size") {
            kept = FontSize(value);
        } else if (name == "font-weight") {
            kept = OneOf(value, {"normal", "bold", "bolder", "lighter", "100", "200", "300", "400",
                                 "500", "600", "700", "800", "900"});
        } else if (name == "font-style") {
            kept = OneOf(value, {"normal", "italic"});
        }
        if (kept) {
            // Kept declarations are written in their order as "name: value", joined by "; "; a
            // property given twice is written twice.
            out += (out.empty() ? "" : "; ") + name + ": " + *kept;
        }
    }
    return out;
}

// Text as it came, cut on a character at most `limit` bytes long.
std::string Short(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return std::string(text);
    }
    std::size_t end = limit;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut falls before the lead byte: a
    // three-byte character that starts at limit - 1 is left out whole.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return std::string(text.substr(0, end));
}

// A font face list: names of letters, digits, spaces, hyphens and any non-ASCII character.
std::optional<std::string> FontFace(std::string_view text) {
    // Any other ASCII punctuation, such as quotes, semicolons, parentheses or slashes, refuses the
    // whole list; bytes from 0x80 up, the parts of UTF-8 characters, all pass.
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x80 && !std::isalnum(static_cast<unsigned char>(c)) &&
            std::strchr(" ,-_", c) == nullptr) {
            return std::nullopt;
        }
    }
    return text.empty() || text.size() > 64 ? std::nullopt : std::optional(std::string(text));
}

// The allowed value of one attribute of an element, nothing when it is not allowed.
std::optional<std::string> AttributeValue(const GumboElement& element, const std::string& name,
                                          std::string_view value) {
    const bool table = IsTag(element, "table");
    const bool cell = IsTag(element, "td") || IsTag(element, "th");
    const bool image = IsTag(element, "img");
    const bool font = IsTag(element, "font");
    if (name == "align") {
        return Align(value);
    }
    if (name == "valign") {
        return VerticalAlign(value);
    }
    if (name == "bgcolor") {
        return Colour(value);
    }
    if (name == "width" || name == "height") {
        return Length(value);
    }
    if (name == "style") {
        std::string style = Style(value);
        return style.empty() ? std::nullopt : std::optional(style);
    }
    // cellpadding and cellspacing are taken only on a table; border is taken on tables and images.
    if (table && (name == "border" || name == "cellpadding" || name == "cellspacing")) {
        // A bare border still draws one, as it did.
        return Trim(value).empty() && name == "border" ? std::optional(std::string())
                                                       : Clamped(value, 0, MaxCleanSpacing);
    }
    if (cell && (name == "colspan" || name == "rowspan")) {
        // A cell's span is never dropped: "x" becomes "1", "0" becomes "1" and "500" becomes
        // "100".
        return Clamped(value, 1, MaxCleanSpan).value_or("1");
    }
    if (image && name == "src") {
        return value.size() <= 256 ? std::optional(std::string(value)) : std::nullopt;
    }
    if (image && (name == "alt" || name == "title")) {
        // A long name is cut to 256 bytes, not dropped, so the picture still has one.
        return Short(value, 256);
    }
    if (image && name == "border") {
        return Clamped(value, 0, MaxCleanSpacing);
    }
    if (font && name == "color") {
        return Colour(value);
    }
    if (font && name == "size") {
        const std::string_view size = Trim(value);
        // A size is one digit from 1 to 7, with or without a leading "+" or "-": "3", "+2" and
        // "-1" pass; "8", "+10" and "12" do not.
        const std::size_t digit = !size.empty() && (size[0] == '+' || size[0] == '-') ? 1 : 0;
        return size.size() == digit + 1 && size[digit] >= '1' && size[digit] <= '7'
                   ? std::optional(std::string(size))
                   : std::nullopt;
    }
    if (font && name == "face") {
        return FontFace(value);
    }
    // Any other attribute, event handlers and href among them, is left out.
    return std::nullopt;
}

// &, < and > are escaped everywhere; a double quote only in attribute values, because the writer
// puts those between double quotes.
void AppendEscaped(std::string* out, std::string_view text, bool attribute) {
    for (const char c : text) {
        switch (c) {
            case '&':
                *out += "&amp;";
                break;
            case '<':
                *out += "&lt;";
                break;
            case '>':
                *out += "&gt;";
                break;
            case '"':
                *out += attribute ? "&quot;" : "\"";
                break;
            default:
                *out += c;
        }
    }
}

bool IsVoid(const GumboElement& element) {
    return IsTag(element, "img") || IsTag(element, "br") || IsTag(element, "hr");
}

// Writes the gumbo tree back as HTML in one pass in document order; its count of written elements
// lasts over the whole document, so one Writer serves one Write.
class Writer {
  public:
    std::string Write(const GumboNode* root) {
        Node(root, 0, 0);
        return std::move(out_);
    }

  private:
    void Children(const GumboVector& children, int depth, int tables) {
        for (unsigned int i = 0; i < children.length; ++i) {
            Node(static_cast<const GumboNode*>(children.data[i]), depth, tables);
        }
    }

    // `depth` counts the enclosing elements that were written or unwrapped; `tables` counts only
    // the enclosing tables that were written.
    void Node(const GumboNode* node, int depth, int tables) {
        switch (node->type) {
            case GUMBO_NODE_DOCUMENT:
                Children(node->v.document.children, depth, tables);
                return;
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
                AppendEscaped(&out_, node->v.text.text, false);
                return;
            case GUMBO_NODE_ELEMENT:
                Element(node->v.element, depth, tables);
                return;
            default:  // comments, CDATA, templates
                return;
        }
    }

    void Element(const GumboElement& element, int depth, int tables) {
        const Keep keep = RuleFor(element);
        // Past MaxCleanDepth an element goes with all it holds, text included, whatever its rule;
        // html sits at depth 0, so at most MaxCleanDepth levels are written.
        if (keep == Keep::Drop || depth >= MaxCleanDepth) {
            return;
        }
        if (keep == Keep::Unwrap) {
            // The content moves up a level in the output but is held to the depth limit as if the
            // element were written.
            Children(element.children, depth + 1, tables);
            return;
        }
        const bool table = IsTag(element, "table");
        // A table past MaxCleanTableDepth, or any kept element once MaxCleanElements are written,
        // goes with its content; text nodes outside such elements are still written.
        if ((table && tables >= MaxCleanTableDepth) || elements_ >= MaxCleanElements) {
            return;
        }
        ++elements_;
        const char* tag = gumbo_normalized_tagname(element.tag);
        out_ += '<';
        out_ += tag;
        for (unsigned int i = 0; i < element.attributes.length; ++i) {
            const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
            const std::string name = Lower(attribute->name);
            if (std::optional<std::string> value =
                    AttributeValue(element, name, attribute->value)) {
                out_ += ' ' + name + "=\"";
                AppendEscaped(&out_, *value, true);
                out_ += '"';
            }
        }
        out_ += '>';
        // img, br and hr get no closing tag, and none of their children are written.
        if (IsVoid(element)) {
            return;
        }
        Children(element.children, depth + 1, tables + (table ? 1 : 0));
        out_ += "</";
        out_ += tag;
        out_ += '>';
    }

    std::string out_;
    // Kept elements written so far in this document; unwrapped ones are not counted.
    int elements_ = 0;
};

}  // namespace

std::string CleanPage(std::string_view utf8Page) {
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;  // the parse errors are not read; keeping them costs memory
    GumboOutput* output = gumbo_parse_with_options(&options, utf8Page.data(), utf8Page.size());
    if (output == nullptr) {
        return std::string();
    }
    // The tree is written out before gumbo_destroy_output frees it, because the writer reads
    // gumbo's nodes and strings where they lie.
    std::string page = Writer().Write(output->document);
    gumbo_destroy_output(&options, output);
    return page;
}
