// SCRIPT: runs a BASIC script file in our engine, on the task's own thread, with the three
// script objects; and, at the end of the run, the write-back of what the scripts changed.
#include "interpreter/TaskInterpreter.h"

#include "basic/BasicEngineProxy.h"
#include "basic/ScriptObjects.h"
#include "classlib/FileIO.h"
#include "classlib/ProgramDir.h"
#include "classlib/Services.h"
#include "classlib/SysUtils.h"
#include "classlib/Wait.h"
#include "interpreter/ScriptRecord.h"
#include "interpreter/win/SendKeys.h"
#include "taskmodel/TaskFileLock.h"
#include "taskmodel/TaskList.h"

#include <windows.h>

#include <stdexcept>

namespace {

// The desktop statements of a script, on the task's thread.
//
// A stop of the run needs nothing from here: the engine reads the thread's own stop flag
// before every statement, so a call that waits - a box, the shell, a window search, the keys
// typed - or a statement that works long is the last one, whichever thread asked the stop.
class ScriptHost : public basic::Host {
public:
    ScriptHost(TVTaskInterpreter& run) : Run(run) {}
    TBasicEngineProxy* Engine = nullptr;

    int MsgBox(const std::string& prompt, int buttons, const std::string& title) override {
        return MessageBoxes().Show(prompt, title, static_cast<unsigned>(buttons));
    }
    bool InputBox(const std::string& prompt, const std::string& title, const std::string& def,
                  std::string& answer) override {
        // A stop closes the box as Cancel.
        AnsiString value = def;
        if (!InputBoxes().Show(title, prompt, value)) return false;
        answer = value;
        return true;
    }
    void SendKeys(const std::string& keys, bool) override {
        // SendInput has delivered every key by the time it returns: there is nothing more to
        // wait for.
        TypeKeyText(keys);
    }
    double Shell(const std::string& command, int windowStyle) override {
        // The program is the first word, or the quoted text; the rest are its arguments.
        AnsiString program, arguments;
        size_t i = 0;
        while (i < command.size() && command[i] == ' ') ++i;
        if (i < command.size() && command[i] == '"') {
            const size_t close = command.find('"', i + 1);
            program = command.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
            i = close == std::string::npos ? command.size() : close + 1;
        } else {
            const size_t blank = command.find(' ', i);
            program = command.substr(i, blank == std::string::npos ? std::string::npos : blank - i);
            i = blank == std::string::npos ? command.size() : blank;
        }
        while (i < command.size() && command[i] == ' ') ++i;
        arguments = command.substr(i);
        if (program.empty()) return 0;
        return ::Shell().Execute("open", program, arguments, "", windowStyle) ? 1 : 0;
    }
    bool AppActivate(const std::string& title) override {
        // The FOCUS step's search: every window of exactly that title.
        return Run.DoFocus("\"" + title + "\",1") == StepOk;
    }
    void Wait(int ms) override {
        if (!SleepWithMessages(static_cast<DWORD>(ms))) Stop();
    }
    void Print(const std::string& text) override { Run.Log("Script: " + text, 0); }

    // The engine's offer of a service of the thread's messages (bound to its OnDoEvents, which
    // comes every few thousand statements and at the script's DoEvents; the host's own
    // DoEvents, called with it, is left as the base's no-op): the messages are served when the
    // pacer says a service is due.
    void ServeMessages() {
        if (Pacer.Due(GetTickCount())) WaitWithMessages(0);
    }

private:
    void Stop() {
        if (Engine) Engine->SetRun(false);
    }
    TVTaskInterpreter& Run;
    ScriptServePacer Pacer{GetTickCount()};
};

}  // namespace

