#include "classlib/Wait.h"

namespace {
thread_local HANDLE t_stopEvent = nullptr;

DWORD Remaining(DWORD start, DWORD timeoutMs) {
    if (timeoutMs == INFINITE) return INFINITE;
    const DWORD spent = GetTickCount() - start;  // unsigned: survives the tick wrap
    return spent >= timeoutMs ? 0 : timeoutMs - spent;
}
}  // namespace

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
    for (;;) {
        // Messages first: a reply that is already queued must not wait for the next one.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return WaitResult::Quit;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done && done()) return WaitResult::Done;

        const DWORD left = Remaining(start, timeoutMs);
        const DWORD r = MsgWaitForMultipleObjects(count, handles, FALSE, left, QS_ALLINPUT);
        if (r == WAIT_TIMEOUT) {
            if (done && done()) return WaitResult::Done;
            return WaitResult::TimedOut;
        }
        if (r < WAIT_OBJECT_0 + count) {
            if (r - WAIT_OBJECT_0 == stopIndex) return WaitResult::Stopped;
            if (r - WAIT_OBJECT_0 == handleIndex) return WaitResult::Signalled;
        }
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
