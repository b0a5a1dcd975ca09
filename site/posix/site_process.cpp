// The site's process on POSIX: its id and where its cache lives.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "site.h"
#include "site_os.h"

int ProcessId() {
    return static_cast<int>(getpid());
}

std::filesystem::path FilePath(const std::string& name) {
    return std::filesystem::path(name);
}

std::string DefaultCacheDir() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // Only an absolute path is taken. A relative or empty XDG_CACHE_HOME falls through to HOME,
    // and with neither, the empty string tells the caller no folder is known.
    if (xdg != nullptr && xdg[0] == '/') {
        return std::string(xdg) + "/lanchuan-weather-site";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.cache/lanchuan-weather-site";
    }
    return std::string();
}
