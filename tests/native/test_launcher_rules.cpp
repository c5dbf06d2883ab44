// The launcher's rules: DDE macro lines, lateness, late policies, rescheduling.
#include "classlib/DateTime.h"
#include "launcher/LauncherRules.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskList.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

TStringList Lines(std::initializer_list<const char*> lines) {
    TStringList l;
    for (const char* s : lines) l.Add(s);
    return l;
}

// Only the first line decides; each case adds a CLEARLOG second line that never turns a
// non-command into ClearLog. Keywords are case sensitive. "LAUNCH: " and "KILL: " need the blank
// after the colon and take the rest of the line verbatim as the name, keyword words included.
// CLEARLOG, UPDATE and KILLTASKVANE must stand alone, and CLEARLOG may be followed by blanks.
TEST(ParseMacro, OnlyAKeywordAtTheStartOfTheLineCounts) {
    struct Case {
        const char* line;
        MacroCommand command;
        const char* name;
    } cases[] = {
        {"LAUNCH: Backup", MacroCommand::Launch, "Backup"},
        {"LAUNCH: backup ", MacroCommand::Launch, "backup "},  // the name keeps its blank
        {"LAUNCH:Backup", MacroCommand::None, ""},
        {"launch: Backup", MacroCommand::None, ""},
        {"LAUNCH: UPDATE", MacroCommand::Launch, "UPDATE"},  // a launch, not also a reload
        {"LAUNCH: Nightly CLEARLOG", MacroCommand::Launch, "Nightly CLEARLOG"},
        {"KILL: Backup", MacroCommand::Kill, "Backup"},
        {"KILL: KILLTASKVANE", MacroCommand::Kill, "KILLTASKVANE"},
        {"CLEARLOG", MacroCommand::ClearLog, ""},
        {"CLEARLOG  ", MacroCommand::ClearLog, ""},
        {"Please CLEARLOG", MacroCommand::None, ""},
        {"CLEARLOGS", MacroCommand::None, ""},
        {"UPDATE", MacroCommand::Update, ""},
        {"KILLTASKVANE", MacroCommand::KillTaskvane, ""},
        {"KILLTASKVANE now", MacroCommand::None, ""},
        {"", MacroCommand::None, ""},
    };
    for (const Case& c : cases) {
        const LauncherMacro m = ParseMacro(Lines({c.line, "CLEARLOG"}));
        EXPECT_EQ(m.Command, c.command) << c.line;
        EXPECT_EQ(m.TaskName, c.name) << c.line;
    }
    // An empty list gives None.
    EXPECT_EQ(ParseMacro(TStringList()).Command, MacroCommand::None);
}

// A posted name may come in another case than the task's (the atom kept an earlier text's):
// the exact name first, else the one task of that name in any case.
TEST(IndexOfPostedName, TheExactNameElseTheOnlyOneInAnotherCase) {
    TVTaskList list;
    // "backup" and "Backup" differ only in case, so that a case-insensitive lookup has two
    // candidates.
    for (const char* name : {"Quick", "backup", "Backup", "Nightly"}) list.Add()->Name = name;
    const struct {
        const char* posted;
        int index;
    } cases[] = {
        {"Quick", 0}, {"quick", 0}, {"QUICK", 0},        // one task of that name
        {"backup", 1}, {"Backup", 2}, {"BACKUP", SeveralTasks},  // two in different cases
        {"nightly", 3}, {"Nightly ", -1}, {"", -1}, {"Other", -1},
    };
    // An exact match wins even when another task differs only in case. Otherwise a
    // case-insensitive match is used only when exactly one task has it, and SeveralTasks when more
    // do. A trailing blank, an empty name or an unknown name gives -1.
    for (const auto& c : cases) EXPECT_EQ(IndexOfPostedName(list, c.posted), c.index) << c.posted;
}

