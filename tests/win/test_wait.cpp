// The wait that keeps a thread's windows alive.
#include "classlib/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Counts callbacks of the thread timer. A thread timer's callback runs only when this thread
// dispatches its WM_TIMER message, so a rising count shows that the wait pumps messages.
int g_ticks = 0;
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) { ++g_ticks; }

TEST(Wait, ServesTimersAndEndsOnItsCondition) {
    // The counter is shared by every run of this test, so it is cleared before the timer starts.
    g_ticks = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 10, CountTick);
    ASSERT_NE(timer, 0u);
    // With a 10 ms period, three ticks take roughly 30 ms, far inside the 60000 ms limit. The wait
    // can only end as Done if it dispatched the timer messages that raise the count.
    EXPECT_EQ(WaitWithMessages(60000, [] { return g_ticks >= 3; }), WaitResult::Done);
    // The timer is killed before the count is read, so no tick arrives after the wait has ended.
    KillTimer(nullptr, timer);
    EXPECT_GE(g_ticks, 3);
}

TEST(Wait, TimesOutWhenNothingHappens) {
    const DWORD start = GetTickCount();
    // The condition never holds and no handle is given, so only the 120 ms deadline can end the
    // wait. The lower bound of 100 leaves room for the coarse resolution of GetTickCount.
    EXPECT_EQ(WaitWithMessages(120, [] { return false; }), WaitResult::TimedOut);
    // Unsigned subtraction still gives the right span if the tick count wraps between the two
    // readings.
    const DWORD spent = GetTickCount() - start;
    EXPECT_GE(spent, 100u);
    EXPECT_LT(spent, 30000u);  // over, however busy the machine
}

TEST(Wait, EndsWhenTheHandleIsSignalled) {
    // A manual-reset event that starts unsignalled, so it stays set once the setter thread signals
    // it.
    HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread setter([ev] {
        Sleep(50);
        SetEvent(ev);
    });
    // The empty braces pass no condition. The deadline is a minute away, so only the event set on
    // the other thread after about 50 ms ends the wait.
    EXPECT_EQ(WaitWithMessages(60000, {}, ev), WaitResult::Signalled);
    setter.join();
    CloseHandle(ev);
}

TEST(Wait, AStopRequestEndsEveryWaitOfThatThread) {
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // -1 marks "no result yet". The value is atomic because the worker writes it and the main
    // thread reads it after the join.
    std::atomic<int> result{-1};
    std::atomic<DWORD> spent{0};
    std::thread worker([&] {
        // The stop event is registered on the worker's own thread. It is cleared again before the
        // thread ends, so the registration does not outlive the handle that is closed after the
        // join.
        SetCurrentThreadStopEvent(stop);
        const DWORD start = GetTickCount();
        // An infinite wait with a condition that never holds can only end through the stop event.
        result = static_cast<int>(WaitWithMessages(INFINITE, [] { return false; }));
        spent = GetTickCount() - start;
        SetCurrentThreadStopEvent(nullptr);
    });
    Sleep(50);
    SetEvent(stop);
    worker.join();
    CloseHandle(stop);
    EXPECT_EQ(result.load(), static_cast<int>(WaitResult::Stopped));
    EXPECT_LT(spent.load(), 30000u);
}

TEST(Wait, QuitIsHandedBackToTheThreadsOwnLoop) {
    std::atomic<bool> requeued{false};
    std::thread worker([&] {
        // WM_QUIT with exit code 7 is posted to the worker's own queue before the wait starts. The
        // test checks that the wait reports Quit and puts the message back with the same code, so
        // the thread's own loop still sees it.
        PostQuitMessage(7);
        // This call uses only the timeout. On any other result the thread returns early and
        // requeued stays false.
        if (WaitWithMessages(60000) != WaitResult::Quit) return;
        MSG msg;
        requeued = PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && msg.wParam == 7;
    });
    worker.join();
    EXPECT_TRUE(requeued);
}

void RegisterWindowClass(const char* name, WNDPROC proc) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = name;
    // The return value is not checked; each test asserts only on the CreateWindowExA that uses the
    // class name.
    RegisterClassA(&wc);
}

// Messages already queued when a wait starts are served by it, also posted ones that a peek
// for other messages has looked past, and also by a wait that may not wait at all.
std::atomic<int> g_served{0};
const UINT WM_QUEUED = WM_APP + 2;
// WM_UNSENT is never posted. A peek filtered to it finds nothing, yet it scans past the WM_QUEUED
// message that is already waiting.
const UINT WM_UNSENT = WM_APP + 3;

LRESULT CALLBACK CountProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_QUEUED) return DefWindowProcA(hwnd, msg, wParam, lParam);
    ++g_served;
    return 0;
}

