#include "launcher/TimerTrigger.h"

#include "classlib/ExceptionHandler.h"
#include "classlib/Services.h"
#include "classlib/Thread.h"
#include "interpreter/TaskThreadRegistry.h"
#include "launcher/LauncherRules.h"
#include "launcher/TaskStart.h"
#include "taskmodel/Logger.h"
#include "taskmodel/Preferences.h"
#include "taskmodel/TaskFileLock.h"
#include "taskmodel/TaskList.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

// The file keeps whole seconds.
int64_t DueMs(const TVTask& t) { return DateTimeToMSecs(DropMilliseconds(t.NextRun)); }

bool IsScheduled(const TVTask& t) { return t.Active && (t.TriggerBits & 1); }

}  // namespace

TTVTimerTrigger::TTVTimerTrigger(TComponent* owner) : TComponent(owner), FTimer(new TTimer(this)) {
    FTimer->SetEnabled(false);
    FTimer->SetOnTimer([this] { CheckTasks(); });
}

void TTVTimerTrigger::ToggleEnable(bool on) {
    const int64_t now = DateTimeToMSecs(Now());
    if (on) {
        if (!FActive) {
            // Tasks that fell due while the trigger was off for longer than a scan period were
            // missed, and count as late; a short switch off and on misses nothing.
            const int64_t period = std::max(FScanTime, 1000);
            if (FPreviousScanMs == 0 || now - FOffSinceMs > period) FPreviousScanMs = now;
        }
        FActive = true;
        // Both leave a running timer alone unless the value changes.
        FTimer->SetInterval(FScanTime > 0 ? static_cast<unsigned>(FScanTime) : 0);
        FTimer->SetEnabled(true);
    } else {
        if (FActive) FOffSinceMs = now;
        FActive = false;
        FTimer->SetEnabled(false);
    }
}

void TTVTimerTrigger::SystemResumed() { FResumed = true; }

void TTVTimerTrigger::SetScanTime(int ms) {
    FScanTime = ms;
    if (FActive) FTimer->SetInterval(FScanTime > 0 ? static_cast<unsigned>(FScanTime) : 0);
}

void TTVTimerTrigger::SetTaskList(TVTaskList* list) {
    FTaskList = list;
    TaskListChanged();
}

void TTVTimerTrigger::TaskListChanged() {
    FDue.clear();
    if (!FTaskList) return;
    ReapplyPendingMoves();
    for (int i = 0; i < FTaskList->Count(); ++i) Index(FTaskList->GetTask(i));
}

void TTVTimerTrigger::Index(const TVTaskPtr& task) {
    if (IsScheduled(*task)) FDue.emplace(DueMs(*task), task);
}

TVTaskPtr TTVTimerTrigger::FindTask(const AnsiString& name) const {
    const int index = FTaskList ? FTaskList->IndexOfName(name) : -1;
    return index >= 0 ? FTaskList->GetTask(index) : nullptr;
}

void TTVTimerTrigger::CheckTasks() { ScanForTasks(); }

void TTVTimerTrigger::Log(const AnsiString& text, int level) {
    if (FLogger) FLogger->LogEvent(text, level);
}

void TTVTimerTrigger::ScanForTasks() {
    if (!FTaskList) return;
    const TDateTime now = Now();
    const int64_t nowMs = DateTimeToMSecs(now);
    const int64_t previousScan = FPreviousScanMs;
    FPreviousScanMs = nowMs;
    const bool resumed = FResumed;
    FResumed = false;
    TakeSaveOutcomes();

    if (AnyTaskDue(nowMs)) {
        // What runs is decided under the task-file lock: a change the administrator saves (a
        // new name above all) is then either in the list before the run is made, or made after
        // the run's mark is written, where the administrator sees it. One look: the GUI thread
        // never waits; a lock held elsewhere lets the due tasks wait for the next tick.
        bool locked = false, lockUnreadable = false;
        try {
            locked = static_cast<bool>(TakeTaskFileLock(LockWait::OneTry, nullptr));
        } catch (...) {
            // A lock that cannot be looked at must not stop the schedule: the tasks run as if
            // there were no lock.
            lockUnreadable = true;
            if (!FLockUnreadable) HandleCurrentException("timer trigger");
        }
        FLockUnreadable = lockUnreadable;
        if (locked || lockUnreadable)
            RunDueTasks(nowMs, previousScan, resumed, locked);
        else
            DeferDueTasks(nowMs, previousScan, resumed);
    }
    SavePendingMoves();
}

