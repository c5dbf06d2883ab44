// Taskvane.exe: the launcher. One per logged-on user (the mutex); no visible window.
#include "classlib/Application.h"
#include "classlib/ExceptionHandler.h"
#include "classlib/Services.h"
#include "classlib/Thread.h"
#include "interpreter/win/ReminderForm.h"
#include "launcher/EventLog.h"
#include "launcher/MainForm.h"
#include "launcher/TrayIcon.h"

#include <windows.h>

namespace {

void StartUp() {
    InitSynchronizeWindow();
    new TApplication;  // becomes Application
    Application->SetTitle("Taskvane Task Service");
    Application->HelpFile = "TV4.hlp";
    frmMain = new TfrmMain;
    try {
        frmMain->FormCreate();
    } catch (...) {
        // A launcher that did not start must not sit there holding the mutex.
        Application->ShowException(DescribeCurrentException("start-up"));
        Application->Terminate();
    }
    // Made whether or not start-up succeeded, as the message loop runs either way.
    frmMain->frmEventLog = new TfrmEventLog(frmMain->StartedUp() ? frmMain->Preferences.get() : nullptr);
    frmMain->Reminder.reset(new TfrmReminder);
}

void RunApplication() { Application->Run(); }

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    SetLastError(ERROR_SUCCESS);
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "TaskvaneMutex");
    // Another launcher runs: end at once, silently. The handle is held until the process ends.
    if (!mutex || GetLastError() != ERROR_SUCCESS) return 0;
    try {
        StartUp();
        RunApplication();
    } catch (...) {
        // Before the application object exists (no window station, no display) nothing else
        // would catch it, and an exception leaving WinMain aborts without a word.
        const ExceptionReport r = DescribeCurrentException("start-up");
        MessageBoxes().Show(r.Message, "Taskvane Error", mbOK | mbIconError);
        ExitProcess(1);
    }
    // No client may reach a launcher that is going.
    if (frmMain && frmMain->System) frmMain->System->Close();
    // The icon would stay in the notification area until the shell noticed the window gone.
    if (frmMain && frmMain->TrayIcon) frmMain->TrayIcon->SetActive(false);
    // However the loop ended (Exit, a command, a task's shut-down, a close): the marks of runs
    // still going would read "Running" in the administrator while no launcher runs.
    TfrmMain::ClearRunningMarksOnEnd();
    // Task runs still going are not waited for; they end with the process, and tearing the
    // objects down under them would only give them freed memory to touch.
    ExitProcess(0);
}
