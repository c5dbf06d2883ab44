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

// winmm is loaded on first use: only the sound step needs it, and a program that never
// plays a sound then does not depend on it.
using PlaySoundFn = BOOL(WINAPI*)(LPCSTR, HMODULE, DWORD);

PlaySoundFn LoadPlaySound() {
    static const PlaySoundFn fn = [] {
        HMODULE winmm = LoadLibraryA("winmm.dll");
        return winmm ? reinterpret_cast<PlaySoundFn>(reinterpret_cast<void*>(GetProcAddress(winmm, "PlaySoundA")))
                     : nullptr;
    }();
    return fn;
}

class WinSound : public ISoundService {
public:
    bool Play(const AnsiString& file, unsigned flags) override {
        PlaySoundFn play = LoadPlaySound();
        if (!play) return false;
        return play(file.empty() ? nullptr : file.c_str(), nullptr, flags) != FALSE;
    }
};

class WinPower : public IPowerService {
public:
    bool Windows95Family() override { return (GetVersion() & 0x80000000u) != 0; }

    bool ExitSession(unsigned flags, unsigned reserved) override {
        return ExitWindowsEx(flags, reserved) != FALSE;
    }

    bool SystemShutdown(bool reboot) override {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
        TOKEN_PRIVILEGES tp{};
        tp.PrivilegeCount = 1;
        bool done = false;
        if (LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &tp.Privileges[0].Luid)) {
            tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
            AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
            // AdjustTokenPrivileges succeeds also when it could not grant the privilege; only
            // the last error tells.
            if (GetLastError() == ERROR_SUCCESS) {
                done = InitiateSystemShutdownA(nullptr, nullptr, 0, TRUE, reboot ? TRUE : FALSE) != FALSE;
                tp.Privileges[0].Attributes = 0;
                AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr);
            }
        }
        CloseHandle(token);
        return done;
    }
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

ISoundService& PlatformSound() {
    static WinSound s;
    return s;
}

IPowerService& PlatformPower() {
    static WinPower s;
    return s;
}