bool TTVTimerTrigger::AnyTaskDue(int64_t nowMs) {
    while (!FDue.empty() && FDue.begin()->first < nowMs) {
        const int64_t dueMs = FDue.begin()->first;
        const TVTaskPtr task = FDue.begin()->second;
        if (task->Owner != FTaskList) {
            // The list was reloaded without a word: index it afresh.
            TaskListChanged();
            continue;
        }
        // Moved or switched off since, or asked about by an open question: nothing to do.
        if (!IsScheduled(*task) || DueMs(*task) != dueMs || FAsking.count(task->Name)) {
            FDue.erase(FDue.begin());
            continue;
        }
        return true;
    }
    return false;
}

void TTVTimerTrigger::DeferDueTasks(int64_t nowMs, int64_t previousScan, bool resumed) {
    // Waiting for the lock is no lateness: a due time that is on time now still is when the
    // lock is had.
    for (auto it = FDue.begin(); it != FDue.end() && it->first < nowMs; ++it)
        if (!IsLateTask(it->first, nowMs, previousScan, FScanTime, resumed)) FOnTimeWhenDeferred.insert(it->first);
}

void TTVTimerTrigger::ReloadIfChanged() {
    if (FOnReload) FollowChangeFlag(ChangeFlag::SettingsChange, FOnReload);
}

void TTVTimerTrigger::RunDueTasks(int64_t nowMs, int64_t previousScan, bool resumed, bool locked) {
    std::vector<std::pair<TVTaskPtr, int64_t>> questions;
    {
        struct Unlock {
            TVTaskList* List;
            bool Locked;
            ~Unlock() {
                if (Locked) List->UnlockTaskFile();
            }
        } unlock{FTaskList, locked};

        // The administrator saved a change since the list was read: the runs are made from the
        // file as it is now, under the names it has now. A file that cannot be read (its
        // error logged, the flag left raised for the next tick) leaves the list in hand, and
        // the schedule runs on with it.
        if (locked) ReloadIfChanged();

        // Taken one at a time: a run may change the index under us. A task is handled once per
        // scan; one that is due still after its move (a frequency unit that moves nothing)
        // waits for the next scan.
        std::set<const TVTask*> handled;
        std::vector<std::pair<int64_t, TVTaskPtr>> later;
        while (AnyTaskDue(nowMs)) {
            const int64_t dueMs = FDue.begin()->first;
            const TVTaskPtr task = FDue.begin()->second;
            FDue.erase(FDue.begin());
            if (!handled.insert(task.get()).second) {
                later.emplace_back(dueMs, task);
                continue;
            }
            const bool late = IsLateTask(dueMs, nowMs, previousScan, FScanTime, resumed) &&
                              !FOnTimeWhenDeferred.count(dueMs);
            if (!late)
                HandleOnTimeTask(task, dueMs);
            else if (ChooseLatePolicy(task->ScheduleOptions) != LatePolicy::Ask)
                HandleLateTask(task, dueMs);
            else if (!questions.empty())
                // One question a scan: the next tick, inside its box's loop, asks the next.
                later.emplace_back(dueMs, task);
            else if (PrepareLateQuestion(task, dueMs))
                // Asked once the lock is free again: a question may stay open for long.
                questions.emplace_back(task, dueMs);
        }
        for (auto& entry : later) FDue.emplace(entry.first, entry.second);
        FOnTimeWhenDeferred.clear();
    }
    for (auto& q : questions) AskLateQuestion(q.first, q.second);
}

