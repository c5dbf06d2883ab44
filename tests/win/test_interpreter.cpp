// The interpreter run through the test host: the run loop's log lines, levels and status
// texts, loops, failures inside steps, stop requests and the registry, follow-on tasks.
#include "InterpreterHost.h"

#include "taskmodel/Messages.h"
#include "taskmodel/Preferences.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The task name every run here uses. The final status texts end with it, the last log line quotes
// it, and the registry is searched by it.
const char Name[] = "Host Task";

// One expected log line with its level, so that a single list per case can serve every log
// threshold through AtOrAbove.
struct Line {
    int Level;
    std::string Text;
};

// Keeps the text of each line whose level is at or above the threshold, in order. For example, at
// threshold 20 the failing-middle-step case leaves only "(!) TESTFAIL command failed!", because
// Task Started and Ended are level 1 and the step lines are level 0.
std::vector<std::string> AtOrAbove(const std::vector<Line>& lines, int threshold) {
    std::vector<std::string> out;
    for (const Line& l : lines)
        if (l.Level >= threshold) out.push_back(l.Text);
    return out;
}

// The step lines the run got to, in order (the lines of the test keywords and loop steps).
std::vector<std::string> StepsRun(const HostResult& r) {
    // Level and "Step Okay" lines are dropped. An error line such as "(!) ENDLOOP: 'x' ..." also
    // contains "LOOP: " and would be kept.
    std::vector<std::string> out;
    for (const std::string& l : r.Log)
        if (l.compare(0, 4, "TEST") == 0 || l.find("LOOP: ") != std::string::npos) out.push_back(l);
    return out;
}

// The level-1 line that closes every run, whatever its outcome.
const std::string Ended = std::string("Task \"") + Name + "\" Ended.";

