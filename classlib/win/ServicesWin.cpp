// The real services of a Windows program.
#include "classlib/ServicesPlatform.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdint>

namespace {

class WinMessageBoxes : public IMessageBoxService {
public:
    int Show(const AnsiString& text, const AnsiString& caption, unsigned flags) override {
        return MessageBoxA(nullptr, text.c_str(), caption.c_str(), flags);
    }
};

const char* OrNull(const AnsiString& s) { return s.empty() ? nullptr : s.c_str(); }

class WinShell : public IShellService {
public:
    bool Execute(const AnsiString& verb, const AnsiString& file, const AnsiString& params, const AnsiString& dir,
                 int showCmd) override {
        HINSTANCE r = ShellExecuteA(nullptr, OrNull(verb), file.c_str(), OrNull(params), OrNull(dir), showCmd);
        // Values up to 32 are error codes.
        return reinterpret_cast<intptr_t>(r) > 32;
    }
};

// Stop-gap until the application object exists: PostQuitMessage only ends the loop of the
// thread that calls it, and Terminate may be called from a task thread, so WM_QUIT is posted
// to the main thread instead. The id is taken while the program's static objects are built,
// which happens on the main thread before main() runs.
const DWORD mainThreadId = GetCurrentThreadId();

class WinAppControl : public IApplicationService {
public:
    void Terminate() override { PostThreadMessageA(mainThreadId, WM_QUIT, 0, 0); }
};

}  // namespace

IMessageBoxService& PlatformMessageBoxes() {
    static WinMessageBoxes s;
    return s;
}

IShellService& PlatformShell() {
    static WinShell s;
    return s;
}

IApplicationService& PlatformAppControl() {
    static WinAppControl s;
    return s;
}
