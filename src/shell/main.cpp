// The executable's entry: the weather site the city table points at answers first, when it is
// this machine's to start, so that the window's first request finds it.
#include "platform/local_site.h"
#include "shell/shell.h"

int main() {
    PlatformEnsureLocalSite(LANCHUAN_SITE_BASE);
    return ProgramMain();
}
