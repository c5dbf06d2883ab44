// The real Settings.exe driven from outside, as a user and the launcher meet it: an in-place
// rename while the real launcher starts a task in a list sorted by status, and the window
// dragged narrow until the cool bar wraps and back. The list is read from this process through
// memory of Settings.exe's own (its messages carry pointers); keys are typed with SendInput.
// Screenshots go to the build folder.
#include "AdminFixture.h"
#include "FormTestUtil.h"
#include "Screenshot.h"
#include "WinPath.h"

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A page of memory in another program, for the messages whose parameters point at memory.
class RemotePage {
public:
    explicit RemotePage(HWND window) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        FProcess = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (FProcess) FBase = VirtualAllocEx(FProcess, nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    ~RemotePage() {
        if (FBase) VirtualFreeEx(FProcess, FBase, 0, MEM_RELEASE);
        if (FProcess) CloseHandle(FProcess);
    }
    RemotePage(const RemotePage&) = delete;
    RemotePage& operator=(const RemotePage&) = delete;
    bool Ok() const { return FBase != nullptr; }
    void* At(size_t offset) const { return static_cast<char*>(FBase) + offset; }
    bool Write(size_t offset, const void* data, size_t n) const {
        return WriteProcessMemory(FProcess, At(offset), data, n, nullptr) != FALSE;
    }
    bool Read(size_t offset, void* data, size_t n) const {
        return ReadProcessMemory(FProcess, At(offset), data, n, nullptr) != FALSE;
    }

private:
    HANDLE FProcess = nullptr;
    void* FBase = nullptr;
};

LRESULT Send(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, msg, wParam, lParam, SMTO_NORMAL, 20000, &result);
    return static_cast<LRESULT>(result);
}

