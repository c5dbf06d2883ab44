// FireTask.exe "task name": what a task's shell shortcut starts. It asks the launcher to run
// the named task, starting the launcher from its own folder when none is running.
//
// The name is checked against the task file first, so a shortcut left behind by a renamed or
// deleted task tells its user so instead of doing nothing. Exit code 0 when the launcher
// accepted the request, 1 when the task does not exist or the launcher could not be reached,
// 2 without a task name.
#include "classlib/Dde.h"
#include "classlib/FileIO.h"
#include "classlib/ProgramDir.h"
#include "classlib/Services.h"
#include "classlib/SysUtils.h"
#include "taskmodel/Messages.h"
#include "taskmodel/Preferences.h"
#include "taskmodel/TaskList.h"

#include <windows.h>

#include <cstdlib>
#include <exception>

namespace {

const char* const kCaption = "FireTask";
const char* const kLauncherExe = "Taskvane.exe";
// The launcher's DDE server opens once its start-up has loaded the task file; a loaded machine
// may take a while to get there.
const DWORD kLauncherStartMs = 60000;

int Fail(const AnsiString& text, int code = 1) {
    MessageBoxes().Show(text, kCaption, mbOK | mbIconError);
    return code;
}

// The task file the launcher uses: the one in the preferences, or the program folder's.
AnsiString TaskFileName() {
    TVPreferences prefs(true);
    if (!prefs.TaskFile.IsEmpty()) return prefs.TaskFile;
    return GetProgramDir() + "TASKS.TVD";
}

// Empty when the task exists, else what to tell the user.
AnsiString CheckTask(const AnsiString& name) {
    const AnsiString file = TaskFileName();
    // A tool without a window: it may sleep while another program's save moves the file.
    if (!TVTaskList::IsTaskFile(file, fileio::ReadWait()))
        return "There is no task named \"" + name + "\": the task file \"" + file + "\" cannot be read.";
    TVTaskList list(file);
    try {
        list.LoadTasks(TVTaskList::LoadMode::Replace, fileio::ReadWait());
    } catch (const std::exception& e) {
        return "The task file \"" + file + "\" cannot be read: " + AnsiString(e.what());
    }
    if (list.IndexOfName(name) < 0) return "There is no task named \"" + name + "\" in \"" + file + "\".";
    return AnsiString();
}

bool StartLauncher(AnsiString& error) {
    const AnsiString dir = GetProgramDir();
    AnsiString cmd = "\"" + dir + kLauncherExe + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi)) {
        error = "The launcher \"" + dir + kLauncherExe + "\" could not be started (error " +
                IntToStr(static_cast<long long>(GetLastError())) + ").";
        return false;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

// Connects to the launcher's DDE service, starting the launcher when it is not running.
bool ConnectLauncher(TDdeClientConv& conv, AnsiString& error) {
    if (conv.Connect("Taskvane", "System")) return true;
    if (!FindLauncherWindow() && !StartLauncher(error)) return false;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < kLauncherStartMs) {
        if (conv.Connect("Taskvane", "System")) return true;
        // No window of ours waits on this thread: a pause between tries holds nothing up.
        Sleep(250);
    }
    error = "The launcher did not answer within " + IntToStr(static_cast<int>(kLauncherStartMs / 1000)) + " seconds.";
    return false;
}

int Run(int argc, char** argv) {
    if (argc < 2 || AnsiString(argv[1]).IsEmpty())
        return Fail("Give the name of the task to run: FireTask.exe \"task name\"", 2);
    const AnsiString name = argv[1];
    const AnsiString missing = CheckTask(name);
    if (!missing.IsEmpty()) return Fail(missing);
    TDdeClientConv conv;
    AnsiString error;
    if (!ConnectLauncher(conv, error)) return Fail("Task \"" + name + "\" was not run. " + error);
    if (!conv.ExecuteMacro("LAUNCH: " + name))
        return Fail("The launcher did not accept the request to run \"" + name + "\": " + conv.LastError());
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    try {
        return Run(__argc, __argv);
    } catch (const std::exception& e) {
        return Fail(e.what());
    } catch (...) {
        return Fail("FireTask failed.");
    }
}
