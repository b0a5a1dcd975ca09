// The browser view's page cleaner: what it keeps of a forecast table, what it clamps, and the
// bounds it holds a hostile page to.
#include "platform/linux/page_cleaner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One case of the table check: body goes in as the inside of a whole page, and expected is what
// must come out between the cleaner's own html and body tags.
struct CleanCase {
    const char* name;
    const char* body;      // the page's body, as it came
    const char* expected;  // the cleaned body
};

// gtest finds this overload by argument-dependent lookup and prints only the case name when a case
// fails, rather than the bytes of its page.
void PrintTo(const CleanCase& c, std::ostream* out) {
    *out << c.name;
}

class Cleaned : public testing::TestWithParam<CleanCase> {};

TEST_P(Cleaned, Body) {
    // The head and title are put in on purpose: the expected page has neither, so every case also
    // checks that the head is dropped.
    const std::string page = std::string("<html><head><title>t</title></head><body>") +
                             GetParam().body + "</body></html>";
    // The cleaner's output always starts with "<html><body>" and ends with "</body></html>",
    // whatever the input page had around its body.
    EXPECT_EQ(CleanPage(page),
              std::string("<html><body>") + GetParam().expected + "</body></html>");
}

// The expected bodies show the cleaner's normal form: a tbody is added to each table, attribute
// values are re-quoted with double quotes, and dropped attributes vanish. Worked clamps: colspan
// 2147483647 becomes 100, 0 or -100000000 become 1, table width 99999 becomes 4000, border 5000
// becomes 100, cellpadding -3 becomes 0, and cellspacing 7.5 is cut to 7.
const CleanCase cleanCases[] = {
    // What the site's forecast table is made of comes through as it was.
    {"ForecastTableKept",
     "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
     "borderColorLight=\"#008000\" align=\"center\" style=\"font-size: 10pt\">"
     "<tr align=\"center\" bgcolor=\"#E8F5E8\"><td width=\"20%\">12月1日<br>星期一</td></tr>"
     "<tr><td colspan=\"5\"><img src=\"image/b0.gif\" width=\"50\" height=\"46\" alt=\"晴\">"
     "<font color=\"#FFFFFF\" size=\"5\" face=\"宋体\"><b>x</b></font></td></tr></table>",
     "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\" align=\"center\" "
     "style=\"font-size: 10pt\"><tbody><tr align=\"center\" bgcolor=\"#E8F5E8\">"
     "<td width=\"20%\">12月1日<br>星期一</td></tr><tr><td colspan=\"5\">"
     "<img src=\"image/b0.gif\" width=\"50\" height=\"46\" alt=\"晴\">"
     "<font color=\"#FFFFFF\" size=\"5\" face=\"宋体\"><b>x</b></font></td></tr></tbody></table>"},
    {"TextEscapedAgain", "a &lt;b&gt; &amp; \"c\"", "a &lt;b&gt; &amp; \"c\""},
    {"AttributeQuotesEscaped", "<img alt='say \"hi\" &amp; <go>'>",
     "<img alt=\"say &quot;hi&quot; &amp; &lt;go&gt;\">"},
    // Spans litehtml would write out of bounds with, or allocate gigabytes for.
    {"NegativeRowspanIsOne", "<table><tr><td rowspan=-100000000>x</td></tr></table>",
     "<table><tbody><tr><td rowspan=\"1\">x</td></tr></tbody></table>"},
    {"ZeroColspanIsOne", "<table><tr><td colspan=0>x</td></tr></table>",
     "<table><tbody><tr><td colspan=\"1\">x</td></tr></tbody></table>"},
    {"HugeColspanIsHundred", "<table><tr><td colspan=2147483647>x</td></tr></table>",
     "<table><tbody><tr><td colspan=\"100\">x</td></tr></tbody></table>"},
    {"DigitRunSaturates", "<table><tr><td rowspan=99999999999999999999999>x</td></tr></table>",
     "<table><tbody><tr><td rowspan=\"100\">x</td></tr></tbody></table>"},
    {"SpanWithoutNumberIsOne", "<table><tr><td colspan=\"many\">x</td></tr></table>",
     "<table><tbody><tr><td colspan=\"1\">x</td></tr></tbody></table>"},
    {"SizesClamped",
     "<table width=99999 border=5000 cellpadding=-3 cellspacing=7.5><tr>"
     "<td width=\"250%\" height=\"12px\">x</td></tr></table>",
     "<table width=\"4000\" border=\"100\" cellpadding=\"0\" cellspacing=\"7\"><tbody><tr>"
     "<td width=\"100%\" height=\"12\">x</td></tr></tbody></table>"},
    {"BareBorderStaysBare", "<table border><tr><td>x</td></tr></table>",
     "<table border=\"\"><tbody><tr><td>x</td></tr></tbody></table>"},
    {"BadValuesLeftOut",
     "<p align=\"expression(x)\" bgcolor=\"url(http://x/)\" width=\"auto\">p</p>", "<p>p</p>"},
    {"FontAttributesChecked",
     "<font size=\"100\" color=\"#12\" face=\"a;b\">x</font><font size=\"-2\" "
     "color=\"red\">y</font>",
     "<font>x</font><font size=\"-2\" color=\"red\">y</font>"},
    // Inline style: colours, alignment, weight and bounded font sizes only.
    {"StyleKeptProperties",
     "<span style=\"COLOR: #FF0000; background-color: rgb(1, 2, 3); text-align: center; "
     "font-weight: bold; font-size: 72px; vertical-align: top\">x</span>",
     "<span style=\"color: #FF0000; background-color: rgb(1, 2, 3); text-align: center; "
     "font-weight: bold; font-size: 72px; vertical-align: top\">x</span>"},
    {"StyleHugeFontLeftOut", "<span style=\"font-size:100000px;color:red\">x</span>",
     "<span style=\"color: red\">x</span>"},
    {"StyleRelativeFontLeftOut",
     "<span style=\"font-size: 300%\">a</span>"
     "<span style=\"font-size: 9em\">b</span><span style=\"font-size: 54pt\">c</span>",
     "<span>a</span><span>b</span><span style=\"font-size: 54pt\">c</span>"},
    {"StyleLayoutPropertiesLeftOut",
     "<div style=\"display: table; position: absolute; width: 99999px; "
     "background: url(http://127.0.0.1/x.png); color: red !important\">x</div>",
     "<div>x</div>"},
    // Only tables, text and pictures: the rest goes, with its content when it shows none.
    {"StyleSheetsAndScriptsGo",
     "<style>*{display:table}</style><link rel=stylesheet href=x.css>"
     "<script>alert(1)</script>x<noscript>n</noscript>",
     "x"},
    {"FramesAndFormsGo",
     "<iframe src=\"file:///etc/passwd\">f</iframe><object data=x>o</object>"
     "<form action=x><input value=i><select><option>o</option></select>"
     "<textarea>t</textarea><button>b</button></form>y",
     "y"},
    {"OtherElementsKeepTheirText",
     "<a href=\"http://127.0.0.1/\">link</a> <h1 class=c id=i>head</h1><blink>b</blink>",
     "link headb"},
    {"ForeignContentGoes", "<svg><text>s</text></svg><math><mi>m</mi></math>z", "z"},
    {"CommentsGo", "a<!-- c -->b", "ab"},
    {"EventAttributesGo", "<img src=\"image/b1.gif\" onerror=\"x()\" class=c id=i>",
     "<img src=\"image/b1.gif\">"},
};

