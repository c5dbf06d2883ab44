#include "TestWinProcess.h"
#include "WinPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace {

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

    const std::string exe = WinPath(TV_TESTWIN);
    std::string cmd = "--log " + Quoted(LogPath);
    for (size_t i = 0; i < args.size(); ++i) {
        const bool editFile = i > 0 && args[i - 1] == "--edit";
        cmd += " " + Quoted(editFile ? PathOf(args[i]) : args[i]);
    }
    Program = std::make_unique<ChildProcess>(exe, cmd);
    if (!Program->Started()) {
        ADD_FAILURE() << "cannot start " << exe << " " << cmd << ": error " << GetLastError();
        return;
    }
    Pid = Program->Pid();
    WaitForInputIdle(Program->Handle(), 10000);
    IsReady = PollFor(60000, [&] { return !Events().empty() || !Program->Running(); }) && !Events().empty();
    if (!IsReady) ADD_FAILURE() << "testwin did not get ready: " << cmd;
    // Wine hands the focus to a new window a while after it shows; a step acting on the window
    // before that would see its change undone when the focus arrives. Windows that start
    // hidden take no focus: only when one of ours shows is the focus waited for, and then as
    // long as a busy machine may take.
    const std::vector<std::string> states = States();
    const bool shows = std::any_of(states.begin(), states.end(), [](const std::string& s) {
        return s.find(" hidden") == std::string::npos;
    });
    if (shows && !PollFor(60000, [&] {
            DWORD pid = 0;
            GetWindowThreadProcessId(GetForegroundWindow(), &pid);
            return pid == Pid;
        }))
        ADD_FAILURE() << "testwin's window did not come to the front: " << cmd;
    PollFor(200, [] { return false; });
}

TestWinProcess::~TestWinProcess() {
    Program.reset();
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

std::string TestWinProcess::ForegroundCaption() {
    char text[256] = "";
    GetWindowTextA(GetForegroundWindow(), text, sizeof text);
    return text;
}

bool TestWinProcess::ComesToFront(const std::string& caption, DWORD ms) {
    return PollFor(ms, [&] { return ForegroundCaption() == caption; });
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
