// The browser view's one rule, the same on every backend: a shown page may load itself and the
// plain names of the image folder beside it, and nothing else. The shown table comes from the
// network, so whatever it names (other hosts, other files, "..", escapes, data: addresses) is
// refused. Pure functions over address text, so one table of cases holds them on every system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A plain picture name: letters, digits, "-", "_", and "." but not first. Neither "..", a slash
// (plain or percent-escaped), a backslash, a colon, a query nor a fragment fits in it, so no such
// name leads out of the image folder. The same set as a regular expression, for rule lists that
// match with one.
inline constexpr char PlainImageNamePattern[] = "[A-Za-z0-9_-][A-Za-z0-9._-]*";

inline bool IsPlainImageName(std::string_view name) {
    auto plain = [](char c, bool first) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || (c == '.' && !first);
    };
    if (name.empty()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (!plain(name[i], i == 0)) {
            return false;
        }
    }
    return true;
}

// How the file system reads a path: POSIX names are exact; Windows compares ASCII letters
// without case and opens a device for "con", "nul", "com1" and the like, whatever follows a dot.
enum class FileNames { Posix, Windows };

namespace view_rule_detail {

inline char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

inline bool Same(std::string_view a, std::string_view b, FileNames names) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (names == FileNames::Windows ? Lower(a[i]) != Lower(b[i]) : a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

inline bool IsWindowsDeviceName(std::string_view name) {
    std::string stem;
    for (char c : name.substr(0, name.find('.'))) {
        stem += Lower(c);
    }
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul" || stem == "conin$" ||
        stem == "conout$") {
        return true;
    }
    return stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) &&
           stem[3] >= '0' && stem[3] <= '9';
}

inline int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = Lower(c);
    return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

inline bool IsDrive(std::string_view text) {
    return text.size() >= 3 &&
           ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
           text[1] == ':' && (text[2] == '/' || text[2] == '\\');
}

}  // namespace view_rule_detail

// The local path a file address names, percent escapes decoded once: "file:///D:/x/y.htm",
// "file://D:\x\y.htm" (as Wine's urlmon hands it on), "file://localhost/D:/x", "file:///home/x",
// or a drive path "D:\x". Empty for every other address: another scheme, a host (a share on
// another machine), a NUL.
inline std::string LocalPathOf(std::string_view address) {
    using namespace view_rule_detail;
    std::string_view rest;
    if (address.size() >= 5 && Same(address.substr(0, 5), "file:", FileNames::Windows)) {
        rest = address.substr(5);
        if (rest.substr(0, 2) == "//" || rest.substr(0, 2) == "\\\\") {
            rest.remove_prefix(2);
            if (rest.size() >= 9 && Same(rest.substr(0, 9), "localhost", FileNames::Windows) &&
                (rest.size() == 9 || rest[9] == '/' || rest[9] == '\\')) {
                rest.remove_prefix(9);
            }
            // After the slashes comes an empty host (a slash), a drive, or a host: refused.
            if (!IsDrive(rest) && (rest.empty() || (rest[0] != '/' && rest[0] != '\\'))) {
                return std::string();
            }
        }
        // "/D:/x" is the drive path "D:/x".
        if (!rest.empty() && (rest[0] == '/' || rest[0] == '\\') && IsDrive(rest.substr(1))) {
            rest.remove_prefix(1);
        }
    } else if (IsDrive(address)) {
        return std::string(address);
    } else {
        return std::string();
    }
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        int high = (rest[i] == '%' && i + 2 < rest.size()) ? HexValue(rest[i + 1]) : -1;
        int low = high >= 0 ? HexValue(rest[i + 2]) : -1;
        if (low >= 0) {
            path += char(high * 16 + low);
            i += 2;
        } else {
            path += rest[i];
        }
    }
    if (path.empty() || path.find('\0') != std::string::npos) {
        return std::string();
    }
    return path;
}

// Whether the view showing the page at pagePath (a local path) may load address, as the engine
// asks for it: the page itself, a plain name in the image folder beside it, or about:blank.
inline bool ViewMayLoad(std::string_view pagePath, std::string_view address, FileNames names) {
    using namespace view_rule_detail;
    if (Same(address, "about:blank", FileNames::Windows)) {
        return true;
    }
    std::string path = LocalPathOf(address);
    std::string page(pagePath);
    if (path.empty() || page.empty()) {
        return false;
    }
    // Both separators are one on Windows; on POSIX a backslash is part of a name, and no plain
    // name holds one.
    if (names == FileNames::Windows) {
        for (std::string* each : {&path, &page}) {
            for (char& c : *each) {
                if (c == '\\') {
                    c = '/';
                }
            }
        }
    }
    if (Same(path, page, names)) {
        return true;
    }
    const std::string folder = page.substr(0, page.rfind('/') + 1) + "image/";
    if (path.size() <= folder.size() ||
        !Same(std::string_view(path).substr(0, folder.size()), folder, names)) {
        return false;
    }
    std::string_view name = std::string_view(path).substr(folder.size());
    return IsPlainImageName(name) && !(names == FileNames::Windows && IsWindowsDeviceName(name));
}
