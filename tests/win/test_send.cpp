// SEND typing into the edit box of tools/testwin.exe, which saves every change of its text.
#include "InterpreterHost.h"
#include "TestWinProcess.h"
#include "WinPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

namespace {

// Patience for another program: its edit box saves what arrived as that program gets to its
// messages, which on a busy machine may be a while.
const DWORD Settle = 15000;

// The window is brought to the front by a step of its own before the keys are sent: keys
// typed while the focus is still on its way would go to the window it leaves.
void BringToFront(const std::string& caption) {
    RunSteps({"FOCUS: \"" + caption + "\",1,0,0"});
    EXPECT_TRUE(TestWinProcess::ComesToFront(caption))
        << caption << " is not in front; " << TestWinProcess::ForegroundCaption() << " is";
}

TEST(SendStep, TypesExactlyTheKeyTextIntoTheFocusedWindow) {
    TestWinProcess win({"--window", "TVW Typing", "--edit", "typed.txt"});
    ASSERT_TRUE(win.Ready());
    const std::string file = win.PathOf("typed.txt");
    struct Simple {
        const char* keys;
        std::string text;
    } simple[] = {
        {"Hello, World! 123.", "Hello, World! 123."},
        {"{(}1{+}2{)} a{}}b", "(1+2) a}b"},
        {"x{TAB 3}y", "x\t\t\ty"},
        {"+(ab)c+d", "ABcD"},
        {"line~next{enter}end", "line\r\nnext\r\nend"},
        {"@#$&*_=<>?/\\|[]\"';:`-", "@#$&*_=<>?/\\|[]\"';:`-"},
        {"{a 3}{BS}b", "aab"},
    };
    for (const Simple& c : simple) {
        SCOPED_TRACE(c.keys);
        BringToFront("TVW Typing");
        // Empty the box first: select all and delete, typed by the step itself.
        const HostResult r = RunSteps({"FOCUS: \"TVW Typing\",1,0,0",
                                       "SEND: 0,\"0\",^{HOME}+^{END}{DEL}",
                                       std::string("SEND: 0,\"0\",") + c.keys});
        ASSERT_EQ(r.FinalStatus(), "Task ended: Host Task");
        EXPECT_TRUE(TestWinProcess::PollFor(Settle, [&] { return TestWinProcess::ReadFile(file) == c.text; }))
            << "box holds \"" << TestWinProcess::ReadFile(file) << "\"";
    }
}

// The key texts of the users' documentation, with what each leaves in an empty box: its table
// of what arrives is read from the page itself, so the page shows what was typed.
std::vector<std::pair<std::string, std::string>> DocumentedArrivals() {
    std::vector<std::pair<std::string, std::string>> rows;
    std::FILE* f = std::fopen(WinPath(TV_KEYS_DOC).c_str(), "rb");
    if (!f) return rows;
    std::string text;
    char buf[4096];
    for (size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, got);
    std::fclose(f);
    const size_t section = text.find("\n## What arrives\n");
    if (section == std::string::npos) return rows;
    const size_t end = text.find("\n## ", section + 1);
    std::istringstream lines(text.substr(section, end == std::string::npos ? std::string::npos : end - section));
    // A row: | `keys` | `text` | why |
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, 3, "| `") != 0) continue;
        const size_t keysEnd = line.find("` | `", 3);
        if (keysEnd == std::string::npos) continue;
        const size_t textEnd = line.find("` |", keysEnd + 5);
        if (textEnd == std::string::npos) continue;
        rows.emplace_back(line.substr(3, keysEnd - 3), line.substr(keysEnd + 5, textEnd - keysEnd - 5));
    }
    return rows;
}

TEST(SendStep, TheDocumentedExamplesArriveAsDocumented) {
    const auto rows = DocumentedArrivals();
    ASSERT_FALSE(rows.empty()) << "no table of what arrives in " << TV_KEYS_DOC;
    TestWinProcess win({"--window", "TVW Documented", "--edit", "documented.txt"});
    ASSERT_TRUE(win.Ready());
    const std::string file = win.PathOf("documented.txt");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        BringToFront("TVW Documented");
        const HostResult r = RunSteps({"FOCUS: \"TVW Documented\",1,0,0", "SEND: 0,\"0\",^{HOME}+^{END}{DEL}",
                                       "SEND: 0,\"0\"," + row.first});
        ASSERT_EQ(r.FinalStatus(), "Task ended: Host Task");
        EXPECT_TRUE(TestWinProcess::PollFor(Settle, [&] { return TestWinProcess::ReadFile(file) == row.second; }))
            << "box holds \"" << TestWinProcess::ReadFile(file) << "\", the page says \"" << row.second << "\"";
    }
}