void TTVTimerTrigger::RunTask(const TVTaskPtr& task, int64_t dueMs) {
    // A run that cannot start must not keep the task from moving on: it would be tried on
    // every tick. Neither must a run still going: its due time passes as if it had run.
    if (StartTaskRun(task, FLogger, StartBy::Timer) == StartResult::StillRunning) LogStillRunning(*task, dueMs);
}

void TTVTimerTrigger::LogStillRunning(const TVTask& task, int64_t dueMs) {
    Log(task.Name + "::Still running; the run due at " + TimeToStr(MSecsToDateTime(dueMs)) + " was skipped.", 20);
}

void TTVTimerTrigger::HandleOnTimeTask(const TVTaskPtr& task, int64_t dueMs) {
    RunTask(task, dueMs);
    Reschedule(task, dueMs);
}

void TTVTimerTrigger::HandleLateTask(const TVTaskPtr& task, int64_t dueMs) {
    // The question is asked by PrepareLateQuestion and AskLateQuestion.
    if (ChooseLatePolicy(task->ScheduleOptions) == LatePolicy::RunNow) RunTask(task, dueMs);
    Reschedule(task, dueMs);
}

bool TTVTimerTrigger::PrepareLateQuestion(const TVTaskPtr& task, int64_t dueMs) {
    const AnsiString name = task->Name;
    if (IsTaskRunOngoing(name)) {
        // Nothing to ask: the answer could not start it.
        LogStillRunning(*task, dueMs);
        Reschedule(task, dueMs);
        return false;
    }
    // Marked under the lock, as a run is: the administrator does not rename it while asked.
    try {
        TVPreferences::SetTaskRunning(name);
    } catch (...) {
        HandleCurrentException("late question");
    }
    TaskThreads().RegisterTaskName(name);
    task->Holding = true;
    FAsking.insert(name);
    return true;
}

void TTVTimerTrigger::AskLateQuestion(const TVTaskPtr& task, int64_t dueMs) {
    const AnsiString name = task->Name;
    int answer = idNo;
    try {
        answer = MessageBoxes().Show("This task is late.  Would you like to launch it anyway?", name,
                                     mbYesNo | mbIconQuestion);
    } catch (...) {
        task->Holding = false;
        FAsking.erase(name);
        throw;
    }
    task->Holding = false;
    FAsking.erase(name);
    if (answer == idYes) {
        // The list may have been reloaded while the question was open: run its copy. The
        // run owns whichever it runs.
        const TVTaskPtr current = FindTask(name);
        RunTask(current ? current : task, dueMs);
    } else {
        try {
            TVPreferences::ClearTaskRunning(name);
        } catch (...) {
            HandleCurrentException("late question");
        }
    }
    Reschedule(task, dueMs);
}

void TTVTimerTrigger::Reschedule(const TVTaskPtr& task, int64_t dueMs) {
    // Worked out on a scratch copy of the task as it was due.
    TVTask moved;
    TVTaskList::CopyTaskData(*task, moved);
    const ReschedulePlan plan = PlanReschedule(moved.Repeat, moved.ScheduleOptions);
    ApplyReschedule(moved, plan);

    PendingMove move{task->Name, dueMs, moved.NextRun, plan.Deactivate};
    auto same = std::find_if(FPending.begin(), FPending.end(),
                             [&](const PendingMove& p) { return p.Name == move.Name; });
    if (same != FPending.end()) {
        if (DateTimeToMSecs(DropMilliseconds(same->NextRun)) == dueMs) {
            // Ran again before the earlier move reached the file: the file still holds the due
            // time from before that one.
            move.FileDueMs = same->FileDueMs;
            move.Deactivate = move.Deactivate || same->Deactivate;
            move.Reported = same->Reported;
        } else {
            // Ran for a due time the other program set since (a reload brought it): that
            // schedule stands, and the earlier move is not made.
            LogDroppedMove(same->Name, same->FileDueMs);
        }
        FPending.erase(same);
    }
    // On the task that ran, whatever its next run says by now, so that it is not due again
    // for the time it ran for; and on the list's copy when a reload replaced it meanwhile and
    // the copy still has a due time the trigger knows (else the other program changed it).
    ApplyMove(*task, move);
    if (TVTaskPtr current = FindTask(move.Name)) {
        if (current != task && (DueMs(*current) == dueMs || DueMs(*current) == move.FileDueMs))
            ApplyMove(*current, move);
        Index(current);
    }
    FPending.push_back(move);
    FPendingChanged = true;
}

