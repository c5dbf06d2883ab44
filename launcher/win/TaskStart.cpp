#include "launcher/TaskStart.h"

#include "classlib/ExceptionHandler.h"
#include "interpreter/TaskThreadRegistry.h"
#include "taskmodel/Logger.h"

bool IsTaskRunOngoing(const AnsiString& name) { return TaskThreads().IsTaskRunning(name); }

StartResult StartTaskRun(const TVTaskPtr& task, TTVLogger* logger, const char* where) {
    // The task object may be an older copy than the list's: the registry knows runs by name.
    if (IsTaskRunOngoing(task->Name)) return StartResult::StillRunning;
    try {
        task->Run(logger);
        return StartResult::Started;
    } catch (...) {
        const AnsiString why = DescribeCurrentException(where).Message;
        if (logger) logger->LogEvent("(!) Could not start task \"" + task->Name + "\": " + why, 90);
        return StartResult::Failed;
    }
}
