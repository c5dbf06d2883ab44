// The recorder and player on the real input queue: a window of this test with two edit boxes
// receives what journal_sender (another process) types and clicks, and then what the player
// replays. The window lives on the thread that calls PlayBack, as the administrator's dialog
// does, so the text must be complete the moment PlayBack returns.
#include "JournalSender.h"
#include "classlib/FileIO.h"
#include "classlib/Wait.h"
#include "journal/JournalProxy.h"
#include "journal/RecordingFormat.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

using journal::EventKind;
using journal::JournalEvent;

namespace {

const char kText[] = "Hello, Journal 42!";

LRESULT CALLBACK TargetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    try {
        // An Alt press on its own would put the window into menu mode and swallow the keys
        // that follow.
        if (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_KEYMENU) return 0;
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    } catch (...) {
        return 0;
    }
}

// A top-level window with the edit box the input is aimed at and a second one that holds the
// focus before the recorded click moves it.
class TargetWindow {
public:
    TargetWindow() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = TargetProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "TvJournalTestWindow";
        RegisterClassA(&wc);
        Hwnd = CreateWindowExA(0, wc.lpszClassName, "Journal test", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 120, 90,
                               420, 160, nullptr, nullptr, wc.hInstance, nullptr);
        Target = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 380,
                                 24, Hwnd, nullptr, wc.hInstance, nullptr);
        Other = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 60, 380,
                                24, Hwnd, nullptr, wc.hInstance, nullptr);
        Activate();
    }
    ~TargetWindow() { DestroyWindow(Hwnd); }

    bool Ready() const { return Hwnd && Target && Other; }

    // Foreground, focus in the other box, both boxes empty.
    void Activate() {
        SetWindowTextA(Target, "");
        SetWindowTextA(Other, "");
        SetForegroundWindow(Hwnd);
        SetFocus(Other);
        WaitWithMessages(100);
    }

    static std::string Text(HWND edit) {
        char buf[256] = {};
        GetWindowTextA(edit, buf, sizeof buf);
        return buf;
    }

    POINT CentreOfTarget() const {
        RECT r;
        GetWindowRect(Target, &r);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    HWND Hwnd = nullptr, Target = nullptr, Other = nullptr;
};

std::string TempFile(const char* name) {
    char dir[MAX_PATH] = {};
    GetTempPathA(sizeof dir, dir);
    return std::string(dir) + name;
}

std::vector<JournalEvent> ReadRecording(const std::string& path) {
    std::string bytes;
    std::vector<JournalEvent> events;
    EXPECT_TRUE(fileio::ReadAll(path, bytes, nullptr, fileio::ReadWait()));
    EXPECT_EQ(journal::DecodeRecording(bytes, events), journal::DecodeError::None);
    return events;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(fileio::WriteAllDurable(path, bytes));
}

uint64_t SpanMs(const std::vector<JournalEvent>& events) {
    uint64_t span = 0;
    for (const JournalEvent& e : events) span += e.DelayMs;
    return span;
}

long long MsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

bool IsChordKey(uint16_t vk) {
    return vk == VK_F12 || vk == VK_CONTROL || vk == VK_LCONTROL || vk == VK_RCONTROL || vk == VK_MENU ||
           vk == VK_LMENU || vk == VK_RMENU;
}

bool HeldDown(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

// A recording that types one letter into whatever has the focus, press and release at once.
std::string RecordingOfLetterX() {
    const uint16_t scan = static_cast<uint16_t>(MapVirtualKeyA('X', 0));
    std::string bytes;
    EXPECT_TRUE(journal::EncodeRecording({journal::KeyEvent(EventKind::KeyDown, 'X', scan, false),
                                          journal::KeyEvent(EventKind::KeyUp, 'X', scan, false)},
                                         bytes));
    return bytes;
}

TJournalProxy* g_cutJournal = nullptr;  // the proxy FreeTimer deletes

void CALLBACK QuitTimer(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    PostQuitMessage(3);
}

void CALLBACK FreeTimer(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    delete g_cutJournal;
    g_cutJournal = nullptr;
}

}  // namespace

