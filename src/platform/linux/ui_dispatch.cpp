// Delivery of run-on-UI-thread calls (common/ui_call_queue.h) on GTK: each queued call becomes an
// idle callback of the main context.
#include "platform/common/ui_call_queue.h"
#include "platform/linux/ui_internal.h"

namespace {

gboolean RunDeliveredCall(gpointer data) {
    RunQueuedUiCall(*static_cast<std::shared_ptr<QueuedUiCall>*>(data));
    return G_SOURCE_REMOVE;
}

void FreeDeliveredCall(gpointer data) {
    delete static_cast<std::shared_ptr<QueuedUiCall>*>(data);
}

}  // namespace

bool PrepareUiCallDelivery() {
    return true;
}

// Not g_main_context_invoke: once the loop has ended it would run the work on the calling thread.
bool DeliverUiCall(const std::shared_ptr<QueuedUiCall>& call) {
    g_idle_add_full(G_PRIORITY_DEFAULT, RunDeliveredCall, new std::shared_ptr<QueuedUiCall>(call),
                    FreeDeliveredCall);
    return true;
}

// The main loop ends by itself when the window goes.
void WakeUiThread() {}