TEST(SendStep, DelaysWaitAndUnmakeableCharactersArrive) {
    TestWinProcess win({"--window", "TVW Slow", "--edit", "slow.txt"});
    ASSERT_TRUE(win.Ready());
    const std::string file = win.PathOf("slow.txt");
    BringToFront("TVW Slow");
    const DWORD start = GetTickCount();
    const HostResult r = RunSteps({"FOCUS: \"TVW Slow\",1,0,0", "SEND: 1,\"300\",a{DELAY 500}b caf\xE9"});
    const DWORD took = GetTickCount() - start;
    ASSERT_EQ(r.FinalStatus(), "Task ended: Host Task");
    EXPECT_GE(took, 800u);
    EXPECT_TRUE(TestWinProcess::PollFor(Settle, [&] { return TestWinProcess::ReadFile(file) == "ab caf\xE9"; }))
        << "box holds \"" << TestWinProcess::ReadFile(file) << "\"";
}

TEST(SendStep, EveryKeyThatGoesDownComesUp) {
    TestWinProcess win({"--window", "TVW Keys", "--edit", "keys.txt", "--keylog"});
    ASSERT_TRUE(win.Ready());
    BringToFront("TVW Keys");
    // Shifted letters, a held modifier, a named key and characters no key makes (sent as
    // Unicode events, which arrive as VK_PACKET).
    const HostResult r = RunSteps({"FOCUS: \"TVW Keys\",1,0,0", "SEND: 0,\"0\",A^(b){TAB}\xE9\xE9x"});
    ASSERT_EQ(r.FinalStatus(), "Task ended: Host Task");
    // The last key up, then the tally: per key, as many ups as downs.
    TestWinProcess::PollFor(Settle, [&] {
        const std::vector<std::string> e = win.Events();
        return std::find(e.begin(), e.end(), "key up " + std::to_string('X')) != e.end();
    });
    std::map<std::string, int> held;
    int packets = 0;
    for (const std::string& e : win.Events()) {
        if (e.compare(0, 9, "key down ") == 0) {
            ++held[e.substr(9)];
            if (e.substr(9) == std::to_string(VK_PACKET)) ++packets;
        } else if (e.compare(0, 7, "key up ") == 0) {
            --held[e.substr(7)];
        }
    }
    EXPECT_EQ(packets, 2);
    for (const auto& k : held) EXPECT_EQ(k.second, 0) << "key " << k.first;
}

TEST(SendStep, BadFieldsAreReportedAndTypingGoesOn) {
    TestWinProcess win({"--window", "TVW Bad", "--edit", "bad.txt"});
    ASSERT_TRUE(win.Ready());
    BringToFront("TVW Bad");
    const HostResult r = RunSteps({"FOCUS: \"TVW Bad\",1,0,0", "SEND: x,\"50\",ok"});
    EXPECT_EQ(r.FinalStatus(), "Task ended: Host Task");
    const std::string complaint = "Host Task: Invalid syntax: SEND: x,\"50\",ok";
    EXPECT_TRUE(r.Logged(complaint));
    EXPECT_NE(std::find(r.StatusTexts.begin(), r.StatusTexts.end(), complaint), r.StatusTexts.end());
    EXPECT_TRUE(TestWinProcess::PollFor(Settle, [&] { return TestWinProcess::ReadFile(win.PathOf("bad.txt")) == "ok"; }));

    // A repeat count that is not a number, or keys that come to more than a million events
    // (here 40 million), fail the step before any key goes down.
    struct Case {
        std::string step;
        std::string complaint;
    } cases[] = {
        {"SEND: 0,\"0\",{TAB many}", "(!) SEND: 'many' is not a valid integer value"},
        {"SEND: 0,\"0\",{" + std::string(4000, 'z') + " 10000}",
         "(!) SEND: The keys come to more than 1000000 key events; split them into smaller SEND steps"},
    };
    for (const Case& c : cases) {
        const DWORD start = GetTickCount();
        const HostResult bad = RunSteps({"FOCUS: \"TVW Bad\",1,0,0", c.step});
        EXPECT_EQ(bad.FinalStatus(), "Task FAILED: Host Task");
        EXPECT_TRUE(bad.Logged(c.complaint)) << c.complaint;
        // Typing forty million events would take hours; refusing them takes moments.
        EXPECT_LT(GetTickCount() - start, 60000u);
    }
    EXPECT_EQ(TestWinProcess::ReadFile(win.PathOf("bad.txt")), "ok");
}

}  // namespace
