// TASKIDE.EXE ["script file"]: the script editor that the administrator starts on a script
// (the path in double quotes) or, without a file, on a new one.
#include "classlib/Application.h"
#include "classlib/ExceptionHandler.h"
#include "classlib/Services.h"
#include "classlib/Thread.h"
#include "tools/ScriptEditor.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    try {
        InitSynchronizeWindow();
        new TApplication;  // becomes Application
        Application->SetTitle("Taskvane Script Editor");
        TfrmScriptEditor editor;
        editor.OnClosed = [] { Application->Terminate(); };
        // The runtime has taken the quotes off the argument already.
        if (__argc > 1 && __argv[1][0]) editor.OpenFile(__argv[1]);
        editor.Show();
        Application->Run();
    } catch (...) {
        const ExceptionReport r = DescribeCurrentException("start-up");
        MessageBoxes().Show(r.Message, "Taskvane Script Editor", mbOK | mbIconError);
        ExitProcess(1);
    }
    ExitProcess(0);
}
