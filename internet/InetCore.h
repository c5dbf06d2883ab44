// Base of the internet components. A component is a thin class over a protocol core (a CCore
// descendant): it forwards properties and actions to the core and raises every nonzero result
// as EInetCore. It owns a hidden window on the thread that created it; the socket library
// posts its notifications there, and every action waits for them by running that thread's
// messages (WaitFor, with the action's deadline, in CoreOwner: the part of the component its
// core sees), so a component is used only on the thread that created it.
#pragma once

#include <windows.h>

#include "classlib/AnsiString.h"
#include "classlib/ExceptionHandler.h"
#include "internet/ctlclass/Core.h"
#include "internet/ctlclass/CoreOwner.h"

#include <functional>

class TComponent;  // the class library's owner type; components are created with a null one

// A window message as the components' window procedures see it.
struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

class InetCore;
using TInetErrorEvent =
    std::function<void(InetCore* Sender, int StatusCode, const AnsiString& Description)>;

class InetCore : public CoreOwner {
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
    TComponent* Owner = nullptr;

    void FireError(int code, const char* text) override;
    // Messages of the hidden window that the component does not take itself.
    virtual void CtlProc(TMessage& message);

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
};
