// The real services of a Windows program.
#include "classlib/ServicesPlatform.h"

#include <windows.h>
#include <shellapi.h>
#include <commdlg.h>

#include <algorithm>
#include <string>
#include <vector>

#include <cstdint>

namespace {

class WinMessageBoxes : public IMessageBoxService {
public:
    int Show(const AnsiString& text, const AnsiString& caption, unsigned flags) override {
        // Owned by the thread's active window (none on a task thread), so that a box of the
        // administrator is modal to the window it speaks for.
        return MessageBoxA(GetActiveWindow(), text.c_str(), caption.c_str(), flags);
    }
};

// The system error behind one of ShellExecute's codes; the low ones are system codes already.
DWORD SystemCodeOfShellError(intptr_t code) {
    switch (code) {
    case 0: return ERROR_NOT_ENOUGH_MEMORY;
    case SE_ERR_SHARE: return ERROR_SHARING_VIOLATION;
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC: return ERROR_NO_ASSOCIATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY: return ERROR_DDE_FAIL;
    case SE_ERR_DLLNOTFOUND: return ERROR_DLL_NOT_FOUND;
    default: return static_cast<DWORD>(code);
    }
}

const char* OrNull(const AnsiString& s) { return s.empty() ? nullptr : s.c_str(); }

class WinShell : public IShellService {
public:
    bool Execute(const AnsiString& verb, const AnsiString& file, const AnsiString& params, const AnsiString& dir,
                 int showCmd) override {
        HINSTANCE r = ShellExecuteA(nullptr, OrNull(verb), file.c_str(), OrNull(params), OrNull(dir), showCmd);
        // Values up to 32 are the shell's error codes; the caller finds the system's own
        // code for the failure in GetLastError.
        const intptr_t code = reinterpret_cast<intptr_t>(r);
        if (code > 32) return true;
        SetLastError(SystemCodeOfShellError(code));
        return false;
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

class WinFileDialogs : public IFileDialogService {
public:
    bool Execute(bool save, TFileDialogOptions& o) override {
        // "Desc|*.x|All|*.*" becomes "Desc\0*.x\0All\0*.*\0\0".
        std::string filter = o.Filter;
        for (char& c : filter)
            if (c == '|') c = '\0';
        filter.append(2, '\0');
        std::string ext = o.DefaultExt;
        while (!ext.empty() && (ext[0] == '*' || ext[0] == '.')) ext.erase(0, 1);
        if (const size_t semi = ext.find(';'); semi != std::string::npos) ext.resize(semi);
        std::vector<char> file(MAX_PATH * 4, '\0');
        o.FileName.copy(file.data(), std::min(o.FileName.size(), file.size() - 1));
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = GetActiveWindow();
        ofn.lpstrFilter = o.Filter.empty() ? nullptr : filter.c_str();
        ofn.nFilterIndex = static_cast<DWORD>(o.FilterIndex);
        ofn.lpstrFile = file.data();
        ofn.nMaxFile = static_cast<DWORD>(file.size());
        ofn.lpstrInitialDir = o.InitialDir.empty() ? nullptr : o.InitialDir.c_str();
        ofn.lpstrTitle = o.Title.empty() ? nullptr : o.Title.c_str();
        ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
        ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR;
        if (o.FileMustExist) ofn.Flags |= OFN_FILEMUSTEXIST;
        if (o.PathMustExist) ofn.Flags |= OFN_PATHMUSTEXIST;
        if (o.HideReadOnly) ofn.Flags |= OFN_HIDEREADONLY;
        if (o.ShowHelp) ofn.Flags |= OFN_SHOWHELP;
        if (o.OverwritePrompt) ofn.Flags |= OFN_OVERWRITEPROMPT;
        const BOOL ok = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
        if (!ok) return false;
        o.FileName = file.data();
        o.FilterIndex = static_cast<int>(ofn.nFilterIndex);
        return true;
    }
};

class WinHelpService : public IHelpService {
public:
    bool Help(const AnsiString& helpFile, unsigned command, unsigned long data, const AnsiString& text) override {
        const ULONG_PTR arg = text.empty() ? static_cast<ULONG_PTR>(data) : reinterpret_cast<ULONG_PTR>(text.c_str());
        return WinHelpA(GetActiveWindow(), helpFile.c_str(), command, arg) != FALSE;
    }
};

}  // namespace

IFileDialogService& PlatformFileDialogs() {
    static WinFileDialogs s;
    return s;
}

IHelpService& PlatformHelp() {
    static WinHelpService s;
    return s;
}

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
