// The Windows backend's edge between GBK and UTF-16 (gbk_bytes.h): exact conversions for names,
// and the "?" for what cannot be shown or read back, the same outcome as the Linux backend's.
#include "platform/win32/gbk_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// 岚川 in GBK and in UTF-16.
const std::string kGbk = "\xe1\xb0\xb4\xa8";
const std::wstring kWide = L"\u5c9a\u5ddd";

TEST(GbkBytes, ValidTextConvertsBothWaysExactly) {
    std::wstring wide;
    ASSERT_TRUE(GbkToWide("D:\\" + kGbk + "\\a.txt", &wide));
    EXPECT_EQ(wide, L"D:\\" + kWide + L"\\a.txt");
    std::string back;
    ASSERT_TRUE(WideToGbk(wide, &back));
    EXPECT_EQ(back, "D:\\" + kGbk + "\\a.txt");
    EXPECT_EQ(ShownWide(kGbk), kWide);
    EXPECT_EQ(ReadBackGbk(kWide), kGbk);
}

// A character GBK lacks: no exact conversion (a name with "?" would be another file), one "?"
// when read back from a control, as Linux reads GTK's texts.
TEST(GbkBytes, CharactersGbkLacksReadBackAsOneQuestionMarkEach) {
    const struct {
        const char* what;
        std::wstring wide;
        std::string readBack;
    } cases[] = {
        {"Hangul", L"a\ud55cb", "a?b"},
        {"beyond the BMP (a surrogate pair)", L"\U0001F600" + kWide, "?" + kGbk},
        {"euro sign (0x80 in code page 936 only)", L"\u20ac1", "?1"},
        {"unpaired surrogate", std::wstring(1, wchar_t(0xD800)) + L"x", "?x"},
    };
    for (const auto& c : cases) {
        std::string exact = "untouched";
        EXPECT_FALSE(WideToGbk(c.wide, &exact)) << c.what;
        EXPECT_EQ(exact, "") << c.what;
        EXPECT_EQ(ReadBackGbk(c.wide), c.readBack) << c.what;
    }
}

// A byte pair that is no GBK shows as "?" and leaves the rest as it is; an exact conversion
// refuses the whole text.
TEST(GbkBytes, BytesThatAreNoGbkShowAsQuestionMarks) {
    const struct {
        const char* what;
        std::string gbk;
        std::wstring shown;
    } cases[] = {
        {"lone first byte at the end", kGbk + "\xb0", kWide + L"?"},
        {"first byte before a control character", "\x81\x01" + kGbk, L"?" + kWide},
        {"0x80 and the byte after it", std::string("a\x80") + "b", L"a?"},
        {"0xFF and the byte after it", std::string("\xff") + "ab", L"?b"},
    };
    for (const auto& c : cases) {
        std::wstring exact = L"untouched";
        EXPECT_FALSE(GbkToWide(c.gbk, &exact)) << c.what;
        EXPECT_EQ(ShownWide(c.gbk), c.shown) << c.what;
    }
}

}  // namespace