void TTVTimerTrigger::ApplyMove(TVTask& task, const PendingMove& move) {
    task.NextRun = move.NextRun;
    if (move.Deactivate) task.Active = false;
}

void TTVTimerTrigger::ReapplyPendingMoves() {
    // After a reload the list's copies carry the file's due times. A move whose task is no
    // longer in the file as it was (renamed, deleted or rescheduled by the other program, or
    // moved by a save whose outcome is not taken yet) is left to the saver: its try in the file
    // says whether it was made, and a move that found no task is said then.
    for (const PendingMove& p : FPending) {
        const TVTaskPtr current = FindTask(p.Name);
        if (current && DueMs(*current) == p.FileDueMs) ApplyMove(*current, p);
    }
}

namespace {

// Moves that a save made, taken off moves handed before the save was known: one that is the
// same is done; one of a later run of the task (the task ran again meanwhile) now starts from
// the next run the file holds. Any type with the move's fields.
template <class Move>
void TakeOffMade(std::vector<Move>& moves, const std::vector<TVTaskList::TRecordMove>& made) {
    for (const TVTaskList::TRecordMove& d : made) {
        if (!d.Made) continue;
        for (auto it = moves.begin(); it != moves.end();) {
            if (it->Name != d.Name || it->FileDueMs != d.FileDueMs) {
                ++it;
                continue;
            }
            if (it->NextRun == d.NextRun && it->Deactivate == d.Deactivate) {
                it = moves.erase(it);
                continue;
            }
            it->FileDueMs = DateTimeToMSecs(DropMilliseconds(d.NextRun));
            ++it;
        }
    }
}

// Takes off moves the move that found no task to go to.
template <class Move>
void EraseMove(std::vector<Move>& moves, const TVTaskList::TRecordMove& gone) {
    moves.erase(std::remove_if(moves.begin(), moves.end(),
                               [&](const Move& m) {
                                   return m.Name == gone.Name && m.FileDueMs == gone.FileDueMs &&
                                          m.NextRun == gone.NextRun;
                               }),
                moves.end());
}

}  // namespace

// The saves of the moves, on a thread of their own: reading, writing, forcing and moving the
// whole file never holds the launcher's window. It saves what was handed last; after a save
// that another program held off (the lock taken, the file held open by a reader) it pauses
// before it tries again, longer each time, instead of writing the file beside it again at every
// scan. It tries by itself until the moves are saved, also while the trigger is off.
class TTVTimerTrigger::TMoveSaver final : public TThread {
public:
    TMoveSaver() : FWake(CreateEventA(nullptr, FALSE, FALSE, nullptr)) { Start(); }
    ~TMoveSaver() override {
        Terminate();
        if (FWake) SetEvent(FWake);
        // The body hands nothing to the window's thread: joined without serving its messages.
        Join();
        if (FWake) CloseHandle(FWake);
    }

    // The moves to save now, all that are pending (they replace what was handed before).
    void Hand(const AnsiString& file, std::vector<TVTaskList::TRecordMove> moves) {
        {
            std::lock_guard<std::mutex> lock(FLock);
            // Saves made since the window last took the outcomes are not in its moves yet.
            for (const TSaveOutcome& o : FOutcomes) TakeOffMade(moves, o.Moves);
            FFile = file;
            FWork = std::move(moves);
        }
        SetEvent(FWake);
    }

