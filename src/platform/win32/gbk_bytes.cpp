// Conversions between GBK bytes and UTF-16 through code page 936, and the backend's ConvertText
// (common/charset.h) over them and the system's UTF-8.
#include "platform/win32/gbk_bytes.h"

#include <windows.h>

#include "platform/common/charset.h"
#include "platform/files.h"

namespace {

// The Windows number of the GBK code page, used for every conversion in this file.
constexpr UINT kGbk = 936;

// Every low surrogate must follow a high one: L"\xD800" alone or a lone L"\xDC00" gives false.
bool PairedSurrogates(std::wstring_view wide) {
    for (std::size_t at = 0; at < wide.size(); ++at) {
        const wchar_t c = wide[at];
        if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (at + 1 == wide.size() || wide[at + 1] < 0xDC00 || wide[at + 1] > 0xDFFF) {
                return false;
            }
            // Skips the low half of a pair that has just been checked.
            ++at;
        }
    }
    return true;
}

bool DecodeTo(UINT codePage, std::string_view text, std::wstring* wide) {
    // Cleared first, so an empty text gives empty output and true.
    wide->clear();
    if (text.empty()) {
        return true;
    }
    const int size = static_cast<int>(text.size());
    // The first call only measures. MB_ERR_INVALID_CHARS makes bad bytes fail instead of turning
    // into U+FFFD.
    const int length =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length <= 0) {
        return false;
    }
    wide->resize(static_cast<std::size_t>(length));
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), size, wide->data(),
                               length) == length;
}

// To GBK: a character 936 lacks is "?" (and *lost set) rather than the system's nearest look-alike.
std::string EncodeGbk(std::wstring_view wide, bool* lost) {
    *lost = false;
    if (wide.empty()) {
        return std::string();
    }
    const int size = static_cast<int>(wide.size());
    BOOL usedDefault = FALSE;
    // WC_NO_BEST_FIT_CHARS makes each unmapped character "?" and sets usedDefault, instead of
    // using a look-alike.
    const int length = WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr,
                                           0, "?", &usedDefault);
    // std::max keeps a failed measurement of -1 or 0 from becoming a huge size.
    std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
    if (length <= 0 || WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide.data(), size,
                                           text.data(), length, "?", &usedDefault) != length) {
        *lost = true;
        return std::string();
    }
    *lost = usedDefault != FALSE;
    return text;
}

bool EncodeUtf8(std::wstring_view wide, std::string* text) {
    text->clear();
    if (wide.empty()) {
        return true;
    }
    const int size = static_cast<int>(wide.size());
    // WC_ERR_INVALID_CHARS makes an unpaired surrogate fail rather than become U+FFFD.
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size,
                                           nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return false;
    }
    text->resize(static_cast<std::size_t>(length));
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), size, text->data(),
                               length, nullptr, nullptr) == length;
}

bool IsEncoding(const char* name, std::string_view wanted) {
    // A null encoding name matches nothing.
    return name != nullptr && std::string_view(name) == wanted;
}

// UTF-16 in either byte order, from and to bytes.
bool DecodeUtf16(std::string_view bytes, bool bigEndian, std::wstring* wide) {
    // An odd number of bytes cannot be whole UTF-16 units.
    if (bytes.size() % 2 != 0) {
        return false;
    }
    wide->resize(bytes.size() / 2);
    for (std::size_t at = 0; at < wide->size(); ++at) {
        const auto first = static_cast<unsigned char>(bytes[2 * at]);
        const auto second = static_cast<unsigned char>(bytes[2 * at + 1]);
        (*wide)[at] = static_cast<wchar_t>(bigEndian ? first << 8 | second : second << 8 | first);
    }
    // An unpaired surrogate is rejected here, as it is in the other decoders.
    return PairedSurrogates(*wide);
}

std::string EncodeUtf16(std::wstring_view wide, bool bigEndian) {
    std::string bytes;
    bytes.reserve(wide.size() * 2);
    for (wchar_t c : wide) {
        // Each 16-bit unit becomes two bytes, with the order set by bigEndian, so surrogate pairs
        // pass through unchanged.
        const char high = static_cast<char>((c >> 8) & 0xFF);
        const char low = static_cast<char>(c & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

}  // namespace

std::size_t GbkCharLength(std::string_view text, std::size_t at) {
    // At the last byte, or past it, there is no trail byte to read, so the answer is 1.
    if (at + 1 >= text.size()) {
        return 1;
    }
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const unsigned char trail = static_cast<unsigned char>(text[at + 1]);
    const bool isLead = lead >= 0x81 && lead <= 0xFE;
    const bool isTrail = trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
    // "\xD6\xD0" gives 2; "\x81\x7F" gives 1, because 0x7F is never a trail byte.
    return isLead && isTrail ? 2 : 1;
}

bool IsValidGbk(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); at += GbkCharLength(text, at)) {
        // A byte from 0x80 up that does not start a pair fails, e.g. a lone 0x80 or a lead byte at
        // the very end.
        if (static_cast<unsigned char>(text[at]) >= 0x80 && GbkCharLength(text, at) != 2) {
            return false;
        }
    }
    return true;
}

