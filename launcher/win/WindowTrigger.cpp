#include "launcher/WindowTrigger.h"

#include "classlib/ExceptionHandler.h"
#include "launcher/TaskStart.h"
#include "taskmodel/Logger.h"
#include "taskmodel/TaskList.h"

#include <windows.h>

namespace {

// The caption as the system keeps it (InternalGetWindowText sends no WM_GETTEXT).
AnsiString CaptionOf(HWND hwnd) {
    wchar_t wide[512];
    const int n = InternalGetWindowText(hwnd, wide, 512);
    if (n <= 0) return AnsiString();
    char narrow[1024];
    const int m = WideCharToMultiByte(CP_ACP, 0, wide, n, narrow, sizeof narrow, nullptr, nullptr);
    return m > 0 ? AnsiString(narrow, static_cast<size_t>(m)) : AnsiString();
}

// The first top-level window whose caption is the title exactly. The search compares
// captions without regard to case, so its matches are walked until one has the title as it
// is written; usually the first does.
TFoundWindow FindTitledWindow(const AnsiString& title) {
    HWND w = nullptr;
    while ((w = FindWindowExA(nullptr, w, nullptr, title.c_str())) != nullptr) {
        if (CaptionOf(w) == title) return TFoundWindow{reinterpret_cast<uintptr_t>(w), IsWindowVisible(w) != FALSE};
    }
    return TFoundWindow{};
}

bool WindowExists(uintptr_t handle) { return IsWindow(reinterpret_cast<HWND>(handle)) != FALSE; }

}  // namespace

TTVWindowTrigger::TTVWindowTrigger(TComponent* owner) : TComponent(owner), FTimer(new TTimer(this)) {
    FTimer->SetEnabled(false);
    FTimer->SetOnTimer([this] { CheckTasks(); });
}

void TTVWindowTrigger::Log(const AnsiString& text, int level) {
    if (FLogger) FLogger->LogEvent(text, level);
}

void TTVWindowTrigger::ToggleState(bool on) {
    if (on) {
        RefreshList();
        FTimer->SetInterval(ScanTime > 0 ? static_cast<unsigned>(ScanTime) : 0);
        FTimer->SetEnabled(true);
    } else {
        FTimer->SetEnabled(false);
    }
    FActive = on;
}

bool TTVWindowTrigger::RefreshList() {
    FWatched.clear();
    if (!FTaskList) return true;
    for (int i = 0; i < FTaskList->Count(); ++i) {
        const TVTaskPtr task = FTaskList->GetTask(i);
        // An empty title would match every window without a caption.
        if ((task->TriggerBits & 4) && task->Active && !task->WindowTitle.empty())
            FWatched.push_back(TWatchedTitle{task->WindowTitle, task->Name});
    }
    return true;
}

void TTVWindowTrigger::CheckTasks() {
    if (!FTaskList || FWatched.empty()) return;
    for (const AnsiString& name : MatchWatchedWindows(FWatched, FindTitledWindow, WindowExists, FSeenWindows)) {
        const int index = FTaskList->IndexOfName(name);
        if (index < 0) continue;
        StartTaskRun(FTaskList->GetTask(index), FLogger, StartBy::Window);
    }
}
