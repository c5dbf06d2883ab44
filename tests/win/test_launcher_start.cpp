// The launcher's start in this process, as Taskvane.exe makes it, while another program holds
// the task file without sharing it.
#include "launcher/MainForm.h"
#include "launcher/TrayIcon.h"

#include "RawRegistry.h"
#include "WindowThreadWaits.h"

#include "classlib/Application.h"
#include "classlib/FileIO.h"
#include "classlib/Services.h"
#include "classlib/Thread.h"
#include "taskmodel/Preferences.h"
#include "taskmodel/TaskList.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

class RecordingBoxes : public IMessageBoxService {
public:
    std::vector<std::string> Shown;
    int Show(const AnsiString& text, const AnsiString& caption, unsigned) override {
        Shown.push_back(caption + ": " + text);
        return idNo;
    }
};

class NoShell : public IShellService {
public:
    bool Execute(const AnsiString&, const AnsiString&, const AnsiString&, const AnsiString&, int) override { return true; }
};

// Its window thread waits for the file with its messages served, never asleep, and starts once
// the holder lets go.
TEST(LauncherStart, TheWindowThreadNeverSleepsWhileAnotherProgramHoldsTheTaskFile) {
    ASSERT_TRUE(InitSynchronizeWindow());
    new TApplication;  // becomes Application
    RecordingBoxes boxes;
    NoShell shell;
    SetMessageBoxService(&boxes);
    SetShellService(&shell);

    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "tv_launcher_start." + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string file = folder + "TASKS.TVD";
    {
        TVTaskList list(file);
        const TVTaskPtr t = list.Add();
        t->Name = "Mail";
        t->Steps.Add("REM: Mail");
        ASSERT_TRUE(list.SaveTasks(nullptr, fileio::ReadWait(), fileio::MoveWait()));
    }
    TVPreferences p(false);
    p.TaskFile = file;
    p.LogFile = folder + "TASKVANE.LOG";
    ASSERT_TRUE(p.Save());
    // The launcher would start an administrator of its own on a first run.
    DeleteRawValue("Software\\Kelmor\\Taskvane", "FirstRun");
    TVPreferences::ClearFileLock();

    {
        WindowThreadWaits waits;
        waits.Hold(file);
        frmMain = new TfrmMain;
        frmMain->FormCreate();
        waits.ExpectServedOnly("the start");
    }
    EXPECT_TRUE(frmMain->StartedUp());
    EXPECT_EQ(boxes.Shown, std::vector<std::string>{});
    // The launcher's own end, as Taskvane.exe's: nothing of this one may outlive the test.
    if (frmMain->System) frmMain->System->Close();
    if (frmMain->TrayIcon) frmMain->TrayIcon->SetActive(false);
    TfrmMain::ClearRunningMarksOnEnd();
}

}  // namespace
