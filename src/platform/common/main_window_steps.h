// Steps of the main window's life cycle that both window backends take alike, over their own
// window records (each has its layout and a shown flag).
#pragma once

#include "platform/ui.h"

// The end of CreateMainWindow, once the window is the current one: its creation handler runs, and
// creation has succeeded only if the handler left the window open.
template <typename Record>
bool RunCreationHandler(Record* const& current, Record* window) {
    if (window->layout.onCreated != nullptr) {
        window->layout.onCreated();
    }
    return current == window;
}

// The start of ShowMainWindow: the window to show for the first time, now marked shown, or null
// when there is none, it has been shown already, or this is not the UI thread.
template <typename Record>
Record* TakeFirstShow(Record* current) {
    if (!OnUiThread() || current == nullptr || current->shown) {
        return nullptr;
    }
    current->shown = true;
    return current;
}
