// The browser view's rule (platform/view_rule.h), which both backends keep: a page may load
// itself and plain names in the image folder beside it, and nothing else, whatever form the
// engine gives the address in.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/view_rule.h"

namespace {

struct NameCase {
    std::string name;
    bool plain;
};

// The name check and its regular expression (used by rule lists that match with one) agree.
TEST(ViewRule, PlainImageNamesAndTheirPatternAgree) {
    const std::regex pattern(PlainImageNamePattern);
    const NameCase cases[] = {
        {"b0.gif", true},
        {"B31.GIF", true},
        {"a-b_c.d.e", true},
        {"_x", true},
        {"-x", true},
        {"x.", true},
        {"", false},
        {".", false},
        {"..", false},
        {".gif", false},
        {"a/b", false},
        {"a\\b", false},
        {"a%2Fb", false},
        {"b0.gif?x=1", false},
        {"b0.gif#x", false},
        {"a b", false},
        {"b0.gif:x", false},
        {"\xe4\xb8\xad.gif", false},
        {std::string("a\0b", 3), false},
    };
    for (const NameCase& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(IsPlainImageName(each.name), each.plain);
        EXPECT_EQ(std::regex_match(each.name, pattern), each.plain);
    }
}

struct LoadCase {
    std::string address;
    bool allowed;
};

TEST(ViewRule, WindowsPageLoadsItselfAndItsPicturesOnly) {
    const std::string page = "D:\\Varnel\\tmp.htm";
    const LoadCase cases[] = {
        // The page and its pictures in the forms Windows, Wine and a plain path give.
        {"file:///D:/Varnel/tmp.htm", true},
        {"file://D:\\Varnel\\tmp.htm", true},
        {"D:\\Varnel\\tmp.htm", true},
        {"file:///d:/varnel/TMP.HTM", true},
        {"file://localhost/D:/Varnel/image/b0.gif", true},
        {"file:///D:/Varnel/image/b0.gif", true},
        {"file://D:\\Varnel\\image\\b31.gif", true},
        {"file:///D:/Varnel/IMAGE/B0.GIF", true},
        {"file:///D:/Varnel/image/b%30.gif", true},
        {"about:blank", true},
        // Other files, beside the page or anywhere.
        {"file:///D:/Varnel/city.dat", false},
        {"file:///D:/Varnel/tmp.htm.bak", false},
        {"file:///D:/Other/image/b0.gif", false},
        {"file:///C:/windows/win.ini", false},
        {"file:///D:/Varnel/image/sub/b0.gif", false},
        {"file:///D:/Varnel/image/", false},
        // Ways out of the image folder: dots, escaped separators, twice escaped ones.
        {"file:///D:/Varnel/image/../tmp.htm", false},
        {"file://D:\\Varnel\\image\\..\\city.dat", false},
        {"file:///D:/Varnel/image/%2E%2E%2Fcity.dat", false},
        {"file:///D:/Varnel/image/%2e%2e%5ccity.dat", false},
        {"file:///D:/Varnel/image/%252E%252E%252Fcity.dat", false},
        {"file:///D:/Varnel/image/.hidden", false},
        // A query, a fragment, a stream, a NUL, a device.
        {"file:///D:/Varnel/image/b0.gif?x=1", false},
        {"file:///D:/Varnel/image/b0.gif#x", false},
        {"file:///D:/Varnel/image/b0.gif:stream", false},
        {"file:///D:/Varnel/image/b0.gif%00.htm", false},
        {"file:///D:/Varnel/image/con", false},
        {"file:///D:/Varnel/image/NUL.gif", false},
        {"file:///D:/Varnel/image/com1.gif", false},
        // Other machines and other schemes.
        {"file://127.0.0.1/share/Varnel/image/b0.gif", false},
        {"\\\\127.0.0.1\\share\\image\\b0.gif", false},
        {"http://127.0.0.1:8936/image/b0.gif", false},
        {"https://127.0.0.1/b0.gif", false},
        {"ftp://127.0.0.1/b0.gif", false},
        {"data:image/gif;base64,R0lGODlhAQABAAAAACw=", false},
        {"about:<b>x</b>", false},
        {"res://ieframe.dll/navcancl.htm", false},
        {"mk:@MSITStore:D:\\Varnel\\x.chm::/a.htm", false},
        {"mhtml:file://D:\\Varnel\\tmp.htm!x", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const LoadCase& each : cases) {
        SCOPED_TRACE(each.address);
        EXPECT_EQ(ViewMayLoad(page, each.address, FileNames::Windows), each.allowed);
    }
}

TEST(ViewRule, PosixPageLoadsItselfAndItsPicturesOnly) {
    const std::string page = "/home/u/drives/d/Varnel/tmp.htm";
    const LoadCase cases[] = {
        {"file:///home/u/drives/d/Varnel/tmp.htm", true},
        {"file:///home/u/drives/d/Varnel/image/b0.gif", true},
        {"file:///home/u/drives/d/Varnel/image/con", true},      // no devices by name here
        {"file:///home/u/drives/d/Varnel/IMAGE/b0.gif", false},  // names are exact
        {"file:///home/u/drives/d/Varnel/image/a%5Cb.gif", false},
        {"file:///home/u/drives/d/Varnel/image/%2E%2E/tmp.htm", false},
        {"file:///etc/passwd", false},
        {"file://host/home/u/drives/d/Varnel/tmp.htm", false},
        {"http://127.0.0.1/home/u/drives/d/Varnel/tmp.htm", false},
    };
    for (const LoadCase& each : cases) {
        SCOPED_TRACE(each.address);
        EXPECT_EQ(ViewMayLoad(page, each.address, FileNames::Posix), each.allowed);
    }
}

// Without a page shown, nothing loads.
TEST(ViewRule, NoPageAllowsNoFile) {
    EXPECT_FALSE(ViewMayLoad("", "file:///D:/Varnel/image/b0.gif", FileNames::Windows));
    EXPECT_FALSE(ViewMayLoad("", "file:///image/b0.gif", FileNames::Posix));
}

}  // namespace
