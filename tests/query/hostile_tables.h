// Forecast tables an attacker on the page's path could send: each crashed, froze or blanked the
// window while litehtml laid tables out as they came. For the window tests and the benchmark.
#pragma once

#include <ostream>
#include <string>
#include <vector>

struct HostileTableCase {
    const char* name;
    std::string table;  // what the cut keeps: up to the first "</table>"
};

inline void PrintTo(const HostileTableCase& c, std::ostream* out) {
    *out << c.name;
}

inline std::string Repeat(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// A piece repeated to about this many bytes.
inline std::string RepeatTo(const std::string& piece, std::size_t bytes) {
    return Repeat(piece, bytes / piece.size());
}

inline const std::vector<HostileTableCase>& HostileTables() {
    static const std::vector<HostileTableCase> tables = {
        // An out-of-bounds write in litehtml's table layout; small ones corrupt the heap.
        {"NegativeRowspan", "<table><tr><td rowspan=2>a<td rowspan=-100000000>b</table>"},
        {"ZeroSpans", "<table><tr><td rowspan=0 colspan=0>a<td rowspan=-1>b<tr><td>c</table>"},
        // Gigabytes of columns.
        {"HugeColspan", "<table><tr><td colspan=2147483647>a</table>"},
        {"WideRows", "<table>" + RepeatTo("<tr><td colspan=65535>a", 64 * 1024) + "</table>"},
        // Time that grows with the nesting, exponentially for tables.
        {"NestedTables16", "<table>" + Repeat("<tr><td><table>", 16) + "a</table>"},
        {"NestedTables1000", "<table>" + Repeat("<tr><td><table>", 1000) + "a</table>"},
        {"Bold20000", "<table><tr><td>" + Repeat("<b>", 20000) + "a</table>"},
        {"Spans12000", "<table><tr><td>" + Repeat("<span>", 12000) + "a</table>"},
        {"Divs10000", "<table><tr><td>" + Repeat("<div>", 10000) + "a</table>"},
        {"DisplayTableForAll", "<table><tr><td><style>*{display:table}</style>" +
                                   RepeatTo("<i>a</i>", 50 * 1000) + "</table>"},
        // cairo's font in an error state: every text of the window blank.
        {"HugeFont", "<table><tr><td style=\"font-size:100000px\">a<font size=7>b</table>"},
        {"NestedBig", "<table><tr><td>" + Repeat("<big>", 200) + "a</table>"},
        // Many small things at once, each harmless.
        {"ManyCells", "<table><tr>" + RepeatTo("<td>a", 64 * 1024) + "</table>"},
        {"ManyRows", "<table>" + RepeatTo("<tr><td>a<td>b", 64 * 1024) + "</table>"},
        {"LongWord", "<table><tr><td>" + std::string(64 * 1024, 'w') + "</table>"},
        {"ManyHugePictures",
         "<table><tr><td>" + RepeatTo("<img src=image/b0.gif width=9999 height=9999>", 64 * 1024) +
             "</table>"},
    };
    return tables;
}
