// Texts between the programs travel as global atoms; these run the sender in another process,
// as in real use, and check what arrives and that no atom is left behind.
#include "ChildProcess.h"
#include "taskmodel/Messages.h"
#include "taskmodel/Password.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Received {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

std::vector<Received> g_received;

LRESULT CALLBACK ReceiverProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg >= TVM_TASKSTARTED && msg <= TVM_LAUNCHTASK) {
        g_received.push_back({msg, wParam, lParam});
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A stand-in for the administrator's main window, found by its class and caption.
class Messages : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ReceiverProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = AdministratorClassName;
        RegisterClassA(&wc);
        window = CreateWindowA(AdministratorClassName, AdministratorCaption, WS_OVERLAPPED, 0, 0,
                               10, 10, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(FindAdministratorWindow(), window);
        g_received.clear();
    }
    void TearDown() override { DestroyWindow(window); }

    // Runs the peer to completion, then collects what it posted.
    int Peer(const std::string& args) {
        ChildProcess peer(ChildProcess::Beside("msg_peer.exe"), args);
        const int code = peer.Wait(20000);
        Pump();
        return code;
    }
    void Pump() {
        const DWORD until = GetTickCount() + 2000;
        MSG m;
        while (g_received.empty() && GetTickCount() < until) {
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
            Sleep(5);
        }
    }
    // The one text the peer posted, read as the administrator reads it.
    AnsiString ReadOne() {
        EXPECT_EQ(g_received.size(), 1u);
        if (g_received.empty()) return "<nothing arrived>";
        return ReadMessageText(g_received[0].wParam, g_received[0].lParam);
    }

    HWND window = nullptr;
};

std::string Hex(const std::string& s) { return s.empty() ? "-" : HexEncode(s); }

TEST_F(Messages, TextsArriveExactlyAndLeaveNoAtom) {
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    } cases[] = {
        {"a task name", "Nightly Backup", "Nightly Backup"},
        {"the longest text a message carries", std::string(MaxMessageText, 'x'), std::string(MaxMessageText, 'x')},
        {"one character more arrives empty", std::string(MaxMessageText + 1, 'y'), ""},
        {"an empty text", "", ""},
        {"bytes above 127", "T\xe2sk \xe9t\xe9", "T\xe2sk \xe9t\xe9"},
        // Alone, these names would make integer atoms, whose names are not the texts.
        {"a name that reads as an integer atom", "#12", "#12"},
        {"the largest integer atom", "#49151", "#49151"},
        {"a hash and nothing else", "#", "#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_received.clear();
        ASSERT_EQ(Peer("text 0x2B12 " + Hex(c.text)), 0);
        EXPECT_EQ(g_received.at(0).msg, (UINT)TVM_STATUSTEXT);
        EXPECT_EQ(std::string(ReadOne()), c.expected);
        if (!c.expected.empty()) {
            EXPECT_EQ(GlobalFindAtomA(MarkedAtomName(c.text).c_str()), 0) << "the atom was left behind";
        }
    }
}

TEST_F(Messages, TextKeepsItsCaseWhenTheAtomTableHoldsAnotherSpelling) {
    // Atoms ignore case: another sender's marked "backup" would otherwise hand out its own
    // spelling; another program's plain "backup" must stay as it is.
    for (const AnsiString& held : {MarkedAtomName("backup"), AnsiString("backup")}) {
        g_received.clear();
        ATOM other = GlobalAddAtomA(held.c_str());
        ASSERT_NE(other, 0);
        ASSERT_EQ(Peer("text 0x5220 " + Hex("Backup")), 0);
        EXPECT_EQ(std::string(ReadOne()), "Backup");
        char name[64] = {};
        GlobalGetAtomNameA(other, name, sizeof name);
        EXPECT_EQ(std::string(name), std::string(held)) << "the other atom must stay as it was";
        GlobalDeleteAtom(other);
    }
}

TEST_F(Messages, OnlyTheSystemsOwnAtomsAreReadAndDeleted) {
    struct Case {
        const char* what;
        std::string args;
    } cases[] = {
        {"another program's atom, lParam 0", "atomraw 0x5220 " + Hex("Plain sender") + " 0"},
        {"another program's atom, a huge lParam", "atomraw 0x2B14 " + Hex("Huge length") + " 0x7FFFFFFF"},
        {"no atom at all", "raw 0x2B12 0 0x7FFFFFFF"},
        {"an integer atom", "raw 0x2B12 0x1234 5"},
        {"a wParam past any atom", "raw 0x2B12 0x12345678 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_received.clear();
        ASSERT_EQ(Peer(c.args), 0);
        EXPECT_EQ(std::string(ReadOne()), "");
    }
    // Still there for the program that owns them.
    for (const char* name : {"Plain sender", "Huge length"}) {
        ATOM atom = GlobalFindAtomA(name);
        EXPECT_NE(atom, 0) << name;
        if (atom) GlobalDeleteAtom(atom);
    }
}

TEST(MessagesSender, NothingIsAddedWhenThereIsNoReceiver) {
    const char* text = "No receiver for this text";
    EXPECT_FALSE(PostTextMessage(nullptr, TVM_STATUSTEXT, text));
    EXPECT_EQ(GlobalFindAtomA(MarkedAtomName(text).c_str()), 0);

    // A window that is gone: the post fails and the atom is taken back.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "TvGoneWindow";
    RegisterClassA(&wc);
    HWND gone = CreateWindowA("TvGoneWindow", "", 0, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(gone, nullptr);
    DestroyWindow(gone);
    EXPECT_FALSE(PostTextMessage(gone, TVM_STATUSTEXT, text));
    EXPECT_EQ(GlobalFindAtomA(MarkedAtomName(text).c_str()), 0);
    EXPECT_FALSE(PostPlainMessage(nullptr, TVM_TASKENDED));
}

}  // namespace
