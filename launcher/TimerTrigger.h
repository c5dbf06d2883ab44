// TTVTimerTrigger: runs the tasks whose schedule is due.
//
// A component of the launcher's main form with a timer of its own. On every tick it walks the
// task list, runs each due task on time or applies its late policy, and moves the task on
// (or deactivates a one-time task) in the task file under the task-file lock, raising
// "TaskvaneChange" for the administrator.
//
// The move is made in memory at once, so a task is never run twice for one due time. When the
// lock cannot be had, the save is kept and tried again on the following ticks; a reload of the
// list meanwhile does not bring the old due time back.
//
// GUI thread only. The late question is a modal message box: ticks, commands and reloads go
// on while it is open, and the task is looked up by name afterwards.
#pragma once

#include "classlib/Forms.h"
#include "classlib/Timer.h"
#include "taskmodel/Task.h"

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

class TVTaskList;
class TVPreferences;
class TTVLogger;

class TTVTimerTrigger : public TComponent {
public:
    explicit TTVTimerTrigger(TComponent* owner);

    bool Active() const { return FActive; }
    // On: starts the timer with the period ScanTime. Off: stops it.
    void ToggleEnable(bool on);

    // The scan period in milliseconds; read when the trigger is switched on.
    int ScanTime = 0;

    void SetTaskList(TVTaskList* list) { FTaskList = list; }
    void SetPreferences(TVPreferences* prefs) { FPreferences = prefs; }
    void SetLogger(TTVLogger* logger) { FLogger = logger; }

    // The timer's handler.
    void CheckTasks();
    void ScanForTasks();
    void HandleOnTimeTask(const TVTaskPtr& task);
    void HandleLateTask(const TVTaskPtr& task);

    // How a task is started; TVTask::Run with the logger unless a test replaces it.
    std::function<void(TVTask& task)> RunTask;

    // Moves still waiting to be saved to the task file.
    int PendingSaves() const { return static_cast<int>(FPending.size()); }

private:
    // A task moved on in memory whose file record still has the due time it ran for.
    struct PendingMove {
        AnsiString Name;
        int64_t DueMs;  // the next-run time it was due at, whole seconds
        TDateTime NextRun;
        bool Active;
        bool Reported = false;  // a failed save was logged once
    };

    void Reschedule(const TVTask& task);
    // Tries to save every pending move; stops at the first that finds the lock taken.
    void SavePendingMoves();
    // Puts a pending move on the list's copy of the task, as long as that copy still has
    // the due time (a reload brought the file's record back).
    void ApplyInMemory(const PendingMove& move);
    void Log(const AnsiString& text, int level);

    TTimer* FTimer;
    bool FActive = false;
    TVTaskList* FTaskList = nullptr;
    TVPreferences* FPreferences = nullptr;
    TTVLogger* FLogger = nullptr;
    std::vector<PendingMove> FPending;
    std::set<AnsiString> FAsking;  // names whose late question is open
    int64_t FPreviousScanMs = 0;    // 0: the trigger has not been on yet
    int64_t FOffSinceMs = 0;
};
