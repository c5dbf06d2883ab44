#include "classlib/Application.h"
#include "classlib/ProgramDir.h"

#include "classlib/Forms.h"
#include "classlib/SysUtils.h"

TApplication* Application = nullptr;

namespace {

const char AppWindowClass[] = "TApplication";
// Private to the application window: end the loop (posted by Terminate from any thread).
const UINT WM_APP_TERMINATE = WM_APP + 0x1A0;

}  // namespace

TApplication::TApplication() : FThreadID(GetCurrentThreadId()) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = &TApplication::AppWndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, "MAINICON");
    wc.lpszClassName = AppWindowClass;
    RegisterClassA(&wc);  // already registered by an earlier application object: fine
    // A hidden pop-up: no task-bar button, yet a real top-level window that hotkeys and
    // broadcasts reach.
    FHandle = CreateWindowExA(WS_EX_TOOLWINDOW, AppWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, instance, nullptr);
    if (!FHandle) throw EOSError(Format("Cannot create the application window (error %lu)", GetLastError()));
    SetWindowLongPtrA(FHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    Application = this;
    SetApplicationService(this);
    SetExceptionHandler([this](const ExceptionReport& r) { HandleException(r); });
}

TApplication::~TApplication() {
    SetExceptionHandler(nullptr);
    SetApplicationService(nullptr);
    if (Application == this) Application = nullptr;
    SetWindowLongPtrA(FHandle, GWLP_USERDATA, 0);
    DestroyWindow(FHandle);
}

AnsiString TApplication::Title() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FTitle;
}

void TApplication::SetTitle(const AnsiString& title) {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FTitle = title;
    }
    SetWindowTextA(FHandle, title.c_str());
}

void TApplication::SetOnMessage(MessageHook hook) {
    std::lock_guard<std::mutex> lock(FLock);
    FOnMessage = std::move(hook);
}

TApplication::MessageHook TApplication::OnMessage() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FOnMessage;
}

void TApplication::SetOnException(ExceptionEvent handler) {
    std::lock_guard<std::mutex> lock(FLock);
    FOnException = std::move(handler);
}

void TApplication::HandleMessage(MSG& msg) {
    try {
        MessageHook hook;
        {
            std::lock_guard<std::mutex> lock(FLock);
            hook = FOnMessage;
        }
        if (hook && hook(msg)) return;
        DispatchFormMessage(msg);
    } catch (...) {
        HandleCurrentException("message loop");
    }
}

void TApplication::Run() {
    while (!FTerminated) {
        MSG msg;
        const BOOL r = GetMessageA(&msg, nullptr, 0, 0);
        if (r == 0 || r == -1) {
            FTerminated = true;
            break;
        }
        HandleMessage(msg);
    }
    // A quit request still on its way would end the next loop of this thread at once (a
    // wait while the program tidies up): take it out of the queue.
    MSG msg;
    while (PeekMessageA(&msg, FHandle, WM_APP_TERMINATE, WM_APP_TERMINATE, PM_REMOVE)) {
    }
    PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

void TApplication::ProcessMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            FTerminated = true;
            return;
        }
        HandleMessage(msg);
    }
}

void TApplication::Terminate() {
    FTerminated = true;
    // PostQuitMessage only reaches the calling thread's queue; the application window takes
    // the request to the GUI thread, which posts the quit there.
    PostMessageA(FHandle, WM_APP_TERMINATE, 0, 0);
}

void TApplication::HandleException(const ExceptionReport& report) {
    ExceptionEvent handler;
    {
        std::lock_guard<std::mutex> lock(FLock);
        handler = FOnException;
    }
    if (handler)
        handler(report);
    else
        ShowException(report);
}

void TApplication::ShowException(const ExceptionReport& report) {
    AnsiString text = report.Message;
    if (text.IsEmpty()) text = report.ClassName;
    MessageBoxes().Show(text, Title(), mbOK | mbIconError);
}

LRESULT CALLBACK TApplication::AppWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    try {
        if (msg == WM_APP_TERMINATE) {
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    } catch (...) {
        HandleCurrentException("application window");
        return 0;
    }
}

bool TApplication::HelpFilePresent(const AnsiString& describedElsewhere) const {
    // Without its file the help engine shows nothing and says nothing: the user is told which
    // file is missing instead.
    const bool absolute = HelpFile.size() > 1 && (HelpFile[1] == ':' || HelpFile[0] == '\\');
    const AnsiString path = absolute ? HelpFile : AnsiString(GetProgramDir() + HelpFile);
    if (!HelpFile.empty() && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    AnsiString text = "Help cannot be shown: the help file \"" + HelpFile + "\" is not in the program folder.";
    if (!describedElsewhere.empty()) text += "\r\n\r\n" + describedElsewhere;
    MessageBoxes().Show(text, "Help", mbOK | mbIconInformation);
    return false;
}

bool TApplication::HelpJump(const AnsiString& topic, const AnsiString& describedElsewhere) {
    if (!HelpFilePresent(describedElsewhere)) return false;
    // The help engine's JumpID macro: the current help file, the topic's id.
    return HelpSystem().Help(HelpFile, helpCommand, 0, "JI(`',`" + topic + "')");
}

bool TApplication::HelpCommand(unsigned command, unsigned long data) {
    if (!HelpFilePresent()) return false;
    return HelpSystem().Help(HelpFile, command, data, AnsiString());
}
