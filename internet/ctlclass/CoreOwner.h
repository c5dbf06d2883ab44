// What a protocol core asks of the component that owns it: the hidden window its socket
// notifications are posted to, the waits of an action with their deadline, and the Error
// event. The component base (InetCore) is one; the cores know it only as this, so that they
// stand below the components built on them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

// Posted by the socket library: wParam the socket, low word of lParam the event (read 1,
// write 2, accept 8, connect 16, close 32), high word the socket error (0 = none).
constexpr UINT SocketEventMessage = WM_USER + 101;
// Ends the component's waits (see CoreOwner::Interrupt).
constexpr UINT InterruptWaitMessage = WM_USER + 51;

class CoreOwner {
public:
    CoreOwner() = default;
    virtual ~CoreOwner() = default;
    CoreOwner(const CoreOwner&) = delete;
    CoreOwner& operator=(const CoreOwner&) = delete;

    // The hidden window on the thread that created the component; null while it is designed.
    HWND Window = nullptr;

    // The component's Error event, for failures a core meets outside an action.
    virtual void FireError(int code, const char* text) = 0;

    // How long one action may take, in seconds (default 60): its waits end with 10060 once it
    // has run this long, however its server trickles or chatters. A transfer whose data keeps
    // moving starts the count again (NoteActivity). Values below 1 are refused with 113.
    unsigned GetTimeout() const { return m_timeoutMs / 1000; }
    void SetTimeout(unsigned seconds);

    // Waits until check() gives a result (>= 0), dispatching the thread's messages meanwhile.
    // Ends with 301 when the component is interrupted, its window is gone or the thread is
    // asked to stop, and with 10060 at the action's deadline (a wait outside an action gets
    // the whole time-out, and so does a wait given a shorter limit in ms, which ends at the
    // earlier of the two). idle, when given, runs whenever the thread has been quiet for a while.
    int WaitFor(const std::function<int()>& check, const std::function<void()>& idle = {},
                DWORD limitMs = INFINITE);

    // Ends the wait in progress and every further wait until the next action begins.
    void Interrupt() { m_interrupted = true; }
    bool Interrupted() const { return m_interrupted; }
    // A new action: its deadline starts, and an interrupt aimed at an earlier one (already
    // over, or never waiting) must not fail it. Each call is matched by EndAction
    // (ActionScope does both); an action run inside another (an abort) calls neither.
    void BeginAction();
    void EndAction();
    class ActionScope {
    public:
        explicit ActionScope(CoreOwner* owner) : m_owner(owner) {
            if (m_owner) m_owner->BeginAction();
        }
        ~ActionScope() {
            if (m_owner) m_owner->EndAction();
        }
        ActionScope(const ActionScope&) = delete;
        ActionScope& operator=(const ActionScope&) = delete;

    private:
        CoreOwner* m_owner;
    };

    // The running action is over for good: interrupted, past its deadline, or its thread is
    // asked to stop. For loops that run without waiting (a peer that sends without end).
    bool ActionOver() const;

    // The data of the action moved (a transfer's data connection, a body being sent): the
    // deadline starts again. Control replies never count: a server that trickles them must
    // not hold an action for ever.
    void NoteActivity();
    // The running action may wait at least this long from now (the mail standard's wait for
    // the end of a message), however short the time-out.
    void AllowAtLeast(unsigned seconds);

    // Serves the notifications of a socket that are queued already (a close that came while
    // no action ran), so that an action starts from what the connection is now.
    void ServeSocketMessages(uintptr_t socket);
    // Removes the queued notifications of a socket the core has just closed: the system may
    // hand the same handle to the next socket, which must not get the old one's close.
    void DropSocketMessages(uintptr_t socket);

private:
    // Takes the queued notifications of a socket out of the queue, those of others staying.
    std::vector<MSG> TakeSocketMessages(uintptr_t socket);

    DWORD m_timeoutMs = 60000;
    DWORD m_deadline = 0;     // tick count at which the action (or the lone wait) times out
    unsigned m_actionDepth = 0;
    unsigned m_waitDepth = 0;
    mutable DWORD m_stopLookedAt = 0;  // when ActionOver last asked for a stop request
    bool m_interrupted = false;
};
