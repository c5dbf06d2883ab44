/*
 * Gives each running component a hidden message-only window. Its procedure finds the component
 * through the window's user data and hands messages to the virtual CtlProc, and socket
 * notifications and interrupt requests arrive this way. The constructor registers the class once
 * and creates the window with this as its creation parameter; the destructor clears Core and the
 * user data before destroying the window. Exceptions are caught in the window procedure and around
 * the error event.
 */
#include "internet/InetCore.h"

#include "classlib/ExceptionHandler.h"
#include "internet/ctlclass/WinsockLib.h"

#include <new>
#include <stdexcept>

namespace {

const char kWindowClass[] = "TvInetCoreWindow";

bool RegisterWindowClass(WNDPROC proc) {
    // The static is computed on the first call only, so later calls return the cached result and
    // ignore proc. A class already registered in the process counts as success.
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
    // At design time no window is created.
    if (designing) return;
    if (!RegisterWindowClass(&InetCore::WindowProc)) throw EOSError("Cannot register the component window class");
    Window = CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             GetModuleHandleA(nullptr), this);
    if (!Window) throw EOSError("Cannot create the component window");
}

InetCore::~InetCore() {
    Core = nullptr;
    if (Window) {
        // The user data is cleared first, so messages sent while the window is destroyed find no
        // object and go to DefWindowProc.
        SetWindowLongPtrA(Window, GWLP_USERDATA, 0);
        DestroyWindow(Window);
        Window = nullptr;
    }
}

void InetCore::InitializeFailed(const char* shortName) { throw EInitializeFailed(shortName); }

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
        Interrupt();
        message.Result = 0;
        return;
    }
    message.Result = DefWindowProcA(Window, message.Msg, message.WParam, message.LParam);
}

LRESULT CALLBACK InetCore::WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    try {
        if (msg == WM_NCCREATE) {
            auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
            // WM_NCCREATE carries lpCreateParams, the this given to CreateWindowEx. It is stored
            // before any dispatch, and messages that arrive earlier find no object.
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
        // A live object whose Core is cleared also drops socket notifications.
        if (msg == SocketEventMessage && !self->Core) return 0;
        TMessage m{msg, wParam, lParam, 0};
        self->CtlProc(m);
        return m.Result;
    } catch (...) {
        HandleCurrentException("internet component window");
        return 0;
    }
}

AnsiString InetCore::GetWinsockInfo() const { return WinsockInfo(); }
AnsiString InetCore::GetWinsockStatus() const { return WinsockStatus(); }
unsigned InetCore::GetWinsockMaxSockets() const { return WinsockMaxSockets(); }
unsigned InetCore::GetWinsockMaxDatagramSize() const { return WinsockMaxDatagramSize(); }
// The qualified name reaches the global function rather than this member.
AnsiString InetCore::GetWinsockPath() const { return ::GetWinsockPath(); }
void InetCore::SetWinsockPath(const AnsiString& path) { ::SetWinsockPath(path.c_str()); }
