// Which site addresses are this machine's to start: only http to an IPv4 loopback host with a
// port. A build pointed at any other site must never start one.
#include <gtest/gtest.h>

#include "platform/local_site.h"

namespace {

struct AddressCase {
    const char* base;
    const char* host;  // null: not a site of this machine
    int port;
};

TEST(LoopbackSite, OnlyLoopbackAddressesWithAPortAreOurs) {
    const AddressCase cases[] = {
        {"http://127.0.0.1:8936", "127.0.0.1", 8936},
        {"http://127.8.9.10:1", "127.8.9.10", 1},
        {"http://localhost:65535", "127.0.0.1", 65535},
        {"http://127.0.0.1", nullptr, 0},             // no port
        {"http://127.0.0.1:0", nullptr, 0},           // port out of range
        {"http://127.0.0.1:65536", nullptr, 0},       // port out of range
        {"http://127.0.0.1:8936/", nullptr, 0},       // a path
        {"http://127.0.0.1:89x6", nullptr, 0},        // not a number
        {"https://127.0.0.1:8936", nullptr, 0},       // the site speaks plain HTTP
        {"http://10.0.0.1:8936", nullptr, 0},         // another machine
        {"http://weather.example:80", nullptr, 0},    // a public site
        {"http://127.0.0.1.example:80", nullptr, 0},  // a name that only starts like loopback
        {"http://127.0.0.256:80", nullptr, 0},        // not an address
        {"http://127.0.0:80", nullptr, 0},            // three parts
        {"http://127.0.0.01:80", nullptr, 0},         // a leading zero reads as octal elsewhere
        {"http://[::1]:8936", nullptr, 0},            // the site's city table uses IPv4
        {"", nullptr, 0},
    };
    for (const AddressCase& c : cases) {
        const std::optional<LoopbackSite> site = LoopbackSiteOf(c.base);
        if (c.host == nullptr) {
            EXPECT_FALSE(site.has_value()) << c.base;
            continue;
        }
        ASSERT_TRUE(site.has_value()) << c.base;
        EXPECT_EQ(site->host, c.host) << c.base;
        EXPECT_EQ(site->port, c.port) << c.base;
    }
}

}  // namespace
