// The message-hook components under the tray icon, and the event-log window's least size.
#include "classlib/Controls.h"
#include "launcher/EventLog.h"
#include "launcher/TrayIcon.h"
#include "taskmodel/Preferences.h"

#include "TextFit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A private message number: only OwnProc and Listener react to it, so each count below tallies
// Probe sends alone.
const UINT Probe = WM_USER + 7;
int OwnCalls = 0;

// Counts each Probe and answers 1. That 1 is what SendMessageA returns once no component has
// claimed the message. Other messages get default handling.
LRESULT CALLBACK OwnProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == Probe) {
        ++OwnCalls;
        return 1;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class Listener : public TmdMsgComponent {
public:
    Listener(LRESULT answer) : TmdMsgComponent(nullptr), Answer(answer) {}
    int Seen = 0;
    LRESULT Answer;

protected:
    // A zero Answer leaves handled untouched. The test still expects the other component and
    // OwnProc to see the message even when a component sets handled.
    void WndProc(UINT msg, WPARAM, LPARAM, bool& handled, LRESULT& result) override {
        if (msg != Probe) return;
        ++Seen;
        if (Answer) {
            handled = true;
            result = Answer;
        }
    }
};

class Hooks : public ::testing::Test {
protected:
    // On later tests RegisterClassA fails because the class stays registered for the process;
    // CreateWindowA then uses the existing class.
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = OwnProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "TvHookProbe";
        RegisterClassA(&wc);
        Window = CreateWindowA("TvHookProbe", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_TRUE(Window);
        // OwnCalls is global and outlives each test, so it is zeroed after the window exists.
        OwnCalls = 0;
    }
    void TearDown() override { DestroyWindow(Window); }
    HWND Window = nullptr;
};

TEST_F(Hooks, EveryHookedComponentAndTheWindowItselfGetEachMessageOnce) {
    auto first = std::make_unique<Listener>(0);
    auto second = std::make_unique<Listener>(42);
    first->SetHookedWindow(Window);
    second->SetHookedWindow(Window);
    // Only second handles Probe, so its 42 is the result, though first and OwnProc still run.
    EXPECT_EQ(SendMessageA(Window, Probe, 0, 0), 42) << "a component that handles it says what it returns";
    EXPECT_EQ(first->Seen, 1);
    EXPECT_EQ(second->Seen, 1);
    EXPECT_EQ(OwnCalls, 1);

    // One goes: the other and the window go on as before.
    first.reset();
    // Only second's count and OwnProc's count rise; first's destruction must have taken it off the
    // window's hook chain.
    SendMessageA(Window, Probe, 0, 0);
    EXPECT_EQ(second->Seen, 2);
    EXPECT_EQ(OwnCalls, 2);
    second.reset();
    EXPECT_EQ(SendMessageA(Window, Probe, 0, 0), 1) << "nobody hooked: the window's own answer";
    EXPECT_EQ(OwnCalls, 3);
}

TEST(Tray, ATipIsCutTo63Characters) {
    TmdTray tray(nullptr);
    tray.SetTip(std::string(80, 't'));
    // An 80-character tip comes back as its first 63 characters.
    EXPECT_EQ(tray.Tip(), std::string(63, 't'));
}

// Loading shows the icon even when Active was set false before; switching it off afterwards
// removes it.
TEST_F(Hooks, LoadingShowsTheIconWhateverActiveWasStoredAs) {
    TmdTray tray(nullptr);
    tray.SetIcon(LoadIconA(nullptr, IDI_APPLICATION));
    tray.SetActive(false);
    // The window is hooked before Loaded, so Loaded has a window to show the icon on.
    tray.SetHookedWindow(Window);
    EXPECT_FALSE(tray.GetActive());
    tray.Loaded();
    EXPECT_TRUE(tray.GetActive());
    tray.SetActive(false);
    EXPECT_FALSE(tray.GetActive());
    EXPECT_FALSE(tray.Active());
}

TEST(EventLog, ASmallerSizeIsSetBackToTheLeastOne) {
    TfrmEventLog log(nullptr);
    // The requested 200 by 150 is below the least size, so the form should come back at 297 by 261
    // without being shown.
    SetWindowPos(log.Handle(), nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(log.Width(), 297);
    EXPECT_EQ(log.Height(), 261);
    EXPECT_FALSE(log.Visible());
}

TEST(EventLog, AtTheDefaultSizeALogLineShowsWhole) {
    TVPreferences defaults(false);
    TfrmEventLog log(&defaults);
    log.Show();
    EXPECT_TRUE(textfit::LineFits(log.Control<TMemo>("memLog")->Handle(),
                                  "(12/13/2026 11:59:59 PM) - Backup the reports::Task Started"));
}

TEST(EventLog, NewLinesAreShownFromTheirStartAndTheOldestGo) {
    TfrmEventLog log(nullptr);
    log.Show();
    // Long lines, in ticks of several, past the limit.
    for (int tick = 0; tick < 5; ++tick) {
        std::vector<AnsiString> lines;
        for (int i = 0; i < 500; ++i)
            lines.push_back("(" + std::to_string(tick * 500 + i) + ") - " + std::string(200, 'e'));
        log.AddLogLines(lines);
    }
    TMemo* memo = log.Control<TMemo>("memLog");
    const int maxLines = TfrmEventLog::MaxLines;
    EXPECT_EQ(memo->LineCount(), maxLines);
    // With 2500 lines added, the first kept line being 500 means the oldest 500 went, which holds
    // when MaxLines is 2000.
    EXPECT_EQ(memo->Line(0).substr(0, 6), "(500) ");
    EXPECT_EQ(memo->Line(maxLines - 1).substr(0, 7), "(2499) ");
    // The first letter of every line in view, and the newest line.
    EXPECT_EQ(GetScrollPos(memo->Handle(), SB_HORZ), 0);
    RECT r;
    GetClientRect(memo->Handle(), &r);
    // For a multiline edit, HIWORD of EM_CHARFROMPOS is the line under the point. A point just
    // above the client bottom checks that the view is scrolled to the end.
    const LRESULT bottom = SendMessageA(memo->Handle(), EM_CHARFROMPOS, 0, MAKELPARAM(2, r.bottom - 4));
    EXPECT_GE(HIWORD(bottom), maxLines - 2);

    // A tick of more lines than are kept (a long log read at start): only its last ones.
    std::vector<AnsiString> many;
    // 3000 lines in one call exceed MaxLines, so only the last 2000 (1000 to 2999) are expected.
    for (int i = 0; i < 3000; ++i) many.push_back("[" + std::to_string(i) + "] " + std::string(100, 'f'));
    log.AddLogLines(many);
    EXPECT_EQ(memo->LineCount(), maxLines);
    EXPECT_EQ(memo->Line(0).substr(0, 7), "[1000] ");
    EXPECT_EQ(memo->Line(maxLines - 1).substr(0, 7), "[2999] ");
    EXPECT_EQ(GetScrollPos(memo->Handle(), SB_HORZ), 0);
    log.Close();
}

}  // namespace
