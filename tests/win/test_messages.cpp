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
        const int code = peer.Wait(60000);
        Pump();
        return code;
    }
    void Pump() {
        const DWORD until = GetTickCount() + 30000;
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

// Whether the table still holds an atom of that name. Names such as "#12" are integer
// atoms, which the table never holds.
bool AtomLeft(const std::string& name) {
    const ATOM atom = GlobalFindAtomA(name.c_str());
    return atom >= MAXINTATOM;
}

TEST_F(Messages, TextsArriveExactlyAndLeaveNoAtom) {
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    } cases[] = {
        {"a task name", "Nightly Backup", "Nightly Backup"},
        {"the longest text an atom holds", std::string(255, 'x'), std::string(255, 'x')},
        {"one character more arrives empty", std::string(256, 'y'), ""},
        {"an empty text", "", ""},
        {"bytes above 127", "T\xe2sk \xe9t\xe9", "T\xe2sk \xe9t\xe9"},
        // These names travel as integer atoms, whose names read back as the texts.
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
            EXPECT_FALSE(AtomLeft(c.text)) << "the atom was left behind";
        }
    }
}

TEST_F(Messages, TheWireCarriesThePlainText) {
    // What the sender posts is an atom whose name is the text itself, and lParam the
    // length + 1: any program that reads atoms reads ours.
    ASSERT_EQ(Peer("text 0x5220 " + Hex("Nightly Backup")), 0);
    ASSERT_EQ(g_received.size(), 1u);
    char name[256] = {};
    GlobalGetAtomNameA(static_cast<ATOM>(g_received[0].wParam), name, sizeof name);
    EXPECT_EQ(std::string(name), "Nightly Backup");
    EXPECT_EQ(g_received[0].lParam, 15);
    GlobalDeleteAtom(static_cast<ATOM>(g_received[0].wParam));
}

TEST_F(Messages, AnotherProgramsPlainAtomIsReadAndDeleted) {
    struct Case {
        const char* what;
        std::string args;
        std::string expected;
    } cases[] = {
        {"a plain atom, lParam the length + 1", "atomraw 0x5220 " + Hex("Plain sender") + " 13", "Plain sender"},
        {"a plain atom, lParam 0", "atomraw 0x5220 " + Hex("Zero length") + " 0", "Zero length"},
        {"a plain atom, a huge lParam", "atomraw 0x2B14 " + Hex("Huge length") + " 0x7FFFFFFF", "Huge length"},
        {"an integer atom", "atomraw 0x5220 " + Hex("#12") + " 4", "#12"},
        {"no atom at all", "raw 0x2B12 0 0x7FFFFFFF", ""},
        {"a wParam past any atom", "raw 0x2B12 0x12345678 5", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_received.clear();
        ASSERT_EQ(Peer(c.args), 0);
        EXPECT_EQ(std::string(ReadOne()), c.expected);
        if (!c.expected.empty()) {
            EXPECT_FALSE(AtomLeft(c.expected)) << "the receiver deletes what it was given";
        }
    }
}

TEST(MessagesSender, NothingIsAddedWhenThereIsNoReceiver) {
    const char* text = "No receiver for this text";
    EXPECT_FALSE(PostTextMessage(nullptr, TVM_STATUSTEXT, text));
    EXPECT_EQ(GlobalFindAtomA(text), 0);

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
    EXPECT_EQ(GlobalFindAtomA(text), 0);
    EXPECT_FALSE(PostPlainMessage(nullptr, TVM_TASKENDED));
}

}  // namespace
