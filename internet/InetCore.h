// Base of the internet components. A component is a thin class over a protocol core (a CCore
// descendant): it forwards properties and actions to the core and raises every nonzero result
// as EInetCore. It owns a hidden window on the thread that created it; the socket library
// posts its notifications there, and every action waits for them by running that thread's
// messages (WaitFor), so a component is used only on the thread that created it.
#pragma once

#include <windows.h>

#include "classlib/AnsiString.h"
#include "classlib/ExceptionHandler.h"
#include "internet/ctlclass/Core.h"

#include <functional>

class TComponent;  // the class library's owner type; components are created with a null one

// A window message as the components' window procedures see it.
struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

// Posted by the socket library: wParam the socket, low word of lParam the event (read 1,
// write 2, accept 8, connect 16, close 32), high word the socket error (0 = none).
constexpr UINT SocketEventMessage = WM_USER + 101;
// Ends the component's waits (see InetCore::Interrupt).
constexpr UINT InterruptWaitMessage = WM_USER + 51;

class InetCore;
using TInetErrorEvent =
    std::function<void(InetCore* Sender, int StatusCode, const AnsiString& Description)>;

class InetCore {
public:
    // designing: the component is being designed and gets no hidden window.
    explicit InetCore(TComponent* owner, bool designing = false);
    virtual ~InetCore();
    InetCore(const InetCore&) = delete;
    InetCore& operator=(const InetCore&) = delete;

    TInetErrorEvent OnError;
    // The protocol core; null before the component class created it and once destruction
    // began (socket notifications are dropped then).
    CCore* Core = nullptr;
    HWND Window = nullptr;
    TComponent* Owner = nullptr;

    virtual void FireError(int code, const char* text);
    // Messages of the hidden window that the component does not take itself.
    virtual void CtlProc(TMessage& message);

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
    void Interrupt();
    bool Interrupted() const { return m_interrupted; }
    // A new action: its deadline starts, and an interrupt aimed at an earlier one (already
    // over, or never waiting) must not fail it. Each call is matched by EndAction
    // (ActionScope does both); an action run inside another (an abort) calls neither.
    void BeginAction();
    void EndAction();
    class ActionScope {
    public:
        explicit ActionScope(InetCore* owner) : m_owner(owner) {
            if (m_owner) m_owner->BeginAction();
        }
        ~ActionScope() {
            if (m_owner) m_owner->EndAction();
        }
        ActionScope(const ActionScope&) = delete;
        ActionScope& operator=(const ActionScope&) = delete;

    private:
        InetCore* m_owner;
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

    // Removes the queued notifications of a socket the core has just closed: the system may
    // hand the same handle to the next socket, which must not get the old one's close.
    void DropSocketMessages(uintptr_t socket);

    // The socket library as the whole program shares it.
    AnsiString GetWinsockInfo() const;
    AnsiString GetWinsockStatus() const;
    unsigned GetWinsockMaxSockets() const;
    unsigned GetWinsockMaxDatagramSize() const;
    AnsiString GetWinsockPath() const;
    void SetWinsockPath(const AnsiString& path);

protected:
    // Throws the allocation failure of a core that would not initialise.
    [[noreturn]] static void InitializeFailed(const char* shortName);

    // Makes core (its events already wired) this component's core; a core that will not
    // initialise is deleted and InitializeFailed raised.
    template <class CoreT>
    void AttachCore(CoreT* core, const char* shortName) {
        Core = core;
        core->Owner = this;
        if (!core->Init()) {
            Core = nullptr;
            delete core;
            InitializeFailed(shortName);
        }
    }
    // Deletes the core. Messages dispatched while it goes find no core and are dropped.
    void DetachCore() {
        CCore* core = Core;
        Core = nullptr;
        delete core;
    }

    // Runs an event handler. Its exception must not unwind through the core (it may be inside
    // a window procedure): it goes to the program's exception handler.
    template <class F>
    static void Guarded(const char* where, F&& f) {
        try {
            f();
        } catch (...) {
            HandleCurrentException(where);
        }
    }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

    DWORD m_timeoutMs = 60000;
    DWORD m_deadline = 0;     // tick count at which the action (or the lone wait) times out
    unsigned m_actionDepth = 0;
    unsigned m_waitDepth = 0;
    mutable DWORD m_stopLookedAt = 0;  // when ActionOver last asked for a stop request
    bool m_interrupted = false;
};
