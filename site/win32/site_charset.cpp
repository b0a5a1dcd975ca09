// GBK and UTF-8 both ways through UTF-16 and code page 936, Windows' GBK, for the forecast
// service's names and queries.
#include <windows.h>

#include <string>

#include "site.h"

namespace {

std::wstring Wide(std::string_view text, UINT codePage) {
    if (text.empty()) {
        return std::wstring();
    }
    int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(),
                                     static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) {
        return std::wstring();
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), length);
    return wide;
}

std::string Narrow(const std::wstring& wide, UINT codePage) {
    if (wide.empty()) {
        return std::string();
    }
    // A character the code page lacks is a failure, never a "?" in its place.
    BOOL lossy = FALSE;
    const bool utf8 = codePage == CP_UTF8;
    DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    int length = WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()),
                                     nullptr, 0, nullptr, utf8 ? nullptr : &lossy);
    if (length <= 0 || lossy) {
        return std::string();
    }
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), out.data(),
                        length, nullptr, utf8 ? nullptr : &lossy);
    return lossy ? std::string() : out;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
    return Narrow(Wide(gbk, 936), CP_UTF8);
}

std::string Utf8ToGbk(std::string_view utf8) {
    return Narrow(Wide(utf8, CP_UTF8), 936);
}
