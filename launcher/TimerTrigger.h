// TTVTimerTrigger: runs the tasks whose schedule is due.
//
// A component of the launcher's main form with a timer of its own. On every tick it starts each
// due task on time or applies its late policy, moves the task on in memory at once, and then
// saves the moves of the whole scan to the task file in one edit under the task-file lock,
// raising "TaskvaneChange" for the administrator.
//
// Cost: a scan looks only at the tasks that are due. The trigger keeps an index of the
// scheduled tasks by due time, rebuilt whenever the list is reloaded (TaskListChanged, also
// after its own saves) and updated for every task it moves.
//
// A task runs once at a time: a due time that comes while a run of the task goes on is moved
// on as if it had run, and one line says that it was skipped.
//
// What runs is decided under the task-file lock, taken with one look when a task is due: a
// change the administrator saves (a new name above all) is either read before the run is made
// (its change flag is followed under the lock) or made after the run's mark is written. While
// another program holds the lock the due tasks wait for the next tick, as on time as they were.
//
// The saves are made by a thread the trigger owns: the window's thread never reads or writes
// the file for them. A move that cannot be saved (the lock is another program's, the file is
// held or cannot be written) stays pending and the saver tries again after a pause, longer
// after each refusal; the task has moved on in memory, so it runs once per due time meanwhile,
// and a reload of the list meanwhile does not bring its old due time back. The file's due time
// is kept only to tell whether the other program changed the task since: its schedule then
// stands. A move that finds no task of its name and due time is logged.
//
// GUI thread only, but for the saver; the lock is tried once per scan, never waited for. The
// late question is a modal message box, asked once the lock is free again: ticks, commands and
// reloads go on while it is open, and the task is looked up by name afterwards.
#pragma once

#include "classlib/Forms.h"
#include "classlib/Timer.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskFileLock.h"
#include "taskmodel/TaskList.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class TVTaskList;
class TVPreferences;
class TTVLogger;

class TTVTimerTrigger : public TComponent {
public:
    explicit TTVTimerTrigger(TComponent* owner);
    // Ends the saver thread; a save under way is finished first.
    ~TTVTimerTrigger() override;

    bool Active() const { return FActive; }
    // On: the timer runs with the period ScanTime. Off: it stops. The timer is restarted only
    // when the state or the period really changes, so switching on what is on costs nothing.
    void ToggleEnable(bool on);

    // The scan period in milliseconds; the on-time window is its whole seconds.
    int ScanTime() const { return FScanTime; }
    void SetScanTime(int ms);

    // The list to watch; its index is rebuilt.
    void SetTaskList(TVTaskList* list);
    void SetPreferences(TVPreferences* prefs) { FPreferences = prefs; }
    void SetLogger(TTVLogger* logger) { FLogger = logger; }
    // Tells the trigger that the list was reloaded or its schedules edited by someone else:
    // the index is rebuilt, and pending moves are put on the new copies of their tasks.
    void TaskListChanged();

    // The system woke from sleep: the next scan counts every task past its on-time window as
    // late, however recent the scan before the sleep looks.
    void SystemResumed();

    // The timer's handler.
    void CheckTasks();
    void ScanForTasks();

    // Called under the task-file lock, when the administrator has raised its change flag, before
    // due tasks are run: reloads the list from the file (the lock is held) and tells the
    // triggers. False when the file could not be read: the runs are then made from the list in
    // hand, and the flag stays raised for the next tick.
    void SetOnReload(std::function<bool()> reload) { FOnReload = std::move(reload); }

    // Moves still waiting to be saved to the task file, as the last scan knew them.
    int PendingSaves() const { return static_cast<int>(FPending.size()); }
    // The saver thread saves, or is about to (it is not pausing after a refused save).
    bool Saving() const;
    // What the saver thread's saves came to since the last scan: moves made are no longer
    // pending, moves that found no task are said, failures are said once. Every scan does this
    // first; a test that waited for the saver does it itself.
    void TakeSaveOutcomes();

private:
    // A task moved on in memory whose file record still has the due time it was at before.
    struct PendingMove {
        AnsiString Name;
        int64_t FileDueMs;  // the next run in the file, whole seconds
        TDateTime NextRun;
        // The run ended the task (it runs once, or is switched off after a run). Otherwise
        // the move leaves Active as whoever last saved it: the administrator may switch a
        // task on or off between a run and the save of its move.
        bool Deactivate;
        bool Reported = false;  // a failed save was logged once
    };

