// The weather site on this machine. The city table's addresses point at the site, so when the
// build's site is a loopback address and nothing answers there, the program starts the site that
// was installed beside it: hidden, with real forecasts, ending by itself when idle. A site that
// already runs, or a socket a service manager holds for it, is used as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Where a site on this machine listens: an IPv4 loopback host and a port.
struct LoopbackSite {
    std::string host;
    int port = 0;
};

// The loopback site of an address such as "http://127.0.0.1:8936" ("localhost" is 127.0.0.1);
// nothing for any other host, another scheme, a path or a port outside 1-65535.
std::optional<LoopbackSite> LoopbackSiteOf(std::string_view siteBase);

// Makes sure the site at siteBase answers before the window's first request: starts it when the
// address is on this machine and nothing answers, and waits a few seconds at most for it. Does
// nothing when LANCHUAN_SITE_START is "off" (the tests, which run their own sites). Extra site
// options for a test's stand-in forecast service: LANCHUAN_SITE_OPTIONS, split at spaces.
// Returns whether the site answers.
bool PlatformEnsureLocalSite(std::string_view siteBase);
