#include "classlib/Thread.h"

#include "classlib/ExceptionHandler.h"
#include "classlib/Wait.h"

#include <windows.h>
#include <process.h>

#include <cerrno>
#include <exception>
#include <mutex>

namespace {

const char SyncWindowClass[] = "TvSynchronizeWindow";
// Private to the synchronize window's class; wParam points at a SyncCall.
const UINT WM_SYNCHRONIZE = WM_APP + 0x101;

struct SyncCall {
    const std::function<void()>* Fn;
    std::exception_ptr Error;
    bool Ran = false;
};

std::mutex g_syncLock;
std::atomic<HWND> g_syncWindow{nullptr};
std::atomic<DWORD> g_guiThreadId{0};

// Set on the threads that run a TThread body: they never become the GUI thread by accident.
thread_local bool t_isWorker = false;

LRESULT CALLBACK SyncWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    try {
        if (msg == WM_SYNCHRONIZE) {
            SyncCall* call = reinterpret_cast<SyncCall*>(wParam);
            call->Ran = true;
            try {
                (*call->Fn)();
            } catch (...) {
                // Raised again in the waiting thread, where it can unwind normally.
                call->Error = std::current_exception();
            }
            return 1;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    } catch (...) {
        HandleCurrentException("synchronize window");
        return 0;
    }
}

}  // namespace

bool InitSynchronizeWindow() {
    std::lock_guard<std::mutex> lock(g_syncLock);
    HWND existing = g_syncWindow.load();
    if (existing && IsWindow(existing)) return g_guiThreadId.load() == GetCurrentThreadId();

    WNDCLASSA wc = {};
    wc.lpfnWndProc = SyncWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = SyncWindowClass;
    RegisterClassA(&wc);  // fails harmlessly when a former GUI thread registered it
    // Message-only: nobody needs to find it, and it never shows.
    HWND hwnd = CreateWindowExA(0, SyncWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                wc.hInstance, nullptr);
    if (!hwnd) return false;
    g_guiThreadId = GetCurrentThreadId();
    g_syncWindow = hwnd;
    return true;
}

bool TThread::IsGuiThread() {
    HWND hwnd = g_syncWindow.load();
    return hwnd != nullptr && g_guiThreadId.load() == GetCurrentThreadId();
}

void TThread::Synchronize(const std::function<void()>& fn) {
    if (IsGuiThread()) {
        fn();
        return;
    }
    HWND hwnd = g_syncWindow.load();
    if (!hwnd) throw EThread("No GUI thread to synchronize with");
    SyncCall call;
    call.Fn = &fn;
    SendMessageA(hwnd, WM_SYNCHRONIZE, reinterpret_cast<WPARAM>(&call), 0);
    // A window whose thread has ended is gone, and the call with it.
    if (!call.Ran) throw EThread("The GUI thread did not run the synchronized call");
    if (call.Error) std::rethrow_exception(call.Error);
}

TThread::TThread() {
    FStopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!FStopEvent) throw EThread(Format("Could not create a stop event (error %lu)", GetLastError()));
}

TThread::~TThread() {
    if (FHandle) {
        if (GetCurrentThreadId() != FThreadID) {
            if (!Finished()) Terminate();
            WaitFor();
        }
        CloseHandle(FHandle);
    }
    CloseHandle(FStopEvent);
}

void TThread::Start() {
    if (FHandle) throw EThread("The thread was started already");
    if (!t_isWorker && !g_syncWindow.load()) InitSynchronizeWindow();
    unsigned id = 0;
    uintptr_t h = _beginthreadex(nullptr, 0, &TThread::ThreadEntry, this, 0, &id);
    if (h == 0) throw EThread(Format("Thread creation error (errno %d)", errno));
    FThreadID = id;
    FHandle = reinterpret_cast<void*>(h);
}

unsigned __stdcall TThread::ThreadEntry(void* self) {
    TThread* t = static_cast<TThread*>(self);
    t_isWorker = true;
    SetCurrentThreadStopEvent(t->FStopEvent);
    try {
        t->Execute();
    } catch (...) {
        HandleCurrentException("thread body");
    }
    SetCurrentThreadStopEvent(nullptr);
    const unsigned result = static_cast<unsigned>(t->ReturnValue);
    // From here on the object may be deleted by whoever sees the mark: touch nothing of it.
    t->FFinished = true;
    return result;
}

void TThread::Terminate() {
    FTerminated = true;
    SetEvent(FStopEvent);
}

int TThread::WaitFor() {
    if (!FHandle) return ReturnValue;
    if (GetCurrentThreadId() == FThreadID) throw EThread("A thread cannot wait for itself");
    if (!Finished()) {
        // The body may still hand calls to the GUI thread; if that is us, they must be served.
        // Our own stop request must not end this wait: the thread has to be gone first.
        HANDLE ownStop = CurrentThreadStopEvent();
        SetCurrentThreadStopEvent(nullptr);
        bool quit = false;
        WPARAM quitCode = 0;
        for (;;) {
            const WaitResult r = WaitWithMessages(INFINITE, {}, FHandle);
            if (r == WaitResult::Signalled) break;
            if (r == WaitResult::Quit) {
                // Keep the quit for the caller's loop, but wait on until the thread is gone.
                MSG m;
                if (PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
                    quit = true;
                    quitCode = m.wParam;
                }
            }
        }
        SetCurrentThreadStopEvent(ownStop);
        if (quit) PostQuitMessage(static_cast<int>(quitCode));
    }
    // The body has returned; only the system's end of the thread is left.
    WaitForSingleObject(FHandle, INFINITE);
    return ReturnValue;
}

void TThread::Join() {
    if (!FHandle) return;
    if (GetCurrentThreadId() == FThreadID) throw EThread("A thread cannot wait for itself");
    WaitForSingleObject(FHandle, INFINITE);
}

void TThread::StopAndWait() {
    if (!FHandle || GetCurrentThreadId() == FThreadID) return;
    Terminate();
    WaitFor();
}
