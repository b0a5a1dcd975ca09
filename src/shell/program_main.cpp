// ProgramMain: shared state, the main window, the message loop.
#include <cstdlib>

#include "layout/layout.h"
#include "shell/shell.h"
#include "state/state.h"

namespace {

void ReleaseAtExit() {
    ReleaseSharedState();
}

}  // namespace

int ProgramMain() {
    if (!UiInitialise()) {
        return 1;
    }
    // A second copy would open its window on top of the first and delete the first's city table
    // when it closed.
    if (!UiClaimSingleCopy()) {
        return 0;
    }
    CreateSharedState();
    CreateAnchorRegistries();
    std::atexit(ReleaseAtExit);
    if (!CreateMainWindow(MainWindowLayout())) {
        return 1;
    }
    ShowMainWindow();
    RunMessageLoop();
    return 0;
}
