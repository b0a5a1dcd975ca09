// libFuzzer target for the browser view's page cleaner: any page gives a page within the caps,
// every element closed in order, and of the spans only whole numbers from 1 to MaxCleanSpan.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/page_cleaner.h"

namespace {

void Check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// Reads the cleaned page's tags: text and attribute values are escaped, so every "<" opens one.
void CheckTags(const std::string& page) {
    std::vector<std::string> open;
    int elements = 0;
    for (std::size_t at = page.find('<'); at != std::string::npos; at = page.find('<', at + 1)) {
        const std::size_t end = page.find('>', at);
        Check(end != std::string::npos);
        const std::string tag = page.substr(at + 1, end - at - 1);
        if (tag[0] == '/') {
            Check(!open.empty() && open.back() == tag.substr(1));
            open.pop_back();
            continue;
        }
        const std::string name = tag.substr(0, tag.find(' '));
        ++elements;
        if (name != "img" && name != "br" && name != "hr") {
            open.push_back(name);
        }
        Check(static_cast<int>(open.size()) <= MaxCleanDepth);
        for (const char* span : {"colspan=\"", "rowspan=\""}) {
            const std::size_t value = tag.find(span);
            if (value != std::string::npos) {
                const int number = std::atoi(tag.c_str() + value + 9);
                Check(number >= 1 && number <= MaxCleanSpan);
            }
        }
    }
    Check(open.empty());
    Check(elements <= MaxCleanElements);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckTags(CleanPage(std::string_view(reinterpret_cast<const char*>(data), size)));
    return 0;
}
