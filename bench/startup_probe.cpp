// The program as the start-up benchmark launches it: the same ProgramMain, with the testing
// library's reports of the first frame and of the first forecast shown on stdout.
#include "platform/ui_testing.h"
#include "shell/shell.h"

int main() {
    if (UiInitialise()) {
        UiReportFirstFrame();
        UiReportForecastShown();
    }
    return ProgramMain();
}
