// Reading the site's address: only an IPv4 loopback host (or "localhost") with a port counts.
#include <charconv>

#include "platform/local_site.h"

namespace {

// A dotted IPv4 address whose first part is 127, each part 0-255 with no leading zeros.
bool IsLoopbackIPv4(std::string_view host) {
    int parts = 0;
    while (true) {
        const std::size_t dot = host.find('.');
        const std::string_view part = host.substr(0, dot);
        int value = -1;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || part.size() > 3 || error != std::errc() ||
            end != part.data() + part.size() || value > 255 ||
            (part.size() > 1 && part.front() == '0') || (parts == 0 && value != 127)) {
            return false;
        }
        ++parts;
        if (dot == std::string_view::npos) {
            return parts == 4;
        }
        // Drops the part just checked and its dot, so the next pass reads the following part.
        host.remove_prefix(dot + 1);
    }
}

}  // namespace

std::optional<LoopbackSite> LoopbackSiteOf(std::string_view siteBase) {
    constexpr std::string_view scheme = "http://";
    if (siteBase.substr(0, scheme.size()) != scheme) {
        return std::nullopt;
    }
    siteBase.remove_prefix(scheme.size());
    const std::size_t colon = siteBase.rfind(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view host = siteBase.substr(0, colon);
    const std::string_view portText = siteBase.substr(colon + 1);
    int port = 0;
    const auto [end, error] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || error != std::errc() || end != portText.data() + portText.size() ||
        port < 1 || port > 65535) {
        return std::nullopt;
    }
    // The result always carries a numeric host, so "localhost" is checked as 127.0.0.1.
    if (host == "localhost") {
        host = "127.0.0.1";
    }
    if (!IsLoopbackIPv4(host)) {
        return std::nullopt;
    }
    return LoopbackSite{std::string(host), port};
}
