// The dial-up component against the test build of rasapi32.dll (its phone book, dial outcomes
// and connections scripted by rasapi32.txt beside this program), against Wine's own library and
// without any library. TV_RAS_MODE says which one this run has: "double" (the default),
// "builtin" or "disabled"; CTest runs the program once for each.
#include "internet/TinetNetDial.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Any value other than "double", "builtin" or "disabled" makes every test in this program skip,
// since each test runs for exactly one of the three.
std::string Mode() {
    const char* m = std::getenv("TV_RAS_MODE");
    return m ? m : "double";
}

// Cuts the running program's own path after its last backslash or slash and appends the name, so
// "C:\t\net.exe" with "rasapi32.txt" gives "C:\t\rasapi32.txt"; with no separator, npos + 1 wraps
// to 0 and the bare name is returned.
std::string Beside(const char* name) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path);
    return s.substr(0, s.find_last_of("\\/") + 1) + name;
}

// Written in binary mode so each "\n" of the script reaches the file as is; the log is deleted
// afterwards so that Calls() sees only the calls made after this script was set.
void Script(const std::string& text) {
    std::ofstream(Beside("rasapi32.txt"), std::ios::binary) << text;
    DeleteFileA(Beside("rasapi32.log").c_str());
}

// A log that does not exist opens as a failed stream and yields an empty list, which is how "no
// call at all" reads.
std::vector<std::string> Calls() {
    std::ifstream in(Beside("rasapi32.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Matches whole log lines only, so "hangup 7" does not match a logged "hangup 77".
bool Called(const std::string& call) {
    for (const std::string& c : Calls())
        if (c == call) return true;
    return false;
}

// One OnConnectedEntry callback's arguments, kept in the order they arrive.
struct Listed {
    uint32_t Handle;
    std::string Entry, Device, Type, Status;
};

// Each call installs a fresh handler, so a second listing on the same dial collects only its own
// entries; the last entry is always the end mark with handle 0 and an empty entry name.
std::vector<Listed> ListConnections(TinetNetDial& dial) {
    std::vector<Listed> out;
    dial.OnConnectedEntry = [&](TinetNetDial*, uint32_t h, const AnsiString& e, const AnsiString& d,
                                const AnsiString& t, const AnsiString& s) { out.push_back({h, e, d, t, s}); };
    dial.SetAction(ntdListConnections);
    return out;
}

class DialDouble : public ::testing::Test {
protected:
    void SetUp() override {
        if (Mode() != "double") GTEST_SKIP() << "runs with the test build of rasapi32.dll";
    }
};

// The end mark, an empty entry name, comes even when the phone book is empty.
TEST_F(DialDouble, PhonebookListsEveryEntryThenTheEndMark) {
    struct Case {
        const char* Script;
        std::vector<std::string> Expected;
    } cases[] = {
        {"entry Office 0\nentry Home 0\n", {"Office", "Home", ""}},
        {"", {""}},
    };
    for (const Case& c : cases) {
        Script(c.Script);
        // A new component per case, so no handler or state carries over between scripts.
        TinetNetDial dial;
        std::vector<std::string> seen;
        dial.OnPhonebookEntry = [&](TinetNetDial*, const AnsiString& e) { seen.push_back(e); };
        dial.SetAction(ntdListPhonebook);
        EXPECT_EQ(seen, c.Expected) << c.Script;
    }
}

TEST_F(DialDouble, ConnectionsListedWithTheirStateThenTheEndMark) {
    Script("connection 77 Work\n");
    TinetNetDial dial;
    std::vector<Listed> seen = ListConnections(dial);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Handle, 77u);
    EXPECT_EQ(seen[0].Entry, "Work");
    EXPECT_EQ(seen[0].Device, "Test Modem");
    EXPECT_EQ(seen[0].Type, "modem");
    EXPECT_EQ(seen[0].Status, "Connected");
    EXPECT_EQ(seen[1].Handle, 0u);
    EXPECT_EQ(seen[1].Entry, "");

    // The same component lists again after the script is emptied; nothing is cached from the first
    // listing.
    Script("");
    seen = ListConnections(dial);
    ASSERT_EQ(seen.size(), 1u) << "no connections: only the end mark";
    EXPECT_EQ(seen[0].Handle, 0u);
}

TEST_F(DialDouble, DialConnectsWithTheEntrysStoredCredentials) {
    Script("entry Office 0\n");
    TinetNetDial dial;
    std::vector<uint32_t> states;
    dial.OnStatus = [&](TinetNetDial*, uint32_t op, uint32_t, const AnsiString&, const AnsiString&) {
        states.push_back(op);
    };
    dial.SetPhonebookEntry("Office");
    dial.SetAction(ntdConnect);
    EXPECT_NE(dial.GetHandle(), 0u);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), 8192u) << "the dial ends connected";
    EXPECT_TRUE(Called("credentials Office"));
    EXPECT_TRUE(Called("dial Office"));
    EXPECT_FALSE(Called("hangup " + std::to_string(dial.GetHandle())));

    // The new connection is listed, and hanging it up removes it.
    const uint32_t handle = dial.GetHandle();
    std::vector<Listed> seen = ListConnections(dial);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Handle, handle);
    states.clear();
    dial.SetHandle(handle);
    dial.SetAction(ntdDisconnect);
    EXPECT_TRUE(Called("hangup " + std::to_string(handle)));
    EXPECT_EQ(dial.GetHandle(), 0u);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), 8193u) << "the hang-up ends disconnected";
    // After the hang-up only the end mark remains.
    EXPECT_EQ(ListConnections(dial).size(), 1u);
}

