// The window steps run through the interpreter against the windows of tools/testwin.exe,
// another process, as the steps meet windows in real use.
#include "InterpreterHost.h"
#include "TestWinProcess.h"

#include "taskmodel/StepLine.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const std::string Ok = "Task ended: Host Task";
const std::string Failed = "Task FAILED: Host Task";
const std::string Stopped = "Task stopped programatically: Host Task";

// The events after the first `skip` whose text ends with " <kind>", sorted.
std::vector<std::string> EventsOfKind(const TestWinProcess& p, size_t skip, const std::string& kind) {
    std::vector<std::string> out;
    const std::vector<std::string> all = p.Events();
    for (size_t i = skip; i < all.size(); ++i)
        if (all[i].size() > kind.size() &&
            all[i].compare(all[i].size() - kind.size(), kind.size(), kind) == 0 &&
            all[i][all[i].size() - kind.size() - 1] == ' ')
            out.push_back(all[i]);
    // A window may report one state twice (Wine sends the restored size twice); the step
    // acting on a window twice shows as a missing event of the window it skipped.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Another program's windows change state as that program gets to its messages, which on a
// busy machine may be a while after the step returned.
const DWORD Settle = 15000;

TEST(WindowSteps, ActOnEveryMatchingVisibleWindowOnce) {
    struct Case {
        const char* what;
        std::vector<std::string> windows;  // testwin arguments
        std::vector<std::string> steps;
        std::string status;
        std::vector<std::string> states;   // the windows' states afterwards
    } cases[] = {
        {"exact title", {"--window", "TVW Alpha", "--window", "TVW Alpha Two"},
         {"MAXIMIZE: \"TVW Alpha\",1,0,0"}, Ok, {"1 maximized", "2 normal"}},
        {"partial title", {"--window", "TVW Alpha", "--window", "TVW Alpha Two", "--window", "TVW Beta"},
         {"MINIMIZE: \"Alpha\",0,0,0"}, Ok, {"1 minimized", "2 minimized", "3 normal"}},
        {"captions compare in case", {"--window", "TVW Alpha"},
         {"MAXIMIZE: \"TVW ALPHA\",1,0,0"}, Failed, {"1 normal"}},
        {"a hidden twin is left hidden", {"--hidden", "TVW Twin", "--window", "TVW Twin"},
         {"MAXIMIZE: \"TVW Twin\",1,0,0"}, Ok, {"1 hidden", "2 maximized"}},
        {"duplicates are each hidden", {"--window", "TVW Dup", "--window", "TVW Dup"},
         {"HIDE: \"TVW Dup\",1,0,0"}, Ok, {"1 hidden", "2 hidden"}},
        {"no window matches", {"--window", "TVW Alpha"},
         {"MINIMIZE: \"TVW Nowhere\",0,0,0"}, Failed, {"1 normal"}},
        {"restore after minimize", {"--window", "TVW Res"},
         {"MINIMIZE: \"TVW Res\",1,0,0", "RESTORE: \"TVW Res\",1,0,0"}, Ok, {"1 normal"}},
        // Restored to the state it was minimized from, as the platform restores a window.
        {"restore after maximize and minimize", {"--window", "TVW Res"},
         {"MAXIMIZE: \"TVW Res\",1,0,0", "MINIMIZE: \"TVW Res\",1,0,0", "RESTORE: \"TVW Res\",1,0,0"}, Ok,
         {"1 maximized"}},
        {"unhide shows the hidden windows", {"--hidden", "TVW Ghost", "--hidden", "TVW Ghost"},
         {"UNHIDE: \"TVW Ghost\",1,0,0"}, Ok, {"1 normal", "2 normal"}},
        {"hide of a hidden window finds nothing", {"--hidden", "TVW Ghost"},
         {"HIDE: \"TVW Ghost\",1,0,0"}, Failed, {"1 hidden"}},
        // A flag that is no flag belongs to the title, matched exactly.
        {"title ending in a stray field", {"--window", "TVW Oddx"},
         {"MAXIMIZE: \"TVW Odd\",x"}, Ok, {"1 maximized"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestWinProcess win(c.windows);
        ASSERT_TRUE(win.Ready());
        const HostResult r = RunSteps(c.steps);
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(r.FinalStatus(), c.status);
        TestWinProcess::PollFor(Settle, [&] { return win.States() == c.states; });
        EXPECT_EQ(win.States(), c.states);
    }
}

TEST(WindowSteps, CloseWindAsksAnotherProgramToCloseInBothModes) {
    for (const char* step : {"CLOSEWIND: \"TVW Closing\",1,0,0", "CLOSEWIND: \"Closing\",0,0,0"}) {
        SCOPED_TRACE(step);
        TestWinProcess win({"--window", "TVW Closing"});
        ASSERT_TRUE(win.Ready());
        const HostResult r = RunSteps({step});
        EXPECT_EQ(r.FinalStatus(), Ok);
        const std::vector<std::string> closed = {"1 close"};
        TestWinProcess::PollFor(60000, [&] { return EventsOfKind(win, 0, "close") == closed; });
        EXPECT_EQ(EventsOfKind(win, 0, "close"), closed);
        EXPECT_TRUE(TestWinProcess::PollFor(60000, [&] { return !win.Running(); }));
    }
}

TEST(WindowSteps, FocusBringsTheWindowToTheFront) {
    TestWinProcess win({"--window", "TVW Back", "--window", "TVW Front"});
    ASSERT_TRUE(win.Ready());
    for (const char* caption : {"TVW Back", "TVW Front"}) {
        const HostResult r = RunSteps({std::string("FOCUS: \"") + caption + "\",1,0,0"});
        EXPECT_EQ(r.FinalStatus(), Ok);
        EXPECT_TRUE(TestWinProcess::ComesToFront(caption))
            << caption << " is not in front; " << TestWinProcess::ForegroundCaption() << " is";
    }
}

TEST(WindowSteps, FindTextLooksThroughChildTextsOfOtherPrograms) {
    // Texts: a static, one a level down, and an edit box holding text only in its own buffer.
    TestWinProcess win({"--window", "TVW Find", "--child", "Hello there", "--deep", "Deep text",
                        "--edit", "unused.txt", "--edittext", "typed words",
                        "--window", "TVW Other", "--child", "Nothing here"});
    ASSERT_TRUE(win.Ready());
    struct Case {
        const char* step;
        std::string status;
    } cases[] = {
        {"FINDTEXT: \"TVW Find\",1,0,0,\"Hello there\",0", Ok},
        {"FINDTEXT: \"TVW Find\",1,0,0,\"there\",0", Failed},
        {"FINDTEXT: \"TVW Find\",1,0,0,\"there\",1", Ok},
        {"FINDTEXT: \"TVW Find\",1,0,0,\"Deep text\",0", Ok},
        {"FINDTEXT: \"TVW Find\",1,0,0,\"typed words\",0", Ok},
        {"FINDTEXT: \"Find\",0,0,0,\"typed\",1", Ok},
        {"FINDTEXT: \"TVW Other\",1,0,0,\"Hello there\",0", Failed},
        {"FINDTEXT: \"TVW Nowhere\",1,0,0,\"Hello there\",0", Failed},
    };
    for (const Case& c : cases) {
        RunSteps({"FOCUS: \"TVW Other\",1,0,0"});
        ASSERT_TRUE(TestWinProcess::ComesToFront("TVW Other"));
        const HostResult r = RunSteps({c.step});
        EXPECT_EQ(r.FinalStatus(), c.status) << c.step;
        if (c.status == Ok) {
            EXPECT_TRUE(TestWinProcess::ComesToFront("TVW Find")) << c.step << ": " << TestWinProcess::ForegroundCaption() << " is in front";
        }
    }
}

TEST(WindowSteps, FindTextWithStarSearchesEveryWindowAndReportsABadTextFlag) {
    TestWinProcess win({"--window", "TVW Star", "--child", "Starry", "--window", "TVW Plain"});
    ASSERT_TRUE(win.Ready());
    RunSteps({"FOCUS: \"TVW Plain\",1,0,0"});
    ASSERT_TRUE(TestWinProcess::ComesToFront("TVW Plain"));
    // Which window is looked at last depends on the window order, so only the front is checked.
    RunSteps({"FINDTEXT: \"*\",1,0,0,\"Starry\",0"});
    EXPECT_TRUE(TestWinProcess::ComesToFront("TVW Star")) << TestWinProcess::ForegroundCaption() << " is in front";

    const HostResult r = RunSteps({"FINDTEXT: \"TVW Star\",1,0,0,\"Starr\",x"});
    EXPECT_TRUE(r.Logged("(!) Step 0: Parameter 5 invalid.")) << "no complaint about the flag";
    EXPECT_EQ(r.FinalStatus(), Failed);  // read as exact matching
}

TEST(WindowSteps, WaitSeesAWindowThatAppearsMeanwhile) {
    TestWinProcess win({"--after", "1500", "TVW Late"});
    ASSERT_TRUE(win.Ready());
    const DWORD start = GetTickCount();
    // Ten minutes, which would end in a failure: the run goes on because it saw the window.
    const HostResult r = RunSteps({"WAIT: \"TVW Late\",10,1,1,1,\"\"", "TESTOK: after"});
    EXPECT_EQ(r.FinalStatus(), Ok);
    EXPECT_TRUE(r.Logged("TESTOK: after"));
    EXPECT_LT(GetTickCount() - start, 300000u);
}

TEST(WindowSteps, WaitTimeoutActions) {
    // "TVW Waited" exists but is hidden: when the last look finds it, the wait succeeds.
    TestWinProcess win({"--hidden", "TVW Waited"});
    ASSERT_TRUE(win.Ready());
    HostOptions options;
    // The follow-on run gets no test keywords: its step is a real one.
    options.OtherTasks = {{"Next Task", {"BEGINLOOP: \"\""}}};
    struct Case {
        const char* step;
        std::string status;
        bool nextStepRan;
        bool followOn;
        DWORD minMs;  // the wait sleeps whole intervals
    } cases[] = {
        {"WAIT: \"TVW Absent\",1,0,1,1,\"\"", Failed, false, false, 900},
        {"WAIT: \"TVW Absent\",1,0,1,2,\"\"", Ok, true, false, 900},
        {"WAIT: \"TVW Absent\",1,0,1,0,\"Next Task\"", Stopped, false, true, 900},
        {"WAIT: \"TVW Absent\",1,0,1,7,\"\"", Failed, false, false, 900},
        // A wait of 1 s every 2 s looks once and sleeps the whole interval.
        {"WAIT: \"TVW Absent\",1,0,2,1,\"\"", Failed, false, false, 1900},
        {"WAIT: \"TVW Waited\",1,0,1,1,\"\"", Ok, true, false, 900},
        // No time to wait takes one look; no interval counts as one second.
        {"WAIT: \"TVW Absent\",0,0,1,2,\"\"", Ok, true, false, 0},
        {"WAIT: \"TVW Waited\",0,0,1,1,\"\"", Ok, true, false, 0},
        {"WAIT: \"TVW Absent\",1,0,0,1,\"\"", Failed, false, false, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        const DWORD start = GetTickCount();
        const HostResult r = RunSteps({c.step, "TESTOK: next step"}, options);
        const DWORD took = GetTickCount() - start;
        ASSERT_TRUE(r.Finished);
        EXPECT_GE(took, c.minMs);
        // Seconds, not minutes, however busy the machine.
        EXPECT_LT(took, 30000u);
        EXPECT_NE(std::find(r.StatusTexts.begin(), r.StatusTexts.end(), c.status), r.StatusTexts.end())
            << "final status " << r.FinalStatus();
        EXPECT_EQ(r.Logged("TESTOK: next step"), c.nextStepRan);
        const bool started = std::find(r.StartedTasks.begin(), r.StartedTasks.end(), "Next Task") !=
                             r.StartedTasks.end();
        EXPECT_EQ(started, c.followOn);
    }
}

TEST(WindowSteps, WaitStartsAFollowOnTaskWhoseNameHoldsCommas) {
    // The line as the step parameter dialog composes it.
    StepFields f = InitialStepFields(scWait);
    f.WaitTitle = "TVW Absent, really";
    f.TimeoutAction = 0;
    f.TimeoutTask = "Backup, full, nightly";
    const AnsiString line = ComposeStepLine(scWait, f);
    HostOptions options;
    options.OtherTasks = {{"Backup", {"BEGINLOOP: \"\""}}, {"Backup, full, nightly", {"BEGINLOOP: \"\""}}};
    const HostResult r = RunSteps({line}, options);
    ASSERT_TRUE(r.Finished);
    EXPECT_NE(std::find(r.StatusTexts.begin(), r.StatusTexts.end(), Stopped), r.StatusTexts.end());
    EXPECT_EQ(r.StartedTasks, (std::vector<std::string>{"Host Task", "Backup, full, nightly"}));
}

TEST(WindowSteps, AStopRequestEndsAWait) {
    InterpreterHost host;
    TVTaskInterpreter* run = host.Start(host.AddTask("Host Task", {"WAIT: \"TVW Never\",10,1,1,1,\"\""}));
    ASSERT_NE(run, nullptr);
    host.Pump(500);
    const DWORD start = GetTickCount();
    run->Terminate();
    EXPECT_TRUE(host.WaitUntilReaped(300000));
    // Long before the wait's own ten minutes, however busy the machine.
    EXPECT_LT(GetTickCount() - start, 120000u);
}

}  // namespace
