// The run-on-UI-thread queue (ui_call_queue.h): the same for every backend.
#include "platform/common/ui_call_queue.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "platform/ui.h"

// One call's progress, read and changed only under the dispatch lock; work points at the caller's
// function, which outlives the record's use because RunOnUiThread waits until the call is done or
// abandoned.
struct QueuedUiCall {
    const std::function<void()>* work = nullptr;
    bool started = false;
    bool done = false;
    bool abandoned = false;
};

namespace {

// Never destroyed: detached workers may still call in while the program ends.
struct Dispatch {
    std::mutex lock;
    std::condition_variable changed;
    bool initialised = false;
    bool open = false;
    std::thread::id uiThread;
    std::set<std::shared_ptr<QueuedUiCall>> pending;
};

Dispatch& State() {
    static Dispatch* state = new Dispatch();
    return *state;
}

}  // namespace

void RecordUiThread() {
    Dispatch& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.initialised) {
        return;
    }
    // Stays false when the backend cannot deliver calls, so a later RecordUiThread tries again
    // and, until then, no thread counts as the UI thread.
    state.initialised = PrepareUiCallDelivery();
    state.uiThread = std::this_thread::get_id();
}

bool OnUiThread() {
    Dispatch& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    return state.initialised && state.uiThread == std::this_thread::get_id();
}

void OpenUiDispatch() {
    Dispatch& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    state.open = true;
}

void CloseUiDispatch() {
    Dispatch& state = State();
    {
        std::lock_guard<std::mutex> hold(state.lock);
        state.open = false;
        for (const auto& call : state.pending) {
            // A started call is left alone: it finishes and marks itself done, and its caller
            // still gets true.
            if (!call->started) {
                call->abandoned = true;
            }
        }
        // The waiting callers keep their own references, so clearing the set frees no record they
        // wait on.
        state.pending.clear();
    }
    // Wakes every waiting caller, which now sees abandoned and returns false.
    state.changed.notify_all();
    WakeUiThread();
}

void RunQueuedUiCall(const std::shared_ptr<QueuedUiCall>& call) {
    Dispatch& state = State();
    {
        std::lock_guard<std::mutex> hold(state.lock);
        // Keeps a call delivered after close, or delivered twice, from running.
        if (call->abandoned || call->started) {
            return;
        }
        call->started = true;
    }
    (*call->work)();
    {
        std::lock_guard<std::mutex> hold(state.lock);
        call->done = true;
        state.pending.erase(call);
    }
    state.changed.notify_all();
}

bool RunOnUiThread(const std::function<void()>& work) {
    Dispatch& state = State();
    auto call = std::make_shared<QueuedUiCall>();
    call->work = &work;
    {
        std::unique_lock<std::mutex> hold(state.lock);
        if (!state.initialised || !state.open) {
            return false;
        }
        // On the UI thread the work runs at once: queueing it and waiting for the same thread
        // would never finish.
        if (state.uiThread == std::this_thread::get_id()) {
            hold.unlock();
            work();
            return true;
        }
        state.pending.insert(call);
    }
    // Delivery happens outside the lock; when it fails the call leaves the set again and the
    // caller gets false.
    if (!DeliverUiCall(call)) {
        std::lock_guard<std::mutex> hold(state.lock);
        state.pending.erase(call);
        return false;
    }
    std::unique_lock<std::mutex> hold(state.lock);
    // Returns done, so a call released by CloseUiDispatch gives false.
    state.changed.wait(hold, [&] { return call->done || call->abandoned; });
    return call->done;
}
