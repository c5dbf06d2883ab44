// testwin: windows for the window and key-sending steps to act on, driven by its arguments.
//
//   --log FILE          where events go, one line each: "ready" once the first windows are
//                       up, then "<n> close", "<n> shown", "<n> hidden", "<n> maximized",
//                       "<n> minimized", "<n> restored" (n: the window's number, from 1, in
//                       the order the windows are named)
//   --window CAPTION    a visible top-level window
//   --hidden CAPTION    one that is created hidden
//   --after MS CAPTION  one that appears MS milliseconds after the start
//   --child TEXT        a static control showing TEXT in the last window
//   --deep TEXT         the same, one level further down (inside a panel without text)
//   --edit FILE         a multi-line edit box in the last window, which takes the focus when
//                       the window is activated; its whole text is written to FILE on every
//                       change
//   --edittext TEXT     text put into the last edit box after it was created, so that only
//                       the box itself holds it (as with text a user typed)
//   --lifetime MS       ends the program after MS (default 60000)
//   --keylog            logs every key message the program receives: "key down <vk>" and
//                       "key up <vk>" (system keys too)
//
// Each window carries its number in GWLP_USERDATA. A close request is logged and then closes
// the window; the program ends when its last
// window has closed and none is still to appear.
#include "classlib/ExceptionHandler.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char ClassName[] = "TaskvaneTestWindow";

struct ChildSpec {
    std::string Text;
    bool Deep = false;
};

struct WindowSpec {
    std::string Caption;
    bool Hidden = false;
    UINT DelayMs = 0;  // 0: created at the start
    std::vector<ChildSpec> Children;
    std::string EditFile;  // empty: no edit box
    std::string EditText;
    bool HasEdit = false;
    HWND Handle = nullptr;
    HWND Edit = nullptr;
};

std::vector<WindowSpec> Windows;
std::string LogPath;
int Open = 0;     // windows up now
int Pending = 0;  // windows still to appear
bool KeyLog = false;

// Opened for each line and shared, so the test reading the log never makes a line go missing.
void LogLine(const std::string& line) {
    if (LogPath.empty()) return;
    const std::string text = line + "\n";
    for (int attempt = 0; attempt < 100; ++attempt) {
        HANDLE f = CreateFileA(LogPath.c_str(), FILE_APPEND_DATA,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
            CloseHandle(f);
            return;
        }
        Sleep(10);
    }
}

WindowSpec* SpecOf(HWND w) {
    for (WindowSpec& s : Windows)
        if (s.Handle == w) return &s;
    return nullptr;
}

int NumberOf(const WindowSpec& s) { return static_cast<int>(&s - Windows.data()) + 1; }

void LogEvent(const WindowSpec& s, const char* what) {
    LogLine(std::to_string(NumberOf(s)) + " " + what);
}

void SaveEditText(const WindowSpec& s) {
    const int length = GetWindowTextLengthA(s.Edit);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(s.Edit, &text[0], length + 1)));
    // Written whole to a side file and moved over, so a reader never sees half a text. The
    // move fails while the reader has the file open: tried again, or the last change is lost.
    const std::string temp = s.EditFile + ".tmp";
    if (FILE* f = std::fopen(temp.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (MoveFileExA(temp.c_str(), s.EditFile.c_str(), MOVEFILE_REPLACE_EXISTING)) break;
            Sleep(10);
        }
    }
}

LRESULT CALLBACK WindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    try {
        WindowSpec* s = SpecOf(w);
        switch (msg) {
        case WM_CLOSE:
            if (s) LogEvent(*s, "close");
            DestroyWindow(w);
            return 0;
        case WM_DESTROY:
            if (--Open <= 0 && Pending == 0) PostQuitMessage(0);
            return 0;
        case WM_SHOWWINDOW:
            if (s) LogEvent(*s, wp ? "shown" : "hidden");
            break;
        case WM_SIZE:
            if (s && wp == SIZE_MAXIMIZED) LogEvent(*s, "maximized");
            if (s && wp == SIZE_MINIMIZED) LogEvent(*s, "minimized");
            if (s && wp == SIZE_RESTORED) LogEvent(*s, "restored");
            break;
        case WM_ACTIVATE:
            if (s && s->Edit && LOWORD(wp) != WA_INACTIVE) SetFocus(s->Edit);
            break;
        case WM_SETFOCUS:
            if (s && s->Edit) SetFocus(s->Edit);
            return 0;
        case WM_COMMAND:
            if (s && s->Edit && reinterpret_cast<HWND>(lp) == s->Edit && HIWORD(wp) == EN_CHANGE)
                SaveEditText(*s);
            return 0;
        }
        return DefWindowProcA(w, msg, wp, lp);
    } catch (...) {
        HandleCurrentException("test window");
        return 0;
    }
}

