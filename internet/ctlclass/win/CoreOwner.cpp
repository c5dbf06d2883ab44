#include "internet/ctlclass/CoreOwner.h"

#include "classlib/Wait.h"
#include "internet/ctlclass/Core.h"

#include <vector>

void CoreOwner::SetTimeout(unsigned seconds) {
    if (seconds < 1) throw EInetCore(ieTimeoutValue, "Timeout must be at least one second.");
    if (seconds > 24u * 3600u) seconds = 24u * 3600u;
    m_timeoutMs = seconds * 1000;
}

std::vector<MSG> CoreOwner::TakeSocketMessages(uintptr_t socket) {
    std::vector<MSG> mine, others;
    if (!Window || !MessagesQueued()) return mine;
    MSG msg;
    while (PeekMessageA(&msg, Window, SocketEventMessage, SocketEventMessage, PM_REMOVE))
        (msg.wParam == socket ? mine : others).push_back(msg);
    for (const MSG& m : others) PostMessageA(Window, m.message, m.wParam, m.lParam);
    return mine;
}

void CoreOwner::DropSocketMessages(uintptr_t socket) { TakeSocketMessages(socket); }

void CoreOwner::ServeSocketMessages(uintptr_t socket) {
    for (MSG& m : TakeSocketMessages(socket)) DispatchMessageA(&m);
}

void CoreOwner::BeginAction() {
    ++m_actionDepth;
    m_deadline = GetTickCount() + m_timeoutMs;
    m_interrupted = false;
    if (!Window || !MessagesQueued()) return;
    MSG msg;
    while (PeekMessageA(&msg, Window, InterruptWaitMessage, InterruptWaitMessage, PM_REMOVE)) {
    }
}

void CoreOwner::EndAction() {
    if (m_actionDepth) --m_actionDepth;
}

namespace {
// Milliseconds from now until the tick count `at` (negative once it has passed); tick
// counts wrap, their difference does not.
LONG Until(DWORD at) { return static_cast<LONG>(at - GetTickCount()); }
}  // namespace

bool CoreOwner::ActionOver() const {
    if (m_actionDepth == 0 && m_waitDepth == 0) return false;
    if (m_interrupted || Until(m_deadline) <= 0) return true;
    // The stop request is asked of the system, which costs a call under Wine: a tenth of a
    // second is soon enough to see it.
    const DWORD now = GetTickCount();
    if (now - m_stopLookedAt < 100) return false;
    m_stopLookedAt = now;
    const HANDLE stop = CurrentThreadStopEvent();
    return stop && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0;
}

void CoreOwner::NoteActivity() {
    const DWORD next = GetTickCount() + m_timeoutMs;
    if (static_cast<LONG>(next - m_deadline) > 0) m_deadline = next;
}

void CoreOwner::AllowAtLeast(unsigned seconds) {
    const DWORD next = GetTickCount() + seconds * 1000u;
    if (static_cast<LONG>(next - m_deadline) > 0) m_deadline = next;
}

int CoreOwner::WaitFor(const std::function<int()>& check, const std::function<void()>& idle, DWORD limitMs) {
    // Quiet for this long, the wait looks at the sockets itself (a lost notification must
    // not hang an action) and at the deadline.
    constexpr DWORD kSliceMs = 200;
    if (m_actionDepth == 0 && m_waitDepth == 0) m_deadline = GetTickCount() + m_timeoutMs;
    ++m_waitDepth;
    struct Leave {
        unsigned& depth;
        ~Leave() { --depth; }
    } leave{m_waitDepth};
    const DWORD limitAt = GetTickCount() + (limitMs == INFINITE ? 0 : limitMs);
    for (;;) {
        const int first = check();
        if (first >= 0) return first;
        if (m_interrupted || !Window || !IsWindow(Window)) return ieInterrupted;
        LONG left = Until(m_deadline);
        if (limitMs != INFINITE && Until(limitAt) < left) left = Until(limitAt);
        if (left <= 0) return ieTimedOut;
        int result = -1;
        const WaitResult w = WaitWithMessages(static_cast<DWORD>(left) < kSliceMs ? static_cast<DWORD>(left) : kSliceMs, [&] {
            result = check();
            return result >= 0 || m_interrupted || !IsWindow(Window);
        });
        switch (w) {
        case WaitResult::Done:
            if (result >= 0) return result;
            break;  // the loop's own tests tell interrupt from a vanished window
        case WaitResult::Stopped:
        case WaitResult::Quit:
            // The thread is asked to stop (or its loop to end): no action may hold it.
            return ieInterrupted;
        case WaitResult::TimedOut:
            if (idle) idle();
            break;
        case WaitResult::Signalled:
            break;
        }
    }
}