TEST(JournalProxy, RecordsInputFromAnotherProcessAndReplaysIt) {
    TargetWindow w;
    ASSERT_TRUE(w.Ready());
    const std::string file = TempFile("tv_journal_roundtrip.dat");
    DeleteFileA(file.c_str());

    TJournalProxy journal;
    EXPECT_EQ(journal.RecordFileName, "TVRecording.dat");
    EXPECT_EQ(journal.PlayBackFileName, "TVRecording.dat");
    journal.RecordFileName = file;
    ASSERT_TRUE(journal.StartRecord()) << journal.LastError();
    const POINT p = w.CentreOfTarget();
    ASSERT_EQ(RunSender("click " + std::to_string(p.x) + " " + std::to_string(p.y) + " pause 300 type \"" + kText +
                        "\" pause 100 chord"),
              0);
    // The input went where it was aimed while it was being recorded.
    WaitWithMessages(60000, [&] { return TargetWindow::Text(w.Target) == kText; });
    ASSERT_EQ(TargetWindow::Text(w.Target), kText);
    ASSERT_TRUE(journal.StopRecord()) << journal.LastError();
    EXPECT_FALSE(journal.Recording());

    const std::vector<JournalEvent> events = ReadRecording(file);
    size_t presses = 0, clicks = 0;
    for (const JournalEvent& e : events) {
        if (e.Kind == EventKind::KeyDown) ++presses;
        if (e.Kind == EventKind::ButtonDown && e.Data == journal::ButtonLeft) ++clicks;
        if (e.IsKey()) {
            EXPECT_NE(e.Vk, VK_F12) << "the stop chord's F12 was recorded";
        }
    }
    EXPECT_GE(presses, sizeof kText - 1);
    EXPECT_EQ(clicks, 1u);
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if (!it->IsKey()) continue;
        EXPECT_FALSE(IsChordKey(it->Vk)) << "the recording ends with a key of the stop chord: " << it->Vk;
        break;
    }
    const uint64_t span = SpanMs(events);
    EXPECT_GE(span, 300u);  // the sender's pause between click and typing was kept

    // Replay into emptied boxes with the focus and the pointer elsewhere: the recorded click
    // brings both back.
    w.Activate();
    RECT other;
    GetWindowRect(w.Other, &other);
    SetCursorPos(other.left + 5, other.top + 5);
    journal.PlayBackFileName = file;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(journal.PlayBack()) << journal.LastError();
    const long long took = MsSince(start);
    EXPECT_EQ(TargetWindow::Text(w.Target), kText);
    EXPECT_EQ(TargetWindow::Text(w.Other), "");
    EXPECT_GE(took + 1, static_cast<long long>(span)) << "PlayBack returned before the last event was due";
    EXPECT_FALSE(HeldDown(VK_SHIFT) || HeldDown(VK_CONTROL) || HeldDown(VK_MENU));

    DeleteFileA(file.c_str());
}

