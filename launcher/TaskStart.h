// The one way the launcher's triggers and run commands start a task of the list.
//
// A task runs once at a time: while a run of it goes on, a new start is not made, so that a
// hotkey pressed just before the scheduled time, or a schedule shorter than the run, never
// piles up runs of one task side by side. A start not made is said, in the log at level 20 and
// as a status text to the administrator, so that a Run that seems to do nothing is explained.
// (The step lists of PLAYSTEPS are tasks of their own and do not come here.)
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

// What asks for a start; each is named in the lines about it.
enum class StartBy {
    Timer,          // the schedule: the timer trigger says itself which due time it skips
    Hotkey,         // the task's hotkey
    SystemEvent,    // a system event the task waits for
    Window,         // the window the task watches for
    LaunchMessage,  // a posted launch message (the administrator's Run, another program)
    LaunchMacro,    // the DDE command LAUNCH (the administrator's Run, another program)
};

// Whether a run of the task named name is going on (its thread's body has not returned).
// Names compare exactly, as the task list compares them.
bool IsTaskRunOngoing(const AnsiString& name);

// Starts a run of task unless one is going on. A start that throws is logged at level 90 with
// what tried, and does not reach the caller. A start not made for a run going on is logged at
// level 20 ("<task>::Still running; the start by <how> was not made.") and posted to the
// administrator as a status text, except for the timer's.
StartResult StartTaskRun(const TVTaskPtr& task, TTVLogger* logger, StartBy by);