// Each case runs once per threshold, so the test checks both which lines a step result writes and
// which level each line gets.
TEST(Interpreter, StepResultsGiveTheirLogLinesLevelsAndFinalStatus) {
    struct Case {
        const char* what;
        std::vector<std::string> steps;
        std::vector<std::string> disabled;
        std::vector<Line> log;  // every line with its level, in order
        std::string status;
    } cases[] = {
        {"all steps succeed", {"TESTOK: a", "TESTOK: b"}, {},
         {{1, "Task Started"}, {0, "TESTOK: a"}, {0, "Step Okay"}, {0, "TESTOK: b"},
          {0, "Step Okay"}, {1, Ended}},
         "Task ended: Host Task"},
        {"a failing middle step stops the run", {"TESTOK: a", "TESTFAIL: b", "TESTOK: c"}, {},
         {{1, "Task Started"}, {0, "TESTOK: a"}, {0, "Step Okay"}, {0, "TESTFAIL: b"},
          {0, "Step Failed."}, {90, "(!) TESTFAIL command failed!"}, {1, Ended}},
         "Task FAILED: Host Task"},
        {"a step asks the run to stop", {"TESTSTOP: a", "TESTOK: b"}, {},
         {{1, "Task Started"}, {0, "TESTSTOP: a"}, {0, "Step Okay."},
          {20, "Step request task to stop."}, {1, Ended}},
         "Task stopped programatically: Host Task"},
        {"a stop request lets the step finish and skips the rest",
         {"TESTOK: a", "TESTTERMINATE: b", "TESTOK: c"}, {},
         {{1, "Task Started"}, {0, "TESTOK: a"}, {0, "Step Okay"}, {0, "TESTTERMINATE: b"},
          {0, "Step Okay"}, {1, Ended}},
         "Task ended: Host Task"},
        {"no steps", {}, {}, {{1, "Task Started"}, {1, Ended}}, "Task ended: Host Task"},
        {"all steps disabled", {"TESTFAIL: a", "TESTFAIL: b"}, {"0", "1"},
         {{1, "Task Started"}, {1, Ended}}, "Task ended: Host Task"},
        {"all steps comments, one only inside a text",
         {"REM: \"note\"", "MESSAGE: \"see REM: below\",0"}, {},
         {{1, "Task Started"}, {1, Ended}}, "Task ended: Host Task"},
        {"a keyword in lower case is not a step", {"testok: a"}, {},
         {{1, "Task Started"}, {0, "testok: a"}, {90, "(!) Unknown step command \"testok\""},
          {0, "Step Failed."}, {90, "(!) testok command failed!"}, {1, Ended}},
         "Task FAILED: Host Task"},
        {"a line without a keyword", {"just text"}, {},
         {{1, "Task Started"}, {0, "just text"}, {90, "(!) Unknown step command \"\""},
          {0, "Step Failed."}, {90, "(!)  command failed!"}, {1, Ended}},
         "Task FAILED: Host Task"},
        {"a number field that is not a number", {"BEGINLOOP: \"\"", "ENDLOOP: x"}, {},
         {{1, "Task Started"}, {0, "BEGINLOOP: \"\""}, {0, "Begin loop block at line 0"},
          {0, "Step Okay"}, {0, "ENDLOOP: x"}, {90, "(!) ENDLOOP: 'x' is not a valid integer value"},
          {0, "Step Failed."}, {90, "(!) ENDLOOP command failed!"}, {1, Ended}},
         "Task FAILED: Host Task"},
        {"an end loop without a begin", {"TESTOK: a", "ENDLOOP: 2"}, {},
         {{1, "Task Started"}, {0, "TESTOK: a"}, {0, "Step Okay"}, {0, "ENDLOOP: 2"},
          {90, "Illegal loop block"}, {0, "Step Failed."}, {90, "(!) ENDLOOP command failed!"},
          {1, Ended}},
         "Task FAILED: Host Task"},
    };
    // Every case runs four times, once for each threshold.
    for (const Case& c : cases) {
        // The log file keeps no levels: each threshold shows the lines at or above it.
        for (int threshold : {0, 1, 20, 90}) {
            // Names the case and threshold in any failure message, because one assertion line
            // serves all combinations.
            SCOPED_TRACE(std::string(c.what) + ", threshold " + std::to_string(threshold));
            HostOptions o;
            o.DisabledSteps = c.disabled;
            o.LogThreshold = threshold;
            // Runs the steps to the end with a fresh host and returns the collected log, status
            // texts and started tasks.
            const HostResult r = RunSteps(c.steps, o);
            // A run that never finished would make every later comparison meaningless, so the test
            // stops here.
            ASSERT_TRUE(r.Finished);
            EXPECT_EQ(r.Log, AtOrAbove(c.log, threshold));
            // Exactly one status text is expected per run: the final outcome, ending with the task
            // name.
            EXPECT_EQ(r.StatusTexts, std::vector<std::string>{c.status});
            // Each run reports its start to the administrator once, under the task name.
            EXPECT_EQ(r.StartedTasks, std::vector<std::string>{Name});
        }
    }
}

// A disabled entry must equal the step index as text. "1" removes only step 1, not 10, 11 or 12,
// while "x" and "" match no step at all.
TEST(Interpreter, DisabledStepsMatchTheWholeIndex) {
    std::vector<std::string> steps;
    // Steps 0 to 12 give thirteen steps, so indexes 10 to 12 exist that begin with "1".
    for (int i = 0; i <= 12; ++i) steps.push_back("TESTOK: " + std::to_string(i));
    HostOptions o;
    o.DisabledSteps = {"1", "x", ""};
    const HostResult r = RunSteps(steps, o);
    ASSERT_TRUE(r.Finished);
    std::vector<std::string> expected = steps;
    // Only index 1 is removed from the expected order.
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(StepsRun(r), expected);
}

