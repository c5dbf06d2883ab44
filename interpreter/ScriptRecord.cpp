#include "interpreter/ScriptRecord.h"

#include "classlib/SysUtils.h"
#include "taskmodel/TaskList.h"

#include <vector>

namespace {

// The task file's header line, which the file's writer puts first and its reader skips.
size_t HeaderLineLength(const AnsiString& text) {
    const size_t end = text.find("\r\n");
    return end == AnsiString::npos ? text.size() : end + 2;
}

// "line N" of the file reader's message as the line of the record text, N - 1.
AnsiString RecordLineNumbers(const AnsiString& message) {
    const size_t at = message.find("line ");
    if (at == AnsiString::npos) return message;
    size_t end = at + 5;
    int n = 0;
    while (end < message.size() && message[end] >= '0' && message[end] <= '9' && n < 100000000)
        n = n * 10 + (message[end++] - '0');
    if (end == at + 5) return message;
    return message.substr(0, at) + "line " + IntToStr(n - 1) + message.substr(end);
}

}  // namespace

// The record text is a task's record as the task file has it: the file's own writer and
// reader make and read it, without the file's header line.
AnsiString TaskRecordText(const TVTask& task) {
    TVTaskList list;
    TVTaskList::CopyTaskData(task, *list.Add());
    const AnsiString text = list.TasksToText();
    return text.substr(HeaderLineLength(text));
}

void ReadTaskRecordText(const AnsiString& text, TVTask& task) {
    std::vector<TVTaskPtr> read;
    try {
        read = TVTaskList::TasksFromText("\r\n" + text);
    } catch (const EStringListError&) {
        throw EConvertError("The task record text ends before the record does");
    } catch (const EConvertError& e) {
        // The reader counts the (empty) header as line 1: say the line of the record text.
        throw EConvertError("Task record text: " + RecordLineNumbers(e.Message));
    }
    if (read.size() != 1)
        throw EConvertError("The task record text holds " + IntToStr(int(read.size())) +
                            " records instead of one");
    // The run's own mark, whatever the text says.
    const bool executing = task.Executing;
    TVTaskList::CopyTaskData(*read.front(), task);
    task.Executing = executing;
}

AnsiString ScriptPathFromParams(const AnsiString& params) {
    if (params.size() >= 2 && params.front() == '"' && params.back() == '"')
        return params.substr(1, params.size() - 2);
    return params;
}

bool MergeScriptChanges(const TVTask& before, const TVTask& after, TVTask& fileTask) {
    bool changed = false;
    auto take = [&](auto& to, const auto& was, const auto& now) {
        if (was == now || to == now) return;
        to = now;
        changed = true;
    };
    take(fileTask.Name, before.Name, after.Name);
    take(fileTask.Repeat, before.Repeat, after.Repeat);
    take(fileTask.Interval, before.Interval, after.Interval);
    take(fileTask.FrequencyUnit, before.FrequencyUnit, after.FrequencyUnit);
    // A one-time task keeps the file's Active: the launcher switches it off when its run
    // ends it, and a script's copy made before that must not switch it on again.
    if (after.Repeat != 0) take(fileTask.Active, before.Active, after.Active);
    take(fileTask.Reserved, before.Reserved, after.Reserved);
    take(fileTask.ScheduleOptions, before.ScheduleOptions, after.ScheduleOptions);
    take(fileTask.TriggerBits, before.TriggerBits, after.TriggerBits);
    take(fileTask.EventBits, before.EventBits, after.EventBits);
    take(fileTask.Hotkey, before.Hotkey, after.Hotkey);
    take(fileTask.WindowTitle, before.WindowTitle, after.WindowTitle);
    if (before.Steps != after.Steps && fileTask.Steps != after.Steps) {
        fileTask.Steps.Assign(after.Steps);
        fileTask.StepCount = after.Steps.Count();
        changed = true;
    }
    if (before.DisabledSteps != after.DisabledSteps && fileTask.DisabledSteps != after.DisabledSteps) {
        fileTask.DisabledSteps.Assign(after.DisabledSteps);
        fileTask.DisabledCount = after.DisabledSteps.Count();
        changed = true;
    }
    if (before.Details != after.Details && fileTask.Details != after.Details) {
        fileTask.Details.Assign(after.Details);
        fileTask.DetailCount = after.Details.Count();
        changed = true;
    }
    return changed;
}
