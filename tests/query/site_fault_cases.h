// The weather site's fault modes and what each leaves on screen: one table for the Linux query
// road and the Windows program under Wine.
#pragma once

#include <ostream>

struct FaultCase {
    const char* mode;
    bool sameHeading;  // the page still carries the city's heading
};

inline void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.mode;
}

inline constexpr FaultCase faultCases[] = {
    {"404", false},      {"500", false},    {"empty", false},    {"nomarkers", false},
    {"uppercase", true}, {"nested", true},  {"onemarker", true}, {"zerobyte", false},
    {"huge", false},     {"trickle", true}, {"stall", false},    {"reset", false},
    {"redirect", false}, {"script", true},
};