bool GbkToWide(std::string_view text, std::wstring* wide) {
    wide->clear();
    // IsValidGbk runs first, so byte sequences that code page 936 would decode but GBK here
    // refuses, such as 0x80, give false.
    return IsValidGbk(text) && DecodeTo(kGbk, text, wide);
}

// Code page 936 also has the euro sign as the single byte 0x80, which is no GBK for the rest of
// the program (nor for iconv's GBK on Linux): it counts as a character GBK lacks.
bool WideToGbk(std::wstring_view wide, std::string* text) {
    bool lost = false;
    *text = PairedSurrogates(wide) ? EncodeGbk(wide, &lost) : std::string();
    // The euro sign encodes without loss as 0x80, and only IsValidGbk rejects it.
    if (!PairedSurrogates(wide) || lost || !IsValidGbk(*text)) {
        text->clear();
        return false;
    }
    return true;
}

bool DiskPathWide(const Text& path, std::wstring* wide) {
    wide->clear();
    // PlatformDiskPath gives the empty text for any path it refuses, so such a path never reaches
    // the W calls.
    return !PlatformDiskPath(path).empty() && GbkToWide(path, wide);
}

std::wstring ShownWide(const Text& text) {
    std::wstring wide;
    if (GbkToWide(text, &wide)) {
        return wide;
    }
    wide.clear();
    for (std::size_t at = 0; at < text.size();) {
        // Two bytes are taken together when the first is from 0x80 up and another follows, so a
        // bad pair shows as one "?".
        const bool lead = static_cast<unsigned char>(text[at]) >= 0x80 && at + 1 < text.size();
        const std::size_t length = lead ? 2 : 1;
        std::wstring part;
        wide += GbkToWide(std::string_view(text.data() + at, length), &part) ? part : L"?";
        at += length;
    }
    return wide;
}

Text ReadBackGbk(std::wstring_view wide) {
    Text text;
    // Character by character where it does not go whole, so that each one GBK lacks is one "?".
    if (WideToGbk(wide, &text)) {
        return text;
    }
    text.clear();
    for (std::size_t at = 0; at < wide.size();) {
        // A surrogate pair is converted as one character, so a character outside the BMP that GBK
        // lacks gives one "?", not two.
        const bool pair = wide[at] >= 0xD800 && wide[at] <= 0xDBFF && at + 1 < wide.size() &&
                          wide[at + 1] >= 0xDC00 && wide[at + 1] <= 0xDFFF;
        const std::size_t length = pair ? 2 : 1;
        std::string part;
        text += WideToGbk(wide.substr(at, length), &part) ? part : std::string("?");
        at += length;
    }
    return text;
}

// The four encodings the INI files may be in; "?" replacement only from UTF-8 into GBK.
std::optional<std::string> ConvertText(std::string_view in, const char* to, const char* from,
                                       bool replaceUnknown) {
    std::wstring wide;
    bool read = false;
    if (IsEncoding(from, "GBK")) {
        read = GbkToWide(in, &wide);
    } else if (IsEncoding(from, "UTF-8")) {
        read = DecodeTo(CP_UTF8, in, &wide);
    } else if (IsEncoding(from, "UTF-16LE") || IsEncoding(from, "UTF-16BE")) {
        // The byte order comes from the name, and only "UTF-16BE" is big-endian.
        read = DecodeUtf16(in, IsEncoding(from, "UTF-16BE"), &wide);
    }
    // An unknown source name leaves read false, so it fails here.
    if (!read) {
        return std::nullopt;
    }
    std::string out;
    if (IsEncoding(to, "GBK")) {
        if (replaceUnknown && IsEncoding(from, "UTF-8")) {
            // This path cannot fail: each character that does not convert is "?".
            return ReadBackGbk(wide);
        }
        if (!WideToGbk(wide, &out)) {
            return std::nullopt;
        }
    } else if (IsEncoding(to, "UTF-8")) {
        if (!EncodeUtf8(wide, &out)) {
            return std::nullopt;
        }
    } else if (IsEncoding(to, "UTF-16LE") || IsEncoding(to, "UTF-16BE")) {
        // Writing UTF-16 cannot fail once the text has been decoded.
        out = EncodeUtf16(wide, IsEncoding(to, "UTF-16BE"));
    } else {
        return std::nullopt;
    }
    return out;
}
