#include "journal/JournalProxy.h"

#include "classlib/ExceptionHandler.h"
#include "classlib/FileIO.h"
#include "classlib/SysUtils.h"
#include "classlib/Thread.h"
#include "classlib/Wait.h"
#include "journal/RecordingBuilder.h"
#include "journal/RecordingFormat.h"

#include <windows.h>

#include <mutex>
#include <vector>

#ifndef WM_MOUSEHWHEEL
#define WM_MOUSEHWHEEL 0x020E
#endif
#ifndef MOUSEEVENTF_HWHEEL
#define MOUSEEVENTF_HWHEEL 0x1000
#endif
#ifndef MOUSEEVENTF_VIRTUALDESK
#define MOUSEEVENTF_VIRTUALDESK 0x4000
#endif

using journal::EventKind;
using journal::JournalEvent;

const char TJournalProxy::DefaultFileName[] = "TVRecording.dat";

namespace {

// The hooks have no context of their own: they add to the one recording of the process.
std::mutex g_recordingLock;
journal::RecordingBuilder* g_recording = nullptr;

struct ScreenArea {
    int Left, Top, Width, Height;
};

// The whole desktop across all monitors; SendInput's MOUSEEVENTF_VIRTUALDESK maps onto it.
ScreenArea VirtualScreen() {
    ScreenArea a{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                 GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    if (a.Width <= 0 || a.Height <= 0) a = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return a;
}

LRESULT CALLBACK KeyboardHook(int code, WPARAM wParam, LPARAM lParam) {
    try {
        if (code == HC_ACTION) {
            const KBDLLHOOKSTRUCT* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
            const uint16_t vk = k->vkCode <= 0xFF ? static_cast<uint16_t>(k->vkCode) : 0;
            std::lock_guard<std::mutex> lock(g_recordingLock);
            if (g_recording)
                g_recording->Key(k->time, vk, static_cast<uint16_t>(k->scanCode), (k->flags & LLKHF_EXTENDED) != 0,
                                 (k->flags & LLKHF_UP) != 0);
        }
    } catch (...) {
        HandleCurrentException("journal keyboard hook");
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK MouseHook(int code, WPARAM wParam, LPARAM lParam) {
    try {
        if (code == HC_ACTION) {
            const MSLLHOOKSTRUCT* m = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
            const int16_t high = static_cast<int16_t>(HIWORD(m->mouseData));
            EventKind kind;
            int16_t data = 0;
            switch (wParam) {
                case WM_MOUSEMOVE: kind = EventKind::MouseMove; break;
                case WM_LBUTTONDOWN: kind = EventKind::ButtonDown; data = journal::ButtonLeft; break;
                case WM_LBUTTONUP: kind = EventKind::ButtonUp; data = journal::ButtonLeft; break;
                case WM_RBUTTONDOWN: kind = EventKind::ButtonDown; data = journal::ButtonRight; break;
                case WM_RBUTTONUP: kind = EventKind::ButtonUp; data = journal::ButtonRight; break;
                case WM_MBUTTONDOWN: kind = EventKind::ButtonDown; data = journal::ButtonMiddle; break;
                case WM_MBUTTONUP: kind = EventKind::ButtonUp; data = journal::ButtonMiddle; break;
                case WM_XBUTTONDOWN:
                case WM_XBUTTONUP:
                    kind = wParam == WM_XBUTTONDOWN ? EventKind::ButtonDown : EventKind::ButtonUp;
                    data = high == XBUTTON2 ? journal::ButtonX2 : journal::ButtonX1;
                    break;
                case WM_MOUSEWHEEL: kind = EventKind::Wheel; data = high; break;
                case WM_MOUSEHWHEEL: kind = EventKind::HWheel; data = high; break;
                default: return CallNextHookEx(nullptr, code, wParam, lParam);
            }
            const ScreenArea s = VirtualScreen();
            const uint16_t x = journal::NormaliseCoordinate(m->pt.x, s.Left, s.Width);
            const uint16_t y = journal::NormaliseCoordinate(m->pt.y, s.Top, s.Height);
            std::lock_guard<std::mutex> lock(g_recordingLock);
            if (g_recording) g_recording->Mouse(m->time, kind, x, y, data);
        }
    } catch (...) {
        HandleCurrentException("journal mouse hook");
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Milliseconds on the performance counter: GetTickCount's 10-16 ms steps would show in the
// replay of fast typing.
class Stopwatch {
public:
    Stopwatch() {
        QueryPerformanceFrequency(&freq_);
        QueryPerformanceCounter(&start_);
    }
    uint64_t ElapsedMs() const {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        return static_cast<uint64_t>(now.QuadPart - start_.QuadPart) * 1000 / static_cast<uint64_t>(freq_.QuadPart);
    }

private:
    LARGE_INTEGER freq_, start_;
};

bool SendEvent(const JournalEvent& e) {
    INPUT in = {};
    if (e.IsKey()) {
        in.type = INPUT_KEYBOARD;
        if (e.Vk == journal::VkPacket) {
            in.ki.wScan = e.Scan;
            in.ki.dwFlags = KEYEVENTF_UNICODE;
        } else {
            in.ki.wVk = e.Vk;
            in.ki.wScan = e.Scan;
            in.ki.dwFlags = e.Extended ? KEYEVENTF_EXTENDEDKEY : 0;
        }
        if (e.Kind == EventKind::KeyUp) in.ki.dwFlags |= KEYEVENTF_KEYUP;
    } else {
        in.type = INPUT_MOUSE;
        in.mi.dx = e.X;
        in.mi.dy = e.Y;
        // Every mouse event carries its position: a click lands where it was recorded even
        // when the pointer was moved in the meantime.
        in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
        const bool down = e.Kind == EventKind::ButtonDown;
        switch (e.Kind) {
            case EventKind::ButtonDown:
            case EventKind::ButtonUp:
                switch (e.Data) {
                    case journal::ButtonLeft: in.mi.dwFlags |= down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP; break;
                    case journal::ButtonRight: in.mi.dwFlags |= down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP; break;
                    case journal::ButtonMiddle: in.mi.dwFlags |= down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP; break;
                    default:
                        in.mi.dwFlags |= down ? MOUSEEVENTF_XDOWN : MOUSEEVENTF_XUP;
                        in.mi.mouseData = e.Data == journal::ButtonX2 ? XBUTTON2 : XBUTTON1;
                        break;
                }
                break;
            case EventKind::Wheel:
            case EventKind::HWheel:
                in.mi.dwFlags |= e.Kind == EventKind::Wheel ? MOUSEEVENTF_WHEEL : MOUSEEVENTF_HWHEEL;
                in.mi.mouseData = static_cast<DWORD>(static_cast<LONG>(e.Data));
                break;
            default:
                break;
        }
    }
    return SendInput(1, &in, sizeof in) == 1;
}

// Dispatches the caller's messages until dueMs on the stopwatch. False when the replay must
// end: the object is gone, the program is quitting, or the thread was asked to stop.
bool WaitUntil(const Stopwatch& clock, uint64_t dueMs, const std::shared_ptr<bool>& alive) {
    for (;;) {
        if (!*alive) return false;
        const uint64_t now = clock.ElapsedMs();
        if (now >= dueMs) return true;
        // Small slices: the wait's own time-out is only as fine as the system timer.
        const DWORD slice = static_cast<DWORD>(dueMs - now < 50 ? dueMs - now : 50);
        const WaitResult r = WaitWithMessages(slice, [&] { return !*alive; });
        if (r == WaitResult::Quit || r == WaitResult::Stopped) return false;
    }
}

// After the last event: SendInput only queues input, so give the caller's own windows time to
// take in what was sent before PlayBack returns.
void Settle(const std::shared_ptr<bool>& alive) {
    const DWORD minMs = 50, maxMs = 1000;
    const Stopwatch clock;
    for (;;) {
        const WaitResult r = WaitWithMessages(10, [&] { return !*alive; });
        if (!*alive || r == WaitResult::Quit || r == WaitResult::Stopped) return;
        const uint64_t spent = clock.ElapsedMs();
        if (spent >= maxMs) return;
        if (spent >= minMs && HIWORD(GetQueueStatus(QS_INPUT)) == 0) return;
    }
}

bool LoadRecording(const AnsiString& path, std::vector<JournalEvent>& events, AnsiString& err) {
    if (path.IsEmpty()) {
        err = "No recording file given";
        return false;
    }
    std::string bytes;
    AnsiString readErr;
    // One byte more than the largest recording: enough to tell that a file is too large
    // without reading all of it.
    // Played back on a thread that serves its messages while it plays - the administrator's
    // window's, or a task's - so a recording another program holds is waited for that way too.
    TWaitPolicy wait = fileio::ReadWait();
    wait.Pause = TWaitPolicy::TPause::Messages;
    if (!fileio::ReadHead(path, journal::MaxFileSize + 1, bytes, &readErr, wait)) {
        err = readErr;
        return false;
    }
    const journal::DecodeError d = journal::DecodeRecording(bytes, events);
    if (d != journal::DecodeError::None) {
        err = Format("'%s': %s", path.c_str(), journal::DecodeErrorText(d));
        return false;
    }
    return true;
}

}  // namespace

// The thread that owns the hooks. The system calls a low-level hook on the thread that
// installed it, through that thread's message queue; this one does nothing else, so the
// desktop's input never waits for a busy GUI thread.
class TJournalProxy::HookThread final : public TThread {
public:
    HookThread() {
        ready_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (!ready_) throw EOSError(Format("Could not create an event (error %lu)", GetLastError()));
        try {
            Start();
        } catch (...) {
            CloseHandle(ready_);  // no destructor runs for a constructor that throws
            throw;
        }
    }
    ~HookThread() override {
        StopAndWait();
        CloseHandle(ready_);
    }

    // Waits until the hooks are in place; false with the reason when they are not.
    bool WaitReady(AnsiString& err) {
        if (WaitForSingleObject(ready_, 10000) != WAIT_OBJECT_0) {
            err = "The recorder's thread did not start";
            return false;
        }
        if (!installed_) err = Format("Could not install the input hooks (error %lu)", hookError_);
        return installed_;
    }

protected:
    void Execute() override {
        HMODULE module = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&KeyboardHook), &module);
        HHOOK keyboard = SetWindowsHookExA(WH_KEYBOARD_LL, KeyboardHook, module, 0);
        HHOOK mouse = keyboard ? SetWindowsHookExA(WH_MOUSE_LL, MouseHook, module, 0) : nullptr;
        installed_ = keyboard && mouse;
        if (!installed_) hookError_ = GetLastError();
        SetEvent(ready_);
        if (installed_) {
            for (;;) {
                const WaitResult r = WaitWithMessages(INFINITE);
                if (r == WaitResult::Stopped || r == WaitResult::Quit || Terminated()) break;
            }
        }
        if (mouse) UnhookWindowsHookEx(mouse);
        if (keyboard) UnhookWindowsHookEx(keyboard);
    }

private:
    HANDLE ready_ = nullptr;
    bool installed_ = false;  // written before ready_ is set, read after it
    DWORD hookError_ = 0;
};

TJournalProxy::TJournalProxy(void* /*owner*/)
    : RecordFileName(DefaultFileName), PlayBackFileName(DefaultFileName), alive_(std::make_shared<bool>(true)) {}

TJournalProxy::~TJournalProxy() {
    *alive_ = false;
    if (hookThread_) {
        try {
            hookThread_.reset();
        } catch (...) {
            HandleCurrentException("journal recorder");
        }
        std::lock_guard<std::mutex> lock(g_recordingLock);
        if (g_recording == builder_.get()) g_recording = nullptr;
    }
}

bool TJournalProxy::Recording() const { return hookThread_ != nullptr; }

bool TJournalProxy::StartRecord() {
    if (hookThread_) StopRecord();
    {
        std::lock_guard<std::mutex> lock(g_recordingLock);
        if (g_recording) {
            lastError_ = "Another recording is running in this program";
            return false;
        }
        builder_.reset(new journal::RecordingBuilder);
        g_recording = builder_.get();
    }
    recordingTo_ = RecordFileName;
    AnsiString err;
    std::unique_ptr<HookThread> thread;
    try {
        thread.reset(new HookThread);
        if (!thread->WaitReady(err)) thread.reset();
    } catch (const Exception& e) {
        err = e.Message;
        thread.reset();
    }
    if (!thread) {
        std::lock_guard<std::mutex> lock(g_recordingLock);
        g_recording = nullptr;
        builder_.reset();
        lastError_ = err;
        return false;
    }
    hookThread_ = std::move(thread);
    return true;
}

bool TJournalProxy::StopRecord() {
    if (!hookThread_) return false;
    // Out of the member first: waiting for the thread dispatches messages, and a handler that
    // calls StopRecord again then finds nothing to stop.
    std::unique_ptr<HookThread> thread = std::move(hookThread_);
    thread.reset();  // unhooks and waits for the thread to end
    std::vector<JournalEvent> events;
    {
        std::lock_guard<std::mutex> lock(g_recordingLock);
        if (builder_) events = builder_->Events();
        if (g_recording == builder_.get()) g_recording = nullptr;
    }
    builder_.reset();

    std::string bytes;
    if (!journal::EncodeRecording(events, bytes)) {
        lastError_ = "The recording could not be encoded";
        return false;
    }
    AnsiString err;
    if (!fileio::WriteAllDurable(recordingTo_, bytes, &err)) {
        lastError_ = err;
        return false;
    }
    return true;
}

bool TJournalProxy::PlayBack() {
    if (playing_) {
        lastError_ = "A replay is running";
        return false;
    }
    std::vector<JournalEvent> events;
    AnsiString err;
    if (!LoadRecording(PlayBackFileName, events, err)) {
        lastError_ = err;
        return false;
    }

    // From here on the object may be deleted by a handler run inside a wait: only locals and
    // the shared alive mark are used until it is known to be still there.
    const std::shared_ptr<bool> alive = alive_;
    playing_ = true;
    const Stopwatch clock;
    uint64_t due = 0;
    size_t sent = 0;
    bool complete = true;
    DWORD sendError = ERROR_SUCCESS;  // the first refusal of SendInput
    for (const JournalEvent& e : events) {
        due += e.DelayMs;
        if (!WaitUntil(clock, due, alive)) {
            complete = false;
            break;
        }
        if (!SendEvent(e) && sendError == ERROR_SUCCESS) sendError = GetLastError() ? GetLastError() : ERROR_ACCESS_DENIED;
        ++sent;
    }
    // Nothing the replay pressed stays down, also when it ended early.
    for (const JournalEvent& r :
         journal::ReleasesForHeld(std::vector<JournalEvent>(events.begin(), events.begin() + sent)))
        SendEvent(r);
    if (complete) Settle(alive);

    if (!*alive) return false;
    playing_ = false;
    if (!complete) {
        lastError_ = "The replay was ended early";
        return false;
    }
    if (sendError != ERROR_SUCCESS) {
        lastError_ = Format("The system refused some of the input (error %lu)", sendError);
        return false;
    }
    return true;
}