    std::vector<TSaveOutcome> TakeOutcomes() {
        std::lock_guard<std::mutex> lock(FLock);
        std::vector<TSaveOutcome> out;
        out.swap(FOutcomes);
        return out;
    }

    // A save is made, or is to be made now (not pausing).
    bool Busy() {
        std::lock_guard<std::mutex> lock(FLock);
        return FSaving || (!FWork.empty() && PauseLeft() == 0);
    }

protected:
    void Execute() override {
        for (;;) {
            DWORD wait = INFINITE;
            {
                std::lock_guard<std::mutex> lock(FLock);
                if (!FWork.empty()) wait = PauseLeft();
            }
            if (wait != 0) WaitForSingleObject(FWake, wait);
            // Asked to end: what was handed last (the moves of the last scan before the
            // launcher ends) gets its one try, unless the saver pauses after a refusal.
            const bool last = Terminated();
            AnsiString file;
            std::vector<TVTaskList::TRecordMove> moves;
            {
                std::lock_guard<std::mutex> lock(FLock);
                if (FWork.empty() || PauseLeft() != 0) {
                    if (last) return;
                    continue;
                }
                file = FFile;
                moves = FWork;
                FSaving = true;
            }
            TSaveOutcome outcome = Save(file, moves);
            std::lock_guard<std::mutex> lock(FLock);
            FSaving = false;
            // What was handed meanwhile keeps what this save did not make.
            TakeOffMade(FWork, outcome.Moves);
            if (outcome.Result == EditResult::Saved || outcome.Result == EditResult::Unchanged) {
                // Moves that found no task are done as well: the window says so.
                for (const TVTaskList::TRecordMove& m : outcome.Moves)
                    if (!m.Made) EraseMove(FWork, m);
                FPauseMs = 0;
            } else if (outcome.Held == THeld::Lock) {
                // Another program's edit: over in a moment, and nothing was written.
                FPauseMs = LockPauseMs;
            } else {
                // A reader holds the file, or it cannot be written: longer each time.
                FPauseMs = std::min<DWORD>(std::max<DWORD>(FPauseMs * 2, FirstPauseMs), LongestPauseMs);
            }
            FPausedSince = GetTickCount();
            // Failures one after another while nobody takes them (the trigger is off) are kept
            // as the last of them: they made nothing.
            if (!Made(outcome) && !FOutcomes.empty() && !Made(FOutcomes.back()))
                FOutcomes.back() = std::move(outcome);
            else
                FOutcomes.push_back(std::move(outcome));
            if (last) return;
        }
    }

private:
    static constexpr DWORD LockPauseMs = 200, FirstPauseMs = 1000, LongestPauseMs = 8000;

    static bool Made(const TSaveOutcome& o) { return o.Result == EditResult::Saved || o.Result == EditResult::Unchanged; }

    // Under FLock.
    DWORD PauseLeft() const {
        const DWORD spent = GetTickCount() - FPausedSince;
        return spent >= FPauseMs ? 0 : FPauseMs - spent;
    }

    static TSaveOutcome Save(const AnsiString& file, std::vector<TVTaskList::TRecordMove>& moves) {
        TSaveOutcome o;
        try {
            // Made in the file's text as the file is now: what the other program saved stays,
            // and a move whose task it renamed, deleted or rescheduled meanwhile is not made.
            // One look at the lock and one try at the file: the pauses are this thread's own.
            o.Result = MoveTaskRecords(file, moves, ChangeFlag::TaskvaneChange, LockWait::OneTry, &o.Error);
        } catch (...) {
            o.Error = DescribeCurrentException("timer trigger").Message;
            o.Result = EditResult::NotRead;
        }
        if (!Made(o))
            for (TVTaskList::TRecordMove& m : moves) m.Made = false;  // found, but not written
        if (o.Result == EditResult::Held) o.Held = o.Error == FileLockTakenText ? THeld::Lock : THeld::File;
        // Deleted or renamed away: the user's doing, and no wait cures it, so the window tells
        // it apart from a file that could not be read for a moment.
        if (o.Result == EditResult::NotRead && GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
            const DWORD why = GetLastError();
            o.Missing = why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND;
        }
        o.Moves = moves;
        return o;
    }