TEST(Wait, MessagesQueuedBeforeTheWaitAreServed) {
    RegisterWindowClass("TvCountWindow", CountProc);
    const struct {
        const char* What;
        bool PeekForOthers;
        DWORD Timeout;
    } cases[] = {
        {"queued before a wait", false, 30000},
        {"looked past by a peek for other messages", true, 30000},
        {"queued before a wait that may not wait", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // With HWND_MESSAGE the window is message-only: it receives posted messages but is never
        // shown. It belongs to this thread, so its messages go to this thread's queue.
        HWND w = CreateWindowExA(0, "TvCountWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_NE(w, nullptr);
        g_served = 0;
        PostMessageA(w, WM_QUEUED, 0, 0);
        MSG msg;
        if (c.PeekForOthers) {
            EXPECT_FALSE(PeekMessageA(&msg, w, WM_UNSENT, WM_UNSENT, PM_REMOVE));
        }
        // In the case with a zero timeout, Done means the wait dispatched the already queued
        // message and tested the condition before giving up.
        EXPECT_EQ(WaitWithMessages(c.Timeout, [] { return g_served > 0; }), WaitResult::Done);
        // Exactly one means the message was dispatched once and not twice.
        EXPECT_EQ(g_served.load(), 1);
        DestroyWindow(w);
    }
}

// A window that posts itself another message for every one it handles, until told to stop:
// its thread's queue never runs dry.
std::atomic<bool> g_flooding{false};
std::atomic<int> g_floodHandled{0};
const UINT WM_FLOOD = WM_APP + 1;

LRESULT CALLBACK FloodProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_FLOOD) return DefWindowProcA(hwnd, msg, wParam, lParam);
    ++g_floodHandled;
    // Each handled message posts the next one, so the queue is never empty while g_flooding stays
    // set.
    if (g_flooding) PostMessageA(hwnd, WM_FLOOD, 0, 0);
    return 0;
}

TEST(Wait, AQueueThatNeverRunsDryHoldsNoWaitPastItsEnd) {
    RegisterWindowClass("TvFloodWindow", FloodProc);
    enum Ending { Deadline, Condition, Handle, Stop };
    const struct {
        const char* What;
        Ending End;
        WaitResult Expected;
    } cases[] = {
        {"deadline", Deadline, WaitResult::TimedOut},
        {"condition", Condition, WaitResult::Done},
        {"handle", Handle, WaitResult::Signalled},
        {"stop request", Stop, WaitResult::Stopped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        HANDLE handle = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        g_flooding = true;
        g_floodHandled = 0;
        std::atomic<int> result{-1};
        std::atomic<bool> waiting{false};
        std::thread worker([&] {
            // The window is created on the worker so that its flood fills the worker's queue, the
            // same queue the worker's wait pumps.
            HWND w = CreateWindowExA(0, "TvFloodWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
            if (!w) return;
            // This first post starts the flood before the wait begins.
            PostMessageA(w, WM_FLOOD, 0, 0);
            // Only the Stop case registers the stop event; the other cases clear the registration
            // so the event cannot end their waits.
            SetCurrentThreadStopEvent(c.End == Stop ? stop : nullptr);
            waiting = true;
            const DWORD timeout = c.End == Deadline ? 200 : INFINITE;
            // Past 1000 handled messages the condition shows that the flood was actually being
            // served, and only the Condition case can end this way. Only the Handle case passes
            // the event.
            result = static_cast<int>(WaitWithMessages(
                timeout, [&] { return c.End == Condition && g_floodHandled > 1000; }, c.End == Handle ? handle : nullptr));
            SetCurrentThreadStopEvent(nullptr);
            DestroyWindow(w);
        });
        while (!waiting) Sleep(5);
        // These are set only after the worker has said it is about to wait.
        if (c.End == Handle) SetEvent(handle);
        if (c.End == Stop) SetEvent(stop);
        // A wait that never ends is let go once the flood stops, so the case fails instead of
        // hanging; the deadline is generous, as the machine may be busy.
        const DWORD start = GetTickCount();
        while (result == -1 && GetTickCount() - start < 30000) Sleep(10);
        EXPECT_NE(result.load(), -1) << "the wait did not end while the queue was full";
        // The flood is stopped only after the wait has been given its chance to end, so any ending
        // seen above happened while the queue was full.
        g_flooding = false;
        worker.join();
        EXPECT_EQ(result.load(), static_cast<int>(c.Expected));
        EXPECT_GT(g_floodHandled.load(), 0) << "the queue was not served";
        CloseHandle(handle);
        CloseHandle(stop);
    }
}

}  // namespace
