#include "interpreter/TaskInterpreter.h"

#include "classlib/ExceptionHandler.h"
#include "internet/TinetFTP.h"
#include "journal/JournalProxy.h"
#include "taskmodel/Logger.h"
#include "taskmodel/Messages.h"
#include "taskmodel/Preferences.h"
#include "taskmodel/StepLine.h"
#include "taskmodel/TaskList.h"

namespace {

// Set and used on the GUI thread only.
FollowOnStarter g_followOnStarter;

// GUI thread. Without a starter from the launcher, the task's own list is searched: here, on
// the GUI thread, that list cannot be in the middle of a reload.
FollowOnResult StartTaskByName(const TVTask& task, const AnsiString& name, TTVLogger* logger) {
    if (g_followOnStarter) return g_followOnStarter(name, logger);
    TVTaskList* list = task.Owner;
    if (!list) return FollowOnResult::NoTaskList;
    const int index = list->IndexOfName(name);
    if (index < 0) return FollowOnResult::NotFound;
    list->GetTask(index)->Run(logger);
    return FollowOnResult::Started;
}

// The message of the exception being handled: inside a catch block only.
AnsiString ExceptionText() { return DescribeCurrentException("task run").Message; }

}  // namespace

void SetFollowOnStarter(FollowOnStarter starter) { g_followOnStarter = std::move(starter); }

TVTaskInterpreter::TVTaskInterpreter(TVTaskPtr task, TTVLogger* logger, TJournalProxy* journal,
                                     ExtraStepHandlers extraHandlers)
    : Task(std::move(task)),
      Logger(logger),
      Journal(journal),
      ExtraHandlers(std::move(extraHandlers)) {
    if (!Task) throw EThread("A task run needs a task");
    TaskCopy.reset(new TVTask);
    TVTaskList::CopyTaskData(*Task, *TaskCopy);
    StartName = TaskCopy->Name;
    if (Task->Owner) TaskFileName = Task->Owner->FileName;
    // Last: every member is set before the body can look at one.
    Start();
}

TVTaskInterpreter::~TVTaskInterpreter() {
    StopAndWait();
    // A run that ended normally has freed it on the GUI thread already; this is the
    // deleting (GUI) thread too.
    Journal.reset();
}

void TVTaskInterpreter::Execute() { ReturnValue = RunSteps() ? 1 : 0; }

bool TVTaskInterpreter::Log(const AnsiString& text, int level) {
    if (!Logger) return false;
    return Logger->LogEvent(StartName + "::" + text, level);
}

void TVTaskInterpreter::PostStatus(const AnsiString& text) {
    LastStatus = StampStatusText(Now(), text);
    Synchronize([this] { SendStatusText(); });
}

void TVTaskInterpreter::SendStatusText() {
    PostTextMessage(FindAdministratorWindow(), TVM_STATUSTEXT, LastStatus);
}

void TVTaskInterpreter::NotifyTaskStarted() {
    // Posted straight from this thread: nothing here needs the GUI thread.
    PostTextMessage(FindAdministratorWindow(), TVM_TASKSTARTED, StartName);
}

void TVTaskInterpreter::FreeJournal() { Journal.reset(); }

void TVTaskInterpreter::RequestFollowOnTask(const AnsiString& name) {
    NextTaskPending = true;
    NextTaskName = name;
}

void TVTaskInterpreter::StartFollowOnTask() {
    const AnsiString name = NextTaskName;
    FollowOnResult result = FollowOnResult::NoTaskList;
    Synchronize([&] { result = StartTaskByName(*Task, name, Logger); });
    if (result == FollowOnResult::NoTaskList) {
        Log("(!) Couldn't locate parent TaskList!", 90);
    } else if (result == FollowOnResult::NotFound) {
        Log("(!) Couldn't start task \"" + name + "\" referenced in task \"" + StartName +
                "\". Task not found.",
            90);
    }
}

void TVTaskInterpreter::EndAction(const char* what, const std::function<void()>& action) {
    try {
        action();
    } catch (...) {
        Log(AnsiString("(!) ") + what + ": " + ExceptionText(), 90);
    }
}

StepResult TVTaskInterpreter::RunStep(const AnsiString& line) {
    Log(line, 0);
    const AnsiString keyword = StepKeyword(line);
    StepResult result = StepFailed;
    try {
        result = DispatchStep(keyword, line);
    } catch (...) {
        // A bad number field, a failed synchronized call, ...: the step fails and the run ends
        // the normal way, marks cleared and status posted.
        Log("(!) " + keyword + ": " + ExceptionText(), 90);
        result = StepFailed;
    }
    switch (result) {
    case StepOk:
        Log("Step Okay", 0);
        break;
    case StopTask:
        Log("Step Okay.", 0);
        Log("Step request task to stop.", 20);
        break;
    default:
        result = StepFailed;
        Log("Step Failed.", 0);
        Log("(!) " + keyword + " command failed!", 90);
        break;
    }
    return result;
}

bool TVTaskInterpreter::RunSteps() {
    Log("Task Started", 1);
    // The copy was taken when the run was made; the steps are read from it, not from the task,
    // which the launcher's GUI thread may be changing meanwhile.
    TVTask& copy = *TaskCopy;
    StepIndex = 0;
    Task->Executing = true;
    // The mark, the script write-back and the follow-on lookup all use the name the task had
    // when it started.
    const AnsiString startName = StartName;
    try {
        TVPreferences::SetTaskRunning(startName);
    } catch (...) {
        // A mark that cannot be written must not keep the task from running.
    }
    NotifyTaskStarted();

    StepResult result = StepOk;
    // The number of lines is read before every step: a step may be added while we run.
    while (StepIndex < copy.Steps.Count() && result == StepOk && !Terminated()) {
        if (!IsStepDisabled(copy.DisabledSteps, StepIndex)) {
            const AnsiString line = copy.Steps.Get(StepIndex);
            if (!IsCommentLine(line)) result = RunStep(line);
        }
        ++StepIndex;
    }
    // Before anything that reports the end: the connection belongs to this thread.
    EndAction("FTP connection", [this] { CloseFtpConnection(); });

    Task->Executing = false;
    try {
        TVPreferences::ClearTaskRunning(startName);
    } catch (...) {
    }
    Log("Task \"" + startName + "\" Ended.", 1);
    // A run asked to stop, or one whose lines ran out, reports its last step's result.
    EndAction("status text", [&] { PostStatus(EndOfRunStatus(result, startName)); });
    // Only a run in which a script ran can have changes to write; the ad-hoc run has no
    // task of its own in the file.
    if (ScriptTask && startName != AdHocTaskName)
        EndAction("script write-back", [&] { SaveScriptChanges(startName); });
    if (Journal) EndAction("journal", [this] { Synchronize([this] { FreeJournal(); }); });
    if (NextTaskPending) EndAction("follow-on task", [this] { StartFollowOnTask(); });
    TaskCopy.reset();
    return result != StepFailed;
}
