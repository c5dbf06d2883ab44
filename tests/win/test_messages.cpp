// Texts between the programs travel as global atoms; these run the sender in another process,
// as in real use, and check what arrives and that no atom is left behind.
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
        char path[MAX_PATH];
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string exe(path);
        exe = exe.substr(0, exe.find_last_of('\\') + 1) + "msg_peer.exe";
        std::string cmd = "\"" + exe + "\" " + args;
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return -1;
        WaitForSingleObject(pi.hProcess, 20000);
        DWORD code = 99;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        Pump();
        return static_cast<int>(code);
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
        {"the longest text an atom holds", std::string(255, 'x'), std::string(255, 'x')},
        {"one character more arrives empty", std::string(256, 'y'), ""},
        {"an empty text", "", ""},
        {"bytes above 127", "T\xe2sk \xe9t\xe9", "T\xe2sk \xe9t\xe9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_received.clear();
        ASSERT_EQ(Peer("text 0x2B12 " + Hex(c.text)), 0);
        EXPECT_EQ(g_received.at(0).msg, (UINT)TVM_STATUSTEXT);
        EXPECT_EQ(std::string(ReadOne()), c.expected);
        if (!c.text.empty() && c.text.size() <= 255) {
            EXPECT_EQ(GlobalFindAtomA(c.text.c_str()), 0) << "the atom was left behind";
        }
    }
}

TEST_F(Messages, TextKeepsItsCaseWhenTheAtomTableHoldsAnotherSpelling) {
    // Another program's atom "backup" would otherwise hand out its own spelling.
    ATOM other = GlobalAddAtomA("backup");
    ASSERT_NE(other, 0);
    ASSERT_EQ(Peer("text 0x5220 " + Hex("Backup")), 0);
    EXPECT_EQ(std::string(ReadOne()), "Backup");
    char name[64] = {};
    GlobalGetAtomNameA(other, name, sizeof name);
    EXPECT_STREQ(name, "backup") << "the other program's atom must stay as it was";
    GlobalDeleteAtom(other);
}

TEST_F(Messages, HostileParametersDoNoHarm) {
    struct Case {
        const char* what;
        std::string args;
        std::string expected;
    } cases[] = {
        {"a plain atom with lParam 0", "atomraw 0x2B12 " + Hex("Plain sender") + " 0", "Plain sender"},
        {"a plain atom with a huge lParam", "atomraw 0x2B12 " + Hex("Huge length") + " 0x7FFFFFFF",
         "Huge length"},
        {"no atom at all", "raw 0x2B12 0 0x7FFFFFFF", ""},
        {"an integer atom", "raw 0x2B12 0x1234 5", ""},
        {"a wParam past any atom", "raw 0x2B12 0x12345678 5", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_received.clear();
        ASSERT_EQ(Peer(c.args), 0);
        EXPECT_EQ(std::string(ReadOne()), c.expected);
    }
    EXPECT_EQ(GlobalFindAtomA("Plain sender"), 0);
    EXPECT_EQ(GlobalFindAtomA("Huge length"), 0);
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
