/*
 * Each thread gets one message-only window for its timers, made when a timer is first built on
 * that thread. A timer takes a fresh id in that thread's map from id to timer. A WM_TIMER sent to
 * the window finds the timer by that id and calls Tick. Every change of Enabled, Interval or the
 * handler goes through UpdateTimer. It stops the system timer and starts it again only when all
 * three allow it. The window and the map are per thread, so a timer may be changed only on the
 * thread that made it.
 */
#include "classlib/Timer.h"

#include "classlib/ExceptionHandler.h"
#include "classlib/SysUtils.h"

#include <map>

// One hidden window per thread carries the timers made on that thread.
struct TimerWindow {
    HWND Handle = nullptr;
    UINT_PTR NextId = 1;
    std::map<UINT_PTR, TTimer*> Timers;

    ~TimerWindow() {
        if (Handle) DestroyWindow(Handle);
    }

    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};

namespace {

thread_local TimerWindow t_timers;

const char TimerWindowClass[] = "TvTimerWindow";

HWND ThreadTimerWindow() {
    if (t_timers.Handle) return t_timers.Handle;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = &TimerWindow::WndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = TimerWindowClass;
    RegisterClassA(&wc);  // once per process; later calls fail harmlessly
    t_timers.Handle = CreateWindowExA(0, TimerWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      wc.hInstance, nullptr);
    if (!t_timers.Handle)
        throw EOSError(Format("Cannot create the timer window (error %lu)", GetLastError()));
    return t_timers.Handle;
}

}  // namespace

LRESULT CALLBACK TimerWindow::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    try {
        if (msg == WM_TIMER) {
            // An id that is no longer in the map belongs to a timer already destroyed, and its
            // message is dropped.
            auto it = t_timers.Timers.find(wParam);
            if (it != t_timers.Timers.end()) it->second->Tick();
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    } catch (...) {
        HandleCurrentException("timer");
        return 0;
    }
}

TTimer::TTimer(TComponent* owner) : TComponent(owner), FThreadID(GetCurrentThreadId()) {
    ThreadTimerWindow();
    // Ids start at 1 and only grow, so a later timer on this thread never takes a freed id.
    FId = t_timers.NextId++;
    t_timers.Timers[FId] = this;
}

TTimer::~TTimer() {
    if (FRunning) KillTimer(t_timers.Handle, FId);
    t_timers.Timers.erase(FId);
}

void TTimer::SetEnabled(bool on) {
    if (on == FEnabled) return;
    FEnabled = on;
    UpdateTimer();
}

void TTimer::SetInterval(unsigned ms) {
    if (ms == FInterval) return;
    FInterval = ms;
    UpdateTimer();
}

void TTimer::SetOnTimer(std::function<void()> handler) {
    FOnTimer = std::move(handler);
    UpdateTimer();
}

void TTimer::UpdateTimer() {
    if (GetCurrentThreadId() != FThreadID) throw EOSError("A timer is changed on a thread it does not belong to");
    if (FRunning) {
        KillTimer(t_timers.Handle, FId);
        FRunning = false;
    }
    if (FEnabled && FInterval > 0 && FOnTimer) {
        if (!SetTimer(t_timers.Handle, FId, FInterval, nullptr))
            throw EOSError(Format("Cannot start a timer (error %lu)", GetLastError()));
        FRunning = true;
    }
}

void TTimer::Tick() {
    // A copy: the handler may free this timer or replace its handler while it runs.
    std::function<void()> handler = FOnTimer;
    // KillTimer leaves WM_TIMER messages already queued in place. Checking FRunning drops a tick
    // that arrives after the timer was stopped.
    if (FRunning && handler) handler();
}
