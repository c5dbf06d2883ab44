// The timer trigger on a real task file, the real task-file lock and the real runs
// (TVTask::Run, the running-thread registry, the interpreter's threads), with the clock and the
// message boxes in the test's hands; and the poll timer's handling of a change flag.
#include "launcher/MainForm.h"
#include "launcher/TimerTrigger.h"

#include "InterpreterHost.h"
#include "RefusalHook.h"
#include "classlib/DateTime.h"
#include "classlib/FileIO.h"
#include "classlib/Services.h"
#include "classlib/Thread.h"
#include "taskmodel/Preferences.h"
#include "taskmodel/TaskFileLock.h"
#include "taskmodel/TaskList.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <string>
#include <vector>

namespace {

const char LateQuestion[] = "This task is late.  Would you like to launch it anyway?";

class ScriptedBoxes : public IMessageBoxService {
public:
    int Show(const AnsiString& text, const AnsiString& caption, unsigned flags) override {
        Asked.push_back(caption);
        EXPECT_EQ(text, LateQuestion);
        EXPECT_EQ(flags, unsigned(mbYesNo | mbIconQuestion));
        return Answer ? Answer(caption) : idNo;
    }
    std::function<int(const std::string& caption)> Answer;
    std::vector<std::string> Asked;
};

struct TaskRow {
    std::string Name;
    int DueSeconds;  // after the test's start time T (the file keeps whole seconds)
    int Options = 8;
    int Repeat = 1;
    int IntervalSeconds = 60;
    std::vector<std::string> Steps = {"REM: test"};
};

class TimerTrigger : public ::testing::Test {
protected:
    void SetUp() override {
        // This thread plays the launcher's GUI thread (the running-thread registry's); the
        // host gives it the synchronize window, a log file and a stand-in administrator.
        Host.reset(new InterpreterHost(0));
        char dir[MAX_PATH];
        GetTempPathA(sizeof dir, dir);
        File = std::string(dir) + "tv_trigger_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
               ".tvd";
        T = EncodeDate(2024, 3, 7) + EncodeTime(10, 0, 0, 0);
        SetClock(0);
        // Read by the runs' threads too (their log stamps).
        SetNowHook([this] { return TDateTime(Clock.load()); });
        SetMessageBoxService(&Boxes);
        TVPreferences::ClearFileLock();
        TVPreferences::SetFlag(ChangeFlag::TaskvaneChange, false);
        TVPreferences::ClearRunningMarks();
        List.FileName = File;
        Trigger.SetScanTime(1000);
        Trigger.SetLogger(&Host->Logger);
    }
    void TearDown() override {
        Trigger.ToggleEnable(false);
        EXPECT_TRUE(Host->WaitUntilReaped());
        Host.reset();
        SetMessageBoxService(nullptr);
        SetNowHook(nullptr);
        TVPreferences::ClearFileLock();
        TVPreferences::ClearRunningMarks();
        fileio::Remove(File);
        fileio::Remove(fileio::ExtractFilePath(File) + "~" + fileio::ExtractFileName(File));
    }

    void SetClock(double seconds) { Clock = double(T + seconds * OneSecond); }
    TDateTime At(double seconds) const { return T + seconds * OneSecond; }

