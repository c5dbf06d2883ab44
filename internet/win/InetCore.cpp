#include "internet/InetCore.h"

#include "classlib/ExceptionHandler.h"
#include "classlib/Wait.h"
#include "internet/ctlclass/WinsockLib.h"

#include <new>
#include <stdexcept>
#include <vector>

namespace {

const char kWindowClass[] = "TvInetCoreWindow";

bool RegisterWindowClass(WNDPROC proc) {
    static const bool registered = [proc] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kWindowClass;
        return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

// The allocation failure the class library raises for a core that cannot start, carrying
// "Initialize FTP" and the like.
class EInitializeFailed : public std::bad_alloc {
public:
    explicit EInitializeFailed(const char* shortName) : m_text(AnsiString("Initialize ") + shortName) {}
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    AnsiString m_text;
};

}  // namespace

InetCore::InetCore(TComponent* owner, bool designing) : Owner(owner) {
    if (designing) return;
    if (!RegisterWindowClass(&InetCore::WindowProc)) throw EOSError("Cannot register the component window class");
    Window = CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             GetModuleHandleA(nullptr), this);
    if (!Window) throw EOSError("Cannot create the component window");
}

InetCore::~InetCore() {
    Core = nullptr;
    if (Window) {
        SetWindowLongPtrA(Window, GWLP_USERDATA, 0);
        DestroyWindow(Window);
        Window = nullptr;
    }
}

void InetCore::InitializeFailed(const char* shortName) { throw EInitializeFailed(shortName); }

void InetCore::SetTimeout(unsigned seconds) {
    if (seconds < 1) throw EInetCore(ieTimeoutValue, "Timeout must be at least one second.");
    if (seconds > 24u * 3600u) seconds = 24u * 3600u;
    m_timeoutMs = seconds * 1000;
}

void InetCore::FireError(int code, const char* text) {
    if (!OnError) return;
    // Fired from inside the cores (often inside this window's procedure): a handler's
    // exception must not unwind through them.
    try {
        OnError(this, code, AnsiString(text ? text : ""));
    } catch (...) {
        HandleCurrentException("internet component Error event");
    }
}

void InetCore::CtlProc(TMessage& message) {
    if (message.Msg == InterruptWaitMessage) {
        // Someone outside the component asks its wait to end.
        m_interrupted = true;
        message.Result = 0;
        return;
    }
    message.Result = DefWindowProcA(Window, message.Msg, message.WParam, message.LParam);
}

LRESULT CALLBACK InetCore::WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    try {
        if (msg == WM_NCCREATE) {
            auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
            // CtlProc answers with this handle before CreateWindowEx has returned it.
            if (auto* self = static_cast<InetCore*>(cs->lpCreateParams)) self->Window = window;
        }
        auto* self = reinterpret_cast<InetCore*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (!self) {
            // Destruction has begun: queued socket notifications have nowhere to go.
            if (msg == SocketEventMessage) return 0;
            return DefWindowProcA(window, msg, wParam, lParam);
        }
        if (msg == SocketEventMessage && !self->Core) return 0;
        TMessage m{msg, wParam, lParam, 0};
        self->CtlProc(m);
        return m.Result;
    } catch (...) {
        HandleCurrentException("internet component window");
        return 0;
    }
}

void InetCore::DropSocketMessages(uintptr_t socket) {
    if (!Window) return;
    std::vector<MSG> others;
    MSG msg;
    while (PeekMessageA(&msg, Window, SocketEventMessage, SocketEventMessage, PM_REMOVE))
        if (msg.wParam != socket) others.push_back(msg);
    for (const MSG& m : others) PostMessageA(Window, m.message, m.wParam, m.lParam);
}

void InetCore::Interrupt() { m_interrupted = true; }

void InetCore::BeginAction() {
    ++m_actionDepth;
    m_deadline = GetTickCount() + m_timeoutMs;
    m_interrupted = false;
    if (!Window) return;
    MSG msg;
    while (PeekMessageA(&msg, Window, InterruptWaitMessage, InterruptWaitMessage, PM_REMOVE)) {
    }
}

void InetCore::EndAction() {
    if (m_actionDepth) --m_actionDepth;
}

namespace {
// Milliseconds from now until the tick count `at` (negative once it has passed); tick
// counts wrap, their difference does not.
LONG Until(DWORD at) { return static_cast<LONG>(at - GetTickCount()); }
}  // namespace

bool InetCore::ActionOver() const {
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

void InetCore::NoteActivity() {
    const DWORD next = GetTickCount() + m_timeoutMs;
    if (static_cast<LONG>(next - m_deadline) > 0) m_deadline = next;
}

void InetCore::AllowAtLeast(unsigned seconds) {
    const DWORD next = GetTickCount() + seconds * 1000u;
    if (static_cast<LONG>(next - m_deadline) > 0) m_deadline = next;
}

int InetCore::WaitFor(const std::function<int()>& check, const std::function<void()>& idle, DWORD limitMs) {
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

AnsiString InetCore::GetWinsockInfo() const { return WinsockInfo(); }
AnsiString InetCore::GetWinsockStatus() const { return WinsockStatus(); }
unsigned InetCore::GetWinsockMaxSockets() const { return WinsockMaxSockets(); }
unsigned InetCore::GetWinsockMaxDatagramSize() const { return WinsockMaxDatagramSize(); }
AnsiString InetCore::GetWinsockPath() const { return ::GetWinsockPath(); }
void InetCore::SetWinsockPath(const AnsiString& path) { ::SetWinsockPath(path.c_str()); }