    // Drops the index's entries that stand for nothing to do now; true when a task is due.
    bool AnyTaskDue(int64_t nowMs);
    // Under the lock (or without it when it cannot be looked at): the due tasks are run or
    // moved on; late questions are asked after the lock is freed.
    void RunDueTasks(int64_t nowMs, int64_t previousScan, bool resumed, bool locked);
    // The lock is another program's: the due tasks wait for the next tick, as on time as now.
    void DeferDueTasks(int64_t nowMs, int64_t previousScan, bool resumed);
    // Follows the administrator's change flag under the lock.
    void ReloadIfChanged();
    void HandleOnTimeTask(const TVTaskPtr& task, int64_t dueMs);
    // A late task whose policy is to run it at once or not at all.
    void HandleLateTask(const TVTaskPtr& task, int64_t dueMs);
    // A late task whose policy is to ask: marked and held under the lock (true), or moved on
    // at once when a run of it still goes on (false).
    bool PrepareLateQuestion(const TVTaskPtr& task, int64_t dueMs);
    void AskLateQuestion(const TVTaskPtr& task, int64_t dueMs);
    // A move that found no task of its name and due time to go to: said, never dropped silently.
    void LogDroppedMove(const AnsiString& name, int64_t fileDueMs);
    // Starts the run due at dueMs, unless a run of the task still goes on.
    void RunTask(const TVTaskPtr& task, int64_t dueMs);
    void LogStillRunning(const TVTask& task, int64_t dueMs);
    // Works out the move of the task that ran for dueMs, puts it on that task and on the
    // list's copy of it, and adds it to the moves the scan saves.
    void Reschedule(const TVTaskPtr& task, int64_t dueMs);
    // The move's next run, and Active only when the run ended the task.
    static void ApplyMove(TVTask& task, const PendingMove& move);
    // Hands the pending moves to the saver thread when they changed: one edit under the lock
    // for all of them, made there.
    void SavePendingMoves();
    void ReapplyPendingMoves();
    void Index(const TVTaskPtr& task);
    TVTaskPtr FindTask(const AnsiString& name) const;
    void Log(const AnsiString& text, int level);

    TTimer* FTimer;
    bool FActive = false;
    int FScanTime = 0;
    TVTaskList* FTaskList = nullptr;
    TVPreferences* FPreferences = nullptr;
    TTVLogger* FLogger = nullptr;
    // Scheduled tasks by due time (ms). An entry whose task has moved or been dropped since is
    // stale and is passed over when it comes up.
    std::multimap<int64_t, TVTaskPtr> FDue;
    std::vector<PendingMove> FPending;
    bool FPendingChanged = false;  // since they were last handed to the saver
    // Who held a save off: nobody (it was made, or failed for good), the lock's holder, or a
    // reader of the file.
    enum class THeld { None, Lock, File };
    struct TSaveOutcome {
        EditResult Result = EditResult::NotRead;
        THeld Held = THeld::None;
        AnsiString Error;
        bool Missing = false;  // not read: no file has the task file's name
        std::vector<TVTaskList::TRecordMove> Moves;  // Made: in the file now
    };
    class TMoveSaver;
    std::unique_ptr<TMoveSaver> FSaver;
    bool FSaveRefused = false;  // the file refused the last save; logged once
    bool FFileMissing = false;  // the last save found no task file; logged once
    std::set<AnsiString> FAsking;  // names whose late question is open
    int64_t FPreviousScanMs = 0;   // 0: the trigger has not been on yet
    int64_t FOffSinceMs = 0;
    bool FResumed = false;  // the system reported a resume since the last scan
    std::function<bool()> FOnReload;
    // Due times that were on time at a scan that found the lock taken.
    std::set<int64_t> FOnTimeWhenDeferred;
    bool FLockUnreadable = false;  // the lock could not be looked at; said once
};