    void WriteTasks(const std::vector<TaskRow>& rows) {
        TVTaskList out(File);
        for (const TaskRow& s : rows) {
            TVTaskPtr t = out.Add();
            t->Name = s.Name;
            t->NextRun = At(s.DueSeconds);
            t->Repeat = s.Repeat;
            t->Interval = s.IntervalSeconds;
            t->FrequencyUnit = fuSeconds;
            t->Active = true;
            t->ScheduleOptions = s.Options;
            t->TriggerBits = 1;
            for (const std::string& step : s.Steps) t->Steps.Add(step);
        }
        ASSERT_TRUE(out.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    }
    // Reloads the list as the launcher does, and tells the trigger.
    void Load() {
        List.Clear();
        List.LoadTasks(TVTaskList::LoadMode::Replace, fileio::ReadWait());
        Trigger.SetTaskList(&List);
    }
    // Next-run times in the file, in seconds after T.
    std::map<std::string, double> FileNextRuns() {
        TVTaskList in(File);
        in.LoadTasks(TVTaskList::LoadMode::Append, fileio::ReadWait());
        std::map<std::string, double> out;
        for (int i = 0; i < in.Count(); ++i)
            out[in.GetTask(i)->Name] =
                double(DateTimeToMSecs(in.GetTask(i)->NextRun) - DateTimeToMSecs(T)) / 1000.0;
        return out;
    }
    // A task as the file holds it now.
    TVTaskPtr FileTask(const std::string& name) {
        TVTaskList in(File);
        in.LoadTasks(TVTaskList::LoadMode::Append, fileio::ReadWait());
        const int index = in.IndexOfName(name);
        return index >= 0 ? in.GetTask(index) : nullptr;
    }
    // A scan, once the runs started so far have ended, as they have between the launcher's
    // ticks (their ends need this thread's messages): a run still going holds its task back.
    // The scan's moves are saved by the trigger's saver thread: waited for (unless it pauses
    // after a refused save) and taken, as the next scan would.
    void ScanAt(double seconds) {
        EXPECT_TRUE(Host->Pump(60000, [] { return !AnyRunGoing(); })) << "the runs end";
        SetClock(seconds);
        Trigger.ScanForTasks();
        EXPECT_TRUE(Host->Pump(60000, [&] { return !Trigger.Saving(); })) << "the save ends";
        Trigger.TakeSaveOutcomes();
    }
    // Waits until every move is saved: after a refused save the saver pauses before it tries
    // again, longer each time.
    bool WaitSaved() {
        return Host->Pump(60000, [&] {
            Trigger.TakeSaveOutcomes();
            return Trigger.PendingSaves() == 0;
        });
    }
    static bool AnyRunGoing() {
        for (int i = 0; i < TaskThreads().Count(); ++i)
            if (TaskThreads().ThreadAt(i) && !TaskThreads().ThreadAt(i)->Finished()) return true;
        return false;
    }
    // The names of the runs started so far, in order: the registry's thread entries (the
    // test reaps none before its end).
    std::vector<std::string> Runs() const {
        std::vector<std::string> out;
        for (int i = 0; i < TaskThreads().Count(); ++i)
            if (TaskThreads().ThreadAt(i)) out.push_back(TaskThreads().NameAt(i));
        return out;
    }
    TVTaskInterpreter* RunOf(const std::string& name) const {
        for (int i = 0; i < TaskThreads().Count(); ++i)
            if (TaskThreads().ThreadAt(i) && TaskThreads().NameAt(i) == name)
                return dynamic_cast<TVTaskInterpreter*>(TaskThreads().ThreadAt(i));
        return nullptr;
    }

    std::unique_ptr<InterpreterHost> Host;
    std::string File;
    TDateTime T;
    std::atomic<double> Clock{0};
    ScriptedBoxes Boxes;
    TVTaskList List;
    TTVTimerTrigger Trigger{nullptr};
};

using Names = std::vector<std::string>;

// Another program reads the task file and keeps it open without sharing write or delete: the
// launcher's moves cannot be saved while it does, but every program can still read the file.
class HeldFile {
public:
    explicit HeldFile(const std::string& file)
        : FHandle(CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {
        EXPECT_NE(FHandle, INVALID_HANDLE_VALUE);
    }
    ~HeldFile() { Close(); }
    void Close() {
        if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
        FHandle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE FHandle;
};

TEST_F(TimerTrigger, LateTasksFollowOnePolicyAndAllMoveOn) {
    const int hourAgo = -3600;
    WriteTasks({
        {"RunNow", hourAgo, 1 | 8},
        {"Skip", hourAgo, 2 | 8},
        {"NoPolicy", hourAgo, 8},
        {"AskYes", hourAgo, 4 | 8},
        {"AskNo", hourAgo, 4 | 8},
        {"AskAndRunNo", hourAgo, 4 | 1 | 8},
        {"AskAndRunYes", hourAgo, 4 | 1 | 8},
    });
    Load();
    Boxes.Answer = [](const std::string& caption) {
        // The mark is written while the question is open.
        EXPECT_TRUE(TVPreferences::IsTaskRunning(caption)) << caption;
        return caption == "AskYes" || caption == "AskAndRunYes" ? idYes : idNo;
    };
    Trigger.ToggleEnable(true);
    // One question a scan: the launcher's next tick, inside the box's loop, asks the next.
    for (double at : {0.5, 0.6, 0.7, 0.8}) ScanAt(at);
    EXPECT_EQ(Runs(), (Names{"RunNow", "AskYes", "AskAndRunYes"}));
    EXPECT_EQ(Boxes.Asked, (Names{"AskYes", "AskNo", "AskAndRunNo", "AskAndRunYes"}));
    for (const auto& [name, next] : FileNextRuns()) EXPECT_GT(next, 0.5) << name << " moved on in the file";
    EXPECT_FALSE(TVPreferences::IsTaskRunning("AskNo"));
    EXPECT_TRUE(TVPreferences::GetFlag(ChangeFlag::TaskvaneChange));
    EXPECT_EQ(Trigger.PendingSaves(), 0);

    ScanAt(1.5);
    EXPECT_EQ(Runs().size(), 3u) << "nothing is due any more";
    EXPECT_EQ(Boxes.Asked.size(), 4u);
}

TEST_F(TimerTrigger, ATickThatComesLateDoesNotMakeATaskLate) {
    WriteTasks({
        {"DueBeforeStart", -10, 2 | 8},    // late: skipped, but moved on
        {"DueBetweenScans", 2, 2 | 8},     // on time, though the next tick is 3 s late
        {"NoRescheduleBits", 2, 0, 1, 5},  // moves on from its next run all the same
    });
    Load();
    Trigger.ToggleEnable(true);
    ScanAt(1);
    EXPECT_TRUE(Runs().empty());
    ScanAt(5);
    EXPECT_EQ(Runs(), (Names{"DueBetweenScans", "NoRescheduleBits"}));
    EXPECT_EQ(FileNextRuns()["NoRescheduleBits"], 7);
    EXPECT_GT(FileNextRuns()["DueBeforeStart"], 5);
    ScanAt(6);
    EXPECT_EQ(Runs().size(), 2u) << "a task without rescheduling bits is not due on every tick";
}

TEST_F(TimerTrigger, TasksMissedWhileSwitchedOffAreLateButAReloadMissesNothing) {
    WriteTasks({{"DuringReload", 2, 2 | 8}, {"DuringOff", 10, 2 | 8}});
    Load();
    Trigger.ToggleEnable(true);
    ScanAt(1);
    // Off and on again around a reload.
    SetClock(1.2);
    Trigger.ToggleEnable(false);
    Trigger.ToggleEnable(true);
    ScanAt(4);
    EXPECT_EQ(Runs(), Names{"DuringReload"});
    // Processing off for a while.
    SetClock(5);
    Trigger.ToggleEnable(false);
    SetClock(30);
    Trigger.ToggleEnable(true);
    ScanAt(31);
    EXPECT_EQ(Runs(), Names{"DuringReload"}) << "missed while off: late, and skipped";
    EXPECT_GT(FileNextRuns()["DuringOff"], 31);
}

TEST_F(TimerTrigger, AMoveThatCannotBeSavedIsKeptInMemoryAndSavedLater) {
    WriteTasks({{"Minute", 1, 1 | 8, 1, 60}});  // a late Minute would run at once
    Load();
    HeldFile reader(File);
    Trigger.ToggleEnable(true);
    ScanAt(2);
    EXPECT_EQ(Runs(), Names{"Minute"});
    EXPECT_EQ(Trigger.PendingSaves(), 1);
    EXPECT_EQ(FileNextRuns()["Minute"], 1) << "the file is not replaced while it is held";
    ScanAt(3);
    // A reload from the file meanwhile brings the old due time back into the list.
    Load();
    ScanAt(4);
    EXPECT_EQ(Runs(), Names{"Minute"}) << "run once for its due time";
    reader.Close();
    ScanAt(5);
    EXPECT_TRUE(WaitSaved());
    EXPECT_EQ(FileNextRuns()["Minute"], 61);
    EXPECT_TRUE(TVPreferences::GetFlag(ChangeFlag::TaskvaneChange));
}

TEST_F(TimerTrigger, AnOpenQuestionIsNotAskedAgainEvenAfterAReload) {
    WriteTasks({{"Asked", -3600, 4 | 8}});
    Load();
    int depth = 0;
    Boxes.Answer = [&](const std::string&) {
        if (depth++ == 0) {
            // Ticks and reloads go on while the box is open.
            Load();
            ScanAt(1);
            ScanAt(2);
        }
        return idNo;
    };
    Trigger.ToggleEnable(true);
    ScanAt(0.5);
    EXPECT_EQ(Boxes.Asked, Names{"Asked"});
    EXPECT_TRUE(Runs().empty());
    EXPECT_GT(FileNextRuns()["Asked"], 2);
}

TEST_F(TimerTrigger, ATaskDeletedWhileItsMoveWaitsLeavesNothingToSave) {
    WriteTasks({{"Deleted", 1}, {"Kept", 100}});
    Load();
    HeldFile reader(File);
    Trigger.ToggleEnable(true);
    ScanAt(2);
    EXPECT_EQ(Runs(), Names{"Deleted"});
    EXPECT_EQ(Trigger.PendingSaves(), 1);
    // The reader lets go, and the other program deletes the task.
    reader.Close();
    TVTaskList other(File);
    ASSERT_EQ(other.LockTaskFile(1), 1);
    other.Remove(other.GetTask(other.IndexOfName("Deleted")));
    ASSERT_TRUE(other.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    other.UnlockTaskFile();
    ScanAt(3);
    EXPECT_TRUE(WaitSaved());
    EXPECT_EQ(FileNextRuns(), (std::map<std::string, double>{{"Kept", 100}}));
    // The move that found no task is said, not dropped without a word.
    EXPECT_TRUE(Host->Collect("Deleted").Logged(
        "The next run after the run due at " + DateTimeToStr(At(1)) +
        " was not saved: the task file no longer holds the task by that name and due time (renamed, deleted or "
        "rescheduled meanwhile)."));
}

// A save that stays pending (the lock is another program's, or the file cannot be read) across
// several due times: the task runs once per due time, not on every tick, and the file gets the
// last move once it can.
TEST_F(TimerTrigger, ASavePendingAcrossDueTimesRunsTheTaskOncePerDueTime) {
    enum class Block { Held, Damaged };
    for (Block block : {Block::Held, Block::Damaged}) {
        SCOPED_TRACE(block == Block::Held ? "held" : "damaged");
        // Each case later than the one before: the trigger's clock never goes back.
        const int base = block == Block::Held ? 0 : 100;
        const int runsBefore = static_cast<int>(Runs().size());
        WriteTasks({{"Every3", base + 1, 8, 1, 3}});
        Load();
        std::string good;
        ASSERT_TRUE(fileio::ReadAll(File, good, nullptr, fileio::ReadWait()));
        std::unique_ptr<HeldFile> reader;
        if (block == Block::Held)
            reader.reset(new HeldFile(File));
        else
            ASSERT_TRUE(fileio::WriteAllDurable(File, "__TVTLST__\r\nEvery3\r\nnot a date\r\n"));
        SetClock(base);
        Trigger.ToggleEnable(true);
        for (int second = 2; second <= 12; ++second) {
            ScanAt(base + second + 0.5);
            // A reload from the file meanwhile changes nothing (a damaged file is not reloaded:
            // the launcher goes on with the list in hand).
            if (second == 6 && block == Block::Held) Load();
        }
        // Due at 1, 4, 7 and 10.
        EXPECT_EQ(static_cast<int>(Runs().size()) - runsBefore, 4);
        EXPECT_EQ(Trigger.PendingSaves(), 1);
        if (block == Block::Held)
            reader.reset();
        else
            ASSERT_TRUE(fileio::WriteAllDurable(File, good));
        ScanAt(base + 12.7);
        EXPECT_TRUE(WaitSaved());
        EXPECT_EQ(FileNextRuns()["Every3"], base + 13);
        // Off until the next case, which comes on at its own time: a trigger left on across the
        // clock's jump would take it for a launcher that could not tick, and its due times as late.
        Trigger.ToggleEnable(false);
    }
}

// A file that refuses the saves (read-only) is tried on every scan but told once when it
// begins and once when it can be written again; the moves reach it then.
TEST_F(TimerTrigger, AReadOnlyTaskFileIsToldOnceAndOnceWhenWritableAgain) {
    WriteTasks({{"Every2", 1, 8, 1, 2}});
    Load();
    ASSERT_TRUE(SetFileAttributesA(File.c_str(), FILE_ATTRIBUTE_READONLY));
    Trigger.ToggleEnable(true);
    for (int second = 2; second <= 20; ++second) ScanAt(second + 0.5);
    EXPECT_EQ(Trigger.PendingSaves(), 1);
    ASSERT_TRUE(SetFileAttributesA(File.c_str(), FILE_ATTRIBUTE_NORMAL));
    ScanAt(21.5);
    EXPECT_TRUE(WaitSaved());
    EXPECT_EQ(FileNextRuns()["Every2"], 23);
    // And again, a second time.
    ASSERT_TRUE(SetFileAttributesA(File.c_str(), FILE_ATTRIBUTE_READONLY));
    for (int second = 22; second <= 26; ++second) ScanAt(second + 0.5);
    ASSERT_TRUE(SetFileAttributesA(File.c_str(), FILE_ATTRIBUTE_NORMAL));
    ScanAt(27.5);
    EXPECT_TRUE(WaitSaved());
    ASSERT_TRUE(Host->WaitUntilReaped());
    const HostResult r = Host->Collect("");
    int refused = 0, writable = 0, notSaved = 0;
    for (const std::string& line : r.Log) {
        refused += line.compare(0, 4, "(!) ") == 0;
        writable += line == "The task file \"" + File + "\" can be written again; the next runs were saved.";
        notSaved += line.find("Could not save the next run") != std::string::npos;
    }
    EXPECT_EQ(refused, 2) << "said when it begins, each time";
    EXPECT_EQ(writable, 2);
    EXPECT_EQ(notSaved, 2) << "the move that waits is told once";
}

// The GUI thread takes the lock with one look and comes back on the next scan: a scan with a
// save waiting for another program's lock does not sleep.
TEST_F(TimerTrigger, AScanDoesNotWaitForALockHeldElsewhere) {
    WriteTasks({{"Due", 1}});
    Load();
    TVTaskList other(File);
    ASSERT_EQ(other.LockTaskFile(1), 1);
    Trigger.ToggleEnable(true);
    {
        std::vector<int> looks;  // each look at the taken lock, by its number within its call
        RefusalHookScope hook([&](const char* what, int look, auto&&...) {
            if (std::string(what) == "lock") looks.push_back(look);
        });
        for (double at : {2.0, 3.0, 4.0}) {
            SCOPED_TRACE(at);
            looks.clear();
            ScanAt(at);
            EXPECT_EQ(looks, std::vector<int>{1}) << "one look per scan, never a second after a pause";
        }
    }
    // The runs are decided under the lock: the due task waits for it, and is not late for the
    // wait (a late Due would be skipped).
    EXPECT_TRUE(Runs().empty());
    other.UnlockTaskFile();
    ScanAt(5);
    EXPECT_EQ(Runs(), Names{"Due"});
    EXPECT_EQ(FileNextRuns()["Due"], 61);
}

// The moves are saved on the trigger's own thread, never on the window's: while a reader holds
// the file for a while with a task due every second, the window's thread neither reads nor
// moves the file, and the saver does not write the file beside it again at every scan but
// pauses longer after each refusal; once the reader lets go the last move reaches the file.
TEST_F(TimerTrigger, TheSaverLeavesTheWindowThreadAndBacksOffWhileAReaderHoldsTheFile) {
    WriteTasks({{"Every1", 1, 8, 1, 1}});
    Load();
    const DWORD window = GetCurrentThreadId();
    std::atomic<int> onWindow{0}, moves{0};
    {
        RefusalHookScope hook([&](const char* what, auto&&...) {
            // The window's thread may find the lock the saver's (one look); never the file.
            if (GetCurrentThreadId() == window && std::string(what) != "lock") ++onWindow;
            if (std::string(what) == "move") ++moves;
        });
        HeldFile reader(File);
        Trigger.ToggleEnable(true);
        // Twenty scans a tenth of a second apart in real time: the saver's pauses are its own.
        for (int second = 2; second <= 21; ++second) {
            ScanAt(second + 0.5);
            Host->Pump(100);
        }
        EXPECT_EQ(Runs().size(), 20u);
        EXPECT_EQ(Trigger.PendingSaves(), 1);
        reader.Close();
        EXPECT_TRUE(WaitSaved());
    }
    EXPECT_EQ(onWindow.load(), 0) << "the window's thread met the held file";
    EXPECT_GE(moves.load(), 1);
    EXPECT_LT(moves.load(), 10) << "a refused move is not tried again at every scan";
    EXPECT_EQ(FileNextRuns()["Every1"], 22);
    EXPECT_TRUE(TVPreferences::GetFlag(ChangeFlag::TaskvaneChange));
}

// The administrator renames a task under the lock and raises its change flag, just before the
// task's due second or while the scan waits for the lock: the scan reloads the list under the
// lock before it runs anything, so the task runs once, under its new name, and its move reaches
// the file.
TEST_F(TimerTrigger, ATaskRenamedJustBeforeItsDueSecondRunsOnceUnderItsNewName) {
    const struct {
        const char* Case;
        bool LockHeldAtDue;  // the administrator still saves when the task falls due
    } cases[] = {{"saved before the due second", false}, {"saved while the scan waits", true}};
    int base = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        const size_t runsBefore = Runs().size();
        WriteTasks({{"Old", base + 1, 1 | 8, 1, 60}});
        Load();
        int reloads = 0;
        Trigger.SetOnReload([&] {
            ++reloads;
            List.LoadTasks(TVTaskList::LoadMode::Replace, fileio::ReadWait());
            Trigger.SetTaskList(&List);
            return true;
        });
        TVPreferences::SetFlag(ChangeFlag::SettingsChange, false);
        SetClock(base);
        Trigger.ToggleEnable(true);
        ScanAt(base + 0.5);
        TVTaskList admin(File);
        ASSERT_EQ(admin.LockTaskFile(1), 1);
        admin.GetTask(admin.IndexOfName("Old"))->Name = "New";
        ASSERT_TRUE(admin.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
        TVPreferences::SetFlag(ChangeFlag::SettingsChange, true);
        if (c.LockHeldAtDue) ScanAt(base + 1.5);
        admin.UnlockTaskFile();
        for (double at : {2.5, 3.5, 4.5}) ScanAt(base + at);
        const Names all = Runs();
        const Names runs(all.begin() + static_cast<long>(runsBefore), all.end());
        EXPECT_EQ(runs, Names{"New"});
        EXPECT_EQ(reloads, 1);
        EXPECT_FALSE(TVPreferences::GetFlag(ChangeFlag::SettingsChange));
        EXPECT_EQ(FileNextRuns(), (std::map<std::string, double>{{"New", base + 61}}));
        Trigger.ToggleEnable(false);
        Trigger.SetOnReload({});
        base += 100;
    }
}

// The move of a run writes the next run and nothing else the other program may have changed
// meanwhile; Active only when the run itself ended the task.
TEST_F(TimerTrigger, AMoveKeepsWhatTheAdministratorSavedMeanwhile) {
    WriteTasks({
        {"SwitchedOff", 1},
        {"Described", 1},
        {"Once", 1, 8, 0},
        {"OffAfterRun", 1, 8 | 32},
    });
    Load();
    HeldFile reader(File);  // the moves wait
    Trigger.ToggleEnable(true);
    ScanAt(2);
    EXPECT_EQ(Runs(), (Names{"SwitchedOff", "Described", "Once", "OffAfterRun"}));
    ASSERT_EQ(Trigger.PendingSaves(), 4);
    reader.Close();
    TVTaskList admin(File);
    ASSERT_EQ(admin.LockTaskFile(1), 1);  // and the administrator saves first
    admin.GetTask(admin.IndexOfName("SwitchedOff"))->Active = false;
    TVTask& described = *admin.GetTask(admin.IndexOfName("Described"));
    described.Details.Add("Written by the administrator");
    described.Hotkey = "%f5";
    ASSERT_TRUE(admin.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    admin.UnlockTaskFile();

    ScanAt(3);
    ASSERT_TRUE(WaitSaved());
    Load();  // as the launcher does on the administrator's change flag
    const TVTaskPtr off = FileTask("SwitchedOff");
    EXPECT_FALSE(off->Active) << "the user's switch stands";
    EXPECT_EQ(DateTimeToMSecs(off->NextRun), DateTimeToMSecs(At(61)));
    const TVTaskPtr kept = FileTask("Described");
    EXPECT_TRUE(kept->Active);
    EXPECT_EQ(kept->Details.Text(), "Written by the administrator\r\n");
    EXPECT_EQ(kept->Hotkey, "%f5");
    EXPECT_FALSE(FileTask("Once")->Active) << "a run that ends a one-time task switches it off";
    EXPECT_FALSE(FileTask("OffAfterRun")->Active);
    ScanAt(62);
    EXPECT_EQ(Runs(), (Names{"SwitchedOff", "Described", "Once", "OffAfterRun", "Described"}))
        << "the task the user switched off runs no more";
}

// The administrator switches tasks on and off with its own edit call while the launcher runs
// them and saves their moves: every switch it saved is in the file at the end.
TEST_F(TimerTrigger, TheAdministratorsSwitchesSurviveTheLaunchersSaves) {
    const std::vector<std::string> names = {"A", "B", "C", "D", "E"};
    std::vector<TaskRow> rows;
    for (const std::string& n : names) rows.push_back({n, 1, 8, 1, 1});
    WriteTasks(rows);
    Load();
    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    std::map<std::string, int> switches;
    std::thread administrator([&] {
        TVTaskList adminList(File);
        for (int i = 0; !stop; ++i) {
            const std::string name = names[i % names.size()];
            if (EditTask(adminList, name, 1, ChangeFlag::SettingsChange, LockWait::Patient, [](TVTask& t) { t.Active = !t.Active; })) {
                ++switches[name];
                ++made;
            }
            Sleep(3);
        }
    });
    Trigger.ToggleEnable(true);
    // At least a minute of ticks, and more on a busy machine until the administrator has had
    // its share of saves between them.
    int second = 2;
    for (; second < 60 || (made < 25 && second < 3000); ++second) {
        ScanAt(second + 0.5);
        Sleep(15);  // the launcher's time between ticks, in which the administrator saves
        // The launcher's poll timer follows the administrator's change flag.
        if (TVPreferences::GetFlag(ChangeFlag::SettingsChange)) {
            TVPreferences::SetFlag(ChangeFlag::SettingsChange, false);
            Load();
        }
    }
    stop = true;
    administrator.join();
    ScanAt(second + 1);
    EXPECT_TRUE(WaitSaved());
    int total = 0;
    for (const std::string& n : names) {
        total += switches[n];
        EXPECT_EQ(FileTask(n)->Active, switches[n] % 2 == 0) << n << " switched " << switches[n] << " times";
    }
    EXPECT_GT(total, 20) << "the administrator got its saves in";
}

// A task runs once at a time: its due times that come while a run of it goes on (started by
// hand here, as by the administrator's Run) are moved on as if it had run, each with one line,
// whatever the late policy would do; the other tasks run.
TEST_F(TimerTrigger, ADueTimeInsideARunOfTheSameTaskIsSkippedWithOneLine) {
    const std::vector<std::string> pause = {"PAUSE: 30 seconds"};
    WriteTasks({
        {"Long", 1, 8, 1, 1, pause},
        {"LateAsk", -10, 4 | 8, 1, 60, pause},
        {"LateRun", -10, 1 | 8, 1, 60, pause},
        {"Other", 1},
    });
    Load();
    Boxes.Answer = [](const std::string&) { return idYes; };
    for (const char* name : {"Long", "LateAsk", "LateRun"}) List.GetTask(List.IndexOfName(name))->Run(&Host->Logger);
    Trigger.ToggleEnable(true);
    // The runs go on: this thread does not let them end until it pumps.
    for (double at : {1.5, 2.5}) {
        SetClock(at);
        Trigger.ScanForTasks();
    }
    EXPECT_EQ(Runs(), (Names{"Long", "LateAsk", "LateRun", "Other"}));
    EXPECT_EQ(Boxes.Asked, Names{}) << "nothing to ask while the run goes on";
    EXPECT_TRUE(WaitSaved());
    EXPECT_EQ(FileNextRuns()["Long"], 3) << "moved on as if it had run";
    EXPECT_EQ(FileNextRuns()["LateAsk"], 50);

    const auto stopAll = [] {
        for (int i = 0; i < TaskThreads().Count(); ++i)
            if (TaskThreads().ThreadAt(i)) TaskThreads().TerminateTaskThread(i);
    };
    stopAll();
    ScanAt(3.5);
    const Names runs = Runs();
    EXPECT_EQ(std::count(runs.begin(), runs.end(), "Long"), 2) << "runs again once its run has ended";
    stopAll();
    ASSERT_TRUE(Host->WaitUntilReaped());
    const HostResult r = Host->Collect("");
    for (const char* line : {"Long::Still running; the run due at 10:00:01 AM was skipped.",
                             "Long::Still running; the run due at 10:00:02 AM was skipped.",
                             "LateAsk::Still running; the run due at 9:59:50 AM was skipped.",
                             "LateRun::Still running; the run due at 9:59:50 AM was skipped."})
        EXPECT_TRUE(r.Logged(line)) << line;
    int skipped = 0;
    for (const std::string& line : r.Log) skipped += line.find("Still running") != std::string::npos;
    EXPECT_EQ(skipped, 4) << "one line per due time skipped";
}

// Every run owns its task: the task the late question was about stays alive for its run after
// a reload dropped it (deleted while the question was open), and a task that no shared pointer
// owns cannot be run at all.
TEST_F(TimerTrigger, ARunOwnsItsTaskWhenTheListDropsIt) {
    WriteTasks({{"Deleted", -3600, 4 | 8}, {"Kept", 100}});
    Load();
    std::weak_ptr<TVTask> asked = List.GetTask(0);
    Boxes.Answer = [&](const std::string&) {
        WriteTasks({{"Kept", 100}});
        Load();
        return idYes;
    };
    Trigger.ToggleEnable(true);
    ScanAt(0.5);
    ASSERT_EQ(Runs(), Names{"Deleted"});
    EXPECT_EQ(List.IndexOfName("Deleted"), -1);
    ASSERT_FALSE(asked.expired()) << "the run holds the task it runs";
    EXPECT_EQ(RunOf("Deleted")->GetTask(), asked.lock());
    ASSERT_TRUE(Host->WaitUntilReaped());
    EXPECT_TRUE(asked.expired()) << "and lets it go when it is freed";
    EXPECT_TRUE(Host->Collect("Deleted").Logged("Task Started"));

    TVTask loose;
    loose.Name = "Loose";
    EXPECT_THROW(loose.Run(&Host->Logger), std::bad_weak_ptr);
}

// The run takes its copy of the task on the calling thread: what the GUI thread changes on the
// task after Run has returned does not reach the run.
TEST_F(TimerTrigger, ARunWorksOnTheTaskAsItWasWhenStarted) {
    auto task = std::make_shared<TVTask>();
    task->Name = "Copied";
    task->Steps.Add("NOSUCHSTEP: first");
    ASSERT_TRUE(task->Run(&Host->Logger));
    task->Steps.Clear();
    task->Steps.Add("NOSUCHSTEP: second");
    task->NextRun = At(60);
    task->Active = true;
    ASSERT_TRUE(Host->WaitUntilReaped());
    const HostResult r = Host->Collect("Copied");
    EXPECT_TRUE(r.Logged("NOSUCHSTEP: first"));
    EXPECT_FALSE(r.Logged("NOSUCHSTEP: second"));
    EXPECT_FALSE(task->Executing);
}

TEST(FollowChangeFlag, ClearsTheFlagFirstAndRaisesItAgainWhenTheWorkFails) {
    struct Case {
        const char* what;
        bool raised;
        bool works;
        bool raisedMeanwhile;  // the other program raises it while the work runs
        bool called, after;
    } cases[] = {
        {"not raised", false, true, false, false, false},
        {"raised, works", true, true, false, true, false},
        {"raised, fails", true, false, false, true, true},
        {"raised again meanwhile", true, true, true, true, true},
    };
    for (const Case& c : cases) {
        TVPreferences::SetFlag(ChangeFlag::SettingsChange, c.raised);
        bool called = false;
        FollowChangeFlag(ChangeFlag::SettingsChange, [&] {
            called = true;
            EXPECT_FALSE(TVPreferences::GetFlag(ChangeFlag::SettingsChange)) << c.what;
            if (c.raisedMeanwhile) TVPreferences::SetFlag(ChangeFlag::SettingsChange, true);
            return c.works;
        });
        EXPECT_EQ(called, c.called) << c.what;
        EXPECT_EQ(TVPreferences::GetFlag(ChangeFlag::SettingsChange), c.after) << c.what;
    }
    TVPreferences::SetFlag(ChangeFlag::SettingsChange, false);
}

}  // namespace