TEST_F(DialDouble, AFailedDialRaisesItsCodeAndIsHungUp) {
    struct Case {
        const char* Entry;
        int Code;
        const char* Message;
    } cases[] = {
        {"Busy", 676, "676: The line is busy."},
        {"Silent", 678, "678: There is no answer."},
        {"Refused", 691, "691: Access denied because username and/or password is invalid on the domain."},
        {"Nowhere", 623, "623: Cannot find the phone book entry."},
    };
    // "Nowhere" is left out of the script on purpose: it is the case where the entry is not found.
    Script("entry Busy 676\nentry Silent 678\nentry Refused 691\n");
    for (const Case& c : cases) {
        TinetNetDial dial;
        dial.SetPhonebookEntry(c.Entry);
        try {
            dial.SetAction(ntdConnect);
            // Reached only if no exception was raised.
            ADD_FAILURE() << c.Entry << ": a failed dial must raise";
        } catch (const EInetCore& e) {
            EXPECT_EQ(e.Code, c.Code) << c.Entry;
            EXPECT_EQ(e.Message, c.Message) << c.Entry;
        }
        // With no entry found nothing was dialled, so there is no handle to hang up.
        if (c.Code != 623) {
            // The half-made connection is hung up and not left listed.
            EXPECT_TRUE(Called("hangup " + std::to_string(dial.GetHandle()))) << c.Entry;
        }
        EXPECT_EQ(ListConnections(dial).size(), 1u) << c.Entry;
    }
}

// A new component has no handle: the disconnect must make no library call at all, and the scripted
// connection 77 stays listed beside the end mark.
TEST_F(DialDouble, DisconnectWithoutAHandleHangsUpNothing) {
    Script("connection 77 Work\n");
    TinetNetDial dial;
    dial.SetAction(ntdDisconnect);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(ListConnections(dial).size(), 2u);
}

// SetAction is called from inside the phone book callback, while ntdListPhonebook is still
// running; even ntdIdle is refused there, with code 143.
TEST_F(DialDouble, AnActionWhileAnotherRunsIsRefused) {
    Script("entry Office 0\n");
    TinetNetDial dial;
    int code = 0;
    dial.OnPhonebookEntry = [&](TinetNetDial* sender, const AnsiString&) {
        try {
            sender->SetAction(ntdIdle);
        } catch (const EInetCore& e) {
            code = e.Code;
        }
    };
    dial.SetAction(ntdListPhonebook);
    EXPECT_EQ(code, 143);
}

// Either outcome of the listing is accepted; only a crash or a hang fails this test.
TEST(DialWithoutDouble, WinesOwnLibraryFailsCleanlyOrAnswers) {
    if (Mode() != "builtin") GTEST_SKIP() << "runs with Wine's own rasapi32.dll";
    TinetNetDial dial;
    // Listing works or is refused with a code; neither crashes nor hangs.
    try {
        ListConnections(dial);
    } catch (const EInetCore&) {
    }
    dial.SetPhonebookEntry("Office");
    const DWORD start = GetTickCount();
    EXPECT_THROW(dial.SetAction(ntdConnect), EInetCore);
    // The elapsed time is measured around the connect, so a library that never answers still fails
    // here instead of hanging the run.
    EXPECT_LT(GetTickCount() - start, 65000u) << "bounded by the component's deadline";
    // A handle that no connection has, so the hang-up goes to the library with nothing behind it.
    dial.SetHandle(1234);
    const DWORD hangStart = GetTickCount();
    try {
        dial.SetAction(ntdDisconnect);
    } catch (const EInetCore&) {
    }
    EXPECT_LT(GetTickCount() - hangStart, 15000u) << "the hang-up poll is bounded";
}

TEST(DialWithoutDouble, NoLibraryIsAComponentError) {
    if (Mode() != "disabled") GTEST_SKIP() << "runs with rasapi32.dll disabled";
    TinetNetDial dial;
    // Both actions must fail the same way, with code 300 and its message, when the library cannot
    // be loaded.
    for (TNTDActions action : {ntdListPhonebook, ntdConnect}) {
        try {
            dial.SetAction(action);
            ADD_FAILURE() << "no library: the action must raise";
        } catch (const EInetCore& e) {
            EXPECT_EQ(e.Code, 300);
            EXPECT_EQ(e.Message, "300: Can't load the RASAPI library.");
        }
    }
}

}  // namespace