// The text after "PLAYSTEPS: " on the first line becomes the first step, and each later line
// follows unchanged. An empty rest adds no step, so "PLAYSTEPS: " alone gives zero steps.
TEST(ParseMacro, PlayStepsTakesTheRestOfTheFirstLineAndEveryLaterLine) {
    LauncherMacro m = ParseMacro(Lines({"PLAYSTEPS: REM: one", "BEGINLOOP: \"\"", "ENDLOOP: 2"}));
    ASSERT_EQ(m.Command, MacroCommand::PlaySteps);
    EXPECT_EQ(m.Steps, Lines({"REM: one", "BEGINLOOP: \"\"", "ENDLOOP: 2"}));
    m = ParseMacro(Lines({"PLAYSTEPS: "}));
    EXPECT_EQ(m.Command, MacroCommand::PlaySteps);
    EXPECT_EQ(m.Steps.Count(), 0);
}

// The window named in each case follows the scan period in whole seconds: 1000 ms gives 1 s, 5000
// gives 5, 500 gives 0. A due time after the previous scan is on time, so a slow tick alone never
// makes a task late. That holds unless the run was resumed, or the gap since the previous scan is
// past its limit. In those cases, and for a due time before the previous scan, the task is late
// only when now is past the due time by more than the window.
TEST(IsLateTask, ADueTimeSinceThePreviousScanIsOnTimeUnlessTheLauncherCouldNotTick) {
    const int64_t s = 1000;
    const int64_t t = 3'800'000'000'000;  // some moment, in ms
    struct Case {
        const char* what;
        int64_t nextRun, now, previousScan;
        int scanMs;
        bool late;
        // False by default, so only the last two rows set it.
        bool resumed = false;
    } cases[] = {
        {"due since the previous scan, the tick 3 s late", t + 500, t + 4 * s, t, 1000, false},
        {"due before the previous scan, past the window", t - 500, t + 4 * s, t, 1000, true},
        {"due before the previous scan, within the window", t - 500, t + 400, t, 1000, false},
        {"window 5: a scan 4 s after the due time", t, t + 4 * s, t - 1, 5000, false},
        {"window 5: first scan 6 s after, started after the due time", t, t + 6 * s, t + 1 * s, 5000, true},
        {"window 5: first scan 6 s after, started before the due time", t, t + 6 * s, t - 1 * s, 5000, false},
        {"window 0: due before the previous scan", t - 1, t + 1, t, 500, true},
        {"window 0: due since the previous scan", t + 1, t + 2, t, 500, false},
        // The launcher could not tick (asleep, stopped): the due time alone decides.
        {"scan 1 s: previous scan 9 s back, a slow tick", t + 500, t + 9 * s, t, 1000, false},
        {"scan 1 s: previous scan 20 s back", t + 500, t + 20 * s, t, 1000, true},
        {"scan 5 s: previous scan three periods back", t + 500, t + 15 * s, t, 5000, false},
        {"scan 5 s: previous scan more than three periods back", t + 500, t + 16 * s, t, 5000, true},
        {"scan 5 s: gap past the limit, still within the window", t + 12 * s, t + 16 * s, t, 5000, false},
        {"resumed: due since the previous scan, past the window", t + 500, t + 3 * s, t, 1000, true, true},
        {"resumed: within the window", t + 500, t + 1 * s, t, 1000, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsLateTask(c.nextRun, c.now, c.previousScan, c.scanMs, c.resumed), c.late) << c.what;
}

// Bit 4 gives Ask whatever else is set, otherwise bit 1 gives RunNow, otherwise Skip. Bits 2, 8,
// 16 and 32 choose no policy.
TEST(ChooseLatePolicy, OnePolicyAskBeforeRunBeforeSkip) {
    struct Case {
        int options;
        LatePolicy policy;
    } cases[] = {
        {0, LatePolicy::Skip},   {1, LatePolicy::RunNow}, {2, LatePolicy::Skip},
        {3, LatePolicy::RunNow}, {4, LatePolicy::Ask},    {5, LatePolicy::Ask},
        {7, LatePolicy::Ask},    {8 | 16 | 32, LatePolicy::Skip},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseLatePolicy(c.options), c.policy) << c.options;
}

// A repeat of 0 always deactivates. For a repeating task, bit 32 deactivates and bit 16 plans from
// now. Bit 8, or none of 8, 16 and 32, plans from the previous next run, so 8|16 sets both flags.
TEST(PlanReschedule, OnceDeactivatesRepeatingAppliesItsBitsOrMovesFromTheNextRun) {
    struct Case {
        int repeat, options;
        bool fromNextRun, fromNow, deactivate;
    } cases[] = {
        {0, 8 | 16, false, false, true},
        {1, 0, true, false, false},  // no bit: from the previous next-run time
        {1, 1 | 4, true, false, false},
        {1, 8, true, false, false},
        {1, 16, false, true, false},
        {1, 8 | 16, true, true, false},
        {1, 32, false, false, true},
        {3, 16 | 32, false, true, true},
    };
    for (const Case& c : cases) {
        const ReschedulePlan p = PlanReschedule(c.repeat, c.options);
        EXPECT_EQ(p.FromNextRun, c.fromNextRun) << c.repeat << "/" << c.options;
        EXPECT_EQ(p.FromNow, c.fromNow) << c.repeat << "/" << c.options;
        EXPECT_EQ(p.Deactivate, c.deactivate) << c.repeat << "/" << c.options;
    }
}

// The code's notion of now is replaced by the fixed Current through SetNowHook. The hook is
// removed after each test so it does not outlive it.
class Clock : public ::testing::Test {
protected:
    void SetUp() override {
        SetNowHook([this] { return Current; });
    }
    void TearDown() override { SetNowHook(nullptr); }
    // 250 ms past the second, so the test shows whether the new next run stays on the task's
    // whole-second grid instead of moving to now.
    TDateTime Current = EncodeDate(2024, 3, 7) + EncodeTime(10, 0, 0, 250);
};

TEST_F(Clock, ApplyRescheduleMovesATaskPastNowOrDeactivatesIt) {
    TVTask task;
    task.Active = true;
    task.Repeat = 1;
    task.Interval = 5;
    task.FrequencyUnit = fuSeconds;
    // Due 12 s ago on the grid of its next run: the first grid time after now is 3 s ahead.
    task.NextRun = EncodeDate(2024, 3, 7) + EncodeTime(9, 59, 48, 0);
    // Options 0 plan from the previous next run: 9:59:48 plus three 5 s steps is 10:00:03; two
    // steps, 9:59:58, would still be before 10:00:00.250.
    ApplyReschedule(task, PlanReschedule(task.Repeat, 0));
    EXPECT_EQ(DateTimeToMSecs(task.NextRun), DateTimeToMSecs(EncodeDate(2024, 3, 7) + EncodeTime(10, 0, 3, 0)));
    EXPECT_TRUE(task.Active);
    task.Repeat = 0;
    // A task that does not repeat is deactivated by its plan.
    ApplyReschedule(task, PlanReschedule(task.Repeat, 8));
    EXPECT_FALSE(task.Active);
}

// --- The hotkey trigger ---

// The platform's key scan as a US keyboard gives it: letters and digits plain, "!" Shift+1.
short UsKeyScan(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<short>(c - 'a' + 'A');
    if (c >= '0' && c <= '9') return c;
    // 0x100 marks that the character needs Shift, on top of the key code.
    if (c == '!') return 0x100 | '1';
    return -1;
}

// In this text form, % gives Ctrl, ^ gives Alt and & gives Shift, as the expected modifiers show.
// A character whose scan carries the Shift mark adds Shift. The call fails on empty text, on
// prefixes with no key, or on a character the scan gives -1 for.
TEST(HotkeyTextToKeys, RegistersTheKeyTheSharedReaderReads) {
    // Modifier bits as THotkeyKeys holds them.
    const unsigned Alt = 1, Ctrl = 2, Shift = 4;
    struct Case {
        const char* text;
        bool ok;
        unsigned modifiers, key;
    } cases[] = {
        {"%^f5", true, Ctrl | Alt, 0x74},
        {"&pgdn", true, Shift, 0x22},
        {"^a", true, Alt, 'A'},
        // Key names longer than three letters are the keys they name, not their first letter.
        {"^enter", true, Alt, 0x0D},
        {"%home", true, Ctrl, 0x24},
        {"&f12", true, Shift, 0x7B},
        {"%space", true, Ctrl, 0x20},
        // A character that needs Shift brings it along.
        {"%!", true, Ctrl | Shift, '1'},
        {"", false, 0, 0},
        {"%^", false, 0, 0},
        {"%~", false, 0, 0},
    };
    for (const Case& c : cases) {
        THotkeyKeys keys;
        // The output is read only after success.
        EXPECT_EQ(HotkeyTextToKeys(c.text, UsKeyScan, keys), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(keys.Modifiers, c.modifiers) << c.text;
        EXPECT_EQ(keys.Key, c.key) << c.text;
    }
}

// --- The window trigger ---

// A desktop for the window searches: top-level windows in Z order.
struct Desktop {
    struct Window {
        uintptr_t Handle;
        bool Visible;
        std::string Caption;
    };
    std::vector<Window> Windows;
    // Counts calls of the find callback, so the test can check that an empty watched title is
    // never searched.
    int Searches = 0;

    // The first callback returns the first window in Z order whose caption equals the title
    // exactly, case included, with its handle and visibility, or an empty TFoundWindow when none
    // matches. The second callback tells whether a handle still exists. seen carries the handles
    // already fired from call to call.
    std::vector<AnsiString> Match(const std::vector<TWatchedTitle>& watched, std::set<uintptr_t>& seen) {
        return MatchWatchedWindows(
            watched,
            [this](const AnsiString& title) {
                ++Searches;
                for (const Window& w : Windows)
                    if (w.Caption == title) return TFoundWindow{w.Handle, w.Visible};
                return TFoundWindow{};
            },
            [this](uintptr_t handle) {
                return std::any_of(Windows.begin(), Windows.end(), [&](const Window& w) { return w.Handle == handle; });
            },
            seen);
    }
};

// Window 13 is the first exact "Notepad", so it fires, and only for the first task watching that
// caption. "notepad", "NOTEPAD" and the second task give nothing. Window 14 shares the caption but
// is not the one found while 13 exists.
TEST(MatchWatchedWindows, EachWindowFiresOnceForTheFirstTaskWatchingItsExactCaption) {
    Desktop desktop{{
        {10, false, "Other"},
        {11, true, "Untitled - Notepad"},
        {12, true, "notepad"},
        {13, true, "Notepad"},
        {14, true, "Notepad"},
        {15, true, ""},
    }};
    const std::vector<TWatchedTitle> watched = {
        {"Notepad", "First"}, {"Notepad", "Second"}, {"NOTEPAD", "Shouting"},
        {"", "Untitled"},  // would match every window without a caption
        {"Calculator", "Calc"},
    };
    std::set<uintptr_t> seen;
    EXPECT_EQ(desktop.Match(watched, seen), std::vector<AnsiString>{"First"});
    EXPECT_EQ(seen, std::set<uintptr_t>{13});
    // Four non-empty titles are each searched once, "Notepad" twice because two tasks watch it.
    EXPECT_EQ(desktop.Searches, 4) << "one search per watched title, none for the empty one";
    // Staying open fires nothing more.
    EXPECT_TRUE(desktop.Match(watched, seen).empty());

    // It closes: the next window with that caption fires again.
    desktop.Windows.erase(desktop.Windows.begin() + 3);
    // With window 13 gone its mark is dropped, and window 14 is now the one found.
    EXPECT_EQ(desktop.Match(watched, seen), std::vector<AnsiString>{"First"});
    // A later window that is given a handle of one that closed is a new window too.
    desktop.Windows = {{13, true, "Notepad"}};
    // Handle 13 was dropped while no window had it, so a window reusing it fires.
    EXPECT_EQ(desktop.Match(watched, seen), std::vector<AnsiString>{"First"});
}

// A hidden match is not marked, so it fires once shown. A marked window that is hidden again keeps
// its mark, and a caption that merely contains the title never matches.
TEST(MatchWatchedWindows, AHiddenWindowFiresOnceItIsShown) {
    std::set<uintptr_t> seen;
    const std::vector<TWatchedTitle> watched = {{"Report", "Print"}};
    Desktop desktop{{{20, false, "Report"}}};
    EXPECT_TRUE(desktop.Match(watched, seen).empty());
    desktop.Windows[0].Visible = true;
    EXPECT_EQ(desktop.Match(watched, seen), std::vector<AnsiString>{"Print"});
    desktop.Windows = {{20, false, "Report"}, {21, true, "Report - old"}};
    EXPECT_TRUE(desktop.Match(watched, seen).empty())
        << "hidden again it keeps its mark; a caption that only holds the title does not fire";
    desktop.Windows[0].Visible = true;
    EXPECT_TRUE(desktop.Match(watched, seen).empty());
}

}  // namespace