void Create(WindowSpec& s) {
    const int n = NumberOf(s);
    s.Handle = CreateWindowExA(0, ClassName, s.Caption.c_str(), WS_OVERLAPPEDWINDOW,
                               40 + 30 * n, 40 + 30 * n, 360, 240, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    if (!s.Handle) return;
    // Its number, for tests that look at the windows' states from outside.
    SetWindowLongPtrA(s.Handle, GWLP_USERDATA, n);
    ++Open;
    int y = 4;
    for (const ChildSpec& c : s.Children) {
        HWND parent = s.Handle;
        if (c.Deep)
            parent = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 4, y, 320, 24,
                                     s.Handle, nullptr, nullptr, nullptr);
        CreateWindowExA(0, "STATIC", c.Text.c_str(), WS_CHILD | WS_VISIBLE, c.Deep ? 0 : 4,
                        c.Deep ? 0 : y, 300, 20, parent, nullptr, nullptr, nullptr);
        y += 26;
    }
    if (s.HasEdit) {
        s.Edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "",
                                 WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
                                 4, y, 330, 100, s.Handle, nullptr, nullptr, nullptr);
        if (!s.EditText.empty()) SetWindowTextA(s.Edit, s.EditText.c_str());
    }
    if (!s.Hidden) {
        ShowWindow(s.Handle, SW_SHOWNORMAL);
        UpdateWindow(s.Handle);
    }
}

// The timers of the windows that appear later, with the window each one makes.
std::vector<std::pair<UINT_PTR, size_t>> DelayTimers;

void CALLBACK AppearTimer(HWND, UINT, UINT_PTR id, DWORD) {
    try {
        KillTimer(nullptr, id);
        for (const auto& t : DelayTimers)
            if (t.first == id) {
                --Pending;
                Create(Windows[t.second]);
            }
    } catch (...) {
        HandleCurrentException("appear timer");
    }
}

}  // namespace

int main(int argc, char** argv) {
    UINT lifetime = 60000;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "testwin: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--log") LogPath = next();
        else if (a == "--window") {
            Windows.emplace_back();
            Windows.back().Caption = next();
        }
        else if (a == "--hidden") {
            Windows.emplace_back();
            Windows.back().Caption = next();
            Windows.back().Hidden = true;
        } else if (a == "--after") {
            const UINT ms = static_cast<UINT>(std::atoi(next().c_str()));
            Windows.emplace_back();
            Windows.back().Caption = next();
            Windows.back().DelayMs = ms > 0 ? ms : 1;
        } else if ((a == "--child" || a == "--deep" || a == "--edit" || a == "--edittext") &&
                   Windows.empty()) {
            std::fprintf(stderr, "testwin: %s before any window\n", a.c_str());
            return 2;
        } else if (a == "--child") Windows.back().Children.push_back({next(), false});
        else if (a == "--deep") Windows.back().Children.push_back({next(), true});
        else if (a == "--edit") {
            Windows.back().HasEdit = true;
            Windows.back().EditFile = next();
        } else if (a == "--edittext") Windows.back().EditText = next();
        else if (a == "--lifetime") lifetime = static_cast<UINT>(std::atoi(next().c_str()));
        else if (a == "--keylog") KeyLog = true;
        else {
            std::fprintf(stderr, "testwin: unknown argument %s\n", a.c_str());
            return 2;
        }
    }

    WNDCLASSA wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = ClassName;
    RegisterClassA(&wc);

    for (size_t i = 0; i < Windows.size(); ++i) {
        if (Windows[i].DelayMs) {
            ++Pending;
            DelayTimers.push_back({SetTimer(nullptr, 0, Windows[i].DelayMs, AppearTimer), i});
        } else {
            Create(Windows[i]);
        }
    }
    LogLine("ready");
    const UINT_PTR endTimer = SetTimer(nullptr, 0, lifetime, nullptr);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.hwnd == nullptr && msg.wParam == endTimer) break;
        if (KeyLog && (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN))
            LogLine("key down " + std::to_string(msg.wParam));
        if (KeyLog && (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP))
            LogLine("key up " + std::to_string(msg.wParam));
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
