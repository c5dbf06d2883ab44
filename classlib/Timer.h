// TTimer: calls OnTimer every Interval milliseconds on the thread that made it, from that
// thread's message loop (and from any modal loop or message wait running on it).
//
// It runs while Enabled is true, Interval is above 0 and OnTimer is set. A timer belongs to
// the thread that made it: make, change and free it there only. OnTimer may free the timer or
// change it; a tick that arrives while OnTimer is still busy (it opened a message box) calls
// OnTimer again.
#pragma once

#include "Forms.h"

#include <windows.h>

#include <functional>

class TTimer : public TComponent {
public:
    // Enabled, 1000 ms, no OnTimer (so not running yet).
    explicit TTimer(TComponent* owner = nullptr);
    ~TTimer() override;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool on);
    unsigned Interval() const { return FInterval; }
    // Restarts the period when the timer runs.
    void SetInterval(unsigned ms);
    void SetOnTimer(std::function<void()> handler);

private:
    void UpdateTimer();
    friend struct TimerWindow;
    void Tick();

    bool FEnabled = true;
    unsigned FInterval = 1000;
    std::function<void()> FOnTimer;
    UINT_PTR FId = 0;  // the thread's timer window's identifier for this timer
    bool FRunning = false;
    DWORD FThreadID;
};
