// The one way the launcher's triggers and run commands start a task of the list.
//
// A task runs once at a time: while a run of it goes on, a new start is not made, so that a
// hotkey pressed just before the scheduled time, or a schedule shorter than the run, never
// piles up runs of one task side by side. (The step lists of PLAYSTEPS are tasks of their own
// and do not come here.)
//
// GUI thread of the launcher (the running-thread registry's).
#pragma once

#include "taskmodel/Task.h"

class TTVLogger;

enum class StartResult {
    Started,
    StillRunning,  // a run of the task goes on: nothing was started
    Failed,        // the run could not start; logged at level 90
};

// Whether a run of the task named name is going on (its thread's body has not returned).
// Names compare exactly, as the task list compares them.
bool IsTaskRunOngoing(const AnsiString& name);

// Starts a run of task unless one is going on. A start that throws is logged at level 90 with
// what tried (where: "hotkey", "timer trigger", ...), and does not reach the caller.
StartResult StartTaskRun(const TVTaskPtr& task, TTVLogger* logger, const char* where);
