#include "launcher/TimerTrigger.h"

#include "classlib/ExceptionHandler.h"
#include "classlib/Services.h"
#include "interpreter/TaskThreadRegistry.h"
#include "launcher/LauncherRules.h"
#include "taskmodel/Logger.h"
#include "taskmodel/Preferences.h"
#include "taskmodel/TaskFileLock.h"
#include "taskmodel/TaskList.h"

#include <algorithm>

namespace {

int64_t WholeSecondsMs(TDateTime t) { return DateTimeToMSecs(DropMilliseconds(t)); }

}  // namespace

TTVTimerTrigger::TTVTimerTrigger(TComponent* owner) : TComponent(owner), FTimer(new TTimer(this)) {
    FTimer->SetEnabled(false);
    FTimer->SetOnTimer([this] { CheckTasks(); });
    RunTask = [this](TVTask& task) { task.Run(FLogger); };
}

void TTVTimerTrigger::ToggleEnable(bool on) {
    const int64_t now = DateTimeToMSecs(Now());
    if (on) {
        // Tasks that fell due while the trigger was off for longer than a scan period were
        // missed, and count as late; a switch off and on around a reload misses nothing.
        const int64_t period = std::max(ScanTime, 1000);
        if (!FActive && (FPreviousScanMs == 0 || now - FOffSinceMs > period)) FPreviousScanMs = now;
        FActive = true;
        FTimer->SetInterval(ScanTime > 0 ? static_cast<unsigned>(ScanTime) : 0);
        FTimer->SetEnabled(true);
    } else {
        if (FActive) FOffSinceMs = now;
        FActive = false;
        FTimer->SetEnabled(false);
    }
}

void TTVTimerTrigger::CheckTasks() { ScanForTasks(); }

void TTVTimerTrigger::Log(const AnsiString& text, int level) {
    if (FLogger) FLogger->LogEvent(text, level);
}

void TTVTimerTrigger::ScanForTasks() {
    if (!FTaskList) return;
    if (!FPending.empty()) SavePendingMoves();

    const TDateTime now = Now();
    const int64_t nowMs = DateTimeToMSecs(now);
    const int64_t previousScan = FPreviousScanMs;
    FPreviousScanMs = nowMs;
    const int window = ScanTime / 1000;

    // Count and task are read afresh on every turn: a run or a reload (from a nested loop)
    // may replace the list's content under us.
    for (int i = 0; i < FTaskList->Count(); ++i) {
        TVTaskPtr task = FTaskList->GetTask(i);
        if (!task->Active || !(task->TriggerBits & 1) || task->Holding) continue;
        if (!(double(now) > double(task->NextRun))) continue;
        if (FAsking.count(task->Name)) continue;
        if (IsLateTask(DateTimeToMSecs(task->NextRun), nowMs, previousScan, window))
            HandleLateTask(task);
        else
            HandleOnTimeTask(task);
    }
}

void TTVTimerTrigger::HandleOnTimeTask(const TVTaskPtr& task) {
    RunTask(*task);
    Reschedule(*task);
}

void TTVTimerTrigger::HandleLateTask(const TVTaskPtr& task) {
    switch (ChooseLatePolicy(task->ScheduleOptions)) {
    case LatePolicy::Ask: {
        const AnsiString name = task->Name;
        try {
            TVPreferences::SetTaskRunning(name);
        } catch (...) {
            HandleCurrentException("late question");
        }
        TaskThreads().RegisterTaskName(name);
        task->Holding = true;
        FAsking.insert(name);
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
            // The list may have been reloaded while the question was open: run its copy.
            const int index = FTaskList ? FTaskList->IndexOfName(name) : -1;
            RunTask(index >= 0 ? *FTaskList->GetTask(index) : *task);
        } else {
            try {
                TVPreferences::ClearTaskRunning(name);
            } catch (...) {
                HandleCurrentException("late question");
            }
        }
        break;
    }
    case LatePolicy::RunNow:
        RunTask(*task);
        break;
    case LatePolicy::Skip:
        break;
    }
    Reschedule(*task);
}

void TTVTimerTrigger::Reschedule(const TVTask& task) {
    // The move is worked out on a scratch copy and then put on the list's task, whichever
    // object that is by now.
    TVTask moved;
    TVTaskList::CopyTaskData(task, moved);
    ApplyReschedule(moved, PlanReschedule(moved.Repeat, moved.ScheduleOptions));

    PendingMove move{task.Name, WholeSecondsMs(task.NextRun), moved.NextRun, moved.Active};
    auto same = std::find_if(FPending.begin(), FPending.end(),
                             [&](const PendingMove& p) { return p.Name == move.Name; });
    if (same != FPending.end()) {
        // Ran again before the earlier move reached the file: the file still holds the
        // first due time.
        move.DueMs = same->DueMs;
        FPending.erase(same);
    }
    // In memory first, on the object that ran too: it is not due again on the next tick.
    ApplyInMemory(move);
    FPending.push_back(move);
    SavePendingMoves();
}

void TTVTimerTrigger::ApplyInMemory(const PendingMove& move) {
    if (!FTaskList) return;
    const int index = FTaskList->IndexOfName(move.Name);
    if (index < 0) return;
    TVTaskPtr t = FTaskList->GetTask(index);
    if (WholeSecondsMs(t->NextRun) != move.DueMs) return;
    t->NextRun = move.NextRun;
    t->Active = move.Active;
}

void TTVTimerTrigger::SavePendingMoves() {
    if (!FTaskList) return;
    while (!FPending.empty()) {
        PendingMove move = FPending.front();
        bool saved = false;
        try {
            saved = EditTask(*FTaskList, move.Name, 1, ChangeFlag::TaskvaneChange, [&](TVTask& t) {
                // Changed by the other program since the run: its schedule stands.
                if (WholeSecondsMs(t.NextRun) != move.DueMs) return;
                t.NextRun = move.NextRun;
                t.Active = move.Active;
            });
        } catch (...) {
            const ExceptionReport r = DescribeCurrentException("timer trigger");
            Log("(!) Could not save the schedule of task \"" + move.Name + "\": " + r.Message, 90);
        }
        // A task gone from the list (deleted meanwhile) has nothing left to save.
        if (saved || FTaskList->IndexOfName(move.Name) < 0) {
            FPending.erase(FPending.begin());
            continue;
        }
        // The lock is busy (or the save failed): keep every move and try on the next tick.
        for (PendingMove& p : FPending) {
            ApplyInMemory(p);
            if (!p.Reported) {
                p.Reported = true;
                Log("Could not save the next run of task \"" + p.Name +
                        "\" (the task file is locked or cannot be read); trying again.",
                    30);
            }
        }
        return;
    }
}
