#include "classlib/Wait.h"

namespace {
thread_local HANDLE t_stopEvent = nullptr;

// A queue that never runs dry (a window that posts to itself, a timer whose handler takes
// longer than its period) would keep a plain drain-everything loop from ever looking at the
// condition, the stop request or the clock. So messages are taken in bounded batches.
const int BatchMessages = 100;
const DWORD BatchMs = 50;

DWORD Remaining(DWORD start, DWORD timeoutMs) {
    if (timeoutMs == INFINITE) return INFINITE;
    const DWORD spent = GetTickCount() - start;  // unsigned: survives the tick wrap
    return spent >= timeoutMs ? 0 : timeoutMs - spent;
}

// Dispatches what is queued, up to one batch, and stops early once done() holds; false when
// WM_QUIT came (it is posted again). The queue is asked before every peek (but the first when
// the caller knows it holds input), as an empty peek costs a turn on the processor.
bool DispatchBatch(WPARAM& quitCode, bool inputKnown, const std::function<bool()>& done) {
    const DWORD start = GetTickCount();
    MSG msg;
    for (int n = 0; n < BatchMessages && GetTickCount() - start < BatchMs; ++n) {
        if (n > 0 && done && done()) break;
        if (!(n == 0 && inputKnown) && !MessagesQueued()) break;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) break;
        if (msg.message == WM_QUIT) {
            quitCode = msg.wParam;
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}
}  // namespace

bool MessagesQueued() { return HIWORD(GetQueueStatus(QS_ALLINPUT | QS_ALLPOSTMESSAGE)) != 0; }

void SetCurrentThreadStopEvent(HANDLE stopEvent) { t_stopEvent = stopEvent; }
HANDLE CurrentThreadStopEvent() { return t_stopEvent; }

WaitResult WaitWithMessages(DWORD timeoutMs, const std::function<bool()>& done, HANDLE handle) {
    const DWORD start = GetTickCount();
    HANDLE handles[2];
    DWORD count = 0;
    DWORD handleIndex = MAXDWORD, stopIndex = MAXDWORD;
    if (handle) {
        handleIndex = count;
        handles[count++] = handle;
    }
    if (t_stopEvent) {
        stopIndex = count;
        handles[count++] = t_stopEvent;
    }
    auto signalled = [&](DWORD r, WaitResult& result) {
        if (r >= WAIT_OBJECT_0 + count) return false;
        if (r - WAIT_OBJECT_0 == stopIndex) result = WaitResult::Stopped;
        if (r - WAIT_OBJECT_0 == handleIndex) result = WaitResult::Signalled;
        return true;
    };
    bool inputKnown = false;
    for (;;) {
        // Messages first: a reply that is already queued must not wait for the next one, and
        // what is queued is served before a handle or a stop request ends the wait.
        WPARAM quitCode = 0;
        if (!DispatchBatch(quitCode, inputKnown, done)) {
            PostQuitMessage(static_cast<int>(quitCode));
            return WaitResult::Quit;
        }
        if (done && done()) return WaitResult::Done;
        WaitResult result;
        const DWORD left = Remaining(start, timeoutMs);
        if (left == 0) {
            // A last look at the handles. Otherwise the wait below looks at them first, ahead
            // of any queued input: a wait that cannot wait gives the processor away under Wine.
            if (count && signalled(WaitForMultipleObjects(count, handles, FALSE, 0), result)) return result;
            return WaitResult::TimedOut;
        }
        // Input already queued (a batch left some) ends the wait at once. Posted messages
        // are asked for as such: a peek for some of them must not hide the rest.
        const DWORD r = MsgWaitForMultipleObjectsEx(count, handles, left, QS_ALLINPUT | QS_ALLPOSTMESSAGE,
                                                    MWMO_INPUTAVAILABLE);
        if (r == WAIT_TIMEOUT) {
            if (done && done()) return WaitResult::Done;
            return WaitResult::TimedOut;
        }
        if (signalled(r, result)) return result;
        inputKnown = r == WAIT_OBJECT_0 + count;
        if (r == WAIT_FAILED) {
            // Nothing to wait on that works: fall back to short sleeps so time still passes.
            Sleep(left == INFINITE || left > 10 ? 10 : left);
        }
        // WAIT_OBJECT_0 + count: messages arrived; the loop dispatches them.
    }
}

bool SleepWithMessages(DWORD ms) {
    const WaitResult r = WaitWithMessages(ms);
    return r == WaitResult::TimedOut;
}
