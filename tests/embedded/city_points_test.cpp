// The seats' points in data/cities.tsv against province outlines from another source than the
// points: each point lies in its own province and in no other one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct LonLat {
    double lon;
    double lat;
};
using Ring = std::vector<LonLat>;

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    std::string field;
    while (std::getline(split, field, '\t')) {
        fields.push_back(field);
    }
    if (!line.empty() && line.back() == '\t') {
        fields.emplace_back();
    }
    return fields;
}

std::vector<std::string> DataLines(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << "cannot read " << path;
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line[0] != '#') {
            lines.push_back(line);
        }
    }
    return lines;
}

// Section name (UTF-8) -> its rings; a province of islands has many.
std::map<std::string, std::vector<Ring>> ReadOutlines(const std::string& path) {
    std::map<std::string, std::vector<Ring>> outlines;
    for (const std::string& line : DataLines(path)) {
        std::vector<std::string> fields = SplitTabs(line);
        EXPECT_EQ(fields.size(), 2u) << line.substr(0, 40);
        if (fields.size() != 2) {
            continue;
        }
        Ring ring;
        std::stringstream pairs(fields[1]);
        LonLat p{};
        char comma = 0;
        while (pairs >> p.lon >> comma >> p.lat) {
            ring.push_back(p);
        }
        outlines[fields[0]].push_back(ring);
    }
    return outlines;
}

// Even-odd over all rings, so a hole (or an enclave drawn as a ring) takes the point out again.
bool Inside(const std::vector<Ring>& rings, LonLat p) {
    bool inside = false;
    for (const Ring& ring : rings) {
        for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
            const LonLat& a = ring[i];
            const LonLat& b = ring[j];
            if ((a.lat > p.lat) != (b.lat > p.lat) &&
                p.lon < (b.lon - a.lon) * (p.lat - a.lat) / (b.lat - a.lat) + a.lon) {
                inside = !inside;
            }
        }
    }
    return inside;
}

// Distance to the nearest edge, on a local flat projection: good to a few metres at 5 km.
double KmToEdge(const std::vector<Ring>& rings, LonLat p) {
    const double kmPerDegree = 111.195;
    const double xScale = std::cos(p.lat * 3.14159265358979 / 180) * kmPerDegree;
    double best = 1e9;
    for (const Ring& ring : rings) {
        for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
            double ax = (ring[j].lon - p.lon) * xScale, ay = (ring[j].lat - p.lat) * kmPerDegree;
            double bx = (ring[i].lon - p.lon) * xScale, by = (ring[i].lat - p.lat) * kmPerDegree;
            double dx = bx - ax, dy = by - ay;
            double length2 = dx * dx + dy * dy;
            double t = length2 > 0 ? std::clamp(-(ax * dx + ay * dy) / length2, 0.0, 1.0) : 0;
            best = std::min(best, std::hypot(ax + t * dx, ay + t * dy));
        }
    }
    return best;
}

TEST(CityPointsGeometry, InsideFollowsRingsHolesAndEdges) {
    // A 10 x 10 square with a 2 x 2 hole, and a separate island ring.
    const std::vector<Ring> shape = {
        {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
        {{4, 4}, {6, 4}, {6, 6}, {4, 6}},
        {{20, 20}, {21, 20}, {21, 21}},
    };
    struct Case {
        LonLat p;
        bool inside;
        double kmToEdge;  // < 0: not checked
    } const cases[] = {
        {{1, 1}, true, -1},     {{5, 5}, false, -1},       {{20.8, 20.2}, true, -1},
        {{11, 5}, false, -1},   {{20.2, 20.8}, false, -1}, {{-1, 5}, false, 110.77},
        {{3, 5}, true, 110.77}, {{5, 5}, false, 110.77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.p.lon) + "," + std::to_string(c.p.lat));
        EXPECT_EQ(Inside(shape, c.p), c.inside);
        if (c.kmToEdge >= 0) {
            EXPECT_NEAR(KmToEdge(shape, c.p), c.kmToEdge, 0.5);
        }
    }
}

// The outline map draws no island of the South China Sea, so 三沙's seat on 永兴岛 has only the
// province's sea to be checked against (3-20 N, 109-118 E).
struct SeaBox {
    const char* province;
    LonLat min;
    LonLat max;
};
constexpr SeaBox SeaBoxes[] = {{"海南", {109, 3}, {118, 20}}};
// Coarse outlines miss small islands and shores: a point this close to its own outline, and
// inside no other province, is taken as inside.
constexpr double EdgeKm = 5;

TEST(CityPoints, EveryPointLiesInItsOwnProvinceAndNoOther) {
    const auto outlines = ReadOutlines(LANCHUAN_PROVINCE_OUTLINES);
    ASSERT_FALSE(outlines.empty());
    int inside = 0, nearEdge = 0, inSeaBox = 0, withoutPoint = 0;
    std::map<std::string, int> bySource;
    for (const std::string& line : DataLines(LANCHUAN_CITY_ROWS)) {
        std::vector<std::string> f = SplitTabs(line);
        ASSERT_EQ(f.size(), 6u) << "every row carries latitude, longitude and source: " << line;
        ++bySource[f[5]];
        if (f[5] == "none") {
            ++withoutPoint;
            continue;
        }
        SCOPED_TRACE(line);
        const LonLat p{std::stod(f[4]), std::stod(f[3])};
        auto own = outlines.find(f[0]);
        ASSERT_NE(own, outlines.end()) << "no outline for the province";
        for (const auto& [name, rings] : outlines) {
            if (name != f[0]) {
                EXPECT_FALSE(Inside(rings, p)) << "the point lies in " << name;
            }
        }
        if (Inside(own->second, p)) {
            ++inside;
            continue;
        }
        if (KmToEdge(own->second, p) <= EdgeKm) {
            ++nearEdge;
            continue;
        }
        bool boxed = false;
        for (const SeaBox& box : SeaBoxes) {
            boxed = boxed || (f[0] == box.province && p.lon >= box.min.lon &&
                              p.lon <= box.max.lon && p.lat >= box.min.lat && p.lat <= box.max.lat);
        }
        EXPECT_TRUE(boxed) << "outside its province, " << KmToEdge(own->second, p)
                           << " km from its outline";
        inSeaBox += boxed ? 1 : 0;
    }
    std::cout << "points inside their province " << inside << ", within " << EdgeKm
              << " km of its outline " << nearEdge << ", in its sea box " << inSeaBox
              << ", rows without a point " << withoutPoint << "; by source:";
    for (const auto& [source, count] : bySource) {
        std::cout << " " << source << " " << count;
    }
    std::cout << "\n";
}

// The review list names rows of the table, with the point the table took first.
TEST(CityPoints, ReviewListMatchesTheTable) {
    std::map<std::string, std::vector<std::string>> rows;
    for (const std::string& line : DataLines(LANCHUAN_CITY_ROWS)) {
        std::vector<std::string> f = SplitTabs(line);
        rows[f[0] + "/" + f[1]] = f;
    }
    const auto review = DataLines(LANCHUAN_POINTS_REVIEW);
    for (const std::string& line : review) {
        SCOPED_TRACE(line);
        std::vector<std::string> f = SplitTabs(line);
        ASSERT_EQ(f.size(), 7u);
        auto row = rows.find(f[0] + "/" + f[1]);
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(row->second[3], f[2]);
        EXPECT_EQ(row->second[4], f[3]);
        EXPECT_GT(std::stod(f[6]), 5.0);
    }
    std::cout << "rows whose sources differ by more than 5 km: " << review.size() << "\n";
}

}  // namespace