TEST(Interpreter, LoopsRepeatFromTheLastBeginLoop) {
    // A step that asks the run to stop on its fourth call ends the loop that never would.
    auto stopOnFourth = [] {
        // The counter is shared by all copies of the lambda, and each call to stopOnFourth makes a
        // new one, so every case starts counting at zero. If an ENDLOOP wrongly jumped back again,
        // the fourth TESTN would stop the run and give a stopped status instead of the expected
        // FAILED.
        auto calls = std::make_shared<int>(0);
        return [calls](TVTaskInterpreter&, AnsiString) { return ++*calls == 4 ? StopTask : StepOk; };
    };
    // The begin-loop step with an empty argument, used by every case.
    const std::string B = "BEGINLOOP: \"\"";
    struct Case {
        const char* what;
        std::vector<std::string> steps;
        std::vector<std::string> disabled;
        // The step lines expected in order. "ENDLOOP: 3" appears three times because the body runs
        // three times in all before the run moves past it.
        std::vector<std::string> run;
        std::string status;
    } cases[] = {
        {"three passes", {"TESTOK: a", B, "TESTOK: b", "ENDLOOP: 3", "TESTOK: c"}, {},
         {"TESTOK: a", B, "TESTOK: b", "ENDLOOP: 3", "TESTOK: b", "ENDLOOP: 3", "TESTOK: b",
          "ENDLOOP: 3", "TESTOK: c"},
         "Task ended: Host Task"},
        {"a count of 0 runs the body once", {B, "TESTOK: b", "ENDLOOP: 0", "TESTOK: c"}, {},
         {B, "TESTOK: b", "ENDLOOP: 0", "TESTOK: c"}, "Task ended: Host Task"},
        {"an inner begin replaces the outer one: loops do not nest",
         {B, "TESTOK: a", B, "TESTOK: b", "ENDLOOP: 2", "TESTOK: c"}, {},
         {B, "TESTOK: a", B, "TESTOK: b", "ENDLOOP: 2", "TESTOK: b", "ENDLOOP: 2", "TESTOK: c"},
         "Task ended: Host Task"},
        {"a second end loop after a completed loop fails instead of looping for ever",
         {B, "TESTN: x", "ENDLOOP: 2", "ENDLOOP: 2", "TESTOK: never"}, {},
         {B, "TESTN: x", "ENDLOOP: 2", "TESTN: x", "ENDLOOP: 2", "ENDLOOP: 2"},
         "Task FAILED: Host Task"},
        {"an end loop of 1 after a completed loop passes",
         {B, "TESTOK: a", "ENDLOOP: 2", "ENDLOOP: 1", "TESTOK: c"}, {},
         {B, "TESTOK: a", "ENDLOOP: 2", "TESTOK: a", "ENDLOOP: 2", "ENDLOOP: 1", "TESTOK: c"},
         "Task ended: Host Task"},
        {"two loops one after the other", {B, "TESTOK: a", "ENDLOOP: 2", B, "TESTOK: b", "ENDLOOP: 2"}, {},
         {B, "TESTOK: a", "ENDLOOP: 2", "TESTOK: a", "ENDLOOP: 2", B, "TESTOK: b", "ENDLOOP: 2",
          "TESTOK: b", "ENDLOOP: 2"},
         "Task ended: Host Task"},
        {"a disabled begin leaves its end illegal", {B, "TESTOK: a", "ENDLOOP: 2"}, {"0"},
         {"TESTOK: a", "ENDLOOP: 2"}, "Task FAILED: Host Task"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostOptions o;
        o.DisabledSteps = c.disabled;
        // TESTN is registered for every case, though only one case uses it.
        o.ExtraHandlers["TESTN"] = stopOnFourth();
        const HostResult r = RunSteps(c.steps, o);
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(StepsRun(r), c.run);
        EXPECT_EQ(r.FinalStatus(), c.status);
    }
}

TEST(Interpreter, BeginLoopNamesItsLine) {
    const HostResult r = RunSteps({"TESTOK: a", "TESTOK: b", "BEGINLOOP: \"\"", "ENDLOOP: 1"});
    EXPECT_TRUE(r.Logged("Begin loop block at line 2"));
}

TEST(Interpreter, ABadNumberFailsTheRunCleanly) {
    // Clears any running flag left over, so that a true markedWhileRunning can only come from this
    // run setting the flag.
    TVPreferences::ClearTaskRunning(Name);
    std::atomic<bool> markedWhileRunning{false};
    InterpreterHost host;
    TVTaskPtr task = host.AddTask(Name, {"TESTMARK: x", "BEGINLOOP: \"\"", "ENDLOOP: 1x",
                                         "TESTOK: never"});
    // Runs inside the task's run and records whether both the preferences flag and the task's
    // Executing were set at that moment.
    host.Start(task, {{"TESTMARK", [&](TVTaskInterpreter& run, AnsiString) {
                           markedWhileRunning = TVPreferences::IsTaskRunning(Name) &&
                                                run.GetTask()->Executing;
                           return StepOk;
                       }}});
    // Returns once the run's thread has finished and been removed from the registry.
    ASSERT_TRUE(host.WaitUntilReaped());
    const HostResult r = host.Collect(Name);
    EXPECT_TRUE(markedWhileRunning);
    // A number with trailing characters is rejected as a whole.
    EXPECT_TRUE(r.Logged("(!) ENDLOOP: '1x' is not a valid integer value"));
    EXPECT_FALSE(r.Logged("TESTOK: never"));
    EXPECT_EQ(r.FinalStatus(), "Task FAILED: Host Task");
    // Both the preferences flag and Executing must be reset after a failed run, not only after one
    // that succeeded.
    EXPECT_FALSE(TVPreferences::IsTaskRunning(Name));
    EXPECT_FALSE(task->Executing);
    EXPECT_EQ(TaskThreads().FindTaskThread(Name), -1) << "the finished thread was reaped";
}

// The launcher's poll timer, reduced to what matters here: it reaps on every tick.
int g_ticks = 0;
// Set once any tick's reap removes a thread.
bool g_reapedOnTick = false;
// Longest single reap in milliseconds, measured with GetTickCount. The unsigned subtraction still
// gives the right gap if the tick count wraps.
DWORD g_longestReap = 0;
// A timer procedure for a timer with no window. It runs on the thread that called SetTimer
// whenever that thread dispatches messages, which here happens inside host.Pump.
void CALLBACK PollTick(HWND, UINT, UINT_PTR, DWORD) {
    ++g_ticks;
    const DWORD start = GetTickCount();
    if (TaskThreads().ReapFinishedThreads()) g_reapedOnTick = true;
    g_longestReap = std::max(g_longestReap, GetTickCount() - start);
}

TEST(Interpreter, AStoppedRunInALongStepIsReapedOnlyAfterItEnds) {
    // A manual-reset event that starts unsignalled and holds the blocking step until it is set.
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> inStep{false};
    InterpreterHost host;
    TVTaskPtr task = host.AddTask(Name, {"TESTOK: a", "TESTBLOCK: x", "TESTOK: never"});
    // Stands for a message box or a network wait that does not watch the stop request.
    TVTaskInterpreter* run = host.Start(task, {{"TESTBLOCK", [&](TVTaskInterpreter&, AnsiString) {
                                                    inStep = true;
                                                    // The step waits up to 300000 ms, five minutes,
                                                    // unless the event is set, and ignores the stop
                                                    // request.
                                                    WaitForSingleObject(release, 300000);
                                                    return StepOk;
                                                }}});
    // The globals live at file scope, so they are reset before the timer starts.
    g_ticks = 0;
    g_reapedOnTick = false;
    g_longestReap = 0;
    // A 10 ms timer without a window. A result of 0 means it was not created.
    UINT_PTR timer = SetTimer(nullptr, 0, 10, PollTick);
    ASSERT_NE(timer, 0u);
    // Pumps messages until the run has entered the blocking step.
    ASSERT_TRUE(host.Pump(60000, [&] { return inStep.load(); }));

    // The stop command finds the run by name whatever the case.
    const int index = TaskThreads().FindTaskThread("HOST task");
    ASSERT_GE(index, 0);
    // Only requests the stop. The run stays inside its step, so it is marked terminated but not
    // finished.
    ASSERT_TRUE(TaskThreads().TerminateTaskThread(index));
    EXPECT_TRUE(run->Terminated());
    EXPECT_FALSE(run->Finished());

    const int ticksBefore = g_ticks;
    // About five ticks, roughly 50 ms, prove the GUI thread keeps serving messages while the run
    // is blocked.
    host.Pump(60000, [&] { return g_ticks - ticksBefore >= 5; });
    EXPECT_GE(g_ticks - ticksBefore, 5) << "the GUI thread must keep serving its timer";
    EXPECT_FALSE(g_reapedOnTick) << "a run still inside its step must not be deleted";
    // The run keeps its index while it is still inside the step.
    EXPECT_EQ(TaskThreads().FindTaskThread(Name), index);
    // A reap that waited for the run would take until the step lets go (minutes).
    EXPECT_LT(g_longestReap, 60000u);

    // The step now returns StepOk. The run sees the stop request and skips "TESTOK: never", and
    // the next tick reaps it.
    SetEvent(release);
    EXPECT_TRUE(host.Pump(60000, [] { return g_reapedOnTick; }));
    KillTimer(nullptr, timer);
    EXPECT_EQ(TaskThreads().FindTaskThread(Name), -1);
    const HostResult r = host.Collect(Name);
    EXPECT_FALSE(r.Logged("TESTOK: never"));
    // A stop request ends the run with the plain ended status, not the programmatic-stop status.
    EXPECT_EQ(r.FinalStatus(), "Task ended: Host Task");
    CloseHandle(release);
}

TEST(Interpreter, TheAdministratorGetsTheStartAndTheStatusTextsAndNoAtomIsLeft) {
    // 300 characters, longer than one atom can hold.
    const std::string longText(300, 'x');
    const HostResult r = RunSteps({"TESTSTATUS: Halfway", "TESTSTATUS: " + longText});
    ASSERT_TRUE(r.Finished);
    EXPECT_EQ(r.StartedTasks, std::vector<std::string>{Name});
    // Two step texts plus the final status.
    ASSERT_EQ(r.RawStatusTexts.size(), 3u);
    EXPECT_EQ(r.StatusTexts[0], "Halfway");
    // Too long for an atom: cut to what one holds rather than arriving empty.
    EXPECT_EQ(r.RawStatusTexts[1].size(), static_cast<size_t>(MaxMessageText));
    EXPECT_EQ(r.StatusTexts[1], longText.substr(0, r.StatusTexts[1].size()));
    // The raw text starts with a stamp in parentheses. It is the text behind the stamp that gets
    // cut, so the stamp stays whole.
    EXPECT_EQ(r.RawStatusTexts[1].compare(0, 1, "("), 0) << "the stamp stays whole";
    EXPECT_EQ(r.StatusTexts[2], "Task ended: Host Task");
    // GlobalFindAtomA returns 0 when no atom holds the string, so every atom used for the texts
    // and the task name has been deleted.
    for (const std::string& t : r.RawStatusTexts) EXPECT_EQ(GlobalFindAtomA(t.c_str()), 0) << t;
    EXPECT_EQ(GlobalFindAtomA(Name), 0);
}

TEST(Interpreter, FollowOnTasksAreLookedUpByNameOnTheGuiThread) {
    struct Case {
        const char* what;
        bool starter;  // a launcher-provided starter instead of the task's own list
        std::string next;
        std::vector<std::string> started;
        // The "not in the list" case asks for "second" while the task is "Second", so the lookup
        // there matches case exactly.
        std::string line;  // a line the log must hold
    } cases[] = {
        {"found in the task's list", false, "Second", {Name, "Second"},
         "Second::Begin loop block at line 0"},
        {"not in the list", false, "second", {Name},
         "(!) Couldn't start task \"second\" referenced in task \"Host Task\". Task not found."},
        {"through the launcher's starter", true, "Elsewhere", {Name, "Second"},
         "Second::Begin loop block at line 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DWORD starterThread = 0;
        AnsiString asked;
        InterpreterHost host;
        // The follow-on target. Its single begin-loop step writes a log line prefixed with its
        // name, which shows that it ran.
        host.AddTask("Second", {"BEGINLOOP: \"\""});
        TVTaskPtr task = host.AddTask(Name, {"TESTNEXT: \"" + c.next + "\""});
        if (c.starter) {
            TVTaskPtr second = host.Tasks.GetTask(host.Tasks.IndexOfName("Second"));
            // The launcher would search its own list for "Elsewhere"; this one runs "Second".
            SetFollowOnStarter([&, second](const AnsiString& name, TTVLogger* logger) {
                starterThread = GetCurrentThreadId();
                asked = name;
                // Runs Second with the logger the starter is given, so its lines reach the same
                // log.
                second->Run(logger);
                return FollowOnResult::Started;
            });
        }
        host.Start(task);
        ASSERT_TRUE(host.WaitUntilReaped());
        // Clears the starter so later cases and tests fall back to the task's own list.
        SetFollowOnStarter(nullptr);
        const HostResult r = host.Collect(Name);
        EXPECT_EQ(r.StartedTasks, c.started);
        EXPECT_TRUE(r.Logged(c.line));
        ASSERT_FALSE(r.StatusTexts.empty());
        // Status text 0 still belongs to Host Task: starting the follow-on does not replace that
        // run's outcome.
        EXPECT_EQ(r.StatusTexts[0], "Task ended: Host Task") << "the follow-on leaves the outcome";
        if (c.starter) {
            EXPECT_EQ(asked, c.next);
            // The starter runs on the test thread, the one that pumps messages, not on the run's
            // thread.
            EXPECT_EQ(starterThread, GetCurrentThreadId());
        }
    }
}

TEST(Interpreter, AFollowOnOfATaskOutsideAnyListIsReported) {
    InterpreterHost host;
    // Created outside any host list, so the run has no parent list in which to look up the
    // follow-on.
    TVTaskPtr loose = std::make_shared<TVTask>();
    loose->Name = Name;
    loose->Steps.Add("TESTNEXT: \"Second\"");
    host.Start(loose);
    ASSERT_TRUE(host.WaitUntilReaped());
    EXPECT_TRUE(host.Collect(Name).Logged("(!) Couldn't locate parent TaskList!"));
}

TEST(Interpreter, RunStartsAThreadPerCallUnderTheTaskName) {
    // Both runs loop until stopped: the second end loop keeps jumping back.
    InterpreterHost host(1);
    // A comment step whose text holds "RECORD: " is still enough to give the run a journal
    // (checked below).
    TVTaskPtr task = host.AddTask(Name, {"REM: RECORD: \"a.rec\"", "BEGINLOOP: \"\"",
                                         "ENDLOOP: 2", "ENDLOOP: 2"});
    // Threads already registered are counted first, so the new runs are found at indexes before
    // and before + 1.
    const int before = TaskThreads().Count();
    EXPECT_TRUE(task->Run(&host.Logger));
    EXPECT_TRUE(task->Run(&host.Logger));
    // Each Run call adds its own registry entry.
    ASSERT_EQ(TaskThreads().Count(), before + 2);
    std::vector<TVTaskInterpreter*> runs;
    for (int i = before; i < before + 2; ++i) {
        EXPECT_EQ(std::string(TaskThreads().NameAt(i)), Name);
        // The registry returns plain threads; the cast must find an interpreter run.
        runs.push_back(dynamic_cast<TVTaskInterpreter*>(TaskThreads().ThreadAt(i)));
        ASSERT_NE(runs.back(), nullptr);
        EXPECT_NE(runs.back()->GetJournal(), nullptr) << "\"RECORD: \" in the steps";
    }
    // A stop by name reaches the first run only.
    TaskThreads().TerminateTaskThread(TaskThreads().FindTaskThread(Name));
    EXPECT_TRUE(runs[0]->Terminated());
    EXPECT_FALSE(runs[1]->Terminated());
    // The second run is stopped directly, because a name search would find the first run again.
    runs[1]->Terminate();
    ASSERT_TRUE(host.Pump(60000, [&] { return runs[0]->Finished() && runs[1]->Finished(); }));
    for (TVTaskInterpreter* run : runs)
        EXPECT_EQ(run->GetJournal(), nullptr) << "the run frees its journal control";
    ASSERT_TRUE(host.WaitUntilReaped());
    // Each run reports its own start, so the name appears twice.
    EXPECT_EQ(host.Collect(Name).StartedTasks, (std::vector<std::string>{Name, Name}));
}

// A thread that ends when told to.
class Idle : public TThread {
public:
    // The thread starts as soon as it is constructed.
    Idle() { Start(); }
    // Stops the thread and waits for it to end, so a stack instance cannot outlive its thread.
    ~Idle() override { StopAndWait(); }

private:
    // Polls the stop request every 2 ms.
    void Execute() override {
        while (!Terminated()) Sleep(2);
    }
};

TEST(ThreadRegistry, FindsThreadsByNameAndPassesOverNameEntries) {
    // Must succeed before the registry is used.
    ASSERT_TRUE(InitSynchronizeWindow());
    TTaskThreadRegistry reg;
    // Adds an entry with a name and no thread, at index 0.
    reg.RegisterTaskName("Backup");
    EXPECT_EQ(reg.FindTaskThread("Backup"), -1) << "a late question alone starts no run";
    // Index 0 is the entry without a thread, so there is nothing to stop and the call returns
    // false.
    EXPECT_FALSE(reg.TerminateTaskThread(0));
    auto* first = new Idle;
    auto* second = new Idle;
    // The registry takes ownership; first and second stay as raw pointers only for the checks
    // below.
    reg.RegisterTaskThread("Backup", std::unique_ptr<TThread>(first));
    reg.RegisterTaskThread("Mail", std::unique_ptr<TThread>(second));
    // With one thread named "Backup" in any case, a search in another case finds it at index 1.
    EXPECT_EQ(reg.FindTaskThread("BACKUP"), 1);
    EXPECT_EQ(reg.FindTaskThread("mail"), 2);
    // Runs of two tasks whose names differ only in case: each is found by its own name, and a
    // name in a third case finds neither.
    auto* lower = new Idle;
    reg.RegisterTaskThread("backup", std::unique_ptr<TThread>(lower));
    // Once two names differ only in case, the exact case wins and a third case matches neither.
    EXPECT_EQ(reg.FindTaskThread("backup"), 3);
    EXPECT_EQ(reg.FindTaskThread("Backup"), 1);
    EXPECT_EQ(reg.FindTaskThread("BACKUP"), -1);
    // Stops the lower-case run; once it has ended, BACKUP finds index 1 again.
    reg.TerminateTaskThread(3);
    lower->WaitFor();
    EXPECT_EQ(reg.FindTaskThread("BACKUP"), 1) << "a finished run is passed over";

    Idle stranger;
    // A thread that was never registered gives null and leaves the count unchanged.
    EXPECT_EQ(reg.RemoveTaskThread(&stranger), nullptr);
    // The entry without a thread plus three threads, one of them finished but not yet reaped.
    EXPECT_EQ(reg.Count(), 4);

    // Off the GUI thread the registry refuses.
    std::atomic<bool> refused{false};
    // The registry throws EThread when it is called off the GUI thread, and the call has no
    // effect.
    std::thread other([&] {
        try {
            reg.TerminateTaskThread(1);
        } catch (const EThread&) {
            refused = true;
        }
    });
    other.join();
    EXPECT_TRUE(refused);
    EXPECT_FALSE(first->Terminated());

    // Finished threads side by side all go; the name entry stays.
    reg.TerminateTaskThread(1);
    reg.TerminateTaskThread(2);
    first->WaitFor();
    second->WaitFor();
    // The first reap removes every finished thread, so the second one finds nothing left.
    EXPECT_TRUE(reg.ReapFinishedThreads());
    EXPECT_FALSE(reg.ReapFinishedThreads());
    // Only the entry without a thread survives, holding no thread.
    ASSERT_EQ(reg.Count(), 1);
    EXPECT_EQ(std::string(reg.NameAt(0)), "Backup");
    EXPECT_EQ(reg.ThreadAt(0), nullptr);
}

TEST(ThreadRegistry, AStopFindsTheRunThatIsStillGoingNotOneWaitingToBeReaped) {
    // A task ended and was started again before the poll timer reaped its first thread: a stop
    // by name must reach the new run.
    ASSERT_TRUE(InitSynchronizeWindow());
    TTaskThreadRegistry reg;
    auto* ended = new Idle;
    auto* running = new Idle;
    // Two threads under one name; the first ends before any reap.
    reg.RegisterTaskThread("Backup", std::unique_ptr<TThread>(ended));
    reg.RegisterTaskThread("Backup", std::unique_ptr<TThread>(running));
    ended->Terminate();
    ended->WaitFor();
    // The finished thread at index 0 is passed over, and the search finds the run that is still
    // going.
    ASSERT_EQ(reg.FindTaskThread("backup"), 1);
    ASSERT_TRUE(reg.TerminateTaskThread(reg.FindTaskThread("backup")));
    EXPECT_TRUE(running->Terminated());
    running->WaitFor();
    EXPECT_EQ(reg.FindTaskThread("Backup"), -1);
    // Both finished threads are reaped together.
    EXPECT_TRUE(reg.ReapFinishedThreads());
}

}  // namespace