// The main window's task list as another program sees it.
class RemoteList {
public:
    explicit RemoteList(HWND list) : List(list), FPage(list) {}
    const HWND List;
    bool Ok() const { return FPage.Ok(); }
    int Count() const { return static_cast<int>(Send(List, LVM_GETITEMCOUNT, 0, 0)); }
    std::string Text(int row, int column = 0) const {
        LVITEMA item{};
        item.iSubItem = column;
        item.pszText = static_cast<char*>(FPage.At(1024));
        item.cchTextMax = 1024;
        FPage.Write(0, &item, sizeof item);
        Send(List, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(FPage.At(0)));
        char text[1024] = {};
        FPage.Read(1024, text, sizeof text - 1);
        return text;
    }
    int RowOf(const std::string& caption) const {
        for (int r = 0; r < Count(); ++r)
            if (Text(r) == caption) return r;
        return -1;
    }
    int Next(UINT flags) const { return static_cast<int>(Send(List, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), flags)); }
    RECT ItemRect(int row) const {
        RECT r{LVIR_LABEL, 0, 0, 0};
        FPage.Write(0, &r, sizeof r);
        Send(List, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(FPage.At(0)));
        FPage.Read(0, &r, sizeof r);
        return r;
    }
    void Select(int row) const {
        LVITEMA item{};
        item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
        FPage.Write(0, &item, sizeof item);
        Send(List, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(FPage.At(0)));
    }
    HWND Editor() const { return reinterpret_cast<HWND>(Send(List, LVM_GETEDITCONTROL, 0, 0)); }
    // A click on a column's header, as the mouse makes it.
    void ClickHeader(int column) const {
        HWND header = reinterpret_cast<HWND>(Send(List, LVM_GETHEADER, 0, 0));
        int x = 0;
        for (int c = 0; c < column; ++c) x += static_cast<int>(Send(List, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
        x += static_cast<int>(Send(List, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0)) / 2;
        RECT r;
        GetClientRect(header, &r);
        const LPARAM at = MAKELPARAM(x, (r.top + r.bottom) / 2);
        Send(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
        Send(header, WM_LBUTTONUP, 0, at);
    }

private:
    RemotePage FPage;
};

std::string StatusText(HWND statusBar) {
    RemotePage page(statusBar);
    if (!page.Ok()) return "";
    Send(statusBar, SB_GETTEXTA, 1, reinterpret_cast<LPARAM>(page.At(0)));
    char text[1024] = {};
    page.Read(0, text, sizeof text - 1);
    return text;
}

// Types text into whatever has the keyboard focus, then Enter.
void TypeLine(const std::string& text) { TypeKeys(text + "\r"); }

const char* const Names[] = {"Alpha",  "Bravo",  "Charlie", "Delta",  "Echo",    "Foxtrot", "Golf",
                             "Hotel",  "India",  "Juliett", "Kilo",   "Lima",    "Mike",    "November",
                             "Oscar",  "Papa",   "Quebec",  "Romeo",  "Sierra",  "Tango",   "Uniform",
                             "Victor", "Whiskey", "Xray",   "Yankee", "Zulu"};

class AdminWindowTest : public AdminFixture {
protected:
    AdminWindowTest() : AdminFixture("tvwindow") {}

    void TearDown() override {
        if (settings) {
            TDdeClientConv conv;
            if (conv.Connect("Settings", "System")) conv.ExecuteMacro("SHUTDOWN");
            conv.Disconnect();
            if (settings->Wait(60000) < 0) settings->Kill();
            settings.reset();
        }
        AdminFixture::TearDown();
    }

    // More tasks than the window shows, each with a comment naming it, then long enough pauses
    // that a task started stays running through the case.
    void WriteNamedTasks() {
        TVTaskList list(taskFile);
        for (const char* name : Names) {
            const TVTaskPtr t = list.Add();
            t->Name = name;
            t->Active = true;
            t->Steps.Add(std::string("REM: ") + name);
            for (int i = 0; i < 120; ++i) t->Steps.Add("PAUSE: 1 seconds");
        }
        ASSERT_TRUE(list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    }

    // Settings.exe as a user starts it, shown at the place and size the preferences give.
    void StartSettings() {
        settings = std::make_unique<ChildProcess>(WinPath(TV_SETTINGS), "");
        ASSERT_TRUE(settings->Started());
        Pump(60000, [] { return FindAdministratorWindow() && IsWindowVisible(FindAdministratorWindow()); });
        window = FindAdministratorWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(settings->Owns(window));
        listWindow = FindWindowExA(window, nullptr, WC_LISTVIEWA, nullptr);
        statusBar = FindWindowExA(window, nullptr, STATUSCLASSNAMEA, nullptr);
        ASSERT_NE(listWindow, nullptr);
        list = std::make_unique<RemoteList>(listWindow);
        ASSERT_TRUE(list->Ok());
        Pump(60000, [&] { return list->Count() == static_cast<int>(std::size(Names)); });
        ASSERT_EQ(list->Count(), static_cast<int>(std::size(Names)));
        SetForegroundWindow(window);
        Pump(60000, [&] { return GetForegroundWindow() == window; });
    }

    // The task as the file holds it, found by the comment its steps start with.
    std::string FileNameOfTask(const std::string& original) const {
        try {
            TVTaskList tasks(taskFile);
            tasks.LoadTasks(TVTaskList::LoadMode::Append, fileio::ReadWait());
            for (int i = 0; i < tasks.Count(); ++i)
                if (tasks.GetTask(i)->Steps.Count() > 0 && tasks.GetTask(i)->Steps.Get(0) == "REM: " + original)
                    return tasks.GetTask(i)->Name;
        } catch (const std::exception&) {
            // Being saved by the launcher: asked again.
        }
        return "";
    }

    HWND FocusOfSettings() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
        return info.hwndFocus;
    }

    std::unique_ptr<ChildProcess> settings;
    HWND window = nullptr, listWindow = nullptr, statusBar = nullptr;
    std::unique_ptr<RemoteList> list;
};

// ---- a rename while the launcher starts a task

// The list sorted by status, an in-place rename open, and the real launcher starts a task: the
// edited task's own (its row would go to the end, and the view after it), or one above it (the
// edited row would shift by one). The editor stays over its row, and the selection and focus
// stay on it; no letter goes to the list's search by typing. The typed name reaches the task
// the edit began on, unless that task now runs: a running task keeps its name (the launcher
// knows its runs by name), and a box says so.
TEST_F(AdminWindowTest, ARenameReachesItsTaskWhileTheLauncherStartsATaskAndTheRowsWouldMove) {
    WriteNamedTasks();
    StartLauncher();
    StartSettings();
    // By status, then the other way round (ascending): a task that starts goes after the
    // active ones.
    list->ClickHeader(5);
    list->ClickHeader(5);
    const struct {
        const char* Case;
        int EditedRow;
        int StartedRow;  // the task the launcher starts, by its row at the start of the case
        const char* Typed;
    } cases[] = {
        {"the edited task starts", 1, 1, "Whisky"},
        {"a task above the edited one starts", 3, 0, "Kilowatt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        const std::string edited = list->Text(c.EditedRow), starts = list->Text(c.StartedRow);
        ASSERT_FALSE(edited.empty());
        ASSERT_FALSE(starts.empty());
        const std::string before = StatusText(statusBar);
        list->Select(c.EditedRow);
        SetForegroundWindow(window);
        Send(listWindow, LVM_EDITLABELA, static_cast<WPARAM>(c.EditedRow), 0);
        Pump(60000, [&] { return list->Editor() != nullptr; });
        HWND editor = list->Editor();
        ASSERT_NE(editor, nullptr);

        // The launcher runs the task, marks it running and tells the window, which shows so.
        {
            TDdeClientConv conv;
            ASSERT_TRUE(conv.Connect("Taskvane", "System"));
            EXPECT_TRUE(conv.ExecuteMacro("LAUNCH: " + starts));
        }
        Pump(60000, [&] { return StatusText(statusBar) != before; });
        ASSERT_NE(StatusText(statusBar), before) << "the window was not told of the start";

        // Still editing, over the edited task's row.
        EXPECT_EQ(list->Editor(), editor) << "the edit ended when the launcher started " << starts;
        const int row = list->RowOf(edited);
        ASSERT_GE(row, 0);
        if (list->Editor() == editor) {
            RECT editRect;
            GetWindowRect(editor, &editRect);
            MapWindowPoints(nullptr, listWindow, reinterpret_cast<POINT*>(&editRect), 2);
            const RECT rowRect = list->ItemRect(row);
            const int middle = (editRect.top + editRect.bottom) / 2;
            EXPECT_TRUE(middle >= rowRect.top && middle < rowRect.bottom)
                << "the editor (" << editRect.top << "-" << editRect.bottom << ") is not over the row of " << edited
                << " (" << rowRect.top << "-" << rowRect.bottom << ")";
        }

        TypeLine(c.Typed);
        const std::string named = starts == edited ? edited : c.Typed;
        if (starts == edited) {
            HWND box = nullptr;
            Pump(60000, [&] { return (box = FindWindowA("#32770", "Rename Task")) != nullptr; });
            ASSERT_NE(box, nullptr) << "the rename of a running task was not refused";
            char text[512] = {};
            GetDlgItemTextA(box, 0xFFFF, text, sizeof text);  // a message box's text
            EXPECT_EQ(std::string(text), "The task " + edited + " is running.  It can be renamed once its run has ended.");
            EXPECT_TRUE(SaveScreenshot(box, "settings_rename_running"));
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        }
        Pump(60000, [&] { return list->Editor() == nullptr && FileNameOfTask(edited) == named; });
        EXPECT_EQ(list->Editor(), nullptr);
        EXPECT_EQ(FileNameOfTask(edited), named);
        if (starts != edited) {
            EXPECT_EQ(FileNameOfTask(starts), starts);
        }
        // The window shows it, and what the user acts on next is the task the edit began on.
        Pump(60000, [&] { return list->RowOf(named) >= 0 && list->Next(LVNI_SELECTED) == list->RowOf(named); });
        const int renamed = list->RowOf(named);
        EXPECT_GE(renamed, 0);
        EXPECT_EQ(list->Text(list->Next(LVNI_SELECTED)), named);
        EXPECT_EQ(list->Next(LVNI_FOCUSED), renamed);
        EXPECT_EQ(FocusOfSettings(), listWindow);
        EXPECT_TRUE(SaveScreenshot(window, std::string("settings_rename_") + (starts == edited ? "moved" : "shifted")));
    }
}

// ---- the window dragged narrow and back

// Narrow enough for the cool bar's bands to wrap, in steps as a drag makes them, and back: the
// list, its header and first rows, look exactly as when the window was first shown, with no
// image of a band left over them.
TEST_F(AdminWindowTest, NoImageOfTheBandsStaysOverTheListAfterADragNarrowAndBack) {
    WriteNamedTasks();
    StartSettings();
    RECT placed;
    GetWindowRect(window, &placed);
    const int width = placed.right - placed.left;
    // The picture once the window has painted all it shows: what waits to be painted painted
    // (nothing painted again), rows in it, and two takes alike.
    auto settled = [&] {
        ScreenPixels last, now;
        Pump(60000, [&] {
            RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            Send(window, WM_NULL, 0, 0);
            now = CaptureScreen(listWindow, true);
            const bool painted = !now.Pixels.empty() &&
                                 std::count(now.Pixels.begin(), now.Pixels.end(), now.Pixels[0]) <
                                     static_cast<std::ptrdiff_t>(now.Pixels.size());
            const bool same = painted && now.Pixels == last.Pixels;
            last = now;
            return same;
        });
        return last;
    };
    const ScreenPixels fresh = settled();
    ASSERT_GT(fresh.Width, 0);
    EXPECT_TRUE(SavePixels(fresh, "settings_list_fresh"));
    HWND bar = FindWindowExA(window, nullptr, REBARCLASSNAMEA, nullptr);
    ASSERT_NE(bar, nullptr);
    RECT barRect;
    GetWindowRect(bar, &barRect);
    const int barHeight = barRect.bottom - barRect.top;
    bool wrapped = false;
    // The mouse drags the right edge of the frame, the whole window shown at every step.
    SystemParametersInfoA(SPI_SETDRAGFULLWINDOWS, TRUE, nullptr, 0);
    auto mouse = [](int x, int y, DWORD flags) {
        INPUT in{};
        in.type = INPUT_MOUSE;
        in.mi.dx = static_cast<LONG>((x * 65535LL) / (GetSystemMetrics(SM_CXSCREEN) - 1));
        in.mi.dy = static_cast<LONG>((y * 65535LL) / (GetSystemMetrics(SM_CYSCREEN) - 1));
        in.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | flags;
        SendInput(1, &in, sizeof in);
    };
    const int edgeY = (placed.top + placed.bottom) / 2;
    int edgeX = placed.right - 2;
    auto widthNow = [&] {
        RECT r;
        GetWindowRect(window, &r);
        return static_cast<int>(r.right - r.left);
    };
    auto dragTo = [&](int w) {
        edgeX = placed.left + w - 2;
        mouse(edgeX, edgeY, 0);
        Pump(60000, [&] { return widthNow() == w; });
        Send(window, WM_NULL, 0, 0);
        RECT r;
        GetWindowRect(bar, &r);
        wrapped = wrapped || r.bottom - r.top > barHeight;
    };
    SetForegroundWindow(window);
    mouse(edgeX, edgeY, 0);
    Pump(60000, [&] { return Send(window, WM_NCHITTEST, 0, MAKELPARAM(edgeX, edgeY)) == HTRIGHT; });
    ASSERT_EQ(Send(window, WM_NCHITTEST, 0, MAKELPARAM(edgeX, edgeY)), HTRIGHT);
    mouse(edgeX, edgeY, MOUSEEVENTF_LEFTDOWN);
    for (int w = width - 24; w >= 220; w -= 24) dragTo(w);
    EXPECT_TRUE(wrapped) << "the bands never wrapped";
    for (int w = 220 + 24; w < width; w += 24) dragTo(w);
    dragTo(width);
    mouse(edgeX, edgeY, MOUSEEVENTF_LEFTUP);
    EXPECT_EQ(widthNow(), width);
    const ScreenPixels back = settled();
    EXPECT_TRUE(SavePixels(back, "settings_list_after_drag"));
    ASSERT_EQ(back.Width, fresh.Width);
    ASSERT_EQ(back.Height, fresh.Height);
    size_t differ = 0;
    int firstRow = -1;
    for (size_t i = 0; i < fresh.Pixels.size(); ++i) {
        if (fresh.Pixels[i] == back.Pixels[i]) continue;
        if (differ++ == 0) firstRow = static_cast<int>(i / static_cast<size_t>(fresh.Width));
    }
    EXPECT_EQ(differ, 0u) << "pixels of the list unlike the fresh window's, the first in line " << firstRow;
}

}  // namespace