// Nothing may be replayed from a file that is not a whole recording; the control row shows
// that the fixture would type into the box if the reader let it through.
TEST(JournalProxy, PlaysNothingFromAMissingOrDamagedFile) {
    TargetWindow w;
    ASSERT_TRUE(w.Ready());
    const std::string file = TempFile("tv_journal_damaged.dat");
    const std::string good = RecordingOfLetterX();
    std::string flipped = good;
    flipped[journal::HeaderSize + 6] ^= 0x01;  // 'X' becomes 'Y' if the checksum is ignored
    std::string tooLarge = good;
    tooLarge.resize(journal::MaxFileSize + 100, '\0');

    const struct {
        const char* name;
        bool exists;
        std::string bytes;
        bool plays;
    } cases[] = {
        {"whole recording", true, good, true},
        {"missing file", false, "", false},
        {"empty file", true, "", false},
        {"text", true, "this is not a recording\r\n", false},
        {"last byte cut off", true, good.substr(0, good.size() - 1), false},
        {"one byte added", true, good + "x", false},
        {"one bit flipped", true, flipped, false},
        {"larger than any recording", true, tooLarge, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileA(file.c_str());
        if (c.exists) WriteFile(file, c.bytes);
        w.Activate();
        SetFocus(w.Target);
        TJournalProxy journal;
        journal.PlayBackFileName = file;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(journal.PlayBack(), c.plays) << journal.LastError();
        EXPECT_LT(MsSince(start), 30000);  // ended, however busy the machine
        // A replay has put its text in place when PlayBack returns; a refused file must not
        // send anything late either.
        const std::string atReturn = TargetWindow::Text(w.Target);
        WaitWithMessages(100);
        EXPECT_EQ(TargetWindow::Text(w.Target), c.plays ? "x" : "");
        EXPECT_EQ(atReturn, TargetWindow::Text(w.Target));
        if (!c.plays) {
            EXPECT_FALSE(journal.LastError().empty());
        }
    }
    // No file name at all.
    TJournalProxy journal;
    journal.PlayBackFileName = "";
    EXPECT_FALSE(journal.PlayBack());
    DeleteFileA(file.c_str());
}

// The recording window stops a recording twice (hotkey, then closing): the second stop must
// leave the saved recording alone, and a stop without a recording writes nothing.
TEST(JournalProxy, StopWithoutRecordingChangesNothing) {
    TargetWindow w;
    ASSERT_TRUE(w.Ready());
    const std::string file = TempFile("tv_journal_stop.dat");
    DeleteFileA(file.c_str());

    TJournalProxy journal;
    journal.RecordFileName = file;
    EXPECT_FALSE(journal.StopRecord());
    EXPECT_FALSE(fileio::Exists(file));

    SetFocus(w.Target);
    ASSERT_TRUE(journal.StartRecord()) << journal.LastError();
    // A second object cannot record at the same time: the hooks serve one recording.
    TJournalProxy other;
    other.RecordFileName = TempFile("tv_journal_other.dat");
    EXPECT_FALSE(other.StartRecord());
    EXPECT_FALSE(other.LastError().empty());
    ASSERT_EQ(RunSender("type ab"), 0);
    ASSERT_TRUE(journal.StopRecord()) << journal.LastError();
    std::string saved;
    ASSERT_TRUE(fileio::ReadAll(file, saved, nullptr, fileio::ReadWait()));
    EXPECT_GE(ReadRecording(file).size(), 4u);

    EXPECT_FALSE(journal.StopRecord());
    std::string after;
    ASSERT_TRUE(fileio::ReadAll(file, after, nullptr, fileio::ReadWait()));
    EXPECT_EQ(after, saved);
    DeleteFileA(file.c_str());
}

// A replay cut short, by the program quitting or by the proxy being freed from a message
// handler: PlayBack returns at once and releases the Shift key the replay was holding; a quit
// stays queued for the program's loop.
TEST(JournalProxy, ReplayCutShortLeavesNoKeyDown) {
    TargetWindow w;
    ASSERT_TRUE(w.Ready());
    const std::string file = TempFile("tv_journal_cut.dat");
    const uint16_t shift = static_cast<uint16_t>(MapVirtualKeyA(VK_SHIFT, 0));
    const uint16_t a = static_cast<uint16_t>(MapVirtualKeyA('A', 0));
    std::string bytes;
    ASSERT_TRUE(journal::EncodeRecording({journal::KeyEvent(EventKind::KeyDown, VK_SHIFT, shift, false),
                                          journal::KeyEvent(EventKind::KeyDown, 'A', a, false, 10),
                                          journal::KeyEvent(EventKind::KeyUp, 'A', a, false, 10),
                                          journal::KeyEvent(EventKind::KeyDown, 'A', a, false, 5000),
                                          journal::KeyEvent(EventKind::KeyUp, 'A', a, false, 10),
                                          journal::KeyEvent(EventKind::KeyUp, VK_SHIFT, shift, false, 10)},
                                         bytes));
    WriteFile(file, bytes);

    for (const bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "quit" : "proxy freed");
        w.Activate();
        SetFocus(w.Target);
        g_cutJournal = new TJournalProxy;
        g_cutJournal->PlayBackFileName = file;
        ASSERT_NE(SetTimer(nullptr, 0, 300, quit ? QuitTimer : FreeTimer), 0u);
        TJournalProxy* const journal = g_cutJournal;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(journal->PlayBack());
        EXPECT_LT(MsSince(start), 30000);  // ended, however busy the machine: the text shows where

        MSG m;
        if (quit) {
            EXPECT_FALSE(journal->Playing());
            delete journal;
            g_cutJournal = nullptr;
            ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
            EXPECT_EQ(m.wParam, 3u);
        } else {
            EXPECT_EQ(g_cutJournal, nullptr);
        }
        // Let the edit box take in the released Shift, then look at what arrived.
        for (int i = 0; i < 10; ++i) {
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
            Sleep(10);
        }
        EXPECT_EQ(TargetWindow::Text(w.Target), "A");
        EXPECT_FALSE(HeldDown(VK_SHIFT));
    }
    DeleteFileA(file.c_str());
}