    HANDLE FWake;
    std::mutex FLock;
    AnsiString FFile;
    std::vector<TVTaskList::TRecordMove> FWork;
    bool FSaving = false;
    DWORD FPauseMs = 0;  // before the next try, after a save held off or failed
    DWORD FPausedSince = 0;
    std::vector<TSaveOutcome> FOutcomes;
};

TTVTimerTrigger::~TTVTimerTrigger() { FSaver.reset(); }

void TTVTimerTrigger::SavePendingMoves() {
    if (!FTaskList || FPending.empty() || !FPendingChanged) return;
    FPendingChanged = false;
    std::vector<TVTaskList::TRecordMove> moves;
    for (const PendingMove& m : FPending) {
        TVTaskList::TRecordMove move;
        move.Name = m.Name;
        move.FileDueMs = m.FileDueMs;
        move.NextRun = m.NextRun;
        move.Deactivate = m.Deactivate;
        moves.push_back(move);
    }
    if (!FSaver) FSaver.reset(new TMoveSaver());
    FSaver->Hand(FTaskList->FileName, std::move(moves));
}

void TTVTimerTrigger::TakeSaveOutcomes() {
    if (!FSaver) return;
    for (TSaveOutcome& o : FSaver->TakeOutcomes()) {
        const size_t before = FPending.size();
        TakeOffMade(FPending, o.Moves);
        if (FPending.size() != before) FPendingChanged = true;
        if (o.Result == EditResult::Saved || o.Result == EditResult::Unchanged) {
            for (const TVTaskList::TRecordMove& m : o.Moves) {
                if (m.Made) continue;
                LogDroppedMove(m.Name, m.FileDueMs);
                EraseMove(FPending, m);
            }
            if (o.Result == EditResult::Saved && FSaveRefused) {
                FSaveRefused = false;
                Log("The task file \"" + FTaskList->FileName + "\" can be written again; the next runs were saved.", 20);
            }
            if (FFileMissing) {
                FFileMissing = false;
                Log("The task file \"" + FTaskList->FileName + "\" is back; the next runs were saved.", 20);
            }
            continue;
        }
        // A task file deleted or renamed away is said once, as an alarm, for all the tasks
        // whose next runs wait for it: not a line per task that runs meanwhile.
        if (o.Missing && !FFileMissing) {
            FFileMissing = true;
            Log("(!) The task file \"" + FTaskList->FileName +
                    "\" is missing (deleted or renamed); the next runs are kept and saved when it is back.",
                90);
        }
        // The lock is another program's, or the file could not be read or written: the saver
        // keeps the moves and tries again.
        for (PendingMove& p : FPending) {
            if (p.Reported) continue;
            p.Reported = true;
            if (FFileMissing) continue;
            Log("Could not save the next run of task \"" + p.Name + "\" (" +
                    (o.Error.IsEmpty() ? AnsiString("the task file is locked or cannot be read") : o.Error) +
                    "); trying again.",
                30);
        }
        // A file that refuses the save (read-only, a full disk) is said when it begins, and
        // once more when it can be written again; a hold of another program (the lock, or a
        // reader of the file for a moment) is no fault of the file.
        if (o.Result == EditResult::NotSaved && !FSaveRefused) {
            FSaveRefused = true;
            Log("(!) " + (o.Error.IsEmpty() ? AnsiString("The task file could not be saved") : o.Error), 90);
        }
    }
}

bool TTVTimerTrigger::Saving() const { return FSaver && FSaver->Busy(); }

void TTVTimerTrigger::LogDroppedMove(const AnsiString& name, int64_t fileDueMs) {
    Log(name + "::The next run after the run due at " + DateTimeToStr(MSecsToDateTime(fileDueMs)) +
            " was not saved: the task file no longer holds the task by that name and due time (renamed, deleted or "
            "rescheduled meanwhile).",
        30);
}
