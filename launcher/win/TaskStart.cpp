#include "launcher/TaskStart.h"

#include "classlib/ExceptionHandler.h"
#include "interpreter/TaskThreadRegistry.h"
#include "taskmodel/Logger.h"
#include "taskmodel/Messages.h"

namespace {

const struct {
    StartBy By;
    const char* Where;  // the exception handler's name for what tried
    const char* How;    // in "the start by <how> was not made"
} StartKinds[] = {
    {StartBy::Timer, "timer trigger", "the schedule"},
    {StartBy::Hotkey, "hotkey", "its hotkey"},
    {StartBy::SystemEvent, "system event", "a system event"},
    {StartBy::Window, "window trigger", "its window"},
    {StartBy::LaunchMessage, "launch", "a launch message"},
    {StartBy::LaunchMacro, "launch", "the DDE command LAUNCH"},
};

const char* WhereOf(StartBy by) {
    for (const auto& k : StartKinds)
        if (k.By == by) return k.Where;
    return "start";
}

const char* HowOf(StartBy by) {
    for (const auto& k : StartKinds)
        if (k.By == by) return k.How;
    return "a command";
}

}  // namespace

bool IsTaskRunOngoing(const AnsiString& name) { return TaskThreads().IsTaskRunning(name); }

StartResult StartTaskRun(const TVTaskPtr& task, TTVLogger* logger, StartBy by) {
    // The task object may be an older copy than the list's: the registry knows runs by name.
    if (IsTaskRunOngoing(task->Name)) {
        if (by != StartBy::Timer) {
            const AnsiString text = AnsiString("Still running; the start by ") + HowOf(by) + " was not made.";
            if (logger) logger->LogEvent(task->Name + "::" + text, 20);
            // Cut to what a message can carry: a long task name must not lose the whole text.
            AnsiString status = task->Name + ": " + text;
            if (status.Length() > MaxMessageText) status.resize(MaxMessageText);
            PostTextMessage(FindAdministratorWindow(), TVM_STATUSTEXT, status);
        }
        return StartResult::StillRunning;
    }
    try {
        task->Run(logger);
        return StartResult::Started;
    } catch (...) {
        const AnsiString why = DescribeCurrentException(WhereOf(by)).Message;
        if (logger) logger->LogEvent("(!) Could not start task \"" + task->Name + "\": " + why, 90);
        return StartResult::Failed;
    }
}
