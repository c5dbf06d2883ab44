// Settings.exe: the administrator. One per logged-on user (the mutex).
#include "administrator/AboutTaskvane.h"
#include "administrator/AddTaskWizard.h"
#include "administrator/Properties.h"
#include "administrator/SettingsForm.h"
#include "administrator/StepBuilder.h"
#include "administrator/StepCommands.h"
#include "classlib/Application.h"
#include "classlib/ExceptionHandler.h"
#include "classlib/Services.h"
#include "classlib/Thread.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    SetLastError(ERROR_SUCCESS);
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "TaskvaneSettingsMutex");
    // Another administrator runs: end at once, silently. The handle is held until the end.
    if (!mutex || GetLastError() != ERROR_SUCCESS) return 0;
    try {
        InitSynchronizeWindow();
        new TApplication;  // becomes Application
        Application->SetTitle("Taskvane4 Settings");
        Application->HelpFile = "TV4.hlp";
        frmSettings = new TfrmSettings;
        try {
            frmSettings->FormCreate();
        } catch (...) {
            Application->ShowException(DescribeCurrentException("start-up"));
            Application->Terminate();
        }
        frmAbout = new TfrmAbout(frmSettings);
        frmProperties = new TfrmProperties(frmSettings);
        frmParameters = new TfrmParameters(frmSettings);
        frmStepBuilder = new TfrmStepBuilder(frmSettings);
        // The properties dialog hands the builder a copy of its task and keeps what comes back
        // until its own OK.
        frmProperties->OnEditSteps = [](TVTask& copy) { return frmStepBuilder->EditSteps(&copy); };
        frmAddTaskWizard = new TfrmAddTaskWizard(frmSettings);
        frmAddTaskWizard->OnEditSteps = [](TVTask& copy) { return frmStepBuilder->EditSteps(&copy); };
        if (frmSettings->StartedUp()) frmSettings->Show();
        Application->Run();
        frmSettings->FormDestroy();
        if (frmSettings->System) frmSettings->System->Close();
    } catch (...) {
        // Before the application object exists nothing else would catch it.
        const ExceptionReport r = DescribeCurrentException("start-up");
        MessageBoxes().Show(r.Message, "Taskvane4 Settings", mbOK | mbIconError);
        ExitProcess(1);
    }
    ExitProcess(0);
}