// gtest accepts a generated test name only if it is unique and made of letters, digits and
// underscores, so each case name must follow those rules.
INSTANTIATE_TEST_SUITE_P(PageCleaner, Cleaned, testing::ValuesIn(cleanCases),
                         [](const testing::TestParamInfo<CleanCase>& info) {
                             return std::string(info.param.name);
                         });

// The search starts again one byte after each match, so matches may overlap: "aaa" holds "aa"
// twice.
int Count(const std::string& text, const std::string& what) {
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

// A count of zero or less gives an empty string.
std::string Repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// counted is matched as a plain substring, so "<b>" with its closing bracket is needed to keep
// "<body>" out of the count.
struct BoundCase {
    const char* name;
    std::string page;
    const char* counted;  // an opening tag of the cleaned page
    int atMost;
};

// Printing only the name keeps a failure from dumping pages of up to tens of thousands of repeated
// tags.
void PrintTo(const BoundCase& c, std::ostream* out) {
    *out << c.name;
}

class Bounded : public testing::TestWithParam<BoundCase> {};

// The hostile pages come out within the caps, as well-formed as they went in: every element
// opened is closed.
TEST_P(Bounded, WithinCaps) {
    const std::string cleaned = CleanPage(GetParam().page);
    // The test fails if more of the counted tag survive than the cap allows.
    EXPECT_LE(Count(cleaned, GetParam().counted), GetParam().atMost);
    // At least one must survive, so the cap cuts a deep nest short instead of dropping all of it.
    EXPECT_GE(Count(cleaned, GetParam().counted), 1);
    // Each closing tag holds one "<" of its own and pairs with one opening tag, so the count of
    // "<" minus twice the count of "</" is the number of unclosed openings. The img, br and hr
    // tags are taken off because they have no closing tag. For
    // "<html><body><b>x</b></body></html>" this gives 6 - 2*3 = 0. The check relies on text "<"
    // being written as "&lt;".
    EXPECT_LE(Count(cleaned, "<") - 2 * Count(cleaned, "</") - Count(cleaned, "<img") -
                  Count(cleaned, "<br") - Count(cleaned, "<hr"),
              0);
}

// In UnknownNested each repetition is two levels, the unknown element and a b, and only the b is
// kept. The depth cap therefore leaves at most half as many b tags.
const BoundCase boundCases[] = {
    {"NestedTables16", Repeat("<table><tr><td>", 16) + "x", "<table", MaxCleanTableDepth},
    {"NestedTables1000", Repeat("<table><tr><td>", 1000) + "x", "<table", MaxCleanTableDepth},
    {"NestedBold20000", Repeat("<b>", 20000) + "x", "<b>", MaxCleanDepth},
    {"NestedSpans12000", Repeat("<span>", 12000) + "x", "<span>", MaxCleanDepth},
    {"NestedDivs10000", Repeat("<div>", 10000) + "x", "<div>", MaxCleanDepth},
    {"SiblingDivs10000", Repeat("<div>x</div>", 10000), "<div>", MaxCleanElements},
    // Elements left out still count for the depth, or their nesting would be unbounded.
    {"UnknownNested10000", Repeat("<x-y><b>", 10000) + "x", "<b>", MaxCleanDepth / 2},
};

INSTANTIATE_TEST_SUITE_P(PageCleaner, Bounded, testing::ValuesIn(boundCases),
                         [](const testing::TestParamInfo<BoundCase>& info) {
                             return std::string(info.param.name);
                         });

// Text deeper than the caps is left out with its element; what came before it stays.
TEST(PageCleaner, TextBeforeTheCapStays) {
    // This holds only while the depth cap is below the 100 levels of b plus the page's own
    // wrapping elements.
    const std::string cleaned = CleanPage("before" + Repeat("<b>", 100) + "deep");
    EXPECT_NE(cleaned.find("before"), std::string::npos);
    EXPECT_EQ(cleaned.find("deep"), std::string::npos);
}

TEST(PageCleaner, EmptyAndBrokenPagesGiveAPage) {
    // Even with no input, the output is still the fixed wrapper page.
    EXPECT_EQ(CleanPage(""), "<html><body></body></html>");
    // An unterminated tag and table cells outside any table give an empty body rather than a
    // partial one.
    EXPECT_EQ(CleanPage("<td rowspan=2><td rowspan=-1"), "<html><body></body></html>");
    // The string is built with an explicit length, so it keeps its NUL. The check only asks that
    // the text before the NUL survives; what happens to the NUL and to the "b" after it is not
    // tested.
    EXPECT_EQ(CleanPage(std::string("a\0b", 3)).find("<html><body>a"), 0u);
}

}  // namespace
