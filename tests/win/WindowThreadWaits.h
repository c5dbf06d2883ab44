// What a program's window thread does while another program holds the task file: each refused
// try it reports through the refusal hook, with the pause it was to make. The holder - a
// handle of this process opened without sharing, which Windows treats as any other program's
// - is let go after the second refusal of a wait, so that every wait must come to its end.
#pragma once

#include "RefusalHook.h"

#include "classlib/Retry.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

class WindowThreadWaits {
public:
    // Watches the waits of the calling thread from now until it is dropped.
    WindowThreadWaits()
        : FThread(GetCurrentThreadId()), FHook([this](const char* what, int tries, TWaitPolicy::TPause pause) {
              if (GetCurrentThreadId() != FThread) return;
              FPauses.emplace_back(what, pause);
              if (tries >= 2) Release();
          }) {}
    ~WindowThreadWaits() { Release(); }
    WindowThreadWaits(const WindowThreadWaits&) = delete;
    WindowThreadWaits& operator=(const WindowThreadWaits&) = delete;

    // Holds path open without sharing it.
    void Hold(const std::string& path) {
        FHeld = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(FHeld, INVALID_HANDLE_VALUE) << path;
    }
    // Expects that the thread met the hold, never slept while it waited for it, and that the
    // hold was let go; then forgets what was seen, for the next step.
    void ExpectServedOnly(const char* step) {
        SCOPED_TRACE(step);
        EXPECT_FALSE(FPauses.empty()) << "the window thread never met the hold: it did not test the wait";
        for (const auto& p : FPauses)
            EXPECT_NE(static_cast<int>(p.second), static_cast<int>(TWaitPolicy::TPause::Sleep))
                << "the window thread slept in a wait for \"" << p.first << "\"";
        EXPECT_EQ(FHeld, INVALID_HANDLE_VALUE) << "the holder was never let go";
        FPauses.clear();
        Release();
    }

private:
    void Release() {
        if (FHeld != INVALID_HANDLE_VALUE) CloseHandle(FHeld);
        FHeld = INVALID_HANDLE_VALUE;
    }

    const DWORD FThread;
    HANDLE FHeld = INVALID_HANDLE_VALUE;
    // The pauses the thread was to make after a refused try, and what was refused.
    std::vector<std::pair<std::string, TWaitPolicy::TPause>> FPauses;
    RefusalHookScope FHook;
};