StepResult TVTaskInterpreter::DoScript(AnsiString params) {
    StepResult result = StepOk;
    // A script that is not there has nothing to run: the step fails, and says which file.
    const AnsiString scriptFile = ScriptPathFromParams(params);
    if (!fileio::Exists(scriptFile)) {
        Log("Taskvane Script file: '" + scriptFile + "' not found.", 90);
        PostStatus(StartName + ": Taskvane Script file: '" + scriptFile + "' not found.");
        return StepFailed;
    }

    // The engine and the three objects live for this step only.
    ScriptHost host(*this);
    TBasicEngineProxy engine(&host);
    host.Engine = &engine;
    auto taskObject = std::make_shared<ITask>();
    engine.AddExtension("CurrentTask.", taskObject);
    engine.AddExtension("Taskvane.", std::make_shared<ITVSystem>());
    engine.AddExtension("Action.", std::make_shared<ITVAction>());

    // A later SCRIPT step of the run sees what the earlier ones changed.
    if (!ScriptTask) {
        ScriptTask.reset(new TVTask);
        TVTaskList::CopyTaskData(*TaskCopy, *ScriptTask);
    }
    ScriptTask->Executing = true;
    const AnsiString taskDataOut = TaskRecordText(*ScriptTask);
    taskObject->TaskData = taskDataOut;

    engine.WatchStop(&TerminatedFlag());
    engine.OnDoEvents = [&host] { host.ServeMessages(); };
    // A run of several SCRIPT steps: the line says which script it is a line of.
    engine.OnErrorAlert = [this, &engine, &scriptFile] {
        const AnsiString text = StartName + ": Script error (Line #" + IntToStr(engine.ErrorLine()) + " of " +
                                scriptFile + ", Error #" + IntToStr(engine.ErrorNumber()) +
                                ", Text: " + engine.ErrorText();
        PostStatus(text);
        Log(text, 90);
    };
    engine.HiddenCode = LegacyScriptText(GetProgramDir(), fileio::ReadWait());

    GetTask()->Executing = true;
    taskObject->Continue = 1;
    engine.Caption = "Taskvane Basic";
    // RunFile returns when the script has ended, its error (if any) reported.
    engine.RunFile(scriptFile);

    // A record text that is not one raises here and fails the step, naming the line.
    if (taskObject->TaskData != taskDataOut) ReadTaskRecordText(taskObject->TaskData, *ScriptTask);
    if (taskObject->Continue == 0) result = StopTask;

    engine.RemoveExtensions(nullptr);
    engine.Disconnect();
    return result;
}

void TVTaskInterpreter::SaveScriptChanges(const AnsiString& startName) {
    if (ScriptTask->Steps.Count() <= 0) {
        PostStatus("Couldn't write Script changes to task file.");
        Log("Couldn't write Script changes to task file.", 90);
        return;
    }
    if (TaskFileName.IsEmpty()) return;  // a task of no file
    // Only what the scripts changed is written, onto the task as the file has it now: edits
    // made meanwhile and the schedule's own moves stay.
    TVTask before;
    TVTaskList::CopyTaskData(*TaskCopy, before);
    TVTask after;
    TVTaskList::CopyTaskData(*ScriptTask, after);
    bool changed = false;
    {
        TVTask probe;
        TVTaskList::CopyTaskData(before, probe);
        changed = MergeScriptChanges(before, after, probe);
    }
    if (!changed) return;

    // The edit is made here, on the task's own thread, under the task-file lock that the
    // launcher's moves of next runs take too, so the two cannot interleave; the waits for the
    // lock and for a file another program holds are this thread's, never the window's.
    AnsiString why;
    TVTaskList list(TaskFileName);
    const EditResult result = EditTaskList(
        list, 0, std::nullopt,
        [&](TVTaskList& fresh) {
            const int index = fresh.IndexOfName(startName);
            if (index < 0) return false;  // no longer in the file: nothing to change
            return MergeScriptChanges(before, after, *fresh.GetTask(index));
        },
        LockWait::Patient, &why);
    if (result == EditResult::Saved || result == EditResult::Unchanged) return;
    // Changes that could not be saved are not kept anywhere else: the user is told, and why.
    const AnsiString text = "Couldn't write Script changes to task file: " +
                            (why.IsEmpty() ? AnsiString("the task file could not be saved") : why);
    PostStatus(text);
    Log(text, 90);
}
