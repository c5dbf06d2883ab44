// The wait that keeps a thread's windows alive.
#include "classlib/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

int g_ticks = 0;
void CALLBACK CountTick(HWND, UINT, UINT_PTR, DWORD) { ++g_ticks; }

TEST(Wait, ServesTimersAndEndsOnItsCondition) {
    g_ticks = 0;
    UINT_PTR timer = SetTimer(nullptr, 0, 10, CountTick);
    ASSERT_NE(timer, 0u);
    EXPECT_EQ(WaitWithMessages(5000, [] { return g_ticks >= 3; }), WaitResult::Done);
    KillTimer(nullptr, timer);
    EXPECT_GE(g_ticks, 3);
}

TEST(Wait, TimesOutWhenNothingHappens) {
    const DWORD start = GetTickCount();
    EXPECT_EQ(WaitWithMessages(120, [] { return false; }), WaitResult::TimedOut);
    const DWORD spent = GetTickCount() - start;
    EXPECT_GE(spent, 100u);
    EXPECT_LT(spent, 2000u);
}

TEST(Wait, EndsWhenTheHandleIsSignalled) {
    HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread setter([ev] {
        Sleep(50);
        SetEvent(ev);
    });
    EXPECT_EQ(WaitWithMessages(5000, {}, ev), WaitResult::Signalled);
    setter.join();
    CloseHandle(ev);
}

TEST(Wait, AStopRequestEndsEveryWaitOfThatThread) {
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> result{-1};
    std::atomic<DWORD> spent{0};
    std::thread worker([&] {
        SetCurrentThreadStopEvent(stop);
        const DWORD start = GetTickCount();
        result = static_cast<int>(WaitWithMessages(INFINITE, [] { return false; }));
        spent = GetTickCount() - start;
        SetCurrentThreadStopEvent(nullptr);
    });
    Sleep(50);
    SetEvent(stop);
    worker.join();
    CloseHandle(stop);
    EXPECT_EQ(result.load(), static_cast<int>(WaitResult::Stopped));
    EXPECT_LT(spent.load(), 2000u);
}

TEST(Wait, QuitIsHandedBackToTheThreadsOwnLoop) {
    std::atomic<bool> requeued{false};
    std::thread worker([&] {
        PostQuitMessage(7);
        if (WaitWithMessages(5000) != WaitResult::Quit) return;
        MSG msg;
        requeued = PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && msg.wParam == 7;
    });
    worker.join();
    EXPECT_TRUE(requeued);
}

}  // namespace
