// The run-on-UI-thread queue both window backends share: a call from another thread waits in it
// until the UI thread has run it, like SendMessage; the queue is open while a main window may be
// used, and closing it releases every call not yet started with its default. A backend only
// delivers a queued call to its UI thread (the hooks at the end).
#pragma once

#include <memory>

struct QueuedUiCall;

// The queue's side (ui_call_queue.cpp). RecordUiThread: the calling thread is the UI thread.
void RecordUiThread();
void OpenUiDispatch();
// Calls still queued get their default at once; a call already running finishes normally.
void CloseUiDispatch();
// Runs a delivered call on the UI thread, unless it was abandoned or has run already.
void RunQueuedUiCall(const std::shared_ptr<QueuedUiCall>& call);

// The backend's side. PrepareUiCallDelivery runs once, on the UI thread, when it is recorded
// (false: calls cannot be delivered, and no thread counts as the UI thread). DeliverUiCall hands
// the call to the UI thread, which passes it to RunQueuedUiCall (false when it could not).
// WakeUiThread wakes a UI thread waiting for messages, once the queue has closed.
bool PrepareUiCallDelivery();
bool DeliverUiCall(const std::shared_ptr<QueuedUiCall>& call);
void WakeUiThread();
