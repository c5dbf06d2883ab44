// The one way this system waits on a thread that owns windows: the thread's messages keep
// being dispatched (its hidden windows, timers, sent messages from other threads), and the
// wait ends early when the thread is asked to stop.
#pragma once

#include <windows.h>

#include <functional>

enum class WaitResult {
    Done,       // done() returned true
    Signalled,  // the handle given was signalled
    TimedOut,   // the time-out passed first
    Stopped,    // the thread's stop event was set (a stop was asked)
    Quit,       // WM_QUIT arrived; it is posted again for the thread's own loop
};

// Waits up to timeoutMs (INFINITE for no limit). done, when given, is checked before the
// first wait and after every batch of messages; handle, when given, ends the wait when
// signalled.
WaitResult WaitWithMessages(DWORD timeoutMs, const std::function<bool()>& done = {},
                            HANDLE handle = nullptr);

// Whether the thread's queue holds anything a PeekMessage could return (posted or sent
// messages, input, timers, paint). Under Wine a PeekMessage that finds nothing gives the
// processor away (PM_NOYIELD or not), which on a busy machine can cost the thread its turn
// for milliseconds; this look does not.
bool MessagesQueued();

// Sleeps while dispatching messages; false when the wait ended early (stop or quit).
bool SleepWithMessages(DWORD ms);

// The event that asks the current thread to stop (manual reset); NULL when it has none.
// A thread class sets it when its thread starts; every wait of that thread watches it.
void SetCurrentThreadStopEvent(HANDLE stopEvent);
HANDLE CurrentThreadStopEvent();
