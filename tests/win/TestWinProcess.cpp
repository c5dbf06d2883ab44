#include "TestWinProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace {

// The build gives testwin's Unix path; Wine shows the Unix root as drive Z:.
std::string TestWinExe() {
    std::string path = TV_TESTWIN;
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

TestWinProcess::TestWinProcess(const std::vector<std::string>& args) {
    static std::atomic<int> serial{0};
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    Folder = std::string(temp) + "tvtestwin." + std::to_string(GetCurrentProcessId()) + "." +
             std::to_string(serial++) + "\\";
    CreateDirectoryA(Folder.c_str(), nullptr);
    LogPath = Folder + "events.log";
    DeleteFileA(LogPath.c_str());

    std::string cmd = Quoted(TestWinExe()) + " --log " + Quoted(LogPath);
    for (size_t i = 0; i < args.size(); ++i) {
        const bool editFile = i > 0 && args[i - 1] == "--edit";
        cmd += " " + Quoted(editFile ? PathOf(args[i]) : args[i]);
    }
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        ADD_FAILURE() << "cannot start " << cmd << ": error " << GetLastError();
        return;
    }
    CloseHandle(pi.hThread);
    Process = pi.hProcess;
    Pid = pi.dwProcessId;
    WaitForInputIdle(Process, 10000);
    IsReady = PollFor(15000, [&] {
        const std::vector<std::string> e = Events();
        return !e.empty();
    });
    if (!IsReady) ADD_FAILURE() << "testwin did not get ready: " << cmd;
    // Wine hands the focus to a new window a while after it shows; a step acting on the window
    // before that would see its change undone when the focus arrives. Windows that start
    // hidden take no focus, so this wait may run out.
    PollFor(2000, [&] {
        DWORD pid = 0;
        GetWindowThreadProcessId(GetForegroundWindow(), &pid);
        return pid == Pid;
    });
    PollFor(200, [] { return false; });
}

TestWinProcess::~TestWinProcess() {
    if (Process) {
        if (WaitForSingleObject(Process, 0) == WAIT_TIMEOUT) TerminateProcess(Process, 99);
        WaitForSingleObject(Process, 10000);
        CloseHandle(Process);
    }
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((Folder + "*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileA((Folder + fd.cFileName).c_str());
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(Folder.c_str());
}

std::string TestWinProcess::ReadFile(const std::string& path) {
    // Shared with testwin, which may be writing the file at the same moment.
    std::string out;
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return out;
    char buf[4096];
    DWORD n = 0;
    while (::ReadFile(f, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
    CloseHandle(f);
    return out;
}

std::vector<std::string> TestWinProcess::Events() const {
    std::vector<std::string> lines;
    const std::string text = ReadFile(LogPath);
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) break;  // a line still being written
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

bool TestWinProcess::Running() const {
    return Process && WaitForSingleObject(Process, 0) == WAIT_TIMEOUT;
}

namespace {

struct StateSearch {
    DWORD Pid;
    std::vector<std::pair<LONG_PTR, std::string>> Found;
};

BOOL CALLBACK CollectState(HWND w, LPARAM param) try {
    auto* search = reinterpret_cast<StateSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    char cls[64] = "";
    GetClassNameA(w, cls, sizeof cls);
    if (pid != search->Pid || std::string(cls) != "TaskvaneTestWindow") return TRUE;
    const char* state = !IsWindowVisible(w) ? "hidden"
                        : IsIconic(w)       ? "minimized"
                        : IsZoomed(w)       ? "maximized"
                                            : "normal";
    search->Found.push_back({GetWindowLongPtrA(w, GWLP_USERDATA), state});
    return TRUE;
} catch (...) {
    // Nothing may unwind into the enumeration; a window missing from the list fails the test.
    return FALSE;
}

}  // namespace

std::vector<std::string> TestWinProcess::States() const {
    StateSearch search{Pid, {}};
    EnumWindows(CollectState, reinterpret_cast<LPARAM>(&search));
    std::sort(search.Found.begin(), search.Found.end());
    std::vector<std::string> out;
    for (const auto& f : search.Found) out.push_back(std::to_string(f.first) + " " + f.second);
    return out;
}
